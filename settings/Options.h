#pragma once

// The global options of the process: defaults of the analysis and report
// settings that profiles may override, the reference data and the caches that
// outlive one analysis. One object exists, g_options.

#include "settings/AgentRules.h"
#include "settings/CustomReportTable.h"
#include "settings/DashboardSettings.h"
#include "settings/DataFolder.h"
#include "settings/DnsCache.h"
#include "settings/Domains.h"
#include "settings/DownloadCache.h"
#include "settings/GeoIp.h"
#include "settings/IgnoreList.h"
#include "settings/PageTitleCache.h"
#include "settings/ReportItems.h"
#include "settings/SearchEngines.h"
#include "settings/TimeRangeCache.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CIniFile;

// The plain global settings. Load sets every one of them to these defaults
// before it reads Main.cfg, so the defaults live in one place.
struct COptionsSettings {
    // Minutes of silence after which a visit closes.
    int32_t VisitTimeout = 30;
    // Close the oldest visits early while visit memory is above its limit.
    bool AdaptiveVisitClosing = false;
    // Days after which DNS cache records are dropped on load.
    int32_t DNSCacheMaxAge = 7;
    int32_t DNSThreadLimit = 50;
    // Default rows by report item kind.
    int32_t DefaultRowsTables = 50;     // kinds 0, 1, 4, 11, 13
    int32_t DefaultRowsByDate = 50;     // kinds 2, 12
    int32_t DefaultRowsChartType0 = 10; // kind 9
    int32_t DefaultRowsDailyCharts = 6; // kind 10
    int32_t DefaultRowsOtherCharts = 6; // kind 8
    // Default of a profile's query mode 0: cut the query from URLs.
    bool ExcludeUrlQuery = true;
    bool StripReferrerQuery = false;
    bool StripReferrerFragment = true;
    bool AlwaysShowInternalReferrers = false;
    bool AlwaysShowSearchEngineReferrers = false;
    bool Charts3D = true;
    // Log times are shifted by the system time zone; when off by CustomTimeZoneHours.
    bool UseSystemTimeZone = true;
    // Dates are written in the system's short date format; when off in CustomDateFormat.
    bool UseSystemDateFormat = true;
    bool DNSCacheExpiry = true;
    bool LowerCaseFileNames = false;
    bool LowerCaseUserNames = false;
    bool ChartFXColorOption = true;
    // Default of a profile's host-reporting mode (on = hosts not reported).
    bool DisableHostReporting = false;
    bool SpidersAsVisitors = false;
    std::string CustomDateFormat = "mm/dd/yyyy";
    // Folder of the analysis caches, the download cache and TimeRangeCache.dat.
    std::string LogCacheFolder;
    // Paths of the geolocation databases, or "%Default%".
    std::string GeoIPCityDatabase;
    std::string GeoIPOrgDatabase;
    bool TimeRangeCacheOn = false;
    bool OpenWithChosenBrowser = false;
    bool OpenInNewWindow = true;
    std::string BrowserProgram;
    // Report pages get the mark of the web.
    bool LocalMachineLockdown = false;
    bool GlobalTitleOn = false;
    std::string ReportLanguage = "English";
    std::string GlobalTitle;
    // Global HTML style choices.
    int32_t HtmlStyle = 0;
    int32_t HtmlLayout = 0;
    int32_t HtmlCategoryLayout = 1;
    std::string PageExtension = "htm";
    std::string IndexPageName = "index";
    // Global PDF page size and switches.
    int32_t PdfPageSize = 0;
    bool PdfShowContents = false;
    bool PdfEmbeddedFonts = false;
    // Chooses the alt text of the report's powered-by link.
    int32_t ReportContentsNum = -1;
    // Mail texts of destinations without custom mail contents.
    std::string MailSubject;
    std::string MailMessage;
    std::string MailAttachmentName;
    // Ask before an analysis that looks up DNS names. Not stored: on after every start.
    bool DNSReminder = true;
    // Default of a profile's first-day-of-week setting.
    bool WeekStartsMonday = false;
    // Hours east of UTC used when the system time zone is off.
    double CustomTimeZoneHours = 0.0;
    // Report tables by organisation; nothing sets it.
    bool OrganisationLookups = false;
    // The host and referrer ignore lists are used.
    bool IgnoreHostsOn = false;
    bool IgnoreReferrersOn = false;
    // Blank-separated extensions of images, downloads and pages.
    std::string ImageExtensions = "gif jpg jpeg png";
    std::string DownloadExtensions = "arc arj bin com dll exe gz pdf rar tar txt zip";
    std::string PageExtensions = "asp aspx cfm htm html jsp php shtm shtml";
};

class COptions : public COptionsPreparer, public COptionsSettings {
public:
    // Builds the options and runs the first-start copy of the data folder.
    COptions();
    // Builds the options without touching any file; the first-start copy runs
    // on the first PrepareDataFolder() or Load().
    struct DeferPreparation {};
    explicit COptions(DeferPreparation);
    virtual ~COptions();

    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    // Sets every default and reads Main.cfg and the reference data of the
    // data folder's Config. Called once while the main window is created.
    void Load();
    // Stores the report language and the report contents number in Main.cfg,
    // keeping every other key of the file. False when it could not be written
    // (the old file then stays as it was).
    bool Save();
    // Sets [ReportFormat] ReportLanguage and ReportContentsNum in the INI text.
    void WriteReportSettings(CIniFile& ini) const;

    // Members set at construction and filled by Load: caches, reference data,
    // report tables and items, ignore lists.

    // Caches that outlive one analysis.
    DownloadCache Downloads;
    TimeRangeCache TimeRanges;
    PageTitleCache PageTitles;
    DNSCache DnsNames;
    IPGeoLookup GeoLookup;
    // The user-agent rule tables of the Config folder.
    CAgentRuleTable OperatingSystemRules;
    CAgentRuleTable BrowserRules;
    CAgentRuleTable DeviceTypeRules;
    CAgentRuleTable SpiderRules;
    // SearchEngines.cfg, in file order.
    SearchEngineList SearchEngines;
    // Domains.cfg: domain names, country codes, country aliases and region names.
    DomainTable Domains;
    // User-defined geolocation answers; nothing fills them yet.
    std::vector<CustomGeoIPEntry> CustomGeoEntries;

    // Domains.cfg of the data folder's Config (a missing file leaves the lists empty).
    void LoadDomains();
    std::string GetDomainName(std::string_view code) const { return Domains.GetDomainName(code); }
    void ResolveCountryAlias(std::string& code) const { Domains.ResolveCountryAlias(code); }
    bool IsCountryCode(std::string_view code) const { return Domains.IsCountryCode(code); }
    const char* GetRegionName(std::string_view regionCode) const { return Domains.GetRegionName(regionCode); }
    // SearchEngines.cfg of the data folder's Config.
    void LoadSearchEngines();
    // The engine that recognises a referrer, the text after its parameter and,
    // when asked for, the result position; null when no engine does.
    const CSearchEngineNode* FindSearchEngine(std::string_view referrer, std::string& phraseText,
                                              int32_t* position = nullptr) const
    {
        return SearchEngines.FindSearchEngine(referrer, phraseText, position);
    }
    // Removes the query and/or fragment of a referrer by the strip switches.
    void StripQueryAndFragment(std::string& text) const;
    // A date (and time) of the profile's clock by the date settings.
    std::string FormatDate(int64_t time, bool withTime) const;

    // The geolocation database files: the setting, or for "%Default%" the
    // file of the Config folder (GeoIPCity.dat or GeoLiteCity.dat, the later
    // written one; else GeoIP.dat; GeoIPOrg.dat for organisations).
    // An empty setting counts as "%Default%"; then also a MaxMind DB file of
    // Config, and last the country database of the system's GeoIP package.
    std::string GetGeoCityDBPath() const;
    // The MaxMind DB file of a folder (a city database first); empty when none.
    static std::string FindMaxMindDbFile(const std::string& folder);
    static constexpr const char* kSystemGeoIPFolder = "/usr/share/GeoIP/";
    std::string GetGeoOrgDBPath() const;

    // Before an analysis: reloads the download and DNS caches when their
    // files changed and opens the geolocation databases named by the settings.
    void PrepareCachesForAnalysis();
    // After an analysis: flushes the rule tables' caches, saves the download
    // cache and the DNS cache when changed, empties the geolocation answers.
    void FinishCachesAfterAnalysis();

    // Charts may be drawn by the chart control; the start-up test of the
    // program may clear it before Load, and Load keeps it unless Main.cfg
    // asks for the classic charts.
    bool ChartControlAllowed = true;
    // Global report contents selection, the default of new profiles.
    CReportItems ReportItems{this};
    // Every report table definition: the built-in ones in their order, with
    // the two hard-coded tables merged in.
    std::vector<CCustomReportTable> ReportTables;
    // Hosts and referrers whose hits an analysis drops.
    IgnoreLists IgnoreList;
    // Dashboard selection of destinations without their own.
    CDashboardSettings Dashboard;
    // Number of alias entries of Domains.cfg.
    int32_t AliasCount = 0;
    // Shared by the four rule tables.
    std::mutex RuleLock;

    // Main.cfg path of the current data folder.
    static std::string GetMainConfigPath();

    // Puts the General Statistics and Hosts tables, which have processors of
    // their own, into the array: in place of a definition with the same id
    // (keeping its Enabled value), else at the end.
    static void MergeHardcodedTables(std::vector<CCustomReportTable>& tables);

private:
    void SetDefaults();
    // Steps of Load that read the reference data.
    void LoadReportTableDefinitions();
    void LoadDomainList();
    void LoadAgentRuleFiles();
    void LoadSearchEngineList();
    void LoadPasswordKey();
};

// The options of the process. Built without touching files; the program
// prepares the data folder before anything reads a file.
extern COptions g_options;

// Index 0..21 derived from the last-write time of Main.cfg, stable while the
// file keeps its time.
int32_t GetPoweredAltIndex();

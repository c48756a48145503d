#pragma once

// One web site's analysis setup, stored in Profiles/<name>.pfl of the data folder.
//
// Sections of the file, in the order of writing:
//   [Profile] Name; [General] IndexFile, Domain; [Logs] the log sources
//   (key name + suffix: empty for the main source, the index for listed ones);
//   [TimeRange] Kind, Count, Start, End;
//   [Analysis] the analysis settings and the DNS, tracking and goal switches;
//   [LandingPages], [Goals], [TrackedFiles]: Count and keys + index;
//   [Report] the report switches; [ReportDestinations] the main destination
//   (empty suffix), Count and the listed ones (suffix = index), format keys
//   prefixed "Format-"; then the filters and the report items.
// Texts of the sections after [Logs] are stored with backslash escapes (\\,
// \n, \r, \t, and \s for a blank at either end), so that every character
// survives. A key that is absent leaves its field as it is.

#include "settings/Filter.h"
#include "settings/LogSource.h"
#include "settings/ProfileRecords.h"
#include "settings/ReportItems.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class COptions;
class CIniFile;

// Kinds of a profile's time range, as the time-range editor lists them.
enum TimeRangeKind : int32_t {
    TimeRangeAll = 0,
    TimeRangeCustom = 1,
    TimeRangeToday = 2,
    TimeRangeYesterday = 3,
    TimeRangeLastHours = 4,
    TimeRangeThisWeek = 5,
    TimeRangeLastWeek = 6,
    TimeRangeLastDays = 7,
    TimeRangeThisMonth = 8,
    TimeRangeLastMonth = 9,
    // 10 is not used.
    TimeRangeThisQuarter = 11,
    TimeRangeLastQuarter = 12,
    TimeRangeThisYear = 13,
    TimeRangeLastYear = 14,
    TimeRangeLastWeeks = 15,
    TimeRangeLastMonths = 16,
    TimeRangeLastQuarters = 17,
    TimeRangeLastYears = 18,
};

class CProfile {
public:
    CProfile();
    virtual ~CProfile();
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    // ---- files ----
    // Reads the .pfl file (a missing or unreadable file reads as empty: keys
    // that are absent leave their fields as they are), then stores the path
    // and the file signature.
    void Load(const std::string& path);
    void Read(const CIniFile& ini);
    void ReadLogSource(const CIniFile& ini, const std::string& section, const std::string& suffix,
                       CLogSource& source) const;
    // Writes the whole profile atomically (mode 0600: it holds scrambled
    // passwords). On success the path and the new signature are stored; on
    // failure they stay and the old file is left as it was.
    bool SaveAs(const std::string& path);
    // Writes the keys. Full form: everything. Signature form (full = false):
    // only what changes the statistics of an analysis, without name, source
    // count, passwords, disabled listed sources and report settings.
    void Write(CIniFile& ini, bool full) const;
    void WriteLogSource(CIniFile& ini, const std::string& section, const std::string& suffix,
                        const CLogSource& source, bool full) const;
    // Copies every setting but the path and the file signature.
    void CopyFrom(const CProfile& other);

    // Saves as a new file Profiles/<base><n>.pfl of the data folder, claiming
    // the first free number n (from 1) with an exclusive create, so that two
    // profiles saved at the same time never take one file.
    bool SaveAsNewFile(const std::string& baseName);

    // ---- texts and paths ----
    // File title of the path (name up to its first '.'); empty when unsaved.
    std::string GetTitle() const;
    // The name that the profile's files outside its own are made from (its
    // analysis cache, its default report folder): the file name without its
    // extension, so that "example.com.pfl" and "example.org.pfl" never share
    // one. Empty when unsaved. Every place that names those files uses it.
    // A name longer than kMaxStorageNameBytes keeps its first bytes and ends
    // in a mark made from the whole name, so that every file named after it
    // fits the file system and two long names never share one.
    std::string GetStorageName() const;
    // The longest name the cache's files can be made from: the longest of
    // them is the name followed by ".db.new-journal" (15 bytes), and a file
    // name holds at most 255 bytes.
    static constexpr std::size_t kMaxStorageNameBytes = 240;
    // The profile's analysis cache in the log cache folder of the options
    // (the data folder's LogCache when they name none); empty when unsaved.
    std::string GetAnalysisCachePath(const COptions* options) const;
    // The same with the options the profile is attached to.
    std::string GetDefaultAnalysisCachePath() const;
    // The data folder's Report/<storage name>/: where the report goes when
    // its folder destination names no folder of its own.
    std::string GetDefaultReportFolder() const;
    std::string GetLogSourceText() const;
    std::string GetDomainHost() const;
    std::string MakeAbsoluteUrl(const std::string& url, bool* alreadyAbsolute = nullptr) const;
    // The destination that publishes to the report web server, or null.
    const CReportDest* GetWebServerDest() const;

    // ---- hits ----
    // Both work on a path of at most 2048 characters.
    void AppendIndexFile(std::string& path) const;
    void NormalizePageUrl(std::string& path) const;
    // True when NormalizePageUrl would leave the path as it is.
    bool IsNormalPageUrl(std::string_view path) const;
    bool IsTrackedFile(const std::string& path) const;
    bool IsTrackerImageRequest(const std::string& path) const;
    // The global ignore lists name the host (or its address) or the referrer
    // (without query and fragment as the options strip them).
    bool IsHitIgnored(std::string_view host, uint32_t clientIPv4, std::string_view referrer) const;

    // Date text in the profile's date format (its own while its custom
    // analysis settings say so, else the global one), " HH:MM:SS" appended
    // when asked.
    std::string FormatDate(int64_t time, bool withTime) const;

    // ---- filters ----
    // Clears the evaluation caches of every filter (before an analysis).
    void ResetFilterState();

    // ---- time range ----
    // Start and end (both inclusive) of the time range at the moment `now`.
    // Bounds are UTC calendar periods clamped to the 32-bit range of hit times;
    // an unknown kind behaves as "All activity".
    void GetTimeRangeBounds(int64_t now, int64_t& start, int64_t& end) const;
    bool IsWeekStartMonday() const;

    // ---- fields ----
    COptions* Options;
    std::string Path;
    std::string FileSignature;
    int64_t CustomStart = 0;
    int64_t CustomEnd = 0;
    int32_t TimeRange = TimeRangeAll;
    int32_t PeriodCount = 1;
    // "Create HTML reports for additional time ranges".
    bool AdditionalTimeRanges = false;
    bool CacheAnalysisResults = true;
    bool RetrievePageTitles = false;
    bool CustomAnalysisSettings = false;
    CAnalysisSettings AnalysisSettings;
    bool TrackPaidSearchAndGoals = false;
    std::vector<CLandingPage> LandingPages;
    std::vector<CConversionGoal> Goals;
    // Requests of the tracker image are recognised.
    bool TrackingCode = false;
    std::string TrackerImage = "/nvl_tracker.gif";
    CLogSource MainLogSource;
    std::vector<CLogSource> LogSources;
    bool LoadBalancedLogs = false;
    CReportDest MainReportDest;
    std::vector<CReportDest> ReportDests;
    bool CustomReportContents = false;
    bool ShowGeneratedReport = true;
    // Weekly, monthly or yearly charts instead of daily ones.
    bool PeriodCharts = false;
    // 1 daily, 2 weekly, 3 monthly, 4 yearly.
    int32_t ChartPeriod = 2;
    // Which tables and charts the report shows, with rows and columns.
    CReportItems ReportItems;
    std::string Name;
    std::string IndexFile;
    std::string Domain;
    std::vector<CTrackedFile> TrackedFiles;
    // Include and exclude filters of the analysis, in the order of their list.
    std::vector<CFilter> Filters;
    bool DNSLookup = false;

    // Most listed log sources or list entries a file may hold.
    static constexpr int32_t kMaxListCount = 10000;

private:
    // Hooks of the filter model and the report-item model: they store their
    // records in the same file ([Filters] with keys "Filters-...", and
    // [ReportItems]) and are filled when those models exist.
    void WriteFilters(CIniFile& ini, bool full) const;
    void ReadFilters(const CIniFile& ini);
    void WriteReportItems(CIniFile& ini, bool full) const;
    void ReadReportItems(const CIniFile& ini);
    void RegisterReportItems();

    void WriteOwnSettings(CIniFile& ini, bool full) const;
    void ReadOwnSettings(const CIniFile& ini);
    void WriteReportDest(CIniFile& ini, const std::string& suffix, const CReportDest& dest) const;
    void ReadReportDest(const CIniFile& ini, const std::string& suffix, CReportDest& dest) const;
};

// The profile's time-zone offset in seconds west of UTC: its own setting while
// its custom analysis settings are on, else the global options'.
int64_t GetTimeZoneOffset(const CProfile& profile);

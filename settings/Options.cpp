#include "settings/Options.h"

#include <algorithm>
#include <filesystem>

#include "foundation/FileUtils.h"
#include "foundation/Globals.h"
#include "foundation/IniFile.h"
#include "foundation/Scramble.h"
#include "settings/BuiltinTables.h"
#include "settings/Referrer.h"

#include <cstdint>
#include <string>

// Built without touching any file: the program prepares the data folder
// explicitly (PrepareDataFolder, or Load at the latest).
COptions g_options{COptions::DeferPreparation{}};

COptions::COptions()
    : COptionsPreparer(true)
{
}

COptions::COptions(DeferPreparation)
    : COptionsPreparer(false)
{
}

COptions::~COptions() = default;

std::string COptions::GetMainConfigPath()
{
    return GetAppDataFolder("Config") + "Main.cfg";
}

void COptions::SetDefaults()
{
    static_cast<COptionsSettings&>(*this) = COptionsSettings{};
    LogCacheFolder = GetAppDataFolder("LogCache");
}

void COptions::Load()
{
    // The first-start copy has to come before anything reads the data folder.
    PrepareDataFolder();

    // Defaults of every plain setting.
    SetDefaults();

    // The browser's local-machine lockdown is a Windows feature; without
    //    it report pages need no mark of the web.
    LocalMachineLockdown = false;

    // DNS settings (part of the defaults): expiry on, 7 days, 50 threads,
    //    reminder on.

    // Report table definitions and the report items registered from them.
    LoadReportTableDefinitions();

    // Main.cfg; a missing file leaves every value at its default.
    CIniFile ini(GetMainConfigPath());
    ini.ReadFile();
    const std::string language = ini.GetValue("ReportFormat", "ReportLanguage", "English");
    // The language names a file of the Languages folder: a name that could
    // leave it is refused.
    ReportLanguage = IsPlainFileName(language) ? language : "English";
    if (ini.GetValueI("General", "ShowClassicHTMLCharts", 0) > 0)
        ChartControlAllowed = false;
    ReportContentsNum = ini.GetValueI("ReportFormat", "ReportContentsNum", -1);
    // The DNS reminder's "Don't show this dialog again" lasts beyond the
    // session only through this key.
    DNSReminder = ini.GetValueI("General", "DNSReminder", 1) != 0;
    if (ReportContentsNum < 0)
        ReportContentsNum = GetPoweredAltIndex();

    // The password key of the profiles is a setting of the data folder.
    LoadPasswordKey();

    // Domains.cfg.
    LoadDomainList();

    // OperatingSystems.cfg, DeviceTypes.cfg, Browsers.cfg, Spiders.cfg.
    LoadAgentRuleFiles();

    // SearchEngines.cfg.
    LoadSearchEngineList();
}

bool COptions::Save()
{
    CIniFile ini(GetMainConfigPath());
    ini.ReadFile();
    WriteReportSettings(ini);
    // Not part of the report settings, which sign the analysis caches.
    ini.SetValueI("General", "DNSReminder", DNSReminder ? 1 : 0, true);
    return ini.WriteFile();
}

void COptions::WriteReportSettings(CIniFile& ini) const
{
    ini.SetValue("ReportFormat", "ReportLanguage", ReportLanguage, true);
    ini.SetValueI("ReportFormat", "ReportContentsNum", ReportContentsNum, true);
}

void COptions::LoadReportTableDefinitions()
{
    ReportTables.clear();
    LoadBuiltinReportTables(ReportTables, this);
    MergeHardcodedTables(ReportTables);
    ReportItems.RegisterTables(ReportTables);
}

void COptions::MergeHardcodedTables(std::vector<CCustomReportTable>& tables)
{
    struct Hardcoded {
        const char* id;
        const char* title;
        const char* category;
        const char* section;
        int32_t dashboardIndex;
    };
    static const Hardcoded kTables[] = {
        {kSummaryTableId, "Summary", "General Statistics", "Summary", 1},
        {kHostsTableId, "Hosts", "Visitors", "Hosts", 0},
    };
    for (const Hardcoded& fixed : kTables) {
        CCustomReportTable table;
        table.Hardcoded = true;
        table.id = fixed.id;
        table.Title = fixed.title;
        table.Category = fixed.category;
        table.Section = fixed.section;
        table.iTableType = kTableTypeOrdinary;
        table.IndexInDashboardByDefault = fixed.dashboardIndex;
        table.Translate = true;
        bool replaced = false;
        for (CCustomReportTable& existing : tables) {
            if (existing.id == table.id) {
                table.Enabled = existing.Enabled;
                existing = table;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            tables.push_back(std::move(table));
    }
}

void COptions::LoadDomainList()
{
    LoadDomains();
}

void COptions::LoadDomains()
{
    Domains.LoadFile(GetAppDataFolder("Config") + "Domains.cfg");
    AliasCount = Domains.GetAliasCount();
    GeoLookup.SetRegionNames(&Domains);
}

void COptions::LoadAgentRuleFiles()
{
    const std::string config = GetAppDataFolder("Config");
    struct Table {
        CAgentRuleTable& rules;
        const char* file;
    };
    Table tables[] = {
        {OperatingSystemRules, "OperatingSystems.cfg"},
        {DeviceTypeRules, "DeviceTypes.cfg"},
        {BrowserRules, "Browsers.cfg"},
        {SpiderRules, "Spiders.cfg"},
    };
    for (Table& table : tables) {
        table.rules.Clear();
        table.rules.LoadFile(config + table.file);
    }
}

void COptions::LoadSearchEngineList()
{
    LoadSearchEngines();
}

void COptions::LoadSearchEngines()
{
    SearchEngines.LoadFile(GetAppDataFolder("Config") + "SearchEngines.cfg");
}

void COptions::StripQueryAndFragment(std::string& text) const
{
    ::StripQueryAndFragment(text, StripReferrerQuery, StripReferrerFragment);
}

std::string COptions::FormatDate(int64_t time, bool withTime) const
{
    return FormatDateText(time, withTime, UseSystemDateFormat, CustomDateFormat);
}

std::string COptions::GetGeoCityDBPath() const
{
    // An empty setting is the state of a fresh installation: nothing was
    // chosen, so the default databases are looked for as with "%Default%".
    if (!GeoIPCityDatabase.empty() && GeoIPCityDatabase != "%Default%")
        return GeoIPCityDatabase;
    const std::string config = GetAppDataFolder("Config");
    const std::string city = config + "GeoIPCity.dat";
    const std::string lite = config + "GeoLiteCity.dat";
    const bool haveCity = FileExists(city);
    const bool haveLite = FileExists(lite);
    if (haveCity || haveLite) {
        // The later written one; GeoLiteCity.dat when both carry the same time.
        const int64_t cityTime = haveCity ? GetFileWriteTime64(city) : 0;
        const int64_t liteTime = haveLite ? GetFileWriteTime64(lite) : 0;
        return cityTime > liteTime ? city : lite;
    }
    // A MaxMind DB file placed in Config: a city database before a country one.
    const std::string mmdb = FindMaxMindDbFile(config);
    if (!mmdb.empty())
        return mmdb;
    const std::string country = config + "GeoIP.dat";
    if (FileExists(country))
        return country;
    // The legacy country database that the system's GeoIP package installs.
    const std::string system = std::string(kSystemGeoIPFolder) + "GeoIP.dat";
    return FileExists(system) ? system : std::string();
}

std::string COptions::FindMaxMindDbFile(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".mmdb") == 0 && FileExists(folder + name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool aCity = a.find("City") != std::string::npos;
        const bool bCity = b.find("City") != std::string::npos;
        return aCity != bCity ? aCity : a < b;
    });
    for (const std::string& name : names)
        if (IsMaxMindDbFile(folder + name))
            return folder + name;
    return std::string();
}

std::string COptions::GetGeoOrgDBPath() const
{
    if (!GeoIPOrgDatabase.empty() && GeoIPOrgDatabase != "%Default%")
        return GeoIPOrgDatabase;
    const std::string org = GetAppDataFolder("Config") + "GeoIPOrg.dat";
    return FileExists(org) ? org : std::string();
}

void COptions::PrepareCachesForAnalysis()
{
    Downloads.LoadIfChanged();
    DnsNames.SetExpiry(DNSCacheExpiry, DNSCacheMaxAge);
    DnsNames.ReloadIfChanged();
    GeoLookup.SetRegionNames(&Domains);
    GeoLookup.Open(GetGeoCityDBPath(), GetGeoOrgDBPath());
}

void COptions::FinishCachesAfterAnalysis()
{
    BrowserRules.FlushCache();
    OperatingSystemRules.FlushCache();
    DeviceTypeRules.FlushCache();
    SpiderRules.FlushCache();
    if (Downloads.IsChanged())
        Downloads.Save();
    if (DnsNames.IsChanged())
        DnsNames.Save();
    GeoLookup.ClearCache();
}

void COptions::LoadPasswordKey()
{
    // A key file that cannot be read or created leaves the built-in key; the
    // error is not shown (profiles then read their passwords as before).
    std::string error;
    LoadPasswordScrambleKeySetting(GetAppDataFolder("Config") + kPasswordScrambleKeyFileName, error);
}

int32_t GetPoweredAltIndex()
{
    // The classic linear congruential generator seeded with the 32-bit
    // last-write time of Main.cfg: the same index on every start until the
    // file changes.
    const int64_t modTime = GetFileModTime(COptions::GetMainConfigPath());
    uint32_t state = static_cast<uint32_t>(modTime) + 879u;
    state = state * 214013u + 2531011u;
    const uint32_t value = (state >> 16) & 0x7FFFu;
    return static_cast<int32_t>(value % 22u);
}

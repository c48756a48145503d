#include "settings/Options.h"

#include "foundation/FileUtils.h"
#include "foundation/IniFile.h"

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

    // 1. Defaults of every plain setting.
    SetDefaults();

    // 2. The browser's local-machine lockdown is a Windows feature; without
    //    it report pages need no mark of the web.
    LocalMachineLockdown = false;

    // 3. DNS settings (part of the defaults): expiry on, 7 days, 50 threads,
    //    reminder on.

    // 4. Report table definitions and the report items registered from them.
    LoadReportTableDefinitions();

    // 5. Main.cfg; a missing file leaves every value at its default.
    CIniFile ini(GetMainConfigPath());
    ini.ReadFile();
    const std::string language = ini.GetValue("ReportFormat", "ReportLanguage", "English");
    // The language names a file of the Languages folder: a name that could
    // leave it is refused.
    ReportLanguage = IsPlainFileName(language) ? language : "English";
    if (ini.GetValueI("General", "ShowClassicHTMLCharts", 0) > 0)
        ChartControlAllowed = false;
    ReportContentsNum = ini.GetValueI("ReportFormat", "ReportContentsNum", -1);
    if (ReportContentsNum < 0)
        ReportContentsNum = GetPoweredAltIndex();

    // The password key of the profiles is a setting of the data folder.
    LoadPasswordKey();

    // 6. Domains.cfg.
    LoadDomainList();

    // 7. OperatingSystems.cfg, DeviceTypes.cfg, Browsers.cfg, Spiders.cfg.
    LoadAgentRuleFiles();

    // 8. SearchEngines.cfg.
    LoadSearchEngineList();
}

bool COptions::Save()
{
    CIniFile ini(GetMainConfigPath());
    ini.ReadFile();
    WriteReportSettings(ini);
    return ini.WriteFile();
}

void COptions::WriteReportSettings(CIniFile& ini) const
{
    ini.SetValue("ReportFormat", "ReportLanguage", ReportLanguage, true);
    ini.SetValueI("ReportFormat", "ReportContentsNum", ReportContentsNum, true);
}

void COptions::LoadReportTableDefinitions()
{
    // Filled with the report table definitions: the built-in definitions,
    // then MergeHardcodedTables, then the report items' RegisterTables.
}

void COptions::LoadDomainList()
{
    // Filled with the domain list: LoadDomains of Domains.cfg.
}

void COptions::LoadAgentRuleFiles()
{
    // Filled with the user-agent rule tables: OperatingSystems.cfg,
    // DeviceTypes.cfg, Browsers.cfg and Spiders.cfg of the Config folder, in
    // this order.
}

void COptions::LoadSearchEngineList()
{
    // Filled with the search engines: LoadSearchEngines of SearchEngines.cfg.
}

void COptions::LoadPasswordKey()
{
    // Filled with the password key setting: the key file of the Config folder.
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

/*
 * Supplies a report with its settings: date format, table of contents, hidden columns, absolute
 * URLs and page titles. The constructor taking a profile copies plain values and builds the
 * contents list once, but installs hooks for hidden columns, titles and URLs that look into the
 * options or the profile at each call. Both objects must therefore outlive the environment. Where
 * a hook is empty, the matching method falls back to a default of its own.
 */
#include "report/SettingsReportEnvironment.h"

#include "foundation/TextUtils.h"
#include "report/ReportText.h"
#include "settings/CustomReportTable.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/Referrer.h"
#include "settings/ReportItems.h"
#include "settings/TableTitles.h"


std::string GetReportDateFormat(const COptions& options, bool customAnalysisSettings,
                                const CAnalysisSettings& settings)
{
    // Mode 0 defers to the global options, 1 gives the system format as "", and any other value
    // takes the custom format. An empty custom format therefore also means the system's.
    if (customAnalysisSettings && settings.DateFormatMode != 0)
        return settings.DateFormatMode == 1 ? std::string() : settings.CustomDateFormat;
    return options.UseSystemDateFormat ? std::string() : options.CustomDateFormat;
}

std::vector<ReportContentsPart> MakeReportContentsParts(const std::vector<CCustomReportTable>& tables,
                                                        const ReportPartsFunction& partsOf)
{
    std::vector<ReportContentsPart> parts;
    for (const CCustomReportTable& table : tables) {
        // Tables per tracked file and per goal are placed as they are written.
        if (table.iTableType != kTableTypeOrdinary) continue;
        std::string category = table.GetCategory();
        std::string section = table.GetSectionTitle(nullptr, std::string(), false, false, false);
        if (table.Translate) {
            category = MakeTranslatableText(category);
            section = MakeTranslatableText(section);
        }
        // The flags start false for each table, so an empty partsOf lists nothing and no table
        // inherits the parts of the one before.
        bool showTable = false, showChart = false, showDaily = false;
        if (partsOf) partsOf(table, showTable, showChart, showDaily);
        // One table adds up to three entries, in this order, under the same part names that
        // GetTableReportParts asks the report items for.
        if (showTable) parts.push_back({category, section, table.id, "Table"});
        if (showChart) parts.push_back({category, section, table.id, "Chart"});
        if (showDaily) parts.push_back({category, section, table.id, "Daily Chart"});
    }
    return parts;
}

void GetTableReportParts(const CCustomReportTable& table, const CReportItems& items, bool& showTable,
                         bool& showChart, bool& showDailyChart)
{
    showTable = table.Enabled && items.IsVisible(table.id, "Table");
    // The chart does not depend on showTable: a table whose own part is hidden can still show its
    // chart.
    showChart = table.Enabled && table.Chart && items.IsVisible(table.id, "Chart");
    showDailyChart = table.Enabled && table.DailyChart && table.GroupData == 0 && !IsTimeDataKind(table.MainData) &&
                     items.IsVisible(table.id, "Daily Chart");
}

// The hooks stay empty here, so until the caller sets them there are no titles or hidden columns,
// and URLs are joined from ProfileDomain.
CSettingsReportEnvironment::CSettingsReportEnvironment(COptions& options) : m_options(options) {}

CSettingsReportEnvironment::CSettingsReportEnvironment(COptions& options, const CProfile* profile)
    : m_options(options)
{
    // A profile with report contents of its own chooses its tables and
    // columns; every other profile shows the global defaults.
    const CReportItems* items =
        profile != nullptr && profile->CustomReportContents ? &profile->ReportItems : &options.ReportItems;
    // The lambda holds a plain pointer into the profile or the options, so later changes to the
    // hidden columns are seen.
    HiddenColumnsOf = [items](const std::string& tableId, const std::string& part) {
        return items->GetHiddenColumns(tableId, part);
    };
    PageTitleOf = [&options](const std::string& url) {
        std::string title;
        return options.PageTitles.Lookup(&title, url, false, false) ? title : std::string();
    };
    // Built once: tables or items changed after this point do not alter ContentsParts.
    ContentsParts = MakeReportContentsParts(
        options.ReportTables, [items](const CCustomReportTable& table, bool& showTable, bool& showChart,
                                      bool& showDaily) { GetTableReportParts(table, *items, showTable, showChart, showDaily); });
    // Without a profile the members keep their defaults: the global date format applies, no titles
    // are retrieved and AbsoluteUrlOf stays empty.
    if (profile == nullptr) return;
    ProfileName = profile->Name;
    ProfileDomain = profile->Domain;
    CustomAnalysisSettings = profile->CustomAnalysisSettings;
    AnalysisSettings = profile->AnalysisSettings;
    RetrieveTitles = profile->RetrievePageTitles;
    AbsoluteUrlOf = [profile](const std::string& url) { return profile->MakeAbsoluteUrl(url); };
}

std::string CSettingsReportEnvironment::GetReportDateFormat() const
{
    // The "::" is needed because the member of the same name hides the free function.
    return ::GetReportDateFormat(m_options, CustomAnalysisSettings, AnalysisSettings);
}

std::string CSettingsReportEnvironment::FormatDate(int64_t time, bool withTime) const
{
    // The same date texts as everywhere else in the program; times reach the
    // report already shifted into the profile's zone.
    const std::string format = GetReportDateFormat();
    // An empty format is passed on as the request for the system's date format.
    return FormatDateText(time, withTime, format.empty(), format);
}

std::string CSettingsReportEnvironment::MakeAbsoluteUrl(const std::string& url) const
{
    if (AbsoluteUrlOf) return AbsoluteUrlOf(url);
    for (const char* scheme : {"http://", "https://", "ftp://"})
        if (url.rfind(scheme, 0) == 0) return url;
    const std::string domain = TrimCopy(ProfileDomain);
    const bool domainHasScheme = domain.find("://") != std::string::npos;
    std::string absolute = (domainHasScheme ? std::string() : std::string("http://")) + domain;
    // Leaves exactly one '/' at the joint: "shop" and "a" get one added, "shop/" and "/a" lose
    // one, and both give "shop/a" after the scheme.
    if (url.empty() || url.front() != '/') {
        if (absolute.empty() || absolute.back() != '/') absolute += '/';
    } else if (!absolute.empty() && absolute.back() == '/') {
        absolute.pop_back();
    }
    return absolute + url;
}

std::string CSettingsReportEnvironment::LookupPageTitle(const std::string& absoluteUrl) const
{
    return PageTitleOf ? PageTitleOf(absoluteUrl) : std::string();
}

int64_t CSettingsReportEnvironment::GetHiddenColumns(const std::string& tableId, const std::string& part) const
{
    // 0 stands for no hidden columns.
    return HiddenColumnsOf ? HiddenColumnsOf(tableId, part) : 0;
}

bool CSettingsReportEnvironment::MarkOfTheWeb() const
{
    // Read from the options at each call, unlike the profile values copied by the constructor.
    return m_options.LocalMachineLockdown;
}

int32_t CSettingsReportEnvironment::GetReportContentsNum() const
{
    return m_options.ReportContentsNum;
}

std::string CSettingsReportEnvironment::GetTemplateFolder() const
{
    return GetAppDataFolder("Template");
}

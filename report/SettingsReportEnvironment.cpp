#include "report/SettingsReportEnvironment.h"

#include "foundation/TextUtils.h"
#include "report/ReportText.h"
#include "settings/CustomReportTable.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/TableTitles.h"

#include <ctime>

std::string GetReportDateFormat(const COptions& options, bool customAnalysisSettings,
                                const CAnalysisSettings& settings)
{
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
        bool showTable = false, showChart = false, showDaily = false;
        if (partsOf) partsOf(table, showTable, showChart, showDaily);
        if (showTable) parts.push_back({category, section, table.id, "Table"});
        if (showChart) parts.push_back({category, section, table.id, "Chart"});
        if (showDaily) parts.push_back({category, section, table.id, "Daily Chart"});
    }
    return parts;
}

CSettingsReportEnvironment::CSettingsReportEnvironment(const COptions& options) : m_options(options) {}

std::string CSettingsReportEnvironment::GetReportDateFormat() const
{
    return ::GetReportDateFormat(m_options, CustomAnalysisSettings, AnalysisSettings);
}

std::string CSettingsReportEnvironment::FormatDate(int64_t time, bool withTime) const
{
    // Times reach the report already shifted into the profile's zone, so
    // they are broken down as UTC. The system's short date is month, day and
    // four-digit year here.
    const std::string format = GetReportDateFormat();
    std::string pattern = format.empty() ? std::string("%m/%d/%Y") : ConvertDateFormatToStrftime(format);
    if (withTime) pattern += " %H:%M:%S";
    const std::time_t t = static_cast<std::time_t>(time);
    struct tm tm {};
    if (gmtime_r(&t, &tm) == nullptr) {
        const std::time_t zero = 0;
        gmtime_r(&zero, &tm);
    }
    return FormatReportTime(tm, pattern);
}

std::string CSettingsReportEnvironment::MakeAbsoluteUrl(const std::string& url) const
{
    if (AbsoluteUrlOf) return AbsoluteUrlOf(url);
    for (const char* scheme : {"http://", "https://", "ftp://"})
        if (url.rfind(scheme, 0) == 0) return url;
    const std::string domain = TrimCopy(ProfileDomain);
    const bool domainHasScheme = domain.find("://") != std::string::npos;
    std::string absolute = (domainHasScheme ? std::string() : std::string("http://")) + domain;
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
    return HiddenColumnsOf ? HiddenColumnsOf(tableId, part) : 0;
}

bool CSettingsReportEnvironment::MarkOfTheWeb() const
{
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

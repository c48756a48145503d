#pragma once

// The report environment of a real report: the global options, and what the
// report driver copies from the profile (its name, domain and analysis
// settings, and hooks to its report items and the page-title cache).

#include "report/ReportEnvironment.h"
#include "settings/ProfileRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class COptions;
class CProfile;
class CCustomReportTable;

// The date pattern of a report in the user's notation ("mm/dd/yyyy"), or ""
// for the system's short date: the profile's own choice while its custom
// analysis settings are on and their date-format mode is set, else the global
// one.
std::string GetReportDateFormat(const COptions& options, bool customAnalysisSettings,
                                const CAnalysisSettings& settings);

// Which parts of a table the profile's report contents show.
using ReportPartsFunction = std::function<void(const CCustomReportTable& table, bool& table_, bool& chart,
                                               bool& dailyChart)>;

// The contents of a report in the order of the table definitions: for each
// ordinary table its category and section (made translatable when the table
// is translated) and each part the report shows.
std::vector<ReportContentsPart> MakeReportContentsParts(const std::vector<CCustomReportTable>& tables,
                                                        const ReportPartsFunction& partsOf);

// The parts of a table that the report contents show under a set of report
// items: each needs the table enabled and its item visible; the chart also
// needs the table's chart, the daily chart its daily chart, no group data and
// main data that is not a time kind.
void GetTableReportParts(const CCustomReportTable& table, const class CReportItems& items, bool& showTable,
                         bool& showChart, bool& showDailyChart);

class CSettingsReportEnvironment : public CReportEnvironment {
public:
    // Options only: the profile's values are filled in by the caller.
    explicit CSettingsReportEnvironment(COptions& options);
    // The options and a profile: name, domain, analysis settings, absolute
    // URLs and the page-title switch come from the profile; page titles from
    // the options' cache; report items (contents and hidden columns) from the
    // options' report items, the profile keeping none of its own yet.
    CSettingsReportEnvironment(COptions& options, const CProfile* profile);

    std::string ProfileName;
    std::string ProfileDomain;
    bool CustomAnalysisSettings = false;
    CAnalysisSettings AnalysisSettings;
    bool RetrieveTitles = false;
    std::vector<ReportContentsPart> ContentsParts;
    // The hidden columns of a report item; none when empty.
    std::function<int64_t(const std::string& tableId, const std::string& part)> HiddenColumnsOf;
    // The cached title of an absolute URL; none when empty.
    std::function<std::string(const std::string& absoluteUrl)> PageTitleOf;
    // The URL made absolute; when empty, a URL without "http://", "https://"
    // or "ftp://" gets "http://" (unless the domain has a scheme), the domain
    // and a '/'.
    std::function<std::string(const std::string& url)> AbsoluteUrlOf;

    std::string GetProfileName() const override { return ProfileName; }
    std::string GetProfileDomain() const override { return ProfileDomain; }
    std::string FormatDate(int64_t time, bool withTime) const override;
    std::string MakeAbsoluteUrl(const std::string& url) const override;
    bool RetrievePageTitles() const override { return RetrieveTitles; }
    std::string LookupPageTitle(const std::string& absoluteUrl) const override;
    int64_t GetHiddenColumns(const std::string& tableId, const std::string& part) const override;
    std::vector<ReportContentsPart> GetContentsParts() const override { return ContentsParts; }
    std::string GetReportDateFormat() const override;
    bool MarkOfTheWeb() const override;
    int32_t GetReportContentsNum() const override;
    std::string GetTemplateFolder() const override;

private:
    COptions& m_options;
};

#pragma once
// Report table definitions: one table of the report with its identity,
// titles, place in the contents, the data kinds its rows are keyed by, the
// value columns it shows, display options, key-rewriting rules, its own
// filters and its chart options. Each definition is stored as one INI section
// named by the table id.

#include "settings/DataKinds.h"
#include "settings/Filter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CIniFile;
class COptions;
class CProfile;
class CReportItems;
class CReportTextSource;

// The two tables that have processors of their own.
inline constexpr const char* kSummaryTableId = "3FC81B09-E98F-4DCD-84EB-ACFA39AFC8C5";
inline constexpr const char* kHostsTableId = "9C75DA2B-E31E-4E20-B2C8-14F1D11EF36C";
// The error tables, which older stored definitions mark as hard-coded.
inline constexpr const char* k404ErrorsTableId = "3970E5E7-C7C0-4D85-9FB5-28F0AC4D8E92";
inline constexpr const char* kOtherErrorsTableId = "ADA48442-1161-4348-B05D-74BA5B2F1490";
// General Statistics written for one tracked file.
inline constexpr const char* kTrackedFileSummaryTableId = "1BD5CBF3-4C59-4D74-B7B6-1012CCFF0975";

// iTableType
inline constexpr int32_t kTableTypeOrdinary = 0;
inline constexpr int32_t kTableTypeTrackedFile = 1;
inline constexpr int32_t kTableTypeGoal = 2;

// A set of rules that rewrite row keys. Rule lines are separated by CR LF in
// memory and by "%NL%" in INI text.
struct CTableRuleSet {
    bool UseRules = false;
    bool KeepOriginalIfNoMatchingRules = false;
    bool MatchAllRules = false;
    std::string Rules;

    bool operator==(const CTableRuleSet&) const = default;
};

class CCustomReportTable {
public:
    CCustomReportTable() = default;
    // Copies every field but NewlyAdded.
    CCustomReportTable(const CCustomReportTable& other);
    CCustomReportTable& operator=(const CCustomReportTable& other);
    CCustomReportTable(CCustomReportTable&&) noexcept = default;
    CCustomReportTable& operator=(CCustomReportTable&&) noexcept = default;
    ~CCustomReportTable() = default;

    // Every stored field equal (NewlyAdded is run-time state and not compared).
    bool operator==(const CCustomReportTable& other) const;

    bool Hardcoded = false;
    bool Enabled = true;
    // Run-time only: set by the loader on a table it appended for its caller.
    bool NewlyAdded = false;
    bool VisibleByDefault = false;
    int32_t IndexInDashboardByDefault = 0;
    bool BlockUpdates = false;
    std::string id;
    std::string Title;
    std::string Category = "Custom";
    std::string Section = "%TableName%";
    int32_t iTableType = kTableTypeOrdinary;
    bool bCustomAnalysisSettings = false;
    bool bExcludeFailedRequests = false;
    bool bExcludeRequestsFromSpiders = false;
    int64_t Columns = 0;
    int64_t DefaultSort = 0;
    int64_t MainData = 0;
    int64_t GroupData = 0;
    int32_t SortOrder = 0;
    bool CustomMainFieldName = false;
    std::string MainFieldName;
    bool CustomGroupFieldName = false;
    std::string GroupFieldName;
    bool GroupedInColumns = false;
    int32_t GroupedColumnItemsCount = 3;
    bool MainAlwaysShowInternalReferrers = false;
    bool MainAlwaysShowSearchEngineReferrers = false;
    bool MainShowMissingReferrers = false;
    bool MainShowBrowserVersions = false;
    bool MainShowFileNamesOnly = false;
    bool GroupAlwaysShowInternalReferrers = false;
    bool GroupAlwaysShowSearchEngineReferrers = false;
    bool GroupShowMissingReferrers = false;
    bool GroupShowBrowserVersions = false;
    bool GroupShowFileNamesOnly = false;
    bool MainShowRequestReferrerColumn = false;
    bool HideMainColumn = false;
    bool AllowActivityByDateReplacement = false;
    bool AllowActivityByDateReplacementInDynamicReports = false;
    CTableRuleSet MainRuleSet;
    CTableRuleSet GroupRuleSet;
    bool MainOneHitValuePerVisitor = false;
    bool MainAlwaysShowVisitorTotals = false;
    bool GroupOneHitValuePerVisitor = false;
    std::string MainParameterName;
    std::string GroupParameterName;
    std::vector<CFilter> Filters;
    bool Translate = false;
    bool HideTable = false;
    bool Chart = false;
    bool DailyChart = false;
    std::string ChartTitle = "%TableName%";
    std::string DailyChartTitle = "Daily %TableName%";
    std::string WeeklyChartTitle = "Weekly %TableName%";
    std::string MonthlyChartTitle = "Monthly %TableName%";
    std::string YearlyChartTitle = "Yearly %TableName%";
    int32_t ChartType = 0;

    // Writes the definition as the keys of one section.
    void WriteIni(CIniFile& ini, const std::string& section) const;
    // Reads a definition from a section; the caller sets id first. The
    // options are handed on to the filters (country aliases).
    void ReadIni(const CIniFile& ini, const std::string& section, const COptions* options);
    bool IsValid() const;
    // Rebuilds the two error tables from a stored hard-coded form; true when
    // the id was one of them.
    bool FixErrorTable();

    // --- parts, sorting and titles (TableTitles.cpp) ---

    // Which parts a profile's report shows. compactForm is the report builder's
    // compact form; every caller but the table writers passes false.
    void GetReportParts(const CProfile& profile, bool& table, bool& chart, bool& dailyChart,
                        bool compactForm) const;
    int64_t GetSortColumn(const CReportItems& items) const;
    // builder may be null when nothing is to be translated; item is the tracked file, goal or item the table is
    // written for (may be empty).
    std::string GetTableTitle(CReportTextSource* builder, const std::string& item,
                              bool translate) const;
    std::string GetChartTitle(CReportTextSource* builder, const std::string& item,
                              bool translate) const;
    // period: 1 day, 2 week, 3 month, 4 year (anything else counts as day).
    std::string GetPeriodChartTitle(int period, const std::string& item,
                                    CReportTextSource* builder, bool translate) const;
    std::string GetCategory() const;
    std::string GetSectionTitle(CReportTextSource* builder, const std::string& item, bool literal,
                                bool translate, bool appendItem) const;
    // Whether a total over all rows is meaningful for the column.
    bool IsColumnSupported(int64_t column) const;

    // --- report items (ReportItems.cpp) ---
    void RegisterReportItems(CReportItems& items) const;

private:
    std::string MakeTitle(std::string text, CReportTextSource* builder, const std::string& item,
                          bool translate) const;
};

bool IsHardcodedTableId(const std::string& id);
// Data kinds allowed as GroupData under a main kind.
int64_t GetAllowedGroupKinds(int64_t mainKind);
// Value columns allowed in Columns.
int64_t GetAllowedColumns(int64_t mainKind, int64_t groupKind);
// False for Country and % of Total Visitors.
bool IsDefaultSortAllowed(int64_t column);
// User agent and Query parameter value: the kinds whose rules may match all.
bool IsAgentOrParameterData(int64_t kind);

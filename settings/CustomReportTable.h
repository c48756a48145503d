#pragma once
// Report table definitions: one table of the report with its identity,
// titles, place in the contents, the data kinds its rows are keyed by, the
// value columns it shows, display options, key-rewriting rules, its own
// filters and its chart options. Each definition is stored as one INI section
// named by the table id.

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

// Data kinds: what the rows of a table are keyed by. One bit each.
namespace DataKind {
inline constexpr int64_t None = 0x0;
inline constexpr int64_t Host = 0x1;
inline constexpr int64_t Country = 0x2;
inline constexpr int64_t State = 0x4;
inline constexpr int64_t City = 0x8;
inline constexpr int64_t Organization = 0x10;
inline constexpr int64_t FileName = 0x20;
inline constexpr int64_t FileNameWithQuery = 0x40;
inline constexpr int64_t Query = 0x80;
inline constexpr int64_t UserName = 0x100;
inline constexpr int64_t Browser = 0x200;
inline constexpr int64_t OperatingSystem = 0x400;
inline constexpr int64_t Spider = 0x800;
inline constexpr int64_t UserAgent = 0x1000;
inline constexpr int64_t VirtualDomain = 0x2000;
inline constexpr int64_t StatusCode = 0x4000;
inline constexpr int64_t FileType = 0x8000;
inline constexpr int64_t Directory = 0x10000;
inline constexpr int64_t TopLevelDomain = 0x20000;
inline constexpr int64_t VisitorReferringUrl = 0x1000000;
inline constexpr int64_t VisitorReferringSite = 0x2000000;
inline constexpr int64_t VisitorSearchEngine = 0x4000000;
inline constexpr int64_t VisitorSearchPhrase = 0x8000000;
inline constexpr int64_t VisitorEntryPage = 0x10000000;
inline constexpr int64_t VisitorExitPage = 0x20000000;
inline constexpr int64_t PageViewsPerVisitor = 0x40000000;
inline constexpr int64_t VisitorPath = 0x80000000LL;
inline constexpr int64_t ActivityByDate = 0x100000000LL;
inline constexpr int64_t ActivityByHourOfDay = 0x200000000LL;
inline constexpr int64_t ActivityByDayOfWeek = 0x400000000LL;
inline constexpr int64_t ActivityByMonth = 0x800000000LL;
inline constexpr int64_t VisitorSearchKeyword = 0x1000000000LL;
inline constexpr int64_t ReferringUrl = 0x2000000000LL;
inline constexpr int64_t ReferringSite = 0x4000000000LL;
inline constexpr int64_t QueryParameterValue = 0x8000000000LL;
inline constexpr int64_t Goal = 0x10000000000LL;
inline constexpr int64_t ActivityByWeek = 0x20000000000LL;
inline constexpr int64_t ActivityByYear = 0x40000000000LL;
inline constexpr int64_t Server = 0x80000000000LL;
inline constexpr int64_t WindowsErrorCode = 0x100000000000LL;
inline constexpr int64_t Port = 0x200000000000LL;
inline constexpr int64_t DeviceType = 0x400000000000LL;

// All 41 kinds together.
inline constexpr int64_t AllKinds = 0x7FFFFF03FFFFLL;
// Kinds whose keys may be rewritten by the rule sets.
inline constexpr int64_t RuleKinds = 0x8E0330131E1LL;
// Hit-level kinds that may count one value per visitor.
inline constexpr int64_t OneHitValueKinds = 0x40F000001700LL;
// Every hit-level kind (visitor totals may be shown for them).
inline constexpr int64_t HitLevelKinds = 0x78F00001FFE0LL;
// Visitor and hit referrer kinds.
inline constexpr int64_t ReferrerKinds = 0x6003000000LL;
inline constexpr int64_t VisitorReferrerKinds = 0x3000000LL;
// Kinds that name files or pages.
inline constexpr int64_t FileNameKinds = 0x30010060LL;
// Status code and Windows error code.
inline constexpr int64_t ErrorCodeKinds = 0x100000004000LL;
}  // namespace DataKind

struct DataKindInfo {
    int64_t flag;
    const char* name;    // shown in editors
    const char* header;  // default header of a table's first column
};

inline constexpr std::size_t kDataKindCount = 42;  // "None" first

// The data-kind rows in their fixed order.
std::span<const DataKindInfo, kDataKindCount> DataKinds();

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

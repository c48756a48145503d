/*
 * Copies, compares, checks and repairs report table definitions, and answers which data kinds and
 * value columns go together. Copying and comparing walk the same list of fields, so a new stored
 * field has to be added to both. The validity check uses the helpers for fixed ids and sort
 * columns further down. The repair builds a complete new definition and moves it over the old one.
 * The answers on kinds and columns are bit masks derived from what DataKindOf gives.
 */
#include "settings/CustomReportTable.h"

#include "settings/TableTitles.h"
#include "settings/ValueColumns.h"


namespace {

CFilter MakeStatusCodeFilter(int filterType, const char* mask) {
    CFilter filter;
    filter.Filter = FilterKindStatusCode;
    filter.FilterType = filterType;
    filter.Mask = mask;
    return filter;
}

}  // namespace

// The members get their default initializers before the assignment runs, and since that leaves
// NewlyAdded alone, a copy starts with false even when its source is marked.
CCustomReportTable::CCustomReportTable(const CCustomReportTable& other) { *this = other; }

// Written by hand because the target keeps its own NewlyAdded. A stored field missing from this
// list would silently keep the target's old value.
CCustomReportTable& CCustomReportTable::operator=(const CCustomReportTable& other) {
    if (this == &other) return *this;
    const bool newlyAdded = NewlyAdded;
    Hardcoded = other.Hardcoded;
    Enabled = other.Enabled;
    VisibleByDefault = other.VisibleByDefault;
    IndexInDashboardByDefault = other.IndexInDashboardByDefault;
    BlockUpdates = other.BlockUpdates;
    id = other.id;
    Title = other.Title;
    Category = other.Category;
    Section = other.Section;
    iTableType = other.iTableType;
    bCustomAnalysisSettings = other.bCustomAnalysisSettings;
    bExcludeFailedRequests = other.bExcludeFailedRequests;
    bExcludeRequestsFromSpiders = other.bExcludeRequestsFromSpiders;
    Columns = other.Columns;
    DefaultSort = other.DefaultSort;
    MainData = other.MainData;
    GroupData = other.GroupData;
    SortOrder = other.SortOrder;
    CustomMainFieldName = other.CustomMainFieldName;
    MainFieldName = other.MainFieldName;
    CustomGroupFieldName = other.CustomGroupFieldName;
    GroupFieldName = other.GroupFieldName;
    GroupedInColumns = other.GroupedInColumns;
    GroupedColumnItemsCount = other.GroupedColumnItemsCount;
    MainAlwaysShowInternalReferrers = other.MainAlwaysShowInternalReferrers;
    MainAlwaysShowSearchEngineReferrers = other.MainAlwaysShowSearchEngineReferrers;
    MainShowMissingReferrers = other.MainShowMissingReferrers;
    MainShowBrowserVersions = other.MainShowBrowserVersions;
    MainShowFileNamesOnly = other.MainShowFileNamesOnly;
    GroupAlwaysShowInternalReferrers = other.GroupAlwaysShowInternalReferrers;
    GroupAlwaysShowSearchEngineReferrers = other.GroupAlwaysShowSearchEngineReferrers;
    GroupShowMissingReferrers = other.GroupShowMissingReferrers;
    GroupShowBrowserVersions = other.GroupShowBrowserVersions;
    GroupShowFileNamesOnly = other.GroupShowFileNamesOnly;
    MainShowRequestReferrerColumn = other.MainShowRequestReferrerColumn;
    HideMainColumn = other.HideMainColumn;
    AllowActivityByDateReplacement = other.AllowActivityByDateReplacement;
    AllowActivityByDateReplacementInDynamicReports =
        other.AllowActivityByDateReplacementInDynamicReports;
    MainRuleSet = other.MainRuleSet;
    GroupRuleSet = other.GroupRuleSet;
    MainOneHitValuePerVisitor = other.MainOneHitValuePerVisitor;
    MainAlwaysShowVisitorTotals = other.MainAlwaysShowVisitorTotals;
    GroupOneHitValuePerVisitor = other.GroupOneHitValuePerVisitor;
    MainParameterName = other.MainParameterName;
    GroupParameterName = other.GroupParameterName;
    CopyFilterElements(Filters, other.Filters, other.Filters.size());
    Translate = other.Translate;
    HideTable = other.HideTable;
    Chart = other.Chart;
    DailyChart = other.DailyChart;
    ChartTitle = other.ChartTitle;
    DailyChartTitle = other.DailyChartTitle;
    WeeklyChartTitle = other.WeeklyChartTitle;
    MonthlyChartTitle = other.MonthlyChartTitle;
    YearlyChartTitle = other.YearlyChartTitle;
    ChartType = other.ChartType;
    NewlyAdded = newlyAdded;
    return *this;
}

// Filters are compared element by element, so the same filters in another order make two
// definitions unequal. A field left out here would let a changed definition pass for an unchanged
// one.
bool CCustomReportTable::operator==(const CCustomReportTable& o) const {
    return Hardcoded == o.Hardcoded && Enabled == o.Enabled &&
           VisibleByDefault == o.VisibleByDefault &&
           IndexInDashboardByDefault == o.IndexInDashboardByDefault &&
           BlockUpdates == o.BlockUpdates && id == o.id && Title == o.Title &&
           Category == o.Category && Section == o.Section && iTableType == o.iTableType &&
           bCustomAnalysisSettings == o.bCustomAnalysisSettings &&
           bExcludeFailedRequests == o.bExcludeFailedRequests &&
           bExcludeRequestsFromSpiders == o.bExcludeRequestsFromSpiders &&
           Columns == o.Columns && DefaultSort == o.DefaultSort && MainData == o.MainData &&
           GroupData == o.GroupData && SortOrder == o.SortOrder &&
           CustomMainFieldName == o.CustomMainFieldName && MainFieldName == o.MainFieldName &&
           CustomGroupFieldName == o.CustomGroupFieldName &&
           GroupFieldName == o.GroupFieldName && GroupedInColumns == o.GroupedInColumns &&
           GroupedColumnItemsCount == o.GroupedColumnItemsCount &&
           MainAlwaysShowInternalReferrers == o.MainAlwaysShowInternalReferrers &&
           MainAlwaysShowSearchEngineReferrers == o.MainAlwaysShowSearchEngineReferrers &&
           MainShowMissingReferrers == o.MainShowMissingReferrers &&
           MainShowBrowserVersions == o.MainShowBrowserVersions &&
           MainShowFileNamesOnly == o.MainShowFileNamesOnly &&
           GroupAlwaysShowInternalReferrers == o.GroupAlwaysShowInternalReferrers &&
           GroupAlwaysShowSearchEngineReferrers == o.GroupAlwaysShowSearchEngineReferrers &&
           GroupShowMissingReferrers == o.GroupShowMissingReferrers &&
           GroupShowBrowserVersions == o.GroupShowBrowserVersions &&
           GroupShowFileNamesOnly == o.GroupShowFileNamesOnly &&
           MainShowRequestReferrerColumn == o.MainShowRequestReferrerColumn &&
           HideMainColumn == o.HideMainColumn &&
           AllowActivityByDateReplacement == o.AllowActivityByDateReplacement &&
           AllowActivityByDateReplacementInDynamicReports ==
               o.AllowActivityByDateReplacementInDynamicReports &&
           MainRuleSet == o.MainRuleSet && GroupRuleSet == o.GroupRuleSet &&
           MainOneHitValuePerVisitor == o.MainOneHitValuePerVisitor &&
           MainAlwaysShowVisitorTotals == o.MainAlwaysShowVisitorTotals &&
           GroupOneHitValuePerVisitor == o.GroupOneHitValuePerVisitor &&
           MainParameterName == o.MainParameterName &&
           GroupParameterName == o.GroupParameterName && Filters == o.Filters &&
           Translate == o.Translate && HideTable == o.HideTable && Chart == o.Chart &&
           DailyChart == o.DailyChart && ChartTitle == o.ChartTitle &&
           DailyChartTitle == o.DailyChartTitle && WeeklyChartTitle == o.WeeklyChartTitle &&
           MonthlyChartTitle == o.MonthlyChartTitle && YearlyChartTitle == o.YearlyChartTitle &&
           ChartType == o.ChartType;
}

// A hard-coded table is judged by its id alone, so an empty title or zero columns does not matter
// for it. Other tables must pass each test below, and the first failure ends the check.
bool CCustomReportTable::IsValid() const {
    if (Hardcoded) return IsHardcodedTableId(id);
    // A table type the program does not know would be written as nothing at
    // all (neither an ordinary table nor a per-item one).
    if (iTableType < kTableTypeOrdinary || iTableType > kTableTypeGoal) return false;
    if (id.empty() || Title.empty()) return false;
    // Tracked file and goal tables may leave category and section empty.
    if (iTableType == kTableTypeOrdinary && (Category.empty() || Section.empty())) return false;
    // The default sort must share a bit with the shown columns: with Columns 6, a sort of 2 gives
    // 2 and passes, while 8 gives 0 and fails. A sort of 0 fails too.
    if (Columns == 0 || (Columns & DefaultSort) == 0) return false;
    if (!IsDefaultSortAllowed(DefaultSort)) return false;
    return MainData != 0;
}

// Any other id returns false before anything is changed. For the two error ids the stored columns,
// titles and filters are discarded, and fields not set below, such as Section, fall back to their
// defaults.
bool CCustomReportTable::FixErrorTable() {
    const bool is404 = id == k404ErrorsTableId;
    if (!is404 && id != kOtherErrorsTableId) return false;
    // Everything but the identity and the run-time state starts afresh.
    CCustomReportTable fresh;
    fresh.id = id;
    fresh.Enabled = Enabled;
    // The move at the end carries this flag along, so it has to be set on the new object or the
    // mark would be lost.
    fresh.NewlyAdded = NewlyAdded;
    // With this flag set IsValid would reject both error ids, since IsHardcodedTableId knows
    // neither of them.
    fresh.Hardcoded = false;
    fresh.VisibleByDefault = true;
    fresh.Title = is404 ? "404 Errors" : "Other Errors";
    fresh.Category = "Errors";
    fresh.MainData = DataKind::StatusCode;
    fresh.Columns = ValueColumn::Hits;
    fresh.DefaultSort = ValueColumn::Hits;
    fresh.CustomMainFieldName = true;
    fresh.MainFieldName = "Error";
    fresh.MainShowRequestReferrerColumn = true;
    // The 404 table admits a single status code, so its main column would show the same value in
    // each row.
    fresh.HideMainColumn = is404;
    fresh.Translate = true;
    if (is404) {
        fresh.Filters.push_back(MakeStatusCodeFilter(kFilterInclude, "404"));
    } else {
        fresh.Filters.push_back(MakeStatusCodeFilter(kFilterInclude, "4* 5*"));
        // Taking 404 out of the 4* range keeps the two tables from overlapping: a 403 or 500
        // belongs here, a 404 only in the other table.
        fresh.Filters.push_back(MakeStatusCodeFilter(kFilterExclude, "404"));
    }
    *this = std::move(fresh);
    return true;
}

bool IsHardcodedTableId(const std::string& id) {
    return id == kSummaryTableId || id == kHostsTableId;
}

int64_t GetAllowedGroupKinds(int64_t mainKind) {
    // IsTimeDataKind also takes a value of several bits with a time bit for time.
    if (IsTimeDataKind(mainKind)) return DataKind::AllKinds & ~mainKind;
    // Masking with AllKinds keeps the inverted bits within the known kinds: if AllKinds were 15
    // and notAsGroup 6, 9 would remain.
    return DataKind::AllKinds & ~DataKindOf(mainKind).notAsGroup;
}

int64_t GetAllowedColumns(int64_t mainKind, int64_t groupKind) {
    // A time main kind with a group takes the columns of the group; for other main kinds the group
    // has no influence.
    const int64_t kind = (IsTimeDataKind(mainKind) && groupKind != 0) ? groupKind : mainKind;
    // A kind that is still time here had no group or a time group, and all such kinds share the
    // columns of ActivityByDate.
    if (IsTimeDataKind(kind)) return DataKindOf(DataKind::ActivityByDate).columns;
    return DataKindOf(kind).columns;
}

// Expects a single column, because the whole value is compared and not its bits.
bool IsDefaultSortAllowed(int64_t column) {
    return column != ValueColumn::Country && column != ValueColumn::VisitorShare;
}

// Tests bits, so a mask that holds either kind among others also gives true; 0 gives false.
bool IsAgentOrParameterData(int64_t kind) {
    return (kind & (DataKind::UserAgent | DataKind::QueryParameterValue)) != 0;
}

#include "settings/CustomReportTable.h"

#include "settings/TableTitles.h"

#include <array>

namespace {

constexpr std::array<DataKindInfo, kDataKindCount> kDataKinds{{
    {DataKind::None, "None", ""},
    {DataKind::Host, "Host", "Host"},
    {DataKind::Country, "Country", "Country"},
    {DataKind::State, "State", "State"},
    {DataKind::City, "City", "City"},
    {DataKind::Organization, "Organization", "Organization"},
    {DataKind::FileName, "File name", "File"},
    {DataKind::FileNameWithQuery, "File name with query", "File"},
    {DataKind::Query, "Query", "Query"},
    {DataKind::UserName, "User name", "User Name"},
    {DataKind::Browser, "Browser", "Browser"},
    {DataKind::OperatingSystem, "Operating system", "Operating System"},
    {DataKind::Spider, "Spider", "Spider"},
    {DataKind::UserAgent, "User agent", "User Agent"},
    {DataKind::VirtualDomain, "Virtual domain", "Virtual Domain"},
    {DataKind::StatusCode, "Status code", "Code"},
    {DataKind::FileType, "File type", "File Type"},
    {DataKind::Directory, "Directory", "Directory"},
    {DataKind::TopLevelDomain, "Top-level domain", "Domain"},
    {DataKind::VisitorReferringUrl, "Visitor referring URL", "URL"},
    {DataKind::VisitorSearchEngine, "Visitor search engine", "Search Engine"},
    {DataKind::VisitorSearchPhrase, "Visitor search phrase", "Phrase"},
    {DataKind::VisitorEntryPage, "Visitor entry page", "Page"},
    {DataKind::VisitorExitPage, "Visitor exit page", "Page"},
    {DataKind::PageViewsPerVisitor, "Page views per visitor", "Page Views per Visitor"},
    {DataKind::VisitorPath, "Visitor path", "Path"},
    {DataKind::VisitorReferringSite, "Visitor referring site", "Site"},
    {DataKind::ActivityByDate, "Activity by date", "Date"},
    {DataKind::ActivityByHourOfDay, "Activity by hour of day", "Hour"},
    {DataKind::ActivityByDayOfWeek, "Activity by day of week", "Day"},
    {DataKind::ActivityByMonth, "Activity by month", "Month"},
    {DataKind::VisitorSearchKeyword, "Visitor search keyword", "Keyword"},
    {DataKind::ReferringUrl, "Referring URL", "URL"},
    {DataKind::ReferringSite, "Referring site", "Site"},
    {DataKind::QueryParameterValue, "Query parameter value", "Value"},
    {DataKind::Goal, "Goal", "Goal"},
    {DataKind::ActivityByWeek, "Activity by week", "Week"},
    {DataKind::ActivityByYear, "Activity by year", "Year"},
    {DataKind::Server, "Server", "Server"},
    {DataKind::WindowsErrorCode, "Windows error code", "Error"},
    {DataKind::Port, "Port", "Port"},
    {DataKind::DeviceType, "Device type", "Device Type"},
}};

CFilter MakeStatusCodeFilter(int filterType, const char* mask) {
    CFilter filter;
    filter.Filter = FilterKindStatusCode;
    filter.FilterType = filterType;
    filter.Mask = mask;
    return filter;
}

}  // namespace

std::span<const DataKindInfo, kDataKindCount> DataKinds() {
    return std::span<const DataKindInfo, kDataKindCount>(kDataKinds);
}

CCustomReportTable::CCustomReportTable(const CCustomReportTable& other) { *this = other; }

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

bool CCustomReportTable::IsValid() const {
    if (Hardcoded) return IsHardcodedTableId(id);
    // A table type the program does not know would be written as nothing at
    // all (neither an ordinary table nor a per-item one).
    if (iTableType < kTableTypeOrdinary || iTableType > kTableTypeGoal) return false;
    if (id.empty() || Title.empty()) return false;
    if (iTableType == kTableTypeOrdinary && (Category.empty() || Section.empty())) return false;
    if (Columns == 0 || (Columns & DefaultSort) == 0) return false;
    if (!IsDefaultSortAllowed(DefaultSort)) return false;
    return MainData != 0;
}

bool CCustomReportTable::FixErrorTable() {
    const bool is404 = id == k404ErrorsTableId;
    if (!is404 && id != kOtherErrorsTableId) return false;
    // Everything but the identity and the run-time state starts afresh.
    CCustomReportTable fresh;
    fresh.id = id;
    fresh.Enabled = Enabled;
    fresh.NewlyAdded = NewlyAdded;
    fresh.Hardcoded = false;
    fresh.VisibleByDefault = true;
    fresh.Title = is404 ? "404 Errors" : "Other Errors";
    fresh.Category = "Errors";
    fresh.MainData = DataKind::StatusCode;
    fresh.Columns = 0x2;
    fresh.DefaultSort = 0x2;
    fresh.CustomMainFieldName = true;
    fresh.MainFieldName = "Error";
    fresh.MainShowRequestReferrerColumn = true;
    fresh.HideMainColumn = is404;
    fresh.Translate = true;
    if (is404) {
        fresh.Filters.push_back(MakeStatusCodeFilter(kFilterInclude, "404"));
    } else {
        fresh.Filters.push_back(MakeStatusCodeFilter(kFilterInclude, "4* 5*"));
        fresh.Filters.push_back(MakeStatusCodeFilter(kFilterExclude, "404"));
    }
    *this = std::move(fresh);
    return true;
}

bool IsHardcodedTableId(const std::string& id) {
    return id == kSummaryTableId || id == kHostsTableId;
}

int64_t GetAllowedGroupKinds(int64_t mainKind) {
    using namespace DataKind;
    const int64_t all = AllKinds & ~Goal;
    if (IsTimeDataKind(mainKind)) return AllKinds & ~mainKind;
    switch (mainKind) {
        case Host: case Country: case State: case City: case Organization: case UserName:
        case VirtualDomain: case StatusCode: case TopLevelDomain: case VisitorReferringUrl:
        case VisitorSearchEngine: case VisitorSearchPhrase: case VisitorEntryPage:
        case VisitorExitPage: case PageViewsPerVisitor: case VisitorPath:
        case VisitorSearchKeyword: case ReferringUrl: case Server: case WindowsErrorCode:
        case Port:
            return all & ~mainKind;
        case FileName: return all & ~(FileName | FileNameWithQuery);
        case FileNameWithQuery: return all & ~FileNameWithQuery;
        case Query: return all & ~(FileNameWithQuery | Query);
        case Browser: return all & ~Spider;
        case OperatingSystem: return all & ~(OperatingSystem | Spider);
        case Spider: return all & ~(Spider | Browser | OperatingSystem | DeviceType);
        case FileType: return all & ~(FileType | FileName | FileNameWithQuery);
        case Directory: return all & ~(Directory | FileName | FileNameWithQuery);
        case VisitorReferringSite: return all & ~(VisitorReferringSite | VisitorReferringUrl);
        case ReferringSite: return all & ~(ReferringSite | ReferringUrl);
        case DeviceType: return all & ~(DeviceType | Spider);
        default:  // none, Goal, User agent, Query parameter value
            return all;
    }
}

int64_t GetAllowedColumns(int64_t mainKind, int64_t groupKind) {
    using namespace DataKind;
    const int64_t kind = (IsTimeDataKind(mainKind) && groupKind != 0) ? groupKind : mainKind;
    if (IsTimeDataKind(kind)) return 0x61E7E;
    switch (kind) {
        case None: case UserName: case Spider: case VirtualDomain: case StatusCode:
        case FileType: case Directory: case ReferringUrl: case ReferringSite: case Server:
        case WindowsErrorCode: case Port:
            return 0x25E;
        case Browser: case OperatingSystem: case UserAgent: case QueryParameterValue:
        case DeviceType:
            return 0x2DE;
        case FileName: case FileNameWithQuery: case Query:
            return 0x1E25E;
        case State: case City:
            return 0x61E7E;
        case Country: case TopLevelDomain:
            return 0x61EFE;
        case Host: case Organization:
            return 0x61F7E;
        case VisitorReferringUrl: case VisitorSearchEngine: case VisitorReferringSite:
        case VisitorSearchKeyword:
            return 0x61C28;
        case VisitorSearchPhrase:
            return 0x261C28;
        case VisitorEntryPage: case VisitorExitPage: case PageViewsPerVisitor: case VisitorPath:
            return 0x61CA8;
        case Goal:
            return 0x60008;
        default:
            return 0;
    }
}

bool IsDefaultSortAllowed(int64_t column) { return column != 0x100 && column != 0x80; }

bool IsAgentOrParameterData(int64_t kind) {
    return (kind & (DataKind::UserAgent | DataKind::QueryParameterValue)) != 0;
}

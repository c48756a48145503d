/*
 * Keeps, for the table, chart and daily chart parts of the report tables, what may be hidden or
 * sorted and what the user chose, and turns both into the values to use. RegisterTables empties
 * the map and lets the enabled definitions add their parts; choices are then set, merged or read
 * from an INI section onto those items. Registration therefore has to come first, because the
 * setters, MergeFrom and ReadChoices pass over items the map lacks. The getters ending in Setting
 * return the raw choice, while their counterparts put a default in place of an unset one, with row
 * counts drawn from the options object the set points to.
 */
#include "settings/ReportItems.h"

#include "foundation/IniFile.h"
#include "settings/ValueColumns.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/TableTitles.h"

#include <algorithm>

namespace {

// The five default row counts of the options, in their order.
enum class DefaultRows { Tables, ByDate, ChartType0, DailyCharts, OtherCharts };

// The literals are used only when there is no options object; otherwise the option's value is
// returned as it is, with no range check.
int32_t GetDefaultRows(const COptions* options, DefaultRows which) {
    switch (which) {
        case DefaultRows::Tables: return options ? options->DefaultRowsTables : 50;
        case DefaultRows::ByDate: return options ? options->DefaultRowsByDate : 50;
        case DefaultRows::ChartType0: return options ? options->DefaultRowsChartType0 : 10;
        case DefaultRows::DailyCharts: return options ? options->DefaultRowsDailyCharts : 6;
        case DefaultRows::OtherCharts: return options ? options->DefaultRowsOtherCharts : 6;
    }
    // Reached only by a value that is none of the enumerators.
    return 6;
}

// The labels are ReportItemKind values written as numbers, so renumbering that enum means changing
// them here and in GetSubRowCount.
int32_t DefaultRowsOfKind(const COptions* options, int32_t kind) {
    switch (kind) {
        case 0: case 1: case 4: case 11: case 13:
            return GetDefaultRows(options, DefaultRows::Tables);
        // Kind 12 is grouped by date, so its outer rows are dates and take the by-date count. Kind
        // 13 has the dates inside the groups, so it takes the table count here and the by-date
        // count for its sub-rows.
        case 2: case 12:
            return GetDefaultRows(options, DefaultRows::ByDate);
        case 8:
            return GetDefaultRows(options, DefaultRows::OtherCharts);
        case 9:
            return GetDefaultRows(options, DefaultRows::ChartType0);
        case 10:
            return GetDefaultRows(options, DefaultRows::DailyCharts);
        default:  // 3, 5, 6, 7 and anything unknown
            // These kinds ignore the options: they stay at 6 even when the chart counts in the
            // options are changed.
            return 6;
    }
}

// Drops the space character only; tabs and other white space stay in the key.
std::string WithoutBlanks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != ' ') result += c;
    }
    return result;
}

// Columns a table may hide but not sort by. RegisterReportItems takes them out of the hideable set
// to get the sortable one.
constexpr int64_t kNotSortable = ValueColumn::Country | ValueColumn::VisitorShare;

// The hosts table sorts by hits, visitors or bandwidth; those and the
// country may be hidden.
constexpr int64_t kHostsSortable = ValueColumn::Hits | ValueColumn::Visitors | ValueColumn::Bandwidth;
// The assertion below pins the bits: 0x11A without the sortable 0x1A leaves 0x100, which must come
// from the country. Renumbering a column or row flag so that a mask changes stops the build before
// stored numbers change their meaning.
constexpr int64_t kHostsHideable = ValueColumn::Country | kHostsSortable;

// The rows of a tracked file's summary that may be hidden.
constexpr int64_t kTrackedFileSummaryRows =
    SummaryRow::TotalHits | SummaryRow::AverageHitsPerDay | SummaryRow::AverageHitsPerVisitor |
    SummaryRow::TotalVisitors | SummaryRow::AverageVisitorsPerDay | SummaryRow::TotalBandwidth |
    SummaryRow::AverageBandwidthPerDay | SummaryRow::IncompleteRequests;
// Profiles store the hidden columns and rows as these numbers.
static_assert(kHostsHideable == 0x11A && kHostsSortable == 0x1A && kTrackedFileSummaryRows == 0x24B06400000LL);

}  // namespace

// An item of kind 0 with rows at -1 gives 50 without options, and one with rows at 20 gives 20
// whatever the options say.
int32_t CReportItemSettings::GetRowCount(const COptions* options) const {
    return rows > 0 ? rows : DefaultRowsOfKind(options, kind);
}

// Only the grouped kinds and kind 4 use the stored subRows. For the others the stored number has
// no effect: kind 0 with subRows at 20 still returns 6.
int32_t CReportItemSettings::GetSubRowCount(const COptions* options) const {
    switch (kind) {
        case 4: case 11: case 12:
            return subRows > 0 ? subRows : GetDefaultRows(options, DefaultRows::Tables);
        case 13:
            return subRows > 0 ? subRows : GetDefaultRows(options, DefaultRows::ByDate);
        default:
            return 6;
    }
}

// The pointer is kept but not owned: the destructor leaves the options alone, and they must
// outlive any row count request made through this set. Null is allowed and selects the built-in
// counts.
CReportItems::CReportItems(const COptions* owner) : m_owner(owner) {}

// Copies the owner pointer along with the items, as the assignment operator does; CopyFrom is the
// way to take the items alone.
CReportItems::CReportItems(const CReportItems& other) = default;

CReportItems& CReportItems::operator=(const CReportItems& other) = default;

CReportItems::~CReportItems() = default;

// "Daily Chart" of a section "A 1" gives "A1_DailyChart". Names that differ only in blanks share
// one item, and the same key format is used in the INI section, so changing it would orphan stored
// choices.
std::string CReportItems::MakeKey(const std::string& section, const std::string& item) {
    return WithoutBlanks(section) + "_" + WithoutBlanks(item);
}

// A new item starts with no choice for rows, sub-rows, hidden columns and sort. If the key exists,
// try_emplace leaves the whole record alone, including choices already made and the shown flag.
void CReportItems::RegisterItem(const std::string& section, const std::string& item,
                                int32_t kind, int64_t hideableColumns, int64_t sortableColumns,
                                int64_t defaultSort, bool shown) {
    CReportItemSettings settings;
    settings.shown = shown;
    settings.kind = kind;
    settings.hideableColumns = hideableColumns;
    settings.sortableColumns = sortableColumns;
    // A default sort outside the sortable columns becomes 0, so an item that cannot be sorted
    // reports 0 as its sort column.
    settings.defaultSort = defaultSort & sortableColumns;
    m_items.try_emplace(MakeKey(section, item), settings);
}

// Clearing the map also discards the user's choices. To keep them across a change of definitions,
// copy the set or write the choices first, then bring them back with MergeFrom or ReadChoices.
// Where two definitions produce the same key, the earlier one in the vector wins.
void CReportItems::RegisterTables(const std::vector<CCustomReportTable>& tables) {
    RemoveAll();
    for (const CCustomReportTable& table : tables) {
        if (table.Enabled) table.RegisterReportItems(*this);
    }
}

// Replaces definitions and choices together but keeps this set's own owner, so the default row
// counts still come from the same options as before.
void CReportItems::CopyFrom(const CReportItems& other) {
    if (this == &other) return;
    m_items = other.m_items;
}

// Walks this set's items, so nothing is added or removed. Kind, hideable and sortable columns and
// the default sort remain this set's own, and the other set's column choices are fitted to them.
void CReportItems::MergeFrom(const CReportItems& other) {
    if (this == &other) return;
    for (auto& [key, mine] : m_items) {
        auto found = other.m_items.find(key);
        if (found == other.m_items.end()) continue;
        const CReportItemSettings& theirs = found->second;
        mine.shown = theirs.shown;
        mine.rows = theirs.rows;
        mine.subRows = theirs.subRows;
        // The -1 has to be tested before masking: all its bits are set, so masking it would yield
        // the full hideable set and turn "no choice" into "everything hidden". A real choice loses
        // the bits this item lacks: 0x1A against a hideable 0x12 becomes 0x12.
        mine.hiddenColumns =
            theirs.hiddenColumns == -1 ? -1 : (theirs.hiddenColumns & mine.hideableColumns);
        // Here too -1 would pass the bit test by itself. One bit in common with the sortable
        // columns is enough, and the value is then taken whole; with none in common the choice
        // falls back to -1 and the default sort applies.
        mine.sortColumn = (theirs.sortColumn != -1 && (theirs.sortColumn & mine.sortableColumns) != 0)
                              ? theirs.sortColumn
                              : -1;
    }
}

void CReportItems::RemoveAll() { m_items.clear(); }

// The pointer survives later registrations, since an unordered_map does not move its elements when
// it grows. It dangles after RemoveAll, RegisterTables, CopyFrom or an assignment to this set.
const CReportItemSettings* CReportItems::Find(const std::string& section,
                                              const std::string& item) const {
    auto found = m_items.find(MakeKey(section, item));
    return found == m_items.end() ? nullptr : &found->second;
}

// The setters write through this overload. Writing column fields directly through the pointer
// bypasses the masking in SetHiddenColumns and SetSortColumn.
CReportItemSettings* CReportItems::Find(const std::string& section, const std::string& item) {
    auto found = m_items.find(MakeKey(section, item));
    return found == m_items.end() ? nullptr : &found->second;
}

bool CReportItems::HasItem(const std::string& section, const std::string& item) const {
    return Find(section, item) != nullptr;
}

std::vector<std::string> CReportItems::GetKeys() const {
    std::vector<std::string> keys;
    keys.reserve(m_items.size());
    for (const auto& entry : m_items) keys.push_back(entry.first);
    // The map's own order is unspecified and may change as it grows; sorting gives WriteChoices a
    // repeatable order of keys.
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool CReportItems::IsShown(const std::string& section, const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings != nullptr && settings->shown;
}

// Stricter than IsShown: an item that is switched on but has all its hideable columns hidden
// counts as not visible.
bool CReportItems::IsVisible(const std::string& section, const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    if (settings == nullptr || !settings->shown) return false;
    // With hideable columns 0x1A, a hidden value of 0x1A gives false, while 0x0A or -1 gives true.
    // The test for 0 comes first because an item with nothing to hide may store a hidden value of
    // 0, which would otherwise match and make it vanish. The comparison is for equality, so it
    // relies on hiddenColumns having been masked when stored.
    return settings->hideableColumns == 0 || settings->hiddenColumns != settings->hideableColumns;
}

// An absent item yields 0, which is also ReportItemTable; use HasItem or Find to tell the two
// apart.
int32_t CReportItems::GetKind(const std::string& section, const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->kind : 0;
}

// Returns the stored number, so an item without a choice gives -1, whereas an absent item gives 6.
int32_t CReportItems::GetRowsSetting(const std::string& section, const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->rows : 6;
}

int32_t CReportItems::GetSubRowsSetting(const std::string& section,
                                        const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->subRows : 6;
}

// Resolves the count with this set's owner, so two sets holding equal items can answer differently
// when their owners differ.
int32_t CReportItems::GetRowCount(const std::string& section, const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->GetRowCount(m_owner) : 6;
}

int32_t CReportItems::GetSubRowCount(const std::string& section, const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->GetSubRowCount(m_owner) : 6;
}

int64_t CReportItems::GetHideableColumns(const std::string& section,
                                         const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->hideableColumns : 0;
}

int64_t CReportItems::GetSortableColumns(const std::string& section,
                                         const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->sortableColumns : 0;
}

// Here -1 means no choice and 0 an explicit choice to hide nothing, but an absent item gives 0 as
// well.
int64_t CReportItems::GetHiddenColumnsSetting(const std::string& section,
                                              const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->hiddenColumns : 0;
}

int64_t CReportItems::GetSortColumnSetting(const std::string& section,
                                           const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    return settings ? settings->sortColumn : 0;
}

// "No choice" hides nothing. The -1 is caught before the mask, which would otherwise report all
// hideable columns as hidden.
int64_t CReportItems::GetHiddenColumns(const std::string& section,
                                       const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    if (settings == nullptr || settings->hiddenColumns == -1) return 0;
    return settings->hiddenColumns & settings->hideableColumns;
}

// The stored choice is checked against the sortable columns again, since Find lets callers write
// the field directly. The result is 0 for an absent item or one without a default sort.
int64_t CReportItems::GetSortColumn(const std::string& section, const std::string& item) const {
    const CReportItemSettings* settings = Find(section, item);
    if (settings == nullptr) return 0;
    if (settings->sortColumn != -1 && (settings->sortColumn & settings->sortableColumns) != 0) {
        return settings->sortColumn;
    }
    return settings->defaultSort;
}

// Like the other setters, does nothing and reports nothing when the item is absent.
void CReportItems::SetShown(const std::string& section, const std::string& item, bool shown) {
    if (CReportItemSettings* settings = Find(section, item)) settings->shown = shown;
}

// No range check: 0 or a negative number is stored and later read as "use the default of the
// kind".
void CReportItems::SetRowCount(const std::string& section, const std::string& item,
                               int32_t rows) {
    if (CReportItemSettings* settings = Find(section, item)) settings->rows = rows;
}

void CReportItems::SetSubRowCount(const std::string& section, const std::string& item,
                                  int32_t subRows) {
    if (CReportItemSettings* settings = Find(section, item)) settings->subRows = subRows;
}

// Bits outside the hideable columns are dropped, which IsVisible depends on. Passing -1 withdraws
// the choice.
void CReportItems::SetHiddenColumns(const std::string& section, const std::string& item,
                                    int64_t columns) {
    CReportItemSettings* settings = Find(section, item);
    if (settings == nullptr) return;
    settings->hiddenColumns = columns == -1 ? -1 : (columns & settings->hideableColumns);
}

// A column that cannot be sorted by does not leave the earlier choice in place; it resets it to
// -1, and the default sort returns.
void CReportItems::SetSortColumn(const std::string& section, const std::string& item,
                                 int64_t column) {
    CReportItemSettings* settings = Find(section, item);
    if (settings == nullptr) return;
    settings->sortColumn =
        (column != -1 && (column & settings->sortableColumns) != 0) ? column : -1;
}

// Unset choices are written too, as -1, so reading them back restores "no choice". The lookup with
// at() cannot fail because the keys were just taken from the same map.
void CReportItems::WriteChoices(CIniFile& ini, const std::string& section) const {
    for (const std::string& key : GetKeys()) {
        const CReportItemSettings& item = m_items.at(key);
        ini.SetValueI(section, key + ".Shown", item.shown ? 1 : 0, true);
        ini.SetValueI(section, key + ".Rows", item.rows, true);
        ini.SetValueI(section, key + ".SubRows", item.subRows, true);
        ini.SetValueI64(section, key + ".Hidden", item.hiddenColumns, true);
        ini.SetValueI64(section, key + ".Sort", item.sortColumn, true);
    }
}

// Run this after registration: it walks the items present and fits the stored columns to their
// current definitions, which may differ from those in force when the section was written.
void CReportItems::ReadChoices(const CIniFile& ini, const std::string& section) {
    const int index = ini.FindKey(section);
    if (index < 0) return;
    for (auto& [key, item] : m_items) {
        // Presence is tested first so that a missing key leaves the item as it is; reading it
        // straight away would return the fallback 0 and hide the item.
        if (ini.FindValue(index, key + ".Shown") >= 0) {
            item.shown = ini.GetValueI(section, key + ".Shown", 0) > 0;
        }
        if (ini.FindValue(index, key + ".Rows") >= 0) {
            item.rows = ini.GetValueI(section, key + ".Rows", -1);
        }
        if (ini.FindValue(index, key + ".SubRows") >= 0) {
            item.subRows = ini.GetValueI(section, key + ".SubRows", -1);
        }
        if (ini.FindValue(index, key + ".Hidden") >= 0) {
            // As in MergeFrom, -1 must escape the mask, or an unset choice would come back as all
            // columns hidden.
            const int64_t hidden = ini.GetValueI64(section, key + ".Hidden", -1);
            item.hiddenColumns = hidden == -1 ? -1 : (hidden & item.hideableColumns);
        }
        if (ini.FindValue(index, key + ".Sort") >= 0) {
            const int64_t sort = ini.GetValueI64(section, key + ".Sort", -1);
            // A stored sort column that the item no longer offers becomes -1, so the default sort
            // takes over.
            item.sortColumn = (sort != -1 && (sort & item.sortableColumns) != 0) ? sort : -1;
        }
    }
}

// Built on the first call and shared from then on, so the returned reference stays valid while the
// program runs. The first string of a pair is the old key; the second has the form MakeKey
// produces from a table id and a part name, hence "DailyChart" without its blank.
const std::vector<std::pair<std::string, std::string>>& CReportItems::LegacyKeys() {
    static const std::vector<std::pair<std::string, std::string>> keys = {
    {"General_Summary_Summary", "3FC81B09-E98F-4DCD-84EB-ACFA39AFC8C5_Table"},
    {"Activity_Daily_Visitors", "240D67E1-69B1-42D2-AF9B-BF70A03BD3C9_Chart"},
    {"Activity_Daily_Hits", "B5FA68F9-50BE-43DF-A06B-0F33F5D0AF37_Chart"},
    {"Activity_Daily_Bandwidth", "3DF5565C-49FC-464A-AD66-7AEA555C848B_Chart"},
    {"Activity_Daily_Activity", "E56F893F-0E10-4F15-917B-0F43BA7D860D_Table"},
    {"Activity_Hourly_Chart", "A27244F7-8100-4968-BB57-695B7B42AD2E_Chart"},
    {"Activity_Hourly_Table", "A27244F7-8100-4968-BB57-695B7B42AD2E_Table"},
    {"Activity_WeekDay_Chart", "DD3043F9-14F6-4FED-AAC2-DBA69BE9D1BC_Chart"},
    {"Activity_WeekDay_Table", "DD3043F9-14F6-4FED-AAC2-DBA69BE9D1BC_Table"},
    {"Activity_Monthly_Chart", "AE8BE254-FCFB-401A-AD49-75B1A3B98E8C_Chart"},
    {"Activity_Monthly_Table", "AE8BE254-FCFB-401A-AD49-75B1A3B98E8C_Table"},
    {"Access_Pages_DailyChart", "C27F4A14-1588-48A2-A8C5-402D714BDB63_DailyChart"},
    {"Access_Pages_Chart", "C27F4A14-1588-48A2-A8C5-402D714BDB63_Chart"},
    {"Access_Pages_Table", "C27F4A14-1588-48A2-A8C5-402D714BDB63_Table"},
    {"Access_Files_DailyChart", "021015C6-02BB-47A3-B2BC-AC02356F5DF4_DailyChart"},
    {"Access_Files_Chart", "021015C6-02BB-47A3-B2BC-AC02356F5DF4_Chart"},
    {"Access_Files_Table", "021015C6-02BB-47A3-B2BC-AC02356F5DF4_Table"},
    {"Access_Images_DailyChart", "2E4FAB66-B185-4ACE-B812-E802A57AA516_DailyChart"},
    {"Access_Images_Chart", "2E4FAB66-B185-4ACE-B812-E802A57AA516_Chart"},
    {"Access_Images_Table", "2E4FAB66-B185-4ACE-B812-E802A57AA516_Table"},
    {"Access_Directories_DailyChart", "B4286BC6-90F8-4021-B68C-E6D2B9640497_DailyChart"},
    {"Access_Directories_Chart", "B4286BC6-90F8-4021-B68C-E6D2B9640497_Chart"},
    {"Access_Directories_Table", "B4286BC6-90F8-4021-B68C-E6D2B9640497_Table"},
    {"Access_EntryPages_DailyChart", "4A21C6E7-EEDE-4489-9CE6-3A877DCCD18A_DailyChart"},
    {"Access_EntryPages_Chart", "4A21C6E7-EEDE-4489-9CE6-3A877DCCD18A_Chart"},
    {"Access_EntryPages_Table", "4A21C6E7-EEDE-4489-9CE6-3A877DCCD18A_Table"},
    {"Access_ExitPages_DailyChart", "B334BEB5-E718-41A1-BCA9-76156822A86F_DailyChart"},
    {"Access_ExitPages_Chart", "B334BEB5-E718-41A1-BCA9-76156822A86F_Chart"},
    {"Access_ExitPages_Table", "B334BEB5-E718-41A1-BCA9-76156822A86F_Table"},
    {"Access_Paths_Paths", "E9DF4E58-92AE-40A3-9BD2-AB2BE036C078_Table"},
    {"Access_FileTypes_DailyChart", "D47E92C5-2020-47D7-9A5C-F584F12C63C7_DailyChart"},
    {"Access_FileTypes_Chart", "D47E92C5-2020-47D7-9A5C-F584F12C63C7_Chart"},
    {"Access_FileTypes_Table", "D47E92C5-2020-47D7-9A5C-F584F12C63C7_Table"},
    {"Visitors_Hosts_Hosts", "9C75DA2B-E31E-4E20-B2C8-14F1D11EF36C_Table"},
    {"Visitors_TLD_DailyChart", "FBC65F7C-5745-4E53-9A76-02D8A598E0DD_DailyChart"},
    {"Visitors_TLD_Chart", "FBC65F7C-5745-4E53-9A76-02D8A598E0DD_Chart"},
    {"Visitors_TLD_Table", "FBC65F7C-5745-4E53-9A76-02D8A598E0DD_Table"},
    {"Visitors_Countries_DailyChart", "E53169DB-B34B-4E8C-94FC-D4CE60FA544F_DailyChart"},
    {"Visitors_Countries_Chart", "E53169DB-B34B-4E8C-94FC-D4CE60FA544F_Chart"},
    {"Visitors_Countries_Table", "E53169DB-B34B-4E8C-94FC-D4CE60FA544F_Table"},
    {"Visitors_States_Chart", "C6181A1F-2BC7-44F6-A3BB-35071B5ACA67_Chart"},
    {"Visitors_States_Table", "C6181A1F-2BC7-44F6-A3BB-35071B5ACA67_Table"},
    {"Visitors_Cities_Table", "6B55DA64-CBF5-4E8F-A631-A3A123480667_Table"},
    {"Visitors_Organizations_Table", "9C275160-DAE8-4962-A481-61C9B031322B_Table"},
    {"Visitors_AuthUsers_DailyChart", "CD28E8FD-0789-48FF-A24E-5AA3AD3F3525_DailyChart"},
    {"Visitors_AuthUsers_Chart", "CD28E8FD-0789-48FF-A24E-5AA3AD3F3525_Chart"},
    {"Visitors_AuthUsers_Table", "CD28E8FD-0789-48FF-A24E-5AA3AD3F3525_Table"},
    {"Referrers_Sites_DailyChart", "5B6ADD0C-44FB-4F39-BD50-050E000534A9_DailyChart"},
    {"Referrers_Sites_Chart", "5B6ADD0C-44FB-4F39-BD50-050E000534A9_Chart"},
    {"Referrers_Sites_Table", "5B6ADD0C-44FB-4F39-BD50-050E000534A9_Table"},
    {"Referrers_URLs_DailyChart", "F2AC7D09-AE53-4356-BF15-C372531B054D_DailyChart"},
    {"Referrers_URLs_Chart", "F2AC7D09-AE53-4356-BF15-C372531B054D_Chart"},
    {"Referrers_URLs_Table", "F2AC7D09-AE53-4356-BF15-C372531B054D_Table"},
    {"Referrers_SearchEngines_DailyChart", "D4BA0DF5-B75A-4819-B6EA-F3160029E0DC_DailyChart"},
    {"Referrers_SearchEngines_Chart", "D4BA0DF5-B75A-4819-B6EA-F3160029E0DC_Chart"},
    {"Referrers_SearchEngines_Table", "D4BA0DF5-B75A-4819-B6EA-F3160029E0DC_Table"},
    {"Referrers_EnginesandPhrases_Table", "4A31E281-598D-44BA-B45E-E749F9F6947A_Table"},
    {"Referrers_SearchPhrases_DailyChart", "445A1E6B-9225-4A94-8387-EBC44042A0B2_DailyChart"},
    {"Referrers_SearchPhrases_Chart", "445A1E6B-9225-4A94-8387-EBC44042A0B2_Chart"},
    {"Referrers_SearchPhrases_Table", "445A1E6B-9225-4A94-8387-EBC44042A0B2_Table"},
    {"Referrers_SearchKeywords_DailyChart", "D875C694-987F-4C7C-A1EC-D47D12F18A78_DailyChart"},
    {"Referrers_SearchKeywords_Chart", "D875C694-987F-4C7C-A1EC-D47D12F18A78_Chart"},
    {"Referrers_SearchKeywords_Table", "D875C694-987F-4C7C-A1EC-D47D12F18A78_Table"},
    {"Browsers_Browsers_DailyChart", "C4EFD9CA-055B-453A-AB53-6B06ED95CEE0_DailyChart"},
    {"Browsers_Browsers_Chart", "C4EFD9CA-055B-453A-AB53-6B06ED95CEE0_Chart"},
    {"Browsers_Browsers_Table", "C4EFD9CA-055B-453A-AB53-6B06ED95CEE0_Table"},
    {"Browsers_OS_DailyChart", "B0360E2C-0DCA-46C6-A3FC-3FEFA80C369B_DailyChart"},
    {"Browsers_OS_Chart", "B0360E2C-0DCA-46C6-A3FC-3FEFA80C369B_Chart"},
    {"Browsers_OS_Table", "B0360E2C-0DCA-46C6-A3FC-3FEFA80C369B_Table"},
    {"Browsers_Spiders_DailyChart", "77FF1239-91C0-486A-B1F5-EA87341AAA24_DailyChart"},
    {"Browsers_Spiders_Chart", "77FF1239-91C0-486A-B1F5-EA87341AAA24_Chart"},
    {"Browsers_Spiders_Table", "77FF1239-91C0-486A-B1F5-EA87341AAA24_Table"},
    {"Errors_Types_DailyChart", "07D47BB8-BE17-424E-895E-55DE345EC2EF_DailyChart"},
    {"Errors_Types_Chart", "07D47BB8-BE17-424E-895E-55DE345EC2EF_Chart"},
    {"Errors_Types_Table", "07D47BB8-BE17-424E-895E-55DE345EC2EF_Table"},
    {"Errors_Other_Table", "ADA48442-1161-4348-B05D-74BA5B2F1490_Table"},
    {"Tracked_Summary_DailyChart", "0667ED4C-6E87-4029-B554-94601886B68C_DailyChart"},
    {"Tracked_Summary_Chart", "0667ED4C-6E87-4029-B554-94601886B68C_Chart"},
    {"Tracked_Summary_Table", "0667ED4C-6E87-4029-B554-94601886B68C_Table"},
    {"Tracked_File_General", "1BD5CBF3-4C59-4D74-B7B6-1012CCFF0975_Table"},
    {"Tracked_File_ActivityChart", "61A04F1D-587F-42E0-A549-F7342F2C89EA_Chart"},
    {"Tracked_File_ActivityTable", "61A04F1D-587F-42E0-A549-F7342F2C89EA_Table"},
    {"Tracked_File_Referrers", "6648E2DD-902E-4D8A-B9D1-E6A43CED133D_Table"},
    };
    return keys;
}

// ---------------------------------------------------------------- definitions

void CCustomReportTable::RegisterReportItems(CReportItems& items) const {
    using namespace DataKind;
    // Hardcoded tables take their properties from the list below instead of Columns, GroupData or
    // the chart switches. They get a table part only, always shown at first, and one whose id is
    // not listed registers nothing.
    if (Hardcoded) {
        struct Fixed {
            const char* id;
            int32_t kind;
            int64_t hideable;
            int64_t sortable;
            int64_t defaultSort;
        };
        // For the two summary entries the hideable value is a mask of rows, not columns, so
        // SetHiddenColumns and IsVisible work on rows there. The error tables have 0 throughout:
        // nothing can be hidden or sorted, and their visibility depends on the shown flag alone.
        static const Fixed kFixed[] = {
            {kSummaryTableId, ReportItemSummary, kGeneralStatisticsRowsMask, 0, 0},
            {kHostsTableId, ReportItemTable, kHostsHideable, kHostsSortable, ValueColumn::Visitors},
            {k404ErrorsTableId, ReportItemTable, 0, 0, 0},
            {kOtherErrorsTableId, ReportItemTable, 0, 0, 0},
            {kTrackedFileSummaryTableId, ReportItemSummary, kTrackedFileSummaryRows, 0, 0},
        };
        for (const Fixed& fixed : kFixed) {
            if (id == fixed.id) {
                items.RegisterItem(id, kPartTable, fixed.kind, fixed.hideable, fixed.sortable,
                                   fixed.defaultSort, true);
                break;
            }
        }
        return;
    }
    // A table with a single value column offers nothing to hide, as hiding it would leave no
    // values. The 0 carries over to the sortable columns and makes RegisterItem drop the default
    // sort, which GetSortColumn below makes up for.
    const int64_t hideable = CountValueColumns(Columns) == 1 ? 0 : Columns;
    // With Visitors and Country as columns, both can be hidden but only Visitors can be sorted by.
    const int64_t sortable = hideable & ~kNotSortable;
    const bool shown = VisibleByDefault || NewlyAdded;

    // HideTable counts only for ungrouped definitions. The chart parts below require GroupData to
    // be 0, so a grouped definition without its table would have no item at all.
    if (!HideTable || GroupData != 0) {
        int32_t kind;
        // Goals grouped in columns are treated as an ungrouped table whose rows are the group's
        // values. With GroupData at ActivityByDate this gives the by-date table kind; without
        // GroupedInColumns the same data gives the grouped-by-date kind.
        const bool goalInColumns = MainData == Goal && GroupedInColumns;
        if (GroupData != 0 && !goalInColumns) {
            // The group is tested before the main data, so the group decides if both are by date.
            if (GroupData == ActivityByDate) kind = ReportItemGroupedByDate;
            else if (MainData == ActivityByDate) kind = ReportItemGroupedDateTable;
            else kind = ReportItemGroupedTable;
        } else {
            const int64_t judged = goalInColumns ? GroupData : MainData;
            if (judged == ActivityByDate) kind = ReportItemTableByDate;
            else if ((judged & (ActivityByMonth | ActivityByWeek | ActivityByYear)) != 0)
                kind = ReportItemTableByPeriod;
            else kind = ReportItemTable;
        }
        items.RegisterItem(id, kPartTable, kind, hideable, sortable, DefaultSort, shown);
    }
    // Chart parts are registered with empty column masks, so IsVisible follows their shown flag
    // alone.
    if (GroupData == 0 && Chart) {
        int32_t kind;
        if (IsTimeDataKind(MainData)) {
            kind = (MainData & (ActivityByDate | ActivityByMonth | ActivityByWeek | ActivityByYear)) != 0
                       ? ReportItemChartByPeriod
                       : ReportItemChartByHourOrDay;
        } else {
            // The split matters for the row count: a styled chart takes the options' count for
            // other charts, a chart of type 0 has a count of its own.
            kind = ChartType != 0 ? ReportItemChartStyled : ReportItemChart;
        }
        items.RegisterItem(id, kPartChart, kind, 0, 0, 0, shown);
    }
    // Independent of the Chart switch, so a non-time table can have up to three items, each shown
    // or hidden separately.
    if (GroupData == 0 && !IsTimeDataKind(MainData) && DailyChart) {
        items.RegisterItem(id, kPartDailyChart, ReportItemDailyChart, 0, 0, 0, shown);
    }
}

// A single-column definition registers no sortable columns, so the item would answer 0; the
// definition's own DefaultSort is returned instead, whatever choice is stored.
int64_t CCustomReportTable::GetSortColumn(const CReportItems& items) const {
    if (CountValueColumns(Columns) == 1) return DefaultSort;
    return items.GetSortColumn(id, kPartTable);
}

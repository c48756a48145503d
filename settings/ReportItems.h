#pragma once
// Report items: the parts of the report tables (table, chart, daily chart) as
// the report contents show them, with their row counts, hidden columns and
// sort column. The global options hold the default set; every profile holds
// its own.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CCustomReportTable;
class CIniFile;
class COptions;

// Item kinds; they select the default row count.
enum ReportItemKind : int32_t {
    ReportItemTable = 0,               // ungrouped table
    ReportItemTableByPeriod = 1,       // ungrouped table by month, week or year
    ReportItemTableByDate = 2,         // ungrouped Activity by date table
    ReportItemKind3 = 3,               // not registered
    ReportItemKind4 = 4,               // not registered; has sub-rows
    ReportItemSummary = 5,             // General Statistics
    ReportItemChartByPeriod = 6,       // chart by date, month, week or year
    ReportItemChartByHourOrDay = 7,    // chart by hour of day or day of week
    ReportItemChartStyled = 8,         // chart of a non-time table, ChartType not 0
    ReportItemChart = 9,               // chart of a non-time table, ChartType 0
    ReportItemDailyChart = 10,
    ReportItemGroupedTable = 11,
    ReportItemGroupedByDate = 12,      // group kind is Activity by date
    ReportItemGroupedDateTable = 13,   // main kind is Activity by date
};

// Part names of a table's report items.
inline constexpr const char* kPartTable = "Table";
inline constexpr const char* kPartChart = "Chart";
inline constexpr const char* kPartDailyChart = "Daily Chart";

// One report item.
struct CReportItemSettings {
    bool shown = false;
    int32_t kind = 0;
    int32_t rows = -1;     // 0 or less: the default of the kind
    int32_t subRows = -1;  // 0 or less: the default
    int64_t hideableColumns = 0;
    int64_t sortableColumns = 0;
    int64_t defaultSort = 0;
    int64_t hiddenColumns = -1;  // -1: no choice made
    int64_t sortColumn = -1;     // -1: no choice made

    // rows when above 0, else the default of the kind. Null options give the
    // options' own defaults (50, 50, 10, 6, 6).
    int32_t GetRowCount(const COptions* options) const;
    int32_t GetSubRowCount(const COptions* options) const;
};

class CReportItems {
public:
    // owner supplies the default row counts; the program passes the global
    // options.
    explicit CReportItems(const COptions* owner = nullptr);
    CReportItems(const CReportItems& other);
    CReportItems& operator=(const CReportItems& other);
    ~CReportItems();

    const COptions* GetOwner() const { return m_owner; }
    void SetOwner(const COptions* owner) { m_owner = owner; }

    // Section and item with every blank removed, joined by "_".
    static std::string MakeKey(const std::string& section, const std::string& item);

    // Adds an item unless its key is present (the first registration wins).
    void RegisterItem(const std::string& section, const std::string& item, int32_t kind,
                      int64_t hideableColumns, int64_t sortableColumns, int64_t defaultSort,
                      bool shown);
    // Removes every item, then registers the parts of every enabled definition.
    void RegisterTables(const std::vector<CCustomReportTable>& tables);

    void CopyFrom(const CReportItems& other);
    // Takes the other set's choices for the items both sets have.
    void MergeFrom(const CReportItems& other);
    void RemoveAll();

    bool HasItem(const std::string& section, const std::string& item) const;
    std::size_t GetCount() const { return m_items.size(); }
    // Keys of all items, sorted.
    std::vector<std::string> GetKeys() const;

    bool IsShown(const std::string& section, const std::string& item) const;
    bool IsVisible(const std::string& section, const std::string& item) const;
    int32_t GetKind(const std::string& section, const std::string& item) const;
    int32_t GetRowsSetting(const std::string& section, const std::string& item) const;
    int32_t GetSubRowsSetting(const std::string& section, const std::string& item) const;
    int32_t GetRowCount(const std::string& section, const std::string& item) const;
    int32_t GetSubRowCount(const std::string& section, const std::string& item) const;
    int64_t GetHideableColumns(const std::string& section, const std::string& item) const;
    int64_t GetSortableColumns(const std::string& section, const std::string& item) const;
    int64_t GetHiddenColumnsSetting(const std::string& section, const std::string& item) const;
    int64_t GetSortColumnSetting(const std::string& section, const std::string& item) const;
    int64_t GetHiddenColumns(const std::string& section, const std::string& item) const;
    int64_t GetSortColumn(const std::string& section, const std::string& item) const;

    void SetShown(const std::string& section, const std::string& item, bool shown);
    void SetRowCount(const std::string& section, const std::string& item, int32_t rows);
    void SetSubRowCount(const std::string& section, const std::string& item, int32_t subRows);
    void SetHiddenColumns(const std::string& section, const std::string& item, int64_t columns);
    void SetSortColumn(const std::string& section, const std::string& item, int64_t column);

    // The record of an item, null when absent.
    const CReportItemSettings* Find(const std::string& section, const std::string& item) const;
    CReportItemSettings* Find(const std::string& section, const std::string& item);

    // The user's choices of every item (shown, rows, sub-rows, hidden and
    // sort columns) as keys "<item key>.<choice>" of one INI section.
    void WriteChoices(CIniFile& ini, const std::string& section) const;
    // Takes the stored choices of the items this set has; items the section
    // does not name keep theirs, and stored items this set lacks are ignored.
    // Column choices are limited to the item's hideable and sortable columns.
    void ReadChoices(const CIniFile& ini, const std::string& section);

    // Old item keys and the keys that replaced them; kept as data only.
    static const std::vector<std::pair<std::string, std::string>>& LegacyKeys();

private:
    const COptions* m_owner = nullptr;
    std::unordered_map<std::string, CReportItemSettings> m_items;
};

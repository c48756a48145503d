#pragma once

// The one generic processor behind every report table defined by a table
// definition (everything but General Statistics and Hosts). During an
// analysis it turns each finished visit into item keys, counts hit and visit
// values into per-day item lists and saves them per day into the analysis
// cache; for a report it loads the days of a range into one whole-range list
// and computes the derived columns, ready for the table and chart writers.

#include "foundation/StrNode.h"
#include "processors/CustomTableCacheWriter.h"
#include "processors/CustomTableItemStore.h"
#include "processors/CustomTableKeys.h"
#include "processors/CustomTableLoader.h"
#include "processors/CustomTableKindTable.h"
#include "processors/CustomTablePlan.h"
#include "processors/CustomTableVerdicts.h"
#include "processors/DataProcessor.h"
#include "processors/VisitBatch.h"
#include "settings/CustomReportTable.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CAgentRuleTable;
class CChart;
class COptions;
class CReportBuilder;
class CReportTexts;
class CAnalyzerStrListSorter;
class FilterEnvironment;

// Slot numbers of the value columns (the row order of the value-column table).
namespace CustomSlot {
inline constexpr int Country = 0;
inline constexpr int Hits = 1;
inline constexpr int IncompleteRequests = 2;
inline constexpr int FailedRequests = 3;
inline constexpr int PageViews = 4;
inline constexpr int TotalTimeTaken = 5;
inline constexpr int AverageTimeTaken = 6;
inline constexpr int TotalViewTime = 7;
inline constexpr int AverageViewTime = 8;
inline constexpr int Visitors = 9;
inline constexpr int VisitorShare = 10;
inline constexpr int TotalStayLength = 11;
inline constexpr int AverageVisitLength = 12;
inline constexpr int Bounces = 13;
inline constexpr int BounceRate = 14;
inline constexpr int Conversions = 15;
inline constexpr int ConversionRate = 16;
inline constexpr int RankSum = 17;
inline constexpr int RankCount = 18;
inline constexpr int AverageRanking = 19;
inline constexpr int Bandwidth = 20;
} // namespace CustomSlot

// Slot 0..20 of a value-column flag; -1 for any other flag.
int GetValueSlotIndex(int64_t flag);
// The slot's counter in a node's counters, or null when the slot is off.
int64_t* GetValueSlotCounter(const CustomValueSlot* slots, int slot, int64_t* counters);
// The averages and rates: values computed at report time, never counted.
bool IsDerivedSlot(int slot);
class CCustomDataNode;
// The averages and rates of one node, from its own counters.
void ComputeDerivedNodeValues(CCustomDataNode& data);

// Bytes with a meaning inside item keys.
namespace KeyMark {
inline constexpr char PairSeparator = '\x01';  // main/group in the visit key set; path cut
inline constexpr char MultiSeparator = '\x02'; // several keys packed in one text
inline constexpr char Neutral = '\x03';        // a mark byte that came from the log
inline constexpr char Placeholder = '\x04';    // the one-byte key of a missing value
inline constexpr char Line = '\x0A';           // request/referrer and path separator
} // namespace KeyMark
inline constexpr std::string_view kPlaceholderKey("\x04", 1);

// A time key: the number written in `length` bytes, most significant first,
// each byte one base-100 digit + 10. Numbers below 0 are written as 0, numbers
// too large for the length keep their low digits.
std::string FormatTimeKey(int64_t number, int length);
// The number of a time key (the inverse of FormatTimeKey); -1 for a key that
// is not one.
int64_t ReadTimeKey(std::string_view key);

// Request error index of a status code (400-417, 500-505, else 124).
int GetStatusCodeIndex(int32_t status);
// The value of a query parameter (name matched without letter case).
std::string GetQueryParameterValue(std::string_view query, std::string_view name);
// The URL's directory: up to and including the last '/' before the query.
std::string GetUrlDirectory(std::string_view url);

// Country (or top-level domain) name of a code: the report language's name
// when translating, else the name of Domains.cfg; "" when neither knows it.
std::string GetCountryDisplayName(CReportTexts* texts, const std::string& code, const COptions* options,
                                  bool translate);
// HTTP status name; "Unknown" for a code without one.
std::string GetStatusCodeName(CReportTexts* texts, int code, bool translate);
// Status code of a packed request error index; 0 for an index of none.
int StatusIndexToCode(int index);
// The system's text of an error code; "Unknown" when it has none.
std::string GetWindowsErrorName(int64_t code);
// "Engine", "Engine Organic" or "Engine Paid" of a search-engine key.
std::string FormatSearchEngineItem(const std::string& key, CReportTexts* texts);

// The row window of one page of a table (see GetRowWindow).
struct RowWindow {
    int64_t firstSlot = 0;
    int64_t firstRow = 0;
    int64_t lastRow = -1;  // last row shown
    int64_t totalRows = 0;
    int64_t pageCount = 0;
    int64_t page = 1;
    int64_t step = 1;
    bool timeSlots = false;
    bool periodRange = false;
};

class CCustomTableProcessor final : public CDataProcessor {
public:
    CCustomTableProcessor(bool singleList, bool customTable, CAnalyzerMemoryManager* arena);
    ~CCustomTableProcessor() override;

    // Set by the factory before Prepare.
    void SetTable(const CCustomReportTable* table)
    {
        m_source = m_table = table;
        m_plan.plainWalk = false;
    }
    void SetName(const std::string& name) { m_name = name; }
    const CCustomReportTable* GetTable() const { return m_table; }
    const std::string& GetName() const { return m_name; }

    void Prepare() override;
    int32_t GetReportItemCount() const override;
    void ProcessVisit(VisitRecord& visit) override;
    void ProcessVisits(VisitRecord* const* visits, int32_t count) override;
    // Every table but one that adds the batch's sums by the hour.
    bool CountsBatchVisitByVisit() const override;
    void ProcessBatchVisit(const BatchVisit& visit) override;
    CacheResult SaveToCache(CAnalysisCache* cache) override;
    CacheResult LoadFromCache(CAnalysisCache* cache, time_t from, time_t to) override;
    CacheResult LoadForReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder) override;
    void WriteReport(CReportBuilder* builder) override;
    unsigned GetNumberedTextFields() const override;

    // ---- model ----
    void SetupValueSlots();
    void BuildGoalKeyList();
    void PrepareDailySubTable();
    void ApplyActivityByDateReplacement();
    int ChooseSortSlot(bool& ascending) const;

    // ---- keys ----
    // The key of a hit for a hit-level or time kind; empty = no item.
    std::string GetHitKey(PackedHitRecord hit, int64_t kind, bool isMain)
    {
        return m_keys.GetHitKey(hit, kind, isMain);
    }
    // The key of a visit-level or time kind for the whole visit; empty = no item.
    std::string GetVisitKey(const VisitRecord& visit, int64_t kind, bool isMain)
    {
        return m_keys.GetVisitKey(visit, kind, isMain);
    }
    std::string MakeTimeKey(int64_t time, int64_t kind) { return m_keys.MakeTimeKey(time, kind); }

    // ---- loading ----
    // Loads the report range. restrict: only what the report shows (grouped
    // tables and daily charts then load in two passes).
    CacheResult LoadRange(CAnalysisCache* cache, bool restrict, const SelectedKeys* selected,
                          bool selectionPass);
    std::vector<std::string> GetCacheKeyPath() const;
    // Saved slots in order (the slots on, without the derived ones).
    std::vector<int> GetSavedSlots() const;
    // Whether a report load of this table can keep only the rows the report
    // shows: the day blocks are then merged by key instead of loading every
    // key of the range (see LoadRowsMerged).
    bool CanMergeRows() const;
    // The rows a merged load keeps: the most any shown part takes, with room
    // for items that a chart passes over for their empty labels.
    int64_t GetMergedRowLimit(CReportBuilder* builder) const;
    // The loader's LoadRowsMerged for this table.
    std::optional<CacheResult> LoadRowsMerged(CAnalysisCache* cache, int64_t limit);
    // True when the whole-range list holds only the rows a merged load kept.
    bool HasMergedRows() const { return m_loader.Rows(); }
    // Items of the loaded range, also those a merged load did not keep.
    int64_t GetLoadedItemCount() const;
    // Totals of every slot over all items of the range, as the table sums them.
    const int64_t* GetMergedTotals() const { return m_loader.Totals(); }
    // The largest sort value of all items of a merged load.
    int64_t GetMergedMaxSortValue() const { return m_loader.MaxSortValue(); }

    // ---- derived values, periods, windows ----
    void ComputeDerivedValues();
    void ComputeVisitorShares();
    void SetSortValues(int slot);
    int64_t GetPeriodNumber(int64_t time, int kind);
    int64_t GetPeriodStart(int64_t number, int kind) const;
    RowWindow GetRowWindow(int64_t itemCount, int64_t kind, int64_t rowsPerPage, int64_t page);
    std::string GetMainFieldName() const;
    void SelectDailyChartItems(SelectedKeys& selected);
    void SelectGroupRowItems(SelectedKeys& selected);

    // ---- cell texts ----
    // The text of an item cell (forTable) or chart label. needsFormatting
    // tells the caller to pass the text through the builder's FormatItemText
    // (escaping) before it reaches a cell; otherwise it is already in the
    // builder's form.
    std::string GetItemText(CReportTexts* texts, int64_t kind, const std::string& key, bool forTable,
                            bool mainSide, bool secondColumn, bool labelEmpty, bool& needsFormatting) const;
    std::string MakeTableText(const std::string& text) const;
    std::string FormatValue(CReportTexts* texts, int64_t value, int slot) const;
    std::string GetValueColumnName(int64_t flag, bool longForm) const override;
    std::string GetItemFilter(int64_t kind, const std::string& key) const;
    int GetChartLabelTruncation() const;
    std::string GetItemCaption(CReportTexts* texts) const;

    // ---- writers ----
    void WriteTable(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool inlineBars);
    bool IsGoalColumnsTable() const;
    void WriteGoalColumnsTable(CReportBuilder* builder, const CAnalyzerStrListSorter& list);
    std::vector<std::string> GetGoalColumnOrder();
    int GetItemRowCount(const std::string& tableId, const std::string& item) const;
    // The chart part chosen for the table (what the chart writers draw).
    enum class ChartChoice { None, Map, HourWeekday, Time, Pie, Bar };
    ChartChoice ChooseChart(CReportBuilder* builder, bool& inlineBars) const;
    ChartChoice GetLastChartChoice() const { return m_lastChart; }
    void SetDailySubProcessor(bool on) { m_dailySubProcessor = on; }
    bool IsDailySubProcessor() const { return m_dailySubProcessor; }

    // ---- charts ----
    // Each writer asks the builder for a chart, fills it from the sorted item
    // list and hands it back; mapAsked and mapDrawn pass through to the
    // builder's OnChartAdded.
    void WriteBarChart(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool mapAsked, bool mapDrawn);
    void WritePieChart(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool mapAsked, bool mapDrawn);
    void WriteHourWeekdayChart(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool mapAsked,
                               bool mapDrawn);
    void WriteTimeChart(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool mapAsked, bool mapDrawn);
    void WriteDailyChart(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool mapAsked, bool mapDrawn);
    // Only for builders that draw maps (none of this program's does).
    void WriteMapChart(CReportBuilder* builder, const CAnalyzerStrListSorter& list, bool mapAsked, bool mapDrawn);
    // The value column a chart plots (the sort column) and an item's value of it.
    int64_t GetChartColumn() const;
    int64_t GetChartItemValue(const CAnalyzerStrNode* item) const;
    // A value of the charted column in the unit of its chart: kilobytes,
    // seconds, percent, ranking; a pie keeps every unit but kilobytes.
    double GetChartValue(int64_t value, bool pie) const;
    // An item's chart label; empty for an item that is never drawn.
    std::string GetChartLabel(CReportBuilder* builder, const std::string& key) const;

    // ---- state read by tests and the writers ----
    CAnalyzerStrList& GetWholeList()
    {
        LinkPending();
        return m_whole;
    }
    CAnalyzerStrList* GetDayList(int32_t dayStart) const
    {
        LinkPending();
        return m_days.FindList(dayStart);
    }
    const DayListMap& GetDayLists() const
    {
        LinkPending();
        return m_days;
    }
    // Links the items counted since the lists were last read; every reader
    // of the lists calls it first.
    void LinkPending() const { m_items.LinkPending(); }
    void PrepareSave() override { LinkPending(); }
    // What the table counts and shows (set by Prepare).
    const CustomTablePlan& GetPlan() const { return m_plan; }
    const CustomValueSlot* GetSlots() const { return m_plan.slots; }
    uint32_t GetCounterCount() const { return m_plan.counterCount; }
    // The counter of a slot of an item node of this processor; 0 when off.
    int64_t GetValue(const CAnalyzerStrNode* node, int slot) const;
    // The inner item of a grouped row (added empty when missing).
    CAnalyzerStrNode* GetSubItem(CAnalyzerStrNode* outer, std::string_view key)
    {
        return FindOrAddSubItem(outer, key).node;
    }
    // The value part of any item node of a custom table.
    static CCustomDataNode* DataOf(CAnalyzerStrNode* node);
    int GetSortSlot() const { return m_plan.sortSlot; }
    bool IsSortAscending() const { return m_plan.sortAscending; }
    int GetChartPeriod() const { return m_chartPeriod; }
    void SetChartPeriod(int period) { m_chartPeriod = period; }
    const std::string& GetGoalKeyList() const { return m_keys.GoalKeys(); }
    bool IsGrouped() const { return m_plan.grouped; }
    bool IsDailyChartShown() const { return m_plan.dailyChartShown; }
    bool IsRekeyByPeriod() const { return m_rekeyByPeriod; }
    bool IsDailySubTable() const { return m_plan.dailySubTable; }
    bool IsTrackedFilesTable() const { return m_plan.trackedFilesTable; }
    int64_t MainKind() const { return m_table ? m_table->MainData : 0; }
    int64_t GroupKind() const { return m_table ? m_table->GroupData : 0; }
    // The parent kind of a daily sub-table (its MainData before conversion).
    int64_t GetParentKind() const { return m_parentKind; }

    static constexpr const char* kTrackedFilePrefixId = "388881C0-DDC1-4711-8B24-31896C3E03C2";
    static constexpr const char* kGoalPrefixId = "B5BC5257-4128-453F-90DD-E9ABED8F14BA";
    static constexpr const char* kTooMuchMemoryPrefix = "Too much memory is required to load report table ";

private:
    // The key and text functions of the data kinds.
    friend struct CustomKindOps;

    enum class NodeKind : uint8_t { Plain, Daily, RatioDaily, Grouped };

    using Item = CustomTableItem;
    using PooledText = CustomPooledText;
    // ---- accumulation ----
    void ProcessVisitHits(VisitRecord& visit, PooledText* visitGroupKey, PooledText* visitMainKey);
    void AddHitValues(const HitFacts& hit, PooledText* main, PooledText* group, bool split);
    void AddVisitValues(const VisitRecord& visit, PooledText* main, PooledText* group, bool split);
    // The item of the key pair in the list of the time (added when missing):
    // outer is the group's item in a grouped table, inner the main key's
    // item under it; outer alone otherwise. False for no key or no list.
    bool ItemsOf(int64_t time, PooledText* main, PooledText* group, Item& outer, Item& inner);
    void AddHitValuesOnce(const HitFacts& hit, PooledText* main, PooledText* group);
    void AddVisitValuesOnce(const VisitRecord& visit, PooledText* main, PooledText* group);
    // Whether the hit passes all the table's hit tests (the test behind the
    // kept verdicts).
    bool PassesHitFilters(PackedHitRecord hit);
    void PrepareHitFilterMemo();
    // Whether the table has tests on hits and on visits at all.
    void PrepareFilterTests();
    // The keys' QuickHitKey for a side (0 main, 1 group) of this table.
    PooledText* QuickHitKey(const PackedHit& packed, const HitFacts& facts, int side)
    {
        const HitPassShape& shape = m_hitPassShape;
        return m_keys.QuickHitKey(packed, facts, side, side == 0 ? shape.mainKind : shape.groupKind,
                                  shape.numbering[side], shape.textField[side]);
    }
    // A shown hit value: its counter and its number in the order of
    // hitCounters (hits, incomplete, failed, page views, bandwidth, view
    // time, time taken).
    struct HitValueCounter {
        int32_t counter = 0;
        int8_t value = 0;
    };
    // The counters of the key's item in the list of the time (added when
    // missing); null for no key or no list.
    int64_t* PlainCounters(int64_t time, PooledText* key);
    void AddPlainHitValues(const HitFacts& hit, PooledText* key);
    void ProcessPlainVisitHits(const BatchVisit& visit);
    void AddPlainVisitValues(const BatchVisit& visit, PooledText* key);
    // Include tests that ask only for the tracked files of a profile that
    // tracks none.
    bool NoHitCanPass() const;
    void AddHourSums(const CVisitBatch::HourSums& sums, bool spiderVisits);
    // What the walk of a visit's hits needs of the table, kept together
    // (the table definition spreads it over many cache lines).
    struct HitPassShape {
        int64_t mainKind = 0;
        int64_t groupKind = 0;
        bool visitValues = false;
        bool oneMain = false;
        bool oneGroup = false;
        bool browserMain = false;
        bool browserGroup = false;
        // Counters of hits, incomplete and failed requests, page views,
        // bandwidth, view time and time taken; -1 for a column not shown.
        int32_t hitCounters[7] = {-1, -1, -1, -1, -1, -1, -1};
        // The same, only the shown ones: their counters and value numbers.
        HitValueCounter shownHitCounters[7];
        int shownHitValues = 0;
        int32_t countryCounter = -1;
        // Counters of visitors and stay length, -1 for a column not shown;
        // whether those (and the country) are all a visit adds.
        int32_t visitorsCounter = -1;
        int32_t stayCounter = -1;
        bool plainVisitValues = false;
        // How each side's hit key is found by number without the general
        // look-up (see HitKeyNumber), main side first.
        KeyNumbering numbering[2] = {KeyNumbering::None, KeyNumbering::None};
        int8_t textField[2] = {-1, -1};
    };
    static constexpr int kHitValueCount = 7;
    HitPassShape m_hitPassShape;
    void PrepareHitPassShape();
    bool PassesVisitFilters(const VisitRecord& visit);
    bool IsConversion(const VisitRecord& visit, std::string_view key) const;

    // ---- lists ----
    // Asked for every hit and visit counted: inline.
    CAnalyzerStrList* ListFor(int64_t time)
    {
        if (m_singleList) {
            if (time == 0)
                return &m_whole;
            return m_days.GetList(static_cast<int32_t>(time / 86400 * 86400));
        }
        if (time <= 0)
            return nullptr;
        return m_days.GetList(static_cast<int32_t>(time / 86400 * 86400));
    }
    NodeKind TopNodeKind(const CAnalyzerStrList* list) const
    {
        if (m_plan.grouped)
            return NodeKind::Grouped;
        if (list == &m_whole && m_plan.dailyChartShown)
            return m_plan.sortSlotDerived ? NodeKind::RatioDaily : NodeKind::Daily;
        return NodeKind::Plain;
    }
    Item FindOrAddItem(int64_t time, std::string_view key);
    Item FindOrAddIn(CAnalyzerStrList* list, std::string_view key, NodeKind kind);
    Item FindOrAddPooled(CAnalyzerStrList* list, PooledText* key, NodeKind kind)
    {
        // Most look-ups ask for the item the key was last found as.
        if (list && key->lastList == list)
            return key->lastItem;
        return AddPooled(list, key, kind);
    }
    Item AddPooled(CAnalyzerStrList* list, PooledText* key, NodeKind kind);
    // A new node of the kind, as an item.
    Item NewItem(NodeKind kind);
    Item FindOrAddSubItem(CAnalyzerStrNode* outer, std::string_view key);
    // The pool entry of a key text (one per distinct text).
    PooledText* PoolEntry(std::string_view key) { return m_items.PoolEntry(key, *m_arena); }
    void ClearLists();

    // ---- keys ----
    FilterEnvironment* Env() const { return m_keys.Env(); }
    bool WeekStartsMonday() const { return m_keys.WeekStartsMonday(); }

    // ---- cell texts ----
    bool UsesItemLinks(CReportTexts* texts) const;

    // ---- charts ----
    CChart* OpenChart(CReportBuilder* builder, const char* part, int chartType, bool mapAsked, bool mapDrawn);
    int64_t GetChartRowLimit(const char* part) const;

    // ---- loading ----
    std::string TooMuchMemoryText() const;
    // What a load of the table reads.
    CustomTableLoader::Source LoadSource() const;

    // What the table counts and shows (set by Prepare, only read after it).
    CustomTablePlan m_plan;
    // The factory's definition and the one in use (usually the own copy).
    const CCustomReportTable* m_source = nullptr;
    const CCustomReportTable* m_table = nullptr;
    std::string m_name;
    std::unique_ptr<CCustomReportTable> m_tableCopy;
    int64_t m_parentKind = 0;


    CAnalyzerStrList m_whole;
    DayListMap m_days{false};

    // The key texts, the items indexed by (list, key) and the items waiting
    // to be linked into their lists.
    CustomTableItemStore m_items;

    // Visit key set of the visit being processed: (main, group) pairs of
    // pooled keys, null for a side that is left out. Equal texts share one
    // pool entry, so equal pairs are equal pointers; repeated pairs go at the end
    // of the visit.
    std::vector<std::pair<PooledText*, PooledText*>> m_visitKeys;
    // The keys of hits and visits and their memos.
    CustomTableKeys m_keys;
    // Saves the day lists; loads the range into the whole-range list (after
    // a merged load it holds what was kept of all items).
    CustomTableCacheWriter m_writer;
    CustomTableLoader m_loader;
    // Facts of the visit being processed, worked out on first use (-1 unknown).
    int m_visitBounce = -1;
    int m_visitConversion = -1;
    // The kept verdicts of the hit tests.
    CustomTableVerdicts m_verdicts;
    int m_chartPeriod = 1;
    bool m_spidersAsVisitors = false;

    bool m_rekeyByPeriod = false;
    bool m_replaced = false;
    bool m_dailySubProcessor = false;
    ChartChoice m_lastChart = ChartChoice::None;
};

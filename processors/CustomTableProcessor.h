#pragma once

// The one generic processor behind every report table defined by a table
// definition (everything but General Statistics and Hosts). During an
// analysis it turns each finished visit into item keys, counts hit and visit
// values into per-day item lists and saves them per day into the analysis
// cache; for a report it loads the days of a range into one whole-range list
// and computes the derived columns, ready for the table and chart writers.

#include "foundation/StrNode.h"
#include "processors/CustomTableKindTable.h"
#include "processors/DataProcessor.h"
#include "processors/VisitBatch.h"
#include "settings/CustomReportTable.h"

#include <array>
#include <climits>
#include <deque>
#include <cstdint>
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
class CAnalyzerStrListSorter;
class FilterEnvironment;

// One value column of a custom table: switched on or not, its counter index
// in every item node and its column flag.
struct CustomValueSlot {
    bool on = false;
    int32_t counter = 0;
    int64_t flag = 0;
};

inline constexpr int kCustomSlotCount = 21;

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
std::string GetCountryDisplayName(CReportBuilder* builder, const std::string& code, const COptions* options,
                                  bool translate);
// HTTP status name; "Unknown" for a code without one.
std::string GetStatusCodeName(CReportBuilder* builder, int code, bool translate);
// Status code of a packed request error index; 0 for an index of none.
int StatusIndexToCode(int index);
// The system's text of an error code; "Unknown" when it has none.
std::string GetWindowsErrorName(int64_t code);
// "Engine", "Engine Organic" or "Engine Paid" of a search-engine key.
std::string FormatSearchEngineItem(const std::string& key, CReportBuilder* builder);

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
        m_plainWalk = false;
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
    bool SaveToCache(CAnalysisCache* cache) override;
    bool LoadFromCache(CAnalysisCache* cache, time_t from, time_t to, bool& damaged, std::string& error) override;
    bool LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder, bool& damaged,
                            std::string& error) override;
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
    std::string GetHitKey(PackedHitRecord hit, int64_t kind, bool isMain);
    // The key of a visit-level or time kind for the whole visit; empty = no item.
    std::string GetVisitKey(const VisitRecord& visit, int64_t kind, bool isMain);
    std::string MakeTimeKey(int64_t time, int64_t kind);

    // ---- loading ----
    // Loads the report range. restrict: only what the report shows (grouped
    // tables and daily charts then load in two passes).
    bool LoadRange(CAnalysisCache* cache, bool& damaged, std::string& error, bool restrict,
                   const std::unordered_set<std::string>* selected, bool selectionPass);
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
    // Merges the range's day blocks by key, summing each key's records as a
    // whole load would, and keeps the limit best rows by the table's order,
    // with the count and the totals of all items. 1 done, 0 failed (damaged
    // or out of memory, as LoadRange), -1 when the blocks cannot be merged
    // or are too few to be worth it (the caller then loads the plain way).
    int LoadRowsMerged(CAnalysisCache* cache, bool& damaged, std::string& error, int64_t limit);
    // True when the whole-range list holds only the rows a merged load kept.
    bool HasMergedRows() const { return m_mergedRows; }
    // Items of the loaded range, also those a merged load did not keep.
    int64_t GetLoadedItemCount() const;
    // Totals of every slot over all items of the range, as the table sums them.
    const int64_t* GetMergedTotals() const { return m_mergedTotals; }

    // ---- derived values, periods, windows ----
    void ComputeDerivedValues();
    void ComputeVisitorShares();
    void SetSortValues(int slot);
    int64_t GetPeriodNumber(int64_t time, int kind);
    int64_t GetPeriodStart(int64_t number, int kind) const;
    RowWindow GetRowWindow(int64_t itemCount, int64_t kind, int64_t rowsPerPage, int64_t page);
    std::string GetMainFieldName() const;
    void SelectDailyChartItems(std::unordered_set<std::string>& selected);
    void SelectGroupRowItems(std::unordered_set<std::string>& selected);

    // ---- cell texts ----
    // The text of an item cell (forTable) or chart label. needsFormatting
    // tells the caller to pass the text through the builder's FormatItemText
    // (escaping) before it reaches a cell; otherwise it is already in the
    // builder's form.
    std::string GetItemText(CReportBuilder* builder, int64_t kind, const std::string& key, bool forTable,
                            bool mainSide, bool secondColumn, bool labelEmpty, bool& needsFormatting) const;
    std::string MakeTableText(const std::string& text) const;
    std::string FormatValue(CReportBuilder* builder, int64_t value, int slot) const;
    std::string GetValueColumnName(int64_t flag, bool longForm) const override;
    std::string GetItemFilter(int64_t kind, const std::string& key) const;
    int GetChartLabelTruncation() const;
    std::string GetItemCaption(CReportBuilder* builder) const;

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
    // Links the items counted since the lists were last read (see
    // m_pendingLinks); every reader of the lists calls it first.
    void LinkPending() const;
    void PrepareSave() override { LinkPending(); }
    const CustomValueSlot* GetSlots() const { return m_slots; }
    uint32_t GetCounterCount() const { return m_counterCount; }
    // The counter of a slot of an item node of this processor; 0 when off.
    int64_t GetValue(const CAnalyzerStrNode* node, int slot) const;
    // The value part of any item node of a custom table.
    static CCustomDataNode* DataOf(CAnalyzerStrNode* node);
    int GetSortSlot() const { return m_sortSlot; }
    bool IsSortAscending() const { return m_sortAscending; }
    int GetChartPeriod() const { return m_chartPeriod; }
    void SetChartPeriod(int period) { m_chartPeriod = period; }
    const std::string& GetGoalKeyList() const { return m_goalKeys; }
    bool IsGrouped() const { return m_grouped; }
    bool IsDailyChartShown() const { return m_dailyChartShown; }
    bool IsRekeyByPeriod() const { return m_rekeyByPeriod; }
    bool IsDailySubTable() const { return m_dailySubTable; }
    bool IsTrackedFilesTable() const { return m_trackedFilesTable; }
    int64_t MainKind() const { return m_table ? m_table->MainData : 0; }
    int64_t GroupKind() const { return m_table ? m_table->GroupData : 0; }
    // The parent kind of a daily sub-table (its MainData before conversion).
    int64_t GetParentKind() const { return m_parentKind; }

    static constexpr const char* kTrackedFilePrefixId = "388881C0-DDC1-4711-8B24-31896C3E03C2";
    static constexpr const char* kGoalPrefixId = "B5BC5257-4128-453F-90DD-E9ABED8F14BA";
    static constexpr const char* kTooMuchMemoryPrefix = "Too much memory is required to load report table ";
    // Records merged between two memory tests of a load.
    static constexpr int32_t kMemoryTestInterval = 10000;

private:
    // The key and text functions of the data kinds.
    friend struct CustomKindOps;

    enum class NodeKind : uint8_t { Plain, Daily, RatioDaily, Grouped };

    struct Item {
        CAnalyzerStrNode* node = nullptr;
        CCustomDataNode* data = nullptr;
    };
    // A distinct key text of the processor: its arena copy, and the item it
    // was last found as in the list last asked (most look-ups ask the same
    // day list again, and then need no hashing at all).
    struct PooledText {
        const char* text = nullptr;
        std::size_t size = 0;
        const CAnalyzerStrList* lastList = nullptr;
        Item lastItem;
        std::string_view View() const { return std::string_view(text, size); }
    };
    // Keys already worked out, by the hit or visit fields they come from.
    // Most tables see few distinct sources (files, agents, referrers, hosts),
    // so a hit's key costs one hash look-up of its source instead of
    // building, cleaning and rule-checking a new text for every hit.
    // Open addressing over a power-of-two table with the full hash kept in
    // each slot: with up to 58 tables asking per hit, the prime-modulo and
    // node walk of a standard map cost more than the rest of the look-up.
    class SourceMemo {
    public:
        // The hash Find and Insert expect (HashText).
        static std::size_t Hash(std::string_view source);
        // The value slot of the source, or null when it is not kept.
        PooledText** Find(std::string_view source, std::size_t hash);
        void Insert(std::string_view source, std::size_t hash, PooledText* value);
        void Clear();
        std::size_t Size() const { return m_count; }
        std::size_t Bytes() const { return m_texts.size(); }

    private:
        struct Slot {
            std::size_t hash = 0;
            uint32_t offset = 0;
            uint32_t sizePlusOne = 0;  // 0 for a free slot
            PooledText* value = nullptr;
        };
        void Grow();
        std::vector<Slot> m_slots;
        std::string m_texts;  // the sources one after another
        std::size_t m_count = 0;
    };
    // Verdicts of the hit tests by a four-word key (text numbers, status,
    // class, spider marks), kept whole in their slots.
    class WordVerdicts {
    public:
        using Key = std::array<uint32_t, 4>;
        // Word by word: std::array's == becomes a call to memcmp.
        static bool Same(const Key& a, const Key& b)
        {
            return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
        }
        // The value kept for the key (1 passes, 0 fails, or match bits),
        // -1 when none is.
        int Find(const Key& key) const;
        // value: 0 or more.
        void Insert(const Key& key, int32_t value);
        void Clear();

    private:
        struct Slot {
            Key key{};
            int32_t verdict = -1;  // -1 for a free slot
        };
        static std::size_t HashOf(const Key& key);
        void Grow();
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
    struct KeyMemo {
        SourceMemo keys;
        // Keys by the number of their source text (see CHitTextNumbering)
        // for kinds made of one numbered text: an index instead of hashing
        // the text. Valid in numbering round `round`; an entry is null for
        // no key and the unknown mark for a source not met yet.
        uint32_t round = 0;
        std::vector<PooledText*> byNumber;
        // Time kinds: keys of recent hours, by hour modulo the slot count
        // (every time key is the same within one UTC hour). A batch of
        // visits spans a few hours, and its visits' hits go back and forth
        // between them.
        struct HourKey {
            int64_t hour = INT64_MIN;
            PooledText* key = nullptr;
        };
        static constexpr std::size_t kHourSlots = 8;
        HourKey hours[kHourSlots];
        // Visit paths: the round of the URL numbers the text memo holds.
        uint32_t pathRound = 0;
    };

    // ---- accumulation ----
    void ProcessVisitHits(VisitRecord& visit, PooledText* visitGroupKey, PooledText* visitMainKey);
    void AddHitValues(const HitFacts& hit, PooledText* main, PooledText* group, bool split);
    void AddVisitValues(const VisitRecord& visit, PooledText* main, PooledText* group, bool split);
    void AddHitValuesOnce(const HitFacts& hit, PooledText* main, PooledText* group);
    void AddVisitValuesOnce(const VisitRecord& visit, PooledText* main, PooledText* group);
    bool PassesHitFilters(PackedHitRecord hit);
    // PassesHitFilters through the verdict memo when the table's hit tests
    // read only fields the memo keys on.
    bool HitPasses(const PackedHit& packed, const HitFacts& facts);
    // The remembered verdict of the hit tests for the hit's source b, worked
    // out and remembered when there is none.
    bool Verdict(PackedHitRecord hit, const std::string& b);
    void PrepareHitFilterMemo();
    // Whether the table has tests on hits and on visits at all.
    void PrepareFilterTests();
    // HitKeyOf for a side (0 main, 1 group), answered inline when the memo
    // already holds the key.
    PooledText* QuickHitKey(const PackedHit& packed, const HitFacts& facts, int side);
    // A shown hit value: its counter and its number in the order of
    // hitCounters (hits, incomplete, failed, page views, bandwidth, view
    // time, time taken).
    struct HitValueCounter {
        int32_t counter = 0;
        int8_t value = 0;
    };
    // The kept verdict of a hit when the table's tests read only the status
    // and spider marks (-1: not known yet), null for any other hit or table.
    int8_t* StatusVerdictOf(const HitFacts& facts);
    bool QuickHitPasses(const PackedHit& packed, const HitFacts& facts);
    // The counters of the key's item in the list of the time (added when
    // missing); null for no key or no list.
    int64_t* PlainCounters(int64_t time, PooledText* key);
    void AddPlainHitValues(const HitFacts& hit, PooledText* key);
    void ProcessPlainVisitHits(const BatchVisit& visit);
    void AddPlainVisitValues(const BatchVisit& visit, PooledText* key);
    // A plain walk of a time-keyed table without hit tests and with no
    // column but sums: the batch's sums by hour (see CVisitBatch) add the
    // same as its hits one by one.
    bool m_byHourSums = false;
    // A table keyed by the profile's goals when it tracks none (every visit
    // has no key), or one whose hit tests no hit can pass: the table counts
    // nothing.
    bool m_countsNothing = false;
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
        // The hit tests read only the status and spider marks.
        bool statusVerdicts = false;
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
    int64_t CountryValue(uint32_t address);
    // GetHitKey / GetVisitKey through the memo of the side; null for no key.
    PooledText* HitKeyOf(const PackedHit& packed, const HitFacts& facts, int64_t kind, bool isMain);
    // The entry of `number` in the memo's numbered keys for a source of
    // round `round`, or null when the number is past the memo's bound.
    PooledText** NumberedKey(KeyMemo& memo, uint32_t round, std::size_t number);
    // The numbered-key index of a hit's key source for the kind, -1 when the
    // kind's key is not made of one numbered text.
    int64_t HitKeyNumber(const PackedHit& packed, const HitFacts& facts, int64_t kind, bool isMain) const;
    // The numbered text field a hit key of the kind is made of, -1 for none.
    static int TextFieldOfHitKind(int64_t kind);
    // Fields a table's hit tests may read.
    enum HitFilterField : int {
        HitFilterFieldFile = 1,    // URL, query and hit class
        HitFilterFieldStatus = 2,
        HitFilterFieldAgent = 4,   // user agent
        HitFilterFieldSpider = 8,  // spider and tracker-spider marks
    };
    PooledText* VisitKeyOf(const VisitRecord& visit, int64_t kind, bool isMain);
    // VisitKeyOf for a side (0 main, 1 group), answered inline when the key
    // is made of the visit's referrer alone and the memo holds it.
    PooledText* QuickVisitKey(const VisitRecord& visit, int side);
    bool m_referrerVisitKey[2] = {false, false};
    // The fields a hit key of the kind is made of, as one text (a view of the
    // field itself when it is one text field); false when the kind's key
    // depends on more than the hit.
    bool HitKeySource(PackedHitRecord hit, int64_t kind, bool isMain, std::string_view& source);
    PooledText* RememberKey(KeyMemo& memo, std::string_view source, const std::string& key);
    PooledText* TimeKeyOf(KeyMemo& memo, int64_t time, int64_t kind);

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
        if (m_grouped)
            return NodeKind::Grouped;
        if (list == &m_whole && m_dailyChartShown)
            return m_sortSlotDerived ? NodeKind::RatioDaily : NodeKind::Daily;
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
    Item FindOrAddSubItem(CAnalyzerStrNode* outer, std::string_view key);
    // The pool entry of a key text (one per distinct text).
    PooledText* PoolEntry(std::string_view key);
    const char* PooledKey(std::string_view key) { return PoolEntry(key)->text; }
    void ClearLists();

    // ---- keys ----
    void AgentLookups(std::string_view agent);
    void GeoLookup(uint32_t address);
    bool CountryCodeOf(const std::string& geoCountry, std::string& code);
    std::string ApplyItemRules(std::string_view text, bool isMain);
    std::string GetReferrerKey(PackedHitRecord hit, int64_t kind, bool isMain);
    std::string GetVisitReferrerKey(const VisitRecord& visit, int64_t kind, bool isMain);
    void SanitizeKey(std::string& key, bool multi) const;
    void StripReferrer(std::string_view referrer, std::string& out);
    FilterEnvironment* Env() const;
    bool WeekStartsMonday() const;

    // ---- cell texts ----
    bool UsesItemLinks(CReportBuilder* builder) const;

    // ---- charts ----
    CChart* OpenChart(CReportBuilder* builder, const char* part, int chartType, bool mapAsked, bool mapDrawn);
    int64_t GetChartRowLimit(const char* part) const;

    // ---- loading ----
    void ClearMergedRows();
    void MergeItemValues(const std::vector<int>& saved, const int64_t* values, CAnalyzerStrNode* node, bool inner,
                         bool addCounters, bool addPeriod, uint32_t dayTime);
    std::string TooMuchMemoryText() const;

    // The factory's definition and the one in use (usually the own copy).
    const CCustomReportTable* m_source = nullptr;
    const CCustomReportTable* m_table = nullptr;
    std::string m_name;
    std::unique_ptr<CCustomReportTable> m_tableCopy;
    int64_t m_parentKind = 0;

    CustomValueSlot m_slots[kCustomSlotCount];
    uint32_t m_counterCount = 0;

    CAnalyzerStrList m_whole;
    DayListMap m_days{false};
    // A merged load: the list holds only the kept rows; the count, totals,
    // visitor total (as the shares sum it) and largest sort value are of all
    // items. The scratch node sums one key at a time.
    bool m_mergedRows = false;
    int64_t m_mergedItemCount = 0;
    int64_t m_mergedTotals[kCustomSlotCount] = {};
    int64_t m_mergedVisitorTotal = 0;
    int64_t m_mergedMaxSortValue = 0;
    CCustomTableNode* m_scratch = nullptr;
    bool m_topCaching = false;
    bool m_innerCaching = false;

    // Pool of key texts (arena copies) and the hash index of every list's
    // items by (list, pooled text): finding an item costs two hash look-ups
    // instead of a string-compared walk down the sorted list.
    // The pool's entries by text: open addressing over a power-of-two
    // table, at most half full, with each text's hash kept in its slot.
    class KeyPool {
    public:
        PooledText* Find(std::string_view text, std::size_t hash) const;
        // Room for one more entry (may throw; Insert does not).
        void MakeRoom();
        void Insert(PooledText* entry, std::size_t hash);

    private:
        struct Slot {
            std::size_t hash = 0;
            PooledText* entry = nullptr;  // null for a free slot
        };
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
    KeyPool m_keyPool;
    std::deque<PooledText> m_poolEntries;
    // The items by (list, pooled key): open addressing over a power-of-two
    // table, at most half full (a table of a log with many distinct keys
    // adds an item for most hits).
    class ItemIndex {
    public:
        // Null when the list holds no item of the key.
        const Item* Find(const CAnalyzerStrList* list, const char* key) const;
        // Room for one more item (may throw); Insert needs it and does not.
        void MakeRoom();
        void Insert(const CAnalyzerStrList* list, const char* key, const Item& item);
        void Clear();

    private:
        struct Slot {
            const CAnalyzerStrList* list = nullptr;  // null for a free slot
            const char* key = nullptr;
            Item item;
        };
        static std::size_t HashOf(const CAnalyzerStrList* list, const char* key);
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
    ItemIndex m_index;
    // While visits are counted, new items wait here and are linked into
    // their sorted lists together when a list is next read: a table of a
    // log with many distinct keys adds an item for most hits, and one sort
    // costs far fewer key compares than an ordered insert for each.
    using PendingLink = std::pair<CAnalyzerStrList*, CAnalyzerStrNode*>;
    mutable std::vector<PendingLink> m_pendingLinks;
    mutable bool m_deferLinks = false;

    // Visit key set of the visit being processed: (main, group) pairs of
    // pooled keys, null for a side that is left out. Equal texts share one
    // pool entry, so equal pairs are equal pointers; repeated pairs go at the end
    // of the visit.
    std::vector<std::pair<PooledText*, PooledText*>> m_visitKeys;
    KeyMemo m_keyMemo[2];  // main side, group side
    KeyMemo m_visitKeyMemo[2];
    std::string m_sourceBuffer;
    // Facts of the visit being processed, worked out on first use (-1 unknown).
    int m_visitBounce = -1;
    int m_visitConversion = -1;
    // The table has filters to test on hits / on visits.
    bool m_hitFilters = true;
    bool m_visitFilters = true;
    // Every visit of a batch goes straight to ProcessPlainVisitHits: no
    // groups, no visit tests, keys of hits, no multi-keys (set by Prepare).
    bool m_plainWalk = false;
    // Fields the hit tests read (HitFilterField bits), 0 when the verdicts are
    // not kept; the verdicts by those fields; the mark of a passing verdict.
    int m_hitFilterFields = 0;
    SourceMemo m_hitVerdicts;
    WordVerdicts m_wordVerdicts;
    // The last two verdicts of each file (or agent) by its number, with their
    // whole keys (verdict -1 for none yet), for numbers below the limit.
    struct RecentVerdict {
        WordVerdicts::Key key{};
        int32_t verdict = -1;
    };
    struct RecentVerdicts {
        RecentVerdict entries[2];
    };
    static constexpr uint32_t kRecentVerdictLimit = 1u << 15;
    std::vector<RecentVerdicts> m_recentVerdicts;
    uint32_t m_hitVerdictRound = 0;
    // Verdicts of tests that read only the status and spider marks, by
    // status * 4 + spider * 2 + tracker spider; -1 for none yet.
    static constexpr int32_t kStatusVerdictCodes = 1000;
    std::vector<int8_t> m_statusVerdicts;
    // Tests of files, status codes and agents, each filter reading one of
    // those, decided from match bits worked out per field: a file's bits
    // by its URL, query and class, a code's by the code, an agent's by the
    // agent and spider marks. Far fewer distinct keys than the whole
    // combination has, so the memos stay small.
    struct SplitTests {
        bool on = false;
        std::vector<std::pair<std::size_t, int>> filters;  // filter index, HitFilterField
        uint32_t fileFilters = 0, statusFilters = 0, agentFilters = 0;
        uint32_t include = 0, exclude = 0;
        std::vector<int64_t> statusBits;  // by code, -1 not known
        WordVerdicts fileBits, agentBits;
    };
    SplitTests m_split;
    void PrepareSplitTests();
    // The verdict by the split tests; -1 when the hit is not for them.
    int SplitVerdict(const PackedHit& packed, const HitFacts& facts);
    uint32_t MatchBits(PackedHitRecord hit, uint32_t group);
    // Forgets the verdicts kept by text numbers of an older round.
    void StartVerdictRound(uint32_t round);
    PooledText m_passMark;
    // Marks a numbered key not worked out yet.
    PooledText m_unknownMark;
    // Marks a numbered source whose key also depends on the rest of the
    // visit (worked out for every visit).
    PooledText m_visitDependentMark;
    // Search-engine keys of the search referrers by referrer number: the
    // engine's name and the key of each landing state (paid or not),
    // m_unknownMark until worked out. Valid in numbering round m_engineRound.
    struct EngineKeys {
        bool known = false;
        std::string engine;
        PooledText* keys[3] = {nullptr, nullptr, nullptr};
    };
    std::vector<EngineKeys> m_engineKeys[2];  // main side, group side
    uint32_t m_engineRound[2] = {0, 0};
    // The key of a numbered search visit by its landing state, or null when
    // it is to be worked out the general way.
    PooledText** EngineStateKey(const VisitRecord& visit, bool isMain);

    // Agent cache: the last agent and its four classifications.
    std::string m_lastAgent;
    bool m_agentValid = false;
    std::string m_agentSpider, m_agentOs, m_agentDevice, m_agentBrowser;
    // Geo cache: the last address and its four texts.
    uint32_t m_lastAddress = 0;
    bool m_geoValid = false;
    std::string m_geoCountry, m_geoRegion, m_geoCity, m_geoOrganization;

    int m_sortSlot = -1;
    bool m_sortAscending = false;
    int m_chartPeriod = 1;
    // Period cache: last day number, kind and period number.
    int64_t m_cacheDay = INT64_MIN;
    int m_cacheKind = -1;
    int64_t m_cachePeriod = 0;

    std::unique_ptr<CAgentRuleTable> m_mainRules;
    std::unique_ptr<CAgentRuleTable> m_groupRules;
    std::string m_goalKeys;
    std::string m_ownDomain;
    bool m_spidersAsVisitors = false;

    bool m_tableShown = false;
    bool m_chartShown = false;
    bool m_dailyChartShown = false;
    bool m_perItemLinks = false;
    bool m_dailySubTable = false;
    bool m_derivedColumns = false;
    bool m_visitorShares = false;
    bool m_grouped = false;
    bool m_mainVisitLevel = false;
    bool m_groupVisitLevel = false;
    bool m_mainTime = false;
    bool m_groupTime = false;
    bool m_sortSlotDerived = false;
    bool m_splitMultiKeys = false;
    bool m_trackedFilesTable = false;
    bool m_rekeyByPeriod = false;
    bool m_replaced = false;
    bool m_dailySubProcessor = false;
    ChartChoice m_lastChart = ChartChoice::None;

    // Scratch texts reused from hit to hit.
    std::string m_referrerBuffer;
};

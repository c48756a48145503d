#pragma once

// The loading of a custom table's day blocks from the analysis cache into
// its whole-range list: every record of the range summed by key (with the
// period values of a daily chart and the inner blocks of a grouped table),
// or, for a table that shows few of many rows, the day blocks merged by key
// keeping only the best rows with the count and the totals of all.

#include "processors/CacheResult.h"
#include "processors/CustomTableItemStore.h"
#include "processors/CustomTablePlan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CAnalysisCache;
class CCustomTableNode;
class CDataProcessor;
class CustomTableKeys;

// The keys a second pass of a load reads, found by a record's key text in
// place.
struct SelectedKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};
using SelectedKeys = std::unordered_set<std::string, SelectedKeyHash, std::equal_to<>>;

class CustomTableLoader {
public:
    // The item of a key in the whole-range list, or in the inner list of the
    // outer item when one is given; added when missing.
    using ItemOf = std::function<CustomTableItem(CAnalyzerStrNode* outer, std::string_view key)>;
    // Records merged between two memory tests of a load.
    static constexpr int32_t kMemoryTestInterval = 10000;

    // owner: the processor, whose range, cache records, memory test and
    // host (for cancelling) a load uses.
    CustomTableLoader(CDataProcessor& owner, const CustomTablePlan& plan, CustomTableKeys& keys, ItemOf itemOf);

    // What a load of the table reads.
    struct Source {
        std::vector<std::string> keyPath;  // the table's streams in the cache
        std::vector<int> saved;            // the slots of a record's values, in order
        std::string tooMuchMemory;         // the message when the memory runs out
        // A daily sub-table loads the days of the one item of this name.
        std::string parentItem;
        int64_t mainKind = 0;
        int chartPeriod = 1;
        // Day keys are made again as the table's period keys.
        bool rekeyByPeriod = false;
    };

    // One pass over the range's records. loadAll: every item and value;
    // otherwise the first pass (selected null) sums the outer rows and the
    // second sums the inner rows or period values of the selected ones only.
    CacheResult LoadRecords(CAnalysisCache* cache, const Source& source, bool loadAll,
                            const SelectedKeys* selected);
    // Merges the range's day blocks by key, summing each key's records as a
    // whole load would, and keeps the limit best rows by the table's order,
    // with the count and the totals of all items. The load's result (damage
    // or too much memory as LoadRecords), or none when the blocks cannot be
    // merged or are too few to be worth it (the caller then loads the plain
    // way).
    std::optional<CacheResult> LoadRowsMerged(CAnalysisCache* cache, const Source& source, int64_t limit);

    // What a merged load kept of all items: their count, the totals of every
    // slot, the visitor total (as the shares sum it) and the largest sort
    // value. Rows() is false when the last load was not merged.
    bool Rows() const { return m_rows; }
    int64_t ItemCount() const { return m_itemCount; }
    const int64_t* Totals() const { return m_totals; }
    int64_t VisitorTotal() const { return m_visitorTotal; }
    int64_t MaxSortValue() const { return m_maxSortValue; }
    void ClearMergedRows();

private:
    void MergeItemValues(const Source& source, const int64_t* values, CAnalyzerStrNode* node, bool inner,
                         bool addCounters, bool addPeriod, uint32_t dayTime);
    bool Cancelled() const;

    CDataProcessor& m_owner;
    const CustomTablePlan& m_plan;
    CustomTableKeys& m_keys;
    ItemOf m_itemOf;

    bool m_rows = false;
    int64_t m_itemCount = 0;
    int64_t m_totals[kCustomSlotCount] = {};
    int64_t m_visitorTotal = 0;
    int64_t m_maxSortValue = 0;
    // Sums one key's records at a time (in the owner's arena).
    CCustomTableNode* m_scratch = nullptr;
};

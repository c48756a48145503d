/*
 * Turns cached day records into summed table items along one of two routes. The plain route reads
 * file after file and hands each wanted record to MergeItemValues, which adds it to the node that
 * m_itemOf finds for the key. The merged route sums one key at a time in a scratch node, keeps the
 * best rows in a bounded heap and passes only those through m_itemOf at the end. An empty optional
 * from the merged route means that nothing was added to the list, so the caller can still run
 * LoadRecords. Both routes test memory at intervals and report damage and exhausted memory as
 * different results.
 */
#include "processors/CustomTableLoader.h"

#include "processors/AnalysisCache.h"
#include "processors/CustomTableCacheWriter.h"
#include "processors/CustomTableKeys.h"
#include "processors/CustomTableProcessor.h"
#include "processors/HardcodedTables.h"
#include "processors/ProcessorHost.h"
#include "processors/SortedRunMerge.h"

#include <algorithm>

namespace {

using CustomTableRecord::Begin, CustomTableRecord::End, CustomTableRecord::Item;

// The sums an average or rate is made of, for the period values of a table
// sorted by it.
struct RatioSlots {
    // Compared with the plan's sort slot to find the row.
    int ratio;
    // Its value goes to the ratio node as part 0.
    int numerator;
    // Its value goes to the ratio node as part 1.
    int denominator;
};
constexpr RatioSlots kRatioSlots[] = {
    {CustomSlot::AverageTimeTaken, CustomSlot::TotalTimeTaken, CustomSlot::Hits},
    {CustomSlot::AverageViewTime, CustomSlot::TotalViewTime, CustomSlot::PageViews},
    {CustomSlot::AverageVisitLength, CustomSlot::TotalStayLength, CustomSlot::Visitors},
    {CustomSlot::BounceRate, CustomSlot::Bounces, CustomSlot::Visitors},
    {CustomSlot::ConversionRate, CustomSlot::Conversions, CustomSlot::Visitors},
    {CustomSlot::AverageRanking, CustomSlot::RankSum, CustomSlot::RankCount},
};

} // namespace

// The plan and the keys are held by reference, so they must outlive the loader.
CustomTableLoader::CustomTableLoader(CDataProcessor& owner, const CustomTablePlan& plan, CustomTableKeys& keys,
                                     ItemOf itemOf)
    : m_owner(owner), m_plan(plan), m_keys(keys), m_itemOf(std::move(itemOf))
{
}

bool CustomTableLoader::Cancelled() const
{
    // Without an analyzer there is nobody to cancel, so the load runs to its end.
    return m_owner.analyzer && m_owner.analyzer->IsCancelled();
}

// The scratch node is left alone, because a merged load resets it before use.
void CustomTableLoader::ClearMergedRows()
{
    m_rows = false;
    m_itemCount = 0;
    std::fill(std::begin(m_totals), std::end(m_totals), 0);
    m_visitorTotal = 0;
    m_maxSortValue = 0;
}

// Adds one record to a node. The values lie in the order of source.saved, so values[i] belongs to
// slot saved[i], and the caller must have checked that there are enough of them. The two flags let
// a first pass add counters and a second pass add period values without counting anything twice.
void CustomTableLoader::MergeItemValues(const Source& source, const int64_t* values, CAnalyzerStrNode* node,
                                        bool inner, bool addCounters, bool addPeriod, uint32_t dayTime)
{
    const std::vector<int>& saved = source.saved;
    CCustomDataNode* data = CCustomTableProcessor::DataOf(node);
    if (addCounters) {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            const int slot = saved[i];
            int64_t& counter = data->counters[m_plan.slots[slot].counter];
            // This slot's value is replaced, not summed, and it never feeds the sort value: after
            // records with 7 and 7 the counter is 7, not 14.
            if (slot == CustomSlot::Country) {
                counter = values[i];
                continue;
            }
            counter = AddCounter(counter, values[i]);
            // The sort value is kept in step with its counter here, so that the list can be
            // ordered without looking the slot up again.
            if (slot == m_plan.sortSlot)
                node->sortValue = AddCounter(node->sortValue, values[i]);
        }
    }
    // Inner items carry no period values, and without a day or a sort column there is no period or
    // value to file them under.
    if (inner || !addPeriod || dayTime == 0 || m_plan.sortSlot < 0)
        return;
    const int64_t period = m_keys.PeriodNumber(dayTime, source.chartPeriod);
    auto valueOf = [&](int slot) -> int64_t {
        for (std::size_t i = 0; i < saved.size(); ++i)
            if (saved[i] == slot)
                return values[i];
        // A slot the records don't hold counts as zero.
        return 0;
    };
    // The node's own type tells whether it keeps one value per period or the two parts of a ratio;
    // a node of neither type is left as it is.
    if (auto* daily = dynamic_cast<CCustomTableDailyNode*>(node)) {
        if (m_plan.sortSlot != CustomSlot::Country)
            daily->AddDayValue(static_cast<uint32_t>(period), valueOf(m_plan.sortSlot));
        return;
    }
    if (auto* ratio = dynamic_cast<CCustomTableRatioDailyNode*>(node)) {
        // Rates of several days can't be added, so both parts are summed apart. With 3 bounces of
        // 10 visitors on one day and 1 of 30 on the next, a period holds 4 and 40, which gives
        // 10%, while the mean of the daily rates would be about 17%.
        const RatioSlots* found = std::find_if(std::begin(kRatioSlots), std::end(kRatioSlots),
                                               [&](const RatioSlots& r) { return r.ratio == m_plan.sortSlot; });
        if (found == std::end(kRatioSlots))
            return;
        ratio->AddDayValue(static_cast<uint32_t>(period), valueOf(found->numerator), 0);
        ratio->AddDayValue(static_cast<uint32_t>(period), valueOf(found->denominator), 1);
    }
}

CacheResult CustomTableLoader::LoadRecords(CAnalysisCache* cache, const Source& source, bool loadAll,
                                           const SelectedKeys* selected)
{
    // No cache means there is nothing to add, which is not an error.
    if (!cache)
        return CacheResult::Done();
    const std::size_t s = source.saved.size();
    std::vector<std::string> names;
    cache->ListDayFiles(source.keyPath, names, m_owner.rangeFrom, m_owner.rangeTo);
    int32_t records = 0;
    bool tooMuch = false;
    // The memory test runs on the 10001st record counted since the last one. The flag stays set
    // once raised, and the loops act on it at their next check.
    auto counted = [&] {
        if (++records > kMemoryTestInterval) {
            if (m_owner.IsMemoryLimitExceeded())
                tooMuch = true;
            records = 0;
        }
    };
    // Closes the open streams before the result is returned, so no failing path leaves one open.
    auto fail = [&](bool storage) {
        cache->CloseStreams();
        return storage ? CacheResult::Damaged() : CacheResult::Failed(source.tooMuchMemory);
    };
    for (const std::string& name : names) {
        if (Cancelled())
            break;
        if (!cache->OpenStream(name, false))
            return fail(true);
        int32_t type = 0;
        const char* key = nullptr;
        const int64_t* values = nullptr;
        int32_t count = 0;
        uint32_t day = 0;
        bool open = false;     // a day block is open
        bool badRecord = false;
        // A record may hold more values than the table saves, and the surplus is ignored; fewer
        // would make MergeItemValues read past the end.
        auto validItem = [&] { return key && *key && count >= 0 && static_cast<std::size_t>(count) >= s; };
        while (m_owner.ReadCacheRecord(cache, type, key, values, count, &day)) {
            if (type == Begin) {
                open = true;
                continue;
            }
            if (type == End) {
                open = false;
                continue;
            }
            // Records of other types are passed over without being treated as damage.
            if (type != Item)
                continue;
            if (!validItem()) {
                badRecord = true;
                break;
            }
            // The record's key is read in place; only a key made again (a
            // period of a daily sub-table, a re-keyed day) is built.
            std::string_view itemKey(key);
            std::string madeKey;
            if (m_plan.grouped) {
                // The first pass sums outer rows only, the second reads inner rows of the selected
                // keys only, and loadAll does both at once. These choices and the outer merge must
                // come before the next ReadCacheRecord, which replaces key and values.
                const bool mergeOuter = loadAll || !selected;
                const bool readInner = loadAll || (selected && selected->contains(itemKey));
                const CustomTableItem outer = m_itemOf(nullptr, itemKey);
                if (mergeOuter)
                    MergeItemValues(source, values, outer.node, false, true, false, day);
                // The item's inner block follows it: begin, items, end.
                if (!m_owner.ReadCacheRecord(cache, type, key, values, count, &day) || type != Begin) {
                    badRecord = true;
                    break;
                }
                bool ended = false;
                while (m_owner.ReadCacheRecord(cache, type, key, values, count, &day)) {
                    if (type == End) {
                        ended = true;
                        break;
                    }
                    if (type != Item)
                        continue;
                    if (!validItem()) {
                        badRecord = true;
                        break;
                    }
                    if (readInner) {
                        const CustomTableItem sub = m_itemOf(outer.node, key);
                        MergeItemValues(source, values, sub.node, true, true, false, day);
                        counted();
                    }
                }
                // Running out of records before the end marker counts as damage, unless the load
                // was cancelled, which is sorted out after the loop.
                if (!ended) {
                    badRecord = true;
                    break;
                }
                counted();
            } else if (m_plan.dailyChartShown && !m_plan.dailySubTable) {
                // The second pass touches only the rows chosen for the chart.
                const bool chosen = loadAll || (selected && selected->contains(itemKey));
                // Skipped records are counted too, so a long run of them still reaches the memory
                // test.
                if (!loadAll && selected && !chosen) {
                    counted();
                    if (tooMuch)
                        break;
                    continue;
                }
                const CustomTableItem item = m_itemOf(nullptr, itemKey);
                // With loadAll both flags are true; in the first pass only counters are added,
                // since chosen is false; in the second only period values are, as the counters are
                // already complete.
                MergeItemValues(source, values, item.node, false, loadAll || !selected, chosen, day);
                counted();
            } else {
                // In a sub-table the record's key only picks the parent item; the row itself is
                // keyed by the record's day.
                if (m_plan.dailySubTable) {
                    if (itemKey != source.parentItem) {
                        counted();
                        if (tooMuch)
                            break;
                        continue;
                    }
                    madeKey = FormatTimeKey(m_keys.PeriodNumber(day, 1), 5);
                    itemKey = madeKey;
                }
                // Days of one period get the same new key and so add up in one item. The day
                // number is turned into seconds first: day 20000 becomes 1728000000. A key that
                // doesn't read as a day number stays unchanged.
                if (source.rekeyByPeriod && itemKey.size() == 5) {
                    const int64_t dayNumber = ReadTimeKey(itemKey);
                    if (dayNumber >= 0) {
                        madeKey = m_keys.MakeTimeKey(dayNumber * 86400, source.mainKind);
                        itemKey = madeKey;
                    }
                }
                const CustomTableItem item = m_itemOf(nullptr, itemKey);
                MergeItemValues(source, values, item.node, false, true, false, day);
                counted();
            }
            if (tooMuch)
                break;
        }
        if (tooMuch)
            return fail(false);
        // A malformed or short record, a read error, or a block that never
        // ends is damage, never the end of the data.
        const bool bad = !Cancelled() && (badRecord || m_owner.LastRecordMalformed() || cache->HadReadError() || open);
        // The streams are closed in either case, because the close comes first in the condition; a
        // failed close counts as damage.
        if (!cache->CloseStreams() || bad)
            return fail(true);
    }
    return Cancelled() ? CacheResult::Cancelled() : CacheResult::Done();
}

// Needs a cache and a limit of at least 1, since the front of a full heap is read. Scan runs
// before Merge, and rows enter the list only after the merge has ended, so an early return leaves
// the list untouched.
std::optional<CacheResult> CustomTableLoader::LoadRowsMerged(CAnalysisCache* cache, const Source& source,
                                                             int64_t limit)
{
    ClearMergedRows();
    const std::vector<int>& saved = source.saved;
    const std::size_t s = saved.size();
    std::vector<std::string> names;
    cache->ListDayFiles(source.keyPath, names, m_owner.rangeFrom, m_owner.rangeTo);
    const int64_t bytes = SortedRunMerge::GetStreamBytes(*cache, names);
    // A negative size skips this test and goes on to the merge.
    if (bytes >= 0 && bytes < m_owner.mergedLoadFromBytes)
        return std::nullopt;
    const auto cancelled = [this] { return Cancelled(); };
    SortedRunMerge merge(
        *cache, names, m_owner.rangeFrom, m_owner.rangeTo,
        [s](const char* key, int32_t count) {
            return key && *key && count >= 0 && static_cast<std::size_t>(count) >= s ? SortedRunMerge::Check::Take
                                                                                       : SortedRunMerge::Check::Damaged;
        },
        cancelled);
    SortedRunMerge::Result result = merge.Scan();
    if (result == SortedRunMerge::Result::Damaged)
        return CacheResult::Damaged();
    if (result == SortedRunMerge::Result::Cancelled)
        return CacheResult::Cancelled();

    // Made once in the owner's arena and reused by later merged loads. It is never added through
    // m_itemOf, so it doesn't show up as an item.
    if (!m_scratch) {
        CAnalyzerMemoryManager& arena = *m_owner.GetMemoryManager();
        m_scratch = new (arena) CCustomTableNode(m_plan.counterCount, arena, m_plan.slots);
    }
    CCustomDataNode& scratch = *m_scratch;
    // The kept rows: a heap whose front is the worst of them, ordered as the
    // table sorts (sort value in the table's direction, then key text).
    struct Row {
        std::string key;
        std::vector<int64_t> values;
        int64_t sortValue = 0;
    };
    std::vector<Row> rows;
    const bool ascending = m_plan.sortAscending;
    // Equal sort values are decided by the smaller key text, so which rows are kept doesn't depend
    // on the order they arrive in.
    auto better = [ascending](int64_t av, std::string_view ak, int64_t bv, std::string_view bk) {
        if (av != bv)
            return ascending ? av < bv : av > bv;
        return ak < bk;
    };
    auto heapOrder = [&](const Row& a, const Row& b) { return better(a.sortValue, a.key, b.sortValue, b.key); };
    const int visitors = m_plan.slots[CustomSlot::Visitors].on ? m_plan.slots[CustomSlot::Visitors].counter : -1;
    int32_t records = 0;
    bool tooMuch = false;
    // Needed between keys, because MergeItemValues adds to what the counters already hold.
    auto resetScratch = [&] {
        std::fill(scratch.counters, scratch.counters + m_plan.counterCount, 0);
        m_scratch->sortValue = 0;
    };
    resetScratch();
    // The first callback adds each record of the current key to the scratch node; the second runs
    // when the key is complete, and its return value of false stops the merge.
    result = merge.Merge(
        [&](const char*, const int64_t* values, int32_t, uint32_t day) {
            MergeItemValues(source, values, m_scratch, false, true, false, day);
            if (++records > kMemoryTestInterval) {
                if (m_owner.IsMemoryLimitExceeded())
                    tooMuch = true;
                records = 0;
            }
        },
        [&](std::string_view key) {
            // What the writer computes per item, from this key's sums.
            if (m_plan.derivedColumns) {
                // Must follow the last record of the key, since averages and rates come from the
                // finished sums. A derived sort column then replaces the summed sort value.
                ComputeDerivedNodeValues(scratch);
                if (m_plan.sortSlotDerived)
                    m_scratch->sortValue = scratch.counters[m_plan.slots[m_plan.sortSlot].counter];
            }
            const int64_t sortValue = m_scratch->sortValue;
            // The count, totals and maximum take in every key, before it is decided whether the
            // row is kept.
            ++m_itemCount;
            for (int i = 0; i < kCustomSlotCount; ++i)
                if (m_plan.slots[i].on)
                    m_totals[i] = AddCounter(m_totals[i], scratch.counters[m_plan.slots[i].counter]);
            if (visitors >= 0)
                m_visitorTotal = AddCounter(m_visitorTotal, scratch.counters[visitors]);
            m_maxSortValue = std::max(m_maxSortValue, sortValue);
            const bool full = static_cast<int64_t>(rows.size()) >= limit;
            // With limit 2, a descending sort and values 5, 9 and 7, the front is 5 when 7
            // arrives; 7 is better, so 5 is dropped and 9 and 7 remain.
            if (!full || better(sortValue, key, rows.front().sortValue, rows.front().key)) {
                if (full) {
                    // Moves the worst row to the back, where its storage is overwritten by the new
                    // one.
                    std::pop_heap(rows.begin(), rows.end(), heapOrder);
                } else {
                    rows.emplace_back();
                }
                Row& row = rows.back();
                row.key.assign(key);
                row.values.resize(s);
                // Stored in the order of a cache record, so that MergeItemValues can read the row
                // like one later.
                for (std::size_t i = 0; i < s; ++i)
                    row.values[i] = scratch.counters[m_plan.slots[saved[i]].counter];
                // The loaded sort value: the sum of the sort slot, which the
                // writer turns into the derived value again.
                row.sortValue = sortValue;
                std::push_heap(rows.begin(), rows.end(), heapOrder);
            }
            resetScratch();
            return !tooMuch;
        });
    if (result == SortedRunMerge::Result::Unsorted) {
        // The partial count and totals must go, or they would stand beside the rows of the plain
        // load that follows.
        ClearMergedRows();
        return std::nullopt;
    }
    if (result == SortedRunMerge::Result::Damaged)
        return CacheResult::Damaged();
    if (result == SortedRunMerge::Result::Stopped)
        return CacheResult::Failed(source.tooMuchMemory);
    // Rows are added in heap order, not in the table's order. Day 0 and the false period flag keep
    // period values out.
    for (const Row& row : rows) {
        const CustomTableItem item = m_itemOf(nullptr, row.key);
        MergeItemValues(source, s ? row.values.data() : nullptr, item.node, false, true, false, 0);
    }
    // Set only here, so Rows() stays false after any earlier return.
    m_rows = true;
    return CacheResult::Done();
}

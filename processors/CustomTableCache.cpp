// The custom tables in the analysis cache: one block of records per day and
// table, and the loading of a report range into the whole-range list.

#include "processors/CustomTableProcessor.h"

#include "processors/AnalysisCache.h"
#include "processors/HardcodedTables.h"
#include "processors/ProcessorHost.h"
#include "processors/CustomTableKinds.h"
#include "processors/SortedRunMerge.h"
#include "report/ReportBuilder.h"
#include "settings/ReportItems.h"
#include "settings/TableTitles.h"

#include <algorithm>

namespace {

constexpr int32_t kBegin = 1;
constexpr int32_t kEnd = 2;
constexpr int32_t kItem = 3;

} // namespace

std::vector<std::string> CCustomTableProcessor::GetCacheKeyPath() const
{
    if (!m_table)
        return {};
    if (m_table->iTableType == kTableTypeTrackedFile)
        return {kTrackedFilePrefixId, m_name, m_table->id};
    if (m_table->iTableType == kTableTypeGoal)
        return {kGoalPrefixId, m_name, m_table->id};
    return {m_table->id};
}

std::vector<int> CCustomTableProcessor::GetSavedSlots() const
{
    std::vector<int> saved;
    for (int slot = 0; slot < kCustomSlotCount; ++slot)
        if (m_plan.slots[slot].on && !IsDerivedSlot(slot))
            saved.push_back(slot);
    return saved;
}

CacheResult CCustomTableProcessor::SaveToCache(CAnalysisCache* cache)
{
    LinkPending();
    if (!m_table || !cache)
        return m_table ? SaveFailed(cache) : CacheResult::Done();
    const std::vector<std::string> keys = GetCacheKeyPath();
    const std::vector<int> saved = GetSavedSlots();
    std::vector<int64_t> values(saved.size());
    const int32_t count = static_cast<int32_t>(saved.size());
    auto fill = [&](CAnalyzerStrNode* node) {
        const CCustomDataNode* data = DataOf(node);
        for (std::size_t i = 0; i < saved.size(); ++i)
            values[i] = data->counters[m_plan.slots[saved[i]].counter];
        return values.empty() ? nullptr : values.data();
    };
    for (const auto& [day, list] : m_days) {
        const uint32_t dayTime = static_cast<uint32_t>(day);
        if (!cache->OpenWriteStreamForTime(keys, day))
            return SaveFailed(cache);
        if (!WriteCacheRecord(cache, kBegin, nullptr, nullptr, 0, dayTime))
            return SaveFailed(cache);
        for (CAnalyzerStrNode* item = list->First(); item; item = item->next) {
            if (!WriteCacheRecord(cache, kItem, item->key, fill(item), count, dayTime))
                return SaveFailed(cache);
            if (!m_plan.grouped)
                continue;
            auto* outer = static_cast<CCustomTableGroupedNode*>(item);
            if (!WriteCacheRecord(cache, kBegin, nullptr, nullptr, 0, dayTime))
                return SaveFailed(cache);
            for (CAnalyzerStrNode* sub = outer->subItems.First(); sub; sub = sub->next)
                if (!WriteCacheRecord(cache, kItem, sub->key, fill(sub), count, dayTime))
                    return SaveFailed(cache);
            if (!WriteCacheRecord(cache, kEnd, nullptr, nullptr, 0, dayTime))
                return SaveFailed(cache);
        }
        if (!WriteCacheRecord(cache, kEnd, nullptr, nullptr, 0, dayTime))
            return SaveFailed(cache);
        if (!cache->CloseStreams())
            return SaveFailed(cache);
    }
    return CacheResult::Done();
}

void CCustomTableProcessor::MergeItemValues(const std::vector<int>& saved, const int64_t* values,
                                            CAnalyzerStrNode* node, bool inner, bool addCounters, bool addPeriod,
                                            uint32_t dayTime)
{
    CCustomDataNode* data = DataOf(node);
    if (addCounters) {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            const int slot = saved[i];
            int64_t& counter = data->counters[m_plan.slots[slot].counter];
            if (slot == CustomSlot::Country) {
                counter = values[i];
                continue;
            }
            counter = AddCounter(counter, values[i]);
            if (slot == m_plan.sortSlot)
                node->sortValue = AddCounter(node->sortValue, values[i]);
        }
    }
    if (inner || !addPeriod || dayTime == 0 || m_plan.sortSlot < 0)
        return;
    const int64_t period = GetPeriodNumber(dayTime, 0);
    auto valueOf = [&](int slot) -> int64_t {
        for (std::size_t i = 0; i < saved.size(); ++i)
            if (saved[i] == slot)
                return values[i];
        return 0;
    };
    if (auto* daily = dynamic_cast<CCustomTableDailyNode*>(node)) {
        if (m_plan.sortSlot != CustomSlot::Country)
            daily->AddDayValue(static_cast<uint32_t>(period), valueOf(m_plan.sortSlot));
        return;
    }
    if (auto* ratio = dynamic_cast<CCustomTableRatioDailyNode*>(node)) {
        int numerator = -1, denominator = -1;
        switch (m_plan.sortSlot) {
        case CustomSlot::AverageTimeTaken:
            numerator = CustomSlot::TotalTimeTaken;
            denominator = CustomSlot::Hits;
            break;
        case CustomSlot::AverageViewTime:
            numerator = CustomSlot::TotalViewTime;
            denominator = CustomSlot::PageViews;
            break;
        case CustomSlot::AverageVisitLength:
            numerator = CustomSlot::TotalStayLength;
            denominator = CustomSlot::Visitors;
            break;
        case CustomSlot::BounceRate:
            numerator = CustomSlot::Bounces;
            denominator = CustomSlot::Visitors;
            break;
        case CustomSlot::ConversionRate:
            numerator = CustomSlot::Conversions;
            denominator = CustomSlot::Visitors;
            break;
        case CustomSlot::AverageRanking:
            numerator = CustomSlot::RankSum;
            denominator = CustomSlot::RankCount;
            break;
        default:
            return;
        }
        ratio->AddDayValue(static_cast<uint32_t>(period), valueOf(numerator), 0);
        ratio->AddDayValue(static_cast<uint32_t>(period), valueOf(denominator), 1);
    }
}

std::string CCustomTableProcessor::TooMuchMemoryText() const
{
    std::string text = kTooMuchMemoryPrefix;
    text += '"';
    text += m_table->GetCategory();
    text += " > ";
    text += m_table->GetSectionTitle(nullptr, m_name, false, false, false);
    text += " > ";
    text += m_table->GetTableTitle(nullptr, m_name, false);
    text += "\".";
    return text;
}

CacheResult CCustomTableProcessor::LoadRange(CAnalysisCache* cache, bool restrict,
                                             const std::unordered_set<std::string>* selected, bool selectionPass)
{
    LinkPending();
    if (!m_table || !cache)
        return CacheResult::Done();
    const bool loadAll = !restrict || m_table->MainData == DataKind::Goal ||
                         (m_plan.grouped && m_table->GroupedInColumns) || (!m_plan.grouped && !m_plan.dailyChartShown);
    const std::vector<std::string> keys = GetCacheKeyPath();
    const std::vector<int> saved = GetSavedSlots();
    const std::size_t s = saved.size();
    std::vector<std::string> names;
    cache->ListDayFiles(keys, names, rangeFrom, rangeTo);
    const auto cancelled = [&] { return analyzer && analyzer->IsCancelled(); };
    int32_t records = 0;
    bool tooMuch = false;
    auto counted = [&] {
        if (++records > kMemoryTestInterval) {
            if (IsMemoryLimitExceeded())
                tooMuch = true;
            records = 0;
        }
    };
    auto fail = [&](bool storage) {
        cache->CloseStreams();
        return storage ? CacheResult::Damaged() : CacheResult::Failed(TooMuchMemoryText());
    };
    for (const std::string& name : names) {
        if (cancelled())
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
        auto validItem = [&] { return key && *key && count >= 0 && static_cast<std::size_t>(count) >= s; };
        while (ReadCacheRecord(cache, type, key, values, count, &day)) {
            if (type == kBegin) {
                open = true;
                continue;
            }
            if (type == kEnd) {
                open = false;
                continue;
            }
            if (type != kItem)
                continue;
            if (!validItem()) {
                badRecord = true;
                break;
            }
            std::string itemKey(key);
            if (m_plan.grouped) {
                const bool mergeOuter = loadAll || !selected;
                const bool readInner = loadAll || (selected && selected->count(itemKey));
                Item outer = FindOrAddItem(0, itemKey);
                if (mergeOuter)
                    MergeItemValues(saved, values, outer.node, false, true, false, day);
                // The item's inner block follows it: begin, items, end.
                if (!ReadCacheRecord(cache, type, key, values, count, &day) || type != kBegin) {
                    badRecord = true;
                    break;
                }
                bool ended = false;
                while (ReadCacheRecord(cache, type, key, values, count, &day)) {
                    if (type == kEnd) {
                        ended = true;
                        break;
                    }
                    if (type != kItem)
                        continue;
                    if (!validItem()) {
                        badRecord = true;
                        break;
                    }
                    if (readInner) {
                        Item sub = FindOrAddSubItem(outer.node, key);
                        MergeItemValues(saved, values, sub.node, true, true, false, day);
                        counted();
                    }
                }
                if (!ended) {
                    badRecord = true;
                    break;
                }
                counted();
            } else if (m_plan.dailyChartShown && !m_plan.dailySubTable) {
                // The second pass touches only the rows chosen for the chart.
                if (!loadAll && selected && !selected->count(itemKey)) {
                    counted();
                    if (tooMuch)
                        break;
                    continue;
                }
                Item item = FindOrAddItem(0, itemKey);
                MergeItemValues(saved, values, item.node, false, loadAll || !selected,
                                loadAll || (selected && selected->count(itemKey)), day);
                counted();
            } else {
                if (m_plan.dailySubTable) {
                    if (itemKey != m_name) {
                        counted();
                        if (tooMuch)
                            break;
                        continue;
                    }
                    itemKey = FormatTimeKey(GetPeriodNumber(day, 1), 5);
                }
                if (m_rekeyByPeriod && itemKey.size() == 5) {
                    const int64_t dayNumber = ReadTimeKey(itemKey);
                    if (dayNumber >= 0)
                        itemKey = MakeTimeKey(dayNumber * 86400, m_table->MainData);
                }
                Item item = FindOrAddItem(0, itemKey);
                MergeItemValues(saved, values, item.node, false, true, false, day);
                counted();
            }
            if (tooMuch)
                break;
        }
        if (tooMuch)
            return fail(false);
        // A malformed or short record, a read error, or a block that never
        // ends is damage, never the end of the data.
        const bool bad = !cancelled() && (badRecord || LastRecordMalformed() || cache->HadReadError() || open);
        if (!cache->CloseStreams() || bad)
            return fail(true);
    }
    if (!loadAll && !selected && selectionPass && !cancelled() && (m_plan.grouped || m_plan.dailyChartShown)) {
        std::unordered_set<std::string> keysShown;
        if (m_plan.grouped)
            SelectGroupRowItems(keysShown);
        else
            SelectDailyChartItems(keysShown);
        return LoadRange(cache, true, &keysShown, false);
    }
    return cancelled() ? CacheResult::Cancelled() : CacheResult::Done();
}

void CCustomTableProcessor::ClearMergedRows()
{
    m_mergedRows = false;
    m_mergedItemCount = 0;
    std::fill(std::begin(m_mergedTotals), std::end(m_mergedTotals), 0);
    m_mergedVisitorTotal = 0;
    m_mergedMaxSortValue = 0;
}

int64_t CCustomTableProcessor::GetLoadedItemCount() const
{
    return m_mergedRows ? m_mergedItemCount : static_cast<int64_t>(m_whole.itemCount);
}

bool CCustomTableProcessor::CanMergeRows() const
{
    // Grouped tables (inner items per outer row), time tables (a row per
    // period), the daily sub-tables and period re-keying, goal tables and the
    // second-flag sort values keep the plain load. So do tables whose chart
    // sums every item (the pie's "Others") or may pass over many items for
    // their empty labels (country, state and organisation names, which the
    // map also walks whole); all of them have few items.
    if (!m_table || m_plan.grouped || m_plan.mainTime || m_plan.dailySubTable || m_dailySubProcessor || m_rekeyByPeriod ||
        m_customTable || !m_arena)
        return false;
    const int64_t main = m_table->MainData;
    if (main == DataKind::Goal || main == DataKind::Country || main == DataKind::State ||
        main == DataKind::Organization)
        return false;
    return !(m_plan.chartShown && m_table->ChartType != 0 && !m_plan.sortSlotDerived);
}

int64_t CCustomTableProcessor::GetMergedRowLimit(CReportBuilder* builder) const
{
    // Room for chart items whose label comes out empty and so are passed over.
    constexpr int64_t kLabelSlack = 16;
    const bool compact = builder && builder->IsCompactForm();
    int64_t rows = compact ? 12 : GetItemRowCount(m_table->id, kPartTable);
    if (m_plan.chartShown)
        rows = std::max<int64_t>(rows, GetItemRowCount(m_table->id, kPartChart));
    if (m_plan.dailyChartShown) {
        const CReportItems* items = ProcessorReportItems(*this);
        rows = std::max<int64_t>(rows, items ? items->GetRowCount(m_table->id, kPartDailyChart) : 6);
    }
    return std::max<int64_t>(rows, 1) + kLabelSlack;
}

std::optional<CacheResult> CCustomTableProcessor::LoadRowsMerged(CAnalysisCache* cache, int64_t limit)
{
    LinkPending();
    ClearMergedRows();
    const std::vector<int> saved = GetSavedSlots();
    const std::size_t s = saved.size();
    std::vector<std::string> names;
    cache->ListDayFiles(GetCacheKeyPath(), names, rangeFrom, rangeTo);
    const int64_t bytes = SortedRunMerge::GetStreamBytes(*cache, names);
    if (bytes >= 0 && bytes < mergedLoadFromBytes)
        return std::nullopt;
    const auto cancelled = [this] { return analyzer && analyzer->IsCancelled(); };
    SortedRunMerge merge(
        *cache, names, rangeFrom, rangeTo,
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

    if (!m_scratch)
        m_scratch = new (*m_arena) CCustomTableNode(m_plan.counterCount, *m_arena, m_plan.slots);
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
    auto better = [ascending](int64_t av, std::string_view ak, int64_t bv, std::string_view bk) {
        if (av != bv)
            return ascending ? av < bv : av > bv;
        return ak < bk;
    };
    auto heapOrder = [&](const Row& a, const Row& b) { return better(a.sortValue, a.key, b.sortValue, b.key); };
    const int visitors = m_plan.slots[CustomSlot::Visitors].on ? m_plan.slots[CustomSlot::Visitors].counter : -1;
    int32_t records = 0;
    bool tooMuch = false;
    auto resetScratch = [&] {
        std::fill(scratch.counters, scratch.counters + m_plan.counterCount, 0);
        m_scratch->sortValue = 0;
    };
    resetScratch();
    result = merge.Merge(
        [&](const char*, const int64_t* values, int32_t, uint32_t day) {
            MergeItemValues(saved, values, m_scratch, false, true, false, day);
            if (++records > kMemoryTestInterval) {
                if (IsMemoryLimitExceeded())
                    tooMuch = true;
                records = 0;
            }
        },
        [&](std::string_view key) {
            // What the writer computes per item, from this key's sums.
            if (m_plan.derivedColumns) {
                ComputeDerivedNodeValues(scratch);
                if (m_plan.sortSlotDerived)
                    m_scratch->sortValue = scratch.counters[m_plan.slots[m_plan.sortSlot].counter];
            }
            const int64_t sortValue = m_scratch->sortValue;
            ++m_mergedItemCount;
            for (int i = 0; i < kCustomSlotCount; ++i)
                if (m_plan.slots[i].on)
                    m_mergedTotals[i] = AddCounter(m_mergedTotals[i], scratch.counters[m_plan.slots[i].counter]);
            if (visitors >= 0)
                m_mergedVisitorTotal = AddCounter(m_mergedVisitorTotal, scratch.counters[visitors]);
            m_mergedMaxSortValue = std::max(m_mergedMaxSortValue, sortValue);
            const bool full = static_cast<int64_t>(rows.size()) >= limit;
            if (!full || better(sortValue, key, rows.front().sortValue, rows.front().key)) {
                if (full) {
                    std::pop_heap(rows.begin(), rows.end(), heapOrder);
                } else {
                    rows.emplace_back();
                }
                Row& row = rows.back();
                row.key.assign(key);
                row.values.resize(s);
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
        ClearMergedRows();
        return std::nullopt;
    }
    if (result == SortedRunMerge::Result::Damaged)
        return CacheResult::Damaged();
    if (result == SortedRunMerge::Result::Stopped)
        return CacheResult::Failed(TooMuchMemoryText());
    for (const Row& row : rows) {
        Item item = FindOrAddItem(0, row.key);
        MergeItemValues(saved, s ? row.values.data() : nullptr, item.node, false, true, false, 0);
    }
    m_mergedRows = true;
    return CacheResult::Done();
}

CacheResult CCustomTableProcessor::LoadFromCache(CAnalysisCache* cache, time_t from, time_t to)
{
    LinkPending();
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    if (m_loaded)
        return CacheResult::Done();
    m_loaded = true;
    return LoadRange(cache, false, nullptr, false);
}

CacheResult CCustomTableProcessor::LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to,
                                                      CReportBuilder* builder)
{
    LinkPending();
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    if (builder) {
        const int period = builder->ChartPeriod;
        if (period >= 1 && period <= 4)
            m_chartPeriod = period;
    }
    ApplyActivityByDateReplacement();
    // Every load starts from empty lists: loading the same range twice must
    // not count it twice.
    ClearLists();
    m_loaded = true;
    const bool selectionPass = !(builder && builder->IsCompactForm());
    std::optional<CacheResult> merged;
    if (boundedReportLoad && CanMergeRows()) {
        merged = LoadRowsMerged(cache, GetMergedRowLimit(builder));
        if (merged && !merged->IsDone())
            return std::move(*merged);
        if (!merged)
            ClearLists();
    }
    CacheResult loaded = CacheResult::Done();
    if (!merged) {
        loaded = LoadRange(cache, true, nullptr, selectionPass);
    } else if (m_plan.dailyChartShown && selectionPass && !(analyzer && analyzer->IsCancelled())) {
        // The daily chart's period values, for its rows only.
        std::unordered_set<std::string> keysShown;
        SelectDailyChartItems(keysShown);
        loaded = LoadRange(cache, true, &keysShown, false);
    }
    if (!loaded.IsDone())
        return loaded;
    // A cancel ends the load early: what it holds is part of the range.
    if (analyzer && analyzer->IsCancelled())
        return CacheResult::Cancelled();
    WriteReport(builder);
    return CacheResult::Done();
}

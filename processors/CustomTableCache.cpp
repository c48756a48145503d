// The custom tables in the analysis cache: one block of records per day and
// table, and the loading of a report range into the whole-range list.

#include "processors/CustomTableProcessor.h"

#include "processors/AnalysisCache.h"
#include "processors/ProcessorHost.h"
#include "processors/CustomTableKinds.h"
#include "report/ReportBuilder.h"
#include "settings/TableTitles.h"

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
        if (m_slots[slot].on && !IsDerivedSlot(slot))
            saved.push_back(slot);
    return saved;
}

bool CCustomTableProcessor::SaveToCache(CAnalysisCache* cache)
{
    if (!m_table || !cache)
        return m_table == nullptr;
    const std::vector<std::string> keys = GetCacheKeyPath();
    const std::vector<int> saved = GetSavedSlots();
    std::vector<int64_t> values(saved.size());
    const int32_t count = static_cast<int32_t>(saved.size());
    auto fill = [&](CAnalyzerStrNode* node) {
        const CCustomDataNode* data = DataOf(node);
        for (std::size_t i = 0; i < saved.size(); ++i)
            values[i] = data->counters[m_slots[saved[i]].counter];
        return values.empty() ? nullptr : values.data();
    };
    for (const auto& [day, list] : m_days) {
        const uint32_t dayTime = static_cast<uint32_t>(day);
        if (!cache->OpenWriteStreamForTime(keys, day))
            return false;
        if (!WriteCacheRecord(cache, kBegin, nullptr, nullptr, 0, dayTime))
            return false;
        for (CAnalyzerStrNode* item = list->First(); item; item = item->next) {
            if (!WriteCacheRecord(cache, kItem, item->key, fill(item), count, dayTime))
                return false;
            if (!m_grouped)
                continue;
            auto* outer = static_cast<CCustomTableGroupedNode*>(item);
            if (!WriteCacheRecord(cache, kBegin, nullptr, nullptr, 0, dayTime))
                return false;
            for (CAnalyzerStrNode* sub = outer->subItems.First(); sub; sub = sub->next)
                if (!WriteCacheRecord(cache, kItem, sub->key, fill(sub), count, dayTime))
                    return false;
            if (!WriteCacheRecord(cache, kEnd, nullptr, nullptr, 0, dayTime))
                return false;
        }
        if (!WriteCacheRecord(cache, kEnd, nullptr, nullptr, 0, dayTime))
            return false;
        if (!cache->CloseStreams())
            return false;
    }
    return true;
}

void CCustomTableProcessor::MergeItemValues(const std::vector<int>& saved, const int64_t* values,
                                            CAnalyzerStrNode* node, bool inner, bool addCounters, bool addPeriod,
                                            uint32_t dayTime)
{
    CCustomDataNode* data = DataOf(node);
    if (addCounters) {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            const int slot = saved[i];
            int64_t& counter = data->counters[m_slots[slot].counter];
            if (slot == CustomSlot::Country) {
                counter = values[i];
                continue;
            }
            counter = static_cast<int64_t>(static_cast<uint64_t>(counter) + static_cast<uint64_t>(values[i]));
            if (slot == m_sortSlot)
                node->sortValue =
                    static_cast<int64_t>(static_cast<uint64_t>(node->sortValue) + static_cast<uint64_t>(values[i]));
        }
    }
    if (inner || !addPeriod || dayTime == 0 || m_sortSlot < 0)
        return;
    const int64_t period = GetPeriodNumber(dayTime, 0);
    auto valueOf = [&](int slot) -> int64_t {
        for (std::size_t i = 0; i < saved.size(); ++i)
            if (saved[i] == slot)
                return values[i];
        return 0;
    };
    if (auto* daily = dynamic_cast<CCustomTableDailyNode*>(node)) {
        if (m_sortSlot != CustomSlot::Country)
            daily->AddDayValue(static_cast<uint32_t>(period), valueOf(m_sortSlot));
        return;
    }
    if (auto* ratio = dynamic_cast<CCustomTableRatioDailyNode*>(node)) {
        int numerator = -1, denominator = -1;
        switch (m_sortSlot) {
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

bool CCustomTableProcessor::LoadRange(CAnalysisCache* cache, bool& damaged, std::string& error, bool restrict,
                                      const std::unordered_set<std::string>* selected, bool selectionPass)
{
    if (!m_table || !cache)
        return true;
    const bool loadAll = !restrict || m_table->MainData == DataKind::Goal ||
                         (m_grouped && m_table->GroupedInColumns) || (!m_grouped && !m_dailyChartShown);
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
        damaged = storage;
        if (!storage)
            error = TooMuchMemoryText();
        return false;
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
            if (m_grouped) {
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
            } else if (m_dailyChartShown && !m_dailySubTable) {
                Item item = FindOrAddItem(0, itemKey);
                MergeItemValues(saved, values, item.node, false, loadAll || !selected,
                                loadAll || (selected && selected->count(itemKey)), day);
                counted();
            } else {
                if (m_dailySubTable) {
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
    if (!loadAll && !selected && selectionPass && !cancelled() && (m_grouped || m_dailyChartShown)) {
        std::unordered_set<std::string> keysShown;
        if (m_grouped)
            SelectGroupRowItems(keysShown);
        else
            SelectDailyChartItems(keysShown);
        return LoadRange(cache, damaged, error, true, &keysShown, false);
    }
    return true;
}

bool CCustomTableProcessor::LoadFromCache(CAnalysisCache* cache, time_t from, time_t to, bool& damaged,
                                          std::string& error)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    if (m_loaded)
        return true;
    m_loaded = true;
    return LoadRange(cache, damaged, error, false, nullptr, false);
}

bool CCustomTableProcessor::LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to,
                                               CReportBuilder* builder, bool& damaged, std::string& error)
{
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
    if (!LoadRange(cache, damaged, error, true, nullptr, !(builder && builder->IsCompactForm())))
        return false;
    WriteReport(builder);
    return true;
}

#include "processors/CustomTableCacheWriter.h"

#include "processors/AnalysisCache.h"
#include "processors/CustomTableProcessor.h"

std::vector<int> CustomTableCacheWriter::SavedSlots(const CustomTablePlan& plan)
{
    std::vector<int> saved;
    for (int slot = 0; slot < kCustomSlotCount; ++slot)
        if (plan.slots[slot].on && !IsDerivedSlot(slot))
            saved.push_back(slot);
    return saved;
}

CacheResult CustomTableCacheWriter::Save(CAnalysisCache* cache, const std::vector<std::string>& keyPath,
                                         const DayListMap& days)
{
    using namespace CustomTableRecord;
    const std::vector<int> saved = SavedSlots(m_plan);
    std::vector<int64_t> values(saved.size());
    const int32_t count = static_cast<int32_t>(saved.size());
    auto fill = [&](CAnalyzerStrNode* node) {
        const CCustomDataNode* data = CCustomTableProcessor::DataOf(node);
        for (std::size_t i = 0; i < saved.size(); ++i)
            values[i] = data->counters[m_plan.slots[saved[i]].counter];
        return values.empty() ? nullptr : values.data();
    };
    // One record; false when the cache refused it.
    auto write = [&](int32_t type, CAnalyzerStrNode* item, uint32_t dayTime) {
        return m_owner.WriteCacheRecord(cache, type, item ? item->key : nullptr, item ? fill(item) : nullptr,
                                        item ? count : 0, dayTime);
    };
    for (const auto& [day, list] : days) {
        const uint32_t dayTime = static_cast<uint32_t>(day);
        if (!cache->OpenWriteStreamForTime(keyPath, day) || !write(Begin, nullptr, dayTime))
            return CDataProcessor::SaveFailed(cache);
        for (CAnalyzerStrNode* item = list->First(); item; item = item->next) {
            if (!write(Item, item, dayTime))
                return CDataProcessor::SaveFailed(cache);
            if (!m_plan.grouped)
                continue;
            auto* outer = static_cast<CCustomTableGroupedNode*>(item);
            if (!write(Begin, nullptr, dayTime))
                return CDataProcessor::SaveFailed(cache);
            for (CAnalyzerStrNode* sub = outer->subItems.First(); sub; sub = sub->next)
                if (!write(Item, sub, dayTime))
                    return CDataProcessor::SaveFailed(cache);
            if (!write(End, nullptr, dayTime))
                return CDataProcessor::SaveFailed(cache);
        }
        if (!write(End, nullptr, dayTime) || !cache->CloseStreams())
            return CDataProcessor::SaveFailed(cache);
    }
    return CacheResult::Done();
}

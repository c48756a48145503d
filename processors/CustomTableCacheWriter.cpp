#include "processors/CustomTableCacheWriter.h"

#include "processors/AnalysisCache.h"
#include "processors/CustomTableItemStore.h"
#include "processors/CustomTableProcessor.h"

#include <cassert>

std::vector<int> CustomTableCacheWriter::SavedSlots(const CustomTablePlan& plan)
{
    std::vector<int> saved;
    for (int slot = 0; slot < kCustomSlotCount; ++slot)
        if (plan.slots[slot].on && !IsDerivedSlot(slot))
            saved.push_back(slot);
    return saved;
}

namespace {

// The value part of an item of a day list: a grouped table's items are
// grouped nodes, any other day item (and every inner item) a plain one.
const CCustomDataNode& DayItemData(const CAnalyzerStrNode* node, bool grouped)
{
    const CCustomDataNode* data = grouped ? static_cast<const CCustomDataNode*>(
                                                static_cast<const CCustomTableGroupedNode*>(node))
                                          : static_cast<const CCustomDataNode*>(
                                                static_cast<const CCustomTableNode*>(node));
    assert(data == dynamic_cast<const CCustomDataNode*>(node));
    return *data;
}

} // namespace

bool CustomTableCacheWriter::WriteDay(CAnalysisCache* cache, uint32_t dayTime, const CAnalyzerStrList& list,
                                      const CustomTableItemStore& items, CacheRecordBlock& block)
{
    using namespace CustomTableRecord;
    const int32_t count = static_cast<int32_t>(m_counters.size());
    int64_t* values = m_values.data();
    auto item = [&](const CAnalyzerStrNode* node, bool grouped) {
        const CCustomDataNode& data = DayItemData(node, grouped);
        for (std::size_t i = 0; i < m_counters.size(); ++i)
            values[i] = data.counters[m_counters[i]];
        // The keys of the lists are the texts of the item store's pool,
        // which know their sizes.
        const std::size_t keyLength = CustomTableItemStore::EntryOfPooledText(node->key).size;
        block.Add(dayTime, Item, node->key, keyLength, count ? values : nullptr, count);
    };
    // The records go to the cache a block of them at a time.
    block.Clear();
    block.AddMark(dayTime, Begin);
    std::size_t linkedCount = 0;
    const CustomTableItemStore::PendingLink* linked = m_plan.grouped ? nullptr : items.LinkedInOrder(list, linkedCount);
    if (linked) {
        // The nodes lie where the hits that made them left them, so one
        // after another they cost a cache miss each; known in order here,
        // they and their keys are fetched some way ahead.
        constexpr std::size_t kNodesAhead = 16, kKeysAhead = 8;
        for (std::size_t i = 0; i < linkedCount; ++i) {
            if (i + kNodesAhead < linkedCount)
                __builtin_prefetch(linked[i + kNodesAhead].node);
            if (i + kKeysAhead < linkedCount)
                __builtin_prefetch(linked[i + kKeysAhead].node->key - sizeof(CustomPooledText));
            item(linked[i].node, false);
            if (block.Full() && !block.WriteTo(cache))
                return false;
        }
    } else {
        for (const CAnalyzerStrNode* node = list.First(); node; node = node->next) {
            item(node, m_plan.grouped);
            if (m_plan.grouped) {
                const auto* outer = static_cast<const CCustomTableGroupedNode*>(node);
                block.AddMark(dayTime, Begin);
                for (const CAnalyzerStrNode* sub = outer->subItems.First(); sub; sub = sub->next)
                    item(sub, false);
                block.AddMark(dayTime, End);
            }
            if (block.Full() && !block.WriteTo(cache))
                return false;
        }
    }
    block.AddMark(dayTime, End);
    return block.WriteTo(cache);
}

CacheResult CustomTableCacheWriter::Save(CAnalysisCache* cache, const std::vector<std::string>& keyPath,
                                         const DayListMap& days, const CustomTableItemStore& items)
{
    m_counters.clear();
    for (int slot : SavedSlots(m_plan))
        m_counters.push_back(m_plan.slots[slot].counter);
    m_values.resize(m_counters.size());
    CacheRecordBlock block;
    for (const auto& [day, list] : days) {
        if (!cache->OpenWriteStreamForTime(keyPath, day) ||
            !WriteDay(cache, static_cast<uint32_t>(day), *list, items, block) || !cache->CloseStreams())
            return CDataProcessor::SaveFailed(cache);
    }
    return CacheResult::Done();
}

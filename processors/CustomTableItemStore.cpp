#include "processors/CustomTableItemStore.h"

#include "foundation/MemoryManager.h"
#include "processors/TextHash.h"

#include <algorithm>
#include <functional>

CustomPooledText* CustomTableItemStore::KeyPool::Find(std::string_view text, std::size_t hash) const
{
    const Slot* found = FindOpenSlot(
        m_slots, hash, [](const Slot& slot) { return slot.entry != nullptr; },
        [&](const Slot& slot) {
            return slot.hash == hash && slot.entry->size == text.size() &&
                   SameTextBytes(slot.entry->text, text.data(), text.size());
        });
    return found ? found->entry : nullptr;
}

void CustomTableItemStore::KeyPool::MakeRoom()
{
    if ((m_count + 1) * 2 > m_slots.size())
        GrowOpenTable(m_slots, 256, [](const Slot& slot) { return slot.entry != nullptr; },
                      [](const Slot& slot) { return slot.hash; });
}

void CustomTableItemStore::KeyPool::Insert(CustomPooledText* entry, std::size_t hash)
{
    Slot& slot = FreeOpenSlot(m_slots, hash, [](const Slot& s) { return s.entry != nullptr; });
    slot.hash = hash;
    slot.entry = entry;
    ++m_count;
}

std::size_t CustomTableItemStore::ItemIndex::HashOf(const CAnalyzerStrList* list, const char* key)
{
    return static_cast<std::size_t>(texthash::Fold(reinterpret_cast<uintptr_t>(list) ^ texthash::kSeed1,
                                                   reinterpret_cast<uintptr_t>(key) ^ texthash::kSeed2));
}

const CustomTableItem* CustomTableItemStore::ItemIndex::Find(const CAnalyzerStrList* list, const char* key) const
{
    const Slot* found = FindOpenSlot(
        m_slots, HashOf(list, key), [](const Slot& slot) { return slot.list != nullptr; },
        [&](const Slot& slot) { return slot.list == list && slot.key == key; });
    return found ? &found->item : nullptr;
}

void CustomTableItemStore::ItemIndex::MakeRoom()
{
    if ((m_count + 1) * 2 > m_slots.size())
        GrowOpenTable(m_slots, 256, [](const Slot& slot) { return slot.list != nullptr; },
                      [](const Slot& slot) { return HashOf(slot.list, slot.key); });
}

void CustomTableItemStore::ItemIndex::Insert(const CAnalyzerStrList* list, const char* key,
                                             const CustomTableItem& item)
{
    Slot& slot = FreeOpenSlot(m_slots, HashOf(list, key), [](const Slot& s) { return s.list != nullptr; });
    slot = Slot{list, key, item};
    ++m_count;
}

void CustomTableItemStore::ItemIndex::Clear()
{
    m_slots.clear();
    m_count = 0;
}

CustomPooledText* CustomTableItemStore::PoolEntry(std::string_view key, CAnalyzerMemoryManager& arena)
{
    const std::size_t hash = HashText(key);
    if (CustomPooledText* found = m_keyPool.Find(key, hash))
        return found;
    m_keyPool.MakeRoom();
    const char* copy = arena.CopyText(key.data(), key.size());
    CustomPooledText& entry = m_poolEntries.emplace_back();
    entry.text = copy;
    entry.size = key.size();
    m_keyPool.Insert(&entry, hash);
    return &entry;
}

void CustomTableItemStore::LinkPending() const
{
    m_deferLinks = false;
    if (m_pendingLinks.empty())
        return;
    // By list, and in a list descending, so that each node goes to the
    // front of the nodes linked before it, where the insert finds its place
    // without comparing down the list.
    std::sort(m_pendingLinks.begin(), m_pendingLinks.end(), [](const PendingLink& a, const PendingLink& b) {
        if (a.first != b.first)
            return std::less<const CAnalyzerStrList*>()(a.first, b.first);
        return CAnalyzerStrNode::CompareKeys(*a.second, *b.second) > 0;
    });
    std::size_t linked = 0;
    try {
        for (; linked < m_pendingLinks.size(); ++linked)
            m_pendingLinks[linked].first->Add(m_pendingLinks[linked].second);
    } catch (...) {
        // Add links the node before it can throw.
        m_pendingLinks.erase(m_pendingLinks.begin(),
                             m_pendingLinks.begin() + static_cast<std::ptrdiff_t>(linked) + 1);
        throw;
    }
    m_pendingLinks.clear();
}

void CustomTableItemStore::Clear()
{
    // Nodes not linked yet go with the lists: run their destructors in
    // place as the lists do for theirs (a grouped node owns an inner list).
    for (const PendingLink& pending : m_pendingLinks)
        pending.second->~CAnalyzerStrNode();
    m_pendingLinks.clear();
    m_deferLinks = false;
    // A later list may be made at the address of one freed here.
    for (CustomPooledText& entry : m_poolEntries) {
        entry.lastList = nullptr;
        entry.lastItem = CustomTableItem{};
    }
    m_index.Clear();
}

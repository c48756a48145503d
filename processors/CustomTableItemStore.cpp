#include "processors/CustomTableItemStore.h"

#include "foundation/MemoryManager.h"
#include "processors/TextHash.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <functional>

static_assert(std::is_trivially_destructible_v<CustomPooledText>, "pool entries are never destroyed: the arena frees them");

CustomPooledText* CustomTableItemStore::KeyPool::Find(std::string_view text, std::size_t hash) const
{
    const std::uint32_t tag = static_cast<std::uint32_t>(hash);
    const std::uint32_t size = SizeTag(text.size());
    const Slot* found = FindOpenSlot(
        m_slots, tag, [](const Slot& slot) { return slot.entry != nullptr; },
        [&](const Slot& slot) {
            return slot.tag == tag && slot.size == size && slot.entry->size == text.size() &&
                   SameTextBytes(slot.entry->text, text.data(), text.size());
        });
    return found ? found->entry : nullptr;
}

void CustomTableItemStore::KeyPool::MakeRoom()
{
    // The slot's place comes from its 32 tag bits, which bounds the table.
    if ((m_count + 1) * 4 > m_slots.size() * 3) {
        if (m_slots.size() >= (std::size_t{1} << 32))
            throw std::length_error("too many keys in a custom table");
        GrowOpenTable(m_slots, 256, [](const Slot& slot) { return slot.entry != nullptr; },
                      [](const Slot& slot) { return static_cast<std::size_t>(slot.tag); });
    }
}

void CustomTableItemStore::KeyPool::Insert(CustomPooledText* entry, std::size_t hash)
{
    const std::uint32_t tag = static_cast<std::uint32_t>(hash);
    Slot& slot = FreeOpenSlot(m_slots, tag, [](const Slot& s) { return s.entry != nullptr; });
    slot.entry = entry;
    slot.tag = tag;
    slot.size = SizeTag(entry->size);
    ++m_count;
}

CustomTableItemStore::ItemIndex::~ItemIndex()
{
    Clear();
}

std::uint32_t CustomTableItemStore::ItemIndex::TagOf(const CAnalyzerStrList* list, const char* key)
{
    const uint64_t hash = texthash::Fold(reinterpret_cast<uintptr_t>(list) ^ texthash::kSeed1,
                                         reinterpret_cast<uintptr_t>(key) ^ texthash::kSeed2);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The chunk of an item's number and its place in the chunk.
static std::pair<unsigned, std::size_t> ChunkPlace(std::uint32_t number, unsigned firstChunkBits)
{
    const uint64_t shifted = uint64_t{number} + (uint64_t{1} << firstChunkBits);
    const unsigned chunk = static_cast<unsigned>(std::bit_width(shifted)) - 1 - firstChunkBits;
    return {chunk, static_cast<std::size_t>(shifted - (uint64_t{1} << (firstChunkBits + chunk)))};
}

CustomTableItemStore::ItemIndex::Record& CustomTableItemStore::ItemIndex::At(std::uint32_t number) const
{
    const auto [chunk, place] = ChunkPlace(number, kFirstChunkBits);
    return m_chunks[chunk][place];
}

CAnalyzerStrNode* CustomTableItemStore::ItemIndex::Find(const CAnalyzerStrList* list, const char* key) const
{
    const std::uint32_t tag = TagOf(list, key);
    const std::uint64_t* found = FindOpenSlot(
        m_slots, tag, [](std::uint64_t slot) { return slot != 0; },
        [&](std::uint64_t slot) {
            if (static_cast<std::uint32_t>(slot >> 32) != tag)
                return false;
            const Record& record = At(static_cast<std::uint32_t>(slot) - 1);
            return record.list == list && record.node->key == key;
        });
    return found ? At(static_cast<std::uint32_t>(*found) - 1).node : nullptr;
}

void CustomTableItemStore::ItemIndex::MakeRoom()
{
    // The slot's place comes from its 32 tag bits, which bounds the table.
    if ((uint64_t{m_count} + 1) * 4 > uint64_t{m_slots.size()} * 3) {
        if (m_slots.size() >= (std::size_t{1} << 32))
            throw std::length_error("too many items in a custom table");
        GrowOpenTable(m_slots, 256, [](std::uint64_t slot) { return slot != 0; },
                      [](std::uint64_t slot) { return static_cast<std::size_t>(slot >> 32); });
    }
    // A chunk is left uninitialised: Insert writes each record before it
    // is indexed, and pages of the chunk not reached yet stay untouched.
    const unsigned chunk = ChunkPlace(m_count, kFirstChunkBits).first;
    if (!m_chunks[chunk])
        m_chunks[chunk] = static_cast<Record*>(::operator new(sizeof(Record) << (kFirstChunkBits + chunk)));
}

void CustomTableItemStore::ItemIndex::Insert(const CAnalyzerStrList* list, CAnalyzerStrNode* node)
{
    const std::uint32_t number = m_count;
    new (&At(number)) Record{list, node};
    const std::uint32_t tag = TagOf(list, node->key);
    FreeOpenSlot(m_slots, tag, [](std::uint64_t slot) { return slot != 0; }) =
        std::uint64_t{tag} << 32 | (std::uint64_t{number} + 1);
    ++m_count;
}

void CustomTableItemStore::ItemIndex::Clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    for (Record*& chunk : m_chunks) {
        ::operator delete(chunk);
        chunk = nullptr;
    }
    m_count = 0;
}

CustomPooledText* CustomTableItemStore::PoolEntry(std::string_view key, CAnalyzerMemoryManager& arena)
{
    const std::size_t hash = HashText(key);
    if (CustomPooledText* found = m_keyPool.Find(key, hash))
        return found;
    m_keyPool.MakeRoom();
    // The entry with its text (and the text's NUL) right behind it.
    // Keys come from log lines of a few kilobytes; the size is kept in 32 bits.
    if (key.size() > UINT32_MAX)
        throw std::length_error("a custom table key of 4 GiB or more");
    void* memory = arena.Alloc(sizeof(CustomPooledText) + key.size() + 1, alignof(CustomPooledText));
    auto* entry = ::new (memory) CustomPooledText;
    char* copy = reinterpret_cast<char*>(entry + 1);
    if (!key.empty())
        std::memcpy(copy, key.data(), key.size());
    copy[key.size()] = '\0';
    entry->text = copy;
    entry->size = static_cast<std::uint32_t>(key.size());
    m_keyPool.Insert(entry, hash);
    return entry;
}

void CustomTableItemStore::LinkPending() const
{
    m_deferLinks = false;
    if (m_pendingLinks.empty())
        return;
    // By list, and in a list descending, so that each node goes to the
    // front of the nodes linked before it, where the insert finds its place
    // without comparing down the list.
    if (m_pendingLinks.size() >= m_keyPool.Count()) {
        // Most keys wait in several lists (one per day): the pool's texts are
        // put in order once and each pending item goes by its text's rank,
        // which spares the sort a text compare for every pair it compares.
        // The lists first, by address alone; then each list's items by rank,
        // read once per item into a buffer the sort runs over.
        RankPooledTexts();
        std::sort(m_pendingLinks.begin(), m_pendingLinks.end(), [](const PendingLink& a, const PendingLink& b) {
            return std::less<const CAnalyzerStrList*>()(a.list, b.list);
        });
        std::vector<std::pair<std::uint32_t, CAnalyzerStrNode*>> ranked;
        for (auto run = m_pendingLinks.begin(); run != m_pendingLinks.end();) {
            auto end = run;
            ranked.clear();
            for (; end != m_pendingLinks.end() && end->list == run->list; ++end)
                ranked.emplace_back(EntryOfPooledText(end->node->key).rank, end->node);
            std::sort(ranked.begin(), ranked.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            for (std::size_t i = 0; i < ranked.size(); ++i)
                run[static_cast<std::ptrdiff_t>(i)].node = ranked[i].second;
            run = end;
        }
    } else {
        std::sort(m_pendingLinks.begin(), m_pendingLinks.end(), [](const PendingLink& a, const PendingLink& b) {
            if (a.list != b.list)
                return std::less<const CAnalyzerStrList*>()(a.list, b.list);
            return CAnalyzerStrNode::CompareKeys(*a.node, *b.node) > 0;
        });
    }
    m_linked.clear();
    // Runs whose list was empty end up holding the list's nodes: they are
    // gathered at the front, each turned round into key order.
    std::size_t linked = 0;
    std::size_t kept = 0;
    try {
        while (linked < m_pendingLinks.size()) {
            const std::size_t start = linked;
            CAnalyzerStrList* list = m_pendingLinks[start].list;
            const bool wasEmpty = list->itemCount == 0;
            for (; linked < m_pendingLinks.size() && m_pendingLinks[linked].list == list; ++linked)
                list->Add(m_pendingLinks[linked].node);
            if (!wasEmpty)
                continue;
            const auto first = m_pendingLinks.begin() + static_cast<std::ptrdiff_t>(start);
            const auto last = m_pendingLinks.begin() + static_cast<std::ptrdiff_t>(linked);
            std::reverse(first, last);
            if (start != kept)
                std::copy(first, last, m_pendingLinks.begin() + static_cast<std::ptrdiff_t>(kept));
            kept += linked - start;
        }
    } catch (...) {
        // Add links the node before it can throw; what was linked before it
        // and kept at the front is dropped with it.
        m_pendingLinks.erase(m_pendingLinks.begin(),
                             m_pendingLinks.begin() + static_cast<std::ptrdiff_t>(linked) + 1);
        throw;
    }
    m_pendingLinks.resize(kept);
    m_linked.swap(m_pendingLinks);
    m_pendingLinks.clear();
}

const CustomTableItemStore::PendingLink* CustomTableItemStore::LinkedInOrder(const CAnalyzerStrList& list,
                                                                             std::size_t& count) const
{
    count = 0;
    // Items waiting to be linked may belong to the list.
    if (!m_pendingLinks.empty())
        return nullptr;
    const std::less<const CAnalyzerStrList*> before;
    const auto first = std::lower_bound(m_linked.begin(), m_linked.end(), &list,
                                        [&](const PendingLink& link, const CAnalyzerStrList* l) { return before(link.list, l); });
    const auto last = std::upper_bound(first, m_linked.end(), &list,
                                       [&](const CAnalyzerStrList* l, const PendingLink& link) { return before(l, link.list); });
    count = static_cast<std::size_t>(last - first);
    // A node linked since (not waiting: links were not deferred) makes the
    // list longer than its run.
    if (count == 0 || count != list.itemCount)
        return nullptr;
    return &*first;
}

// The first eight bytes of a text as a number that orders as strcmp orders
// them (the bytes past the text's end count as zero).
static std::uint64_t TextPrefix(const CustomPooledText& entry)
{
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < entry.size ? static_cast<unsigned char>(entry.text[i]) : 0u);
    return prefix;
}

void CustomTableItemStore::RankPooledTexts() const
{
    // Sorted by their first bytes, the texts need a compare only where
    // those agree.
    std::vector<std::pair<std::uint64_t, CustomPooledText*>> entries;
    entries.reserve(m_keyPool.Count());
    m_keyPool.ForEach([&entries](CustomPooledText& entry) { entries.emplace_back(TextPrefix(entry), &entry); });
    const auto before = [](const std::pair<std::uint64_t, CustomPooledText*>& a,
                           const std::pair<std::uint64_t, CustomPooledText*>& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return HListCompareText(a.second->text, b.second->text) < 0;
    };
    std::sort(entries.begin(), entries.end(), before);
    // Texts are distinct, so no two share a rank unless the compare cannot
    // tell them apart (a NUL inside).
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && before(entries[i - 1], entries[i]))
            ++rank;
        entries[i].second->rank = rank;
    }
}

void CustomTableItemStore::Clear()
{
    // Nodes not linked yet go with the lists: run their destructors in
    // place as the lists do for theirs (a grouped node owns an inner list).
    for (const PendingLink& pending : m_pendingLinks)
        pending.node->~CAnalyzerStrNode();
    m_pendingLinks.clear();
    m_linked.clear();
    m_deferLinks = false;
    // A later list may be made at the address of one freed here.
    m_keyPool.ForEach([](CustomPooledText& entry) {
        entry.lastList = nullptr;
        entry.lastItem = CustomTableItem{};
    });
    m_index.Clear();
}

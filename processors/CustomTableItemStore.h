#pragma once

// The items of a custom table's lists and the key texts they are found by.
// Every distinct key text has one pool entry (an arena copy), so equal keys
// are equal pointers; the items are indexed by (list, pooled text), so
// finding an item costs two hash look-ups instead of a string-compared walk
// down the sorted list. While visits are counted, new items wait unlinked
// and are linked into their sorted lists together when a list is next read:
// a table of a log with many distinct keys adds an item for most hits, and
// one sort costs far fewer key compares than an ordered insert for each.

#include "foundation/StrNode.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

class CAnalyzerMemoryManager;

// One item of a list: its node and the node's value part (the same object,
// seen as its CCustomDataNode).
struct CustomTableItem {
    CAnalyzerStrNode* node = nullptr;
    CCustomDataNode* data = nullptr;
};

// A distinct key text of a table: its arena copy, and the item it was last
// found as in the list last asked (most look-ups ask the same day list
// again, and then need no hashing at all).
struct CustomPooledText {
    const char* text = nullptr;
    std::uint32_t size = 0;
    // The text's place among the pool's texts in key order, while the
    // store links its pending items (see LinkPending).
    std::uint32_t rank = 0;
    const CAnalyzerStrList* lastList = nullptr;
    CustomTableItem lastItem;
    std::string_view View() const { return std::string_view(text, size); }
};

class CustomTableItemStore {
public:
    // The pool entry of a key text, copied into the arena when it is new.
    CustomPooledText* PoolEntry(std::string_view key, CAnalyzerMemoryManager& arena);
    // The pool entry whose text this is: the key of every item of the store
    // (its node's key), which is its entry's text, lying right behind it.
    static const CustomPooledText& EntryOfPooledText(const char* pooled)
    {
        const auto* entry = std::launder(reinterpret_cast<const CustomPooledText*>(pooled - sizeof(CustomPooledText)));
        assert(entry->text == pooled);
        return *entry;
    }

    // The item of the key in the list: the one it was last found as, the
    // indexed one, or a new one that make() returns (its key set here).
    template <class MakeItem>
    CustomTableItem FindOrAdd(CAnalyzerStrList* list, CustomPooledText* key, MakeItem&& make);

    // New items wait unlinked from now until LinkPending.
    void DeferLinks() { m_deferLinks = true; }
    // Links the items added since the lists were last read; every reader of
    // the lists calls it first.
    void LinkPending() const;
    // An item waiting to be linked into its list, or one linked.
    struct PendingLink {
        CAnalyzerStrList* list;
        CAnalyzerStrNode* node;
    };
    // The nodes of a list in key order, when the last LinkPending that
    // linked anything filled the list from empty, nothing joined it since
    // and nothing waits (count set to their number); null otherwise. A
    // reader that walks a long list whose nodes lie scattered can then
    // fetch ahead.
    const PendingLink* LinkedInOrder(const CAnalyzerStrList& list, std::size_t& count) const;
    // Forgets every item (before the lists are emptied): the nodes not
    // linked yet are destroyed in place, as the lists do with theirs.
    void Clear();

private:
    // The pool's entries by text: open addressing over a power-of-two
    // table, at most three quarters full. A slot keeps 32 bits of the
    // text's hash (which also place it) and the text's size, so a probe
    // reads an entry only when both agree. An entry and its text lie
    // together in the arena: a look-up that finds its text touches one
    // place besides its slot.
    class KeyPool {
    public:
        CustomPooledText* Find(std::string_view text, std::size_t hash) const;
        // Room for one more entry (may throw; Insert does not).
        void MakeRoom();
        void Insert(CustomPooledText* entry, std::size_t hash);
        template <class Visit>
        void ForEach(Visit&& visit) const
        {
            for (const Slot& slot : m_slots)
                if (slot.entry)
                    visit(*slot.entry);
        }
        std::size_t Count() const { return m_count; }

    private:
        struct Slot {
            CustomPooledText* entry = nullptr;  // null for a free slot
            std::uint32_t tag = 0;              // the hash's low 32 bits
            std::uint32_t size = 0;             // the text's size, or ~0 past 32 bits
        };
        static std::uint32_t SizeTag(std::size_t size)
        {
            return size < 0xFFFFFFFFu ? static_cast<std::uint32_t>(size) : 0xFFFFFFFFu;
        }
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
    // The items by (list, pooled key). The items lie in one array that
    // grows by chunks, so an item never moves and regrowing copies no item;
    // the index over them is open addressing over a power-of-two table of
    // 8-byte slots (32 hash bits and the item's number), at most three
    // quarters full. An item costs 16 bytes plus 11-21 of slots (a table of
    // a log with many distinct keys adds an item for most hits); its value
    // part is worked out from its node when it is found.
    class ItemIndex {
    public:
        ItemIndex() = default;
        ~ItemIndex();
        ItemIndex(const ItemIndex&) = delete;
        ItemIndex& operator=(const ItemIndex&) = delete;

        // The item's node, null when the list holds no item of the key. The
        // key is the node's own (set before the item is inserted).
        CAnalyzerStrNode* Find(const CAnalyzerStrList* list, const char* key) const;
        // Room for one more item (may throw); Insert needs it and does not.
        void MakeRoom();
        void Insert(const CAnalyzerStrList* list, CAnalyzerStrNode* node);
        void Clear();

    private:
        struct Record {
            const CAnalyzerStrList* list;
            CAnalyzerStrNode* node;
        };
        // Chunk k holds kFirstChunk << k records, so a number's chunk is
        // found from its bit width and the array never needs moving.
        static constexpr std::uint32_t kFirstChunkBits = 8;
        static constexpr std::size_t kChunks = 33 - kFirstChunkBits;
        static std::uint32_t TagOf(const CAnalyzerStrList* list, const char* key);
        Record& At(std::uint32_t number) const;

        // A used slot is tag << 32 | (number + 1); a free slot is 0.
        std::vector<std::uint64_t> m_slots;
        Record* m_chunks[kChunks] = {};
        std::uint32_t m_count = 0;
    };

    // Sets every pool entry's rank to its text's place in key order.
    void RankPooledTexts() const;

    KeyPool m_keyPool;
    ItemIndex m_index;
    mutable std::vector<PendingLink> m_pendingLinks;
    // The nodes the last LinkPending linked into lists that were empty, by
    // list, each list's in key order (see LinkedInOrder); its memory goes
    // back to m_pendingLinks when items wait again.
    mutable std::vector<PendingLink> m_linked;
    mutable bool m_deferLinks = false;
};

template <class MakeItem>
CustomTableItem CustomTableItemStore::FindOrAdd(CAnalyzerStrList* list, CustomPooledText* key, MakeItem&& make)
{
    if (!list)
        return CustomTableItem{};
    if (key->lastList == list)
        return key->lastItem;
    const char* pooled = key->text;
    if (CAnalyzerStrNode* found = m_index.Find(list, pooled)) {
        key->lastList = list;
        key->lastItem = CustomTableItem{found, dynamic_cast<CCustomDataNode*>(found)};
        return key->lastItem;
    }
    // Room first: once the node exists nothing throws before it is in the
    // index, so it is never listed (or waiting) without being indexed.
    m_index.MakeRoom();
    if (m_deferLinks && m_pendingLinks.size() == m_pendingLinks.capacity()) {
        // The lists are filled again: the memory of the last links serves.
        if (m_pendingLinks.empty() && m_linked.capacity() > m_pendingLinks.capacity()) {
            m_linked.clear();
            m_pendingLinks.swap(m_linked);
        }
        if (m_pendingLinks.size() == m_pendingLinks.capacity())
            m_pendingLinks.reserve(m_pendingLinks.empty() ? 256 : m_pendingLinks.size() * 2);
    }
    const CustomTableItem item = make();
    item.node->key = pooled;
    m_index.Insert(list, item.node);
    if (m_deferLinks)
        m_pendingLinks.push_back(PendingLink{list, item.node});
    else
        list->Add(item.node);  // links the node before it can throw
    key->lastList = list;
    key->lastItem = item;
    return item;
}

// The item store of the custom tables: one pool entry per distinct key text,
// items found by (list, key), and items added while links are deferred
// joining their sorted lists only when the lists are read.

#include "processors/CustomTableItemStore.h"

#include "foundation/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Keys(const CAnalyzerStrList& list)
{
    std::vector<std::string> keys;
    for (const CAnalyzerStrNode* node = list.First(); node; node = node->next)
        keys.emplace_back(node->key);
    return keys;
}

struct Store : ::testing::Test {
    CAnalyzerMemoryManager arena;
    CustomTableItemStore store;
    int made = 0;

    CustomTableItem Item(CAnalyzerStrList& list, const std::string& key)
    {
        return store.FindOrAdd(&list, store.PoolEntry(key, arena), [&] {
            ++made;
            auto* node = new (arena) CCustomTableNode(1, arena, nullptr);
            return CustomTableItem{node, node};
        });
    }
};

TEST_F(Store, EqualTextsShareOnePoolEntry)
{
    // Texts that differ only past a NUL or in length are different keys.
    const std::string withNul("a\0b", 3);
    CustomPooledText* a = store.PoolEntry("a", arena);
    EXPECT_EQ(store.PoolEntry(std::string("a"), arena), a);
    EXPECT_NE(store.PoolEntry(withNul, arena), a);
    EXPECT_EQ(store.PoolEntry(withNul, arena)->View(), withNul);
    EXPECT_NE(store.PoolEntry("ab", arena), a);
    EXPECT_EQ(a->View(), "a");
}

TEST_F(Store, PooledTextsKeepTheirBytesAcrossRegrowth)
{
    // Texts of the lengths the comparisons treat apart (word by word up to
    // 16 bytes, whole copies past that), enough of them to regrow the pool
    // many times: each text is found again as its own entry with its bytes
    // and a NUL behind them, and a text never answers for another of its
    // length.
    const std::size_t lengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 64, 300};
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i)
        for (std::size_t length : lengths) {
            std::string text = std::to_string(i) + "/" + std::to_string(length);
            text.resize(length, 'x');
            if (length > 4)
                text[length - 1] = static_cast<char>('a' + i % 26);
            texts.push_back(text);
        }
    std::vector<CustomPooledText*> entries;
    for (const std::string& text : texts)
        entries.push_back(store.PoolEntry(text, arena));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CustomPooledText* again = store.PoolEntry(texts[i], arena);
        ASSERT_EQ(again, entries[i]) << i;
        EXPECT_EQ(again->View(), texts[i]);
        EXPECT_EQ(again->text[again->size], '\0');
    }
}

TEST_F(Store, ItemsAreFoundByListAndKey)
{
    CAnalyzerStrList first, second;
    const CustomTableItem one = Item(first, "x");
    EXPECT_EQ(Item(first, "x").node, one.node);
    const CustomTableItem other = Item(second, "x");
    EXPECT_NE(other.node, one.node);
    // Asked in turn, the key's last item no longer answers: the index does.
    EXPECT_EQ(Item(first, "x").node, one.node);
    EXPECT_EQ(Item(second, "x").node, other.node);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(Keys(first), std::vector<std::string>{"x"});
    EXPECT_EQ(first.itemCount, 1u);
    EXPECT_EQ(store.FindOrAdd(nullptr, store.PoolEntry("x", arena), [] { return CustomTableItem{}; }).node, nullptr);
}

TEST_F(Store, DeferredItemsAreLinkedInOrderWhenRead)
{
    CAnalyzerStrList first, second;
    store.DeferLinks();
    for (const char* key : {"m", "c", "x", "a", "c"})
        Item(first, key);
    Item(second, "b");
    EXPECT_EQ(first.First(), nullptr);
    store.LinkPending();
    EXPECT_EQ(Keys(first), (std::vector<std::string>{"a", "c", "m", "x"}));
    EXPECT_EQ(first.itemCount, 4u);
    EXPECT_EQ(Keys(second), std::vector<std::string>{"b"});
    // Links are no longer deferred: a new item joins its list at once.
    Item(first, "b");
    EXPECT_EQ(Keys(first), (std::vector<std::string>{"a", "b", "c", "m", "x"}));
}

TEST_F(Store, DeferredItemsSortAsTheListsCompareKeys)
{
    // Keys alike in their first eight bytes or shorter than that, and bytes
    // past 0x7F (which sort after ASCII): linked together later, they end
    // in the order the list gives them when added one by one.
    const std::vector<std::string> keys = {
        "prefix12b", "prefix12a", "prefix12", "prefix1", "prefix12345678z", "prefix12345678a", "\xc3\xa9t\xc3\xa9",
        "zz", "prefix1\xff", "", "p", "prefix12345678", "abcdefgh", "abcdefg", "abcdefgi"};
    CAnalyzerStrList direct;
    for (const std::string& key : keys)
        Item(direct, key);
    // Linked by the texts' ranks when as many items wait as the pool holds
    // texts, one compare at a time when far fewer do (a pool grown large);
    // the waiting items of several lists interleaved either way.
    for (const int poolGrowth : {0, 200}) {
        for (int i = 0; i < poolGrowth; ++i)
            store.PoolEntry("other" + std::to_string(i), arena);
        CAnalyzerStrList deferred[2];
        store.DeferLinks();
        for (std::size_t k = 0; k < keys.size(); ++k) {
            Item(deferred[0], keys[k]);
            Item(deferred[1], keys[keys.size() - 1 - k]);
        }
        store.LinkPending();
        for (const CAnalyzerStrList& list : deferred) {
            EXPECT_EQ(Keys(list), Keys(direct)) << poolGrowth;
            EXPECT_EQ(Keys(list).front(), "");
            EXPECT_EQ(Keys(list).back(), "\xc3\xa9t\xc3\xa9");
        }
        store.Clear();
        for (CAnalyzerStrList& list : deferred)
            list.RemoveAll();
    }
}

TEST_F(Store, ListsFilledFromEmptyKnowTheirNodesInOrder)
{
    // The nodes of a list that one link filled from empty come back in key
    // order; a list that held items before, one that an item joined since
    // and every list after the store is cleared have none to give.
    std::vector<std::string> (*const inOrder)(const CustomTableItemStore&, const CAnalyzerStrList&) =
        [](const CustomTableItemStore& items, const CAnalyzerStrList& list) {
            std::vector<std::string> keys;
            std::size_t count = 0;
            if (const CustomTableItemStore::PendingLink* linked = items.LinkedInOrder(list, count))
                for (std::size_t i = 0; i < count; ++i)
                    keys.emplace_back(linked[i].node->key);
            return keys;
        };
    CAnalyzerStrList filled, older, joined, untouched;
    Item(older, "k");
    store.DeferLinks();
    for (const char* key : {"m", "c", "x", "a", "c"}) {
        Item(filled, key);
        Item(older, key);
        Item(joined, key);
    }
    store.LinkPending();
    const std::vector<std::string> sorted = {"a", "c", "m", "x"};
    EXPECT_EQ(inOrder(store, filled), sorted);
    EXPECT_EQ(Keys(filled), sorted);
    EXPECT_TRUE(inOrder(store, older).empty());
    EXPECT_EQ(Keys(older), (std::vector<std::string>{"a", "c", "k", "m", "x"}));
    EXPECT_EQ(inOrder(store, joined), sorted);
    EXPECT_TRUE(inOrder(store, untouched).empty());
    // Links are no longer deferred: "b" joins its list at once.
    Item(joined, "b");
    EXPECT_TRUE(inOrder(store, joined).empty());
    EXPECT_EQ(inOrder(store, filled), sorted);
    // Reading the lists again links nothing new and keeps what is known.
    store.LinkPending();
    EXPECT_EQ(inOrder(store, filled), sorted);
    // Items waiting again take the links' memory: nothing is known until
    // they are linked, and then only of the lists they filled from empty.
    CAnalyzerStrList later;
    store.DeferLinks();
    Item(later, "z");
    Item(filled, "zz");
    EXPECT_TRUE(inOrder(store, filled).empty());
    store.LinkPending();
    EXPECT_EQ(inOrder(store, later), std::vector<std::string>{"z"});
    EXPECT_TRUE(inOrder(store, filled).empty());
    store.Clear();
    EXPECT_TRUE(inOrder(store, later).empty());
}

TEST_F(Store, ManyItemsStayFoundAcrossRegrowth)
{
    // Enough items over several lists to regrow the index many times and
    // fill several chunks of the item array: each key is found again in its
    // own list as the node it was made as, and never in another list.
    CAnalyzerStrList lists[3];
    std::vector<CAnalyzerStrNode*> nodes;
    const int keys = 3000;
    for (int i = 0; i < keys; ++i)
        for (CAnalyzerStrList& list : lists)
            nodes.push_back(Item(list, "k" + std::to_string(i)).node);
    EXPECT_EQ(made, 3 * keys);
    // Asked in reverse so no key's last item answers for it.
    for (int i = keys - 1; i >= 0; --i)
        for (int l = 2; l >= 0; --l) {
            const CustomTableItem found = Item(lists[l], "k" + std::to_string(i));
            ASSERT_EQ(found.node, nodes[static_cast<std::size_t>(i * 3 + l)]) << i << " " << l;
            EXPECT_EQ(found.data, static_cast<CCustomDataNode*>(static_cast<CCustomTableNode*>(found.node)));
        }
    EXPECT_EQ(made, 3 * keys);
    EXPECT_EQ(lists[1].itemCount, static_cast<std::size_t>(keys));
}

TEST_F(Store, ClearForgetsItemsAndDestroysUnlinkedOnes)
{
    CAnalyzerStrList list;
    Item(list, "kept");
    store.DeferLinks();
    Item(list, "waiting");
    store.Clear();
    list.RemoveAll();
    // Nothing waits to be linked into the emptied list, and the keys are
    // asked again as new items.
    store.LinkPending();
    EXPECT_EQ(list.First(), nullptr);
    const int before = made;
    Item(list, "kept");
    EXPECT_EQ(made, before + 1);
    EXPECT_EQ(Keys(list), std::vector<std::string>{"kept"});
}

} // namespace

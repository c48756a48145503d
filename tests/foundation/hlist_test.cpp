/*
 * Checks a sorted linked list that carries a page index above its items. The tests look at it from
 * two sides: walking the next links gives the order of the items, while CheckIndex and the leaf
 * pages show whether the index agrees with that chain. A long random run against a standard
 * container covers mixed use, and small fixed cases pin the page sizes at which pages split and
 * merge. The numeric tests take their items from a Pool, which is declared ahead of the list and
 * told apart from it by SetOwnsItems(false), so the items outlive the list.
 */
#include "foundation/HList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Only key takes part in the ordering. The id tells items with equal keys apart, so a test can see
// which of several duplicates was found or how they are ordered.
struct NumItem : HListSimpleNode<NumItem>
{
    std::uint32_t key = 0;
    int id = 0;
    NumItem() = default;
    NumItem(std::uint32_t k, int i) : key(k), id(i) {}
};
using NumList = HList<NumItem, HListNumberKey<NumItem, std::uint32_t, &NumItem::key>>;

struct TextItem : HListSimpleNode<TextItem>
{
    // Borrowed pointer: the text has to stay alive and unchanged while the item is linked. The
    // tests point it at string literals.
    const char* key = nullptr;
};
using TextList = HList<TextItem, HListTextKey<TextItem, &TextItem::key>>;

// Items owned by the test, so lists built over them must not delete them.
struct Pool
{
    std::vector<std::unique_ptr<NumItem>> items;
    // Ids are given out in order of creation from 0, because the size is read before the new item
    // is pushed. Holding the items through unique_ptr keeps their addresses fixed when the vector
    // grows, which the links between items depend on.
    NumItem* Make(std::uint32_t key)
    {
        items.push_back(std::make_unique<NumItem>(key, int(items.size())));
        return items.back().get();
    }
};

// Follows the next links alone and never asks the index, so a fault in the chain shows up even
// when lookups still work.
std::vector<int> WalkIds(const NumList& list)
{
    std::vector<int> ids;
    for (const NumItem* item = list.First(); item; item = item->next)
        ids.push_back(item->id);
    return ids;
}

std::vector<std::uint32_t> WalkKeys(const NumList& list)
{
    std::vector<std::uint32_t> keys;
    for (const NumItem* item = list.First(); item; item = item->next)
        keys.push_back(item->key);
    return keys;
}

// Randomised comparison with std::multimap, which also keeps equal keys in
// insertion order. Items are inserted, found and removed (by identity, among
// duplicates) while the page index is checked along the way.
void RunDifferential(int order, std::uint32_t seed)
{
    constexpr int kOperations = 100000;
    constexpr std::uint32_t kKeyRange = 20000;  // about five items per key
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::uint32_t> keyDist(0, kKeyRange - 1);
    std::uniform_int_distribution<int> opDist(0, 99);

    using Model = std::multimap<std::uint32_t, int, std::function<bool(std::uint32_t, std::uint32_t)>>;
    // The direction is known only at run time. Wrapping both comparators in std::function gives
    // the model one type for either order; a nonzero order means descending.
    Model model(order ? std::function<bool(std::uint32_t, std::uint32_t)>(std::greater<>())
                      : std::function<bool(std::uint32_t, std::uint32_t)>(std::less<>()));

    Pool pool;
    std::vector<NumItem*> live;
    NumList list;
    list.SetOrder(order);
    list.SetOwnsItems(false);

    // An ASSERT inside a lambda returns from the lambda only. A mismatch is recorded as a failure,
    // but the operations after it still run.
    auto compareWalk = [&] {
        std::vector<int> expected;
        for (const auto& [key, id] : model)
            expected.push_back(id);
        ASSERT_EQ(WalkIds(list), expected);
        ASSERT_EQ(list.CheckIndex(), "");
    };

    for (int op = 0; op < kOperations; ++op) {
        const int what = opDist(rng);
        // Of 100 draws about 55 insert, 25 find and 20 remove, so the list grows by roughly 35
        // items per 100 operations and ends near 35,000. An empty list forces an insert, which
        // also keeps live.size() - 1 below from wrapping round.
        if (what < 55 || live.empty()) {
            NumItem* item = pool.Make(keyDist(rng));
            ASSERT_TRUE(list.Insert(item));
            model.emplace(item->key, item->id);
            live.push_back(item);
        } else if (what < 80) {
            // The probe is never linked; it only carries a key. Its id of -1 matches no pool item,
            // so a result cannot be confused with the probe.
            const NumItem probe(keyDist(rng), -1);
            const NumItem* found = list.Find(probe);
            const auto it = model.find(probe.key);
            if (it == model.end()) {
                ASSERT_EQ(found, nullptr);
            } else {
                // The earliest inserted of the equal keys still present.
                ASSERT_NE(found, nullptr);
                // multimap::find may return any of the equal elements, so the first one has to be
                // taken from lower_bound.
                ASSERT_EQ(found->id, model.lower_bound(probe.key)->second);
            }
        } else {
            const std::size_t index = std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng);
            NumItem* item = live[index];
            ASSERT_TRUE(list.Remove(item));
            // Removal clears the link of the item. The second Remove has to fail even while other
            // items with the same key are still in the list, which shows that the match is by
            // identity.
            ASSERT_EQ(item->next, nullptr);
            ASSERT_FALSE(list.Remove(item));
            auto range = model.equal_range(item->key);
            // The model knows nothing of item addresses, so the same entry is picked by its id
            // within the range of equal keys.
            auto hit = std::find_if(range.first, range.second, [&](const auto& e) { return e.second == item->id; });
            ASSERT_NE(hit, range.second);
            model.erase(hit);
            // Overwriting the slot with the last element and shrinking avoids moving the rest. The
            // order of live has no meaning, and index being the last slot does no harm.
            live[index] = live.back();
            live.pop_back();
        }
        // A comparison walks the whole list, so it runs only at 20 of the 100,000 operations, the
        // first included.
        if (op % 5000 == 0)
            compareWalk();
    }
    compareWalk();

    // Drain in random order down to an empty list.
    std::shuffle(live.begin(), live.end(), rng);
    // Shrinking from tens of thousands of items to none takes the index through its merges down to
    // a single page, which the mixed phase, growing on balance, does not do.
    for (std::size_t i = 0; i < live.size(); ++i) {
        ASSERT_TRUE(list.Remove(live[i]));
        if (i % 2000 == 0) {
            ASSERT_EQ(list.CheckIndex(), "");
        }
    }
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.CheckIndex(), "");
}

TEST(HList, MatchesMultimapAscending)
{
    RunDifferential(0, 20261214);
}

TEST(HList, MatchesMultimapDescending)
{
    RunDifferential(1, 7);
}

TEST(HList, InsertOrdersGiveTheSameWalkAndNeverReachSplitCounts)
{
    // Keys run from 1 to 1000, which leaves 0 and 1001 as absent neighbours just outside both ends
    // for the failed lookups below.
    std::vector<std::uint32_t> ascending(1000);
    std::iota(ascending.begin(), ascending.end(), 1u);
    std::vector<std::uint32_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::uint32_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));

    for (const auto* keys : {&ascending, &descending, &shuffled}) {
        Pool pool;
        NumList list;
        list.SetOwnsItems(false);
        for (std::uint32_t key : *keys) {
            list.Insert(pool.Make(key));
            // The tests pass true only at points where no page is expected to hold as many entries
            // as would split it. After a merge they call CheckIndex without it, since a merged
            // page may be larger for a while.
            ASSERT_EQ(list.CheckIndex(true), "");
        }
        EXPECT_EQ(WalkKeys(list), ascending);
        for (std::uint32_t key : ascending) {
            const NumItem* found = list.Find(NumItem(key, -1));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->key, key);
        }
        EXPECT_EQ(list.Find(NumItem(0, -1)), nullptr);
        EXPECT_EQ(list.Find(NumItem(1001, -1)), nullptr);
    }
}

TEST(HList, LeafSplitAtThirtyLeavesFifteenOnEachSide)
{
    Pool pool;
    NumList list;
    list.SetOwnsItems(false);
    // Keys 0 to 28 make 29 items, one short of the count at which a leaf splits, so there is still
    // a single page.
    for (std::uint32_t key = 0; key < 29; ++key)
        list.Insert(pool.Make(key));
    const auto* leaf = list.FirstLeafPage();
    EXPECT_EQ(leaf->count, 29u);
    EXPECT_EQ(leaf->nextPage, nullptr);

    list.Insert(pool.Make(29));
    leaf = list.FirstLeafPage();
    ASSERT_NE(leaf->nextPage, nullptr);
    EXPECT_EQ(leaf->count, 15u);
    EXPECT_EQ(leaf->nextPage->count, 15u);
    EXPECT_EQ(leaf->nextPage->firstItem->key, 15u);
    // Splitting the only leaf creates a page above it, with one entry for each half. Keys 0 to 14
    // stay on the left and the right half starts at 15.
    ASSERT_NE(leaf->parent, nullptr);
    EXPECT_EQ(leaf->parent->count, 2u);
    EXPECT_EQ(list.CheckIndex(true), "");
}

TEST(HList, MergedPageMayBeOversizedUntilTheNextInsertSplitsIt)
{
    Pool pool;
    NumList list;
    list.SetOwnsItems(false);
    std::vector<NumItem*> items;
    for (std::uint32_t i = 0; i < 60; ++i) {
        items.push_back(pool.Make(i * 10));
        list.Insert(items.back());
    }
    // Sixty ascending inserts split the last leaf each time it reaches 30, giving four leaves of
    // 15. The first holds keys 0 to 140 and the second 150 to 290. The pointer is used to the end
    // of the test, which works because the first page is the one that absorbs its neighbour.
    const auto* first = list.FirstLeafPage();
    ASSERT_EQ(first->count, 15u);
    ASSERT_EQ(first->nextPage->count, 15u);
    for (std::uint32_t key = 151; key < 165; ++key)
        list.Insert(pool.Make(key));
    // The 14 keys 151 to 164 fall between 150 and 170 and so all land in the second page: 15 + 14
    // = 29, the largest count that does not split.
    ASSERT_EQ(first->nextPage->count, 29u);

    // The first page falls below 10 items and absorbs its neighbour whole.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(list.Remove(items[std::size_t(i)]));
    // 15 - 6 leaves 9 items, below the limit of 10, and 9 + 29 = 38. The merge does not split the
    // result, though 38 is above the normal limit.
    EXPECT_EQ(first->count, 38u);
    EXPECT_EQ(list.CheckIndex(), "");

    // The next insert into it splits it into halves of its count.
    list.Insert(pool.Make(5));
    // Key 5 sorts before the remaining keys and so enters the first page: 38 + 1 = 39, and the odd
    // item stays in the left half, 20 against 19.
    EXPECT_EQ(first->count, 20u);
    EXPECT_EQ(first->nextPage->count, 19u);
    EXPECT_EQ(list.CheckIndex(true), "");
}

TEST(HList, EqualKeysKeepInsertionOrder)
{
    Pool pool;
    NumList list;
    list.SetOwnsItems(false);
    list.Insert(pool.Make(7));
    NumItem* first = pool.Make(5);
    NumItem* second = pool.Make(5);
    NumItem* third = pool.Make(5);
    list.Insert(first);
    list.Insert(pool.Make(1));
    list.Insert(second);
    list.Insert(third);

    EXPECT_EQ(list.Find(NumItem(5, -1)), first);
    // Ids follow the calls of Make: key 7 is 0, the three fives are 1, 2 and 3, and key 1 is 4.
    // The walk by key therefore reads 4, 1, 2, 3, 0.
    EXPECT_EQ(WalkIds(list), (std::vector<int>{4, 1, 2, 3, 0}));

    // Removing the first of the equals exposes the next one.
    ASSERT_TRUE(list.Remove(first));
    EXPECT_EQ(list.Find(NumItem(5, -1)), second);
}

TEST(HList, SmallestKeyBecomesFirstItemOfEveryPageAbove)
{
    Pool pool;
    NumList list;
    list.SetOwnsItems(false);
    for (std::uint32_t key = 100; key < 2100; ++key)
        list.Insert(pool.Make(key));
    NumItem* smallest = pool.Make(1);
    list.Insert(smallest);
    EXPECT_EQ(list.First(), smallest);
    int levels = 0;
    // Climbs from the first leaf to the root through the parent links. The new smallest item must
    // replace firstItem on each level, and at least three levels are wanted so that a page between
    // leaf and root is covered too.
    for (const auto* page = list.FirstLeafPage(); page; page = page->parent, ++levels)
        EXPECT_EQ(page->firstItem, smallest);
    EXPECT_GE(levels, 3);
    EXPECT_EQ(list.CheckIndex(true), "");
}

TEST(HList, RemovingAStrangerWithAnEqualKeyChangesNothing)
{
    Pool pool;
    NumList list;
    list.SetOwnsItems(false);
    // Keys 0 to 9 occur ten times each, so the stranger with key 3 meets ten equal items, while
    // key 77 meets none. Both have to be refused.
    for (std::uint32_t key = 0; key < 100; ++key)
        list.Insert(pool.Make(key % 10));
    const auto before = WalkIds(list);

    NumItem stranger(3, -1);
    EXPECT_FALSE(list.Remove(&stranger));
    NumItem absent(77, -2);
    EXPECT_FALSE(list.Remove(&absent));
    EXPECT_EQ(WalkIds(list), before);
    EXPECT_EQ(list.CheckIndex(), "");
}

TEST(HList, RemovingEverythingLeavesAnEmptyUsableList)
{
    enum class Way { Front, Back, Random };
    for (Way way : {Way::Front, Way::Back, Way::Random}) {
        Pool pool;
        NumList list;
        list.SetOwnsItems(false);
        std::vector<NumItem*> items;
        for (std::uint32_t key = 0; key < 3000; ++key) {
            // Dividing by 3 gives three items for each key from 0 to 999, so runs of duplicates
            // are taken apart in each of the three removal orders.
            items.push_back(pool.Make(key / 3));
            list.Insert(items.back());
        }
        if (way == Way::Back)
            std::reverse(items.begin(), items.end());
        if (way == Way::Random)
            std::shuffle(items.begin(), items.end(), std::mt19937(11));
        for (std::size_t i = 0; i < items.size(); ++i) {
            ASSERT_TRUE(list.Remove(items[i]));
            if (i % 97 == 0) {
                ASSERT_EQ(list.CheckIndex(), "");
            }
        }
        // An empty list still has one leaf page. The index must have shrunk back to that page,
        // with no parent, no neighbour and no pointer left to a removed item.
        const auto* leaf = list.FirstLeafPage();
        EXPECT_EQ(leaf->count, 0u);
        EXPECT_EQ(leaf->firstItem, nullptr);
        EXPECT_EQ(leaf->nextPage, nullptr);
        EXPECT_EQ(leaf->parent, nullptr);
        EXPECT_EQ(list.CheckIndex(), "");

        list.Insert(pool.Make(42));
        list.Insert(pool.Make(41));
        EXPECT_EQ(WalkKeys(list), (std::vector<std::uint32_t>{41, 42}));
    }
}

TEST(HList, RemoveAllDisposesOwnedItemsAndTheListStaysUsable)
{
    // Static because a member function of a local class cannot use the automatic variables around
    // it. It keeps its value between runs of the test, hence the reset below.
    static int destroyed = 0;
    struct Counted : HListSimpleNode<Counted>
    {
        int key;
        explicit Counted(int k) : key(k) {}
        ~Counted() { ++destroyed; }
        // Only the sign of the result gives the order. The subtraction cannot overflow here
        // because the keys lie between 0 and 500.
        static int CompareKeys(const Counted& a, const Counted& b) { return a.key - b.key; }
    };

    destroyed = 0;
    {
        // SetOwnsItems is not called: this list deletes its items, so they must come from new. The
        // first loop mixes the keys: 7 shares no factor with 500, so key * 7 % 500 yields 0 to 499
        // once each, for example 72 gives 504 % 500 = 4.
        HList<Counted> list;
        for (int key = 0; key < 500; ++key)
            list.Insert(new Counted(key * 7 % 500));
        list.RemoveAll();
        EXPECT_EQ(destroyed, 500);
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(list.CheckIndex(), "");

        for (int key = 0; key < 100; ++key)
            list.Insert(new Counted(100 - key));
        EXPECT_EQ(list.First()->key, 1);
        EXPECT_EQ(list.CheckIndex(true), "");
    }
    // The destructor disposes of what is left.
    EXPECT_EQ(destroyed, 600);
}

TEST(HList, DescendingOrder)
{
    Pool pool;
    NumList list;
    list.SetOwnsItems(false);
    // Set while the list is still empty, because inserts place each item by the order in force.
    list.SetOrder(1);
    for (std::uint32_t key : {3u, 1u, 2u})
        list.Insert(pool.Make(key));
    EXPECT_EQ(WalkKeys(list), (std::vector<std::uint32_t>{3, 2, 1}));
    EXPECT_NE(list.Find(NumItem(2, -1)), nullptr);
    EXPECT_EQ(list.Find(NumItem(4, -1)), nullptr);
    EXPECT_EQ(list.Find(NumItem(0, -1)), nullptr);
}

TEST(HList, TextKeysAreCaseSensitiveUnsignedBytes)
{
    TextItem items[5];
    // The expected walk depends on comparing bytes as unsigned: 0xC3 counts as 195 and follows the
    // letters, while as a signed char it would be -61 and come first.
    const char* keys[] = {"a", "A", "\xC3\xA9t\xC3\xA9", "B", "ab"};
    TextList list;
    list.SetOwnsItems(false);
    for (int i = 0; i < 5; ++i) {
        items[i].key = keys[i];
        list.Insert(&items[i]);
    }
    std::vector<std::string> walk;
    for (const TextItem* item = list.First(); item; item = item->next)
        walk.push_back(item->key);
    // Bytes above 0x7F sort after ASCII.
    EXPECT_EQ(walk, (std::vector<std::string>{"A", "B", "a", "ab", "\xC3\xA9t\xC3\xA9"}));

    TextItem probe;
    probe.key = "a";
    EXPECT_EQ(list.Find(probe), &items[0]);
    probe.key = "AB";
    EXPECT_EQ(list.Find(probe), nullptr);
}

TEST(HList, KeyMemberMayLiveInABaseClass)
{
    struct Fields
    {
        std::string name;
        std::uint32_t address = 0;
    };
    // The name and address members belong to Fields, so &Entry::name has the type of a pointer to
    // a member of Fields. The key templates have to accept that for an Entry.
    struct Entry : HListSimpleNode<Entry>, Fields
    {
    };
    Entry entries[3];
    entries[0].name = "b";
    entries[1].name = "a";
    entries[2].name = "c";
    entries[0].address = 2;
    entries[1].address = 3;
    entries[2].address = 1;

    HList<Entry, HListStringKey<Entry, &Entry::name>> byName;
    HList<Entry, HListNumberKey<Entry, std::uint32_t, &Entry::address>> byAddress;
    byName.SetOwnsItems(false);
    byAddress.SetOwnsItems(false);
    for (Entry& entry : entries)
        byName.Insert(&entry);
    EXPECT_EQ(byName.First()->name, "a");
    // An entry has a single next link, so it can be in one list at a time. It must leave byName
    // before it enters byAddress, and as the list does not own the entries, they survive this
    // call.
    byName.RemoveAll();
    for (Entry& entry : entries)
        byAddress.Insert(&entry);
    EXPECT_EQ(byAddress.First()->name, "c");
}

TEST(HListSimple, AppendKeepsOrderAndRemoveAllDisposes)
{
    static int destroyed = 0;
    struct Rule : HListSimpleNode<Rule>
    {
        int id;
        explicit Rule(int i) : id(i) {}
        virtual ~Rule() { ++destroyed; }
    };
    destroyed = 0;
    // This list takes no key: order is simply the order of Append, and it deletes its items on
    // RemoveAll.
    HListSimple<Rule> list;
    EXPECT_TRUE(list.IsEmpty());
    for (int id = 0; id < 5; ++id)
        list.Append(new Rule(id));
    std::vector<int> ids;
    for (const Rule* rule = list.First(); rule; rule = rule->next)
        ids.push_back(rule->id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list.Last()->id, 4);
    list.RemoveAll();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    // Appending after RemoveAll shows that the tail was reset as well; a single item is both first
    // and last.
    list.Append(new Rule(9));
    EXPECT_EQ(list.First(), list.Last());
}

}  // namespace

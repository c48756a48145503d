/*
 * These tests cover the rounding division, the per-day value tables, the sorted node lists with
 * their sorter, and two string helpers. Most nodes and their key texts are placed in an arena, so
 * emptying a list runs destructors but returns no arena memory, and the arena has to outlive the
 * lists that point into it. Lists keep their nodes in bytewise key order; the sorter builds a
 * separate order on top and relies on the item count being right. Destructor runs are counted in
 * one global, which the tests that use it reset first.
 */
#include "foundation/FastString.h"
#include "foundation/StrNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(DivRoundHalfUp64, RoundsHalvesAwayFromZeroWithoutTrapping)
{
    struct Case
    {
        std::int64_t a, b, expected;
    };
    // Halves move away from zero on both sides: 5 / 2 = 2.5 gives 3 and -5 / 2 gives -3. A zero
    // divisor yields 0 instead of a trap, and kMin / -1, whose true result is one above kMax, is
    // held at kMax. kMax is odd, so half of it rounds up to kMax / 2 + 1.
    const Case cases[] = {
        {5, 2, 3},       {4, 3, 1},        {5, 3, 2},        {7, 0, 0},         {0, 5, 0},
        {6, 3, 2},       {-5, 2, -3},      {-4, 3, -1},      {-5, 3, -2},       {5, -3, -2},
        {-5, -2, 3},     {-1, 2, -1},      {1, -2, -1},      {1, 3, 0},         {-1, 3, 0},
        {kMin, -1, kMax}, {kMin, 1, kMin}, {kMin, 2, kMin / 2}, {kMax, 2, kMax / 2 + 1},
        {kMin, kMin, 1}, {1, kMin, 0},     {kMax, kMin, -1}, {kMin, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DivRoundHalfUp64(c.a, c.b), c.expected) << c.a << " / " << c.b;

    // Products beyond 64 bits neither overflow nor wrap.
    EXPECT_EQ(MulDivRoundHalfUp64(kMax, 10000, 10000), kMax);
    // Here the quotient itself leaves the 64-bit range, so it is clamped to the limit on its own
    // side. In the line before, only the product was too large and the result stays exact.
    EXPECT_EQ(MulDivRoundHalfUp64(kMax, 10000, 3), kMax);
    EXPECT_EQ(MulDivRoundHalfUp64(kMin, 10000, 3), kMin);
    EXPECT_EQ(MulDivRoundHalfUp64(kMin, -1, 1), kMax);
}

TEST(DayValueTable, GrowsThroughThePrimeBucketCounts)
{
    CAnalyzerMemoryManager arena;
    DayValueTable table(arena);
    // Level -1 means that no buckets exist yet; the first Add creates level 0 with 2 buckets.
    EXPECT_EQ(table.GetLevel(), -1);
    table.Add(100, 1);
    EXPECT_EQ(table.GetBucketCount(), 2u);
    for (std::uint32_t day = 101; day < 104; ++day)
        table.Add(day, 1);
    EXPECT_EQ(table.GetCount(), 4u);
    EXPECT_EQ(table.GetLevel(), 0);
    // Adding to existing days never grows the table.
    for (std::uint32_t day = 100; day < 104; ++day)
        table.Add(day, 10);
    EXPECT_EQ(table.GetLevel(), 0);
    // The fifth entry moves the table to level 1 with 5 buckets. Growth thus comes when the number
    // of entries reaches the bucket count of the next level, as it does later at 19, 79 and 317.
    table.Add(104, 1);
    EXPECT_EQ(table.GetLevel(), 1);
    EXPECT_EQ(table.GetBucketCount(), 5u);

    // 19 buckets from the 19th entry, 79 from the 79th, 317 from the 317th on.
    std::uint32_t day = 105;
    // day is captured by reference, so successive calls continue with fresh days. After fillTo the
    // variable names the first day not yet in the table.
    auto fillTo = [&](std::uint32_t count) {
        while (table.GetCount() < count)
            table.Add(day++, 1);
    };
    fillTo(18);
    EXPECT_EQ(table.GetBucketCount(), 5u);
    fillTo(19);
    EXPECT_EQ(table.GetBucketCount(), 19u);
    fillTo(78);
    EXPECT_EQ(table.GetBucketCount(), 19u);
    fillTo(79);
    EXPECT_EQ(table.GetBucketCount(), 79u);
    fillTo(317);
    EXPECT_EQ(table.GetBucketCount(), 317u);
    fillTo(3000);
    // Levels 0 to 4 have 2, 5, 19, 79 and 317 buckets. With 3000 entries the table is still at
    // level 4, so the buckets hold chains of more than nine entries on average.
    EXPECT_EQ(table.GetLevel(), 4);

    // Every day is still found with its value, whatever the rehashing did.
    EXPECT_EQ(table.FindSingle(100)->value, 11);
    // Day 100 was added with 1 and then 10, which makes 11; day 104 came after that second pass
    // and holds 1.
    EXPECT_EQ(table.FindSingle(104)->value, 1);
    for (std::uint32_t d = 105; d < day; ++d) {
        const DaySingleEntry* entry = table.FindSingle(d);
        ASSERT_NE(entry, nullptr) << d;
        EXPECT_EQ(entry->value, 1);
    }
    // Days 100 to 3099 make up the 3000 entries, so day is 3100 here and must be absent.
    EXPECT_EQ(table.FindSingle(day), nullptr);
    std::size_t visited = 0;
    table.ForEachSingle([&](const DaySingleEntry&) { ++visited; });
    EXPECT_EQ(visited, table.GetCount());

    table.Free();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetLevel(), -1);
    EXPECT_EQ(table.FindSingle(100), nullptr);
    // A freed table starts over from level -1 and takes new entries.
    table.Add(0xFFFFFFFFu, -5);  // the day key counts as unsigned
    EXPECT_EQ(table.FindSingle(0xFFFFFFFFu)->value, -5);
}

TEST(DayValueTable, TriplesAndRatios)
{
    CAnalyzerMemoryManager arena;
    DayValueTable table(arena);
    // The arguments are the day, the amount and the slot. Slots 0 and 1 take the two operands;
    // slot 2 receives the ratio from ComputeRatios.
    table.AddTriple(1, 1, 0);
    table.AddTriple(1, 3, 1);
    table.AddTriple(2, 2, 0);
    table.AddTriple(2, 3, 1);
    table.AddTriple(3, 5, 0);
    table.AddTriple(4, 9, 3);  // no such value: nothing happens
    EXPECT_EQ(table.FindTriple(4), nullptr);
    // The refused slot 3 did not leave an empty entry for day 4 behind.
    EXPECT_EQ(table.GetCount(), 3u);

    // Each ratio is slot 0 times the scale divided by slot 1, rounded: 1 * 10000 / 3 gives 3333
    // and 2 * 10000 / 3 gives 6667. Day 3 has nothing in slot 1, and the zero divisor gives 0.
    table.ComputeRatios(10000);
    EXPECT_EQ(table.FindTriple(1)->values[2], 3333);
    EXPECT_EQ(table.FindTriple(2)->values[2], 6667);
    EXPECT_EQ(table.FindTriple(3)->values[2], 0);
    EXPECT_EQ(table.FindTriple(3)->values[1], 0);

    // One table holds one form of entry.
    EXPECT_THROW(table.Add(1, 1), std::logic_error);
    DayValueTable single(arena);
    // The first entry settles the form of the table, and the other kind of Add throws from then
    // on.
    single.Add(1, 1);
    EXPECT_THROW(single.AddTriple(1, 1, 0), std::logic_error);
}

// Counts destructor runs, to show that lists destroy arena nodes in place.
int g_destroyedNodes = 0;
struct CountedNode : CAnalyzerStrNode
{
    // The base destructor is virtual, so a list that knows only CAnalyzerStrNode pointers still
    // ends up here.
    ~CountedNode() override { ++g_destroyedNodes; }
};

// Builds a node whose object and key both live in the arena. It must never be passed to plain
// delete, and it is valid only as long as the arena.
CAnalyzerStrNode* MakeNode(CAnalyzerMemoryManager& arena, const char* key, std::int64_t sortValue = 0)
{
    auto* node = new (arena) CAnalyzerStrNode;
    node->SetKey(key, arena);
    node->sortValue = sortValue;
    return node;
}

TEST(AnalyzerStrList, FindUsesAndKeepsItsOneNodeCache)
{
    CAnalyzerMemoryManager arena;
    CAnalyzerStrList list;
    for (const char* key : {"b", "a", "c", "B"})
        list.Add(MakeNode(arena, key));
    EXPECT_EQ(list.itemCount, 4u);

    EXPECT_STREQ(list.First()->key, "B");  // bytewise: upper case first
    // With caching off, a successful Find must leave no remembered node behind.
    EXPECT_EQ(list.Find("b")->key[0], 'b');
    EXPECT_EQ(list.GetLastFound(), nullptr);  // caching is off

    list.SetCaching(true);
    CAnalyzerStrNode* a = list.Find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list.GetLastFound(), a);
    EXPECT_EQ(list.Find("zz"), nullptr);
    EXPECT_EQ(list.GetLastFound(), a);  // an absent text leaves it alone
    EXPECT_EQ(list.Find("a"), a);

    // The removed node is the remembered one, so Remove has to forget it; otherwise the next
    // Find("a") could return a node that is no longer in the list. The caller lowers itemCount
    // itself here, whereas Add raised it.
    ASSERT_TRUE(list.Remove(a));
    --list.itemCount;
    EXPECT_EQ(list.GetLastFound(), nullptr);
    EXPECT_EQ(list.Find("a"), nullptr);

    list.RemoveAll();
    EXPECT_EQ(list.itemCount, 0u);
    EXPECT_TRUE(list.IsEmpty());
    list.Add(MakeNode(arena, "again"));
    EXPECT_NE(list.Find("again"), nullptr);
}

TEST(AnalyzerStrList, NodesAreDestroyedInPlaceAndTheArenaTotalReturnsToZero)
{
    const std::uint64_t start = AnalyzerMemoryTotal();
    g_destroyedNodes = 0;
    {
        CAnalyzerMemoryManager arena;  // outlives the lists declared after it
        CAnalyzerStrList list;
        for (int i = 0; i < 100; ++i) {
            auto* node = arena.New<CountedNode>();
            node->SetKey(std::to_string(i).c_str(), arena);
            list.Add(node);
        }

        // Daily nodes free their bucket arrays (the leak checker would see them).
        auto* daily = new (arena) CCustomTableDailyNode(3, arena, nullptr);
        daily->SetKey("daily", arena);
        for (std::uint32_t day = 1; day < 400; ++day)
            daily->AddDayValue(day, day);
        // 399 days are past the threshold of 317 entries.
        EXPECT_EQ(daily->days.GetBucketCount(), 317u);
        EXPECT_EQ(daily->counterCount, 3u);
        EXPECT_EQ(daily->counters[0] + daily->counters[1] + daily->counters[2], 0);
        list.Add(daily);

        auto* ratio = new (arena) CCustomTableRatioDailyNode(2, arena, nullptr);
        ratio->SetKey("ratio", arena);
        ratio->AddDayValue(7, 2, 0);
        ratio->AddDayValue(7, 3, 1);
        ratio->days.ComputeRatios(10);
        // 2 * 10 / 3 = 6.67 rounds to 7, this time through the table inside a node.
        EXPECT_EQ(ratio->days.FindTriple(7)->values[2], 7);
        list.Add(ratio);

        // A grouped node destroys its inner nodes with itself.
        auto* grouped = new (arena) CCustomTableGroupedNode(nullptr, 4, arena);
        grouped->SetKey("grouped", arena);
        for (int i = 0; i < 50; ++i) {
            auto* sub = arena.New<CountedNode>();
            sub->SetKey(("sub" + std::to_string(i)).c_str(), arena);
            grouped->subItems.Add(sub);
        }
        list.Add(grouped);

        auto* plain = new (arena) CCustomTableNode(0, arena, nullptr);
        plain->SetKey("plain", arena);
        // A node with no counters has a null array, so counterCount must be checked before
        // counters is read.
        EXPECT_EQ(plain->counters, nullptr);
        list.Add(plain);

        // Taken before the list is emptied, to tell running destructors apart from releasing arena
        // memory.
        const std::uint64_t held = arena.GetAllocatedBytes();
        list.RemoveAll();
        // 100 counted nodes sat in the list itself and 50 in the grouped node; the daily, ratio,
        // grouped and plain nodes are of other types and do not count.
        EXPECT_EQ(g_destroyedNodes, 150);
        // Nothing went back to the heap one by one.
        EXPECT_EQ(arena.GetAllocatedBytes(), held);
        EXPECT_EQ(AnalyzerMemoryTotal(), start + held);
    }
    EXPECT_EQ(AnalyzerMemoryTotal(), start);
}

// A list of nodes that hold nothing outside the arena can be emptied
// without a visit to each: no destructor runs, and the list is usable again.
TEST(AnalyzerStrList, AbandonedNodesAreNotVisited)
{
    g_destroyedNodes = 0;
    CAnalyzerMemoryManager arena;
    DayListMap days;
    // Three days with 40 counted nodes each, so a single destructor run among the 120 would show
    // in the counter.
    for (std::int32_t day = 1; day <= 3; ++day) {
        for (int i = 0; i < 40; ++i) {
            auto* node = arena.New<CountedNode>();
            node->SetKey(std::to_string(i).c_str(), arena);
            days.GetList(day)->Add(node);
        }
    }
    CAnalyzerStrList* list = days.GetList(2);
    list->AbandonNodes();
    EXPECT_EQ(list->First(), nullptr);
    EXPECT_EQ(list->itemCount, 0u);
    auto* again = arena.New<CountedNode>();
    again->SetKey("again", arena);
    list->Add(again);
    EXPECT_EQ(list->Find("again"), again);
    // "7" was among the 40 abandoned keys, so the search must no longer reach the old nodes
    // although their memory is still there.
    EXPECT_EQ(list->Find("7"), nullptr);
    // This drops the lists themselves as well, so list must not be used any more.
    days.DeleteAllAbandoningNodes();
    EXPECT_TRUE(days.empty());
    EXPECT_EQ(g_destroyedNodes, 0);
}

TEST(CustomTableSimpleStrNode, SetKeyCopiesIntoTheArena)
{
    CAnalyzerMemoryManager arena;
    std::string text = "key text";
    CCustomTableSimpleStrNode node;
    node.SetKey(text.c_str(), arena);
    // Changing the source afterwards shows that the node holds its own copy.
    text[0] = 'X';
    EXPECT_STREQ(node.key, "key text");
    // Eight characters and the NUL; the node itself stands on the stack and takes nothing from the
    // arena.
    EXPECT_EQ(arena.GetRequestedBytes(), 9u);
}

TEST(DayListMap, ListsPerDayWithAOneEntryCache)
{
    CAnalyzerMemoryManager arena;
    DayListMap map;
    // Day 0 stands for no day: it yields null and adds no entry to the map, while any other day
    // asked for here gets its list on first use.
    EXPECT_EQ(GetDayList(map, 0), nullptr);
    EXPECT_TRUE(map.empty());

    CAnalyzerStrList* first = GetDayList(map, 20000);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->cacheLastFound);
    EXPECT_EQ(GetDayList(map, 20000), first);
    CAnalyzerStrList* second = GetDayList(map, -3);
    EXPECT_NE(second, first);
    // Asking for another day in between replaces the remembered entry, so this lookup must find
    // the first list again through the map.
    EXPECT_EQ(GetDayList(map, 20000), first);
    EXPECT_EQ(map.size(), 2u);
    // Days are signed and the map is ordered by them, so -3 comes before 20000.
    EXPECT_EQ(map.begin()->first, -3);

    first->Add(MakeNode(arena, "x"));
    first->SetCaching(true);
    first->Find("x");
    ASSERT_NE(first->GetLastFound(), nullptr);

    // Switching the setting for the whole map also clears what each list remembers, and lists
    // created later, such as the one for day 5, take it over.
    SetDayListsCaching(true, map);
    EXPECT_EQ(first->GetLastFound(), nullptr);
    EXPECT_TRUE(second->cacheLastFound);
    EXPECT_TRUE(GetDayList(map, 5)->cacheLastFound);

    DeleteDayLists(map);
    EXPECT_TRUE(map.empty());
    CAnalyzerStrList* fresh = GetDayList(map, 20000);
    ASSERT_NE(fresh, nullptr);
    // The earlier list for this day held "x"; the new one must not.
    EXPECT_TRUE(fresh->IsEmpty());
}

// Copies the keys out as strings in sorter order, so the result stays valid after the sorter is
// gone.
std::vector<std::string> SortedKeys(const CAnalyzerStrList& list, bool byText, bool natural, bool caseSensitive)
{
    CAnalyzerStrListSorter sorter(list, byText, natural, caseSensitive);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < sorter.GetCount(); ++i)
        keys.emplace_back(sorter.GetAt(i)->key);
    return keys;
}

TEST(AnalyzerStrListSorter, OrdersByValueOrByText)
{
    CAnalyzerMemoryManager arena;
    CAnalyzerStrList list;
    list.Add(MakeNode(arena, "b", 5));
    list.Add(MakeNode(arena, "Apple", -7));
    list.Add(MakeNode(arena, "apple", 100));
    list.Add(MakeNode(arena, "C", 0));
    list.Add(MakeNode(arena, "\xC3\xA4", 1));

    using V = std::vector<std::string>;
    // Natural order means largest first for values, 100, 5, 1, 0, -7, but ascending for texts.
    // Passing false for natural reverses either one.
    EXPECT_EQ(SortedKeys(list, false, true, true), (V{"apple", "b", "\xC3\xA4", "C", "Apple"}));
    EXPECT_EQ(SortedKeys(list, false, false, true), (V{"Apple", "C", "\xC3\xA4", "b", "apple"}));
    // Upper case letters come before lower case ones, and the two-byte character comes last
    // because its bytes count as unsigned and lie above ASCII.
    EXPECT_EQ(SortedKeys(list, true, true, true), (V{"Apple", "C", "apple", "b", "\xC3\xA4"}));
    EXPECT_EQ(SortedKeys(list, true, false, true), (V{"\xC3\xA4", "b", "apple", "C", "Apple"}));

    // Not case-sensitive: apple and Apple side by side, in either order.
    V folded = SortedKeys(list, true, true, false);
    ASSERT_EQ(folded.size(), 5u);
    // With case folded the two keys are equal and their order is not fixed, so the first two
    // places are compared as a set.
    EXPECT_EQ(std::set<std::string>(folded.begin(), folded.begin() + 2), (std::set<std::string>{"apple", "Apple"}));
    EXPECT_EQ(V(folded.begin() + 2, folded.end()), (V{"b", "C", "\xC3\xA4"}));
}

TEST(AnalyzerStrListSorter, EmptyAndSingleListsAndAWrongItemCount)
{
    CAnalyzerMemoryManager arena;
    CAnalyzerStrList list;
    EXPECT_EQ(CAnalyzerStrListSorter(list, false, true, true).GetCount(), 0u);
    list.Add(MakeNode(arena, "only"));
    EXPECT_EQ(CAnalyzerStrListSorter(list, true, true, true).GetCount(), 1u);

    // More nodes than counted, and fewer: both are refused, never overrun.
    list.Insert(MakeNode(arena, "uncounted"));
    // Insert, unlike Add, leaves itemCount alone: two nodes are linked while the count says 1.
    EXPECT_THROW(CAnalyzerStrListSorter(list, false, true, true), std::invalid_argument);
    // Both elements need the type std::size_t, or the braced list would have no common type to
    // deduce. SIZE_MAX also covers a count from which no array size could be computed without
    // overflow.
    for (std::size_t wrong : {std::size_t(5), SIZE_MAX}) {
        list.itemCount = wrong;
        EXPECT_THROW(CAnalyzerStrListSorter(list, false, true, true), std::invalid_argument);
    }
}

// A million nodes with repeated keys and repeated sort values, built in an
// arena, sorted every way and checked.
TEST(AnalyzerStrListSorter, SortsAMillionNodes)
{
    constexpr int kNodes = 1000000;
    const std::uint64_t start = AnalyzerMemoryTotal();
    {
        CAnalyzerMemoryManager arena;
        CAnalyzerStrList list;
        // The fixed seed makes the same library produce the same data on each run, so a failure
        // can be repeated.
        std::mt19937_64 rng(99);
        // There are only 500001 possible numbers for a million nodes, so repeats are certain.
        std::uniform_int_distribution<int> keyDist(0, kNodes / 2);
        std::uniform_int_distribution<std::int64_t> valueDist(-1000, 1000);
        char key[32];
        for (int i = 0; i < kNodes; ++i) {
            // Hexadecimal in either letter case: equal keys, and keys equal
            // only when folded.
            const int k = keyDist(rng);
            std::snprintf(key, sizeof key, (rng() & 1) ? "%X" : "%x", k);
            // With 2001 possible values, ties are plentiful. The factor of 2^40 leaves the low 32
            // bits of each value zero, so a comparison that cut the difference down to 32 bits
            // would see everything as equal.
            list.Add(MakeNode(arena, key, valueDist(rng) * (std::int64_t(1) << 40)));
        }
        ASSERT_EQ(list.itemCount, std::size_t(kNodes));

        struct Way
        {
            bool byText, natural, caseSensitive;
        };
        for (const Way way : {Way{false, true, true}, Way{false, false, true}, Way{true, true, false},
                              Way{true, true, true}, Way{true, false, true}}) {
            CAnalyzerStrListSorter sorter(list, way.byText, way.natural, way.caseSensitive);
            ASSERT_EQ(sorter.GetCount(), std::size_t(kNodes));
            for (std::size_t i = 1; i < sorter.GetCount(); ++i) {
                // Asks only that no element belongs before its predecessor, because equal
                // neighbours are allowed in either order.
                ASSERT_FALSE(CAnalyzerStrListSorter::Before(*sorter[i], *sorter[i - 1], way.byText, way.natural,
                                                            way.caseSensitive))
                    << i;
            }
            // Every node is there exactly once.
            std::vector<const CAnalyzerStrNode*> seen(sorter.begin(), sorter.end());
            // Sorting the pointers brings duplicates side by side. No duplicate among exactly
            // kNodes entries means that no node was lost either.
            std::sort(seen.begin(), seen.end());
            ASSERT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
        }
    }
    EXPECT_EQ(AnalyzerMemoryTotal(), start);
}

TEST(FastString, OwnsACopyAndServesAsAMapKey)
{
    CFastString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.c_str(), "");

    char buffer[] = "host";
    CFastString s(buffer);
    // The string must not follow later changes to the buffer it was built from.
    buffer[0] = 'X';
    EXPECT_STREQ(s.c_str(), "host");
    s.Assign("");
    EXPECT_TRUE(s.IsEmpty());
    s.Assign(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s.Assign("a");
    const CFastString& same = s;
    // An assignment that released the old text before copying would read freed memory here.
    s = same;  // self-assignment keeps the text
    EXPECT_STREQ(s.c_str(), "a");

    std::unordered_map<CFastString, int> map;
    map[CFastString("x")] = 1;
    CFastString copy = CFastString("x");
    // The lookup uses a different object with the same text, so hash and equality must both go by
    // content, not by address.
    EXPECT_EQ(map.at(copy), 1);
    EXPECT_TRUE(CFastString("A") < CFastString("a"));
}

TEST(SortableStringArray, SortsBytewiseCaseSensitive)
{
    CSortableStringArray array{"b", "a", "B", "\xC3\xA9", "", "ab"};
    array.Sort();
    // The empty text comes first and a prefix comes before the longer text, so "a" precedes "ab".
    EXPECT_EQ(array, (CSortableStringArray{"", "B", "a", "ab", "b", "\xC3\xA9"}));
    EXPECT_LT(CSortableStringArray::Compare("A", "a"), 0);
    EXPECT_EQ(CSortableStringArray::Compare("x", "x"), 0);
    // The byte 0xC3 must count as unsigned to lie above 'z'; as a signed char it would be negative
    // and sort before all ASCII letters.
    EXPECT_GT(CSortableStringArray::Compare("\xC3\xA9", "z"), 0);
}

}  // namespace

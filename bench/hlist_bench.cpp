// HList against std::map / std::multimap: inserting and finding numeric and
// text keys. Items for HList are laid out beforehand (it links the caller's
// objects), while the std containers allocate a node per insert, as they
// would in use.

#include "foundation/HList.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The link fields come from the base class and sit inside the item itself, so linking needs no
// separate node. NumList reads the key through the member pointer given in its type.
struct NumItem : HListSimpleNode<NumItem>
{
    std::uint32_t key = 0;
};
using NumList = HList<NumItem, HListNumberKey<NumItem, std::uint32_t, &NumItem::key>>;

struct TextItem : HListSimpleNode<TextItem>
{
    // Borrowed pointer: the string it points into must outlive the item and stay unchanged while
    // the item is in a list.
    const char* key = nullptr;
};
using TextList = HList<TextItem, HListTextKey<TextItem, &TextItem::key>>;

// A fixed seed gives the same keys on each call, so the HList benchmark and its std counterpart
// work on identical data when they pass the same seed. Keys are not made unique: among 1000000
// random 32-bit values, about 116 equal pairs are to be expected.
std::vector<std::uint32_t> RandomKeys(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> keys(n);
    for (auto& key : keys)
        key = rng();
    return keys;
}

// All texts share the 14 characters "/pages/section", so a comparison has to go past them before
// it finds a difference. The longest text has 14 + 2 + 5 + 10 + 5 = 36 characters, which fits the
// buffer with its terminating null.
std::vector<std::string> RandomTexts(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> texts(n);
    char buffer[64];
    for (auto& text : texts) {
        std::snprintf(buffer, sizeof buffer, "/pages/section%u/item%u.html", unsigned(rng() % 100), unsigned(rng()));
        text = buffer;
    }
    return texts;
}

// Items and keys are prepared once, outside the timing, and each iteration links the same items
// into a fresh list. The list is local to the loop body, so its teardown is timed too, as is that
// of the multimap in the counterpart.
void BM_HListInsertNumbers(benchmark::State& state)
{
    const auto keys = RandomKeys(std::size_t(state.range(0)), 1);
    std::vector<NumItem> items(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        items[i].key = keys[i];
    for (auto _ : state) {
        NumList list;
        // The items are elements of a vector, which frees them itself, so the list must not delete
        // them.
        list.SetOwnsItems(false);
        for (auto& item : items)
            list.Insert(&item);
        benchmark::DoNotOptimize(list.First());
    }
    // One iteration inserts the whole key set, so the rate counts iterations times keys: 10
    // iterations with 1000 keys count as 10000 inserts.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A multimap keeps repeated random keys, so each key costs a node. Allocating and freeing those
// nodes is part of the measured time.
void BM_MultimapInsertNumbers(benchmark::State& state)
{
    const auto keys = RandomKeys(std::size_t(state.range(0)), 1);
    for (auto _ : state) {
        std::multimap<std::uint32_t, int> map;
        for (auto key : keys)
            map.emplace(key, 0);
        benchmark::DoNotOptimize(map.begin());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HListFindNumbers(benchmark::State& state)
{
    const auto keys = RandomKeys(std::size_t(state.range(0)), 2);
    // Sized in full before any item is linked, because growing the vector later would move the
    // items and leave the list with dangling pointers. Being declared before the list, it is also
    // destroyed after it.
    std::vector<NumItem> items(keys.size());
    NumList list;
    list.SetOwnsItems(false);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The key has to be in place before Insert, which finds the item's position by it.
        items[i].key = keys[i];
        list.Insert(&items[i]);
    }
    std::size_t i = 0;
    // Find takes an item rather than a bare key, so this one only carries the key and is never
    // linked.
    NumItem probe;
    for (auto _ : state) {
        // Keys are looked up in insertion order, wrapping at the end. Each was inserted above, so
        // only successful lookups are measured.
        probe.key = keys[i++ % keys.size()];
        benchmark::DoNotOptimize(list.Find(probe));
    }
    state.SetItemsProcessed(state.iterations());
}

// A plain map drops repeated keys, yet each lookup still succeeds because one entry per distinct
// key remains.
void BM_MapFindNumbers(benchmark::State& state)
{
    const auto keys = RandomKeys(std::size_t(state.range(0)), 2);
    std::map<std::uint32_t, int> map;
    for (auto key : keys)
        map.emplace(key, 0);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(keys[i++ % keys.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_HListInsertTexts(benchmark::State& state)
{
    const auto texts = RandomTexts(std::size_t(state.range(0)), 3);
    std::vector<TextItem> items(texts.size());
    // The pointers stay valid through the timed loop, since texts is const and outlives both the
    // items and the list.
    for (std::size_t i = 0; i < texts.size(); ++i)
        items[i].key = texts[i].c_str();
    for (auto _ : state) {
        TextList list;
        list.SetOwnsItems(false);
        for (auto& item : items)
            list.Insert(&item);
        benchmark::DoNotOptimize(list.First());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each new entry copies its text into the map's node, whereas TextItem stores only a pointer, so
// this figure includes the string copies.
void BM_MapInsertTexts(benchmark::State& state)
{
    const auto texts = RandomTexts(std::size_t(state.range(0)), 3);
    for (auto _ : state) {
        std::map<std::string, int> map;
        for (const auto& text : texts)
            map.emplace(text, 0);
        benchmark::DoNotOptimize(map.begin());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HListFindTexts(benchmark::State& state)
{
    const auto texts = RandomTexts(std::size_t(state.range(0)), 4);
    std::vector<TextItem> items(texts.size());
    TextList list;
    list.SetOwnsItems(false);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        items[i].key = texts[i].c_str();
        list.Insert(&items[i]);
    }
    std::size_t i = 0;
    TextItem probe;
    for (auto _ : state) {
        // Only the pointer changes per lookup; no text is copied.
        probe.key = texts[i++ % texts.size()].c_str();
        benchmark::DoNotOptimize(list.Find(probe));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MapFindTexts(benchmark::State& state)
{
    const auto texts = RandomTexts(std::size_t(state.range(0)), 4);
    std::map<std::string, int, std::less<>> map;
    for (const auto& text : texts)
        map.emplace(text, 0);
    std::size_t i = 0;
    // The lookup argument is already a std::string, so no temporary key is built inside the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(texts[i++ % texts.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_HListWalk(benchmark::State& state)
{
    const auto keys = RandomKeys(std::size_t(state.range(0)), 5);
    std::vector<NumItem> items(keys.size());
    NumList list;
    list.SetOwnsItems(false);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        items[i].key = keys[i];
        list.Insert(&items[i]);
    }
    for (auto _ : state) {
        // 64 bits are needed: 100000 keys averaging about 2^31 add up to roughly 2 * 10^14.
        std::uint64_t sum = 0;
        // Follows the link stored in each item until it is null, so the walk touches the items
        // themselves and no separate nodes.
        for (const NumItem* item = list.First(); item; item = item->next)
            sum += item->key;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MapWalk(benchmark::State& state)
{
    const auto keys = RandomKeys(std::size_t(state.range(0)), 5);
    // With a multimap repeated keys stay in, so this walk visits as many entries as the HList walk
    // and the rates compare directly.
    std::multimap<std::uint32_t, int> map;
    for (auto key : keys)
        map.emplace(key, 0);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& entry : map)
            sum += entry.first;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// For the insert and walk benchmarks the reported time covers one pass over the whole set; for the
// find benchmarks it covers a single lookup.
BENCHMARK(BM_HListInsertNumbers)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultimapInsertNumbers)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HListFindNumbers)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_MapFindNumbers)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_HListInsertTexts)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapInsertTexts)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HListFindTexts)->Arg(1000)->Arg(100000);
BENCHMARK(BM_MapFindTexts)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HListWalk)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapWalk)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

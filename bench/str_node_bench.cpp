// Statistics nodes: building a table of arena nodes (find, else create and
// insert), per-day values, and sorting the table for output.

#include "foundation/StrNode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Keys of a log-like stream: n distinct texts, hit with a skew, so that some
// keys repeat often (as pages and hosts do).
std::vector<std::string> HitStream(std::size_t distinct, std::size_t hits, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> keys(distinct);
    char buffer[64];
    for (std::size_t i = 0; i < distinct; ++i) {
        // The index i makes every key distinct, while the area number only varies the text before
        // it.
        std::snprintf(buffer, sizeof buffer, "/site/area%u/page%zu.html", unsigned(rng() % 50), i);
        keys[i] = buffer;
    }
    std::vector<std::string> stream(hits);
    // The success probability must stay below 1, so distinct has to be above 8. For 1000 keys it
    // is 0.008, a mean index of about 124, so low indexes repeat often.
    std::geometric_distribution<std::size_t> skew(8.0 / double(distinct));
    // The distribution has no upper end; an index past the table is clamped to the last key.
    for (auto& key : stream)
        key = keys[std::min(skew(rng), distinct - 1)];
    return stream;
}

// The stream holds four hits per distinct key, 4000 for 1000 keys, and is made before the timed
// loop. Each iteration starts from an empty list, so misses that create nodes are measured along
// with repeated finds.
void BM_BuildTable(benchmark::State& state)
{
    const auto stream = HitStream(std::size_t(state.range(0)), std::size_t(state.range(0)) * 4, 1);
    for (auto _ : state) {
        // Declared before the list so that it is destroyed after it: the nodes live in this arena.
        CAnalyzerMemoryManager arena;
        CAnalyzerStrList list;
        list.SetCaching(state.range(1) != 0);
        for (const auto& key : stream) {
            CAnalyzerStrNode* node = list.Find(key.c_str());
            if (!node) {
                node = new (arena) CCustomTableNode(4, arena, nullptr);
                // The key is set before Add, so the node enters the list with its text in place.
                node->SetKey(key.c_str(), arena);
                list.Add(node);
            }
            ++node->sortValue;
        }
        benchmark::DoNotOptimize(list.itemCount);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(stream.size()));
}

void BM_DailyValues(benchmark::State& state)
{
    std::mt19937 rng(2);
    std::vector<std::uint32_t> days(100000);
    // An argument of 7 gives days 20000 to 20006, so nearly all of the 100000 additions meet a day
    // already present.
    for (auto& day : days)
        day = 20000 + rng() % std::uint32_t(state.range(0));
    for (auto _ : state) {
        CAnalyzerMemoryManager arena;
        auto* node = arena.New<CDailyStrNode>(arena);
        for (auto day : days)
            node->AddDayValue(day, 1);
        benchmark::DoNotOptimize(node->days.GetCount());
        // The node was made in the arena and is never deleted, so its destructor is run by hand
        // while the arena still exists.
        node->~CDailyStrNode();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(days.size()));
}

void BM_Sort(benchmark::State& state)
{
    const std::size_t n = std::size_t(state.range(0));
    const bool byText = state.range(1) != 0;
    CAnalyzerMemoryManager arena;
    CAnalyzerStrList list;
    std::mt19937_64 rng(3);
    char buffer[32];
    for (std::size_t i = 0; i < n; ++i) {
        auto* node = new (arena) CAnalyzerStrNode;
        // Numbers can repeat and the first letter varies in case. Add follows without a Find, so
        // equal texts get a node each.
        std::snprintf(buffer, sizeof buffer, (rng() & 1) ? "Host%llu" : "host%llu",
                      static_cast<unsigned long long>(rng() % n));
        node->SetKey(buffer, arena);
        // Only 10000 values are possible, so 100000 nodes give about ten ties per value.
        node->sortValue = std::int64_t(rng() % 10000);
        list.Add(node);
    }
    for (auto _ : state) {
        // The list is filled once, outside the timing; each iteration builds a new sorter over it.
        CAnalyzerStrListSorter sorter(list, byText, true, false);
        benchmark::DoNotOptimize(sorter.GetAt(0));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}

}  // namespace

// Arguments: distinct keys, one-node find cache on/off.
BENCHMARK(BM_BuildTable)->Args({1000, 0})->Args({1000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
// Argument: distinct days.
BENCHMARK(BM_DailyValues)->Arg(7)->Arg(365)->Arg(3650)->Unit(benchmark::kMicrosecond);
// Arguments: nodes, by text (else by value).
BENCHMARK(BM_Sort)->Args({100000, 0})->Args({100000, 1})->Args({1000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Speed of wildcard matching on the shapes the program meets: log file masks,
// URL filter masks, blank-separated mask lists and a worst case for the
// backtracking.
#include "foundation/Wildcard.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string>& Urls()
{
    static const std::vector<std::string> urls = {
        "/index.html",
        "/images/logo.png",
        "/docs/manual/chapter-12/section-4.html?lang=en&print=1",
        "/cgi-bin/search.cgi?q=wildcard+matching",
        "/downloads/setup-2.4.1.exe",
        "/blog/2026/12/14/a-rather-long-permalink-title-that-goes-on-and-on/",
        "/favicon.ico",
        "/styles/site.CSS",
    };
    return urls;
}

void BM_SuffixMask(benchmark::State& state)
{
    const auto& urls = Urls();
    for (auto _ : state) {
        for (const std::string& url : urls)
            benchmark::DoNotOptimize(WildcardMatch("*.html", url.c_str(), false));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_SuffixMask);

void BM_InfixMask(benchmark::State& state)
{
    const auto& urls = Urls();
    for (auto _ : state) {
        for (const std::string& url : urls)
            benchmark::DoNotOptimize(WildcardMatch("*/docs/*chapter-?2*", url.c_str(), true));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_InfixMask);

void BM_MaskList(benchmark::State& state)
{
    const auto& urls = Urls();
    const char* list = "*.gif *.jpg *.jpeg *.png *.ico *.css *.js *.svg";
    for (auto _ : state) {
        for (const std::string& url : urls)
            benchmark::DoNotOptimize(WildcardMatchAny(list, url.c_str(), false));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_MaskList);

// Many stars and a last character that never comes: the backtracking walks
// the text again for every position.
void BM_WorstCase(benchmark::State& state)
{
    const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    const std::string mask = "*a*a*a*b";
    for (auto _ : state)
        benchmark::DoNotOptimize(WildcardMatch(mask, text, true));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorstCase)->Arg(64)->Arg(1024)->Arg(16384);

} // namespace

BENCHMARK_MAIN();

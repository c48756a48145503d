// Mask matching of filters runs for every hit of an analysis: file masks with
// macros, mask lists with quotes, query parameters and number ranges.
#include "settings/FilterMasks.h"
#include "settings/Profile.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Builds 64 sample paths on the first call and keeps them, so later calls in the timed loops only
// fetch a reference. The index picks both parts: i = 10 gives section 10 % 7 = 3 and ending 10 % 3
// = 1, so "/section3/page10.pdf".
const std::vector<std::string>& Paths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> list;
        for (int i = 0; i < 64; ++i) {
            list.push_back("/section" + std::to_string(i % 7) + "/page" + std::to_string(i) +
                           (i % 3 == 0 ? ".htm" : i % 3 == 1 ? ".pdf" : "/"));
        }
        return list;
    }();
    return paths;
}

void BM_FileMasksWithMacros(benchmark::State& state) {
    CProfile profile;
    // The profile gets an index file and one enabled tracked file before timing starts, so the
    // macros in the mask list have settings to draw on.
    profile.IndexFile = "index.htm";
    CTrackedFile tracked;
    tracked.Enabled = true;
    tracked.FileMask = "/downloads/*.zip";
    profile.TrackedFiles.push_back(tracked);
    const std::string masks = "%TrackedFiles% \"/my docs/*\" section3/* *.pdf %PageFiles%";
    std::size_t i = 0;
    for (auto _ : state) {
        // The running index wraps at 64, so matching and non-matching paths alternate instead of
        // one path being timed repeatedly.
        const std::string& path = Paths()[i++ % Paths().size()];
        benchmark::DoNotOptimize(MatchFileMasksWithQuery(&profile, path, masks, false, true,
                                                         "id=5", kHitClassUnknown));
    }
}
BENCHMARK(BM_FileMasksWithMacros);

void BM_MaskList(benchmark::State& state) {
    const std::string masks = "*.example.com 10.* \"quoted mask *\" *bot* ?x?";
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchMaskList(masks, Paths()[i++ % Paths().size()], false));
    }
}
BENCHMARK(BM_MaskList);

void BM_QueryParameters(benchmark::State& state) {
    // The wanted parameter stands third of five, and its value 12345 fits the pattern 123*.
    const std::string query = "utm_source=news&utm_medium=mail&id=12345&page=2&sort=desc";
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchQueryParameters("id=123*", query, false));
    }
}
BENCHMARK(BM_QueryParameters);

void BM_NumberRange(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        // The number cycles through 0 to 599, so 100 of every 600 calls fall within 400-499.
        benchmark::DoNotOptimize(MatchNumberRange("400-499", n++ % 600));
    }
}
BENCHMARK(BM_NumberRange);

}  // namespace

BENCHMARK_MAIN();

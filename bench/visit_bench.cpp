// Hits per second through hit classification, the visit map and the dispatch
// of finished visits into a processor set that does nothing, over a generated
// log of 1 000 000 lines (reproducible). Prints one line per scenario of
// tab-separated name=value fields.
//
//   visit_bench [LINES]

#include "analysis/Analyzer.h"
#include "processors/LogHit.h"
#include "settings/AgentRules.h"

#include <atomic>
#include <chrono>
#include <new>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Every operator new of the program is counted, so the benchmark also shows
// how many allocations a hit costs besides its packed block (which is malloc'd).
static std::atomic<uint64_t> g_newCount{0};

void* operator new(std::size_t size)
{
    g_newCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class NullProcessor : public CDataProcessor {
public:
    NullProcessor() : CDataProcessor(false, false, nullptr) { m_flags = kProcessHits | kProcessVisits; }
    void ProcessHit(PackedHitRecord hit) override { sum += hit.Status(); }
    void ProcessVisit(VisitRecord& visit) override { visits += visit.hitCount > 0; }
    int64_t sum = 0;
    int64_t visits = 0;
};

const char* const kPaths[] = {"/", "/index.html", "/about.html", "/products/list.php", "/products/item.php",
                              "/images/logo.png", "/images/banner.jpg", "/css/site.css", "/js/app.js",
                              "/blog/2024/01/hello-world.html", "/search", "/download/tool.zip"};
const char* const kAgents[] = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 Version/17.2 Safari/605.1.15",
    "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"};
const char* const kReferrers[] = {"", "https://www.google.com/search?q=norvale", "https://example.org/links.html"};

// xorshift: the same seed always gives the same log.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
};

void Copy(char* target, std::size_t size, const char* text)
{
    std::strncpy(target, text, size - 1);
    target[size - 1] = 0;
}

// Line i of the generated log: `visitors` distinct hosts, one hit every
// `spacing` seconds, each visitor keeping its agent.
void MakeLine(LogHit& hit, Random& random, int64_t i, uint32_t visitors, int spacingMs)
{
    hit.Reset();
    const uint32_t visitor = random.Next() % visitors;
    std::snprintf(hit.host, sizeof hit.host, "10.%u.%u.%u", (visitor >> 16) & 255, (visitor >> 8) & 255,
                  visitor & 255);
    hit.clientIPv4 = 10u | ((visitor >> 16) & 255) << 8 | ((visitor >> 8) & 255) << 16 | (visitor & 255) << 24;
    hit.time = 1797033600 + i * spacingMs / 1000;
    Copy(hit.url, sizeof hit.url, kPaths[random.Next() % 12]);
    Copy(hit.agent, sizeof hit.agent, kAgents[visitor % 61 == 0 ? 3 : visitor % 3]);
    Copy(hit.referrer, sizeof hit.referrer, kReferrers[random.Next() % 3]);
    Copy(hit.method, sizeof hit.method, "GET");
    hit.status = random.Next() % 17 == 0 ? 404 : 200;
    hit.bytes = random.Next() % 50000;
    hit.port = 80;
}

struct Result {
    double seconds = 0;
    int64_t visits = 0;
    int32_t peakOpen = 0;
    uint64_t allocations = 0;
};

Result Run(int64_t lines, uint32_t visitors, int spacingMs, bool generateOnly)
{
    BasicAnalyzerEnvironment env;
    CAgentRuleTable spiders;
    spiders.AddRuleLine("googlebot=Googlebot");
    env.agentTables[FilterEnvironment::SpiderRules] = &spiders;
    AnalyzerSettings settings;
    // Room for every open visit of the largest scenario.
    settings.visitMemoryLimit = int64_t(1) << 40;
    CAnalyzer analyzer(&env, settings);
    auto processor = std::make_unique<NullProcessor>();
    NullProcessor* sink = processor.get();
    analyzer.AddProcessorSet(std::move(processor));

    Random random;
    auto hit = std::make_unique<LogHit>();
    Result result;
    const uint64_t newsBefore = g_newCount.load();
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < lines; ++i) {
        MakeLine(*hit, random, i, visitors, spacingMs);
        if (!generateOnly) {
            analyzer.ProcessHit(*hit);
            if ((i & 4095) == 0 && analyzer.GetUserMap().GetVisitCount() > result.peakOpen)
                result.peakOpen = analyzer.GetUserMap().GetVisitCount();
        }
    }
    analyzer.GetUserMap().FlushAll();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.visits = sink->visits;
    result.allocations = g_newCount.load() - newsBefore;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const Result baseline = Run(lines, 20000, 200, true);
    std::printf("scenario=generate\tlines=%lld\tseconds=%.3f\n", static_cast<long long>(lines), baseline.seconds);
    struct Scenario {
        const char* name;
        uint32_t visitors;
        int spacingMs;
    } scenarios[] = {
        // A few thousand visitors open at a time.
        {"typical", 5000, 100},
        // 100 000 visitors all open at once (one hit every 10 ms over 2.8 hours).
        {"open100k", 100000, 10},
    };
    for (const Scenario& s : scenarios) {
        const Result r = Run(lines, s.visitors, s.spacingMs, false);
        const double net = r.seconds - baseline.seconds;
        std::printf("scenario=%s\tlines=%lld\tvisits=%lld\tpeak_open=%d\tseconds=%.3f\thits_per_s=%.0f"
                    "\thits_per_s_without_generation=%.0f\tnew_per_hit=%.3f\tnew_per_visit=%.3f\n",
                    s.name, static_cast<long long>(lines), static_cast<long long>(r.visits), r.peakOpen, r.seconds,
                    lines / r.seconds, net > 0 ? lines / net : 0.0, double(r.allocations) / double(lines),
                    r.visits ? double(r.allocations) / double(r.visits) : 0.0);
    }
    return 0;
}

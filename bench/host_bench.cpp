// Nanoseconds per hit through the Hosts processor alone: hits of random
// hosts, about 1.13 per visit, one per second over a number of days, each
// visit given to the processor right after its hits as the analysis does.
// With "busy" set, every hit also reads a few random lines of a 32 MB buffer,
// as the other tables of a real analysis push the host lists out of the
// caches between two hits; "busy-loop-alone" is that loop without the
// processor, the part to subtract from the busy figures. Prints one line per scenario of tab-separated
// name=value fields.
//
//   host_bench [HITS [SCENARIO]]

#include "processors/HostProcessor.h"
#include "processors/LogHit.h"
#include "processors/PackedHit.h"
#include "processors/VisitRecord.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Scenario {
    const char* name;
    int hosts;
    bool busy;
    bool feed = true;  // false: the same loop without the processor, to subtract
};

uint64_t Next(uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void Run(const Scenario& s, int64_t hits)
{
    uint64_t rng = 0x9E3779B97F4A7C15ull;
    // One packed hit per host, its time set before each use.
    std::vector<PackedHit*> packed;
    std::vector<std::string> texts;
    for (int i = 0; i < s.hosts; ++i) {
        const uint64_t r = Next(rng);
        const std::string host = std::to_string(1 + r % 223) + "." + std::to_string((r >> 8) & 255) + "." +
                                 std::to_string((r >> 16) & 255) + "." + std::to_string(1 + (r >> 24) % 254);
        auto hit = std::make_unique<LogHit>();
        std::snprintf(hit->host, sizeof hit->host, "%s", host.c_str());
        hit->time = 1704067200;
        hit->bytes = 1000 + static_cast<int64_t>(r % 90000);
        hit->clientIPv4 = 0;
        packed.push_back(MakePackedHit(*hit));
        texts.push_back(host);
    }
    std::vector<uint64_t> noise(s.busy ? (32u << 20) / sizeof(uint64_t) : 1, 1);
    uint64_t sink = 0;

    CHostProcessor processor(false, nullptr);
    processor.Prepare();
    auto visit = std::make_unique<VisitRecord>();
    const auto start = std::chrono::steady_clock::now();
    int32_t time = 1704067200;
    for (int64_t n = 0; n < hits;) {
        const uint64_t r = Next(rng);
        const int h = static_cast<int>(r % static_cast<uint64_t>(s.hosts));
        const int count = (r >> 32) % 8 == 0 ? 2 : 1;
        PackedHitRecord record = packed[h]->Record();
        visit->firstTime = time;
        for (int i = 0; i < count; ++i, ++n) {
            record.Set<int32_t>(PackedTime, time);
            if (s.feed)
                processor.ProcessHit(record);
            if (s.busy)
                for (int k = 0; k < 8; ++k)
                    sink += noise[Next(rng) % noise.size()];
            time += 1;
        }
        std::memcpy(visit->key, texts[h].c_str(), texts[h].size() + 1);
        if (s.feed)
            processor.ProcessVisit(*visit);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("scenario=%s\thosts=%d\thits=%lld\tdays=%d\tns_per_hit=%.1f\tcheck=%llu\n", s.name, s.hosts,
                static_cast<long long>(hits), (time - 1704067200) / 86400 + 1, seconds * 1e9 / static_cast<double>(hits),
                static_cast<unsigned long long>(sink & 1));
    for (PackedHit* p : packed)
        FreePackedHit(p);
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t hits = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const Scenario scenarios[] = {
        {"quiet", 5000, false},
        {"busy", 5000, true},
        {"busy-many-hosts", 100000, true},
        {"busy-loop-alone", 5000, true, false},
    };
    for (const Scenario& s : scenarios)
        if (argc <= 2 || std::strcmp(argv[2], s.name) == 0)
            Run(s, hits);
    return 0;
}

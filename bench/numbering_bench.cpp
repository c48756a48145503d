// Nanoseconds per hit to number the texts of finished visits (every field a
// report table can ask for), over generated visits (reproducible). Two
// scenarios: the mix of bench/gen_log.py (5 000 hosts that are their
// address, few URLs, referrers and agents) and one of many distinct texts
// (host names, URLs, referrers and agents by the ten thousand). Every pass
// numbers the same visits again with the same numbering, as a long log
// meets the same texts again. The hits of a visit are read just before it
// is numbered, as in an analysis; the best pass of reading alone is taken
// off the best pass of reading and numbering. Prints one line per scenario
// of tab-separated name=value fields.
//
//   numbering_bench [HITS] [PASSES]

#include "foundation/HtmlUtils.h"
#include "processors/HitTextNumbering.h"
#include "processors/LogHit.h"
#include "processors/PackedHit.h"
#include "processors/VisitRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kAgents[] = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Safari/605.1.15",
    "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "curl/8.4.0"};
const char* const kReferrers[] = {"", "http://www.bing.com/search?q=access+logs", "https://example.org/links.html",
                                  "https://www.google.com/search?q=norvale", "http://news.example.com/"};
const char* const kPaths[] = {"/", "/index.html", "/about.html", "/products/list.php", "/products/item.php",
                              "/images/logo.png", "/images/banner.jpg", "/css/site.css", "/js/app.js",
                              "/blog/2024/01/hello-world.html", "/search", "/download/tool.zip"};

// xorshift: the same seed always gives the same visits.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

void Put(char* field, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

std::vector<VisitRecord*> MakeVisits(int hits, bool distinct)
{
    Random random;
    std::vector<VisitRecord*> visits;
    LogHit hit;
    int made = 0;
    while (made < hits) {
        VisitRecord* visit = NewVisitRecord();
        const uint32_t address = 0x0A000000u + random.Below(5000) * 2654435761u % 0xFFFFFFu;
        const int count = 1 + static_cast<int>(random.Below(8) == 0 ? random.Below(6) : 0);
        const std::string agent = distinct ? std::string(kAgents[random.Below(5)]) + " v" + std::to_string(random.Below(20000))
                                           : kAgents[random.Below(5)];
        for (int i = 0; i < count && made < hits; ++i, ++made) {
            hit.Reset();
            hit.time = 1704067200 + made;
            if (distinct)
                Put(hit.host, sizeof hit.host, "host-" + std::to_string(random.Below(100000)) + ".example.net");
            else
                Put(hit.host, sizeof hit.host, IPv4ToText(address));
            hit.clientIPv4 = address;
            const std::string path = kPaths[random.Below(12)];
            Put(hit.url, sizeof hit.url, distinct ? path + "/" + std::to_string(random.Below(50000)) : path);
            if (random.Below(4) == 0)
                Put(hit.query, sizeof hit.query, "id=" + std::to_string(random.Below(distinct ? 10000 : 40)));
            const std::string referrer = kReferrers[random.Below(5)];
            Put(hit.referrer, sizeof hit.referrer,
                distinct && !referrer.empty() ? referrer + "?p=" + std::to_string(random.Below(20000)) : referrer);
            Put(hit.agent, sizeof hit.agent, agent);
            Put(hit.method, sizeof hit.method, "GET");
            hit.status = 200;
            hit.port = 80;
            hit.hitClass = 1;
            PackedHit* packed = MakePackedHit(hit);
            if (!packed)
                std::abort();
            visit->hits.Append(packed);
            ++visit->hitCount;
        }
        Put(visit->referrer, sizeof visit->referrer, visit->hits.head->Record().Referrer().data());
        visits.push_back(visit);
    }
    return visits;
}

// Reads every cache line of a visit's hits, as finishing the visit does just
// before it is numbered.
uint64_t Touch(const VisitRecord& visit)
{
    uint64_t sum = 0;
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const uint8_t* record = hit->record;
        const std::size_t size = hit->Record().Size();
        for (std::size_t i = 0; i < size; i += 64)
            sum += record[i];
        sum += record[size - 1] + hit->textRound;
    }
    return sum;
}

void Run(const char* name, int hits, int passes, bool distinct)
{
    std::vector<VisitRecord*> visits = MakeVisits(hits, distinct);
    CHitTextNumbering numbering;
    double best = 1e30;
    double bestTouch = 1e30;
    uint64_t check = 0;
    for (int pass = 0; pass < passes; ++pass) {
        auto start = std::chrono::steady_clock::now();
        for (VisitRecord* visit : visits)
            check += Touch(*visit);
        bestTouch = std::min(bestTouch, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        for (VisitRecord* visit : visits) {
            check += Touch(*visit);
            numbering.NumberVisit(*visit);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (VisitRecord* visit : visits)
            for (const PackedHit* hit = visit->hits.head; hit; hit = hit->next)
                check += hit->textIds[HitTextHost] + hit->textIds[HitTextAgent] + visit->referrerId;
    }
    std::printf("scenario=%s\thits=%d\tns_per_hit=%.1f\ttouch_ns_per_hit=%.1f\tround=%u\thosts=%u\tcheck=%llu\n", name,
                hits, (best - bestTouch) * 1e9 / hits, bestTouch * 1e9 / hits, numbering.Round(),
                numbering.FieldSize(HitTextHost), static_cast<unsigned long long>(check));
    for (VisitRecord* visit : visits)
        DeleteVisit(visit);
}

} // namespace

int main(int argc, char** argv)
{
    const int hits = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 7;
    Run("address-hosts", hits, passes, false);
    Run("distinct-texts", hits, passes, true);
    return 0;
}

// A packed log (a gzip file, a ZIP member) is unpacked once in a run: the
// check of its whole data keeps the bytes it unpacked, and the reading of
// its lines, and the host-name look-up before it, read those. Within the
// memory bound they are kept in memory, beyond it in a temporary file;
// where that file cannot be made, the log is unpacked again, its hits the
// same. Damaged data still count no line and are named.

#include "analysis/Analyzer.h"
#include "analysis/DnsLookup.h"
#include "platform/ByteSource.h"
#include "platform/KeptSource.h"
#include "processors/AnalysisCache.h"
#include "processors/ProcessorSet.h"
#include "settings/DnsCache.h"
#include "DayCounts.h"
#include "LogTestUtil.h"
#include "util/KeptScopes.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using nvltest::MemoryBound;
using nvltest::TempFolder;

namespace {

const char* const kCountsKey = "UnpackedOnceHits";

int64_t LineTime(int i)
{
    return 1796083200 + static_cast<int64_t>(i) * 61;
}

// Line i at a second of its own, from one of a few clients.
std::string Line(int i)
{
    const time_t t = static_cast<time_t>(LineTime(i));
    struct tm parts {};
    gmtime_r(&t, &parts);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d/%b/%Y:%H:%M:%S +0000", &parts);
    char text[256];
    std::snprintf(text, sizeof text, "10.0.0.%d - - [%s] \"GET /page%d.html HTTP/1.1\" 200 %d \"-\" \"Mozilla/5.0\"\n",
                  i % 5 + 1, stamp, i, 100 + i);
    return text;
}

std::string Lines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += Line(i);
    return text;
}

nvltest::DayTotals Counted(int from, int to, nvltest::DayTotals totals = {})
{
    for (int i = from; i < to; ++i)
        ++totals[LineTime(i)];
    return totals;
}

class NoNames : public HostNameResolver {
public:
    HostNameAnswer Resolve(uint32_t, std::string&) override
    {
        ++asked;
        return HostNameAnswer::NoName;
    }
    std::atomic<int> asked{0};
};

} // namespace

TEST(PackedLogUnpackedOnce, EachPackedLogIsUnpackedOnceAndItsHitsAreExact)
{
    constexpr int64_t kBound = 256 * 1024;
    MemoryBound bound(kBound);
    constexpr int kFirst = 1000;
    enum class Keep { Memory, File, Nowhere };
    const struct {
        const char* name;
        int lines;
        Keep keep;
        bool damaged = false;  // its trailer's check fails
    } cases[] = {
        {"access.log.2.gz", 400, Keep::Memory},
        {"access.log.2.gz", 6000, Keep::File},
        {"access.log.2.gz", 6000, Keep::Nowhere},
        {"access.log.2.zip", 400, Keep::Memory},
        {"access.log.2.zip", 6000, Keep::File},
        {"access.log.2.zip", 6000, Keep::Nowhere},
        {"access.log.2.gz", 6000, Keep::File, true},
    };
    for (const auto& c : cases) {
        for (const bool workers : {false, true}) {
            for (const bool lookUp : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.lines) + " lines kept " +
                             (c.keep == Keep::Memory ? "in memory" : c.keep == Keep::File ? "in a file" : "nowhere") +
                             (c.damaged ? ", damaged" : "") + (workers ? ", workers" : "") +
                             (lookUp ? ", host names looked up" : ""));
                nvltest::TempDir logs, data, temp;
                TempFolder folder(c.keep == Keep::Nowhere ? temp / "missing" : temp.Path());
                const std::string text = Lines(kFirst, kFirst + c.lines);
                ASSERT_EQ(static_cast<int64_t>(text.size()) > kBound, c.keep != Keep::Memory);
                const std::string packed = logs / c.name;
                if (std::string(c.name).ends_with(".zip")) {
                    logtest::WriteZip(packed, {{"access.log", text}});
                } else {
                    std::string gz = logtest::Gzip(text);
                    if (c.damaged)
                        gz[gz.size() - 8] ^= 0x5A;
                    ASSERT_TRUE(nvltest::WriteFileBytes(packed, gz));
                }
                ASSERT_TRUE(nvltest::WriteFileBytes(logs / "access.log", Lines(0, 100)));

                BasicAnalyzerEnvironment env;
                env.makeProcessorSets = [](bool singleList) {
                    std::vector<std::unique_ptr<CProcessorSet>> sets;
                    auto set = std::make_unique<CProcessorSet>(singleList);
                    set->AddMember(std::make_unique<nvltest::HitCounter>(set->GetMemoryManager(), kCountsKey, 1));
                    sets.push_back(std::move(set));
                    return sets;
                };
                env.cachePath = data / "AnalysisCache/once.db";
                env.logPathText = logs.Path() + "access.log*";
                DNSCache names;
                NoNames resolver;
                if (lookUp) {
                    env.dnsCache = &names;
                    env.hostNameResolver = &resolver;
                }
                AnalyzerSettings settings;
                settings.multithreaded = workers;
                settings.workerSets = 3;

                const int64_t unpackedBefore = UnpackedByteCount();
                std::string error, title, help;
                std::vector<std::string> warnings;
                {
                    CAnalyzer analyzer(&env, settings);
                    analyzer.Run();
                    analyzer.GetError(error, title, help);
                    warnings = analyzer.GetWarnings();
                }
                const int64_t unpacked = UnpackedByteCount() - unpackedBefore;
                EXPECT_EQ(error, "");
                if (c.damaged) {
                    ASSERT_EQ(warnings.size(), 1u);
                    EXPECT_EQ(warnings[0].find("Cannot read all of log file " + packed), 0u) << warnings[0];
                    EXPECT_EQ(nvltest::ReadDayCounts(env.cachePath, kCountsKey), Counted(0, 100));
                } else {
                    EXPECT_TRUE(warnings.empty()) << warnings[0];
                    EXPECT_EQ(nvltest::ReadDayCounts(env.cachePath, kCountsKey),
                              Counted(0, 100, Counted(kFirst, kFirst + c.lines)));
                }
                if (lookUp) {
                    EXPECT_EQ(resolver.asked.load(), 5);
                }
                // Once whole, and the log's first bytes (to know it by).
                // Where the data could not be kept, once more for each
                // reading.
                const auto size = static_cast<int64_t>(text.size());
                const int64_t readings = c.keep == Keep::Nowhere && !c.damaged ? (lookUp ? 3 : 2) : 1;
                EXPECT_GE(unpacked, readings * size);
                EXPECT_LE(unpacked, readings * size + 16 * 1024);
            }
        }
    }
}

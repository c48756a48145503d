/*
 * Checks how the summary processor counts hits and visits, stores its counters per day in a cache
 * file, loads them back and writes them as a table. Tests feed hits and visits through Feed and
 * FeedVisit, then read the counters directly or through a RecordingBuilder. A processor built with
 * false keeps days apart and is the one that saves; one built with true sums everything and is the
 * one that loads and reports. The cache tests write a file, close it, and only then open it again
 * for reading.
 */
#include "processors/SummaryProcessor.h"

#include "processors/AnalysisCache.h"
#include "analysis/EngineTestUtil.h"
#include "processors/DataProcLink.h"
#include "processors/HardcodedTables.h"
#include "processors/RecordingBuilder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

#include <climits>

using enginetest::HitSpec;
using enginetest::kSaturday;

namespace {

// Start of the test day in the 32-bit form that day keys and ranges use. A hit with the default
// HitSpec time is counted under this key.
constexpr int32_t kDay = static_cast<int32_t>(kSaturday);

// Sends a hit through its packed form, as ProcessHit takes a packed record. The byte count is set
// after MakeHit, so it replaces whatever the spec gave. The packed hit is freed on return, so the
// record must not be used after ProcessHit.
void Feed(CDataProcessor& processor, const HitSpec& spec, int64_t bytes = 0)
{
    auto hit = enginetest::MakeHit(spec);
    hit->bytes = bytes;
    PackedHit* packed = MakePackedHit(*hit);
    processor.ProcessHit(packed->Record());
    FreePackedHit(packed);
}

// The visit begins and ends at the same moment, and its key is the same on each call. Two calls
// still raise the visitor count by two, because visits are counted, not distinct keys.
void FeedVisit(CDataProcessor& processor, int32_t time, bool spider = false)
{
    VisitRecord visit;
    visit.firstTime = visit.lastTime = time;
    enginetest::Set(visit.key, "10.0.0.1");
    visit.spiderVisit = spider ? 1 : 0;
    processor.ProcessVisit(visit);
}

struct SummaryCacheTest : ::testing::Test {
    nvltest::TempDir dir;
    std::string path() { return dir / "cache.db"; }

    // Saves a per-day processor's counters into a new cache.
    void Save(CSummaryProcessor& processor, int mode = 0)
    {
        CAnalysisCache cache;
        // A failed ASSERT leaves only this helper; the calling test goes on to its next line.
        ASSERT_TRUE(cache.Open(path(), mode));
        ASSERT_TRUE(processor.SaveToCache(&cache).IsDone());
        ASSERT_TRUE(cache.Close());
    }
    // Returns whether the load finished and reports damage separately, so a test can tell a
    // damaged cache from a load that failed otherwise.
    bool Load(CSummaryProcessor& processor, int32_t from, int32_t to, bool& damaged)
    {
        CAnalysisCache cache;
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(cache.Open(path(), 2));
        const CacheResult loaded = processor.LoadFromCache(&cache, from, to);
        damaged = loaded.IsDamaged();
        const bool ok = loaded.IsDone();
        // Holds for damaged caches as well: damage is reported by its flag, without a message.
        EXPECT_TRUE(loaded.Message().empty());
        cache.Close();
        return ok;
    }
};

} // namespace

// Each case feeds one hit of 100 bytes to a new processor, so each counter can only be 0 or 1. One
// hit can raise several counters: a 304 page is both a cached hit and a page view.
TEST(SummaryProcessor, CountsHitsByStatusSpiderAndClass)
{
    struct Case {
        bool spidersAsVisitors;
        int32_t status;
        uint8_t spider;
        int32_t hitClass;
        // failed, cached, spider hits, page views
        int64_t expected[4];
    };
    const Case cases[] = {
        {false, 404, 0, 1, {1, 0, 0, 1}},
        {false, 400, 0, 1, {1, 0, 0, 1}},  // the first failed status
        {false, 399, 0, 1, {0, 0, 0, 1}},  // the last one that is no failure
        {false, 304, 0, 1, {0, 1, 0, 1}},
        {false, 0, 0, 2, {0, 0, 0, 0}},
        {false, -1, 0, 2, {1, 0, 0, 0}},  // unsigned: a negative status fails
        {false, 200, 1, 1, {0, 0, 1, 0}},  // a spider page is no page view...
        {true, 200, 1, 1, {0, 0, 1, 1}},   // ...unless spiders count as visitors
    };
    for (const Case& c : cases) {
        CSummaryProcessor p(true, nullptr);
        COptions options{COptions::DeferPreparation{}};
        // Set before Prepare, so that the processor has its options in place when it prepares.
        options.SpidersAsVisitors = c.spidersAsVisitors;
        p.options = &options;
        p.Prepare();
        HitSpec spec;
        spec.status = c.status;
        spec.spider = c.spider;
        spec.hitClass = c.hitClass;
        Feed(p, spec, 100);
        const auto& t = p.GetTotals();
        SCOPED_TRACE(c.status);
        // Hits and bandwidth are the same in each case: failed, cached and spider hits count in
        // full.
        EXPECT_EQ(t.hits, 1);
        EXPECT_EQ(t.bandwidth, 100);
        EXPECT_EQ(t.spiderBandwidth, c.spider ? 100 : 0);
        EXPECT_EQ(t.failedHits, c.expected[0]);
        EXPECT_EQ(t.cachedHits, c.expected[1]);
        EXPECT_EQ(t.spiderHits, c.expected[2]);
        EXPECT_EQ(t.pageViews, c.expected[3]);
    }
}

// Plain addition of two INT64_MAX values would overflow, which is undefined for signed integers
// and typically gives -2. The last case reaches the limit exactly, with INT64_MAX - 10 + 10, and
// so must come out unclamped.
TEST(SummaryProcessor, BandwidthSumsStopAtTheLargestCountInsteadOfWrapping)
{
    struct Case {
        const char* name;
        std::vector<int64_t> bytes;
        int64_t expected;
    };
    const Case cases[] = {
        {"ordinary", {1000, 24}, 1024},
        {"two of the largest count", {INT64_MAX, INT64_MAX}, INT64_MAX},
        {"the largest count and one byte more", {INT64_MAX, 1}, INT64_MAX},
        {"just below the largest count", {INT64_MAX - 10, 10}, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSummaryProcessor p(true, nullptr);
        p.Prepare();
        HitSpec spec;
        // A spider hit adds its bytes to both sums, so one run checks the limit on each.
        spec.spider = 1;
        for (int64_t bytes : c.bytes)
            Feed(p, spec, bytes);
        EXPECT_EQ(p.GetTotals().bandwidth, c.expected);
        EXPECT_EQ(p.GetTotals().spiderBandwidth, c.expected);
    }
}

TEST(SummaryProcessor, PerDayModeKeepsDaysApartAndIgnoresTimeZero)
{
    CSummaryProcessor p(false, nullptr);
    HitSpec spec;
    Feed(p, spec);
    // Five seconds into the next day; the hit must be found under the start of that day, kDay +
    // 86400.
    spec.time = kSaturday + 86400 + 5;
    Feed(p, spec);
    Feed(p, spec);
    // A hit at time zero belongs to no day. If it were kept, the day count below would be 3.
    spec.time = 0;
    Feed(p, spec);
    FeedVisit(p, kDay + 10);
    // Stops the test here if a day is missing or extra, before the pointers from GetDay are used.
    ASSERT_EQ(p.GetDayCount(), 2u);
    EXPECT_EQ(p.GetDay(kDay)->hits, 1);
    EXPECT_EQ(p.GetDay(kDay)->visitors, 1);
    EXPECT_EQ(p.GetDay(kDay + 86400)->hits, 2);
}

TEST(SummaryProcessor, RangeDaysIsAtLeastOne)
{
    EXPECT_EQ(CSummaryProcessor::RangeDays(kDay, kDay), 1);
    EXPECT_EQ(CSummaryProcessor::RangeDays(kDay, kDay + 86399), 1);
    // Both end days count: six days apart gives 6 + 1 = 7.
    EXPECT_EQ(CSummaryProcessor::RangeDays(kDay, kDay + 6 * 86400), 7);
    // An inverted range: no division by zero, no negative averages.
    EXPECT_EQ(CSummaryProcessor::RangeDays(kDay, kDay - 86400), 1);
    // The same sum gives -10 + 1 = -9 here, which is raised to 1.
    EXPECT_EQ(CSummaryProcessor::RangeDays(kDay, kDay - 10 * 86400), 1);
}

// The file ends up with two blocks for kDay, of 10 and 5 bytes, and one of 20 bytes two days
// later. The full range therefore gives 3 hits and 35 bytes, and kDay alone gives 2 hits.
TEST_F(SummaryCacheTest, SavedDaysLoadWithinTheRangeAndTwoSavesAddUp)
{
    {
        CSummaryProcessor p(false, nullptr);
        HitSpec spec;
        Feed(p, spec, 10);
        spec.time = kSaturday + 2 * 86400;
        Feed(p, spec, 20);
        Save(p);
    }
    {
        // A second save of the same day (an intermediate save) adds a block.
        CSummaryProcessor p(false, nullptr);
        HitSpec spec;
        spec.status = 404;
        Feed(p, spec, 5);
        // Mode 1 keeps what the first save wrote; the totals below need both.
        Save(p, 1);
    }
    bool damaged = false;
    CSummaryProcessor all(true, nullptr);
    // The end of the range is inclusive: it is the start of the last saved day, and that day's hit
    // is counted.
    ASSERT_TRUE(Load(all, kDay, kDay + 2 * 86400, damaged));
    EXPECT_EQ(all.GetTotals().hits, 3);
    EXPECT_EQ(all.GetTotals().bandwidth, 35);
    EXPECT_EQ(all.GetTotals().failedHits, 1);

    CSummaryProcessor first(true, nullptr);
    ASSERT_TRUE(Load(first, kDay, kDay, damaged));
    EXPECT_EQ(first.GetTotals().hits, 2);

    // Loading twice does not count twice.
    ASSERT_TRUE(Load(first, kDay, kDay, damaged));
    // Without a reset at the start of a load this would be 4.
    EXPECT_EQ(first.GetTotals().hits, 2);
}

// Each case breaks one thing in an otherwise ordinary day, and the load must both fail and report
// damage.
TEST_F(SummaryCacheTest, MalformedRecordOrCutBlockIsDamage)
{
    struct Case {
        const char* name;
        // Writes the records of one day after a clean day was saved.
        std::function<void(CDataProcessor&, CAnalysisCache&)> write;
    };
    const int64_t values[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"values not a multiple of 8",
         [&](CDataProcessor& w, CAnalysisCache& cache) {
             // Record 1 opens a block and record 2 closes it, so only the record between them is
             // malformed.
             ASSERT_TRUE(w.WriteCacheRecord(&cache, 1, nullptr, nullptr, 0, kDay));
             const uint8_t payload[] = {3, 0, 0, 0, 0, 1, 2, 3};
             // Written through the cache directly, since the payload has to be laid out by hand to
             // be malformed.
             ASSERT_TRUE(cache.WriteTimedRecordParts(kDay, payload, sizeof payload, nullptr, 0, nullptr, 0));
             ASSERT_TRUE(w.WriteCacheRecord(&cache, 2, nullptr, nullptr, 0, kDay));
         }},
        {"key without NUL",
         [&](CDataProcessor& w, CAnalysisCache& cache) {
             const uint8_t payload[] = {3, 0, 0, 0, 'a', 'b'};
             ASSERT_TRUE(cache.WriteTimedRecordParts(kDay, payload, sizeof payload, nullptr, 0, nullptr, 0));
             (void)w;
         }},
        {"timed record of only a day time",
         [&](CDataProcessor&, CAnalysisCache& cache) {
             const uint32_t day = kDay;
             ASSERT_TRUE(cache.WriteRecord(&day, 4));
         }},
        {"block that never ends",
         [&](CDataProcessor& w, CAnalysisCache& cache) {
             ASSERT_TRUE(w.WriteCacheRecord(&cache, 1, nullptr, nullptr, 0, kDay));
             // The values themselves are well formed; the only defect is that no record 2 follows.
             ASSERT_TRUE(w.WriteCacheRecord(&cache, 3, "", values, 8, kDay));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CSummaryProcessor writer(false, nullptr);
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(path(), 0));
            ASSERT_TRUE(cache.OpenWriteStreamForTime({kSummaryTableId}, kDay));
            // The lambdas write into the stream opened just above for this table and day, so that
            // call has to come first. A failed ASSERT inside a lambda leaves only the lambda.
            c.write(writer, cache);
            ASSERT_TRUE(cache.CloseStreams());
            ASSERT_TRUE(cache.Close());
        }
        CSummaryProcessor reader(true, nullptr);
        bool damaged = false;
        // Both checks are needed: a load that fails for some other reason would pass the first one
        // alone.
        EXPECT_FALSE(Load(reader, kDay, kDay, damaged));
        EXPECT_TRUE(damaged);
    }
}

// A complete block whose value record holds five counters instead of eight is skipped, not treated
// as damage. Had its values been taken, the hit count would be 9.
TEST_F(SummaryCacheTest, ForeignRecordsAddNothing)
{
    {
        CSummaryProcessor writer(false, nullptr);
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path(), 0));
        ASSERT_TRUE(cache.OpenWriteStreamForTime({kSummaryTableId}, kDay));
        const int64_t five[5] = {9, 9, 9, 9, 9};
        ASSERT_TRUE(writer.WriteCacheRecord(&cache, 1, nullptr, nullptr, 0, kDay));
        ASSERT_TRUE(writer.WriteCacheRecord(&cache, 3, "", five, 5, kDay));
        ASSERT_TRUE(writer.WriteCacheRecord(&cache, 2, nullptr, nullptr, 0, kDay));
        ASSERT_TRUE(cache.Close());
    }
    CSummaryProcessor reader(true, nullptr);
    bool damaged = false;
    ASSERT_TRUE(Load(reader, kDay, kDay, damaged));
    EXPECT_EQ(reader.GetTotals().hits, 0);
}

namespace {

// Takes the place of the linked processor and answers 42 whatever value is asked for, so the
// unique IPs row can be checked without feeding that processor.
struct FixedLink : CDataProcessor {
    FixedLink() : CDataProcessor(true, false, nullptr) {}
    std::string GetLinkValue(const std::string&) const override { return "42"; }
};

} // namespace

TEST(SummaryTable, RowsGroupsAndAverages)
{
    CDataProcLink link;
    FixedLink hosts;
    CSummaryProcessor p(true, nullptr);
    // The link map keeps the address of hosts, so hosts has to live until the last report is
    // written.
    link.SetLink(kUniqueIPsLink, &hosts);
    p.linkMap = &link;
    p.Prepare();
    proctest::RecordingBuilder b;

    // No hits at all: the per-visitor and per-hit averages show "-".
    p.rangeFrom = kDay;
    p.rangeTo = kDay;
    p.WriteReport(&b);
    ASSERT_EQ(b.tables.size(), 1u);
    EXPECT_EQ(b.tables[0].id, kSummaryTableId);
    EXPECT_EQ(b.Value("Average Hits per Visitor"), "-");
    EXPECT_EQ(b.Value("Average Bandwidth per Hit"), "-");
    EXPECT_EQ(b.Value("Average Bandwidth per Visitor"), "-");
    EXPECT_EQ(b.Value("Total Unique IPs"), "42");

    HitSpec spec;
    // 14 hits of 1536 bytes make 21504 bytes. With the empty spider hit there are 15 hits, so the
    // average is 21504 / 15 = 1433.6 bytes, shown as 1.40 KB.
    for (int i = 0; i < 14; ++i)
        Feed(p, spec, 1536);
    spec.spider = 1;
    Feed(p, spec, 0);
    FeedVisit(p, kDay);
    FeedVisit(p, kDay);
    // Value returns the first match, so the first report's table must go or its "-" cells would be
    // found again. The processor's counters are untouched.
    b.tables.clear();
    p.rangeTo = kDay + 6 * 86400;  // 7 days
    p.WriteReport(&b);
    EXPECT_EQ(b.Value("Total Hits"), "15");
    EXPECT_EQ(b.Value("Visitor Hits"), "14");
    EXPECT_EQ(b.Value("Spider Hits"), "1");
    // 15 hits over 7 days is 2.14, shown as a whole number.
    EXPECT_EQ(b.Value("Average Hits per Day"), "2");
    // Only visitor hits count here: 14 / 2 = 7.00. With the spider hit it would be 7.50.
    EXPECT_EQ(b.Value("Average Hits per Visitor"), "7.00");
    EXPECT_EQ(b.Value("Total Visitors"), "2");
    EXPECT_EQ(b.Value("Average Bandwidth per Hit"), "1.40&nbsp;KB");
    const auto& rows = b.tables[0].rows;
    // Group titles: four solid rows, the first first.
    EXPECT_EQ(rows[0].kind, 0);
    EXPECT_EQ(rows[0].cells[0], std::string("Hits\x05"));
    int solid = 0;
    for (const auto& row : rows)
        solid += row.kind == 0;
    EXPECT_EQ(solid, 4);
    // One for each of the two reports, since clearing tables leaves this counter alone.
    EXPECT_EQ(b.ended, 2);
}

// The link map is there but holds no entry. The row that needs the link is left out, while its
// neighbour is still written with a zero count.
TEST(SummaryTable, MissingLinkDropsOnlyTheUniqueIPsRow)
{
    CDataProcLink link;
    CSummaryProcessor p(true, nullptr);
    p.linkMap = &link;
    p.Prepare();
    proctest::RecordingBuilder b;
    p.WriteReport(&b);
    EXPECT_EQ(b.Value("Total Unique IPs"), "<none>");
    EXPECT_EQ(b.Value("Total Visitors"), "0");
}

TEST_F(SummaryCacheTest, ExtremeCountersFromADamagedFileNeverOverflow)
{
    {
        CSummaryProcessor writer(false, nullptr);
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path(), 0));
        ASSERT_TRUE(cache.OpenWriteStreamForTime({kSummaryTableId}, kDay));
        // Large values of both signs, so that sums in either direction go past the limits.
        const int64_t big[8] = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MAX, INT64_MAX, -1, INT64_MIN, INT64_MAX};
        // The second block is added to the first for the same day, which makes loading itself add
        // INT64_MAX to INT64_MAX and INT64_MIN to INT64_MIN.
        for (int block = 0; block < 2; ++block) {
            ASSERT_TRUE(writer.WriteCacheRecord(&cache, 1, nullptr, nullptr, 0, kDay));
            ASSERT_TRUE(writer.WriteCacheRecord(&cache, 3, "", big, 8, kDay));
            ASSERT_TRUE(writer.WriteCacheRecord(&cache, 2, nullptr, nullptr, 0, kDay));
        }
        ASSERT_TRUE(cache.Close());
    }
    CSummaryProcessor reader(true, nullptr);
    bool damaged = false;
    // Extreme values in well-formed records are not damage, so the load must succeed and the
    // report gets to work with them.
    ASSERT_TRUE(Load(reader, kDay, kDay, damaged));
    proctest::RecordingBuilder b;
    reader.WriteReport(&b);  // would stop the sanitized test run on an overflow
    // Checks only that the row was written; which number it shows is left open.
    EXPECT_NE(b.Value("Total Hits"), "<none>");
}

TEST(SummaryTable, RowsFollowTheProfileOwnReportContents)
{
    COptions options{COptions::DeferPreparation{}};
    // Fills the table list first, because both RegisterTables calls below read it.
    COptions::MergeHardcodedTables(options.ReportTables);
    options.ReportItems.RegisterTables(options.ReportTables);
    CProfile profile;
    profile.Options = &options;
    profile.ReportItems.SetOwner(&options);
    profile.ReportItems.RegisterTables(options.ReportTables);
    // The global defaults hide "Failed Requests"; the profile's own contents
    // hide "Total Hits" instead.
    options.ReportItems.SetHiddenColumns(kSummaryTableId, kPartTable, 0x10000000);
    profile.ReportItems.SetHiddenColumns(kSummaryTableId, kPartTable, 0x400000);
    struct Case {
        bool custom;
        const char* hidden;
        const char* shown;
    };
    // Each setting hides the row that the other one shows, so a processor that looked at just one
    // of them would fail one case.
    const Case cases[] = {{true, "Total Hits", "Failed Requests"}, {false, "Failed Requests", "Total Hits"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custom);
        // Set before the processor is prepared, as the choice between the two contents depends on
        // it.
        profile.CustomReportContents = c.custom;
        CSummaryProcessor p(true, nullptr);
        p.options = &options;
        p.profile = &profile;
        p.Prepare();
        proctest::RecordingBuilder b;
        p.WriteReport(&b);
        EXPECT_EQ(b.Value(c.hidden), "<none>");
        // No hits were fed, so a visible row shows "0", while a hidden one gives the text for a
        // missing row.
        EXPECT_EQ(b.Value(c.shown), "0");
    }
}

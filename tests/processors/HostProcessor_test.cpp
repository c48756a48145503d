/*
 * Feeds hits and visits to a host processor and checks the per-host counts, countries, cache round
 * trips and report tables that result. A processor built with false keeps one host list per day
 * and is the one saved to the cache; one built with true keeps a single list for the whole range
 * and is the one loaded and reported. Collaborators such as the analyzer, options and link map are
 * attached before Prepare is called. Small helpers build the hits and visits, and host nodes are
 * then looked up by name in the day lists or the whole list.
 */
#include "processors/HostProcessor.h"

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/EngineTestUtil.h"
#include "processors/DataProcLink.h"
#include "processors/HardcodedTables.h"
#include "processors/HitTextNumbering.h"
#include "processors/VisitRecord.h"
#include "processors/RecordingBuilder.h"
#include "settings/Options.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using enginetest::HitSpec;
using enginetest::kSaturday;

namespace {

// Tests reach later days by adding multiples of 86400 to this.
constexpr int32_t kDay = static_cast<int32_t>(kSaturday);

// Gives the processor one hit as an unpacked record. The packed hit is freed right after the call,
// so nothing the processor keeps may point into it.
void Feed(CDataProcessor& processor, const std::string& host, int32_t time, int64_t bytes, uint32_t address = 0)
{
    HitSpec spec;
    spec.host = host;
    spec.time = time;
    spec.clientIPv4 = address;
    auto hit = enginetest::MakeHit(spec);
    hit->bytes = bytes;
    PackedHit* packed = MakePackedHit(*hit);
    processor.ProcessHit(packed->Record());
    FreePackedHit(packed);
}

// The same hit given with its header, numbered in a one-hit visit.
void FeedNumbered(CDataProcessor& processor, CHitTextNumbering& numbering, const std::string& host, int32_t time,
                  int64_t bytes)
{
    // The numbers are stored in the packed hit's header, so the visit must be numbered before the
    // hit is processed. The list is freed last because the processor reads the hit in place.
    HitSpec spec;
    spec.host = host;
    spec.time = time;
    auto hit = enginetest::MakeHit(spec);
    hit->bytes = bytes;
    VisitRecord visit;
    visit.hits.Append(MakePackedHit(*hit));
    numbering.NumberVisit(visit);
    processor.ProcessPackedHit(*visit.hits.head);
    FreeHitList(visit.hits);
}

void FeedVisit(CDataProcessor& processor, const std::string& host, int32_t time, bool spider = false,
               uint32_t address = 0)
{
    // Gives a visit without any hits, so a host can appear in a day's list through its visits
    // alone.
    VisitRecord visit;
    visit.firstTime = visit.lastTime = time;
    enginetest::Set(visit.key, host);
    visit.spiderVisit = spider ? 1 : 0;
    visit.clientIPv4 = address;
    processor.ProcessVisit(visit);
}

// The cast is needed because Find is called through a const list here. The downcast holds only for
// lists of a host processor, whose nodes are host nodes. Callers check for null where the host may
// be absent.
const CHostNode* Node(const CAnalyzerStrList& list, const char* host)
{
    return static_cast<const CHostNode*>(const_cast<CAnalyzerStrList&>(list).Find(host));
}

// Saving and loading each open their own cache object on the same path, so whatever a loaded
// processor knows has come through the file.
struct HostCacheTest : ::testing::Test {
    nvltest::TempDir dir;
    std::string path() { return dir / "cache.db"; }

    void Save(CHostProcessor& p, int mode)
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path(), mode));
        ASSERT_TRUE(p.SaveToCache(&cache).IsDone());
        ASSERT_TRUE(cache.Close());
    }
    bool Load(CHostProcessor& p, int32_t from, int32_t to, bool& damaged)
    {
        CAnalysisCache cache;
        // ASSERT macros return without a value and cannot be used in a function returning bool, so
        // a failed open is recorded and the load is still tried.
        EXPECT_TRUE(cache.Open(path(), 2));
        const CacheResult loaded = p.LoadFromCache(&cache, from, to);
        // Damage is reported apart from success, so a test can tell a damaged cache from a load
        // that failed for another reason.
        damaged = loaded.IsDamaged();
        const bool ok = loaded.IsDone();
        cache.Close();
        return ok;
    }
};

// An analysis environment whose geolocation answers from a table.
struct GeoEnvironment {
    // The analyzer is built from the two members above it, so they are declared first and
    // destroyed after it.
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CAnalyzer> analyzer;
    GeoEnvironment()
    {
        // The three addresses cover a plain country, an address with no country, and a country
        // code that goes through an alias: UK is looked up as "uk" and ends as "gb".
        env.places[0x01020304] = {"DE", "", "", ""};
        env.places[0x05060708] = {"", "", "", ""};
        env.places[0x090A0B0C] = {"UK", "", "", ""};
        env.countryAliases["uk"] = "gb";
        analyzer = std::make_unique<CAnalyzer>(&env, settings);
    }
};

} // namespace

TEST_F(HostCacheTest, CountryIsTwoBytesAndAMissingOneNeverErasesIt)
{
    GeoEnvironment geo;
    {
        CHostProcessor p(false, nullptr);
        p.analyzer = geo.analyzer.get();
        p.Prepare();
        Feed(p, "a.example", kDay, 100, 0x01020304);
        // The next day the same host comes from an address without a country.
        Feed(p, "a.example", kDay + 86400, 50, 0x05060708);
        const CHostNode* first = Node(*p.GetDayList(kDay), "a.example");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->CountryText(), "de");
        // The two letters are packed with the first in the high byte: 'd' is 100 and 'e' is 101,
        // giving 100 * 256 + 101 = 25701.
        EXPECT_EQ(first->CountryValue(), 100 * 256 + 101);
        // Each day has its own node for the host, so the country found the day before does not
        // carry over.
        EXPECT_FALSE(Node(*p.GetDayList(kDay + 86400), "a.example")->HasCountry());
        Save(p, 0);
    }
    // The first pass loads both days, the second only the day without a country.
    for (int32_t from : {kDay, kDay + 86400}) {
        // This processor has no analyzer, so the country it shows can only come from the cache.
        CHostProcessor all(true, nullptr);
        all.Prepare();
        bool damaged = false;
        ASSERT_TRUE(Load(all, from, kDay + 86400, damaged));
        const CHostNode* node = Node(all.GetWholeList(), "a.example");
        ASSERT_NE(node, nullptr);
        if (from == kDay) {
            // Both days merge into one node: one hit each, and 100 + 50 bytes.
            EXPECT_EQ(node->hits, 2);
            EXPECT_EQ(node->bandwidth, 150);
            // The day without a country is read after the one with it.
            EXPECT_EQ(node->CountryText(), "de");
        } else {
            EXPECT_FALSE(node->HasCountry());
        }
    }
}

TEST_F(HostCacheTest, SpiderOnlyHostCountsAsUniqueIPButGetsNoRow)
{
    {
        CHostProcessor p(false, nullptr);
        p.Prepare();
        Feed(p, "visitor", kDay, 10);
        FeedVisit(p, "visitor", kDay);
        FeedVisit(p, "spider", kDay, true);
        // A host known only from spider visits is kept in the list and marked with a sort value of
        // -1, which must survive the cache.
        EXPECT_EQ(Node(*p.GetDayList(kDay), "spider")->sortValue, -1);
        Save(p, 0);
    }
    CDataProcLink link;
    CHostProcessor all(true, nullptr);
    // The link map has to be in place before PublishLinks, which here runs ahead of the load; the
    // value read later still reflects the loaded hosts.
    all.linkMap = &link;
    all.Prepare();
    all.PublishLinks();
    bool damaged = false;
    ASSERT_TRUE(Load(all, kDay, kDay, damaged));
    // Loading twice does not count twice.
    ASSERT_TRUE(Load(all, kDay, kDay, damaged));
    int64_t unique = 0;
    ASSERT_TRUE(link.GetValue(kUniqueIPsLink, unique));
    // Visitor and spider both count. Adding up the two loads would give 4.
    EXPECT_EQ(unique, 2);
    EXPECT_EQ(Node(all.GetWholeList(), "visitor")->hits, 1);
    EXPECT_EQ(Node(all.GetWholeList(), "spider")->sortValue, -1);

    proctest::RecordingBuilder b;
    all.WriteReport(&b);
    ASSERT_EQ(b.tables.size(), 1u);
    const auto& rows = b.tables[0].rows;
    ASSERT_EQ(rows.size(), 3u);  // title, one host, Total
    EXPECT_EQ(rows[1].cells[1], "visitor");
    EXPECT_EQ(rows[2].cells[1], std::string("Total\x05"));
    // The total covers one host although two unique addresses were published, since the
    // spider-only host is left out of the table.
    EXPECT_EQ(rows[2].cells[2], "1");
}

TEST_F(HostCacheTest, CutBlockIsDamage)
{
    {
        // Used only to write records by hand, so it is not prepared.
        CHostProcessor w(false, nullptr);
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path(), 0));
        // The stream is opened under the hosts table's id for this day, so that the load below
        // comes across the incomplete block.
        ASSERT_TRUE(cache.OpenWriteStreamForTime({kHostsTableId}, kDay));
        const int64_t values[5] = {0, 1, 1, 10, 0};
        ASSERT_TRUE(w.WriteCacheRecord(&cache, 1, nullptr, nullptr, 0, kDay));
        // The stream stops after this host record, without the type 2 record that closes a day's
        // block.
        ASSERT_TRUE(w.WriteCacheRecord(&cache, 3, "h", values, 5, kDay));
        ASSERT_TRUE(cache.Close());
    }
    CHostProcessor all(true, nullptr);
    all.Prepare();
    bool damaged = false;
    EXPECT_FALSE(Load(all, kDay, kDay, damaged));
    // An incomplete block makes the whole load fail and is reported as damage, not taken as a day
    // with one host.
    EXPECT_TRUE(damaged);
}

TEST(HostTable, PagesSubtotalTotalAndCompactForm)
{
    struct Case {
        int hosts;
        bool compact;
        std::size_t rows;  // rows written, title included
        bool subtotal;
    };
    // A page holds 50 hosts. With 60 there are a title, 50 hosts, a subtotal and a total, 53 rows;
    // with exactly 50 the subtotal is dropped, leaving 52. No hosts still give a title and a
    // total. The compact form brings 20 hosts down to 13 rows.
    const Case cases[] = {{60, false, 1 + 50 + 2, true}, {50, false, 1 + 50 + 1, false},
                          {0, false, 2, false},          {20, true, 1 + 12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hosts);
        CHostProcessor p(true, nullptr);
        p.Prepare();
        for (int i = 0; i < c.hosts; ++i) {
            const std::string host = "h" + std::to_string(i);
            Feed(p, host, kDay, 1536);
            FeedVisit(p, host, kDay);
        }
        proctest::RecordingBuilder b;
        b.SetCompactForm(c.compact);
        p.WriteReport(&b);
        ASSERT_EQ(b.tables.size(), 1u);
        const auto& rows = b.tables[0].rows;
        EXPECT_EQ(rows.size(), c.rows);
        // The compact form also drops two of the five columns.
        EXPECT_EQ(b.tables[0].columns, c.compact ? 3 : 5);
        bool sawSubtotal = false;
        // The size check comes first because a row may have fewer than two cells.
        for (const auto& row : rows)
            sawSubtotal = sawSubtotal || (row.cells.size() > 1 && row.cells[1] == std::string("Subtotal\x05"));
        EXPECT_EQ(sawSubtotal, c.subtotal);
        if (!c.compact) {
            const auto& total = rows.back().cells;
            EXPECT_EQ(total[1], std::string("Total\x05"));
            // The total counts all hosts fed, including the 10 of the 60 that are not listed.
            EXPECT_EQ(total[2], std::to_string(c.hosts));
            // Bytes are summed before they are turned into KB: 60 hosts give 60 * 1536 / 1024 =
            // 90, whereas adding the rounded 1 KB of each row would give 60.
            EXPECT_EQ(total[4], std::to_string(c.hosts * 1536 / 1024));
            if (c.hosts > 0) {
                EXPECT_EQ(rows[1].cells[4], "1");  // 1536 bytes are 1 KB
            }
        }
    }
}

TEST(HostProcessor, BandwidthSumsStopAtTheLargestCountInsteadOfWrapping)
{
    struct Case {
        const char* name;
        bool perDay;
        std::vector<int64_t> bytes;
        int64_t expected;
    };
    // Any sum past INT64_MAX must stay at INT64_MAX, as a plain signed addition would overflow.
    // Both the day lists and the whole list are covered, and the ordinary case shows that smaller
    // sums are left exact.
    const Case cases[] = {
        {"ordinary", true, {1000, 24}, 1024},
        {"two of the largest count, per day", true, {INT64_MAX, INT64_MAX}, INT64_MAX},
        {"two of the largest count, whole range", false, {INT64_MAX, INT64_MAX}, INT64_MAX},
        {"the largest count and one byte more", true, {INT64_MAX, 1}, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor flag selects the whole-range list, so it is the opposite of the case's
        // per-day flag.
        CHostProcessor p(!c.perDay, nullptr);
        p.Prepare();
        for (int64_t bytes : c.bytes)
            Feed(p, "a.example", kDay, bytes);
        const CAnalyzerStrList* list = c.perDay ? p.GetDayList(kDay) : &p.GetWholeList();
        ASSERT_NE(list, nullptr);
        const CHostNode* node = Node(*list, "a.example");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->bandwidth, c.expected);
    }
}

TEST(HostProcessor, DisabledHostReportingLoadsAndPublishesNothing)
{
    COptions options{COptions::DeferPreparation{}};
    // Set before Prepare and PublishLinks, so that both already run with host reporting switched
    // off.
    options.DisableHostReporting = true;
    CDataProcLink link;
    CHostProcessor p(true, nullptr);
    p.options = &options;
    p.linkMap = &link;
    p.Prepare();
    p.PublishLinks();
    EXPECT_EQ(p.GetReportItemCount(), 0);
    EXPECT_FALSE(p.linkParticipant);
    int64_t value = 0;
    // GetValue returns false for a link that nobody has published, which differs from a published
    // count of 0.
    EXPECT_FALSE(link.GetValue(kUniqueIPsLink, value));
    // The null cache shows that a disabled processor returns before using it. The result is done,
    // not damaged, so switching the table off does not look like a failed load.
    const CacheResult loaded = p.LoadFromCache(nullptr, kDay, kDay);
    EXPECT_TRUE(loaded.IsDone()) << loaded.Message();
}

TEST(HostProcessor, CountsEveryHostOfEveryDayLikeAPlainCount)
{
    // Many hosts over three days in an order that keeps switching host and
    // day: neighbours of one length that differ in text, the same host on
    // another day, visits for a host other than their last hit's, and the
    // longest host a hit and a visit hold.
    const std::string longHost(255, 'l');
    std::vector<std::string> hosts;
    for (int i = 0; i < 3000; ++i)
        hosts.push_back("10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100));
    hosts.push_back(longHost);
    struct Count {
        int64_t hits = 0, visitors = 0, bandwidth = 0;
    };
    // Hits given as records, and numbered hits found by their host's number
    // through many numbering rounds (the numbered ones stay on a day for 400
    // hits, so that rounds change while a day's list is in use).
    for (const bool numbered : {false, true}) {
        SCOPED_TRACE(numbered ? "numbered" : "records");
        // A round takes at most 100 texts per field. With 3001 hosts to draw from, 400 hits on one
        // day run through several rounds, so a number remembered from an earlier round may by then
        // stand for another host.
        CHitTextNumbering numbering(100, 1 << 20);
        // The independent count, keyed by day and host, against which each node is compared at the
        // end.
        std::map<std::pair<int32_t, std::string>, Count> expected;
        CHostProcessor p(false, nullptr);
        p.Prepare();
        uint32_t step = 1;
        for (int n = 0; n < 20000; ++n) {
            // A fixed generator gives the same order in every run; unsigned arithmetic wraps by
            // definition. Host, day and visitor are taken from shifted values because the lowest
            // bits of such a generator repeat quickly.
            step = step * 1103515245u + 12345u;
            const std::string& host = hosts[(step >> 8) % hosts.size()];
            // In the numbered run hits 0 to 399 fall on the first day, 400 to 799 on the second,
            // 800 to 1199 on the third, and 1200 starts the first again.
            const int32_t day = kDay + static_cast<int32_t>((numbered ? n / 400 : step >> 4) % 3) * 86400;
            const int64_t bytes = n % 7;
            if (numbered)
                FeedNumbered(p, numbering, host, day + 60, bytes);
            else
                Feed(p, host, day + 60, bytes);
            Count& c = expected[{day, host}];
            ++c.hits;
            c.bandwidth += bytes;
            // Every third visit is of another host than the hit before it.
            const std::string& visitor = n % 3 == 0 ? hosts[(step >> 12) % hosts.size()] : host;
            FeedVisit(p, visitor, day + 120);
            // The visitor may have had no hit on this day, so this can create an entry with visits
            // only, for which the processor must have a node too.
            ++expected[{day, visitor}].visitors;
            // Reading a list halfway links the hosts so far; the later ones
            // join the same list in their places.
            if (n == 9000) {
                // More hosts reach this list afterwards: the numbered run, for example, is on the
                // second day here and returns to the first at n = 9600.
                ASSERT_NE(p.GetDayList(kDay), nullptr);
            }
        }
        std::size_t nodes = 0;
        for (int32_t d = 0; d < 3; ++d) {
            const CAnalyzerStrList* list = p.GetDayList(kDay + d * 86400);
            ASSERT_NE(list, nullptr);
            // An empty string means that the list's index has no error to report.
            EXPECT_EQ(list->CheckIndex(), "");
            std::size_t walked = 0;
            for (const CAnalyzerStrNode* item = list->First(); item; item = item->next, ++walked)
                if (item->next) {
                    // Strictly ascending keys rule out both a misplaced host and the same host
                    // linked twice.
                    EXPECT_LT(std::strcmp(item->key, item->next->key), 0) << item->key;
                }
            // The chain of nodes must agree with the stored count, so no host is counted without
            // being linked.
            EXPECT_EQ(walked, list->itemCount);
            nodes += list->itemCount;
        }
        // Equal totals rule out surplus nodes, which the lookups below would not notice since they
        // ask only for expected hosts.
        EXPECT_EQ(nodes, expected.size());
        for (const auto& [where, count] : expected) {
            const CHostNode* node = Node(*p.GetDayList(where.first), where.second.c_str());
            ASSERT_NE(node, nullptr) << where.second;
            EXPECT_EQ(node->hits, count.hits) << where.second;
            EXPECT_EQ(node->visitors, count.visitors) << where.second;
            EXPECT_EQ(node->bandwidth, count.bandwidth) << where.second;
        }
        if (numbered) {
            // Confirms that the numbering really went through many rounds, without which this pass
            // would not test changing numbers.
            EXPECT_GT(numbering.Round(), 100u);
        }
    }
}

TEST(HostProcessor, EachNodeGetsTheCountryOfItsOwnAddressWhenAddressesAlternate)
{
    // Hosts whose addresses keep alternating over several days, also the
    // same host from another address on another day: every node takes the
    // country of the first of its addresses that has one.
    GeoEnvironment geo;
    CHostProcessor p(false, nullptr);
    p.analyzer = geo.analyzer.get();
    p.Prepare();
    struct Step {
        const char* host;
        int day;
        uint32_t address;
    };
    // Neighbouring steps mostly change the address, so a country kept from the previous lookup
    // would land on the wrong node. Host c on day 1 first comes from an address without a country
    // and then from a German one, so it ends as "de"; host a on day 2 goes from none to "gb" in
    // the same way.
    const Step steps[] = {
        {"a", 0, 0x01020304}, {"b", 0, 0x090A0B0C}, {"c", 0, 0x05060708}, {"a", 1, 0x090A0B0C},
        {"b", 1, 0x01020304}, {"c", 1, 0x05060708}, {"c", 1, 0x01020304}, {"a", 2, 0x05060708},
        {"a", 2, 0x090A0B0C}, {"b", 2, 0x05060708},
    };
    for (const Step& s : steps)
        Feed(p, s.host, kDay + s.day * 86400, 1, s.address);
    struct Expect {
        const char* host;
        int day;
        const char* country;
    };
    // Host b on day 2 stays empty although it had a country on both earlier days, because its only
    // address that day has none.
    const Expect expected[] = {{"a", 0, "de"}, {"b", 0, "gb"}, {"c", 0, ""}, {"a", 1, "gb"}, {"b", 1, "de"},
                               {"c", 1, "de"}, {"a", 2, "gb"}, {"b", 2, ""}};
    for (const Expect& e : expected) {
        const CHostNode* node = Node(*p.GetDayList(kDay + e.day * 86400), e.host);
        ASSERT_NE(node, nullptr) << e.host << e.day;
        EXPECT_EQ(node->CountryText(), e.country) << e.host << e.day;
    }
}

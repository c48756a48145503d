/*
 * Feeds hand-built visits to custom table processors and compares the values kept per item key
 * with worked results. A processor gets its table and analyzer before Prepare, then counts visits;
 * reading a day list yields rows that RowsOf turns into a map. Several tests count the same hits
 * along two paths (numbered or plain texts, batches or single visits) and ask for equal rows
 * instead of fixed numbers. The cache tests save such counts, or write raw records by hand, and
 * load them into a fresh single-list processor. The last tests check row windows, period numbers
 * and the factory.
 */
#include "processors/CustomTableProcessor.h"

#include "processors/HitTextNumbering.h"

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/EngineTestUtil.h"
#include "processors/ProcessorFactory.h"
#include "processors/ProcessorSet.h"
#include "processors/SummaryProcessor.h"
#include "settings/FilterMasks.h"
#include "settings/Profile.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using enginetest::HitSpec;
using enginetest::kSaturday;

namespace {

// Midnight of the test day: kDay plus 13 hours and a minute is expected under the key of hour 13.
// Tests add seconds to it and pass it to GetDayList as the day. The cast fits the 32-bit hit
// times.
constexpr int32_t kDay = static_cast<int32_t>(kSaturday);
// These are column bits for a table's Columns, not slot numbers, and the two don't line up:
// kVisitors is 0x8 but its value is read from slot 9, kPageViews is 0x4 but read from slot 4, and
// kIncomplete and kFailed are read from slots 2 and 3.
constexpr int64_t kHits = 0x2, kVisitors = 0x8, kPageViews = 0x4, kIncomplete = 0x40, kFailed = 0x200;

// With groupData left at 0 the table is a plain one, and its items may not be cast to
// CCustomTableGroupedNode.
CCustomReportTable Table(int64_t mainData, int64_t columns, int64_t groupData = 0)
{
    CCustomReportTable t;
    // The cache tests rely on this id: WriteRaw opens its stream under it, and the processor that
    // loads the day, made from the same definition, finds the records there.
    t.id = "TEST-TABLE";
    t.Title = "Test";
    t.MainData = mainData;
    t.GroupData = groupData;
    t.Columns = columns;
    t.DefaultSort = kHits;
    return t;
}

// A visit made of hits, freed with it.
struct Visit {
    VisitRecord record;
    // Needs at least one hit, as front() and back() are read unchecked. First and last time are
    // taken by position, not as smallest and largest, so hits given out of time order leave the
    // visit with the times of the outer two.
    explicit Visit(const std::vector<HitSpec>& hits, bool spider = false)
    {
        record.firstTime = static_cast<int32_t>(hits.front().time);
        record.lastTime = static_cast<int32_t>(hits.back().time);
        // The first hit's host stands as the visitor's key for the whole visit, whatever hosts the
        // later hits carry.
        enginetest::Set(record.key, hits.front().host);
        record.spiderVisit = spider ? 1 : 0;
        for (const HitSpec& spec : hits) {
            auto hit = enginetest::MakeHit(spec);
            // The packed copy belongs to the record's list from here on, while the unpacked hit
            // goes away at the end of the loop body. Nothing else keeps hitCount in step with the
            // list, hence the increment next to the append.
            record.hits.Append(MakePackedHit(*hit));
            ++record.hitCount;
        }
    }
    // Many tests let a visit die right after it was counted and read the lists later, so a
    // processor that kept pointers into the hits would read freed memory there.
    ~Visit() { FreeHitList(record.hits); }
};

// Leaves hitClass at its default, whatever the extension: the expected rows count a page view for
// "/logo.png" just as for "/a.html". A test that needs a hit outside the pages sets hitClass to 0
// itself.
HitSpec Hit(const std::string& url, int32_t time = kDay, int32_t status = 200)
{
    HitSpec spec;
    spec.url = url;
    spec.time = time;
    spec.status = status;
    return spec;
}

// The analyzer is handed the address of env, so env must be declared before it to be built first
// and destroyed last. Processors take the bare analyzer pointer, so an Analysis has to outlive the
// processors made with it. A change to env is seen through the pointer, but tests that change
// settings build the analyzer anew.
struct Analysis {
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CAnalyzer> analyzer = std::make_unique<CAnalyzer>(&env, settings);
};

// Per key: the values of some slots.
using Rows = std::map<std::string, std::vector<int64_t>>;

// Values stand in the order of the slots argument. The map sorts the rows itself and keeps one row
// per key, so a wrong list order or a second item with the same key would not show here; tests
// that care walk the list or check itemCount as well.
Rows RowsOf(CCustomTableProcessor& p, const CAnalyzerStrList& list, const std::vector<int>& slots)
{
    Rows rows;
    for (const CAnalyzerStrNode* item = list.First(); item; item = item->next) {
        std::vector<int64_t> values;
        for (int slot : slots)
            values.push_back(p.GetValue(item, slot));
        rows[item->key] = values;
    }
    return rows;
}

// Pass null for analysis when the processor only loads, reports or answers questions about its
// slots; one that counts visits gets an analyzer. SetTable receives the address of the definition,
// so the table must stay where it is while the processor lives.
std::unique_ptr<CCustomTableProcessor> Make(const CCustomReportTable& table, bool singleList, Analysis* analysis)
{
    auto p = std::make_unique<CCustomTableProcessor>(singleList, false, nullptr);
    p->SetTable(&table);
    if (analysis)
        p->analyzer = analysis->analyzer.get();
    // Comes last because the table and the analyzer have to be in place when the processor
    // prepares itself.
    p->Prepare();
    return p;
}

} // namespace

TEST(CustomTableModel, ValueSlotsBringTheColumnsTheyNeedInAFixedOrder)
{
    struct Case {
        int64_t columns;
        std::vector<std::pair<int, int>> slotCounters;  // slot, counter index
        std::vector<int> saved;
    };
    const Case cases[] = {
        // Bounce Rate brings Bounces and Visitors.
        {0x800, {{14, 0}, {13, 1}, {9, 2}}, {9, 13}},
        // Columns above 32 bits give no slot.
        {0x100000000LL, {}, {}},
        // Hits, Visitors, Average Visit Length: Total Stay Length saved, the average not.
        {0x2 | 0x8 | 0x20, {{1, 0}, {9, 1}, {12, 2}, {11, 3}}, {1, 9, 11}},
        // Average Ranking brings its two sums.
        {0x200000, {{19, 0}, {17, 1}, {18, 2}}, {17, 18}},
    };
    // Counters are handed out as slots are taken: a requested column first, then the ones it
    // depends on. For Hits, Visitors and Average Visit Length that is slot 1, 9, 12 and then 11,
    // giving counters 0 to 3. The saved slots run in rising slot number instead and leave out the
    // values that are computed from others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const CCustomReportTable table = Table(DataKind::FileName, c.columns);
        auto p = Make(table, false, nullptr);
        // The loop below looks only at the slots the case names, so this count is what catches an
        // extra slot switched on, and the whole check for the case without slots.
        EXPECT_EQ(p->GetCounterCount(), c.slotCounters.size());
        for (const auto& [slot, counter] : c.slotCounters) {
            EXPECT_TRUE(p->GetSlots()[slot].on) << slot;
            EXPECT_EQ(p->GetSlots()[slot].counter, counter) << slot;
        }
        // The order matters beyond this test, because a cache record carries its values in exactly
        // this sequence.
        EXPECT_EQ(p->GetSavedSlots(), c.saved);
    }
}

// Time keys are digits in base 100, highest first, each stored as its value plus 10. So 20000 in
// five digits is 0, 0, 2, 0, 0, or bytes 0x0A 0x0A 0x0C 0x0A 0x0A. The fixed width makes byte
// order equal number order: 99 ends in 0, 0, 99 and 100 in 0, 1, 0. The offset also keeps digits
// clear of the low mark bytes, so "\x04" reads as -1, no time at all. Negative numbers are written
// as 0.
TEST(CustomTableKeys, HelperResults)
{
    EXPECT_EQ(FormatTimeKey(13, 1), std::string(1, static_cast<char>(23)));
    EXPECT_EQ(FormatTimeKey(20000, 5), std::string("\x0A\x0A\x0C\x0A\x0A", 5));
    EXPECT_EQ(ReadTimeKey(FormatTimeKey(20453, 5)), 20453);
    EXPECT_EQ(ReadTimeKey(FormatTimeKey(-5, 3)), 0);
    EXPECT_EQ(ReadTimeKey("\x04"), -1);
    EXPECT_LT(FormatTimeKey(99, 3), FormatTimeKey(100, 3));

    // 404 and 417 sit at the status minus 300, and 500 follows 417 directly at 118, which makes
    // the 5xx samples the status minus 382. Codes without a place of their own, here 200 and 418,
    // share 124, one past 505.
    const std::pair<int32_t, int> statuses[] = {{404, 104}, {417, 117}, {500, 118}, {505, 123}, {200, 124}, {418, 124}};
    for (const auto& [status, index] : statuses)
        EXPECT_EQ(GetStatusCodeIndex(status), index) << status;

    // The name is matched without regard to case and must be the whole name, so "xutm" does not
    // answer for "utm". The value keeps its case and ends before the fragment. A missing
    // parameter, an empty value and an empty name all give "", so a caller can't tell them apart.
    EXPECT_EQ(GetQueryParameterValue("a=1&Utm=X#frag", "utm"), "X");
    EXPECT_EQ(GetQueryParameterValue("xutm=1", "utm"), "");
    EXPECT_EQ(GetQueryParameterValue("utm=", "utm"), "");
    EXPECT_EQ(GetQueryParameterValue("utm=1", ""), "");
    // The query is cut off before the last slash is looked for; otherwise the slashes in "x=/y/z"
    // would lengthen the directory.
    EXPECT_EQ(GetUrlDirectory("/a/b/c.html?x=/y/z"), "/a/b/");
    EXPECT_EQ(GetUrlDirectory("noslash"), "");
}

TEST(CustomTableAccumulation, HitAndVisitValuesPerItem)
{
    struct Case {
        const char* name;
        int64_t mainData;
        int64_t columns;
        std::vector<std::vector<HitSpec>> visits;
        std::vector<int> slots;
        Rows expected;
    };
    // These two hits are one visit that starts at 13:01 and goes on at 14:00. Both hours get a
    // hit, but the visitor belongs to the hour of the visit's start, hence {1, 1} and {1, 0}.
    HitSpec hour13 = Hit("/a.html", kDay + 13 * 3600 + 60);
    HitSpec hour14 = Hit("/b.html", kDay + 14 * 3600);
    // Bytes 1 and 2 are marks inside keys, so those that come in with a URL are turned into byte 3
    // before the key is made.
    HitSpec marks = Hit(std::string("/x\x01y\x02z.html"));
    HitSpec placeholderUser = Hit("/a.html");
    // Byte 4 alone is the key of a missing value, as the case of the numeric address shows. A user
    // really named so must land under another key, here byte 3, or the two would be counted
    // together.
    placeholderUser.user = "\x04";
    HitSpec upperDomain = Hit("/a.html");
    HitSpec upper = Hit("/a.html");
    upper.host = "www.example.COM";
    HitSpec ip = Hit("/a.html");
    ip.host = "192.168.1.7";
    // Expected values follow the case's slots. In the first case the visit asks for /A twice and
    // /B once, so /A has 2 hits but 1 visitor: the repeated item adds a hit and no second visitor.
    const Case cases[] = {
        {"pages A, B, A: a visitor once per item",
         DataKind::FileName, kHits | kVisitors, {{Hit("/A"), Hit("/B"), Hit("/A")}}, {1, 9},
         {{"/A", {2, 1}}, {"/B", {1, 1}}}},
        {"hour of day keys and the visit counted in its first hour",
         DataKind::ActivityByHourOfDay, kHits | kVisitors, {{hour13, hour14}}, {1, 9},
         {{FormatTimeKey(13, 1), {1, 1}}, {FormatTimeKey(14, 1), {1, 0}}}},
        {"206 is incomplete, 400 and above failed",
         DataKind::StatusCode, kHits | kIncomplete | kFailed,
         {{Hit("/a", kDay, 206), Hit("/a", kDay, 400), Hit("/a", kDay, 200)}}, {1, 2, 3},
         {{"206", {1, 1, 0}}, {"400", {1, 0, 1}}, {"200", {1, 0, 0}}}},
        {"page views only for pages",
         DataKind::FileType, kHits | kPageViews, {{Hit("/a.html"), Hit("/logo.png")}}, {1, 4},
         {{"html", {1, 1}}, {"png", {1, 1}}}},
        {"mark bytes from the log are neutral",
         DataKind::FileName, kHits, {{marks}}, {1}, {{std::string("/x\x03y\x03z.html"), {1}}}},
        {"a user named by the placeholder byte is not a missing value",
         DataKind::UserName, kHits, {{placeholderUser}}, {1}, {{"\x03", {1}}}},
        {"top-level domains lower case; an address has none",
         DataKind::TopLevelDomain, kHits, {{upper, ip}}, {1}, {{"com", {1}}, {"\x04", {1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis analysis;
        CCustomReportTable table = Table(c.mainData, c.columns);
        auto p = Make(table, false, &analysis);
        for (const auto& hits : c.visits) {
            Visit v(hits);
            p->ProcessVisit(v.record);
        }
        // Reading the day list also links the items that were waiting since the last read, so it
        // has to come after the last visit is counted.
        const CAnalyzerStrList* list = p->GetDayList(kDay);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(RowsOf(*p, *list, c.slots), c.expected);
    }
}

TEST(CustomTableAccumulation, KeysRememberedBySourceStayRightPastTheMemoBoundsAndHourEdges)
{
    Analysis analysis;
    {
        // More distinct files than a table remembers keys for: the memo
        // starts over, and every file still gets its own hits and visitors.
        CCustomReportTable table = Table(DataKind::FileName, kHits | kVisitors);
        auto p = Make(table, false, &analysis);
        constexpr int kFiles = 40000;
        // The first round gives a file one hit from one visit, the second two hits from one visit,
        // so each file ends with 3 hits and 2 visitors. The second round also asks for keys whose
        // remembered answer was dropped long before, which must lead back to the existing item.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < kFiles; ++i) {
                const std::string url = "/f" + std::to_string(i);
                std::vector<HitSpec> hits{Hit(url)};
                if (round == 1)
                    hits.push_back(Hit(url));
                Visit v(hits);
                p->ProcessVisit(v.record);
            }
        }
        const CAnalyzerStrList* list = p->GetDayList(kDay);
        ASSERT_NE(list, nullptr);
        // RowsOf folds equal keys into one row, so a file that got a second item after the memo
        // started over would be noticed here first.
        EXPECT_EQ(list->itemCount, static_cast<std::size_t>(kFiles));
        const Rows rows = RowsOf(*p, *list, {1, 9});
        int wrong = 0;
        // Mismatches are added up and checked once, so a failure gives one number instead of up to
        // 40000 messages.
        for (const auto& [key, values] : rows)
            wrong += values != std::vector<int64_t>{3, 2};
        EXPECT_EQ(wrong, 0);
    }
    {
        // Time keys are the same within a clock hour only; hits of a visit
        // need not come in time order.
        CCustomReportTable table = Table(DataKind::ActivityByHourOfDay, kHits | kVisitors);
        auto p = Make(table, false, &analysis);
        // The times fall in hours 0, 1, 0, 1 and 5. The first and third hit are one second before
        // the hour and the second exactly on it, so a key remembered for the previous hit must be
        // given up going forward and again going back. That gives 2, 2 and 1 hits, with the
        // visitor in hour 0, where the visit starts.
        Visit v({Hit("/a", kDay + 3599), Hit("/a", kDay + 3600), Hit("/a", kDay + 3599), Hit("/a", kDay + 7199),
                 Hit("/a", kDay + 5 * 3600)});
        v.record.firstTime = kDay + 3599;
        p->ProcessVisit(v.record);
        const CAnalyzerStrList* list = p->GetDayList(kDay);
        ASSERT_NE(list, nullptr);
        const Rows expected{{FormatTimeKey(0, 1), {2, 1}}, {FormatTimeKey(1, 1), {2, 0}}, {FormatTimeKey(5, 1), {1, 0}}};
        EXPECT_EQ(RowsOf(*p, *list, {1, 9}), expected);
    }
}

TEST(CustomTableAccumulation, NumberedTextsGiveTheSameItemsAsTheTextsThroughManyRounds)
{
    // Bounds so small that the numbering starts a new round every few
    // visits: tables that remember keys by number must forget them then,
    // and must count exactly as tables that see the texts alone.
    Analysis analysis;
    const int64_t kinds[] = {DataKind::FileName,       DataKind::FileType,        DataKind::Browser,
                             DataKind::OperatingSystem, DataKind::UserAgent,      DataKind::ReferringUrl,
                             DataKind::Host,            DataKind::Country,        DataKind::StatusCode,
                             DataKind::UserName,        DataKind::VisitorEntryPage, DataKind::VisitorExitPage,
                             DataKind::VisitorReferringUrl, DataKind::VisitorReferringSite,
                             DataKind::VisitorSearchEngine, DataKind::VisitorSearchPhrase, DataKind::VisitorPath};
    const int64_t groups[] = {0, DataKind::Browser};
    // Engine keys also say whether the visit landed on a paid page.
    analysis.env.searchEngines.push_back({"*.search.example", "Finder", "q"});
    // Matches /p1 as well as /p10 to /p12 among the generated files, so visits from the search
    // engine land on both paid and other pages.
    analysis.env.paidLandingPages = "/p1*";
    CHitTextNumbering numbering(5, 1 << 12);
    std::vector<CCustomReportTable> tables;
    for (int64_t group : groups)
        for (int64_t kind : kinds)
            tables.push_back(Table(kind, kHits | kVisitors | kPageViews, group));
    // Tables whose hit tests read files, codes and agents: numbered hits
    // take the verdicts kept per field, texts the full test.
    auto filter = [](int kind, const char* mask, int type) {
        CFilter f;
        f.Filter = kind;
        f.Mask = mask;
        f.FilterType = type;
        return f;
    };
    {
        CCustomReportTable t = Table(DataKind::FileName, kHits | kVisitors | kPageViews);
        t.Filters = {filter(FilterKindFile, "/p1*", kFilterInclude), filter(FilterKindStatusCode, "404", kFilterExclude)};
        tables.push_back(t);
        t = Table(DataKind::FileType, kHits | kVisitors);
        t.bCustomAnalysisSettings = true;
        t.bExcludeFailedRequests = true;
        t.bExcludeRequestsFromSpiders = true;
        t.Filters = {filter(FilterKindFile, "*.html", kFilterInclude), filter(FilterKindFile, "/p3*", kFilterInclude)};
        tables.push_back(t);
        t = Table(DataKind::StatusCode, kHits | kVisitors, DataKind::UserAgent);
        t.Filters = {filter(FilterKindBrowser, "*Firefox*", kFilterExclude), filter(FilterKindFile, "/p2*", kFilterInclude),
                     filter(FilterKindStatusCode, "200", kFilterInclude)};
        tables.push_back(t);
    }
    // Both sets are made from the same definitions in the same order, so index t means the same
    // table in each. The tables vector is complete by now and must not grow any more, as the
    // processors were given the addresses of its elements.
    std::vector<std::unique_ptr<CCustomTableProcessor>> numbered, plain;
    for (const CCustomReportTable& table : tables) {
        numbered.push_back(Make(table, false, &analysis));
        plain.push_back(Make(table, false, &analysis));
    }
    // A linear congruential generator with a fixed start, so each run sees the same visits and a
    // failure can be repeated. The product wraps, which is defined for unsigned numbers, and the
    // result is taken from the upper 16 bits because the low bits of such a generator repeat after
    // short cycles.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // The last visit starts 399 minutes after midnight, so all hits stay within one day and a
    // single day list holds everything to compare.
    for (int v = 0; v < 400; ++v) {
        std::vector<HitSpec> hits;
        const std::string host = "10.0.0." + std::to_string(next(9));
        const uint32_t hitCount = 1 + next(4);
        for (uint32_t h = 0; h < hitCount; ++h) {
            HitSpec hit = Hit("/p" + std::to_string(next(13)) + (next(2) ? ".html" : ".gif"),
                              kDay + v * 60 + static_cast<int32_t>(h), next(5) == 0 ? 404 : 200);
            hit.host = host;
            // Drawn apart from the host, so a hit's address and its host name often differ.
            hit.clientIPv4 = 0x0A000000u + next(9);
            hit.agent = "Agent" + std::to_string(next(6)) + (next(3) == 0 ? " Googlebot" : " Firefox/1.0");
            hit.spider = next(7) == 0 ? 1 : 0;
            hit.referrer = next(2) ? "http://r" + std::to_string(next(5)) + ".example/x" : "";
            if (next(3) == 0)
                hit.referrer = "http://www.search.example/s?q=w" + std::to_string(next(4));
            hit.user = next(3) == 0 ? "u" + std::to_string(next(3)) : "";
            hit.query = next(3) == 0 ? "id=" + std::to_string(next(3)) : "";
            hit.hitClass = hit.url.find(".html") != std::string::npos ? 1 : 0;
            hits.push_back(hit);
        }
        // The visit carries the referrer of its first hit; the visitor-level referrer and search
        // tables need it on the record as well as on the hits.
        const std::string referrer = hits.front().referrer;
        // Packed twice from the same hits because numbering writes into the visit's own hits.
        // Sharing one visit would give the plain tables the numbers too, and both sides would take
        // the same path.
        Visit a(hits), b(hits);
        enginetest::Set(a.record.referrer, referrer);
        enginetest::Set(b.record.referrer, referrer);
        numbering.NumberVisit(a.record);
        // Shows that the hits really were numbered; without this the tables could all fall back to
        // the texts and agree without testing anything.
        ASSERT_NE(a.record.hits.head->textRound, 0u);
        for (std::size_t t = 0; t < tables.size(); ++t) {
            numbered[t]->ProcessVisit(a.record);
            plain[t]->ProcessVisit(b.record);
        }
    }
    // Proves the small bounds did their work: the numbering started over more than 20 times in 400
    // visits, so remembered numbers went stale again and again.
    EXPECT_GT(numbering.Round(), 20u);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const CAnalyzerStrList* x = numbered[t]->GetDayList(kDay);
        const CAnalyzerStrList* y = plain[t]->GetDayList(kDay);
        ASSERT_NE(y, nullptr) << t;
        ASSERT_NE(x, nullptr) << t;
        // The same slots are read for all tables, including those without a page view column,
        // since only agreement between the two sides counts here.
        EXPECT_EQ(RowsOf(*numbered[t], *x, {1, 4, 9}), RowsOf(*plain[t], *y, {1, 4, 9}))
            << "main kind " << tables[t].MainData << " group kind " << tables[t].GroupData;
    }
}

TEST(CustomTableAccumulation, ABatchCountsAsItsVisitsOneByOne)
{
    // Tables count a batch of visits from copies of its hits, and a table
    // keyed by time adds the batch as sums by the hour; the counts must be
    // those of its visits one by one, spider visits included, and also where
    // the sums cannot stand for the hits (a time of 0, more hours in one
    // batch than are summed).
    const int64_t kinds[] = {DataKind::ActivityByHourOfDay, DataKind::ActivityByDate, DataKind::ActivityByDayOfWeek,
                             DataKind::ActivityByMonth,     DataKind::ActivityByWeek, DataKind::FileName,
                             DataKind::StatusCode,          DataKind::VisitorEntryPage, DataKind::VisitorExitPage};
    // The added 0x20 is Average Visit Length, which brings the Total Stay Length slot compared
    // below.
    const int64_t columns = kHits | kPageViews | kVisitors | kIncomplete | kFailed | 0x20;
    const std::vector<int> slots = {CustomSlot::Hits, CustomSlot::IncompleteRequests, CustomSlot::FailedRequests,
                                    CustomSlot::PageViews, CustomSlot::Visitors, CustomSlot::TotalStayLength};
    struct Case {
        const char* name;
        int32_t visitStep;  // seconds between the starts of two visits
        bool zeroTime;
        bool spidersAsVisitors;
    };
    // A batch is 128 visits. At 151 seconds apart its starts span about five and a half hours; at
    // 7211 seconds they span over 250 hours, too many to be summed by the hour, so the hits have
    // to be counted another way with the same result.
    const Case cases[] = {
        {"a few hours a batch", 151, false, false},
        {"spiders as visitors", 151, false, true},
        {"a hit at time 0", 151, true, false},
        {"more hours in a batch than are summed", 2 * 3600 + 11, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis analysis;
        std::vector<CCustomReportTable> tables;
        for (int64_t kind : kinds)
            tables.push_back(Table(kind, columns));
        CProcessorSet batched, single;
        // The set gets its analyzer, its spider rule and all its members before Prepare, which
        // prepares them together.
        for (CProcessorSet* set : {&batched, &single}) {
            set->analyzer = analysis.analyzer.get();
            set->spidersAsVisitors = c.spidersAsVisitors;
            for (const CCustomReportTable& table : tables) {
                auto p = std::make_unique<CCustomTableProcessor>(false, false, nullptr);
                p->SetTable(&table);
                set->AddMember(std::move(p));
            }
            set->Prepare();
        }
        std::vector<std::unique_ptr<Visit>> visits;
        for (int v = 0; v < 700; ++v) {
            std::vector<HitSpec> hits;
            const int32_t start = kDay + v * c.visitStep;
            for (int h = 0; h < 1 + v % 3; ++h) {
                // Visits have one to three hits 25 minutes apart, so many cross an hour and some
                // cross midnight. The status depends on the visit number, 404 for multiples of 5
                // and 206 for the remaining multiples of 7, which fills the failed and incomplete
                // columns in every batch.
                HitSpec hit = Hit(h % 2 ? "/a.gif" : "/p.html", start + h * 1500, v % 5 == 0 ? 404 : v % 7 == 0 ? 206 : 200);
                hit.hitClass = h % 2 ? 0 : 1;
                hit.spider = v % 6 == 0 ? 1 : 0;
                // Visit 300 has a single hit, so the visit's own start becomes 0 as well. It lies
                // in the middle of the third batch, surrounded by visits with ordinary times.
                if (c.zeroTime && v == 300)
                    hit.time = 0;
                hits.push_back(hit);
            }
            visits.push_back(std::make_unique<Visit>(hits, v % 6 == 0));
        }
        std::vector<VisitRecord*> records;
        for (auto& visit : visits)
            records.push_back(&visit->record);
        // 700 visits make five full batches and one of 60, so a batch that is not full is covered
        // too.
        for (std::size_t at = 0; at < records.size(); at += 128) {
            const int32_t count = static_cast<int32_t>(std::min<std::size_t>(128, records.size() - at));
            batched.ProcessVisits(records.data() + at, count);
        }
        for (VisitRecord* record : records)
            single.ProcessVisit(*record);
        for (std::size_t t = 0; t < tables.size(); ++t) {
            SCOPED_TRACE(tables[t].MainData);
            // Members keep the order they were added in, so t picks the same table in both sets.
            // The cast to a reference throws if a member is of another type, which fails the test
            // at once.
            auto& x = dynamic_cast<CCustomTableProcessor&>(*batched.GetMember(t));
            auto& y = dynamic_cast<CCustomTableProcessor&>(*single.GetMember(t));
            std::map<int32_t, Rows> xDays, yDays;
            // All days are compared, not just kDay, so a hit booked on the wrong day shows up as a
            // difference.
            for (const auto& [day, list] : x.GetDayLists())
                xDays[day] = RowsOf(x, *list, slots);
            for (const auto& [day, list] : y.GetDayLists())
                yDays[day] = RowsOf(y, *list, slots);
            // Guards the comparison itself: at 151 seconds a step, visit 573 is the first to start
            // on the second day, so a result with only one day would mean the test had lost its
            // day change.
            EXPECT_GT(yDays.size(), 1u);
            EXPECT_EQ(xDays, yDays);
        }
    }
}

TEST(CustomTableAccumulation, ByteSumsStopAtTheEndOfTheRangeAsTheSummaryDoes)
{
    // Byte counts near the largest count: the daily and per-item bandwidth
    // stop at the end of the range, counted visit by visit or a batch at a
    // time (sums by the hour), and agree with the General Statistics total,
    // instead of wrapping to a negative total.
    const int64_t kBandwidth = 0x10;
    struct Case {
        const char* name;
        std::vector<int64_t> bytes;
        int64_t expected;
    };
    // INT64_MAX / 2 + 1 is 2^62, so two of them come to 2^63, one more than fits. The 5 bytes
    // after that check that a sum already at the end stays there. The 8200 hits need 65 batches,
    // so there the limit must also hold when one batch's sum is added to the next.
    const Case cases[] = {
        {"ordinary", {1000, 24}, 1024},
        {"two of the largest count", {INT64_MAX, INT64_MAX}, INT64_MAX},
        {"two halves and a few bytes", {INT64_MAX / 2 + 1, INT64_MAX / 2 + 1, 5}, INT64_MAX},
        {"many hits at the bound of one hit", std::vector<int64_t>(8200, kMaxHitBytes), INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis analysis;
        const CCustomReportTable tables[] = {Table(DataKind::ActivityByDate, kHits | kBandwidth),
                                             Table(DataKind::FileName, kHits | kBandwidth)};
        CProcessorSet batched, single;
        for (CProcessorSet* set : {&batched, &single}) {
            set->analyzer = analysis.analyzer.get();
            for (const CCustomReportTable& table : tables) {
                auto p = std::make_unique<CCustomTableProcessor>(false, false, nullptr);
                p->SetTable(&table);
                set->AddMember(std::move(p));
            }
            set->Prepare();
        }
        CSummaryProcessor summary(true, nullptr);
        summary.Prepare();
        std::vector<std::unique_ptr<Visit>> visits;
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // The times stay within the first 50 minutes of the day and the file is always the
            // same, so both tables end up with exactly one item, which is why list->First() below
            // is the whole result.
            HitSpec hit = Hit("/a.html", kDay + static_cast<int32_t>(i % 50) * 60);
            hit.host = "10.0.0." + std::to_string(i % 7);
            hit.bytes = c.bytes[i];
            visits.push_back(std::make_unique<Visit>(std::vector<HitSpec>{hit}));
            auto logHit = enginetest::MakeHit(hit);
            // The summary takes single hits, not visits, and gets a packed copy of its own; the
            // one inside the Visit is freed by that visit.
            PackedHit* packed = MakePackedHit(*logHit);
            summary.ProcessHit(packed->Record());
            FreePackedHit(packed);
        }
        EXPECT_EQ(summary.GetTotals().bandwidth, c.expected);
        std::vector<VisitRecord*> records;
        for (auto& visit : visits)
            records.push_back(&visit->record);
        for (std::size_t at = 0; at < records.size(); at += 128)
            batched.ProcessVisits(records.data() + at,
                                  static_cast<int32_t>(std::min<std::size_t>(128, records.size() - at)));
        for (VisitRecord* record : records)
            single.ProcessVisit(*record);
        for (CProcessorSet* set : {&batched, &single}) {
            for (std::size_t t = 0; t < std::size(tables); ++t) {
                SCOPED_TRACE(tables[t].MainData);
                auto& p = dynamic_cast<CCustomTableProcessor&>(*set->GetMember(t));
                const CAnalyzerStrList* list = p.GetDayList(kDay);
                ASSERT_NE(list, nullptr);
                ASSERT_NE(list->First(), nullptr);
                EXPECT_EQ(p.GetValue(list->First(), CustomSlot::Bandwidth), c.expected);
                // The hit count must stay exact even where the byte sum has stopped at its limit.
                EXPECT_EQ(p.GetValue(list->First(), CustomSlot::Hits), static_cast<int64_t>(c.bytes.size()));
            }
        }
    }
}

TEST(CustomTableAccumulation, TrackedFilesTableCountsTheProfilesTrackedFilesOnly)
{
    // The table's include test asks for the profile's tracked files; with
    // none tracked no hit passes it, unless another include test lets some
    // through.
    struct TrackedEnvironment : BasicAnalyzerEnvironment {
        // Must be set before the analyzer is used for matching: the override below passes it on so
        // that the mask %TrackedFiles% can be resolved to the profile's files.
        const CProfile* profile = nullptr;
        bool MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive, bool includeQuery,
                        std::string_view query, int hitClass) override
        {
            return MatchFileMasksWithQuery(profile, path, masks, caseSensitive, includeQuery, query, hitClass);
        }
    };
    struct Case {
        const char* name;
        bool trackedEnabled;
        const char* otherInclude;  // a second include test, or null
        Rows expected;
    };
    const Case cases[] = {
        {"a tracked file", true, nullptr, {{"/a.pdf", {2}}}},
        {"the tracked file switched off", false, nullptr, {}},
        {"none tracked, another include", false, "*.html", {{"/p.html", {1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackedEnvironment env;
        CProfile profile;
        CTrackedFile tracked;
        // A tracked file that is switched off counts like none at all. The include test then
        // matches nothing, and the expected table is empty: an include test with no files behind
        // it must not let all hits through.
        tracked.Enabled = c.trackedEnabled;
        tracked.FileMask = "/a.pdf";
        profile.TrackedFiles.push_back(tracked);
        env.profile = &profile;
        AnalyzerSettings settings;
        CAnalyzer analyzer(&env, settings);
        CCustomReportTable table = Table(DataKind::FileName, kHits);
        CFilter include;
        include.Filter = FilterKindFile;
        include.FilterType = kFilterInclude;
        include.Mask = "%TrackedFiles%";
        table.Filters.push_back(include);
        if (c.otherInclude) {
            // The filter was copied into the table by push_back, so changing only the mask and
            // adding it again gives a second include test of the same kind. A hit passes when one
            // of the two lets it through, which is how /p.html gets in with no file tracked.
            include.Mask = c.otherInclude;
            table.Filters.push_back(include);
        }
        // Built by hand instead of with Make, because the profile too has to be set before
        // Prepare.
        auto p = std::make_unique<CCustomTableProcessor>(false, false, nullptr);
        p->SetTable(&table);
        p->analyzer = &analyzer;
        p->profile = &profile;
        p->Prepare();
        Visit a({Hit("/a.pdf"), Hit("/b.pdf", kDay + 5), Hit("/a.pdf", kDay + 9)});
        Visit b({Hit("/p.html", kDay + 20)});
        VisitRecord* visits[] = {&a.record, &b.record};
        p->ProcessVisits(visits, 2);
        const CAnalyzerStrList* list = p->GetDayList(kDay);
        // No day list exists when no hit passed the filters, so null is taken as an empty table.
        EXPECT_EQ(list ? RowsOf(*p, *list, {CustomSlot::Hits}) : Rows{}, c.expected);
    }
}

TEST(CustomTableAccumulation, ItemsCountedBetweenReadsJoinTheirListsInKeyOrder)
{
    // New items wait while visits are counted and are linked when a list is
    // read; items of grouped tables own inner lists, also when they are
    // dropped before any read.
    Analysis analysis;
    CCustomReportTable plain = Table(DataKind::FileName, kHits);
    CCustomReportTable grouped = Table(DataKind::Query, kHits, DataKind::FileName);
    auto p = Make(plain, false, &analysis);
    auto g = Make(grouped, false, &analysis);
    // Each URL is a visit of its own, counted by both tables, with a query derived from the URL
    // ("/m" gives "q=m") so the grouped table makes a new inner item for each new file.
    auto count = [&](const std::vector<std::string>& urls) {
        for (const std::string& url : urls) {
            HitSpec hit = Hit(url);
            hit.query = "q=" + url.substr(1);
            Visit v({hit});
            p->ProcessVisit(v.record);
            g->ProcessVisit(v.record);
        }
    };
    auto keys = [&](const CAnalyzerStrList& list) {
        std::vector<std::string> out;
        for (const CAnalyzerStrNode* item = list.First(); item; item = item->next)
            out.push_back(item->key);
        return out;
    };
    count({"/m", "/c", "/x", "/c"});
    ASSERT_NE(p->GetDayList(kDay), nullptr);
    EXPECT_EQ(keys(*p->GetDayList(kDay)), (std::vector<std::string>{"/c", "/m", "/x"}));
    // After the first read, /m must be found as the item already linked, while /a, /b and /z are
    // new and have to be merged before, between and behind the linked ones. A second item for /m
    // would make the count below 7.
    count({"/a", "/z", "/m", "/b"});
    const CAnalyzerStrList* list = p->GetDayList(kDay);
    EXPECT_EQ(keys(*list), (std::vector<std::string>{"/a", "/b", "/c", "/m", "/x", "/z"}));
    EXPECT_EQ(list->itemCount, 6u);
    EXPECT_EQ(RowsOf(*p, *list, {1}), (Rows{{"/a", {1}}, {"/b", {1}}, {"/c", {2}}, {"/m", {2}}, {"/x", {1}}, {"/z", {1}}}));
    // The grouped table is dropped with its items still waiting.
    g.reset();
}

TEST(CustomTableAccumulation, GroupedTablesCountPairsAndSpiderVisitsStayOutOfVisitTables)
{
    Analysis analysis;
    // Query by file: the outer item is the file, one visitor per distinct pair.
    CCustomReportTable grouped = Table(DataKind::Query, kHits | kVisitors, DataKind::FileName);
    auto p = Make(grouped, false, &analysis);
    // One visit asks for the same file with two queries. Grouped tables count the visitor once per
    // pair of file and query, so /A shows 2 visitors for a single visit and each inner item shows
    // 1.
    HitSpec x = Hit("/A"), y = Hit("/A");
    x.query = "x";
    y.query = "y";
    {
        Visit v({x, y});
        p->ProcessVisit(v.record);
    }
    const CAnalyzerStrList* list = p->GetDayList(kDay);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(RowsOf(*p, *list, {1, 9}), (Rows{{"/A", {2, 2}}}));
    // The cast holds only because this table has a group kind; items of plain tables are of
    // another type.
    auto* outer = static_cast<CCustomTableGroupedNode*>(list->First());
    EXPECT_EQ(RowsOf(*p, outer->subItems, {1, 9}), (Rows{{"x", {1, 1}}, {"y", {1, 1}}}));

    // Entry pages are visit-level: a spider visit counts only when spiders are visitors.
    CCustomReportTable entry = Table(DataKind::VisitorEntryPage, kVisitors);
    for (bool spidersAsVisitors : {false, true}) {
        Analysis a;
        a.env.spidersAsVisitors = spidersAsVisitors;
        a.settings.spidersAsVisitors = spidersAsVisitors;
        // Built again because the first analyzer was made before the settings were changed.
        a.analyzer = std::make_unique<CAnalyzer>(&a.env, a.settings);
        auto q = Make(entry, false, &a);
        // The visit's first hit is outside the pages, so the entry page is expected to be
        // /index.html and not /robots.txt.
        HitSpec robots = Hit("/robots.txt");
        robots.hitClass = 0;
        Visit v({robots, Hit("/index.html")}, true);
        q->ProcessVisit(v.record);
        const CAnalyzerStrList* days = q->GetDayList(kDay);
        EXPECT_EQ(days ? RowsOf(*q, *days, {9}) : Rows{}, spidersAsVisitors ? (Rows{{"/index.html", {1}}}) : Rows{})
            << spidersAsVisitors;
    }
}

// ---------------------------------------------------------------- the cache

namespace {

struct CustomCacheTest : ::testing::Test {
    nvltest::TempDir dir;
    std::string path() { return dir / "cache.db"; }

    // Mode 0 is used for a first save and mode 1 for a save that adds to the file. The processor
    // has to write everything before Close, whose result is checked too. A failing ASSERT leaves
    // only this helper, so the test goes on after it.
    void Save(CCustomTableProcessor& p, int mode = 0)
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path(), mode));
        ASSERT_TRUE(p.SaveToCache(&cache).IsDone());
        ASSERT_TRUE(cache.Close());
    }
    // Returns whether loading finished and reports damage apart from that. Uses EXPECT because
    // ASSERT can't be used in a function that returns a value. Callers often preset damaged to
    // true to see that it is really written.
    bool Load(CCustomTableProcessor& p, int32_t from, int32_t to, bool& damaged)
    {
        CAnalysisCache cache;
        EXPECT_TRUE(cache.Open(path(), 2));
        const CacheResult loaded = p.LoadFromCache(&cache, from, to);
        damaged = loaded.IsDamaged();
        const bool ok = loaded.IsDone();
        cache.Close();
        return ok;
    }
    // Writes raw records of one day for the table, as a damaged file might hold them.
    void WriteRaw(const CCustomReportTable& table, int32_t day,
                  const std::function<void(CDataProcessor&, CAnalysisCache&)>& write)
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path(), 0));
        ASSERT_TRUE(cache.OpenWriteStreamForTime({table.id}, day));
        // Serves only to write records, so it gets neither a table nor a Prepare; the stream
        // opened above decides which table and day the records belong to.
        CCustomTableProcessor writer(false, false, nullptr);
        write(writer, cache);
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.Close());
    }
};

} // namespace

TEST_F(CustomCacheTest, SavedDaysLoadBackForAnyRangeAndTwoSavesAddUp)
{
    const CCustomReportTable table = Table(DataKind::FileName, kHits | kVisitors);
    Analysis analysis;
    for (int save = 0; save < 2; ++save) {
        // A new processor for each save, so the second save holds only its own counts and a
        // doubled result can come only from the cache adding them up.
        auto p = Make(table, false, &analysis);
        Visit first({Hit("/A", kDay), Hit("/B", kDay)});
        Visit second({Hit("/A", kDay + 86400)});
        p->ProcessVisit(first.record);
        p->ProcessVisit(second.record);
        Save(*p, save == 0 ? 0 : 1);
    }
    struct Case {
        int32_t from, to;
        Rows expected;
    };
    // One save holds /A and /B once on the first day and /A once on the second. Two saves over
    // both days make 2 x 2 = 4 hits for /A and 2 for /B. Ranges without data load as an empty list
    // and not as a failure.
    const Case cases[] = {
        {kDay, kDay + 86400, {{"/A", {4, 4}}, {"/B", {2, 2}}}},
        {kDay + 86400, kDay + 86400, {{"/A", {2, 2}}}},
        {kDay + 5 * 86400, kDay + 9 * 86400, {}},
        // A range whose end lies before its start holds nothing.
        {kDay + 86400, kDay, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from - kDay);
        auto report = Make(table, true, nullptr);
        bool damaged = true;
        ASSERT_TRUE(Load(*report, c.from, c.to, damaged));
        EXPECT_FALSE(damaged);
        EXPECT_EQ(RowsOf(*report, report->GetWholeList(), {1, 9}), c.expected);
    }
}

TEST_F(CustomCacheTest, ByteSumsOfSavesAndOfLoadingStopAtTheEndOfTheRange)
{
    // Two saves of more than half the largest count each: the loaded sum, per
    // day and over the days, stops at the end of the range.
    const CCustomReportTable table = Table(DataKind::FileName, kHits | 0x10);
    Analysis analysis;
    for (int save = 0; save < 2; ++save) {
        auto p = Make(table, false, &analysis);
        HitSpec a = Hit("/A", kDay);
        // 2^62 + 6 bytes fit on their own, but two saves of one day pass the end of the range. So
        // the day's sum must already be held at the limit when both saves are read, and stay there
        // when the second day is added.
        a.bytes = INT64_MAX / 2 + 7;
        HitSpec b = Hit("/A", kDay + 86400);
        b.bytes = INT64_MAX / 2 + 7;
        Visit first({a});
        Visit second({b});
        p->ProcessVisit(first.record);
        p->ProcessVisit(second.record);
        Save(*p, save == 0 ? 0 : 1);
    }
    // With one day loaded only the adding of the two saves is tested, with two days also the
    // adding across days. The hits, 2 and 4, show that all records were read although the byte sum
    // no longer grows.
    for (const int32_t to : {kDay, kDay + 86400}) {
        SCOPED_TRACE(to - kDay);
        auto report = Make(table, true, nullptr);
        bool damaged = true;
        ASSERT_TRUE(Load(*report, kDay, to, damaged));
        EXPECT_FALSE(damaged);
        EXPECT_EQ(RowsOf(*report, report->GetWholeList(), {1, CustomSlot::Bandwidth}),
                  (Rows{{"/A", {to == kDay ? 2 : 4, INT64_MAX}}}));
    }
}

TEST_F(CustomCacheTest, GroupedTablesKeepTheirInnerItems)
{
    const CCustomReportTable table = Table(DataKind::Query, kHits, DataKind::FileName);
    Analysis analysis;
    {
        auto p = Make(table, false, &analysis);
        HitSpec x = Hit("/A"), y = Hit("/B");
        x.query = "x";
        y.query = "y";
        Visit v({x, y, x});
        p->ProcessVisit(v.record);
        Save(*p);
    }
    auto report = Make(table, true, nullptr);
    bool damaged = false;
    ASSERT_TRUE(Load(*report, kDay, kDay, damaged));
    EXPECT_EQ(RowsOf(*report, report->GetWholeList(), {1}), (Rows{{"/A", {2}}, {"/B", {1}}}));
    // Lists are sorted by key, so the first item is /A. The cast is allowed because the table is
    // grouped.
    auto* a = static_cast<CCustomTableGroupedNode*>(report->GetWholeList().First());
    EXPECT_EQ(RowsOf(*report, a->subItems, {1}), (Rows{{"x", {2}}}));
}

TEST_F(CustomCacheTest, ShortRecordsAndOpenBlocksAreDamageNotTheEnd)
{
    const CCustomReportTable table = Table(DataKind::FileName, kHits | kVisitors);
    // The table saves two slots, hits and visitors, so a whole item record carries two values: 5
    // hits and 1 visitor. The array of one stands for a record that ends too early.
    const int64_t two[2] = {5, 1};
    const int64_t one[1] = {5};
    struct Case {
        const char* name;
        std::function<void(CDataProcessor&, CAnalysisCache&)> write;
        bool damaged;
    };
    // Record type 1 opens a day's block, 3 is an item and 2 closes the block. An item with too few
    // values, an item without a key and a block that is never closed must all be reported as
    // damage; taking them for the end of the data would lose counts silently.
    const Case cases[] = {
        {"whole block",
         [&](CDataProcessor& w, CAnalysisCache& c) {
             w.WriteCacheRecord(&c, 1, nullptr, nullptr, 0, kDay);
             w.WriteCacheRecord(&c, 3, "/A", two, 2, kDay);
             w.WriteCacheRecord(&c, 2, nullptr, nullptr, 0, kDay);
         },
         false},
        {"fewer values than saved slots",
         [&](CDataProcessor& w, CAnalysisCache& c) {
             w.WriteCacheRecord(&c, 1, nullptr, nullptr, 0, kDay);
             w.WriteCacheRecord(&c, 3, "/A", one, 1, kDay);
             w.WriteCacheRecord(&c, 2, nullptr, nullptr, 0, kDay);
         },
         true},
        {"empty key",
         [&](CDataProcessor& w, CAnalysisCache& c) {
             w.WriteCacheRecord(&c, 1, nullptr, nullptr, 0, kDay);
             w.WriteCacheRecord(&c, 3, "", two, 2, kDay);
             w.WriteCacheRecord(&c, 2, nullptr, nullptr, 0, kDay);
         },
         true},
        {"block without its end",
         [&](CDataProcessor& w, CAnalysisCache& c) {
             w.WriteCacheRecord(&c, 1, nullptr, nullptr, 0, kDay);
             w.WriteCacheRecord(&c, 3, "/A", two, 2, kDay);
         },
         true},
        {"record cut inside its values",
         [&](CDataProcessor& w, CAnalysisCache& c) {
             w.WriteCacheRecord(&c, 1, nullptr, nullptr, 0, kDay);
             // Builds an item record by hand: four bytes of type 3, the key "/A" with its NUL,
             // then 12 zero bytes. That is one whole 8-byte value and half of the next, a length
             // WriteCacheRecord can't produce because it writes whole values.
             uint8_t bytes[4 + 3 + 12] = {3, 0, 0, 0, '/', 'A', 0};
             c.WriteTimedRecordParts(kDay, bytes, sizeof bytes, nullptr, 0, nullptr, 0);
             w.WriteCacheRecord(&c, 2, nullptr, nullptr, 0, kDay);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty file, or the blocks of the case before would be read as well.
        CAnalysisCache::DeleteCacheFile(path());
        WriteRaw(table, kDay, c.write);
        auto report = Make(table, true, nullptr);
        bool damaged = false;
        EXPECT_EQ(Load(*report, kDay, kDay, damaged), !c.damaged);
        EXPECT_EQ(damaged, c.damaged);
    }
}

TEST_F(CustomCacheTest, DerivedValuesAfterLoading)
{
    // Bounce Rate and Average Ranking with the sums they are made of.
    const CCustomReportTable table = Table(DataKind::VisitorSearchPhrase, 0x800 | 0x200000 | 0x20 | 0x80);
    // Asked only for its saved slots, which give the order in which the raw values below have to
    // be written. The assertion stops the test if that order changes, as the numbers would then
    // land in the wrong slots.
    auto probe = Make(table, true, nullptr);
    const std::vector<int> saved = probe->GetSavedSlots();
    // The visitor share is stored (as 0) and filled at report time.
    ASSERT_EQ(saved, (std::vector<int>{9, 10, 11, 13, 17, 18}));
    struct Item {
        const char* key;
        int64_t values[6];  // visitors, share, stay, bounces, rank sum, rank count
        int64_t bounceRate, ranking, visitLength, share;
    };
    // Rates are in hundredths of a percent and rounded: 1 bounce of 3 visitors is 3333, 2 of 3 is
    // 6667. Ranking is in tenths: 5 / 3 gives 17. Visit length is the stay divided by visitors, 10
    // / 3 giving 3. The visitors add up to 12, so 3 of them are a share of 2500. Item "c" has no
    // visitors and no rank count, and those quotients must come out as 0.
    const Item items[] = {
        {"a", {3, 0, 10, 1, 5, 3}, 3333, 17, 3, 2500},
        {"b", {3, 0, 0, 2, 0, 0}, 6667, 0, 0, 2500},
        {"c", {0, 0, 7, 0, 4, 0}, 0, 0, 0, 0},
        {"d", {6, 0, 6, 6, 2, 2}, 10000, 10, 1, 5000},
    };
    WriteRaw(table, kDay, [&](CDataProcessor& w, CAnalysisCache& c) {
        w.WriteCacheRecord(&c, 1, nullptr, nullptr, 0, kDay);
        for (const Item& item : items)
            w.WriteCacheRecord(&c, 3, item.key, item.values, 6, kDay);
        w.WriteCacheRecord(&c, 2, nullptr, nullptr, 0, kDay);
    });
    auto report = Make(table, true, nullptr);
    bool damaged = false;
    ASSERT_TRUE(Load(*report, kDay, kDay, damaged));
    // Loading brings back only the saved sums, so the averages, rates and shares are not valid
    // until these two calls have run.
    report->ComputeDerivedValues();
    report->ComputeVisitorShares();
    for (const Item& item : items) {
        SCOPED_TRACE(item.key);
        const CAnalyzerStrNode* node = report->GetWholeList().Find(item.key);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(report->GetValue(node, 14), item.bounceRate);
        EXPECT_EQ(report->GetValue(node, 19), item.ranking);
        EXPECT_EQ(report->GetValue(node, 12), item.visitLength);
        EXPECT_EQ(report->GetValue(node, 10), item.share);
    }
}

TEST_F(CustomCacheTest, NinetyDaysLoadedShowTheirLastThirtyOnTheFirstPage)
{
    const CCustomReportTable table = Table(DataKind::ActivityByDate, kHits);
    Analysis analysis;
    {
        auto p = Make(table, false, &analysis);
        for (int d = 0; d < 90; ++d) {
            Visit v({Hit("/a", kDay + d * 86400 + 3600)});
            p->ProcessVisit(v.record);
        }
        Save(*p);
    }
    auto report = Make(table, true, nullptr);
    bool damaged = false;
    const int32_t last = kDay + 89 * 86400;
    // The end of the range is the last second of the last day, so the whole day counts as inside.
    ASSERT_TRUE(Load(*report, kDay, last + 86399, damaged));
    EXPECT_EQ(report->GetWholeList().itemCount, 90u);
    const int64_t firstDay = kDay / 86400;
    for (const CAnalyzerStrNode* item = report->GetWholeList().First(); item; item = item->next) {
        // For a table by date the key is the number of days since 1970, the same as the time
        // divided by 86400.
        const int64_t day = ReadTimeKey(item->key);
        EXPECT_GE(day, firstDay);
        EXPECT_LE(day, firstDay + 89);
        EXPECT_EQ(report->GetValue(item, 1), 1);
    }
    // Rows of a date table are numbered by day, not from 0, and pages run from the newest day
    // back. With 90 days and 30 rows, page 1 is firstDay + 60 to firstDay + 89.
    const RowWindow w = report->GetRowWindow(90, DataKind::ActivityByDate, 30, 1);
    EXPECT_EQ(w.firstSlot, firstDay);
    EXPECT_EQ(w.firstRow, firstDay + 60);
    EXPECT_EQ(w.lastRow, firstDay + 89);
    EXPECT_EQ(w.pageCount, 3);
    EXPECT_EQ(w.totalRows, 90);
}

TEST(CustomTablePeriods, RowWindowsAndPeriodNumbers)
{
    CCustomReportTable table = Table(DataKind::FileName, kHits);
    auto p = Make(table, true, nullptr);
    struct Case {
        const char* name;
        int64_t items, kind, rows, page;
        int64_t firstRow, lastRow, pageCount, shownPage;
        int32_t from = 0, to = 0;
    };
    const int32_t d0 = 20000 * 86400;
    // Hours and weekdays have 24 and 7 rows however many items exist, so page 3 of the hours is
    // rows 20 to 23. Other kinds count their items, and an empty table has 0 pages, page 1 and a
    // last row of -1. For ten days at 7 rows, page 1 takes the newest seven and page 2 the three
    // left. An end before the start is shown as the single first day.
    const Case cases[] = {
        {"hour of day, 10 rows: 3 pages", 5, DataKind::ActivityByHourOfDay, 10, 3, 20, 23, 3, 3},
        {"day of week", 2, DataKind::ActivityByDayOfWeek, 5, 2, 5, 6, 2, 2},
        {"plain page 2", 25, DataKind::FileName, 10, 2, 10, 19, 3, 2},
        {"page past the end falls back to 1", 25, DataKind::FileName, 10, 9, 0, 9, 3, 1},
        {"no rows counts as one", 3, DataKind::FileName, 0, 1, 0, 0, 3, 1},
        {"no items", 0, DataKind::FileName, 10, 1, 0, -1, 0, 1},
        {"10 days, 7 rows, page 1: the last 7", 0, DataKind::ActivityByDate, 7, 1, 20003, 20009, 2, 1, d0,
         d0 + 9 * 86400 + 5},
        {"10 days, 7 rows, page 2", 0, DataKind::ActivityByDate, 7, 2, 20000, 20002, 2, 2, d0, d0 + 9 * 86400},
        {"range end before its start", 0, DataKind::ActivityByDate, 7, 1, 20000, 20000, 1, 1, d0, d0 - 5 * 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same processor serves all cases, so both bounds are set each time, also back to 0,
        // or a date range would carry over into the next case.
        p->rangeFrom = c.from;
        p->rangeTo = c.to;
        const RowWindow w = p->GetRowWindow(c.items, c.kind, c.rows, c.page);
        EXPECT_EQ(w.firstRow, c.firstRow);
        EXPECT_EQ(w.lastRow, c.lastRow);
        EXPECT_EQ(w.pageCount, c.pageCount);
        EXPECT_EQ(w.page, c.shownPage);
    }

    // Sunday weeks (no profile): day 3 (a Sunday) starts week 1.
    EXPECT_EQ(p->GetPeriodNumber(2 * 86400, 2), 0);
    // Day 0 is Thursday, 1 January 1970, so days 0 to 2 are the rest of week 0 and Sunday the 4th
    // begins week 1.
    EXPECT_EQ(p->GetPeriodNumber(3 * 86400, 2), 1);
    // January 2024 and its start; the year 2024.
    const int64_t jan2024 = 1704067200;
    // Forty days after 1 January is 10 February. Months are numbered as year times 12 plus a month
    // counted from 0, so February is the + 1, and its start lies 31 days after jan2024.
    EXPECT_EQ(p->GetPeriodNumber(jan2024 + 86400 * 40, 3), 2024 * 12 + 1);
    EXPECT_EQ(p->GetPeriodStart(2024 * 12 + 1, 3), jan2024 + 31 * 86400);
    EXPECT_EQ(p->GetPeriodStart(2024, 4), jan2024);
    // Goes from a time to its week and back to the week's start. Thursday, 11 January 2024 belongs
    // to the week of Sunday the 7th, whose day number leaves 3 when divided by 7, as day 3 itself
    // does.
    EXPECT_EQ(p->GetPeriodStart(p->GetPeriodNumber(jan2024 + 86400 * 10, 2), 2) / 86400 % 7, 3);  // a Sunday
}

TEST(CustomTableFactory, EveryTableThatIsNotHardCodedGetsTheCustomProcessor)
{
    CCustomReportTable table = Table(DataKind::FileName, kHits);
    auto p = CreateDataProcessor(nullptr, &table, false, true, "name");
    // A cast to a pointer gives null for another processor type, so the assertion below can stop
    // the test before custom is used.
    auto* custom = dynamic_cast<CCustomTableProcessor*>(p.get());
    ASSERT_NE(custom, nullptr);
    // Compares addresses: the processor refers to the caller's definition itself at this point, so
    // the caller has to keep it alive.
    EXPECT_EQ(custom->GetTable(), &table);
    EXPECT_EQ(custom->GetName(), "name");
    EXPECT_EQ(custom->GetFlags(), kProcessVisits);
    EXPECT_TRUE(custom->IsSingleList());
}

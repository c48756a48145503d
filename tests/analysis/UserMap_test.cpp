/*
 * Checks how CUserMap groups hits into visits and when it hands them to its client. Tests feed
 * hits made from a HitDraft, and RecordingClient keeps a description of what arrives in
 * ProcessVisit, during AddHit or at FlushAll. Timeouts, the hit limit, spiders, the memory limit,
 * tracker requests and cancelling are covered one by one. The last test compares the map with a
 * simple per-host model over a long pseudo-random run. Visits still open reach the client through
 * FlushAll, so most tests flush before their final checks.
 */
#include "analysis/UserMap.h"

#include "EngineTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

using namespace enginetest;

namespace {

// Keeps its own description of a delivered visit, so the tests can look at it after the map has
// freed or reused the record.
class RecordingClient : public CUserMapClient {
public:
    bool ProcessVisit(VisitRecord* visit, bool finish) override
    {
        EXPECT_TRUE(finish);
        visits.push_back(Describe(*visit));
        return false;
    }
    bool IsCancelled() const override { return cancelled; }
    void SetFlushProgress(int32_t percent) override { progress.push_back(percent); }

    // Read through IsCancelled; a test sets it before FlushAll to play a user who stopped the
    // analysis.
    bool cancelled = false;
    std::vector<SeenVisit> visits;
    std::vector<int32_t> progress;
};

struct UserMapTest : ::testing::Test {
    RecordingClient client;

    // Returns what AddHit returns, which is false when the map refused the hit.
    bool Add(CUserMap& map, const std::string& host, time_t time, uint8_t spider = 0)
    {
        HitDraft draft;
        draft.host = host;
        draft.time = time;
        draft.spider = spider;
        // The URL carries the seconds since kSaturday, so a hit can be recognised later: kSaturday
        // + 100 gives "/p100".
        draft.url = "/p" + std::to_string(time - kSaturday);
        return map.AddHit(*MakeHit(draft));
    }
};

} // namespace

// The timeout runs from the last hit, not from the start: the hits stand at minutes 0, 30 and 61,
// and the first two form one visit although the third comes 61 minutes after the first.
TEST_F(UserMapTest, GapOfThirtyMinutesKeepsTheVisitThirtyOneCloseIt)
{
    CUserMap map(&client);
    Add(map, "a", kSaturday);
    Add(map, "a", kSaturday + 30 * 60);
    EXPECT_TRUE(client.visits.empty());
    // The visit is delivered from inside this call, and the hit itself then opens the next one,
    // which is why one visit remains in the map.
    Add(map, "a", kSaturday + 30 * 60 + 31 * 60);
    ASSERT_EQ(client.visits.size(), 1u);
    EXPECT_EQ(client.visits[0].hitCount, 2);
    EXPECT_EQ(client.visits[0].key, "a");
    EXPECT_EQ(client.visits[0].firstTime, kSaturday);
    EXPECT_EQ(client.visits[0].lastTime, kSaturday + 30 * 60);
    EXPECT_EQ(map.GetVisitCount(), 1);
    map.FlushAll();
    ASSERT_EQ(client.visits.size(), 2u);
    EXPECT_EQ(client.visits[1].hitCount, 1);
    EXPECT_EQ(map.GetVisitCount(), 0);
    // The memory count has to return to exactly zero; a remainder would build up over a long run
    // and use up the memory limit.
    EXPECT_EQ(map.GetMemoryTotal(), 0);
}

TEST_F(UserMapTest, HitMoreThanTheTimeoutBeforeTheVisitStartOpensANewVisit)
{
    CUserMap map(&client);
    Add(map, "a", kSaturday + 3600);
    Add(map, "a", kSaturday + 3600 - 30 * 60);  // out of order but within the timeout
    EXPECT_TRUE(client.visits.empty());
    // The visit's start has moved back to kSaturday + 1800, and this hit stands at kSaturday - 60,
    // which is 1860 seconds or 31 minutes before it.
    Add(map, "a", kSaturday + 3600 - 30 * 60 - 31 * 60);
    ASSERT_EQ(client.visits.size(), 1u);
    EXPECT_EQ(client.visits[0].hitCount, 2);
    EXPECT_EQ(client.visits[0].firstTime, kSaturday + 1800);
    EXPECT_EQ(client.visits[0].lastTime, kSaturday + 3600);
}

TEST_F(UserMapTest, AVisitHoldsAtMostTheHitLimit)
{
    CUserMap map(&client);
    // A hundred hits share each second, so all 25001 fall within about 250 seconds and the timeout
    // plays no part; the hit limit alone splits them.
    for (int i = 0; i < 25001; ++i)
        Add(map, "busy", kSaturday + i / 100);
    ASSERT_EQ(client.visits.size(), 1u);
    EXPECT_EQ(client.visits[0].hitCount, 25000);
    map.FlushAll();
    ASSERT_EQ(client.visits.size(), 2u);
    EXPECT_EQ(client.visits[1].hitCount, 1);

    // The limit is a setting: three per visit gives 3 + 3 + 1.
    RecordingClient small;
    UserMapSettings settings;
    settings.maxHitsPerVisit = 3;
    CUserMap limited(&small, settings);
    for (int i = 0; i < 7; ++i) {
        HitDraft draft;
        draft.host = "h";
        draft.time = kSaturday + i;
        limited.AddHit(*MakeHit(draft));
    }
    limited.FlushAll();
    ASSERT_EQ(small.visits.size(), 3u);
    EXPECT_EQ(small.visits[0].hitCount, 3);
    EXPECT_EQ(small.visits[1].hitCount, 3);
    EXPECT_EQ(small.visits[2].hitCount, 1);
}

TEST_F(UserMapTest, SpiderHitsMakeOneHitVisitsUnlessSpidersAreVisitors)
{
    CUserMap map(&client);
    // A spider's visit is delivered within AddHit and never stays in the map, so the second hit
    // one second later makes a visit of its own and count and memory remain zero.
    EXPECT_TRUE(Add(map, "bot", kSaturday, 1));
    EXPECT_TRUE(Add(map, "bot", kSaturday + 1, 1));
    ASSERT_EQ(client.visits.size(), 2u);
    EXPECT_TRUE(client.visits[0].spider);
    EXPECT_EQ(client.visits[0].hitCount, 1);
    EXPECT_EQ(map.GetVisitCount(), 0);
    EXPECT_EQ(map.GetMemoryTotal(), 0);

    RecordingClient visitors;
    UserMapSettings settings;
    // With this setting a spider's hits are grouped like anyone else's, and the finished visit is
    // no longer marked as a spider's.
    settings.spidersAsVisitors = true;
    CUserMap counted(&visitors, settings);
    HitDraft draft;
    draft.host = "bot";
    draft.spider = 1;
    counted.AddHit(*MakeHit(draft));
    counted.AddHit(*MakeHit(draft));
    counted.FlushAll();
    ASSERT_EQ(visitors.visits.size(), 1u);
    EXPECT_EQ(visitors.visits[0].hitCount, 2);
    EXPECT_FALSE(visitors.visits[0].spider);
}

TEST_F(UserMapTest, OtherVisitorsCloseIdleVisitsAndAReturningVisitorGetsANewOne)
{
    CUserMap map(&client);
    Add(map, "a", kSaturday);
    // b's two hits are 21 minutes and one second apart, so b's visit stays open while a's closes.
    Add(map, "b", kSaturday + 10 * 60);
    Add(map, "b", kSaturday + 31 * 60 + 1);  // a is idle for more than 31 minutes
    ASSERT_EQ(client.visits.size(), 1u);
    EXPECT_EQ(client.visits[0].key, "a");
    EXPECT_EQ(map.GetVisitCount(), 1);
    // The closed visit is not taken up again; a counts as a new visitor, listed behind b.
    Add(map, "a", kSaturday + 32 * 60);  // returns after its visit closed
    EXPECT_EQ(map.GetVisitCount(), 2);
    map.FlushAll();
    ASSERT_EQ(client.visits.size(), 3u);
    // Oldest first: b was active before a came back.
    EXPECT_EQ(client.visits[1].key, "b");
    EXPECT_EQ(client.visits[1].hitCount, 2);
    EXPECT_EQ(client.visits[2].key, "a");
    EXPECT_EQ(client.visits[2].hitCount, 1);
    // Progress of a flush has to start at 0 and end at 100.
    EXPECT_EQ(client.progress.front(), 0);
    EXPECT_EQ(client.progress.back(), 100);
}

TEST_F(UserMapTest, MemoryLimitRefusesHitsUnlessAdaptiveClosingMakesRoom)
{
    UserMapSettings settings;
    // Leaves room for three visits of one short hit each, with 200 bytes apiece for the hit beside
    // the record. A change in the size of a stored hit may need another allowance.
    settings.memoryLimit = 3 * (kVisitRecordMemory + 200);
    CUserMap map(&client, settings);
    EXPECT_TRUE(Add(map, "a", kSaturday));
    EXPECT_TRUE(Add(map, "b", kSaturday + 1));
    EXPECT_TRUE(Add(map, "c", kSaturday + 2));
    // A refused hit closes nothing: the three open visits stay as they were, and the caller learns
    // of the refusal from the false result.
    EXPECT_FALSE(Add(map, "d", kSaturday + 3));
    EXPECT_TRUE(client.visits.empty());
    map.FlushAll();

    RecordingClient adaptive;
    settings.adaptiveVisitClosing = true;
    CUserMap closing(&adaptive, settings);
    // v0 to v2 fill the limit, then v3 pushes out v0 and v4 pushes out v1, so two visits arrive
    // before any flush.
    for (int i = 0; i < 5; ++i) {
        HitDraft draft;
        draft.host = "v" + std::to_string(i);
        draft.time = kSaturday + i;
        EXPECT_TRUE(closing.AddHit(*MakeHit(draft)));
    }
    // The oldest visits were closed early to stay under the limit.
    ASSERT_EQ(adaptive.visits.size(), 2u);
    EXPECT_EQ(adaptive.visits[0].key, "v0");
    EXPECT_EQ(adaptive.visits[1].key, "v1");
    EXPECT_LE(closing.GetMemoryTotal(), settings.memoryLimit);
}

TEST_F(UserMapTest, TrackerRequestsUpdateOrOpenVisitsWithoutHits)
{
    CUserMap map(&client);
    HitDraft draft;
    draft.host = "t";
    draft.agent = "Agent/1";
    auto hit = MakeHit(draft);
    // A tracker request opens a visit when the host has none, but adds no hit, so the visit ends
    // with a hit count of 0.
    EXPECT_TRUE(map.AddTrackerHit(*hit, false));
    EXPECT_EQ(map.GetVisitCount(), 1);
    // Two steps of 5 seconds give the last time of kSaturday + 10 checked below, so tracker
    // requests extend a visit.
    hit->time += 5;
    EXPECT_TRUE(map.AddTrackerHit(*hit, true));  // the mark replaces the agent
    hit->time += 5;
    Set(hit->agent, "Other");
    EXPECT_TRUE(map.AddTrackerHit(*hit, false));  // the mark stays
    // The result is still true: ignoring a spider is no refusal.
    hit->spider = 1;
    EXPECT_TRUE(map.AddTrackerHit(*hit, false));  // spiders are ignored
    map.FlushAll();
    ASSERT_EQ(client.visits.size(), 1u);
    EXPECT_EQ(client.visits[0].hitCount, 0);
    EXPECT_EQ(client.visits[0].trackerState, "\x01");
    EXPECT_EQ(client.visits[0].lastTime, kSaturday + 10);

    // An unmarked request records its agent once.
    RecordingClient other;
    CUserMap second(&other);
    Set(hit->agent, "First");
    // The hit was left marked as a spider's above and would be ignored without this reset.
    hit->spider = 0;
    second.AddTrackerHit(*hit, false);
    Set(hit->agent, "Second");
    second.AddTrackerHit(*hit, false);
    second.FlushAll();
    EXPECT_EQ(other.visits.at(0).trackerState, "First");
}

TEST_F(UserMapTest, FlushAfterCancelFreesVisitsUnprocessed)
{
    CUserMap map(&client);
    Add(map, "a", kSaturday);
    Add(map, "b", kSaturday);
    // Set before the flush, so neither visit may reach the client, yet both must be freed and
    // taken off the count and the memory total.
    client.cancelled = true;
    map.FlushAll();
    EXPECT_TRUE(client.visits.empty());
    EXPECT_EQ(map.GetVisitCount(), 0);
    EXPECT_EQ(map.GetMemoryTotal(), 0);
}

TEST_F(UserMapTest, MemoryOfAVisitCountsItsRecordAndEveryHit)
{
    CUserMap map(&client);
    Add(map, "a", kSaturday);
    const int64_t one = map.GetMemoryTotal();
    EXPECT_GT(one, kVisitRecordMemory);
    Add(map, "a", kSaturday + 1);
    EXPECT_GT(map.GetMemoryTotal(), one);
    // The record is counted once per visit, so a second hit adds less than the first visit cost as
    // a whole.
    EXPECT_LT(map.GetMemoryTotal(), 2 * one);
}

TEST_F(UserMapTest, DestroyingTheMapFreesOpenVisits)
{
    auto map = std::make_unique<CUserMap>(&client);
    // There is no flush here: the destructor must free the open visits without passing them to the
    // client.
    for (int i = 0; i < 100; ++i)
        Add(*map, "h" + std::to_string(i), kSaturday + i);
    map.reset();  // the leak checker of the test build sees any block left
    EXPECT_TRUE(client.visits.empty());
}

// A visit's hits live in memory that grows with it (a small buffer, then
// larger blocks); long hits that cross every boundary come out whole and in
// order, and the records reused for later visits start empty.
TEST_F(UserMapTest, LongVisitsKeepEveryHitAndReusedRecordsStartEmpty)
{
    CUserMap map(&client);
    std::vector<std::string> urls;
    // URLs grow from 41 to 1811 characters, about 55 KB together, and the letter changes with each
    // hit, so a mixed-up or cut hit shows.
    for (int i = 0; i < 60; ++i) {
        HitDraft draft;
        draft.host = "long";
        draft.time = kSaturday + i;
        draft.url = "/" + std::string(static_cast<std::size_t>(40 + i * 30), static_cast<char>('a' + i % 26));
        draft.referrer = "http://r.example/" + std::to_string(i);
        urls.push_back(draft.url);
        ASSERT_TRUE(map.AddHit(*MakeHit(draft)));
    }
    map.FlushAll();
    // A flush after each short visit gives its record back before the next one begins, which is
    // what makes reuse possible.
    for (int round = 0; round < 3; ++round) {
        Add(map, "short" + std::to_string(round), kSaturday + 100 + round);
        map.FlushAll();
    }
    ASSERT_EQ(client.visits.size(), 4u);
    ASSERT_EQ(client.visits[0].urls.size(), urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i)
        EXPECT_TRUE(client.visits[0].urls[i] == urls[i]) << "hit " << i;
    for (std::size_t i = 1; i < client.visits.size(); ++i) {
        const SeenVisit& seen = client.visits[i];
        EXPECT_EQ(seen.key, "short" + std::to_string(i - 1));
        EXPECT_EQ(seen.hitCount, 1);
        ASSERT_EQ(seen.urls.size(), 1u);
        // Visit 1 comes from round 0 at kSaturday + 100, so its URL is "/p100".
        EXPECT_EQ(seen.urls[0], "/p" + std::to_string(100 + i - 1));
        EXPECT_EQ(seen.trackerState, "");
        EXPECT_FALSE(seen.spider);
    }
}

// Thousands of visitors open at once, keys that share long prefixes or differ
// only in their last byte, visits closing in between: every hit lands in the
// visit a plain per-key model gives it, through the index's growth and the
// removals that shift its entries.
TEST_F(UserMapTest, ThousandsOfOpenVisitorsEachKeepTheirOwnVisit)
{
    std::vector<std::string> hosts;
    for (int i = 0; i < 3000; ++i)
        hosts.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    for (int i = 0; i < 200; ++i) {
        // Runs of 26 names differ only in the last byte, and the runs differ at byte 200: name 27
        // has 'b' there and 'B' at the end. A key comparison that stops early would merge them.
        std::string name(255, 'h');
        name[254] = static_cast<char>('A' + i % 26);
        name[200] = static_cast<char>('a' + i / 26);
        hosts.push_back(name);  // 255 bytes, the longest key a visit keeps
    }
    for (int i = 0; i < 300; ++i)
        hosts.push_back("host" + std::to_string(i) + ".example.org");

    // What the model knows of a host's current visit: its first and last time, in the 32-bit form
    // a visit reports, and its hits.
    struct Open {
        int32_t first = 0;
        int32_t last = 0;
        int32_t hits = 0;
    };
    std::map<std::string, Open> open;
    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> expected;
    CUserMap map(&client);
    uint64_t state = 12345;
    // A generator with a fixed seed makes the same sequence in every run, so a failure can be
    // repeated. The upper bits are used because the low bits of such a generator have short
    // periods.
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    };
    time_t time = kSaturday;
    for (int i = 0; i < 40000; ++i) {
        // Time moves on by a second in about one step of three, so the run covers some 13000
        // seconds. With 3500 hosts one returns after about 1170 seconds on average, hence gaps on
        // both sides of the timeout occur often.
        time += next() % 3 == 0 ? 1 : 0;
        const std::string& host = hosts[next() % hosts.size()];
        const auto t = static_cast<int32_t>(time);
        auto found = open.find(host);
        // The model closes a visit when its own host returns, while the map may have closed it
        // earlier on another visitor's hit. The contents are the same either way, only the moment
        // differs.
        if (found != open.end() && t - found->second.last > 30 * 60) {
            expected.emplace_back(host, found->second.first, found->second.last, found->second.hits);
            open.erase(found);
            found = open.end();
        }
        if (found == open.end())
            open[host] = Open{t, t, 1};
        else {
            found->second.last = t;
            ++found->second.hits;
        }
        ASSERT_TRUE(Add(map, host, time));
    }
    // Visits idle for longer than the timeout were closed by the other visitors' hits.
    const auto stillOpen = std::count_if(open.begin(), open.end(), [&](const auto& item) {
        return static_cast<int32_t>(time) - item.second.last <= 30 * 60;
    });
    EXPECT_EQ(map.GetVisitCount(), static_cast<int32_t>(stillOpen));
    EXPECT_GT(map.GetVisitCount(), 2000);
    map.FlushAll();
    for (const auto& [host, visit] : open)
        expected.emplace_back(host, visit.first, visit.last, visit.hits);

    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> seen;
    for (const SeenVisit& visit : client.visits)
        seen.emplace_back(visit.key, visit.firstTime, visit.lastTime, visit.hitCount);
    // The map delivers in order of closing and the model in another order, so both lists are
    // sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), expected.size());
    // Compared as a plain condition, so a mismatch does not print thousands of tuples.
    EXPECT_TRUE(seen == expected);
}

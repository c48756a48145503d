/*
 * Checks how a processor set hands hits, visits, saves and report loads to its members, using
 * members that record the calls they get. The set owns its members; the tests keep plain pointers
 * to some of them just to set them up or to read their counts. A report load frees members as it
 * goes, so what happened is read from a log outside the set. Members may write to that log as late
 * as their destructor, so it is declared before the set. One kind of member runs on a single
 * thread, the other locks its log because several threads load at once.
 */
#include "processors/ProcessorSet.h"

#include "processors/AnalysisCache.h"
#include "processors/LogHit.h"
#include "processors/VisitRecord.h"
#include "processors/DataProcLink.h"
#include "analysis/Analyzer.h"
#include "analysis/AnalyzerEnvironment.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// Counts hits and visits, and logs saves, loads and writes in the order they come. The log is
// shared by the members of a set and is not owned.
struct Counting : CDataProcessor {
    Counting(int32_t flags, int32_t items, std::vector<std::string>* log, std::string name)
        : CDataProcessor(false, false, nullptr), m_items(items), m_log(log), m_name(std::move(name))
    {
        // Replaces the flags the base class has set, so a test decides what the set may pass to
        // this member.
        m_flags = flags;
    }
    void ProcessHit(PackedHitRecord) override { ++hits; }
    void ProcessVisit(VisitRecord&) override { ++visits; }
    int32_t GetReportItemCount() const override { return m_items; }
    CacheResult SaveToCache(CAnalysisCache*) override
    {
        m_log->push_back("save " + m_name);
        // Runs before the result is returned, so a test can cancel while this member's own save
        // succeeds. The set then has to notice the cancel by itself.
        if (afterSave)
            afterSave();
        return failSave ? CacheResult::Failed("disk full") : CacheResult::Done();
    }
    CacheResult LoadFromCache(CAnalysisCache* cache, time_t from, time_t to) override
    {
        m_log->push_back("load " + m_name);
        // The base load decides the result. It succeeds here with a null cache, so tests of the
        // order need no file.
        return CDataProcessor::LoadFromCache(cache, from, to);
    }
    void WriteReport(CReportBuilder*) override
    {
        m_log->push_back("write " + m_name);
        if (afterWrite)
            afterWrite();
    }
    // The blank in front and the letter behind check how the link map reads a number out of a
    // report value: it must give -42.
    std::string GetLinkValue(const std::string&) const override { return " -42x"; }
    void PublishLinks() override
    {
        // The map reaches the member through the set, as no test sets it on a member directly.
        // Without a map nothing is published.
        if (publishes && linkMap)
            linkMap->SetLink("Unique IPs", this);
    }
    int hits = 0;
    int visits = 0;
    bool failSave = false;
    bool publishes = false;
    std::function<void()> afterWrite;
    std::function<void()> afterSave;
    int32_t m_items;
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Only the status and the spider mark differ from a reset hit. The caller frees the result with
// FreePackedHit.
PackedHit* Packed(int32_t status, uint8_t spider)
{
    LogHit hit;
    hit.Reset();
    hit.status = status;
    hit.spider = spider;
    return MakePackedHit(hit);
}

} // namespace

// Gives three members with different flags the same hits and visits, and compares their counts.
TEST(ProcessorSet, MembersGetWhatTheirFlagsAccept)
{
    std::vector<std::string> log;
    CProcessorSet set;
    // A set without members already accepts hits and visits: 0x1 | 0x2.
    EXPECT_EQ(set.GetFlags(), 3);
    // 0x13 is 0x1 | 0x2 | 0x10: hits, visits, but no spider visits. It lacks 0x8, so it still
    // takes the spider's hit and gets all five.
    auto* plain = new Counting(0x13, 1, &log, "a");
    // Without 0x2 it gets no visit at all, and 0x4 keeps failed hits from it.
    auto* okOnly = new Counting(0x1 | 0x4, 1, &log, "b");
    auto* noSpider = new Counting(0x1 | 0x2 | 0x8 | 0x10, 1, &log, "c");
    set.AddMember(std::unique_ptr<CDataProcessor>(plain));
    set.AddMember(std::unique_ptr<CDataProcessor>(okOnly));
    set.AddMember(std::unique_ptr<CDataProcessor>(noSpider));
    // 399 and 400 lie on the two sides of the limit for a failed hit. 0 is still accepted, and -1
    // checks that a negative status is not taken for a small good one.
    for (auto [status, spider] : {std::pair{399, 0}, {400, 0}, {0, 0}, {200, 1}, {-1, 0}}) {
        PackedHit* hit = Packed(status, static_cast<uint8_t>(spider));
        set.ProcessHit(hit->Record());
        // The hit is freed as soon as the set returns, so a member may not hold on to the record.
        // These members just count.
        FreePackedHit(hit);
    }
    EXPECT_EQ(plain->hits, 5);
    EXPECT_EQ(okOnly->hits, 3);  // 399, 0 and the spider's 200; a negative status fails
    EXPECT_EQ(noSpider->hits, 4);
    VisitRecord visit;
    visit.spiderVisit = 1;
    set.ProcessVisit(visit);
    EXPECT_EQ(plain->visits, 0);
    EXPECT_EQ(noSpider->visits, 0);
    visit.spiderVisit = 0;
    set.ProcessVisit(visit);
    EXPECT_EQ(plain->visits, 1);
    EXPECT_EQ(okOnly->visits, 0);

    // Takes effect in Prepare: the bits that refuse spiders, 0x8 and 0x10, are cleared, so 0x1b
    // becomes 0x3.
    set.spidersAsVisitors = true;
    set.Prepare();
    EXPECT_EQ(noSpider->GetFlags(), 0x3);
    // The sum over the three members, which report one item each.
    EXPECT_EQ(set.GetReportItemCount(), 3);
    EXPECT_EQ(set.GetSaveWeight(), 3);
}

// A save stops at the first member that fails, keeping its message, and at
// a cancel, which is no success: the caller must commit none of it.
TEST(ProcessorSet, SaveStopsAtTheFirstFailureOrCancel)
{
    // One way for the save of the first member to end, and what the set must then return and log.
    // The second member is there to show whether the set went on.
    struct Case {
        bool fail;
        bool cancel;
        CacheResult::Status status;
        std::string message;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {false, false, CacheResult::Status::Done, "", {"save a", "save b"}},
        {true, false, CacheResult::Status::Failed, "disk full", {"save a"}},
        {false, true, CacheResult::Status::Cancelled, "", {"save a"}},
    };
    for (const Case& c : cases) {
        BasicAnalyzerEnvironment env;
        CAnalyzer analyzer(&env, AnalyzerSettings());
        std::vector<std::string> log;
        CProcessorSet set;
        set.analyzer = &analyzer;
        auto* first = new Counting(3, 1, &log, "a");
        first->failSave = c.fail;
        // The analyzer is declared before the set, so the reference in the lambda is good for as
        // long as the member lives.
        if (c.cancel)
            first->afterSave = [&] { analyzer.Cancel(); };
        set.AddMember(std::unique_ptr<CDataProcessor>(first));
        set.AddMember(std::make_unique<Counting>(3, 1, &log, "b"));
        // No cache is needed, as the members never touch the one they are given.
        const CacheResult saved = set.SaveToCache(nullptr);
        EXPECT_EQ(saved.GetStatus(), c.status) << c.message;
        EXPECT_EQ(saved.Message(), c.message);
        EXPECT_EQ(log, c.log);
    }
}

// A summary may show values of other tables, so the link participants must be loaded before the
// first of them writes. The others are loaded and written one at a time, which holds less in
// memory.
TEST(ProcessorSet, LinkParticipantsLoadBeforeAnyWritesAndLinksDieWithTheirProcessor)
{
    std::vector<std::string> log;
    // Outlives the set, so it can be asked for the link after the member that published it is
    // gone.
    CDataProcLink links;
    {
        CProcessorSet set;
        set.linkMap = &links;
        auto* summary = new Counting(3, 1, &log, "summary");
        summary->linkParticipant = true;
        auto* other = new Counting(3, 1, &log, "other");
        auto* hosts = new Counting(3, 1, &log, "hosts");
        hosts->linkParticipant = true;
        hosts->publishes = true;
        set.AddMember(std::unique_ptr<CDataProcessor>(summary));
        // Added between the two participants, so the expected log can show that it is passed over
        // and comes last.
        set.AddMember(std::unique_ptr<CDataProcessor>(other));
        set.AddMember(std::unique_ptr<CDataProcessor>(hosts));
        set.Prepare();
        int64_t value = 0;
        // Prepare has published the link, so it can be read before anything is loaded.
        ASSERT_TRUE(links.GetValue("Unique IPs", value));
        EXPECT_EQ(value, -42);
        const CacheResult loaded = set.LoadAndWriteReport(nullptr, 0, 0, nullptr);
        EXPECT_TRUE(loaded.IsDone()) << loaded.Message();
        EXPECT_EQ(log, (std::vector<std::string>{"load summary", "load hosts", "write summary", "write hosts",
                                                 "load other", "write other"}));
        // A member is freed once it is written, so the set ends up empty.
        EXPECT_EQ(set.GetMemberCount(), 0u);
    }
    // The 7 shows that a failed lookup leaves the caller's value alone.
    int64_t value = 7;
    EXPECT_FALSE(links.GetValue("Unique IPs", value));
    EXPECT_EQ(value, 7);
}

// A cancelled report build is not a written one: the set says so and leaves
// the members after the cancel unwritten, with no error of its own.
TEST(ProcessorSet, CancelledReportLoadIsNotDone)
{
    // With links both members are loaded before the first write, so the cancel finds b loaded and
    // leaves it unwritten. Without links b is not even loaded.
    struct Case {
        bool links;
        std::vector<std::string> log;
    };
    for (const Case& c : {Case{false, {"load a", "write a"}}, Case{true, {"load a", "load b", "write a"}}}) {
        BasicAnalyzerEnvironment env;
        CAnalyzer analyzer(&env, AnalyzerSettings());
        std::vector<std::string> log;
        CDataProcLink links;
        CProcessorSet set;
        set.analyzer = &analyzer;
        if (c.links)
            set.linkMap = &links;
        for (const char* name : {"a", "b"}) {
            auto* member = new Counting(3, 1, &log, name);
            member->analyzer = &analyzer;
            member->linkParticipant = c.links;
            // Both members get the cancel, but a is written first, so b never comes to its own.
            member->afterWrite = [&] { analyzer.Cancel(); };
            set.AddMember(std::unique_ptr<CDataProcessor>(member));
        }
        const CacheResult written = set.LoadAndWriteReport(nullptr, 0, 0, nullptr);
        EXPECT_TRUE(written.IsCancelled());
        EXPECT_EQ(written.Message(), "");
        EXPECT_EQ(log, c.log);
    }
}

namespace {

// What the members of a report loaded side by side saw: the loads (by
// name, from any thread), the writes in their order, and the most tables
// loaded and not yet freed at once.
struct SideBySideLog {
    // Guards the other fields while loads run on several threads. The tests read them without it
    // after LoadAndWriteReport has returned.
    std::mutex lock;
    std::vector<std::string> loads;
    std::vector<std::string> writes;
    // The cache connections the loads were given, which tells whether a load used the caller's
    // own.
    std::set<const CAnalysisCache*> connections;
    int held = 0;
    int mostHeld = 0;
};

// A member whose load can succeed, fail or throw, and which counts itself as held from its load
// until it is destroyed.
struct SideBySideMember : CDataProcessor {
    enum class Load { Done, Damaged, Failed, Throws };
    SideBySideMember(SideBySideLog& log, std::string name, Load load)
        : CDataProcessor(false, false, nullptr), m_log(log), m_name(std::move(name)), m_load(load)
    {
    }
    ~SideBySideMember() override
    {
        // Needs the lock because a member can be freed while others are still loading. One that
        // was never loaded was not counted and must not count down.
        std::lock_guard<std::mutex> guard(m_log.lock);
        if (m_held)
            --m_log.held;
    }
    int32_t GetReportItemCount() const override { return 1; }
    CacheResult LoadFromCache(CAnalysisCache* cache, time_t from, time_t to) override
    {
        {
            std::lock_guard<std::mutex> guard(m_log.lock);
            m_log.loads.push_back(m_name);
            m_log.connections.insert(cache);
            m_held = true;
            // Raised and compared under one lock, so the peak cannot be missed between two
            // threads. A load that then fails counts as held too, until its member is freed.
            m_log.mostHeld = std::max(m_log.mostHeld, ++m_log.held);
        }
        // Long enough for the other threads to take the next members.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        switch (m_load) {
        case Load::Damaged: return CacheResult::Damaged();
        case Load::Failed: return CacheResult::Failed("too much memory for " + m_name);
        // Thrown from whichever thread runs the load. The set must bring it to the caller of
        // LoadAndWriteReport, where the test catches it.
        case Load::Throws: throw std::runtime_error("load of " + m_name + " threw");
        case Load::Done: break;
        }
        return CDataProcessor::LoadFromCache(cache, from, to);
    }
    void WriteReport(CReportBuilder*) override
    {
        std::lock_guard<std::mutex> guard(m_log.lock);
        m_log.writes.push_back(m_name);
    }
    SideBySideLog& m_log;
    std::string m_name;
    Load m_load;
    bool m_held = false;
};

} // namespace

// Loaded on several threads, the members are written in their order, each
// once loaded, and freed after it; a failing load (or one that throws) ends
// the report at that member, whatever the loads after it did, as one thread
// would; no more tables are held at once than twice the threads.
TEST(ProcessorSet, ReportLoadedSideBySideWritesInOrderAndStopsAtTheFirstFailure)
{
    using Load = SideBySideMember::Load;
    nvltest::TempDir dir;
    const std::string path = dir / "cache.db";
    {
        CAnalysisCache made;
        ASSERT_TRUE(made.Open(path, kCacheReplace));
        ASSERT_TRUE(made.Close());
    }
    // The status, message and writes must be the same for any number of threads. When a load
    // throws there is no result, so the status and message of that case are not looked at.
    struct Case {
        const char* what;
        std::vector<Load> loads;
        std::vector<int> linked;  // the link participants among them
        CacheResult::Status status;
        std::string message;
        std::vector<std::string> writes;
    };
    const std::vector<Case> cases = {
        {"every load done", std::vector<Load>(9, Load::Done), {}, CacheResult::Status::Done, "",
         {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"}},
        {"link participants first", std::vector<Load>(6, Load::Done), {2, 4}, CacheResult::Status::Done, "",
         {"m2", "m4", "m0", "m1", "m3", "m5"}},
        {"damage, then a failure after it",
         {Load::Done, Load::Done, Load::Damaged, Load::Done, Load::Failed, Load::Done}, {},
         CacheResult::Status::Damaged, "", {"m0", "m1"}},
        {"a failure, then damage after it", {Load::Done, Load::Failed, Load::Damaged, Load::Done}, {},
         CacheResult::Status::Failed, "too much memory for m1", {"m0"}},
        {"the last load fails", {Load::Done, Load::Done, Load::Done, Load::Failed}, {}, CacheResult::Status::Failed,
         "too much memory for m3", {"m0", "m1", "m2"}},
        {"a participant's load fails", {Load::Done, Load::Failed, Load::Done}, {1}, CacheResult::Status::Failed,
         "too much memory for m1", {}},
        {"a load throws", {Load::Done, Load::Throws, Load::Done, Load::Done}, {}, CacheResult::Status::Done, "",
         {"m0"}},
    };
    for (const Case& c : cases) {
        // 1 is the plain way without helpers, and 8 is more threads than some cases have members.
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            SideBySideLog log;
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(path, kCacheReadOnly));
            CDataProcLink links;
            bool threw = false;
            {
                CProcessorSet set;
                set.reportLoadThreads = threads;
                set.linkMap = &links;
                for (std::size_t i = 0; i < c.loads.size(); ++i) {
                    auto member = std::make_unique<SideBySideMember>(log, "m" + std::to_string(i), c.loads[i]);
                    // The linked positions become participants, which are loaded and written ahead
                    // of the rest: {2, 4} of six gives m2, m4, m0, m1, m3, m5.
                    member->linkParticipant =
                        std::find(c.linked.begin(), c.linked.end(), static_cast<int>(i)) != c.linked.end();
                    set.AddMember(std::move(member));
                }
                try {
                    const CacheResult result = set.LoadAndWriteReport(&cache, 0, 0, nullptr);
                    EXPECT_EQ(result.GetStatus(), c.status);
                    EXPECT_EQ(result.Message(), c.message);
                } catch (const std::runtime_error& error) {
                    threw = true;
                    EXPECT_EQ(std::string(error.what()), "load of m1 threw");
                }
                // The case that throws does so in its second load, and each case has at least two,
                // so index 1 tells whether a throw is expected.
                EXPECT_EQ(threw, c.loads[1] == Load::Throws);
                EXPECT_EQ(log.writes, c.writes);
                // The written members are freed; the others stay the set's.
                EXPECT_EQ(set.GetMemberCount(), c.loads.size() - c.writes.size());
                std::vector<std::string> loads = log.loads;
                std::sort(loads.begin(), loads.end());
                EXPECT_TRUE(std::adjacent_find(loads.begin(), loads.end()) == loads.end()) << "a member loaded twice";
                // One thread holds one table at a time, more threads at most two each. The
                // participants come on top, since they are loaded before anything is written: 3
                // threads and 2 participants allow 8.
                EXPECT_LE(log.mostHeld, (threads == 1 ? 1 : 2 * threads) + static_cast<int>(c.linked.size()));
                // One thread reads through the caller's connection.
                if (threads == 1) {
                    EXPECT_EQ(log.connections, std::set<const CAnalysisCache*>{&cache});
                }
            }
            // Checked after the set is gone: members loaded ahead but never written must be freed
            // as well, also after a throw.
            EXPECT_EQ(log.held, 0);
        }
    }
}

// Tables loaded together count together against the loaders' memory limit:
// while the process holds half of it, each table is loaded only in its turn,
// as by one thread, so no load fails for the tables loaded beside it.
TEST(ProcessorSet, ReportLoadsNothingAheadAboveHalfTheMemoryLimit)
{
    nvltest::TempDir dir;
    const std::string path = dir / "cache.db";
    {
        CAnalysisCache made;
        ASSERT_TRUE(made.Open(path, kCacheReplace));
        ASSERT_TRUE(made.Close());
    }
    for (const bool heavy : {false, true}) {
        SCOPED_TRACE(heavy ? "above half the limit" : "below it");
        CAnalyzerMemoryManager held;
        // One byte more than 512 MiB, counted in a manager that lives through the whole load
        // below.
        if (heavy)
            held.Alloc(std::size_t{0x20000001});  // never touched: no page is used
        SideBySideLog log;
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, kCacheReadOnly));
        {
            CProcessorSet set;
            // Four threads could hold up to eight tables at once, so a peak of one shows that the
            // memory mark stopped them.
            set.reportLoadThreads = 4;
            for (int i = 0; i < 8; ++i)
                set.AddMember(std::make_unique<SideBySideMember>(log, "m" + std::to_string(i),
                                                                 SideBySideMember::Load::Done));
            // Being above the mark makes the set load one table at a time but does not make the
            // report fail. The eight writes are expected either way.
            EXPECT_TRUE(set.LoadAndWriteReport(&cache, 0, 0, nullptr).IsDone());
        }
        EXPECT_EQ(log.writes.size(), 8u);
        // Below the mark the helpers may take tables ahead (when they are
        // ready in time); above it none is loaded before its turn.
        if (heavy) {
            EXPECT_EQ(log.mostHeld, 1);
        }
    }
}

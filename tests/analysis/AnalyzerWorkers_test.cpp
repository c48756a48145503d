// The worker threads of the multithreaded analysis: what the sets receive,
// a cancel while the queue is full, a failing set and a worker thread that
// cannot be started.

#include "analysis/AnalysisChunkQueue.h"
#include "analysis/Analyzer.h"
#include "analysis/UserMap.h"
#include "processors/ProcessorSet.h"
#include "util/TempDir.h"
#include "EngineTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <system_error>
#include <thread>

using namespace enginetest;

namespace {

// The index alone decides the record, so two feeds of the same length build equal visits that can
// be compared one by one. For i = 15 the hits fail with 404 (15 % 5 == 0), there is a second hit
// (15 % 3 == 0) and no spider mark (15 % 7 == 1). The caller owns the record until an analyzer
// takes it.
VisitRecord* MakeVisit(int i)
{
    HitDraft draft;
    draft.host = "10.0.0." + std::to_string(i % 200);
    draft.time = kSaturday + i;
    draft.url = "/page" + std::to_string(i) + ".html";
    draft.status = i % 5 == 0 ? 404 : 200;
    auto hit = MakeHit(draft);
    VisitRecord* visit = CUserMap::NewVisit(*hit);
    if (i % 3 == 0) {
        // The draft is used again, so the second hit has the host, time and status of the first
        // and differs only in its URL.
        draft.url = "/second" + std::to_string(i) + ".html";
        CUserMap::AppendHit(*MakeHit(draft), visit, false);
    }
    // Set by hand, because these visits are never built from hits the analyzer classified. Indexes
    // 0, 7, 14 and so on are the ones a set with kSkipSpiderVisits must not see.
    visit->spiderVisit = i % 7 == 0 ? 1 : 0;
    return visit;
}

// Feeds the same visits through an analyzer with two recording sets of
// different flags; the recorders are what the sets received.
struct Fed {
    // Both pointers only borrow: the analyzer owns the sets, so a Fed may be read only while its
    // analyzer lives.
    RecordingProcessor* all = nullptr;
    RecordingProcessor* picky = nullptr;
};

// Sets are added before the workers start, and the workers are stopped before the return, so
// callers can read the recorders with no worker still writing to them.
Fed Feed(CAnalyzer& analyzer, int visits)
{
    Fed fed;
    auto all = std::make_unique<RecordingProcessor>(kProcessHits | kProcessVisits);
    auto picky = std::make_unique<RecordingProcessor>(kProcessHits | kProcessVisits | kOnlySuccessfulHits |
                                                      kSkipSpiderVisits);
    // The raw pointers are taken before the moves below, which leave both unique_ptrs null.
    fed.all = all.get();
    fed.picky = picky.get();
    analyzer.AddProcessorSet(std::move(all));
    analyzer.AddProcessorSet(std::move(picky));
    if (analyzer.IsMultithreaded())
        analyzer.StartWorkerThreads();
    for (int i = 0; i < visits; ++i) {
        VisitRecord* visit = MakeVisit(i);
        // A false return leaves the visit with the caller, who must free it; after true the
        // analyzer owns it and it must not be touched here again.
        if (!analyzer.ProcessVisit(visit, false))
            DeleteVisit(visit);
    }
    if (analyzer.IsMultithreaded())
        analyzer.StopWorkerThreads();
    return fed;
}

struct AnalyzerWorkers : ::testing::Test {
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
};

} // namespace

// The run without workers is the reference. Comparing the vectors element by element checks the
// order as well as the content, so a lost, doubled or swapped visit shows up.
TEST_F(AnalyzerWorkers, EverySetReceivesEveryVisitOnceInOrderAsWithoutWorkers)
{
    // Not a multiple of the chunk size: the last, partial chunk is counted too.
    constexpr int kVisits = 3 * VisitChunk::kCapacity + 5;
    CAnalyzer single(&env, settings);
    const Fed expected = Feed(single, kVisits);
    settings.multithreaded = true;
    CAnalyzer threaded(&env, settings);
    const Fed got = Feed(threaded, kVisits);

    // Without this check the comparison below would also pass if both runs had lost the same
    // visits.
    ASSERT_EQ(expected.all->visits.size(), static_cast<std::size_t>(kVisits));
    for (auto [want, have] : {std::pair{expected.all, got.all}, std::pair{expected.picky, got.picky}}) {
        EXPECT_EQ(have->urls, want->urls);
        EXPECT_EQ(have->statuses, want->statuses);
        // An ASSERT, since the loop below indexes both vectors with one counter.
        ASSERT_EQ(have->visits.size(), want->visits.size());
        for (std::size_t i = 0; i < want->visits.size(); ++i) {
            EXPECT_EQ(have->visits[i].key, want->visits[i].key) << i;
            EXPECT_EQ(have->visits[i].urls, want->visits[i].urls) << i;
        }
    }
    // The flags must really have dropped something, or the comparison of the picky sets would
    // prove little. Visit 0 is already a spider visit, so the count has to be smaller.
    EXPECT_LT(expected.picky->visits.size(), expected.all->visits.size());
    EXPECT_EQ(threaded.GetVisitsCounted(), single.GetVisitsCounted());
    EXPECT_EQ(threaded.GetFirstHitTime(), single.GetFirstHitTime());
    EXPECT_EQ(threaded.GetLastHitTime(), single.GetLastHitTime());
    EXPECT_TRUE(threaded.HasNewData());
}

namespace {

// Holds its worker inside the first visit until it is let go.
class GateProcessor : public CDataProcessor {
public:
    GateProcessor() : CDataProcessor(false, false, nullptr) { m_flags = kProcessVisits; }
    void ProcessVisit(VisitRecord&) override
    {
        // Set before the wait, so the test can tell a worker held in its first visit from one that
        // has not begun.
        entered.store(true);
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++counted;
    }
    // Atomic, because the worker and the test thread use these fields at the same time.
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    std::atomic<int> counted{0};
};

} // namespace

TEST_F(AnalyzerWorkers, ACancelWhileTheQueueIsFullEndsWithoutAHangOrADoubleFree)
{
    settings.multithreaded = true;
    CAnalyzer analyzer(&env, settings);
    auto gate = std::make_unique<GateProcessor>();
    GateProcessor* held = gate.get();
    analyzer.AddProcessorSet(std::move(gate));
    analyzer.StartWorkerThreads();
    std::atomic<int> handed{0};
    // The producer gets its own thread because it blocks once the queue is full, and the test
    // thread must stay free to cancel.
    std::thread producer([&] {
        // Far more than the queue holds: the producer ends up waiting for room.
        for (int i = 0; i < 40 * VisitChunk::kCapacity && !analyzer.IsCancelled(); ++i) {
            VisitRecord* visit = MakeVisit(i);
            if (!analyzer.ProcessVisit(visit, false))
                DeleteVisit(visit);
            ++handed;
        }
    });
    // Both conditions are needed. A full queue alone could still lose a chunk to the worker and
    // make room; once the worker is held inside its first visit, nothing drains the queue and the
    // cancel meets it full.
    while (analyzer.GetChunkQueue()->GetQueuedCount() < CAnalysisChunkQueue::kDefaultLimit || !held->entered.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    analyzer.Cancel();
    producer.join();  // the waiting producer gives up and frees the visit it held
    EXPECT_LT(handed.load(), 40 * VisitChunk::kCapacity);
    // The gate opens before the stop: the held worker looks only at this flag, not at the cancel,
    // so a stop that waits for it would otherwise never end.
    held->open.store(true);
    analyzer.StopWorkerThreads();
    EXPECT_EQ(held->counted.load(), 1) << "the worker leaves at its next check";
    EXPECT_EQ(analyzer.GetChunkQueue(), nullptr);
    // Every queued visit is freed once, with the queue (ASan checks).
}

namespace {

struct Throwing : CDataProcessor {
    Throwing() : CDataProcessor(false, false, nullptr) { m_flags = kProcessHits | kProcessVisits; }
    void ProcessVisit(VisitRecord&) override { throw std::runtime_error("Cannot count this visit"); }
    int32_t GetReportItemCount() const override { return 1; }
};

struct Counting : CDataProcessor {
    Counting() : CDataProcessor(false, false, nullptr) { m_flags = kProcessHits | kProcessVisits; }
    void ProcessHit(PackedHitRecord) override { ++hits; }
    int32_t GetReportItemCount() const override { return 1; }
    int64_t hits = 0;
};

// Refuses to start the second worker's thread.
class NoSecondThread : public CAnalyzer {
public:
    using CAnalyzer::CAnalyzer;
    int launched = 0;

protected:
    void LaunchWorkerThread(AnalysisWorkerInfo& info) override
    {
        // The refused start is counted too, so launched ends at 2. By then the first worker's
        // thread is running and the analyzer has to end it. The error code is the one std::thread
        // reports when the system cannot create a thread.
        if (++launched == 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        CAnalyzer::LaunchWorkerThread(info);
    }
};

struct WorkerRun : AnalyzerWorkers {
    nvltest::TempDir logs, data;

    WorkerRun()
    {
        std::ofstream log(logs / "a.log", std::ios::binary);
        for (int i = 0; i < 3000; ++i)
            log << "10.0.0." << i % 50 << " - - [12/Dec/2026:10:" << (i / 60 % 60 < 10 ? "0" : "") << i / 60 % 60
                << ":" << (i % 60 < 10 ? "0" : "") << i % 60 << " +0000] \"GET /p" << i
                << ".html HTTP/1.1\" 200 100 \"-\" \"Mozilla/5.0\"\n";
        env.logPathText = logs.Path() + "*.log";
        env.cachePath = data.Path() + "AnalysisCache/test.db";
        settings.multithreaded = true;
    }
};

// Only the second set throws, so the failure comes from one set while the other counts normally.
std::vector<std::unique_ptr<CProcessorSet>> TwoSets(bool singleList, bool throwing)
{
    std::vector<std::unique_ptr<CProcessorSet>> sets;
    for (int i = 0; i < 2; ++i) {
        auto set = std::make_unique<CProcessorSet>(singleList);
        if (throwing && i == 1)
            set->AddMember(std::make_unique<Throwing>());
        else
            set->AddMember(std::make_unique<Counting>());
        sets.push_back(std::move(set));
    }
    return sets;
}

} // namespace

TEST_F(WorkerRun, AnErrorInAWorkerEndsTheRunAsAnError)
{
    // Also without workers, where visits reach the sets in batches: the
    // visit whose batch failed and the rest of the batch are freed once
    // (ASan checks).
    for (const bool multithreaded : {true, false}) {
        settings.multithreaded = multithreaded;
        // The factory builds fresh sets for each analyzer, which takes ownership of them.
        env.makeProcessorSets = [](bool singleList) { return TwoSets(singleList, true); };
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        std::string message, title, help;
        analyzer.GetError(message, title, help);
        EXPECT_EQ(analyzer.GetOutcome(), AnalysisOutcome::Failed) << multithreaded;
        EXPECT_EQ(message, "Cannot count this visit");
        EXPECT_EQ(title, "Analysis");
        EXPECT_EQ(analyzer.GetSavesMade(), 0) << "a failed run saves nothing";
        EXPECT_EQ(analyzer.GetChunkQueue(), nullptr);
    }
}

TEST_F(WorkerRun, BatchedVisitsAreAllCountedBeforeTheSave)
{
    // Counts hits and notes, when its set saves, how many it had counted.
    struct SaveCounting : Counting {
        // Both sets add to one total that belongs to the test, so it can still be read after the
        // run.
        explicit SaveCounting(int64_t& atSave) : atSave(atSave) {}
        CacheResult SaveToCache(CAnalysisCache* cache) override
        {
            atSave += hits;
            return Counting::SaveToCache(cache);
        }
        int64_t& atSave;
    };
    settings.multithreaded = false;
    int64_t atSave = 0;
    env.makeProcessorSets = [&atSave](bool singleList) {
        std::vector<std::unique_ptr<CProcessorSet>> sets;
        for (int i = 0; i < 2; ++i) {
            auto set = std::make_unique<CProcessorSet>(singleList);
            set->AddMember(std::make_unique<SaveCounting>(atSave));
            sets.push_back(std::move(set));
        }
        return sets;
    };
    CAnalyzer analyzer(&env, settings);
    analyzer.Run();
    EXPECT_EQ(analyzer.GetOutcome(), AnalysisOutcome::Succeeded);
    EXPECT_EQ(analyzer.GetSavesMade(), 1);
    // A batch still waiting when the sets save would be missing here: each of the two sets must
    // have added 3000, together 6000.
    EXPECT_EQ(atSave, 2 * 3000) << "every hit read is counted by the time the sets save";
}

TEST_F(WorkerRun, AWorkerThreadThatCannotBeStartedEndsTheRunWithAClearError)
{
    env.makeProcessorSets = [](bool singleList) { return TwoSets(singleList, false); };
    NoSecondThread analyzer(&env, settings);
    analyzer.Run();
    std::string message, title, help;
    analyzer.GetError(message, title, help);
    EXPECT_EQ(analyzer.launched, 2);
    EXPECT_EQ(analyzer.GetOutcome(), AnalysisOutcome::Failed);
    // Only the start of the message is compared, because the rest is the system's text and differs
    // between platforms.
    EXPECT_EQ(message.rfind("Cannot start a worker thread of the analysis: ", 0), 0u) << message;
    EXPECT_EQ(title, "Analysis");
    EXPECT_EQ(analyzer.GetLinesRead(), 0) << "no log is read without its workers";
    EXPECT_EQ(analyzer.GetChunkQueue(), nullptr);
}

// The cancel is already set when Run begins. The run must neither forget it and end as a success
// nor leave a queue behind.
TEST_F(WorkerRun, ACancelBeforeTheWorkersStartStillStopsThem)
{
    env.makeProcessorSets = [](bool singleList) { return TwoSets(singleList, false); };
    CAnalyzer analyzer(&env, settings);
    analyzer.Cancel();
    analyzer.Run();
    EXPECT_EQ(analyzer.GetOutcome(), AnalysisOutcome::Cancelled);
    EXPECT_EQ(analyzer.GetChunkQueue(), nullptr);
}

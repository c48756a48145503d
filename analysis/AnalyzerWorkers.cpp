// The multithreaded mode of the analyzer: one worker thread per processor
// set, each reading every chunk of finished visits from the chunk queue and,
// once the queue is finished, making its set ready for the save.

#include "analysis/AnalysisChunkQueue.h"
#include "analysis/Analyzer.h"
#include "processors/ProcessorFactory.h"
#include "processors/ProcessorSet.h"
#include "processors/VisitFeeding.h"
#include "processors/VisitRecord.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kWait(100);

bool Stopped(const AnalysisWorkerInfo& info)
{
    return info.stop.load(std::memory_order_relaxed) || info.analyzer->IsCancelled();
}

void CountChunk(AnalysisWorkerInfo& info, const VisitChunk& chunk)
{
    CDataProcessor& set = *info.set;
    const int32_t flags = info.flags;
    if (TakesEveryHitAndVisit(flags)) {
        // As the single-threaded analysis counts: runs of visits, each run
        // handed to the set at once.
        const int32_t run = static_cast<int32_t>(CAnalyzer::kVisitBatch);
        for (int32_t at = 0; at < chunk.count && !Stopped(info); at += run)
            set.ProcessVisits(chunk.visits + at, std::min(run, chunk.count - at));
        return;
    }
    for (int32_t i = 0; i < chunk.count && !Stopped(info); ++i)
        FeedVisit(set, flags, *chunk.visits[i], [&info] { return Stopped(info); });
}

} // namespace

void AnalysisWorkerThreadProc(AnalysisWorkerInfo& info)
{
    try {
        CAnalysisChunkQueue& queue = *info.queue;
        VisitChunk* previous = nullptr;
        while (!Stopped(info)) {
            bool finished = false;
            VisitChunk* chunk = queue.FetchChunk(previous, finished);
            if (finished) {
                // Every visit is counted and a save follows: its first
                // steps, on this worker beside the others.
                if (!Stopped(info))
                    info.set->PrepareSave();
                break;
            }
            if (!chunk) {
                queue.WaitForData(previous, kWait);
                continue;
            }
            previous = chunk;
            CountChunk(info, *chunk);
            if (!Stopped(info))
                queue.ChunkProcessed();
        }
    } catch (const std::exception& error) {
        // The run ends as an error; the analysis thread sees the cancel flag
        // in every wait and joins this thread.
        info.analyzer->Fail(error.what(), "Analysis");
    } catch (...) {
        info.analyzer->Fail("The analysis failed in a worker thread", "Analysis");
    }
    info.exited.store(true);
}

int32_t CAnalyzer::WorkerSetCount() const
{
    int32_t count = m_settings.workerSets;
    if (count <= 0) {
        // The CPUs of the process's affinity mask, which taskset and
        // container limits narrow, rather than those of the machine.
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
    }
    return std::clamp(count, 2, kMaxWorkerSets);
}

void CAnalyzer::DeleteProcessorSets()
{
    DiscardVisitBatch();
    // Freeing the items of a large log's statistics takes a while, and
    // nothing else goes on meanwhile: with workers, each set is freed on a
    // thread of its own. The link map is left first, on this thread; this
    // returns once every set is gone, so the memory they held is free.
    if (m_multithreaded && m_sets.size() > 1) {
        std::vector<std::thread> freeing;
        freeing.reserve(m_sets.size());
        for (auto& set : m_sets) {
            auto* members = dynamic_cast<CProcessorSet*>(set.get());
            if (!members)
                continue;
            members->LeaveLinkMap();
            try {
                freeing.emplace_back([gone = std::move(set)]() mutable { gone.reset(); });
            } catch (const std::system_error&) {
                // No thread: the set went with the callable, on this thread.
            }
        }
        for (std::thread& thread : freeing)
            thread.join();
    }
    m_sets.clear();
}

void CAnalyzer::LaunchWorkerThread(AnalysisWorkerInfo& info)
{
    info.thread = std::thread(AnalysisWorkerThreadProc, std::ref(info));
}

void CAnalyzer::BalanceWorkerSets()
{
    if (!m_balancing || m_visitsCounted - m_visitsAtBalance < m_settings.balanceSetsAfterVisits)
        return;
    std::vector<CProcessorSet*> sets;
    for (auto& set : m_sets) {
        auto* members = dynamic_cast<CProcessorSet*>(set.get());
        if (!members)
            return;
        sets.push_back(members);
    }
    // The members in set order (the order of the saves) with their times;
    // tables that share linked values stay together.
    std::vector<int64_t> costs;
    std::vector<bool> joined;
    for (CProcessorSet* set : sets) {
        const std::vector<int64_t>& times = set->GetMemberTimes();
        if (times.size() != set->GetMemberCount())
            return;
        for (std::size_t m = 0; m < set->GetMemberCount(); ++m) {
            const bool linked = set->GetMember(m)->linkParticipant;
            joined.push_back(linked && !costs.empty() && m > 0 && set->GetMember(m - 1)->linkParticipant);
            costs.push_back(times[m]);
        }
    }
    // Nothing timed yet (no run of visits was sampled): the next time.
    if (std::all_of(costs.begin(), costs.end(), [](int64_t cost) { return cost <= 0; }))
        return;
    // The next dealing goes by the times from here on: a table's cost per
    // visit changes as its items grow.
    m_visitsAtBalance = m_visitsCounted;
    for (CProcessorSet* set : sets)
        set->MeasureMembers(true);
    const std::vector<std::size_t> runs = SplitIntoEvenRuns(costs, joined, sets.size());
    bool moved = false;
    for (std::size_t s = 0; s < sets.size(); ++s)
        moved = moved || (s < runs.size() ? runs[s] : 0) != sets[s]->GetMemberCount();
    if (!moved)
        return;
    std::vector<CProcessorSet::MovingMember> members;
    for (CProcessorSet* set : sets)
        for (CProcessorSet::MovingMember& member : set->TakeMembers())
            members.push_back(std::move(member));
    std::size_t next = 0;
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (std::size_t k = 0; s < runs.size() && k < runs[s] && next < members.size(); ++k)
            sets[s]->AdoptMember(std::move(members[next++]));
    // Whatever the runs left over (none: they count every member) goes last.
    while (next < members.size())
        sets.back()->AdoptMember(std::move(members[next++]));
    ++m_setBalances;
}

void CAnalyzer::StartWorkerThreads()
{
    m_visitsAtBalance = m_visitsCounted;
    m_balancing = m_settings.balanceSetsAfterVisits > 0 && m_sets.size() > 1;
    for (auto& set : m_sets)
        if (auto* members = dynamic_cast<CProcessorSet*>(set.get()))
            members->MeasureMembers(m_balancing);
    m_chunkQueue = std::make_unique<CAnalysisChunkQueue>(static_cast<int32_t>(m_sets.size()));
    for (auto& set : m_sets) {
        auto worker = std::make_unique<AnalysisWorkerInfo>();
        worker->set = set.get();
        worker->queue = m_chunkQueue.get();
        worker->analyzer = this;
        worker->flags = set->GetFlags();
        AnalysisWorkerInfo& info = *worker;
        // Listed before it starts, so that a cancel from now on reaches it.
        {
            std::lock_guard<std::mutex> lock(m_workerLock);
            info.stop.store(IsCancelled());
            m_workers.push_back(std::move(worker));
        }
        try {
            LaunchWorkerThread(info);
        } catch (const std::system_error& error) {
            // The mode needs a worker for every set: the run ends here, and
            // the workers already started leave with its cancel.
            throw AnalysisError(std::string("Cannot start a worker thread of the analysis: ") + error.what());
        }
    }
}

void CAnalyzer::StopWorkerThreads()
{
    if (m_chunkQueue)
        m_chunkQueue->Finish();
    std::vector<std::unique_ptr<AnalysisWorkerInfo>> workers;
    {
        std::lock_guard<std::mutex> lock(m_workerLock);
        workers.swap(m_workers);
    }
    // Every worker ends: the queue is finished, so each one leaves once it
    // has counted the last chunk, or at once after a cancel.
    for (auto& worker : workers)
        if (worker->thread.joinable())
            worker->thread.join();
    m_chunkQueue.reset();
}

bool CAnalyzer::WaitForWorkers()
{
    if (!m_chunkQueue)
        return !IsCancelled();
    while (!m_chunkQueue->PushCurrent()) {
        if (IsCancelled())
            return false;
        m_chunkQueue->WaitForSpace(kWait);
    }
    while (!m_chunkQueue->WaitUntilProcessed(kWait))
        if (IsCancelled())
            return false;
    return !IsCancelled();
}

void CAnalyzer::QueueVisit(VisitRecord* visit)
{
    NoteVisitTimes(*visit);
    while (!IsCancelled()) {
        if (m_chunkQueue->AddVisit(visit)) {
            ++m_visitsCounted;
            return;
        }
        m_chunkQueue->WaitForSpace(kWait);
    }
    DeleteVisit(visit);
}

// The multithreaded mode of the analyzer: one worker thread per processor
// set, each reading every chunk of finished visits from the chunk queue and,
// once the queue is finished, making its set ready for the save.

#include "analysis/AnalysisChunkQueue.h"
#include "analysis/Analyzer.h"
#include "processors/ProcessorSet.h"
#include "processors/VisitFeeding.h"
#include "processors/VisitRecord.h"

#include <sched.h>

#include <algorithm>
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

void CAnalyzer::StartWorkerThreads()
{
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

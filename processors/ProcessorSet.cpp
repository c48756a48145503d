#include "processors/ProcessorSet.h"

#include "processors/AnalysisCache.h"
#include "processors/DataProcLink.h"
#include "processors/ProcessorHost.h"
#include "processors/VisitRecord.h"
#include "foundation/MemoryManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

CProcessorSet::CProcessorSet(bool singleList) : CDataProcessor(singleList, false, nullptr)
{
    m_flags = kProcessHits | kProcessVisits;
}

CProcessorSet::~CProcessorSet()
{
    // Members go first, while the link map they deregister from still exists.
    m_members.clear();
}

void CProcessorSet::AddMember(std::unique_ptr<CDataProcessor> member)
{
    if (member)
        m_members.push_back(std::move(member));
}

CAnalyzerMemoryManager* CProcessorSet::AddMemberArena()
{
    // The block size of a processor's own arena.
    m_memberArenas.push_back(std::make_unique<CAnalyzerMemoryManager>(0x40000, 32));
    return m_memberArenas.back().get();
}

std::vector<CProcessorSet::MovingMember> CProcessorSet::TakeMembers()
{
    std::vector<MovingMember> taken;
    taken.reserve(m_members.size());
    for (auto& member : m_members) {
        MovingMember moving;
        CAnalyzerMemoryManager* arena = member->GetMemoryManager();
        for (auto& own : m_memberArenas)
            if (own.get() == arena) {
                moving.arena = std::move(own);
                break;
            }
        moving.processor = std::move(member);
        taken.push_back(std::move(moving));
    }
    m_members.clear();
    std::erase(m_memberArenas, nullptr);
    m_memberTimes.clear();
    return taken;
}

void CProcessorSet::AdoptMember(MovingMember member)
{
    if (!member.processor)
        return;
    member.processor->visitBatch = &m_batch;
    if (member.arena)
        m_memberArenas.push_back(std::move(member.arena));
    m_members.push_back(std::move(member.processor));
    if (m_measuring)
        m_memberTimes.resize(m_members.size(), 0);
}

void CProcessorSet::MeasureMembers(bool on)
{
    m_measuring = on;
    m_runsSinceMeasured = 0;
    if (on)
        m_memberTimes.assign(m_members.size(), 0);
}

bool CProcessorSet::IsCancelled() const
{
    return analyzer && analyzer->IsCancelled();
}

void CProcessorSet::StepProgress() const
{
    if (analyzer)
        analyzer->SetStepProgress(progressTotal);
}

void CProcessorSet::Prepare()
{
    for (auto& member : m_members) {
        member->options = options;
        member->analyzer = analyzer;
        member->profile = profile;
        member->tableSettings = tableSettings;
        member->linkMap = linkMap;
        member->visitBatch = &m_batch;
        member->Prepare();
        member->PublishLinks();
        if (spidersAsVisitors)
            member->SetFlags(member->GetFlags() & ~(kSkipSpiderHits | kSkipSpiderVisits));
    }
}

void CProcessorSet::ProcessHit(PackedHitRecord hit)
{
    for (auto& member : m_members) {
        if (TakesHit(member->GetFlags(), hit.Status(), hit.Spider() != 0))
            member->ProcessHit(hit);
    }
}

void CProcessorSet::ProcessVisit(VisitRecord& visit)
{
    for (auto& member : m_members) {
        if (TakesVisit(member->GetFlags(), visit.spiderVisit != 0))
            member->ProcessVisit(visit);
    }
}

void CProcessorSet::ProcessVisits(VisitRecord* const* visits, int32_t count)
{
    // One run in kMeasureEvery is timed: the clock is read twice for every
    // member and visit, which would cost more than it saves on every run.
    if (m_measuring && ++m_runsSinceMeasured >= kMeasureEvery) {
        m_runsSinceMeasured = 0;
        CountRun<true>(visits, count);
        return;
    }
    CountRun<false>(visits, count);
}

// Timed or not, the same calls in the same order, so what the members count
// is the same; timed, each member's time is added to its sum.
template <bool kTimed>
void CProcessorSet::CountRun(VisitRecord* const* visits, int32_t count)
{
    using Clock = std::chrono::steady_clock;
    const auto timed = [&](std::size_t member, auto&& call) {
        if constexpr (kTimed) {
            const Clock::time_point start = Clock::now();
            call();
            m_memberTimes[member] +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        } else {
            (void)member;
            call();
        }
    };
    struct BatchScope {
        CVisitBatch& batch;
        ~BatchScope() { batch.End(); }
    } scope{m_batch};
    m_batch.Start(visits, count);
    m_visitByVisit.clear();
    for (std::size_t m = 0; m < m_members.size(); ++m) {
        CDataProcessor* member = m_members[m].get();
        if (member->CountsBatchVisitByVisit())
            m_visitByVisit.push_back(m);
        else
            timed(m, [&] { member->ProcessVisits(visits, count); });
    }
    if (m_visitByVisit.empty())
        return;
    const BatchVisit* batch = m_batch.Visits();
    for (int32_t i = 0; i < count; ++i) {
        for (const std::size_t m : m_visitByVisit)
            timed(m, [&] { m_members[m]->ProcessBatchVisit(batch[i]); });
    }
}

unsigned CProcessorSet::GetNumberedTextFields() const
{
    unsigned fields = 0;
    for (const auto& member : m_members)
        fields |= member->GetNumberedTextFields();
    return fields;
}

int32_t CProcessorSet::GetReportItemCount() const
{
    int32_t sum = 0;
    for (const auto& member : m_members)
        sum += member->GetReportItemCount();
    return sum;
}

int32_t CProcessorSet::GetSaveWeight() const
{
    int32_t sum = 0;
    for (const auto& member : m_members)
        sum += member->GetSaveWeight();
    return sum;
}

int32_t CProcessorSet::GetLoadWeight(CAnalysisCache* cache) const
{
    int32_t sum = 0;
    for (const auto& member : m_members)
        sum += member->GetLoadWeight(cache);
    return sum;
}

CacheResult CProcessorSet::SaveToCache(CAnalysisCache* cache)
{
    progressTotal = 0;
    for (auto& member : m_members) {
        // A cancel leaves the save unfinished; the caller commits none of it.
        if (IsCancelled())
            return CacheResult::Cancelled();
        CacheResult result = member->SaveToCache(cache);
        if (!result.IsDone())
            return result;
        progressTotal += member->GetSaveWeight();
        StepProgress();
    }
    return CacheResult::Done();
}

void CProcessorSet::PrepareSave()
{
    for (auto& member : m_members)
        member->PrepareSave();
}

void CProcessorSet::LeaveLinkMap()
{
    for (auto& member : m_members) {
        if (member->linkMap)
            member->linkMap->RemoveProcessor(member.get());
        member->linkMap = nullptr;
    }
    if (linkMap)
        linkMap->RemoveProcessor(this);
    linkMap = nullptr;
}

int32_t CProcessorSet::SetReportRange(CAnalysisCache* cache, time_t from, time_t to)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    int32_t sum = 0;
    for (auto& member : m_members)
        sum += member->SetReportRange(cache, from, to);
    return sum;
}

CacheResult CProcessorSet::LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    progressTotal = 0;
    for (auto& member : m_members) {
        member->boundedReportLoad = boundedReportLoad;
        member->mergedLoadFromBytes = mergedLoadFromBytes;
    }
    if (reportLoadThreads > 1 && cache && !cache->GetPath().empty())
        return LoadAndWriteSideBySide(cache, from, to, builder);
    CacheResult linked = LoadAndWriteLinked(cache, from, to, builder);
    if (!linked.IsDone())
        return linked;
    while (!m_members.empty()) {
        if (IsCancelled())
            return CacheResult::Cancelled();
        CDataProcessor* member = m_members.front().get();
        CacheResult written = member->LoadAndWriteReport(cache, from, to, builder);
        if (!written.IsDone())
            return written;
        progressTotal += member->GetReportItemCount();
        StepProgress();
        m_members.erase(m_members.begin());
    }
    return CacheResult::Done();
}

CacheResult CProcessorSet::LoadAndWriteLinked(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder)
{
    if (!linkMap)
        return CacheResult::Done();
    // Link participants are all loaded before any of them writes, so that one
    // can read a value another provides.
    for (auto& member : m_members) {
        if (IsCancelled())
            return CacheResult::Cancelled();
        if (!member->linkParticipant)
            continue;
        CacheResult loaded = member->LoadFromCache(cache, from, to);
        if (!loaded.IsDone())
            return loaded;
    }
    for (auto& member : m_members) {
        if (IsCancelled())
            return CacheResult::Cancelled();
        if (!member->linkParticipant)
            continue;
        CacheResult written = member->LoadAndWriteReport(cache, from, to, builder);
        if (!written.IsDone())
            return written;
    }
    std::erase_if(m_members, [](const auto& member) { return member->linkParticipant; });
    return CacheResult::Done();
}

namespace {

// One member's load in a report loaded side by side.
struct MemberLoad {
    enum class State { Waiting, Loading, Loaded };
    State state = State::Waiting;
    CacheResult result = CacheResult::Done();
    std::exception_ptr error;
};

} // namespace

CacheResult CProcessorSet::LoadAndWriteSideBySide(CAnalysisCache* cache, time_t from, time_t to,
                                                  CReportBuilder* builder)
{
    // The tables of the members outside the link map are loaded by up to
    // reportLoadThreads threads (this one among them), each helper reading
    // through a read-only connection of its own to the cache file, and
    // written here in the members' order, each as soon as it is loaded; then
    // it is freed. The helpers start while this thread loads and writes the
    // link participants first. A load starts only within a window of twice
    // as many members as threads from the one to be written next: the tables
    // held at once stay bounded, and a long load does not stop the others
    // as soon as they are a table ahead of it. Tables loaded together count
    // together against the loaders' memory limit: once the process holds
    // half of it, nothing more is loaded ahead, and the tables go one after
    // another as without helpers.
    std::vector<CDataProcessor*> rest;
    for (const auto& member : m_members)
        if (!linkMap || !member->linkParticipant)
            rest.push_back(member.get());
    const std::size_t count = rest.size();
    const std::size_t window = static_cast<std::size_t>(reportLoadThreads) * 2;
    const std::size_t helpers = std::min(static_cast<std::size_t>(reportLoadThreads) - 1, count);
    std::vector<MemberLoad> loads(count);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t claimed = 0;  // members up to here are loading or loaded
    std::size_t written = 0;  // members up to here are written and freed
    bool stop = false;

    constexpr uint64_t kLoadAheadMemory = kLoadMemoryLimit / 2;
    // Under the lock: whether a load may start before its turn.
    auto mayLoadAhead = [&] { return claimed < written + window && AnalyzerMemoryTotal() <= kLoadAheadMemory; };
    auto load = [&](std::size_t index, CAnalysisCache* source) {
        CacheResult result = CacheResult::Done();
        std::exception_ptr error;
        try {
            result = rest[index]->LoadForReport(source, from, to, builder);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(lock);
        loads[index].result = std::move(result);
        loads[index].error = error;
        loads[index].state = MemberLoad::State::Loaded;
        changed.notify_all();
    };
    const std::string path = cache->GetPath();
    auto help = [&] {
        CAnalysisCache own;
        // Without a connection of its own the helper loads nothing: the
        // writing thread loads what no helper took.
        if (!own.Open(path, kCacheReadOnly))
            return;
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || claimed >= count || mayLoadAhead(); });
                if (stop || claimed >= count)
                    break;
                index = claimed++;
                loads[index].state = MemberLoad::State::Loading;
            }
            load(index, &own);
        }
        own.Close();
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i)
            threads.emplace_back(help);
    } catch (...) {
        // Fewer helpers (none at worst): this thread loads what they leave.
    }

    CacheResult outcome = CacheResult::Done();
    std::exception_ptr error;
    try {
        outcome = LoadAndWriteLinked(cache, from, to, builder);
    } catch (...) {
        error = std::current_exception();
    }
    for (std::size_t index = 0; index < count && outcome.IsDone() && !error; ++index) {
        if (IsCancelled()) {
            outcome = CacheResult::Cancelled();
            break;
        }
        // Until this member is loaded, this thread loads the next members
        // that no helper took yet (this one first, when none did) rather
        // than wait.
        for (;;) {
            std::size_t next = 0;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] {
                    return loads[index].state == MemberLoad::State::Loaded ||
                           (claimed < count && (claimed == index || mayLoadAhead()));
                });
                if (loads[index].state == MemberLoad::State::Loaded)
                    break;
                next = claimed++;
                loads[next].state = MemberLoad::State::Loading;
            }
            load(next, cache);
        }
        if (loads[index].error) {
            error = loads[index].error;
            break;
        }
        if (!loads[index].result.IsDone()) {
            outcome = std::move(loads[index].result);
            break;
        }
        CDataProcessor* member = rest[index];
        try {
            CacheResult done = member->WriteLoadedReport(builder);
            if (!done.IsDone()) {
                outcome = std::move(done);
                break;
            }
        } catch (...) {
            error = std::current_exception();
            break;
        }
        progressTotal += member->GetReportItemCount();
        StepProgress();
        // Freed here, never by a helper: they touch no member before the
        // window, which has moved past this one only once it is freed.
        std::erase_if(m_members, [member](const auto& held) { return held.get() == member; });
        {
            std::lock_guard<std::mutex> guard(lock);
            written = index + 1;
        }
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    if (error)
        std::rethrow_exception(error);
    return outcome;
}

#include "processors/ProcessorSet.h"

#include "processors/DataProcLink.h"
#include "processors/ProcessorHost.h"
#include "processors/VisitRecord.h"
#include "foundation/MemoryManager.h"

#include <chrono>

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
    // Link participants are all loaded before any of them writes, so that one
    // can read a value another provides.
    if (linkMap) {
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
    }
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

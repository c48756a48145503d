#include "processors/ProcessorSet.h"

#include "processors/DataProcLink.h"
#include "processors/ProcessorHost.h"
#include "processors/VisitRecord.h"
#include "foundation/MemoryManager.h"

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
    struct BatchScope {
        CVisitBatch& batch;
        ~BatchScope() { batch.End(); }
    } scope{m_batch};
    m_batch.Start(visits, count);
    m_visitByVisit.clear();
    for (auto& member : m_members) {
        if (member->CountsBatchVisitByVisit())
            m_visitByVisit.push_back(member.get());
        else
            member->ProcessVisits(visits, count);
    }
    if (m_visitByVisit.empty())
        return;
    const BatchVisit* batch = m_batch.Visits();
    for (int32_t i = 0; i < count; ++i) {
        for (CDataProcessor* member : m_visitByVisit)
            member->ProcessBatchVisit(batch[i]);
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

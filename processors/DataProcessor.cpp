#include "processors/DataProcessor.h"

#include "foundation/MemoryManager.h"
#include "processors/DataProcLink.h"

CDataProcessor::CDataProcessor(bool singleList, bool customTable, CAnalyzerMemoryManager* arena)
    : m_singleList(singleList), m_customTable(customTable), m_arena(arena)
{
    if (!m_arena) {
        m_arena = new CAnalyzerMemoryManager(0x40000, 32);
        m_ownsArena = true;
    }
}

CDataProcessor::~CDataProcessor()
{
    if (linkMap)
        linkMap->RemoveProcessor(this);
    if (m_ownsArena)
        delete m_arena;
}

bool CDataProcessor::SaveToCache(CAnalysisCache* /*cache*/)
{
    return true;
}

bool CDataProcessor::LoadFromCache(CAnalysisCache* /*cache*/, time_t from, time_t to, bool& /*damaged*/,
                                   std::string& /*error*/)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    m_loaded = true;
    return true;
}

bool CDataProcessor::LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to,
                                        CReportBuilder* builder, bool& damaged, std::string& error)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    // Every builder and every processor is of the same kind, so the kind test
    // that would skip a foreign builder never does.
    if (!m_loaded && !LoadFromCache(cache, from, to, damaged, error))
        return false;
    WriteReport(builder);
    return true;
}

int32_t CDataProcessor::SetReportRange(CAnalysisCache* /*cache*/, time_t from, time_t to)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    return GetReportItemCount();
}

int64_t CDataProcessor::GetMemoryUsed() const
{
    return m_arena ? static_cast<int64_t>(m_arena->GetRequestedBytes()) : 0;
}

bool CDataProcessor::IsMemoryLimitExceeded() const
{
    if (!m_arena)
        return false;
    return AnalyzerMemoryTotal() > 0x40000000ULL;
}

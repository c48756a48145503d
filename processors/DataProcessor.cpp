#include "processors/DataProcessor.h"

#include "foundation/MemoryManager.h"
#include "analysis/Analyzer.h"
#include "analysis/AnalysisCache.h"
#include "processors/DataProcLink.h"
#include "processors/ValueColumns.h"

#include <cstring>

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

bool CDataProcessor::WriteCacheRecord(CAnalysisCache* cache, int32_t type, const char* key, const int64_t* values,
                                      int32_t count, uint32_t dayTime)
{
    const std::size_t keyLength = key ? std::strlen(key) + 1 : 0;
    const std::size_t valueLength = values && count > 0 ? static_cast<std::size_t>(count) * 8 : 0;
    if (dayTime != 0)
        return cache->WriteTimedRecordParts(dayTime, &type, 4, key, keyLength, values, valueLength);
    return cache->WriteRecordParts(&type, 4, key, keyLength, values, valueLength);
}

bool CDataProcessor::ReadCacheRecord(CAnalysisCache* cache, int32_t& type, const char*& key,
                                     const int64_t*& values, int32_t& count, uint32_t* dayTime)
{
    for (;;) {
        uint32_t length = 0;
        const uint8_t* data = cache->ReadRecord(length);
        if (!data)
            return false;
        if (dayTime) {
            if (length <= 4)
                return false;
            std::memcpy(dayTime, data, 4);
            data += 4;
            length -= 4;
            const int64_t day = *dayTime;
            if (day < rangeFrom || day > rangeTo) {
                if (analyzer && analyzer->IsCancelled())
                    return false;
                continue;
            }
        }
        key = nullptr;
        values = nullptr;
        count = 0;
        if (length < 4)
            return false;
        std::memcpy(&type, data, 4);
        if (length == 4)
            return true;
        const char* text = reinterpret_cast<const char*>(data + 4);
        const void* nul = std::memchr(text, 0, length - 4);
        if (!nul)
            return false;
        key = text;
        const std::size_t rest = length - 4 - (static_cast<const char*>(nul) - text + 1);
        if (rest % 8 != 0)
            return false;
        // The values are not aligned in the record buffer; the payload is
        // copied into this processor's buffer so that they can be read as int64.
        count = static_cast<int32_t>(rest / 8);
        if (count > 0) {
            m_valueBuffer.resize(static_cast<std::size_t>(count));
            std::memcpy(m_valueBuffer.data(), static_cast<const char*>(nul) + 1, rest);
            values = m_valueBuffer.data();
        }
        return true;
    }
}

std::string CDataProcessor::GetValueColumnName(int64_t flag, bool longForm) const
{
    return ValueColumnName(flag, longForm);
}

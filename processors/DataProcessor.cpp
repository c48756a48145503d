/*
 * Gives processors their common behaviour: an arena for their data, the load-then-write sequence
 * of a report, the framing of cache records, and the handing out of a visit's hits. Records go out
 * through a CacheRecordBlock as a length, an optional time, a type, a key and values, and come
 * back through ReadCacheRecord, which undoes that layout. The report range set on loading also
 * filters the timed records, so it must be in place before they are read. The block and the value
 * buffer are reused from record to record.
 */
#include "processors/DataProcessor.h"

#include "processors/VisitBatch.h"

#include "processors/VisitRecord.h"

#include "foundation/MemoryManager.h"
#include "processors/ProcessorHost.h"
#include "processors/AnalysisCache.h"
#include "processors/DataProcLink.h"
#include "settings/ValueColumns.h"

#include <algorithm>
#include <bit>
#include <cstring>

// An arena passed in is only borrowed and must outlive the processor; without one the processor
// makes its own and deletes it in the destructor.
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
    // The link map holds plain pointers, so the names must go before the processor does.
    if (linkMap)
        linkMap->RemoveProcessor(this);
    if (m_ownsArena)
        delete m_arena;
}

CacheResult CDataProcessor::SaveToCache(CAnalysisCache* /*cache*/)
{
    return CacheResult::Done();
}

CacheResult CDataProcessor::SaveFailed(const CAnalysisCache* cache)
{
    return CacheResult::Failed(cache ? cache->GetLastErrorText() : std::string());
}

// The base version reads nothing: it takes the range and marks the data as loaded, which makes
// LoadForReport skip a second load.
CacheResult CDataProcessor::LoadFromCache(CAnalysisCache* /*cache*/, time_t from, time_t to)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    m_loaded = true;
    return CacheResult::Done();
}

CacheResult CDataProcessor::LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder)
{
    CacheResult loaded = LoadForReport(cache, from, to, builder);
    if (!loaded.IsDone())
        return loaded;
    return WriteLoadedReport(builder);
}

// Data already loaded is kept and only the range changes; a first call goes through LoadFromCache.
CacheResult CDataProcessor::LoadForReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* /*builder*/)
{
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    // Every builder and every processor is of the same kind, so the kind test
    // that would skip a foreign builder never does.
    if (!m_loaded)
        return LoadFromCache(cache, from, to);
    return CacheResult::Done();
}

CacheResult CDataProcessor::WriteLoadedReport(CReportBuilder* builder)
{
    // A cancel ends the load early: what it holds is part of the range.
    if (analyzer && analyzer->IsCancelled())
        return CacheResult::Cancelled();
    WriteReport(builder);
    return CacheResult::Done();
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

// The limit applies to the figure of AnalyzerMemoryTotal, not to this arena's own bytes, which
// GetMemoryUsed gives.
bool CDataProcessor::IsMemoryLimitExceeded() const
{
    if (!m_arena)
        return false;
    return AnalyzerMemoryTotal() > kLoadMemoryLimit;
}

bool CDataProcessor::WriteCacheRecord(CAnalysisCache* cache, int32_t type, const char* key, const int64_t* values,
                                      int32_t count, uint32_t dayTime)
{
    // One record through the block, so that records are framed one way.
    m_record.Clear();
    m_record.Add(dayTime, type, key, key ? std::strlen(key) : 0, values, count);
    return m_record.WriteTo(cache);
}

// Reserves n bytes at the end and returns where they start. At least doubling the buffer keeps
// repeated adds cheap, but a resize may move it, so the pointer holds only until the next Grow.
uint8_t* CacheRecordBlock::Grow(std::size_t n)
{
    if (m_bytes.size() - m_size < n)
        m_bytes.resize(std::max(m_bytes.size() * 2, m_size + n));
    uint8_t* out = m_bytes.data() + m_size;
    m_size += n;
    return out;
}

// One record that was too long keeps the whole block from being written. The block is cleared on
// failure too, so a caller cannot simply try again.
bool CacheRecordBlock::WriteTo(CAnalysisCache* cache)
{
    const bool written = !m_tooLong && cache->WriteFramedRecords(m_bytes.data(), m_size);
    Clear();
    return written;
}

// With a time, key "ab" and two values the payload is 4 + 4 + 3 + 16 = 27 bytes, and 31 with its
// length in front. A time of 0 is left out altogether, so the reader must know which form to
// expect. Values need a key, and the key may hold no zero byte, because the decoder ends the key
// at the first one.
void CacheRecordBlock::Add(uint32_t dayTime, int32_t type, const char* key, std::size_t keyLength,
                           const int64_t* values, int32_t count)
{
    const std::size_t valueCount = values && count > 0 ? static_cast<std::size_t>(count) : 0;
    const std::size_t keyBytes = key ? keyLength + 1 : 0;
    const std::size_t payload = (dayTime != 0 ? 4 : 0) + 4 + keyBytes + valueCount * 8;
    // Key and values are also bounded on their own, so that a sum that wrapped round cannot pass
    // as short.
    if (keyBytes > CAnalysisCache::kMaxRecordLength || valueCount > CAnalysisCache::kMaxRecordLength / 8 ||
        payload > CAnalysisCache::kMaxRecordLength) {
        m_tooLong = true;
        return;
    }
    // Lengths, times, types and values are stored little-endian whatever
    // the machine's order.
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    uint8_t* out = Grow(4 + payload);
    put32(out, static_cast<uint32_t>(payload));
    out += 4;
    if (dayTime != 0) {
        put32(out, dayTime);
        out += 4;
    }
    put32(out, static_cast<uint32_t>(type));
    out += 4;
    if (key) {
        std::memcpy(out, key, keyLength);
        out[keyLength] = '\0';
        out += keyBytes;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (valueCount)
            std::memcpy(out, values, valueCount * 8);
    } else {
        for (std::size_t v = 0; v < valueCount; ++v)
            for (int i = 0; i < 8; ++i)
                out[v * 8 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(values[v]) >> (8 * i));
    }
}

namespace {

uint32_t ReadU32LE(const uint8_t* p)
{
    // Each byte is widened before the shift; as a promoted int, a high byte of 128 or more would
    // be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int64_t ReadI64LE(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return static_cast<int64_t>(value);
}

} // namespace

// Takes the body after any time field. A body of 4 bytes is a bare type, with a null key and no
// values. The key points into data and lives no longer than it does; values keeps its old contents
// when count is 0, so go by count and not by its size.
bool DecodeCacheRecordBody(const uint8_t* data, uint32_t length, int32_t& type, const char*& key,
                           std::vector<int64_t>& values, int32_t& count)
{
    key = nullptr;
    count = 0;
    if (length < 4)
        return false;
    type = static_cast<int32_t>(ReadU32LE(data));
    if (length == 4)
        return true;
    const char* text = reinterpret_cast<const char*>(data + 4);
    const void* nul = std::memchr(text, 0, length - 4);
    if (!nul)
        return false;
    // A body of 23 bytes with key "ab" leaves 23 - 4 - 3 = 16 bytes, which makes two values; a
    // rest that is no multiple of 8 is refused.
    const std::size_t rest = length - 4 - (static_cast<const char*>(nul) - text + 1);
    if (rest % 8 != 0)
        return false;
    key = text;
    // The values stand unaligned in the record and are stored little-endian;
    // they are decoded into the caller's buffer.
    count = static_cast<int32_t>(rest / 8);
    if (count > 0) {
        values.resize(static_cast<std::size_t>(count));
        const auto* bytes = reinterpret_cast<const uint8_t*>(nul) + 1;
        for (int32_t i = 0; i < count; ++i)
            values[static_cast<std::size_t>(i)] = ReadI64LE(bytes + 8 * i);
    }
    return true;
}

uint32_t DecodeCacheRecordTime(const uint8_t* data)
{
    return ReadU32LE(data);
}

// Goes through the table's day files one by one and hands each value record to take; block marks
// are only tracked, and other types are passed over. The arguments from and to choose the files,
// while records are filtered by rangeFrom and rangeTo. When take returns false the load fails with
// stopMessage. Records already taken are not undone on damage or cancel.
CacheResult CDataProcessor::LoadCacheRecords(
    CAnalysisCache* cache, const std::string& tableId, time_t from, time_t to,
    const std::function<bool(const char* key, const int64_t* values, int32_t count)>& take,
    const std::string& stopMessage, const std::function<void()>& streamDone)
{
    std::vector<std::string> names;
    cache->ListDayFiles({tableId}, names, from, to);
    const auto cancelled = [&] { return analyzer && analyzer->IsCancelled(); };
    for (const std::string& name : names) {
        if (cancelled())
            break;
        if (!cache->OpenStream(name, false))
            return CacheResult::Damaged();
        bool openBlock = false;
        int32_t type = 0;
        const char* key = nullptr;
        const int64_t* values = nullptr;
        int32_t count = 0;
        uint32_t day = 0;
        while (ReadCacheRecord(cache, type, key, values, count, &day)) {
            if (type == kRecordBlockStart) {
                openBlock = true;
            } else if (type == kRecordBlockEnd) {
                openBlock = false;
            } else if (type == kRecordValues && !take(key, values, count)) {
                cache->CloseStreams();
                return CacheResult::Failed(stopMessage);
            }
        }
        // A malformed record, a record the cache could not read, or a block
        // that never ends are damage, not the end of the data.
        const bool bad = !cancelled() && (LastRecordMalformed() || cache->HadReadError() || openBlock);
        // CloseStreams stands first so that the streams are closed for a bad file as well. A
        // cancel may stop the reading inside a block, which is why it does not count as damage.
        if (!cache->CloseStreams() || bad)
            return CacheResult::Damaged();
        // A stream cut short by a cancel does not reach streamDone.
        if (cancelled())
            break;
        if (streamDone)
            streamDone();
    }
    return cancelled() ? CacheResult::Cancelled() : CacheResult::Done();
}

// False means the end, a malformed record or a cancel; m_recordMalformed tells the second apart.
// Pass dayTime only for records written with a time, as the first four bytes are then taken for
// it. The values stand in m_valueBuffer and are overwritten by a later read.
bool CDataProcessor::ReadCacheRecord(CAnalysisCache* cache, int32_t& type, const char*& key,
                                     const int64_t*& values, int32_t& count, uint32_t* dayTime)
{
    m_recordMalformed = false;
    for (;;) {
        uint32_t length = 0;
        const uint8_t* data = cache->ReadRecord(length);
        if (!data)
            return false;
        if (dayTime) {
            if (length <= 4) {
                m_recordMalformed = true;
                return false;
            }
            *dayTime = ReadU32LE(data);
            data += 4;
            length -= 4;
            // Compared in 64 bits, so that a negative bound of the range is not turned into a huge
            // unsigned number.
            const int64_t day = *dayTime;
            if (day < rangeFrom || day > rangeTo) {
                // A run of records outside the range is skipped within this one call, so a cancel
                // has to be noticed here.
                if (analyzer && analyzer->IsCancelled())
                    return false;
                continue;
            }
        }
        if (!DecodeCacheRecordBody(data, length, type, key, m_valueBuffer, count)) {
            m_recordMalformed = true;
            return false;
        }
        values = count > 0 ? m_valueBuffer.data() : nullptr;
        return true;
    }
}

std::string CDataProcessor::GetValueColumnName(int64_t flag, bool longForm) const
{
    return ValueColumnName(flag, longForm);
}

void CDataProcessor::ProcessBatchVisit(const BatchVisit& visit)
{
    // The hits the flags accept, then the visit.
    const int32_t flags = GetFlags();
    if (flags & kProcessHits) {
        for (const PackedHit* hit = visit.hits; hit; hit = hit->next) {
            const HitFacts facts = FactsOf(*hit);
            if (TakesHit(flags, facts.status, facts.spider != 0))
                ProcessPackedHit(*hit);
        }
    }
    if (TakesVisit(flags, visit.spiderVisit != 0))
        ProcessVisit(*visit.record);
}

void CDataProcessor::ProcessVisits(VisitRecord* const* visits, int32_t count)
{
    // The qualified name runs this class's own version, even where a derived class has its own
    // ProcessBatchVisit.
    for (int32_t i = 0; i < count; ++i)
        CDataProcessor::ProcessBatchVisit(BatchVisit::Of(*visits[i]));
}

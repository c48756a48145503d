#pragma once

// The interface of every statistics processor. During an analysis, per-day
// processors receive each finished visit and its hits and save per-day records
// into the analysis cache; for a report, fresh processors in single-list mode
// load those records for the report range and write their tables.

#include "processors/CacheResult.h"
#include "processors/PackedHit.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CProcessorHost;
class COptions;
class CProfile;
class CDataProcLink;
class CAnalysisCache;
class CReportBuilder;
class CAnalyzerMemoryManager;
struct VisitRecord;
class CVisitBatch;
struct BatchVisit;

// Processor flags.
inline constexpr int32_t kProcessHits = 0x01;
inline constexpr int32_t kProcessVisits = 0x02;
inline constexpr int32_t kOnlySuccessfulHits = 0x04;
inline constexpr int32_t kSkipSpiderHits = 0x08;
inline constexpr int32_t kSkipSpiderVisits = 0x10;

// A hit whose request succeeded: a status from 0 (none known) to 399. The
// comparison is unsigned, so a negative status counts as failed (the log
// readers give none).
constexpr bool IsSuccessfulStatus(int32_t status)
{
    return static_cast<uint32_t>(status) <= 399;
}

// Whether a processor with these flags takes a hit of this status and
// spider mark, and a visit with this spider mark.
constexpr bool TakesHit(int32_t flags, int32_t status, bool spider)
{
    return (flags & kProcessHits) && !((flags & kOnlySuccessfulHits) && !IsSuccessfulStatus(status)) &&
           !((flags & kSkipSpiderHits) && spider);
}
constexpr bool TakesVisit(int32_t flags, bool spiderVisit)
{
    return (flags & kProcessVisits) && !((flags & kSkipSpiderVisits) && spiderVisit);
}

// A processor with these flags takes every hit and every visit: a run of
// visits can go to it whole (ProcessVisits), its own members applying
// their flags.
inline bool TakesEveryHitAndVisit(int32_t flags)
{
    return (flags & (kProcessHits | kProcessVisits)) == (kProcessHits | kProcessVisits) &&
           !(flags & (kOnlySuccessfulHits | kSkipSpiderHits | kSkipSpiderVisits));
}

// Types of the records of a processor's day stream: a day's block opens and
// closes around its value records. The numbers are stored.
enum CacheRecordType : int32_t {
    kRecordBlockStart = 1,
    kRecordBlockEnd = 2,
    kRecordValues = 3,
};

// Decodes the part of a cache record after its day time: type int32, then
// either nothing or the key with its NUL and whole int64 values (into
// values). False for a malformed record; key and count are then not valid.
bool DecodeCacheRecordBody(const uint8_t* data, uint32_t length, int32_t& type, const char*& key,
                           std::vector<int64_t>& values, int32_t& count);
// The day time at the start of a timed record (at least 4 bytes).
uint32_t DecodeCacheRecordTime(const uint8_t* data);

// Records of the cache framing built in memory: the bytes a run of
// CDataProcessor::WriteCacheRecord calls would write, with their length
// prefixes, for CAnalysisCache::WriteFramedRecords to write at once. A day
// time of 0 makes an untimed record, as there.
class CacheRecordBlock {
public:
    void Clear()
    {
        m_size = 0;
        m_tooLong = false;
    }
    // A record without key or values (the opening or closing of a block).
    void AddMark(uint32_t dayTime, int32_t type) { Add(dayTime, type, nullptr, 0, nullptr, 0); }
    // A record with its key (keyLength bytes, without the NUL the record
    // stores after them) and count values.
    void Add(uint32_t dayTime, int32_t type, const char* key, std::size_t keyLength, const int64_t* values,
             int32_t count);
    // Writes the records into the cache's open write stream and empties
    // the block. False when the cache refused them, or when one of them was
    // longer than a cache record may be (then nothing is written, as the
    // cache would have refused that record).
    bool WriteTo(CAnalysisCache* cache);
    // The block holds enough records to be written before more are added:
    // a writer keeps its memory to about this much whatever a day holds.
    bool Full() const { return m_size >= kFullBytes; }
    std::size_t Size() const { return m_size; }

private:
    static constexpr std::size_t kFullBytes = 256 * 1024;

    uint8_t* Grow(std::size_t n);

    std::vector<uint8_t> m_bytes;
    std::size_t m_size = 0;
    bool m_tooLong = false;
};

class CDataProcessor {
public:
    // singleList: one whole-range list (report) instead of per-day data.
    // customTable: read only by the custom-table processor. With an arena the
    // processor uses it without owning it; without one it makes its own.
    CDataProcessor(bool singleList, bool customTable, CAnalyzerMemoryManager* arena);
    virtual ~CDataProcessor();
    CDataProcessor(const CDataProcessor&) = delete;
    CDataProcessor& operator=(const CDataProcessor&) = delete;

    // Fields the analysis engine sets before Prepare.
    // The running analysis (null outside one).
    CProcessorHost* analyzer = nullptr;
    COptions* options = nullptr;
    CProfile* profile = nullptr;
    CDataProcLink* linkMap = nullptr;
    bool linkParticipant = false;
    // Per-table overrides keyed by table id; nothing supplies one.
    const std::map<std::string, std::string>* tableSettings = nullptr;
    // The run of visits being handed on by the processor set (null outside
    // ProcessVisits and for a processor fed another way).
    CVisitBatch* visitBatch = nullptr;
    int32_t rangeFrom = 0;
    int32_t rangeTo = 0;
    int32_t progressTotal = 0;
    // Set for the loads of a report: a processor whose table allows it keeps
    // only the rows the report shows instead of every key of the range.
    bool boundedReportLoad = false;
    // Below this many bytes of a table's streams in the range a plain load is
    // faster (a merged load reads the streams twice) and its memory is
    // bounded by the same figure, so the merged load is used from here on.
    int64_t mergedLoadFromBytes = int64_t{16} << 20;
    // The threads a set may load its members' tables on for a report, the
    // calling one included (1: one member after another on that thread).
    int32_t reportLoadThreads = 1;

    virtual int32_t GetFlags() const { return m_flags; }
    virtual void SetFlags(int32_t flags) { m_flags = flags; }
    virtual CAnalyzerMemoryManager* GetMemoryManager() const { return m_arena; }

    // Writes the processor's records into the open cache transaction.
    // Anything but Done means nothing of this save may be committed: a
    // write failed (the message is the cause the user is told) or the run
    // was cancelled.
    virtual CacheResult SaveToCache(CAnalysisCache* cache);
    // Does ahead of SaveToCache what the save would do first and that needs
    // no cache (linking the items counted since the lists were last read),
    // so that the workers of the multithreaded mode do it side by side; the
    // save then finds it done. The records saved are the same either way.
    virtual void PrepareSave() {}
    virtual CacheResult LoadFromCache(CAnalysisCache* cache, time_t from, time_t to);
    // Loads the range and writes it to the builder. Anything but Done means
    // the report was not written: the load found damage or failed, or the
    // run was cancelled.
    virtual CacheResult LoadAndWriteReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder);
    // The two halves of LoadAndWriteReport, which calls one after the other.
    // The load reads only the cache it is given and the builder's settings,
    // so that the loads of several processors may run side by side, each
    // with a cache connection of its own; the writes stay in order on one
    // thread.
    virtual CacheResult LoadForReport(CAnalysisCache* cache, time_t from, time_t to, CReportBuilder* builder);
    virtual CacheResult WriteLoadedReport(CReportBuilder* builder);
    virtual int32_t SetReportRange(CAnalysisCache* cache, time_t from, time_t to);
    virtual int32_t GetReportItemCount() const { return 0; }
    virtual int32_t GetSaveWeight() const { return 1; }
    virtual int32_t GetLoadWeight(CAnalysisCache* /*cache*/) const { return 1; }
    virtual bool GetBuilderKind() const { return false; }

    virtual void ProcessVisit(VisitRecord& /*visit*/) {}
    virtual void ProcessHit(PackedHitRecord /*hit*/) {}
    // Every visit in order, each as the processor set hands it on: the hits
    // its flags accept, then the visit.
    virtual void ProcessVisits(VisitRecord* const* visits, int32_t count);
    // Whether the processor set may hand the processor a batch one visit at
    // a time, in turn with the other such members (ProcessBatchVisit),
    // instead of the whole batch at once (ProcessVisits). The same counts
    // either way; one visit after another keeps the visit's hits in the
    // caches while every member reads them.
    virtual bool CountsBatchVisitByVisit() const { return true; }
    // ProcessVisits for one visit of the batch, its hits read from the
    // batch's copies of their headers.
    virtual void ProcessBatchVisit(const BatchVisit& visit);
    // A hit of ProcessVisits, with its block header (numbers and facts).
    virtual void ProcessPackedHit(const PackedHit& hit) { ProcessHit(hit.Record()); }
    // The hit text fields whose numbers the processor reads (bits
    // 1 << HitTextField); the analysis numbers only those.
    virtual unsigned GetNumberedTextFields() const { return 0; }

    virtual std::string GetLinkValue(const std::string& /*name*/) const { return std::string(); }
    virtual void PublishLinks() {}
    virtual void Prepare() {}
    virtual void WriteReport(CReportBuilder* /*builder*/) {}

    // Writes one record of the cache framing: [day time u32 when not 0] type
    // int32, the key with its NUL (none for a null key), count int64 values.
    bool WriteCacheRecord(CAnalysisCache* cache, int32_t type, const char* key, const int64_t* values,
                          int32_t count, uint32_t dayTime);
    // The result of a save whose write to the cache failed: the cache's own
    // account of the failure (such as a full disk) is what the user reads.
    static CacheResult SaveFailed(const CAnalysisCache* cache);
    // Reads the next record of the open read stream. With a day-time pointer
    // the record must be timed, and records of days outside the report range
    // are skipped. Key and values point into the cache's buffer until the
    // next read. False at the end of the stream or for a malformed record;
    // LastRecordMalformed() tells the two apart (a loader takes a malformed
    // record, like a record the cache could not read, for damaged data).
    bool ReadCacheRecord(CAnalysisCache* cache, int32_t& type, const char*& key, const int64_t*& values,
                         int32_t& count, uint32_t* dayTime);
    // Reads the value records (type 3) of every day stream of a table in the
    // range into take, checking the framing of each stream: a stream that
    // cannot be opened, holds a malformed record, cannot be read or leaves a
    // block open is Damaged. streamDone runs after each stream that read to
    // a clean end. take returns false to stop the load for a reason of its
    // own: the streams are closed and the load Failed with stopMessage. A
    // cancel ends the load early as Cancelled.
    CacheResult LoadCacheRecords(CAnalysisCache* cache, const std::string& tableId, time_t from, time_t to,
                                 const std::function<bool(const char* key, const int64_t* values, int32_t count)>& take,
                                 const std::string& stopMessage = {}, const std::function<void()>& streamDone = {});

    // Name of a value column flag (long form with its unit); "" when unknown.
    virtual std::string GetValueColumnName(int64_t flag, bool longForm) const;

    int64_t GetMemoryUsed() const;
    // The node memory of the whole process above which a load stops.
    static constexpr uint64_t kLoadMemoryLimit = 0x40000000;
    // True when the node memory of the whole process is above kLoadMemoryLimit.
    bool IsMemoryLimitExceeded() const;

    bool IsSingleList() const { return m_singleList; }
    bool IsCustomTable() const { return m_customTable; }
    bool IsLoaded() const { return m_loaded; }
    bool LastRecordMalformed() const { return m_recordMalformed; }

protected:
    bool m_singleList;
    bool m_customTable;
    bool m_loaded = false;
    int32_t m_flags = kProcessHits | kProcessVisits | kSkipSpiderVisits;
    CAnalyzerMemoryManager* m_arena = nullptr;
    bool m_ownsArena = false;

private:
    std::vector<int64_t> m_valueBuffer;
    CacheRecordBlock m_record;  // the one record WriteCacheRecord writes
    bool m_recordMalformed = false;
};

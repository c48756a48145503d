#include "analysis/AnalyzedLogs.h"

#include "processors/AnalysisCache.h"
#include "foundation/FileUtils.h"
#include "foundation/Sha1.h"

#include <cstdint>
#include <cstring>
#include <vector>

const char* const kAnalyzedLogListKey = "45FC316F-FA6F-46CC-951B-31DEF2EDA103";

namespace {

// Stored form after the name and its NUL: seven int64 fields, then the digest;
// then, for an entry with a resume offset, the offset and the length of the
// reader state that follows it.
constexpr size_t kFixedPart = 56;
constexpr size_t kRecordTail = kFixedPart + 20;
constexpr size_t kOffsetPart = 8 + 4;

void PutI64(uint8_t* p, int64_t v)
{
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int64_t GetI64(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = u << 8 | p[i];
    return static_cast<int64_t>(u);
}

bool AnyByteSet(const uint8_t* p)
{
    for (int i = 0; i < 8; ++i)
        if (p[i])
            return true;
    return false;
}

AnalyzedLogEntry* FindEntry(const AnalyzedLogList& list, const char* name)
{
    AnalyzedLogEntry probe;
    probe.name = name;
    return list.Find(probe);
}

} // namespace

void SetAnalyzedLogEntry(AnalyzedLogList& list, const char* name, const AnalyzedLogFields& fields)
{
    if (!name)
        return;
    if (AnalyzedLogEntry* entry = FindEntry(list, name)) {
        static_cast<AnalyzedLogFields&>(*entry) = fields;
        return;
    }
    auto* entry = new AnalyzedLogEntry;
    static_cast<AnalyzedLogFields&>(*entry) = fields;
    entry->name = name;
    list.Insert(entry);
}

bool GetAnalyzedLogEntry(const AnalyzedLogList& list, const char* name, AnalyzedLogFields& fields)
{
    if (!name)
        return false;
    const AnalyzedLogEntry* entry = FindEntry(list, name);
    if (!entry)
        return false;
    fields = *entry;
    return true;
}

void ClearAnalyzedLogList(AnalyzedLogList& list)
{
    list.RemoveAll();
}

bool SaveAnalyzedLogList(const AnalyzedLogList& list, CAnalysisCache& cache)
{
    if (!cache.CreateNumberedStream({kAnalyzedLogListKey}, true))
        return false;
    bool ok = true;
    std::vector<uint8_t> tail;
    for (const AnalyzedLogEntry* e = list.First(); e && ok; e = e->next) {
        uint8_t fixed[kFixedPart];
        PutI64(fixed, e->resumeLine);
        PutI64(fixed + 8, e->fileSize);
        PutI64(fixed + 16, e->downloaded ? 1 : 0);
        PutI64(fixed + 24, e->complete ? 1 : 0);
        PutI64(fixed + 32, e->noHit ? 1 : 0);
        PutI64(fixed + 40, e->fingerprintLength);
        PutI64(fixed + 48, e->writeTime);
        // The digest and, when known, the resume offset with the reader state.
        tail.assign(e->fingerprint.begin(), e->fingerprint.end());
        if (e->resumeOffset > 0 && e->readerState.size() <= UINT32_MAX - kRecordTail - kOffsetPart) {
            tail.resize(20 + kOffsetPart);
            PutI64(tail.data() + 20, e->resumeOffset);
            PutU32(tail.data() + 28, static_cast<uint32_t>(e->readerState.size()));
            tail.insert(tail.end(), e->readerState.begin(), e->readerState.end());
        }
        ok = cache.WriteRecordParts(e->name.c_str(), e->name.size() + 1, fixed, sizeof fixed, tail.data(),
                                    tail.size());
    }
    if (!cache.CloseWriteStream())
        ok = false;
    if (!cache.CloseStreams())
        ok = false;
    return ok;
}

bool LoadAnalyzedLogList(AnalyzedLogList& list, CAnalysisCache& cache)
{
    ClearAnalyzedLogList(list);
    std::string path = cache.FindFirstNumberedStream({kAnalyzedLogListKey});
    if (path.empty())
        return true;
    if (!cache.OpenStream(path, false))
        return false;
    bool ok = true;
    uint32_t length = 0;
    while (const uint8_t* p = cache.ReadRecord(length)) {
        const void* nul = length ? std::memchr(p, 0, length) : nullptr;
        if (!nul) {
            ok = false;
            break;
        }
        size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
        const size_t tailLength = length - nameLength - 1;
        const uint8_t* f = p + nameLength + 1;
        // 76 bytes: no resume offset (so all entries of older caches); else
        // the offset part follows, with exactly the state it announces.
        const bool withOffset = tailLength >= kRecordTail + kOffsetPart &&
                                tailLength - kRecordTail - kOffsetPart == GetU32(f + kRecordTail + 8);
        if (tailLength != kRecordTail && !withOffset) {
            ok = false;
            break;
        }
        AnalyzedLogFields fields;
        fields.resumeLine = GetI64(f);
        fields.fileSize = GetI64(f + 8);
        fields.downloaded = AnyByteSet(f + 16);
        fields.complete = AnyByteSet(f + 24);
        fields.noHit = AnyByteSet(f + 32);
        fields.fingerprintLength = static_cast<int32_t>(static_cast<uint32_t>(GetI64(f + 40) & 0xFFFFFFFF));
        fields.writeTime = GetI64(f + 48);
        std::memcpy(fields.fingerprint.data(), f + kFixedPart, 20);
        if (withOffset) {
            fields.resumeOffset = GetI64(f + kRecordTail);
            fields.readerState.assign(reinterpret_cast<const char*>(f + kRecordTail + kOffsetPart),
                                      tailLength - kRecordTail - kOffsetPart);
            // An offset that cannot be one leaves the entry to the line walk.
            if (fields.resumeOffset <= 0) {
                fields.resumeOffset = -1;
                fields.readerState.clear();
            }
        }
        SetAnalyzedLogEntry(list, reinterpret_cast<const char*>(p), fields);
    }
    // A list cut short would send the lost logs to be read again from their
    // first line, counting their hits twice.
    if (cache.HadReadError())
        ok = false;
    if (!cache.CloseStreams())
        ok = false;
    return ok;
}

bool CheckAnalyzedLogs(AnalyzedLogList& list, const DownloadedLogLocator& locateDownloaded)
{
    constexpr int64_t kShrinkAllowance = 0x10000;
    for (AnalyzedLogEntry* e = list.First(); e; e = e->next) {
        // A ZIP member is tested on its archive.
        std::string path = e->name.substr(0, e->name.find('\x01'));
        if (e->downloaded)
            path = locateDownloaded ? locateDownloaded(path) : std::string();
        if (path.empty() || !FileExists(path)) {
            // A log none of whose hits were counted can go missing without harm.
            if (e->noHit)
                continue;
            return false;
        }
        int64_t size = GetFileSize64(path);
        // size < stored size - 0x10000, without overflowing for any stored value.
        bool shrunk = e->fileSize > INT64_MIN + kShrinkAllowance && size < e->fileSize - kShrinkAllowance;
        // A log none of whose hits were counted can always be read again from
        // its first line: nothing can be counted twice. Refusing the cache
        // instead would rebuild it from the logs that still exist, losing the
        // statistics of rotated-away logs; an empty log created by a rotation
        // (recorded with no fingerprint) would do that as soon as it grew.
        auto restart = [e] {
            e->complete = false;
            e->resumeLine = 0;
            e->resumeOffset = -1;
            e->readerState.clear();
        };
        if (shrunk) {
            if (!e->noHit)
                return false;
            restart();
        } else if (IsCompressedLogFile(path) && size != e->fileSize) {
            // A compressed log cannot be read on from a line once it changed.
            if (!e->noHit)
                return false;
            restart();
        } else if (GetFileWriteTime64(path) != e->writeTime) {
            int count = 0;
            Sha1Digest digest{};
            if (!GetFileFingerprint(e->fingerprintLength, count, digest, path, true) || digest != e->fingerprint) {
                if (!e->noHit)
                    return false;
                restart();
            }
            e->complete = false;
        }
        if (size > e->fileSize)
            e->complete = false;
    }
    return true;
}

bool HoldsUnterminatedLastLine(const AnalyzedLogFields* previous, bool compressedOrMember, int64_t fileSize,
                               int64_t writeTime, int64_t now)
{
    if (compressedOrMember)
        return false;
    // An entry that is not complete, of a log of the same size and write time:
    // the last run stopped before the same last line, and nothing was written
    // since, so that line is whole.
    if (previous && !previous->complete && previous->fileSize == fileSize && previous->writeTime == writeTime)
        return false;
    constexpr int64_t kTicksPerSecond = 10000000;
    return writeTime <= 0 || now - writeTime < kSettledLogSeconds * kTicksPerSecond;
}

// The analysed-log list as the analysis cache stores it.

#include "analysis/AnalyzedLogs.h"

#include "analysis/LineTimes.h"
#include "foundation/Sha1.h"
#include "processors/AnalysisCache.h"

#include <cstring>
#include <string_view>
#include <vector>

// Saving and loading both find their stream by these keys. A stream that is not found counts as an
// older or empty cache and not as an error, so a changed key would silently drop what is stored.
const char* const kAnalyzedLogListKey = "45FC316F-FA6F-46CC-951B-31DEF2EDA103";
const char* const kLineTimesKey = "9B3E61D2-4C7A-4F15-8E20-LINETIMES001";

namespace {

// Stored form after the name and its NUL: seven int64 fields, then the digest;
// then, for an entry with a resume offset, the offset and the length of the
// reader state that follows it.
constexpr size_t kFixedPart = 56;
// 56 + 20 = 76 bytes, the shortest data a record may have after its name.
constexpr size_t kRecordTail = kFixedPart + 20;
constexpr size_t kOffsetPart = 8 + 4;
// The extension after the reader state: flags, resume check length, digest;
// then, in a longer one, the unpacked fingerprint's length and digest.
constexpr size_t kExtensionPart = 4 + 4 + 20;
constexpr size_t kUnpackedPart = 4 + 20;
// Flags share one field and are tested bit by bit, so a new one needs a bit of its own; bits the
// loader does not know are ignored.
constexpr uint32_t kRetiredFlag = 1;
constexpr uint32_t kCopyFlag = 2;
constexpr uint32_t kHeldEditedFlag = 4;

// Lowest byte first, whatever the machine's own order: 258 is stored as 2, 1 and six zero bytes.
// Going through uint64_t keeps the shifts defined for negative values.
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

// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
// shifted into the sign.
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

// The yes/no fields take eight bytes each, and a nonzero value in any of them reads as true.
bool AnyByteSet(const uint8_t* p)
{
    for (int i = 0; i < 8; ++i)
        if (p[i])
            return true;
    return false;
}


} // namespace

// Searches with a probe entry that carries only the name. `name` must not be null, since a string
// is built from it; the set and get functions test that first. The entry returned still belongs to
// the list.
AnalyzedLogEntry* FindAnalyzedLogEntry(const AnalyzedLogList& list, const char* name)
{
    AnalyzedLogEntry probe;
    probe.name = name;
    return list.Find(probe);
}

void SetAnalyzedLogEntry(AnalyzedLogList& list, const char* name, const AnalyzedLogFields& fields)
{
    // Copies the fields so that the caller keeps its own, then goes through the moving overload.
    SetAnalyzedLogEntry(list, name, AnalyzedLogFields(fields));
}

void SetAnalyzedLogEntry(AnalyzedLogList& list, const char* name, AnalyzedLogFields&& fields)
{
    if (!name)
        return;
    if (AnalyzedLogEntry* entry = FindAnalyzedLogEntry(list, name)) {
        // Assigns through the base type, so only the fields part is replaced. The head line keys
        // belong to the entry itself and would outlive the content they came with, hence they are
        // dropped by hand.
        static_cast<AnalyzedLogFields&>(*entry) = std::move(fields);
        entry->headLineKeys.clear();
        entry->headLineKeysTaken = false;
        return;
    }
    auto* entry = new AnalyzedLogEntry;
    static_cast<AnalyzedLogFields&>(*entry) = std::move(fields);
    // The name must be set before Insert, since entries are looked up by it.
    entry->name = name;
    list.Insert(entry);
}

bool GetAnalyzedLogEntry(const AnalyzedLogList& list, const char* name, AnalyzedLogFields& fields)
{
    if (!name)
        return false;
    const AnalyzedLogEntry* entry = FindAnalyzedLogEntry(list, name);
    if (!entry)
        return false;
    // Copies only the fields part of the entry. When false is returned, `fields` is left as it
    // was.
    fields = *entry;
    return true;
}

void ClearAnalyzedLogList(AnalyzedLogList& list)
{
    list.RemoveAll();
}

// Writes two streams one after the other: a record for each entry, then the line times of those
// entries that have any. The second is not begun when the first failed. The optional parts of an
// entry have no tags: the loader finds them by order and announced lengths, so any change here
// needs the same change in LoadAnalyzedLogList.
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
        // The digest and, when known, the resume offset with the reader state;
        // then the extension when the entry needs one.
        tail.assign(e->fingerprint.begin(), e->fingerprint.end());
        // The state's length is stored in 32 bits, so a state too long for that is left out
        // together with its offset.
        const bool withOffset =
            e->resumeOffset > 0 &&
            e->readerState.size() <= UINT32_MAX - kRecordTail - kOffsetPart - 4 - kExtensionPart;
        // The limits here match those of the loader, which passes over a length outside them.
        const bool withCheck = withOffset && e->resumeCheckLength > 0 && e->resumeCheckLength <= kResumeCheckBytes;
        const bool withUnpacked = e->unpackedLength > 0 && e->unpackedLength <= kMaxFingerprintBytes;
        // The head is the gate for the parts after it: following bytes, times, tail and packed end
        // are looked for only behind a head that is not empty.
        const bool withHead = !e->head.empty() && e->head.size() <= static_cast<size_t>(kMaxFingerprintBytes);
        const bool withFollowing = withHead && !e->following.empty() &&
                                   e->following.size() <= static_cast<size_t>(kFollowingBytes) && e->followingAt > 0;
        const bool withPackedEnd =
            withHead && !e->packedEnd.empty() && e->packedEnd.size() <= static_cast<size_t>(kPackedEndBytes);
        const bool withTail = withHead && !e->tail.empty() && e->tail.size() <= static_cast<size_t>(kResumeCheckBytes);
        // A tail or packed end needs the times in front of it to be found, so the times are then
        // written even when they are zero.
        const bool withTimes = withHead && (e->lastHitTime > 0 || withTail || withPackedEnd);
        const bool extended = withCheck || e->retired || withUnpacked || withHead || e->copy || e->heldEdited;
        // The extension comes after the offset part, so an entry that needs only the extension
        // gets an offset of 0 and a state length of 0. The loader turns that 0 back into "no
        // offset".
        if (withOffset || extended) {
            tail.resize(20 + kOffsetPart);
            PutI64(tail.data() + 20, withOffset ? e->resumeOffset : 0);
            PutU32(tail.data() + 28, withOffset ? static_cast<uint32_t>(e->readerState.size()) : 0);
            if (withOffset)
                tail.insert(tail.end(), e->readerState.begin(), e->readerState.end());
        }
        if (extended) {
            const size_t at = tail.size();
            // Must add up to exactly what is written below, since the loader refuses a record
            // whose length differs. A head of 100 bytes with hit times and nothing else gives 28 +
            // 24 + 104 + 12 + 16 = 184. A head without an unpacked fingerprint still reserves that
            // part's 24 bytes.
            const size_t length = kExtensionPart + (withUnpacked || withHead ? kUnpackedPart : 0) +
                                  (withHead ? 4 + e->head.size() : 0) +
                                  (withFollowing || withTimes ? 12 : 0) +
                                  (withFollowing ? e->following.size() : 0) + (withTimes ? 16 : 0) +
                                  (withTail || withPackedEnd ? 4 + (withTail ? e->tail.size() : 0) : 0) +
                                  (withPackedEnd ? 4 + e->packedEnd.size() : 0);
            // The new bytes are zero, so a part that is reserved but not filled reads back as
            // length 0, which means absent.
            tail.resize(at + 4 + length);
            PutU32(tail.data() + at, static_cast<uint32_t>(length));
            PutU32(tail.data() + at + 4, (e->retired ? kRetiredFlag : 0) | (e->copy ? kCopyFlag : 0) |
                                             (e->heldEdited ? kHeldEditedFlag : 0));
            PutU32(tail.data() + at + 8, withCheck ? static_cast<uint32_t>(e->resumeCheckLength) : 0);
            if (withCheck)
                std::memcpy(tail.data() + at + 12, e->resumeCheck.data(), 20);
            if (withUnpacked) {
                PutU32(tail.data() + at + 4 + kExtensionPart, static_cast<uint32_t>(e->unpackedLength));
                std::memcpy(tail.data() + at + 8 + kExtensionPart, e->unpackedFingerprint.data(), 20);
            }
            if (withHead) {
                // Past the length field, the fixed extension and the unpacked part: 4 + 28 + 24 =
                // 56 bytes after `at`.
                uint8_t* head = tail.data() + at + 4 + kExtensionPart + kUnpackedPart;
                PutU32(head, static_cast<uint32_t>(e->head.size()));
                std::memcpy(head + 4, e->head.data(), e->head.size());
                uint8_t* following = head + 4 + e->head.size();
                if (withFollowing) {
                    PutI64(following, e->followingAt);
                    PutU32(following + 8, static_cast<uint32_t>(e->following.size()));
                    std::memcpy(following + 12, e->following.data(), e->following.size());
                } else if (withTimes) {
                    // An empty header of 12 bytes keeps the times at a place the loader can work
                    // out.
                    PutI64(following, 0);
                    PutU32(following + 8, 0);
                }
                if (withTimes) {
                    uint8_t* times = following + 12 + (withFollowing ? e->following.size() : 0);
                    PutI64(times, e->firstHitTime);
                    PutI64(times + 8, e->lastHitTime);
                    if (withTail || withPackedEnd) {
                        const size_t tailSize = withTail ? e->tail.size() : 0;
                        // Written as 0 when there is only a packed end, whose place is counted
                        // from here. With a tail of 10 bytes, the packed end's length stands at
                        // times + 30 and its bytes begin at times + 34.
                        PutU32(times + 16, static_cast<uint32_t>(tailSize));
                        if (withTail)
                            std::memcpy(times + 20, e->tail.data(), tailSize);
                        if (withPackedEnd) {
                            PutU32(times + 20 + tailSize, static_cast<uint32_t>(e->packedEnd.size()));
                            std::memcpy(times + 24 + tailSize, e->packedEnd.data(), e->packedEnd.size());
                        }
                    }
                }
            }
        }
        // The name goes out with its NUL, which is what separates it from the data when the record
        // is read.
        ok = cache.WriteRecordParts(e->name.c_str(), e->name.size() + 1, fixed, sizeof fixed, tail.data(),
                                    tail.size());
    }
    // Closed after a failed write as well, and a failed close fails the save.
    if (!cache.CloseWriteStream())
        ok = false;
    if (!cache.CloseStreams())
        ok = false;
    if (!ok || !cache.CreateNumberedStream({kLineTimesKey}, true))
        return false;
    std::string record;
    for (const AnalyzedLogEntry* e = list.First(); e && ok; e = e->next) {
        // No record is written for an entry without line times; it simply has none after loading.
        if (e->lineTimes.empty())
            continue;
        ok = cache.WriteRecordParts(e->name.c_str(), e->name.size() + 1, e->lineTimes.data(), e->lineTimes.size(),
                                    nullptr, 0);
    }
    if (!cache.CloseWriteStream())
        ok = false;
    if (!cache.CloseStreams())
        ok = false;
    return ok;
}

namespace {

// A record of the entry list or of the line times: the entry's name, ended
// by a NUL, then its data. Null when it holds no NUL.
const uint8_t* RecordData(const uint8_t* record, uint32_t length, size_t& dataLength)
{
    const void* nul = length ? std::memchr(record, 0, length) : nullptr;
    if (!nul)
        return nullptr;
    const auto* data = static_cast<const uint8_t*>(nul) + 1;
    // For a record of 10 bytes holding "log" and its NUL, the data starts at byte 4 and is 6 bytes
    // long.
    dataLength = length - static_cast<size_t>(data - record);
    return data;
}

// The line times of the entries, or for a cache written before they were
// kept, a span for each entry's own counted lines.
bool LoadLineTimes(AnalyzedLogList& list, CAnalysisCache& cache)
{
    const std::string path = cache.FindFirstNumberedStream({kLineTimesKey});
    if (path.empty()) {
        for (AnalyzedLogEntry* e = list.First(); e; e = e->next) {
            // Only an entry with counted lines of its own gets a span, and its resume line must
            // lie above 0 and below kAllLinesCounted.
            if (e->noHit || e->copy || e->downloaded || e->resumeLine <= 0 || e->resumeLine >= kAllLinesCounted)
                continue;
            LineTimes span;
            span.spanLines = e->resumeLine;
            // Hit times are used only as a valid pair; without one the span carries just its
            // number of lines.
            if (e->firstHitTime > 0 && e->lastHitTime >= e->firstHitTime) {
                span.spanFirst = e->firstHitTime;
                span.spanLast = e->lastHitTime;
            }
            e->lineTimes = EncodeLineTimes(span);
        }
        return true;
    }
    if (!cache.OpenStream(path, false))
        return false;
    bool ok = true;
    uint32_t length = 0;
    while (const uint8_t* p = cache.ReadRecord(length)) {
        size_t dataLength = 0;
        const uint8_t* data = RecordData(p, length, dataLength);
        const std::string_view encoded =
            data ? std::string_view(reinterpret_cast<const char*>(data), dataLength) : std::string_view();
        // One damaged record fails the whole load instead of being skipped.
        if (!data || !ValidLineTimes(encoded)) {
            ok = false;
            break;
        }
        // The record can be passed as a C string because RecordData found a NUL inside it. Times
        // for a name that is not in the list are ignored.
        if (AnalyzedLogEntry* e = FindAnalyzedLogEntry(list, reinterpret_cast<const char*>(p)))
            e->lineTimes.assign(encoded);
    }
    // The loop ends the same way at the end of the stream and on a failed read; this tells them
    // apart.
    if (cache.HadReadError())
        ok = false;
    if (!cache.CloseStreams())
        ok = false;
    return ok;
}

} // namespace

bool LoadAnalyzedLogList(AnalyzedLogList& list, CAnalysisCache& cache)
{
    // Cleared before anything is read, so a cache without the stream gives an empty list and
    // success. When false is returned, the list may hold the entries read up to the failure, so
    // the result must be checked before it is used.
    ClearAnalyzedLogList(list);
    std::string path = cache.FindFirstNumberedStream({kAnalyzedLogListKey});
    if (path.empty())
        return true;
    if (!cache.OpenStream(path, false))
        return false;
    bool ok = true;
    uint32_t length = 0;
    while (const uint8_t* p = cache.ReadRecord(length)) {
        size_t tailLength = 0;
        const uint8_t* f = RecordData(p, length, tailLength);
        if (!f) {
            ok = false;
            break;
        }
        // 76 bytes: no resume offset (so all entries of older caches); else
        // the offset part follows, with exactly the state it announces, and
        // then either nothing or an extension of the length it announces.
        bool withOffset = false;
        const uint8_t* extension = nullptr;
        size_t extensionLength = 0;
        size_t stateLength = 0;
        if (tailLength >= kRecordTail + kOffsetPart) {
            const size_t rest = tailLength - kRecordTail - kOffsetPart;
            stateLength = GetU32(f + kRecordTail + 8);
            // A record that ends exactly with its reader state is valid without an extension.
            if (rest == stateLength) {
                withOffset = true;
            } else if (rest >= stateLength && rest - stateLength >= 4) {
                const uint8_t* x = f + kRecordTail + kOffsetPart + stateLength;
                extensionLength = GetU32(x);
                // The lengths must match to the byte. With 300 bytes of data and a state of 100,
                // 300 - 88 = 212 bytes follow the offset part and 112 remain after the state, so
                // the extension must announce 108. Each subtraction comes after a test that it
                // cannot wrap below zero.
                if (extensionLength >= kExtensionPart && rest - stateLength - 4 == extensionLength) {
                    withOffset = true;
                    extension = x + 4;
                }
            }
        }
        if (tailLength != kRecordTail && !withOffset) {
            ok = false;
            break;
        }
        // Made anew for each record, so parts missing from one entry do not take over values from
        // the one before.
        AnalyzedLogFields fields;
        fields.resumeLine = GetI64(f);
        fields.fileSize = GetI64(f + 8);
        fields.downloaded = AnyByteSet(f + 16);
        fields.complete = AnyByteSet(f + 24);
        fields.noHit = AnyByteSet(f + 32);
        // Only the low 32 bits of the stored field are used.
        fields.fingerprintLength = static_cast<int32_t>(static_cast<uint32_t>(GetI64(f + 40) & 0xFFFFFFFF));
        fields.writeTime = GetI64(f + 48);
        std::memcpy(fields.fingerprint.data(), f + kFixedPart, 20);
        if (withOffset) {
            fields.resumeOffset = GetI64(f + kRecordTail);
            fields.readerState.assign(reinterpret_cast<const char*>(f + kRecordTail + kOffsetPart), stateLength);
            if (extension) {
                fields.retired = (GetU32(extension) & kRetiredFlag) != 0;
                fields.copy = (GetU32(extension) & kCopyFlag) != 0;
                fields.heldEdited = (GetU32(extension) & kHeldEditedFlag) != 0;
                const uint32_t checkLength = GetU32(extension + 4);
                // A length outside the range means there is no check; the rest of the entry is
                // still read.
                if (checkLength > 0 && checkLength <= static_cast<uint32_t>(kResumeCheckBytes)) {
                    fields.resumeCheckLength = static_cast<int32_t>(checkLength);
                    std::memcpy(fields.resumeCheck.data(), extension + 8, 20);
                }
                // An extension shorter than 52 bytes ends before this part, which then counts as
                // absent.
                const uint32_t unpackedLength =
                    extensionLength >= kExtensionPart + kUnpackedPart ? GetU32(extension + kExtensionPart) : 0;
                if (unpackedLength > 0 && unpackedLength <= static_cast<uint32_t>(kMaxFingerprintBytes)) {
                    fields.unpackedLength = static_cast<int32_t>(unpackedLength);
                    std::memcpy(fields.unpackedFingerprint.data(), extension + kExtensionPart + 4, 20);
                }
                // The head follows the unpacked fingerprint, announcing its length.
                constexpr size_t kHeadAt = kExtensionPart + kUnpackedPart;
                if (extensionLength >= kHeadAt + 4) {
                    const uint32_t headLength = GetU32(extension + kHeadAt);
                    // A head that is too long or runs past the extension is not taken. It then
                    // stays empty, and none of the parts behind it are read.
                    if (headLength <= static_cast<uint32_t>(kMaxFingerprintBytes) &&
                        kHeadAt + 4 + headLength <= extensionLength)
                        fields.head.assign(reinterpret_cast<const char*>(extension + kHeadAt + 4), headLength);
                    // Then the bytes that followed it in a longer log.
                    const size_t followingAt = kHeadAt + 4 + fields.head.size();
                    // In the 184-byte example the head ends at 52 + 4 + 100 = 156, and the 12-byte
                    // header up to 168 fits.
                    if (!fields.head.empty() && extensionLength >= followingAt + 12) {
                        const uint8_t* following = extension + followingAt;
                        const uint32_t followingLength = GetU32(following + 8);
                        if (GetI64(following) > 0 && followingLength > 0 &&
                            followingLength <= static_cast<uint32_t>(kFollowingBytes) &&
                            followingAt + 12 + followingLength <= extensionLength) {
                            fields.followingAt = GetI64(following);
                            fields.following.assign(reinterpret_cast<const char*>(following + 12), followingLength);
                        }
                        // Then the times of its first and last hit.
                        const size_t timesAt = followingAt + 12 + fields.following.size();
                        // The place of the times depends on the following bytes. If a length was
                        // announced but those bytes were refused, the place is unknown and reading
                        // stops here. In the example the times take bytes 168 to 184, the end of
                        // the extension.
                        if (extensionLength >= timesAt + 16 && (followingLength == 0 || !fields.following.empty())) {
                            const int64_t first = GetI64(extension + timesAt);
                            const int64_t last = GetI64(extension + timesAt + 8);
                            // This also turns away the zeros written when only the place was
                            // needed.
                            if (first > 0 && last >= first) {
                                fields.firstHitTime = first;
                                fields.lastHitTime = last;
                            }
                            // Then the bytes before its resume point.
                            const size_t tailAt = timesAt + 16;
                            if (extensionLength >= tailAt + 4) {
                                const uint32_t tailLength = GetU32(extension + tailAt);
                                // The tail must fit as well, because the packed end is located by
                                // its announced length.
                                if (tailLength <= static_cast<uint32_t>(kResumeCheckBytes) &&
                                    tailAt + 4 + tailLength <= extensionLength) {
                                    fields.tail.assign(reinterpret_cast<const char*>(extension + tailAt + 4),
                                                       tailLength);
                                    // Then the last bytes of a packed file.
                                    const size_t endAt = tailAt + 4 + tailLength;
                                    const uint32_t endLength =
                                        extensionLength >= endAt + 4 ? GetU32(extension + endAt) : 0;
                                    // When the extension stops right after the tail, the length
                                    // was taken as 0 and this sum still exceeds the extension, so
                                    // nothing is assigned.
                                    if (endLength <= static_cast<uint32_t>(kPackedEndBytes) &&
                                        endAt + 4 + endLength <= extensionLength)
                                        fields.packedEnd.assign(
                                            reinterpret_cast<const char*>(extension + endAt + 4), endLength);
                                }
                            }
                        }
                    }
                }
            }
            // An offset that cannot be one leaves the entry to the line walk.
            if (fields.resumeOffset <= 0) {
                // The reader state, the check and the tail all describe the resume point, so they
                // go with it. The flags, the head and the hit times stay valid without one.
                fields.resumeOffset = -1;
                fields.readerState.clear();
                fields.resumeCheckLength = 0;
                fields.resumeCheck = {};
                fields.tail.clear();
            }
        }
        // A later record with the same name replaces the earlier one.
        SetAnalyzedLogEntry(list, reinterpret_cast<const char*>(p), fields);
    }
    // A list cut short would send the lost logs to be read again from their
    // first line, counting their hits twice.
    if (cache.HadReadError())
        ok = false;
    // Must come before LoadLineTimes, which opens another stream of the same cache.
    if (!cache.CloseStreams())
        ok = false;
    // The line times are attached by name, so they can be read only once the list is filled, and
    // they are not tried after a failure.
    return ok && LoadLineTimes(list, cache);
}

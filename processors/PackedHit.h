#pragma once

// A hit as it is kept inside an open visit: a block that holds the visit's
// list link, a pointer to the record and the record itself. Blocks normally
// live in their visit's hit slab and go with it; a block made on its own
// (MakePackedHit) is one malloc block, freed by FreePackedHit. The record
// describes itself: a table of 21 field offsets, its size, the time and the
// other fields packed in index order without padding. Readers (processors,
// filters) find field i at record + offset[i] and never assume offsets of their
// own. Fields are not aligned, so every access goes through memcpy.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct LogHit;

// Field indexes of a packed hit record.
enum PackedField : int {
    PackedSize = 0,          // uint16
    PackedTime = 1,          // int32
    PackedHost = 2,          // text
    PackedUrl = 3,           // text
    PackedUser = 4,          // text
    PackedReferrer = 5,      // text
    PackedAgent = 6,         // text
    PackedMethod = 7,        // text
    PackedStatus = 8,        // int32
    PackedBytes = 9,         // int64
    PackedVHost = 10,        // text
    PackedClientIPv4 = 11,   // uint32
    PackedQuery = 12,        // text
    PackedHitClass = 13,     // int32
    PackedViewTime = 14,     // int32
    PackedTimeTakenMs = 15,  // int64
    PackedSpider = 16,       // byte
    PackedServer = 17,       // text
    PackedTrackerSpider = 18,// byte
    PackedWin32Status = 19,  // int32
    PackedPort = 20,         // int32
    PackedFieldCount = 21,
};

// Bytes of the offset table, of the offset table with size and time, and the
// fixed part of a record: offsets, size, time, nine NULs and 42 bytes of numbers.
inline constexpr std::size_t kPackedOffsetTableSize = PackedFieldCount * sizeof(uint16_t);
inline constexpr std::size_t kPackedHostOffset = kPackedOffsetTableSize + 2 + 4;
inline constexpr std::size_t kPackedFixedSize = 99;

// A view of one packed record. Cheap to copy; it never owns the bytes.
class PackedHitRecord {
public:
    PackedHitRecord() = default;
    explicit PackedHitRecord(uint8_t* record) : m_record(record) {}

    uint8_t* Data() const { return m_record; }
    bool IsNull() const { return m_record == nullptr; }

    uint16_t Offset(int field) const
    {
        uint16_t offset;
        std::memcpy(&offset, m_record + field * sizeof(uint16_t), sizeof offset);
        return offset;
    }
    // A text field; its length comes from the offset of the next field.
    std::string_view Text(int field) const
    {
        const uint16_t begin = Offset(field);
        const uint16_t end = field + 1 < PackedFieldCount ? Offset(field + 1) : Size();
        return std::string_view(reinterpret_cast<const char*>(m_record + begin),
                                static_cast<std::size_t>(end - begin) - 1);
    }
    const char* CText(int field) const
    {
        return reinterpret_cast<const char*>(m_record + Offset(field));
    }
    template <class T>
    T Get(int field) const
    {
        T value;
        std::memcpy(&value, m_record + Offset(field), sizeof value);
        return value;
    }
    template <class T>
    void Set(int field, T value) const
    {
        std::memcpy(m_record + Offset(field), &value, sizeof value);
    }

    uint16_t Size() const { return Get<uint16_t>(PackedSize); }
    int32_t Time() const { return Get<int32_t>(PackedTime); }
    std::string_view Host() const { return Text(PackedHost); }
    std::string_view Url() const { return Text(PackedUrl); }
    std::string_view User() const { return Text(PackedUser); }
    std::string_view Referrer() const { return Text(PackedReferrer); }
    std::string_view Agent() const { return Text(PackedAgent); }
    std::string_view Method() const { return Text(PackedMethod); }
    int32_t Status() const { return Get<int32_t>(PackedStatus); }
    int64_t Bytes() const { return Get<int64_t>(PackedBytes); }
    std::string_view VHost() const { return Text(PackedVHost); }
    uint32_t ClientIPv4() const { return Get<uint32_t>(PackedClientIPv4); }
    std::string_view Query() const { return Text(PackedQuery); }
    int32_t HitClass() const { return Get<int32_t>(PackedHitClass); }
    int32_t ViewTime() const { return Get<int32_t>(PackedViewTime); }
    int64_t TimeTakenMs() const { return Get<int64_t>(PackedTimeTakenMs); }
    uint8_t Spider() const { return Get<uint8_t>(PackedSpider); }
    std::string_view Server() const { return Text(PackedServer); }
    uint8_t TrackerSpider() const { return Get<uint8_t>(PackedTrackerSpider); }
    int32_t Win32Status() const { return Get<int32_t>(PackedWin32Status); }
    int32_t Port() const { return Get<int32_t>(PackedPort); }

    void SetViewTime(int32_t seconds) const { Set<int32_t>(PackedViewTime, seconds); }
    void SetSpider(uint8_t on) const { Set<uint8_t>(PackedSpider, on); }
    void SetTrackerSpider(uint8_t on) const { Set<uint8_t>(PackedTrackerSpider, on); }

private:
    uint8_t* m_record = nullptr;
};

// Text fields of a hit that get a small number of their own (see
// CHitTextNumbering): a number stands for one distinct text of its field.
enum HitTextField : int {
    HitTextHost = 0,
    HitTextUrl,
    HitTextUser,
    HitTextReferrer,
    HitTextAgent,
    HitTextVHost,
    HitTextQuery,
    HitTextServer,
    HitTextClientAddress,  // the four bytes of the client address
    kHitTextFieldCount,
};

// The number of a text in a field that is not numbered (no processor asked
// for it); it is never a valid number.
inline constexpr uint32_t kNoTextNumber = 0xFFFFFFFFu;

// The numbers of a hit that the report tables read for every hit, copied
// out of the record when its visit is dispatched (its view time and spider
// marks are final then): a table reads them from the block header's first
// cache line instead of the record's offset table and fields.
struct HitFacts {
    int64_t bytes;
    int64_t timeTakenMs;
    int32_t time;
    int32_t status;
    int32_t hitClass;
    int32_t viewTime;
    uint32_t clientIPv4;
    int32_t port;
    uint8_t spider;
    uint8_t trackerSpider;
};

HitFacts ReadHitFacts(PackedHitRecord record);

// The block header; the record follows it in the same allocation.
struct PackedHit {
    PackedHit* next;
    uint8_t* record;
    // Valid when textRound is not 0 (see FactsOf).
    HitFacts facts;
    // The numbers of the hit's texts, valid together with the numbering round
    // they were given in; round 0: the hit has no numbers (nor facts). Set
    // once before the visit reaches the processors, read-only after that.
    uint32_t textRound;
    uint32_t textIds[kHitTextFieldCount];
    // Set for a block of its own (a malloc block); clear for one that lives
    // in a visit's slab and is freed with the visit.
    bool standalone;

    PackedHitRecord Record() const { return PackedHitRecord(record); }
};

// The facts of a hit: the copy in its header once it was numbered, else read
// from its record.
inline HitFacts FactsOf(const PackedHit& hit)
{
    return hit.textRound != 0 ? hit.facts : ReadHitFacts(hit.Record());
}

// Bytes a packed hit counts for beside its record in a visit's memory total.
// A fixed figure (the list link and the record pointer), so that the memory
// limit closes visits at the same point whatever the header holds.
inline constexpr std::size_t kPackedHitOverhead = 16;

// Bytes of a whole block (header and record) for the hit, header rounded up
// so that the record starts 8-aligned behind it.
// The text lengths of a hit, measured once for both sizing and packing.
struct PackedHitLengths {
    std::size_t host, url, user, referrer, agent, method, vhost, query, server;
    std::size_t RecordSize() const
    {
        return host + url + user + referrer + agent + method + vhost + query + server + kPackedFixedSize;
    }
};
PackedHitLengths MeasureHit(const LogHit& hit);
std::size_t PackedHitBlockSize(const PackedHitLengths& lengths);
// Packs a hit into `memory` (at least PackedHitBlockSize(lengths) bytes, 8-aligned),
// view time 0, not standalone. The texts of a LogHit are bounded by its arrays,
// so a record always fits its 16-bit size.
PackedHit* PackHitInto(void* memory, const LogHit& hit, const PackedHitLengths& lengths);
// Copies a packed hit's record into `memory` (at least
// PackedHitCopySize(record) bytes, 8-aligned), not standalone.
PackedHit* CopyPackedHitInto(void* memory, PackedHitRecord record);
std::size_t PackedHitCopySize(PackedHitRecord record);

// Packs a hit into a new block of its own (view time 0). Null only when malloc
// fails (the caller turns that into an out-of-memory error).
PackedHit* MakePackedHit(const LogHit& hit);
// Frees a block of its own; a block that lives in a visit's slab is left to
// the visit.
void FreePackedHit(PackedHit* hit);

// The hits of a visit in order; when owns is set the blocks are freed with it.
struct PackedHitList {
    PackedHit* head = nullptr;
    PackedHit* tail = nullptr;
    bool owns = true;
    // Whether any block of its own was appended; a list of slab blocks alone
    // is not walked when it is freed.
    bool hasStandalone = false;

    void Append(PackedHit* hit)
    {
        hasStandalone = hasStandalone || hit->standalone;
        hit->next = nullptr;
        if (tail)
            tail->next = hit;
        else
            head = hit;
        tail = hit;
    }
};

// Frees the blocks of the list when it owns them and empties it.
void FreeHitList(PackedHitList& list);

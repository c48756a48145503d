/*
 * Turns a parsed log line into one contiguous block, a header followed by a self-describing packed
 * record, and copies and frees such blocks. Text lengths are measured first, then serve both to
 * size the memory and to write the record, so both steps must use the same lengths of the same
 * unchanged hit. Blocks go either into memory the caller provides or into a malloc block of their
 * own, and the standalone flag set at that moment decides later whether freeing touches them.
 */
#include "processors/PackedHit.h"

#include "processors/LogHit.h"

#include <cstdlib>
#include <new>

namespace {

// strnlen over the array, so a text without its NUL never reads past the field.
template <std::size_t N>
std::size_t FieldLength(const char (&text)[N])
{
    // The limit N - 1 means a completely filled array loses its last byte, leaving room for the
    // NUL the writer adds.
    return strnlen(text, N - 1);
}

// Appends fields from the host onwards and notes each one's offset in the table. Fields must be
// written in index order without gaps, because a reader takes a text's length from the next
// field's offset.
class RecordWriter {
public:
    explicit RecordWriter(uint8_t* record) : m_record(record), m_pos(kPackedHostOffset) {}

    void Text(int field, const char* text, std::size_t length)
    {
        // With a host of "abc" the offset is 48, the NUL lands at 51 and the URL starts at 52; a
        // reader gets 52 - 48 - 1 = 3 characters.
        Mark(field);
        std::memcpy(m_record + m_pos, text, length);
        m_record[m_pos + length] = 0;
        m_pos += length + 1;
    }
    template <class T>
    void Number(int field, T value)
    {
        Mark(field);
        std::memcpy(m_record + m_pos, &value, sizeof value);
        m_pos += sizeof value;
    }
    std::size_t Position() const { return m_pos; }

private:
    void Mark(int field)
    {
        const auto offset = static_cast<uint16_t>(m_pos);
        std::memcpy(m_record + field * sizeof(uint16_t), &offset, sizeof offset);
    }

    uint8_t* m_record;
    std::size_t m_pos;
};

} // namespace

namespace {

// The header rounded up to 8 bytes; the record follows it.
constexpr std::size_t kHeaderSize = (sizeof(PackedHit) + 7) & ~static_cast<std::size_t>(7);

PackedHit* StartBlock(void* memory, bool standalone)
{
    auto* block = static_cast<PackedHit*>(memory);
    block->next = nullptr;
    block->record = static_cast<uint8_t*>(memory) + kHeaderSize;
    block->standalone = standalone;
    // Round 0 marks the facts and text numbers, which stay unset here, as not valid, so FactsOf
    // reads the record instead.
    block->textRound = 0;
    return block;
}

void WriteRecord(uint8_t* record, const LogHit& hit, const PackedHitLengths& n)
{
    const std::size_t size = n.RecordSize();
    // Size and time are placed by hand at 42 and 44, since the writer starts behind them at 48.
    const uint16_t sizeOffset = kPackedOffsetTableSize;
    const uint16_t timeOffset = kPackedOffsetTableSize + 2;
    std::memcpy(record + PackedSize * 2, &sizeOffset, 2);
    std::memcpy(record + PackedTime * 2, &timeOffset, 2);
    const auto size16 = static_cast<uint16_t>(size);
    std::memcpy(record + sizeOffset, &size16, 2);
    const auto time32 = static_cast<int32_t>(hit.time);
    std::memcpy(record + timeOffset, &time32, 4);

    RecordWriter w(record);
    w.Text(PackedHost, hit.host, n.host);
    w.Text(PackedUrl, hit.url, n.url);
    w.Text(PackedUser, hit.user, n.user);
    w.Text(PackedReferrer, hit.referrer, n.referrer);
    w.Text(PackedAgent, hit.agent, n.agent);
    w.Text(PackedMethod, hit.method, n.method);
    w.Number<int32_t>(PackedStatus, hit.status);
    w.Number<int64_t>(PackedBytes, hit.bytes);
    w.Text(PackedVHost, hit.vhost, n.vhost);
    w.Number<uint32_t>(PackedClientIPv4, hit.clientIPv4);
    w.Text(PackedQuery, hit.query, n.query);
    w.Number<int32_t>(PackedHitClass, hit.hitClass);
    // The slot has a fixed width, so SetViewTime can later overwrite it in place without moving
    // other fields.
    w.Number<int32_t>(PackedViewTime, 0);
    w.Number<int64_t>(PackedTimeTakenMs, hit.timeTakenMs);
    w.Number<uint8_t>(PackedSpider, hit.spider);
    w.Text(PackedServer, hit.server, n.server);
    w.Number<uint8_t>(PackedTrackerSpider, hit.trackerSpider);
    w.Number<int32_t>(PackedWin32Status, hit.win32Status);
    w.Number<int32_t>(PackedPort, hit.port);
}

} // namespace

// The result is a snapshot: a view time or spider mark set in the record afterwards does not reach
// it.
HitFacts ReadHitFacts(PackedHitRecord record)
{
    HitFacts facts{};
    facts.bytes = record.Bytes();
    facts.timeTakenMs = record.TimeTakenMs();
    facts.time = record.Time();
    facts.status = record.Status();
    facts.hitClass = record.HitClass();
    facts.viewTime = record.ViewTime();
    facts.clientIPv4 = record.ClientIPv4();
    facts.port = record.Port();
    facts.spider = record.Spider();
    facts.trackerSpider = record.TrackerSpider();
    return facts;
}

PackedHitLengths MeasureHit(const LogHit& hit)
{
    PackedHitLengths n;
    n.host = FieldLength(hit.host);
    n.url = FieldLength(hit.url);
    n.user = FieldLength(hit.user);
    n.referrer = FieldLength(hit.referrer);
    n.agent = FieldLength(hit.agent);
    n.method = FieldLength(hit.method);
    n.vhost = FieldLength(hit.vhost);
    n.query = FieldLength(hit.query);
    n.server = FieldLength(hit.server);
    return n;
}

std::size_t PackedHitBlockSize(const PackedHitLengths& lengths)
{
    return kHeaderSize + lengths.RecordSize();
}

PackedHit* PackHitInto(void* memory, const LogHit& hit, const PackedHitLengths& lengths)
{
    PackedHit* block = StartBlock(memory, false);
    WriteRecord(block->record, hit, lengths);
    return block;
}

std::size_t PackedHitCopySize(PackedHitRecord record)
{
    return kHeaderSize + record.Size();
}

PackedHit* CopyPackedHitInto(void* memory, PackedHitRecord record)
{
    PackedHit* block = StartBlock(memory, false);
    // Offsets count from the record's start, so a plain byte copy stays valid at its new address,
    // including view time and spider marks. Text numbers are not carried over.
    std::memcpy(block->record, record.Data(), record.Size());
    return block;
}

PackedHit* MakePackedHit(const LogHit& hit)
{
    const PackedHitLengths lengths = MeasureHit(hit);
    void* memory = std::malloc(kHeaderSize + lengths.RecordSize());
    if (!memory)
        return nullptr;
    PackedHit* block = StartBlock(memory, true);
    WriteRecord(block->record, hit, lengths);
    return block;
}

void FreePackedHit(PackedHit* hit)
{
    if (hit && hit->standalone)
        std::free(hit);
}

void FreeHitList(PackedHitList& list)
{
    if (list.owns && list.hasStandalone) {
        PackedHit* hit = list.head;
        while (hit) {
            // The link lies inside the block, so it must be read before the block is freed.
            PackedHit* next = hit->next;
            FreePackedHit(hit);
            hit = next;
        }
    }
    list.head = list.tail = nullptr;
    list.hasStandalone = false;
}

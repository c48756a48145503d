#include "processors/PackedHit.h"

#include "processors/LogHit.h"

#include <cstdlib>
#include <new>

namespace {

// strnlen over the array, so a text without its NUL never reads past the field.
template <std::size_t N>
std::size_t FieldLength(const char (&text)[N])
{
    return strnlen(text, N - 1);
}

class RecordWriter {
public:
    explicit RecordWriter(uint8_t* record) : m_record(record), m_pos(kPackedHostOffset) {}

    void Text(int field, const char* text, std::size_t length)
    {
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

PackedHit* MakePackedHit(const LogHit& hit)
{
    const std::size_t host = FieldLength(hit.host);
    const std::size_t url = FieldLength(hit.url);
    const std::size_t user = FieldLength(hit.user);
    const std::size_t referrer = FieldLength(hit.referrer);
    const std::size_t agent = FieldLength(hit.agent);
    const std::size_t method = FieldLength(hit.method);
    const std::size_t vhost = FieldLength(hit.vhost);
    const std::size_t query = FieldLength(hit.query);
    const std::size_t server = FieldLength(hit.server);
    const std::size_t size =
        host + url + user + referrer + agent + method + vhost + query + server + kPackedFixedSize;

    auto* block = static_cast<PackedHit*>(std::malloc(sizeof(PackedHit) + size));
    if (!block)
        return nullptr;
    block->next = nullptr;
    block->record = reinterpret_cast<uint8_t*>(block) + sizeof(PackedHit);
    uint8_t* record = block->record;

    const uint16_t sizeOffset = kPackedOffsetTableSize;
    const uint16_t timeOffset = kPackedOffsetTableSize + 2;
    std::memcpy(record + PackedSize * 2, &sizeOffset, 2);
    std::memcpy(record + PackedTime * 2, &timeOffset, 2);
    const auto size16 = static_cast<uint16_t>(size);
    std::memcpy(record + sizeOffset, &size16, 2);
    const auto time32 = static_cast<int32_t>(hit.time);
    std::memcpy(record + timeOffset, &time32, 4);

    RecordWriter w(record);
    w.Text(PackedHost, hit.host, host);
    w.Text(PackedUrl, hit.url, url);
    w.Text(PackedUser, hit.user, user);
    w.Text(PackedReferrer, hit.referrer, referrer);
    w.Text(PackedAgent, hit.agent, agent);
    w.Text(PackedMethod, hit.method, method);
    w.Number<int32_t>(PackedStatus, hit.status);
    w.Number<int64_t>(PackedBytes, hit.bytes);
    w.Text(PackedVHost, hit.vhost, vhost);
    w.Number<uint32_t>(PackedClientIPv4, hit.clientIPv4);
    w.Text(PackedQuery, hit.query, query);
    w.Number<int32_t>(PackedHitClass, hit.hitClass);
    w.Number<int32_t>(PackedViewTime, 0);
    w.Number<int64_t>(PackedTimeTakenMs, hit.timeTakenMs);
    w.Number<uint8_t>(PackedSpider, hit.spider);
    w.Text(PackedServer, hit.server, server);
    w.Number<uint8_t>(PackedTrackerSpider, hit.trackerSpider);
    w.Number<int32_t>(PackedWin32Status, hit.win32Status);
    w.Number<int32_t>(PackedPort, hit.port);
    return block;
}

void FreePackedHit(PackedHit* hit)
{
    std::free(hit);
}

void FreeHitList(PackedHitList& list)
{
    if (list.owns) {
        PackedHit* hit = list.head;
        while (hit) {
            PackedHit* next = hit->next;
            FreePackedHit(hit);
            hit = next;
        }
    }
    list.head = list.tail = nullptr;
}

#include "processors/HitTextNumbering.h"

#include "processors/TextHash.h"
#include "processors/VisitRecord.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

constexpr int kRecordFields[kHitTextFieldCount] = {PackedHost,  PackedUrl,   PackedUser,   PackedReferrer,   PackedAgent,
                                                   PackedVHost, PackedQuery, PackedServer, PackedClientIPv4};

constexpr unsigned kHostAndAddress = 1u << HitTextHost | 1u << HitTextClientAddress;

// The decimal text of every octet followed by a dot, and its size without
// the dot.
struct OctetText {
    char text[4];
    uint8_t size;
};
constexpr auto kOctetTexts = [] {
    std::array<OctetText, 256> table{};
    for (unsigned octet = 0; octet < 256; ++octet) {
        OctetText& entry = table[octet];
        if (octet >= 100)
            entry.text[entry.size++] = static_cast<char>('0' + octet / 100);
        if (octet >= 10)
            entry.text[entry.size++] = static_cast<char>('0' + octet / 10 % 10);
        entry.text[entry.size++] = static_cast<char>('0' + octet % 10);
        entry.text[entry.size] = '.';
    }
    return table;
}();

// Whether the text is the address written the one way the reader writes it
// (four decimal octets, no leading zeros, first octet from the low byte).
// Such a host text is a function of the address alone.
bool IsDottedTextOf(std::string_view text, uint32_t address)
{
    if (text.size() < 7 || text.size() > 15)
        return false;
    char dotted[16];
    std::size_t size = 0;
    for (int i = 0; i < 4; ++i) {
        const OctetText& octet = kOctetTexts[(address >> (8 * i)) & 0xFF];
        std::memcpy(dotted + size, octet.text, sizeof octet.text);
        size += octet.size + 1u;
    }
    --size;
    return size == text.size() && SameTextBytes(dotted, text.data(), size);
}

// Out of line: the numbering of a visit calls it for several fields of every
// hit, and one copy keeps that loop small in the instruction cache.
[[gnu::noinline]] std::size_t HashOf(const char* text, std::size_t size)
{
    return HashText(std::string_view(text, size));
}

} // namespace

uint32_t CHitTextNumbering::Field::Find(std::string_view text, std::size_t hash) const
{
    const Slot* found = FindOpenSlot(
        m_slots, hash, [](const Slot& slot) { return slot.id != 0; },
        [&](const Slot& slot) {
            return slot.hash == hash && slot.size == text.size() && SameTextBytes(TextOf(slot), text.data(), text.size());
        });
    return found ? found->id : 0;
}

uint32_t CHitTextNumbering::Field::Number(std::string_view text, std::size_t hash)
{
    if (const uint32_t id = Find(text, hash))
        return id;
    // At most half full, so a probe always ends at a free slot.
    if ((count + 1) * std::size_t{2} > m_slots.size())
        Grow();
    Slot& slot = FreeOpenSlot(m_slots, hash, [](const Slot& s) { return s.id != 0; });
    slot.hash = hash;
    slot.size = static_cast<uint32_t>(text.size());
    slot.id = ++count;
    if (text.size() <= kInlineText) {
        std::memcpy(slot.text, text.data(), text.size());
    } else {
        slot.offset = static_cast<uint32_t>(m_texts.size());
        m_texts.append(text);
    }
    return slot.id;
}

void CHitTextNumbering::Field::Grow()
{
    GrowOpenTable(m_slots, 256, [](const Slot& slot) { return slot.id != 0; },
                  [](const Slot& slot) { return slot.hash; });
}

void CHitTextNumbering::Field::Clear(bool release)
{
    m_texts.clear();
    if (release) {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_texts.shrink_to_fit();
    } else {
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
    }
    count = 0;
}

uint64_t& CHitTextNumbering::AddressField::Find(uint32_t address)
{
    const uint64_t hash = Hash(address);
    if (uint64_t* found = FindOpenSlot(
            m_slots, static_cast<std::size_t>(hash >> 32), [](uint64_t slot) { return slot != 0; },
            [&](uint64_t slot) { return static_cast<uint32_t>(slot >> 32) == address; }))
        return *found;
    if ((count + 1) * std::size_t{2} > m_slots.size())
        Grow();
    // Numbers start at 1, so a used slot is never 0.
    uint64_t& slot = FreeOpenSlot(m_slots, static_cast<std::size_t>(hash >> 32), [](uint64_t s) { return s != 0; });
    slot = static_cast<uint64_t>(address) << 32 | ++count;
    m_hosts.push_back(0);
    return slot;
}

void CHitTextNumbering::AddressField::Grow()
{
    GrowOpenTable(m_slots, 256, [](uint64_t slot) { return slot != 0; },
                  [](uint64_t slot) { return static_cast<std::size_t>(Hash(static_cast<uint32_t>(slot >> 32)) >> 32); });
}

void CHitTextNumbering::AddressField::Clear(bool release)
{
    m_hosts.resize(1);
    if (release) {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_hosts.shrink_to_fit();
    } else {
        std::fill(m_slots.begin(), m_slots.end(), uint64_t{0});
    }
    count = 0;
}

void CHitTextNumbering::SetFields(unsigned fields)
{
    fields &= (1u << kHitTextFieldCount) - 1;
    if (fields == m_wanted)
        return;
    m_wanted = fields;
    StartRound(true);
}

uint32_t CHitTextNumbering::Number(int field, std::string_view text)
{
    if (text.empty())
        return 0;
    return Number(field, text, HashOf(text.data(), text.size()));
}

uint32_t CHitTextNumbering::Find(int field, std::string_view text) const
{
    if (field < 0 || field >= kHitTextFieldCount || field == HitTextClientAddress || !(m_wanted & (1u << field)))
        return kNoTextNumber;
    if (text.empty())
        return 0;
    const uint32_t id = m_fields[field].Find(text, HashOf(text.data(), text.size()));
    return id != 0 ? id : kNoTextNumber;
}

uint32_t CHitTextNumbering::Number(int field, std::string_view text, std::size_t hash)
{
    Field& f = m_fields[field];
    const std::size_t before = f.Bytes();
    const uint32_t id = f.Number(text, hash);
    m_bytes += f.Bytes() - before;
    m_fullest = std::max(m_fullest, f.count);
    return id;
}

// A host that is its client address in dotted text (no name lookup, the
// usual case) is numbered through the address's number, whose table is far
// smaller than that of the host texts: the text table is looked at once per
// address and round.
uint32_t CHitTextNumbering::NumberHost(std::string_view host, uint32_t address, uint32_t addressNumber)
{
    const bool dotted = IsDottedTextOf(host, address);
    if (dotted && m_addresses.HostOf(addressNumber) != 0)
        return m_addresses.HostOf(addressNumber);
    const uint32_t id = Number(HitTextHost, host);
    if (dotted)
        m_addresses.SetHost(addressNumber, id);
    return id;
}

void CHitTextNumbering::StartRound(bool release)
{
    for (Field& field : m_fields)
        field.Clear(release);
    m_addresses.Clear(release);
    m_bytes = 0;
    m_fullest = 0;
    m_round = NewRound();
}

uint32_t CHitTextNumbering::NewRound()
{
    static std::atomic<uint32_t> rounds{0};
    uint32_t round = rounds.fetch_add(1, std::memory_order_relaxed) + 1;
    while (round == 0)
        round = rounds.fetch_add(1, std::memory_order_relaxed) + 1;
    return round;
}

void CHitTextNumbering::NumberVisit(VisitRecord& visit)
{
    // The wanted text fields, in field order.
    int listed[kHitTextFieldCount];
    int listedCount = 0;
    for (int field = 0; field < kHitTextFieldCount; ++field)
        if ((m_wanted & (1u << field)) && field != HitTextClientAddress)
            listed[listedCount++] = field;
    const bool numberAddress = (m_wanted & (1u << HitTextClientAddress)) != 0;
    const bool hostByAddress = (m_wanted & kHostAndAddress) == kHostAndAddress;
    // Numbered with the address, after it.
    const int hashedHost = hostByAddress ? HitTextHost : -1;

    // The texts of one visit's hits repeat (host, agent, often the
    // referrer): a text equal to the previous hit's keeps its number without
    // hashing. Only the listed entries of these arrays are ever read.
    const char* previous[kHitTextFieldCount];
    uint32_t previousSize[kHitTextFieldCount];
    uint32_t previousId[kHitTextFieldCount];
    bool havePrevious = false;
    for (PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        const uint32_t address = record.ClientIPv4();
        if (numberAddress)
            m_addresses.Prefetch(address);
        // kNoTextNumber: not wanted, or not numbered yet.
        uint32_t* const ids = hit->textIds;
        std::fill(ids, ids + kHitTextFieldCount, kNoTextNumber);
        const char* texts[kHitTextFieldCount];
        uint32_t sizes[kHitTextFieldCount];
        std::size_t hashes[kHitTextFieldCount];
        std::size_t bytes = 0;
        // Hashes first, with a prefetch of each first slot, so that the
        // look-ups of the fields wait for memory together, not in turn.
        for (int i = 0; i < listedCount; ++i) {
            const int field = listed[i];
            const std::string_view text = record.Text(kRecordFields[field]);
            const auto size = static_cast<uint32_t>(text.size());
            texts[field] = text.data();
            sizes[field] = size;
            bytes += size;
            if (size == 0) {
                ids[field] = 0;
            } else if (havePrevious && size == previousSize[field] &&
                       SameTextBytes(text.data(), previous[field], size)) {
                ids[field] = previousId[field];
            } else if (field != hashedHost) {
                hashes[field] = HashOf(text.data(), size);
                m_fields[field].Prefetch(hashes[field]);
            }
        }
        // A hit's numbers all belong to one round; the previous hit's numbers
        // are void in a new one.
        if (m_bytes + bytes > m_byteLimit || m_fullest >= m_fieldLimit) {
            StartRound();
            for (int i = 0; i < listedCount; ++i) {
                const int field = listed[i];
                if (sizes[field] == 0 || ids[field] == kNoTextNumber)
                    continue;
                ids[field] = kNoTextNumber;
                if (field != hashedHost)
                    hashes[field] = HashOf(texts[field], sizes[field]);
            }
        }
        if (numberAddress) {
            ids[HitTextClientAddress] = AddressField::NumberOf(m_addresses.Find(address));
            m_fullest = std::max(m_fullest, m_addresses.count);
        }
        for (int i = 0; i < listedCount; ++i) {
            const int field = listed[i];
            const std::string_view text(texts[field], sizes[field]);
            if (ids[field] == kNoTextNumber)
                ids[field] = field == hashedHost ? NumberHost(text, address, ids[HitTextClientAddress])
                                                 : Number(field, text, hashes[field]);
            previous[field] = texts[field];
            previousSize[field] = sizes[field];
            previousId[field] = ids[field];
        }
        havePrevious = true;
        hit->facts = ReadHitFacts(record);
        hit->textRound = m_round;
    }
    visit.textRound = m_round;
    NumberReferrer(visit);
}

void CHitTextNumbering::NumberReferrer(VisitRecord& visit)
{
    if (!(m_wanted & (1u << HitTextReferrer))) {
        visit.referrerId = kNoTextNumber;
        return;
    }
    // The visit's referrer is mostly its first hit's: when the texts are
    // equal, that hit's number stands (the round is checked as for any text).
    std::string_view referrer;
    uint32_t known = kNoTextNumber;
    if (const PackedHit* first = visit.hits.head) {
        const std::string_view firstReferrer = first->Record().Referrer();
        // Hit texts hold no NUL, so equal bytes lie before the referrer's end.
        if (firstReferrer.size() < sizeof visit.referrer &&
            SameTextBytes(visit.referrer, firstReferrer.data(), firstReferrer.size()) &&
            visit.referrer[firstReferrer.size()] == 0) {
            referrer = std::string_view(visit.referrer, firstReferrer.size());
            if (first->textRound == m_round)
                known = first->textIds[HitTextReferrer];
        }
    }
    if (known == kNoTextNumber && referrer.data() == nullptr)
        referrer = std::string_view(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
    if (m_bytes + referrer.size() > m_byteLimit || m_fields[HitTextReferrer].count >= m_fieldLimit) {
        StartRound();
        known = kNoTextNumber;
    }
    visit.referrerId = known != kNoTextNumber ? known : Number(HitTextReferrer, referrer);
    visit.textRound = m_round;
}

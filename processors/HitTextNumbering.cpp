#include "processors/HitTextNumbering.h"

#include "processors/TextHash.h"
#include "processors/VisitRecord.h"

#include <cstring>

namespace {

constexpr int kRecordFields[kHitTextFieldCount] = {PackedHost,  PackedUrl,   PackedUser,   PackedReferrer,   PackedAgent,
                                                   PackedVHost, PackedQuery, PackedServer, PackedClientIPv4};

} // namespace

uint32_t CHitTextNumbering::Field::Number(std::string_view text, std::size_t hash)
{
    if (!m_slots.empty()) {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.id == 0)
                break;
            if (slot.hash == hash && slot.size == text.size() && SameTextBytes(TextOf(slot), text.data(), text.size()))
                return slot.id;
        }
    }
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

void CHitTextNumbering::Field::Clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_texts.clear();
    m_texts.shrink_to_fit();
    count = 0;
}

uint32_t CHitTextNumbering::AddressField::Number(uint32_t address)
{
    const uint64_t hash = static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull;
    if (!m_slots.empty()) {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(hash >> 32) & mask;; i = (i + 1) & mask) {
            const uint64_t slot = m_slots[i];
            if (slot == 0)
                break;
            if (static_cast<uint32_t>(slot >> 32) == address)
                return static_cast<uint32_t>(slot);
        }
    }
    if ((count + 1) * std::size_t{2} > m_slots.size())
        Grow();
    // Numbers start at 1, so a used slot is never 0.
    FreeOpenSlot(m_slots, static_cast<std::size_t>(hash >> 32), [](uint64_t slot) { return slot != 0; }) =
        static_cast<uint64_t>(address) << 32 | ++count;
    return count;
}

void CHitTextNumbering::AddressField::Grow()
{
    GrowOpenTable(m_slots, 256, [](uint64_t slot) { return slot != 0; },
                  [](uint64_t slot) { return static_cast<std::size_t>(((slot >> 32) * 0x9E3779B97F4A7C15ull) >> 32); });
}

void CHitTextNumbering::AddressField::Clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    count = 0;
}

void CHitTextNumbering::SetFields(unsigned fields)
{
    fields &= (1u << kHitTextFieldCount) - 1;
    if (fields == m_wanted)
        return;
    m_wanted = fields;
    StartRound();
}

uint32_t CHitTextNumbering::Number(int field, std::string_view text)
{
    if (text.empty())
        return 0;
    Field& f = m_fields[field];
    const std::size_t before = f.Bytes();
    const uint32_t id = f.Number(text, HashText(text));
    m_bytes += f.Bytes() - before;
    return id;
}

void CHitTextNumbering::StartRound()
{
    for (Field& field : m_fields)
        field.Clear();
    m_addresses.Clear();
    m_bytes = 0;
    ++m_round;
}

void CHitTextNumbering::NumberVisit(VisitRecord& visit)
{
    // The texts of one visit's hits repeat (host, agent, often the
    // referrer): a text equal to the previous hit's keeps its number without
    // hashing.
    std::string_view previous[kHitTextFieldCount];
    uint32_t previousId[kHitTextFieldCount] = {};
    bool havePrevious = false;
    for (PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        std::string_view texts[kHitTextFieldCount];
        std::size_t bytes = 0;
        for (int field = 0; field < kHitTextFieldCount; ++field) {
            if (!(m_wanted & (1u << field)) || field == HitTextClientAddress)
                continue;
            texts[field] = record.Text(kRecordFields[field]);
            bytes += texts[field].size();
        }
        // A hit's numbers all belong to one round.
        bool full = m_bytes + bytes > m_byteLimit || m_addresses.count >= m_fieldLimit;
        for (int field = 0; field < kHitTextFieldCount && !full; ++field)
            full = m_fields[field].count >= m_fieldLimit;
        if (full) {
            StartRound();
            havePrevious = false;
        }
        for (int field = 0; field < kHitTextFieldCount; ++field) {
            if (!(m_wanted & (1u << field))) {
                hit->textIds[field] = kNoTextNumber;
                continue;
            }
            if (field == HitTextClientAddress) {
                hit->textIds[field] = m_addresses.Number(record.ClientIPv4());
                continue;
            }
            if (havePrevious && texts[field] == previous[field]) {
                hit->textIds[field] = previousId[field];
                continue;
            }
            hit->textIds[field] = previousId[field] = Number(field, texts[field]);
            previous[field] = texts[field];
        }
        havePrevious = true;
        hit->facts = ReadHitFacts(record);
        hit->textRound = m_round;
    }
    visit.textRound = m_round;
    if (!(m_wanted & (1u << HitTextReferrer))) {
        visit.referrerId = kNoTextNumber;
        return;
    }
    const std::string_view referrer(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
    if (m_bytes + referrer.size() > m_byteLimit || m_fields[HitTextReferrer].count >= m_fieldLimit)
        StartRound();
    visit.referrerId = Number(HitTextReferrer, referrer);
    visit.textRound = m_round;
}

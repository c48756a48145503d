#pragma once

// Small numbers for the texts of hits. Every report table keys its items on
// some text of the hit (the URL, the agent, the referrer, the host...) and
// remembers the key it made for each distinct text. Done by each table on
// its own, a hit's agent text was hashed and compared once per table that
// looks at agents; numbered once when its visit is dispatched, a table finds
// its key by the number alone.
//
// A number is valid only together with the round it was given in: the
// numbering is bounded, and when a field holds too many distinct texts every
// field starts again empty in a new round. Readers that remember keys by
// number forget them when the round changes. Hits are numbered in the order
// their visits are dispatched, and every reader processes visits in that
// order, so rounds only ever grow for a reader.

#include "processors/PackedHit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VisitRecord;

class CHitTextNumbering {
public:
    // Distinct texts a field holds before a new round starts, and bytes of
    // text all fields hold together. A new round costs every reader its
    // memos: each table then works out again the key of every text it
    // meets. The bound lets a month of a busy site's pages, referrers and
    // clients (tens of thousands each) share one round, at about 4 MB of
    // slots for a full field.
    static constexpr uint32_t kFieldLimit = 1u << 16;
    static constexpr std::size_t kByteLimit = std::size_t{16} << 20;

    CHitTextNumbering() = default;
    // Smaller bounds, to see many rounds in a short run (a larger field
    // bound counts as kFieldLimit).
    CHitTextNumbering(uint32_t fieldLimit, std::size_t byteLimit)
        : m_fieldLimit(fieldLimit < kFieldLimit ? fieldLimit : kFieldLimit), m_byteLimit(byteLimit)
    {
    }

    // The fields to number (bit 1 << HitTextField); the others get
    // kNoTextNumber. A change starts a new round.
    void SetFields(unsigned fields);
    unsigned Fields() const { return m_wanted; }

    // Numbers the texts of every hit of the visit and the visit's referrer.
    // The empty text is always number 0.
    void NumberVisit(VisitRecord& visit);
    // Starts loading what numbering a hit of this client address will look
    // at first, for a caller with other work to do before NumberVisit.
    void Prefetch(uint32_t clientAddress) const
    {
        if (m_wanted & (1u << HitTextClientAddress))
            m_addresses.Prefetch(clientAddress);
    }
    // Round numbers are not reused by another numbering of the process, so
    // a round tells whose numbers a text number is (0 is never a round).
    uint32_t Round() const { return m_round; }
    // The number the text has in the field in the current round, without
    // numbering it: kNoTextNumber when it has none yet or the field is not
    // numbered (the empty text is 0). Lets the analysis thread remember what
    // it worked out about a text by number before the text's visit is
    // numbered.
    uint32_t Find(int field, std::string_view text) const;
    // Distinct texts of a field in the current round.
    uint32_t FieldSize(int field) const
    {
        return field == HitTextClientAddress ? m_addresses.count : m_fields[field].count;
    }

private:
    class Field {
    public:
        uint32_t Number(std::string_view text, std::size_t hash);
        // 0 when the text has no number.
        uint32_t Find(std::string_view text, std::size_t hash) const;
        // Empties the field; its memory is kept for the next round unless
        // released.
        void Clear(bool release);
        // Starts loading the slot where a look-up of the hash begins.
        void Prefetch(std::size_t hash) const
        {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
        }
        std::size_t Bytes() const { return m_texts.size(); }
        uint32_t count = 0;

    private:
        // Texts of up to 16 bytes (addresses, most host names) live in their
        // slot: a look-up then touches one cache line.
        static constexpr std::size_t kInlineText = 16;
        struct Slot {
            std::size_t hash = 0;
            uint32_t id = 0;  // 0 for a free slot
            uint32_t size = 0;
            union {
                char text[kInlineText];
                uint32_t offset;  // into m_texts, for a longer text
            };
        };
        const char* TextOf(const Slot& slot) const
        {
            return slot.size <= kInlineText ? slot.text : m_texts.data() + slot.offset;
        }
        void Grow();
        std::vector<Slot> m_slots;
        std::string m_texts;
    };

    // Client addresses: four bytes, kept whole in an 8-byte slot with their
    // number, so that the table of a busy site's addresses stays small; the
    // host number of an address's dotted text lies beside it, by the
    // address's number.
    class AddressField {
    public:
        // The slot of the address, made when it is new: address << 32 |
        // number. Valid until the next look-up.
        uint64_t& Find(uint32_t address);
        static uint32_t NumberOf(uint64_t slot) { return static_cast<uint32_t>(slot); }
        // The number of the address's dotted text, 0 while it is unknown.
        uint32_t HostOf(uint32_t number) const { return m_hosts[number]; }
        void SetHost(uint32_t number, uint32_t host) { m_hosts[number] = host; }
        static uint64_t Hash(uint32_t address) { return static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull; }
        void Prefetch(uint32_t address) const
        {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[static_cast<std::size_t>(Hash(address) >> 32) & (m_slots.size() - 1)]);
        }
        void Clear(bool release);
        uint32_t count = 0;

    private:
        void Grow();
        std::vector<uint64_t> m_slots;  // 0 free
        std::vector<uint32_t> m_hosts = std::vector<uint32_t>(1);  // by number; 0 is no number
    };

    uint32_t Number(int field, std::string_view text);
    uint32_t Number(int field, std::string_view text, std::size_t hash);
    uint32_t NumberHost(std::string_view host, uint32_t address, uint32_t addressNumber);
    void NumberReferrer(VisitRecord& visit);
    // A new round keeps the tables' memory: the next round of a log that
    // filled them will likely fill them again. A change of fields releases it.
    void StartRound(bool release = false);

    Field m_fields[kHitTextFieldCount];
    AddressField m_addresses;
    unsigned m_wanted = (1u << kHitTextFieldCount) - 1;
    uint32_t m_fieldLimit = kFieldLimit;
    std::size_t m_byteLimit = kByteLimit;
    std::size_t m_bytes = 0;
    // The largest count of a field in this round.
    uint32_t m_fullest = 0;
    uint32_t m_round = NewRound();

    static uint32_t NewRound();
};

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
    // text all fields hold together.
    static constexpr uint32_t kFieldLimit = 1u << 15;
    static constexpr std::size_t kByteLimit = std::size_t{8} << 20;

    CHitTextNumbering() = default;
    // Smaller bounds, to see many rounds in a short run.
    CHitTextNumbering(uint32_t fieldLimit, std::size_t byteLimit) : m_fieldLimit(fieldLimit), m_byteLimit(byteLimit)
    {
    }

    // The fields to number (bit 1 << HitTextField); the others get
    // kNoTextNumber. A change starts a new round.
    void SetFields(unsigned fields);
    unsigned Fields() const { return m_wanted; }

    // Numbers the texts of every hit of the visit and the visit's referrer.
    // The empty text is always number 0.
    void NumberVisit(VisitRecord& visit);
    uint32_t Round() const { return m_round; }
    // Distinct texts of a field in the current round.
    uint32_t FieldSize(int field) const
    {
        return field == HitTextClientAddress ? m_addresses.count : m_fields[field].count;
    }

private:
    class Field {
    public:
        uint32_t Number(std::string_view text, std::size_t hash);
        // Starts loading the slot where a look-up of the hash begins.
        void Prefetch(std::size_t hash) const
        {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
        }
        void Clear();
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
    // number, so that the table of a busy site's addresses stays small.
    class AddressField {
    public:
        uint32_t Number(uint32_t address);
        static uint64_t Hash(uint32_t address) { return static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull; }
        void Prefetch(uint32_t address) const
        {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[static_cast<std::size_t>(Hash(address) >> 32) & (m_slots.size() - 1)]);
        }
        // The host number of the address's own dotted text (kNoTextNumber
        // until it is known), by the address's number.
        uint32_t& HostOf(uint32_t number) { return m_hostOf[number - 1]; }
        void Clear();
        uint32_t count = 0;

    private:
        void Grow();
        std::vector<uint64_t> m_slots;  // address << 32 | number; 0 free
        std::vector<uint32_t> m_hostOf;
    };

    uint32_t Number(int field, std::string_view text);
    uint32_t NumberHost(std::string_view host, uint32_t address, uint32_t addressNumber);
    void StartRound();

    Field m_fields[kHitTextFieldCount];
    AddressField m_addresses;
    unsigned m_wanted = (1u << kHitTextFieldCount) - 1;
    uint32_t m_fieldLimit = kFieldLimit;
    std::size_t m_byteLimit = kByteLimit;
    std::size_t m_bytes = 0;
    uint32_t m_round = 1;
};

#pragma once

// The nodes of one statistics list by key text, for finding a node once per
// hit without string compares down the sorted list.
//
// Open addressing over a power-of-two slot array with linear probing. A slot
// keeps the node, 32 bits of the text's hash and the text's length, so a probe
// reads the node's key (another cache line, in the arena) only when both
// match; the slot's hash bits also choose its place, so growing never hashes
// a text again. The index never owns the nodes: it must be cleared or
// destroyed before they go, and a node must not be removed from its list
// while the index still holds it.

#include "foundation/StrNode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class TextNodeIndex {
public:
    // The hash Find and Insert take; computed once per text by the caller so
    // that a miss and the insert after it share it.
    static std::uint32_t Hash(std::string_view text)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        std::size_t n = text.size();
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(n) * 0xC2B2AE3D27D4EB4Full);
        while (n >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
            p += 8;
            n -= 8;
        }
        if (n) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, n);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        }
        // Final mixing, so that every input bit reaches the low bits that
        // choose the slot.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<std::uint32_t>(h);
    }

    // The node whose key equals the text, or null.
    CAnalyzerStrNode* Find(std::string_view text, std::uint32_t hash) const
    {
        if (m_slots.empty())
            return nullptr;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.node)
                return nullptr;
            if (slot.hash == hash && slot.length == text.size() &&
                std::memcmp(slot.node->key, text.data(), text.size()) == 0)
                return slot.node;
        }
    }

    // Adds a node whose key (of `length` bytes) the index does not hold yet.
    // Throws std::bad_alloc when the slots cannot grow; the index is then
    // unchanged.
    void Insert(CAnalyzerStrNode* node, std::size_t length, std::uint32_t hash)
    {
        // At most three quarters full keeps the probe runs short.
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Grow();
        Place(Slot{node, hash, static_cast<std::uint32_t>(length)});
        ++m_count;
    }

    void Clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
    }

    std::size_t Size() const { return m_count; }
    // Slots held (a power of two, or 0 before the first insert).
    std::size_t Capacity() const { return m_slots.size(); }

private:
    struct Slot {
        CAnalyzerStrNode* node = nullptr;
        std::uint32_t hash = 0;
        std::uint32_t length = 0;
    };

    void Place(const Slot& slot)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].node)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    void Grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.node)
                Place(slot);
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

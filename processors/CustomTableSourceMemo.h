#pragma once

// Answers already worked out by the text they come from: the keys of the
// hit or visit fields a custom table's key is made of, and the verdicts of
// its hit tests. Most tables see few distinct sources (files, agents,
// referrers, hosts), so a hit's key or verdict costs one hash look-up of its
// source instead of building, cleaning and rule-checking a new text for
// every hit. Open addressing over a power-of-two table with the full hash
// kept in each slot: with up to 58 tables asking per hit, the prime-modulo
// and node walk of a standard map cost more than the rest of the look-up.

#include "processors/CustomTableItemStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CustomSourceMemo {
public:
    // The hash Find and Insert expect (HashText).
    static std::size_t Hash(std::string_view source);
    // The value slot of the source, or null when it is not kept.
    CustomPooledText** Find(std::string_view source, std::size_t hash);
    void Insert(std::string_view source, std::size_t hash, CustomPooledText* value);
    void Clear();
    std::size_t Size() const { return m_count; }
    std::size_t Bytes() const { return m_texts.size(); }

private:
    struct Slot {
        std::size_t hash = 0;
        uint32_t offset = 0;
        uint32_t sizePlusOne = 0;  // 0 for a free slot
        CustomPooledText* value = nullptr;
    };
    void Grow();
    std::vector<Slot> m_slots;
    std::string m_texts;  // the sources one after another
    std::size_t m_count = 0;
};

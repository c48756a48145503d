#pragma once

// Remembered answers by input text, at most a fixed number of them. When
// the cache is full a new answer takes the place of one not asked for since
// the sweep last passed it (the clock rule): inputs in use stay, however many
// others a long log cycles through, and a log with fewer distinct inputs than
// the bound never loses one.
//
// Open addressing over a power-of-two slot array (at most half full) with
// 32 bits of each input's hash in its slot, so that a probe reads an input's
// text only when those bits match. Not thread-safe: the owner locks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BoundedTextCache {
public:
    explicit BoundedTextCache(std::size_t limit) : m_limit(limit < 1 ? 1 : limit) {}

    // The answer stored for the input, or null; the input counts as asked
    // for. Valid until the next Store or Clear.
    const std::string* Find(std::string_view input);
    // Stores the answer of an input the cache does not hold; when it holds
    // the limit, one entry goes first. Throws std::bad_alloc with the cache
    // as it was.
    void Store(std::string_view input, std::string answer);
    void Clear();

    std::size_t Size() const { return m_entries.size(); }
    std::size_t Limit() const { return m_limit; }

private:
    struct Entry {
        std::string input;
        std::string answer;
        uint32_t hash = 0;
        bool asked = false;
    };
    struct Slot {
        uint32_t entry = 0;  // index + 1, 0 for a free slot
        uint32_t hash = 0;
    };
    static bool IsUsed(const Slot& slot) { return slot.entry != 0; }
    static uint32_t HashOf(std::string_view input);
    // The slot holding the entry (which is in the table).
    std::size_t SlotOf(uint32_t entry) const;
    void Place(uint32_t entry, uint32_t hash);
    // Empties a slot, moving later slots of its probe run back so that every
    // run stays unbroken.
    void Erase(std::size_t slot);
    // The entry the clock sweep gives up.
    uint32_t Victim();
    void Grow();

    std::size_t m_limit;
    std::vector<Entry> m_entries;
    std::vector<Slot> m_slots;
    std::size_t m_hand = 0;
};

/*
 * Keeps answers in a vector of entries and finds them through a separate hash table whose slots
 * hold an entry's number and hash. Store appends until the limit is reached and from then on
 * reuses the entry that the clock sweep picks. Find sets the mark that spares an entry for one
 * pass of that sweep. Entry numbers are indexes plus one, so 0 can mean a free slot.
 */
#include "foundation/BoundedTextCache.h"

#include "foundation/TextHash.h"

#include <algorithm>
#include <utility>

uint32_t BoundedTextCache::HashOf(std::string_view input)
{
    return static_cast<uint32_t>(HashText(input));
}

const std::string* BoundedTextCache::Find(std::string_view input)
{
    const uint32_t hash = HashOf(input);
    const Slot* found = FindOpenSlot(m_slots, hash, IsUsed, [&](const Slot& slot) {
        const Entry& entry = m_entries[slot.entry - 1];
        return slot.hash == hash && entry.input.size() == input.size() &&
               SameTextBytes(entry.input.data(), input.data(), input.size());
    });
    if (!found)
        return nullptr;
    Entry& entry = m_entries[found->entry - 1];
    entry.asked = true;
    return &entry.answer;
}

void BoundedTextCache::Store(std::string_view input, std::string answer)
{
    const uint32_t hash = HashOf(input);
    if (m_entries.size() < m_limit) {
        // Room in the slots and the entries first: should either throw,
        // nothing has changed.
        if (m_entries.size() == m_entries.capacity())
            m_entries.reserve(std::min(m_limit, m_entries.empty() ? std::size_t{32} : m_entries.size() * 2));
        // Keeps the table at most half full, so probes always meet a free slot: with 64 slots, the
        // 33rd entry makes it grow.
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            Grow();
        Entry fresh{std::string(input), std::move(answer), hash, false};
        m_entries.push_back(std::move(fresh));
        Place(static_cast<uint32_t>(m_entries.size()), hash);
        return;
    }
    // Copied before anything is removed, since this allocation may throw.
    std::string copy(input);
    const uint32_t victim = Victim();
    // Has to precede the new hash: SlotOf starts from the entry's old hash.
    Erase(SlotOf(victim));
    Entry& entry = m_entries[victim - 1];
    entry.input = std::move(copy);
    entry.answer = std::move(answer);
    entry.hash = hash;
    entry.asked = false;
    Place(victim, hash);
}

void BoundedTextCache::Clear()
{
    m_entries.clear();
    m_slots.clear();
    m_hand = 0;
}

// Compares entry numbers, not texts; the loop ends only because the entry is in the table.
std::size_t BoundedTextCache::SlotOf(uint32_t entry) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = m_entries[entry - 1].hash & mask;
    while (m_slots[i].entry != entry)
        i = (i + 1) & mask;
    return i;
}

void BoundedTextCache::Place(uint32_t entry, uint32_t hash)
{
    FreeOpenSlot(m_slots, hash, IsUsed) = Slot{entry, hash};
}

void BoundedTextCache::Erase(std::size_t slot)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = slot;
    for (std::size_t i = (hole + 1) & mask; m_slots[i].entry != 0; i = (i + 1) & mask) {
        // A slot may fill the hole when its home is not inside (hole, i]:
        // moving it back then keeps it reachable from its home.
        const std::size_t home = m_slots[i].hash & mask;
        // Both distances wrap around the table. With 8 slots and the hole at 2, an item in slot 3
        // with home 3 stays (0 < 1), while one in slot 4 with home 2 moves (2 >= 2) and leaves the
        // hole at 4.
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    m_slots[hole] = Slot{};
}

uint32_t BoundedTextCache::Victim()
{
    // At most one full turn clears every mark; the next one then stops.
    for (;;) {
        Entry& entry = m_entries[m_hand];
        const auto index = static_cast<uint32_t>(m_hand + 1);
        // Moves on before returning, so the next sweep starts behind the reused entry. With marks
        // 1, 0, 1 and the hand at the first, the first mark is cleared and the second entry is
        // given up.
        m_hand = (m_hand + 1) % m_entries.size();
        if (!entry.asked)
            return index;
        entry.asked = false;
    }
}

void BoundedTextCache::Grow()
{
    GrowOpenTable(m_slots, 64, IsUsed, [](const Slot& slot) { return slot.hash; });
}

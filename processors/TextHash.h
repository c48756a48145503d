#pragma once

// A fast hash of a text for the in-memory tables of the analysis (never
// stored, never compared across runs): eight bytes at a time, each pair of
// words folded by one 64x64->128-bit multiplication. And the growth step of
// those tables (open addressing, linear probing, power-of-two sizes).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace texthash {

// The `size` (at most 8) bytes at `p`, zeros behind them.
inline uint64_t LoadWord(const char* p, std::size_t size)
{
    uint64_t word = 0;
    if (size != 0)
        std::memcpy(&word, p, size < 8 ? size : 8);
    return word;
}

inline uint64_t Fold(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline constexpr uint64_t kSeed0 = 0xA0761D6478BD642Full;
inline constexpr uint64_t kSeed1 = 0xE7037ED1A0B428DBull;
inline constexpr uint64_t kSeed2 = 0x8EBC6AF09C88C6E3ull;

} // namespace texthash

inline std::size_t HashText(std::string_view text)
{
    using namespace texthash;
    const char* p = text.data();
    std::size_t n = text.size();
    uint64_t h = kSeed0 ^ (n * kSeed2);
    while (n > 16) {
        h = Fold(LoadWord(p, 8) ^ kSeed1 ^ h, LoadWord(p + 8, 8) ^ kSeed2);
        p += 16;
        n -= 16;
    }
    const uint64_t a = LoadWord(p, n);
    const uint64_t b = n > 8 ? LoadWord(p + 8, n - 8) : 0;
    h = Fold(a ^ kSeed1 ^ h, b ^ kSeed2);
    return static_cast<std::size_t>(Fold(h ^ kSeed0, text.size() ^ kSeed1));
}

// Equal bytes of two texts of `size` bytes; short ones word by word.
inline bool SameTextBytes(const char* a, const char* b, std::size_t size)
{
    using texthash::LoadWord;
    if (size <= 16) {
        if (size <= 8)
            return LoadWord(a, size) == LoadWord(b, size);
        return LoadWord(a, 8) == LoadWord(b, 8) && LoadWord(a + 8, size - 8) == LoadWord(b + 8, size - 8);
    }
    return std::memcmp(a, b, size) == 0;
}

// The free slot where a new entry of the hash goes in an open-addressing
// table that has one; used(slot) tells a used slot.
template <class Slot, class Used>
Slot& FreeOpenSlot(std::vector<Slot>& slots, std::size_t hash, Used used)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (used(slots[i]))
        i = (i + 1) & mask;
    return slots[i];
}

// Doubles an open-addressing table (to firstSize when it is empty) and places
// every used slot again; used(slot) tells a used slot, hash(slot) its hash.
template <class Slot, class Used, class Hash>
void GrowOpenTable(std::vector<Slot>& slots, std::size_t firstSize, Used used, Hash hash)
{
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? firstSize : old.size() * 2, Slot{});
    for (const Slot& slot : old)
        if (used(slot))
            FreeOpenSlot(slots, hash(slot), used) = slot;
}

// Appends the bytes of a number to a key source.
template <class T>
void AppendBytesOf(std::string& out, T value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

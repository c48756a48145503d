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

// Eight bytes at `p`.
inline uint64_t Load8(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// A word made of the `size` (at most 8) bytes at `p`, read without touching a
// byte past them and without a copy of variable length: for one size, equal
// words mean equal bytes. Shorter texts are read as two overlapping halves
// or as their first, middle and last byte.
inline uint64_t LoadWord(const char* p, std::size_t size)
{
    if (size >= 8)
        return Load8(p);
    if (size >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + size - 4, 4);
        return static_cast<uint64_t>(high) << 32 | low;
    }
    if (size == 0)
        return 0;
    return static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
           static_cast<uint64_t>(static_cast<unsigned char>(p[size / 2])) << 8 |
           static_cast<uint64_t>(static_cast<unsigned char>(p[size - 1])) << 16;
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
        h = Fold(Load8(p) ^ kSeed1 ^ h, Load8(p + 8) ^ kSeed2);
        p += 16;
        n -= 16;
    }
    // The last 1..16 bytes: the first eight and the last eight, which overlap
    // below 16.
    const uint64_t a = LoadWord(p, n);
    const uint64_t b = n > 8 ? Load8(p + n - 8) : 0;
    h = Fold(a ^ kSeed1 ^ h, b ^ kSeed2);
    return static_cast<std::size_t>(Fold(h ^ kSeed0, text.size() ^ kSeed1));
}

// Equal bytes of two texts of `size` bytes; short ones word by word.
inline bool SameTextBytes(const char* a, const char* b, std::size_t size)
{
    using texthash::Load8;
    using texthash::LoadWord;
    if (size <= 16) {
        if (size <= 8)
            return LoadWord(a, size) == LoadWord(b, size);
        return Load8(a) == Load8(b) && Load8(a + size - 8) == Load8(b + size - 8);
    }
    return std::memcmp(a, b, size) == 0;
}

// The used slot for which match(slot) holds in an open-addressing table,
// probing from the hash's place to the first free slot; null when there is
// none. used(slot) tells a used slot. The slot is const when the table is.
// Always inlined: the look-ups run for every hit.
template <class Slots, class Used, class Match>
__attribute__((always_inline)) inline auto FindOpenSlot(Slots& slots, std::size_t hash, Used used, Match match) -> decltype(&slots[0])
{
    if (slots.empty())
        return nullptr;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        auto& slot = slots[i];
        if (!used(slot))
            return nullptr;
        if (match(slot))
            return &slot;
    }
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

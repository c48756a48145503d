#pragma once

// Per-day values of a statistics node: a small hash table of day entries
// whose entries live in the node's arena and whose bucket array grows through
// a fixed list of prime sizes, so a node seen on few days costs little.

#include "foundation/MemoryManager.h"

#include <cstdint>

// a / b rounded to the nearest integer, halves away from zero (5/2 = 3,
// -5/2 = -3, -5/3 = -2); 0 when b is 0. Computed with a wide intermediate, so
// no operand pair traps or overflows; INT64_MIN / -1 saturates to INT64_MAX.
std::int64_t DivRoundHalfUp64(std::int64_t dividend, std::int64_t divisor);

// The same for a dividend that is a product, without overflowing:
// (a x multiplier) / b rounded as above, saturated to the 64-bit range.
std::int64_t MulDivRoundHalfUp64(std::int64_t a, std::int64_t multiplier, std::int64_t divisor);

struct DayValueEntry
{
    DayValueEntry* next;
    std::uint32_t day;
};

struct DaySingleEntry : DayValueEntry
{
    std::int64_t value;
};

// values[0] numerator, values[1] denominator, values[2] ratio (ComputeRatios).
struct DayTripleEntry : DayValueEntry
{
    std::int64_t values[3];
};

class DayValueTable
{
public:
    static constexpr int kLevelCount = 5;
    static constexpr std::uint32_t kBucketCounts[kLevelCount] = {2, 5, 19, 79, 317};

    explicit DayValueTable(CAnalyzerMemoryManager& arena) : m_arena(&arena) {}
    ~DayValueTable() { Free(); }
    DayValueTable(const DayValueTable&) = delete;
    DayValueTable& operator=(const DayValueTable&) = delete;

    // Adds the value to the day's entry, creating the entry when missing.
    void Add(std::uint32_t day, std::int64_t value);
    // Adds the value to value `index` (0-2) of the day's triple, creating the
    // triple (zeros elsewhere) when missing; an index above 2 adds nothing.
    void AddTriple(std::uint32_t day, std::int64_t value, unsigned index);
    // For every triple: values[2] := values[0] x multiplier / values[1],
    // rounded half up, 0 when values[1] is 0.
    void ComputeRatios(std::int64_t multiplier);
    // Deletes the bucket array and forgets the entries (their memory stays in
    // the arena); the table is empty afterwards.
    void Free();

    std::uint32_t GetCount() const { return m_count; }
    // -1 while there is no bucket array, else an index into kBucketCounts.
    int GetLevel() const { return m_level; }
    std::uint32_t GetBucketCount() const { return m_level < 0 ? 0 : kBucketCounts[m_level]; }

    const DaySingleEntry* FindSingle(std::uint32_t day) const;
    const DayTripleEntry* FindTriple(std::uint32_t day) const;

    // Visits every entry (in bucket order, not in day order).
    template <class F>
    void ForEachSingle(F&& visit) const
    {
        RequireForm(Form::Single);
        ForEach([&](const DayValueEntry* e) { visit(*static_cast<const DaySingleEntry*>(e)); });
    }
    template <class F>
    void ForEachTriple(F&& visit) const
    {
        RequireForm(Form::Triple);
        ForEach([&](const DayValueEntry* e) { visit(*static_cast<const DayTripleEntry*>(e)); });
    }

private:
    enum class Form : std::uint8_t { None, Single, Triple };

    template <class F>
    void ForEach(F&& visit) const
    {
        for (std::uint32_t b = 0; b < GetBucketCount(); ++b)
            for (const DayValueEntry* e = m_buckets[b]; e; e = e->next)
                visit(e);
    }

    // A table holds one form of entries only; mixing them is a programming error.
    void RequireForm(Form form) const;
    DayValueEntry* Lookup(std::uint32_t day) const;
    void Insert(DayValueEntry* entry);

    CAnalyzerMemoryManager* m_arena;
    DayValueEntry** m_buckets = nullptr;
    std::uint32_t m_count = 0;
    std::int8_t m_level = -1;
    Form m_form = Form::None;
};

/*
 * Sums 64-bit values per day in a chained hash table, together with the rounding division used for
 * ratios. Entries come from an arena and are linked into buckets; the table itself allocates and
 * deletes just the bucket array. The first entry added fixes whether the table holds single values
 * or triples, and the other kind of access then throws until Free. Ratios are worked out in a
 * separate pass over the finished sums.
 */
#include "foundation/DayValueTable.h"

#include <limits>
#include <stdexcept>

namespace {

using Wide = __int128;

// Needed even for plain division: the smallest int64 divided by -1 is 2^63, one more than the type
// can hold, and gives the maximum.
std::int64_t Saturate(Wide value)
{
    if (value > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (value < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Operands are at most 2^126 in magnitude, so nothing here overflows.
Wide DivRoundHalfAway(Wide a, Wide b)
{
    Wide q = a / b;
    const Wide r = a % b;
    const Wide absR = r < 0 ? -r : r;
    const Wide absB = b < 0 ? -b : b;
    // The direction comes from the operands because a quotient of 0 has no sign: -1 / 2 truncates
    // to 0 with remainder -1 and has to become -1. Likewise 7 / 2 gives 4 and -7 / 2 gives -4.
    if (2 * absR >= absB)
        q += ((a < 0) != (b < 0)) ? -1 : 1;
    return q;
}

}  // namespace

std::int64_t DivRoundHalfUp64(std::int64_t dividend, std::int64_t divisor)
{
    if (divisor == 0)
        return 0;
    return Saturate(DivRoundHalfAway(dividend, divisor));
}

std::int64_t MulDivRoundHalfUp64(std::int64_t a, std::int64_t multiplier, std::int64_t divisor)
{
    if (divisor == 0)
        return 0;
    // One factor is widened first, so the product is formed in 128 bits and only the final
    // quotient is saturated.
    return Saturate(DivRoundHalfAway(Wide(a) * multiplier, divisor));
}

void DayValueTable::RequireForm(Form form) const
{
    // Guards the static_casts of the callers, since entries carry no tag of their own. An empty
    // table accepts either form.
    if (m_form != Form::None && m_form != form)
        throw std::logic_error("a day value table holds either single values or triples");
}

DayValueEntry* DayValueTable::Lookup(std::uint32_t day) const
{
    if (!m_buckets)
        return nullptr;
    for (DayValueEntry* e = m_buckets[day % kBucketCounts[m_level]]; e; e = e->next)
        if (e->day == day)
            return e;
    return nullptr;
}

void DayValueTable::Insert(DayValueEntry* entry)
{
    // Grow before the entry is counted: on the first entry, and whenever the
    // count reaches the bucket count of the next level.
    if (m_level < 0 || (m_level < kLevelCount - 1 && m_count + 1 >= kBucketCounts[m_level + 1])) {
        const int level = m_level + 1;
        const std::uint32_t count = kBucketCounts[level];
        // Allocated, with null heads, before a member changes, so a throw here leaves the table as
        // it was.
        DayValueEntry** buckets = new DayValueEntry*[count]();
        for (std::uint32_t b = 0; b < GetBucketCount(); ++b) {
            DayValueEntry* e = m_buckets[b];
            while (e) {
                // Saved first, because relinking the entry overwrites its next pointer.
                DayValueEntry* next = e->next;
                DayValueEntry*& head = buckets[e->day % count];
                e->next = head;
                head = e;
                e = next;
            }
        }
        delete[] m_buckets;
        m_buckets = buckets;
        m_level = static_cast<std::int8_t>(level);
    }
    // The bucket is chosen after growing, as the level decides the divisor. Callers have already
    // looked the day up, so no duplicate is checked for here.
    DayValueEntry*& head = m_buckets[entry->day % kBucketCounts[m_level]];
    entry->next = head;
    head = entry;
    ++m_count;
}

void DayValueTable::Add(std::uint32_t day, std::int64_t value)
{
    RequireForm(Form::Single);
    if (DayValueEntry* e = Lookup(day)) {
        static_cast<DaySingleEntry*>(e)->value += value;
        return;
    }
    auto* entry = m_arena->New<DaySingleEntry>();
    entry->next = nullptr;
    entry->day = day;
    entry->value = value;
    Insert(entry);
    // Set once the entry is in, so a failed allocation does not commit an empty table to a form.
    m_form = Form::Single;
}

void DayValueTable::AddTriple(std::uint32_t day, std::int64_t value, unsigned index)
{
    RequireForm(Form::Triple);
    // An index out of range creates no entry and leaves the form open.
    if (index > 2)
        return;
    if (DayValueEntry* e = Lookup(day)) {
        static_cast<DayTripleEntry*>(e)->values[index] += value;
        return;
    }
    auto* entry = m_arena->New<DayTripleEntry>();
    entry->next = nullptr;
    entry->day = day;
    entry->values[0] = entry->values[1] = entry->values[2] = 0;
    entry->values[index] = value;
    Insert(entry);
    m_form = Form::Triple;
}

// Fills the third value with first * multiplier / second: 1 and 8 with multiplier 100 give 12.5,
// rounded to 13, and a second value of 0 gives 0. The third value is overwritten, not read, so the
// pass can be repeated after more sums are added.
void DayValueTable::ComputeRatios(std::int64_t multiplier)
{
    if (m_form != Form::Triple)
        return;
    for (std::uint32_t b = 0; b < GetBucketCount(); ++b) {
        for (DayValueEntry* e = m_buckets[b]; e; e = e->next) {
            auto* t = static_cast<DayTripleEntry*>(e);
            t->values[2] = MulDivRoundHalfUp64(t->values[0], multiplier, t->values[1]);
        }
    }
}

// The entries stay with the arena; only the buckets go. With the form reset, the table can be
// filled again with either kind.
void DayValueTable::Free()
{
    delete[] m_buckets;
    m_buckets = nullptr;
    m_count = 0;
    m_level = -1;
    m_form = Form::None;
}

const DaySingleEntry* DayValueTable::FindSingle(std::uint32_t day) const
{
    // Checked even when the day is absent; in an empty table the lookup simply gives null.
    RequireForm(Form::Single);
    return static_cast<const DaySingleEntry*>(Lookup(day));
}

const DayTripleEntry* DayValueTable::FindTriple(std::uint32_t day) const
{
    RequireForm(Form::Triple);
    return static_cast<const DayTripleEntry*>(Lookup(day));
}

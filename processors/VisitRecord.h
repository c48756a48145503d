#pragma once

// One visit of one visitor: its time span, key, referrer, tracking state and
// the list of its packed hits. Made by NewVisitRecord and given back with
// DeleteVisit; the open visits belong to the visit map, closed ones to
// whoever the map handed them to.
//
// The texts are NUL-terminated and read only up to their NUL: a new record
// clears their first bytes, not the 2.8 KB behind them (nearly every hit of a
// busy site opens a visit, or a spider's one-hit visit). The small fields come
// first so that a new record touches few cache lines.

#include "processors/PackedHit.h"

#include <cstddef>
#include <cstdint>

struct LogHit;

// The memory the packed hits of one visit live in: a small buffer inside the
// record, then blocks from malloc that grow as the visit does. Hits are never
// freed one by one; the slab goes with its visit.
class VisitHitSlab {
public:
    VisitHitSlab() = default;
    ~VisitHitSlab() { Clear(); }
    VisitHitSlab(const VisitHitSlab&) = delete;
    VisitHitSlab& operator=(const VisitHitSlab&) = delete;

    // 8-aligned room for `bytes`; throws std::bad_alloc when malloc fails.
    void* Allocate(std::size_t bytes);
    // Frees the blocks; the buffer inside is empty again.
    void Clear();
    // Where the first hits of a visit live (for prefetching before the
    // visit is closed).
    const unsigned char* InlineArea() const { return m_inline; }

    static constexpr std::size_t kInlineSize = 1024;

private:
    struct Block {
        Block* next;
        std::size_t size;
    };
    static constexpr std::size_t kBlockSize = 8192;

    alignas(8) unsigned char m_inline[kInlineSize];
    unsigned char* m_free = m_inline;       // next free byte of the current area
    unsigned char* m_end = m_inline + kInlineSize;
    Block* m_blocks = nullptr;               // newest first
};

struct VisitRecord {
    VisitRecord() { key[0] = referrer[0] = trackerState[0] = 0; }
    VisitRecord(const VisitRecord&) = delete;
    VisitRecord& operator=(const VisitRecord&) = delete;
    // Frees the hits the list owns and empties the slab, ready for reuse.
    void Reset();

    int32_t firstTime = 0;     // earliest hit time
    int32_t lastTime = 0;      // latest hit time
    uint32_t clientIPv4 = 0;   // client address of the first hit
    // Bytes the visit holds: its own size plus header + record of every hit.
    int32_t memorySize = 0;
    int32_t hitCount = 0;
    uint8_t spiderVisit = 0;   // 1 for the one-hit visit of a spider hit
    // The number of the referrer text among the hits' referrers, valid in
    // numbering round textRound (0: not numbered); see CHitTextNumbering.
    uint32_t textRound = 0;
    uint32_t referrerId = 0;
    PackedHitList hits;
    char key[256];             // the host text of the first hit
    VisitHitSlab slab;
    char referrer[2048];       // set when the visit is finished
    // Empty, the single byte 0x01 (the marked state), or the user agent that
    // a tracking request without the mark recorded.
    char trackerState[512];

    // The tracker state that marks a visitor whose tracking image said v=1.
    static constexpr char kMarkedTrackerState = '\x01';
};

// Bytes a visit counts for itself. A fixed figure (the record without its hit
// slab as it has long been), so that the memory limit closes visits at the
// same point whatever the record's layout; the hits count on their own.
inline constexpr int32_t kVisitRecordMemory = 2864;

// Asks the processor to bring the parts of a visit that closing it reads
// into the cache: its small fields, its referrer and its first hits. The
// visit map calls it for the visit that is to close next. Eight lines hold
// the block header and record of a typical first hit whole, up to its hit
// class and status behind the texts, which finishing the visit reads first.
inline void PrefetchVisit(const VisitRecord* visit)
{
    const auto* head = reinterpret_cast<const char*>(visit);
    __builtin_prefetch(head);
    __builtin_prefetch(head + 64);
    __builtin_prefetch(visit->referrer, 1);
    const auto* hits = reinterpret_cast<const char*>(visit->slab.InlineArea());
    for (int line = 0; line < 8; ++line)
        __builtin_prefetch(hits + line * 64);
}

// An empty visit record, reused from the calling thread's free records when it
// has one. Throws std::bad_alloc.
VisitRecord* NewVisitRecord();
// Frees the hits of a visit (when its list owns them) and gives the record back.
void DeleteVisit(VisitRecord* visit);

// Packs a hit into the visit's slab and appends it (the counts and times are
// the caller's). Throws std::bad_alloc.
PackedHit* AppendHitToSlab(VisitRecord* visit, const LogHit& hit);

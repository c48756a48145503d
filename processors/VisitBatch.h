#pragma once

// A run of finished visits as the processor set hands it to its members,
// with what several members need of it worked out once for all of them.
//
// Tables keyed by time (hour, weekday, date, week, month) give every hit of
// one UTC hour the same key, so what they add for a batch is its hit values
// summed by the hour of the hit and its visit values summed by the hour the
// visit started. The sums are made on the first ask and kept for the batch:
// eight such tables then walk the batch's hits once instead of eight times.

#include "processors/VisitRecord.h"

#include <cstdint>
#include <vector>

// What a table reads of a visit while it walks the visit's hits, next to
// the others of its batch, and the visit's hits.
struct BatchVisit {
    VisitRecord* record = nullptr;
    const PackedHit* hits = nullptr;
    int32_t firstTime = 0;
    int32_t lastTime = 0;
    uint32_t clientIPv4 = 0;
    uint8_t spiderVisit = 0;

    static BatchVisit Of(VisitRecord& visit)
    {
        BatchVisit out;
        out.record = &visit;
        out.hits = visit.hits.head;
        out.firstTime = visit.firstTime;
        out.lastTime = visit.lastTime;
        out.clientIPv4 = visit.clientIPv4;
        out.spiderVisit = visit.spiderVisit;
        return out;
    }
};

class CVisitBatch {
public:
    // The values of the hits of one hour. Counts cannot overflow; sums of
    // values stop at the end of the range as the counters they go into do,
    // so adding a sum is adding its hits one by one.
    struct HourHits {
        int64_t hour = 0;
        int32_t time = 0;  // the time of one of the hits
        uint64_t hits = 0;
        uint64_t incomplete = 0;  // status 206
        uint64_t failed = 0;      // status above 399
        uint64_t pages = 0;       // hit class 1
        uint64_t spiderPages = 0; // hit class 1 with the spider mark
        int64_t bytes = 0;
        int64_t viewTime = 0;
        int64_t timeTaken = 0;
    };
    // The visits (with at least one hit) that started in one hour.
    struct HourVisits {
        int64_t hour = 0;
        const VisitRecord* sample = nullptr;  // one of them
        uint64_t visits = 0;
        int64_t stay = 0;  // sum of |last - first hit time|
    };
    // Index 0 for the visits that are no spider visit, 1 for spider visits
    // (a table may skip those, or not count them as visitors).
    struct HourSums {
        std::vector<HourHits> hits[2];
        std::vector<HourVisits> visits[2];
    };

    // A new batch; the visits stay valid until End.
    void Start(VisitRecord* const* visits, int32_t count);
    void End();
    // The sums by hour of the current batch, null when there is none or when
    // hours cannot stand for the hits: a time of 0 or before (those belong to
    // lists of their own), or more distinct hours than a batch is worth
    // summing.
    const HourSums* Hours();

    // The batch's visits in order, their hits' block headers copied one
    // after another: every table that walks the hits of the batch reads
    // them in sequence instead of through a few lines of each of the
    // visits' records, which lie a page or more apart. Null outside a batch.
    const BatchVisit* Visits();

    // Bound on the distinct hours of a batch that are summed.
    static constexpr std::size_t kMaxHours = 64;

private:
    bool SumHours();
    void CopyVisits();

    VisitRecord* const* m_visits = nullptr;
    int32_t m_count = 0;
    enum class State : uint8_t { None, Unsummed, Summed, Unusable };
    State m_state = State::None;
    HourSums m_sums;
    bool m_copied = false;
    std::vector<BatchVisit> m_batchVisits;
    std::vector<PackedHit> m_hits;
};

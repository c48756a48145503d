#pragma once

// The one way a finished visit is fed to a processor by its flags: the hits
// the flags take, in the visit's order, then the visit.

#include "processors/DataProcessor.h"
#include "processors/VisitRecord.h"

// stopped() is asked before each hit and before the visit; once it answers
// true nothing more is fed.
template <class Stopped>
void FeedVisit(CDataProcessor& target, int32_t flags, VisitRecord& visit, Stopped&& stopped)
{
    if (flags & kProcessHits) {
        for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
            if (stopped())
                return;
            const PackedHitRecord record = hit->Record();
            if (TakesHit(flags, record.Status(), record.Spider() != 0))
                target.ProcessHit(record);
        }
    }
    if (!stopped() && TakesVisit(flags, visit.spiderVisit != 0))
        target.ProcessVisit(visit);
}

inline void FeedVisit(CDataProcessor& target, int32_t flags, VisitRecord& visit)
{
    FeedVisit(target, flags, visit, [] { return false; });
}

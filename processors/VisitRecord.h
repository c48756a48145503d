#pragma once

// One visit of one visitor: its time span, key, referrer, tracking state and
// the list of its packed hits. Allocated with new and owned by the visit map
// while it is open.
//
// The texts are NUL-terminated and read only up to their NUL: a new record
// clears their first bytes, not the 2.8 KB behind them (nearly every hit of a
// busy site opens a visit, or a spider's one-hit visit).

#include "processors/PackedHit.h"

#include <cstdint>

struct VisitRecord {
    VisitRecord() { key[0] = referrer[0] = trackerState[0] = 0; }

    int32_t firstTime = 0;     // earliest hit time
    int32_t lastTime = 0;      // latest hit time
    char key[256];             // the host text of the first hit
    char referrer[2048];       // set when the visit is finished
    // Empty, the single byte 0x01 (the marked state), or the user agent that
    // a tracking request without the mark recorded.
    char trackerState[512];
    uint32_t clientIPv4 = 0;   // client address of the first hit
    // Bytes the visit holds: its own size plus header + record of every hit.
    int32_t memorySize = 0;
    uint8_t spiderVisit = 0;   // 1 for the one-hit visit of a spider hit
    int32_t hitCount = 0;
    PackedHitList hits;

    // The tracker state that marks a visitor whose tracking image said v=1.
    static constexpr char kMarkedTrackerState = '\x01';
};

// Bytes a visit counts for itself.
inline constexpr int32_t kVisitRecordMemory = static_cast<int32_t>(sizeof(VisitRecord));

// Frees the hits of a visit (when its list owns them) and the visit.
void DeleteVisit(VisitRecord* visit);

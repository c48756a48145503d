#pragma once

// What a custom table counts and shows, worked out by the processor's
// Prepare from the table definition and the profile before anything is
// counted or loaded, and only read after that: the value columns and their
// counters, the sort column, the parts the report shows, how the keys are
// made and how a visit's hits are walked.

#include <cstdint>

// One value column of a custom table: switched on or not, its counter index
// in every item node and its column flag.
struct CustomValueSlot {
    bool on = false;
    int32_t counter = 0;
    int64_t flag = 0;
};

inline constexpr int kCustomSlotCount = 21;

struct CustomTablePlan {
    // The value columns by slot (see CustomSlot) and the counters an item
    // node has for those on.
    CustomValueSlot slots[kCustomSlotCount];
    uint32_t counterCount = 0;
    // The sort column's slot (-1 for none), its direction, and whether it
    // is an average or rate computed at report time.
    int sortSlot = -1;
    bool sortAscending = false;
    bool sortSlotDerived = false;

    // The parts the report shows; item links to a daily sub-table per row,
    // or this processor being such a sub-table.
    bool tableShown = false;
    bool chartShown = false;
    bool dailyChartShown = false;
    bool perItemLinks = false;
    bool dailySubTable = false;
    // Averages and rates, and visitor shares, among the columns.
    bool derivedColumns = false;
    bool visitorShares = false;

    // Keys: a group side; each side's kind of a visit or of a time; keys
    // that may hold several parts; a table of the tracked files; whether
    // the outer and inner lists try the item found last first.
    bool grouped = false;
    bool mainVisitLevel = false;
    bool groupVisitLevel = false;
    bool mainTime = false;
    bool groupTime = false;
    bool splitMultiKeys = false;
    bool trackedFilesTable = false;
    bool topCaching = false;
    bool innerCaching = false;
    // Per side: the key is made of the visit's referrer alone.
    bool referrerVisitKey[2] = {false, false};

    // The walk of a visit: the table has tests on hits / on visits; every
    // visit of a batch goes straight to the plain walk (no groups, no visit
    // tests, keys of hits, no multi-keys); a plain walk of a time-keyed table
    // without hit tests and with no column but sums adds the batch's sums by
    // hour; the table counts nothing (keyed by goals when the profile tracks
    // none, or hit tests no hit can pass).
    bool hitFilters = true;
    bool visitFilters = true;
    bool plainWalk = false;
    bool byHourSums = false;
    bool countsNothing = false;
};

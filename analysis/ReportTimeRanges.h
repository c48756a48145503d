#pragma once

// The time ranges of a split report: the whole analysed period first, then
// the last day, the last 7 and 30 days, up to three recent months and the
// years, each a period with pages of its own. Times are hit times (the
// profile's zone counted as UTC), so ranges follow the profile's calendar.

#include <cstdint>
#include <string>
#include <vector>

class CReportBuilder;

struct SubTimeRangeInfo {
    int32_t start = 0;  // first second
    int32_t end = 0;    // last second, inclusive
    std::string title;
    // "" for the whole period, "LastDay", "Last7Days", "Last30Days", "%m-%Y", "%Y".
    std::string id;
};

// Fills the ranges of the hits from first to last. With a builder the fixed
// titles are translated and month titles formatted by it; without one they
// stay English.
void BuildTimeRanges(int64_t first, int64_t last, CReportBuilder* builder, std::vector<SubTimeRangeInfo>& ranges);

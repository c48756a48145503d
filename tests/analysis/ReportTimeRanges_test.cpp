#include "analysis/ReportTimeRanges.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

int64_t At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<int64_t>(timegm(&parts));
}

struct Expected {
    std::string id;
    std::string title;
    int64_t start;
    int64_t end;
};

void Check(int64_t first, int64_t last, const std::vector<Expected>& expected)
{
    std::vector<SubTimeRangeInfo> ranges;
    BuildTimeRanges(first, last, nullptr, ranges);
    ASSERT_EQ(ranges.size(), expected.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(ranges[i].id, expected[i].id);
        EXPECT_EQ(ranges[i].title, expected[i].title);
        EXPECT_EQ(ranges[i].start, expected[i].start);
        EXPECT_EQ(ranges[i].end, expected[i].end);
    }
}

} // namespace

TEST(ReportTimeRanges, OneDayGivesOnlyTheWholePeriod)
{
    const int64_t f = At(2024, 3, 5, 8), l = At(2024, 3, 5, 20);
    Check(f, l, {{"", "All time", f, l}});
}

TEST(ReportTimeRanges, TenDaysGiveLastDayAndLastSevenDays)
{
    const int64_t f = At(2024, 3, 1, 9), l = At(2024, 3, 10, 17);
    Check(f, l,
          {{"", "All time", f, l},
           {"LastDay", "Last day of report", At(2024, 3, 10), l},
           {"Last7Days", "Last 7 days of report", At(2024, 3, 4), l}});
}

TEST(ReportTimeRanges, MonthsAndYearsAcrossNewYear)
{
    const int64_t f = At(2023, 12, 20, 10), l = At(2024, 1, 15, 12);
    Check(f, l,
          {{"", "All time", f, l},
           {"LastDay", "Last day of report", At(2024, 1, 15), l},
           {"Last7Days", "Last 7 days of report", At(2024, 1, 9), l},
           {"01-2024", "January 2024", At(2024, 1, 1), l},
           {"12-2023", "December 2023", f, At(2023, 12, 31, 23, 59, 59)},
           {"2024", "2024", At(2024, 1, 1), l},
           {"2023", "2023", f, At(2023, 12, 31, 23, 59, 59)}});
}

TEST(ReportTimeRanges, HalfAYearGivesThreeMonthsAndNoYears)
{
    const int64_t f = At(2024, 1, 1), l = At(2024, 6, 30, 23);
    std::vector<SubTimeRangeInfo> ranges;
    BuildTimeRanges(f, l, nullptr, ranges);
    ASSERT_EQ(ranges.size(), 7u);
    EXPECT_EQ(ranges[3].id, "Last30Days");
    EXPECT_EQ(ranges[3].start, At(2024, 6, 30) - 2505600);
    EXPECT_EQ(ranges[4].id, "06-2024");
    EXPECT_EQ(ranges[5].id, "05-2024");
    EXPECT_EQ(ranges[6].id, "04-2024");
    EXPECT_EQ(ranges[6].end, At(2024, 5, 1) - 1);
}

TEST(ReportTimeRanges, MonthEdgesOfALeapYearAndALastHitAtMidnight)
{
    // The last hit at midnight makes a last day of one second; February of a
    // leap year ends on the 29th; three days do not make a 7-day range.
    const int64_t f = At(2024, 2, 28, 12), l = At(2024, 3, 1);
    Check(f, l,
          {{"", "All time", f, l},
           {"LastDay", "Last day of report", l, l},
           {"03-2024", "March 2024", l, l},
           {"02-2024", "February 2024", f, At(2024, 2, 29, 23, 59, 59)}});
    // Seven whole days: the first hit on the first day of the 7-day range
    // itself gives no such range; one second earlier does.
    const int64_t last = At(2023, 3, 7, 18);
    Check(At(2023, 3, 1), last,
          {{"", "All time", At(2023, 3, 1), last}, {"LastDay", "Last day of report", At(2023, 3, 7), last}});
    Check(At(2023, 3, 1) - 1, last,
          {{"", "All time", At(2023, 3, 1) - 1, last},
           {"LastDay", "Last day of report", At(2023, 3, 7), last},
           {"Last7Days", "Last 7 days of report", At(2023, 3, 1), last},
           {"03-2023", "March 2023", At(2023, 3, 1), last},
           {"02-2023", "February 2023", At(2023, 3, 1) - 1, At(2023, 3, 1) - 1}});
}

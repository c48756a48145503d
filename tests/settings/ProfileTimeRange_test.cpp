/*
 * Checks how a profile turns a time range kind, a period count and a given moment into a start and
 * an end second. A table of expected periods runs under two time zones, then separate tests cover
 * the week setting, the limits of 32-bit times and custom bounds read from INI values. The profile
 * holds a pointer to the global options and sees changes made to them between calls, so the
 * options object is declared first and outlives the profiles. Expected moments are written as UTC
 * text and converted by one helper that does not depend on TZ.
 */
#include <gtest/gtest.h>

#include "foundation/IniFile.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

// "YYYY-MM-DD hh:mm:ss" counted as UTC.
int64_t Utc(const char* text)
{
    // Zeroed so that the fields sscanf does not fill, such as the daylight saving flag, hold a
    // defined value.
    std::tm tm{};
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        ADD_FAILURE() << "bad date " << text;
    // struct tm counts years from 1900 and months from 0, so "2024-02-29" becomes year 124, month
    // 1, day 29.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC and ignores TZ. With mktime the expected values would shift
    // together with the zone set by ScopedTz, and a bound computed in local time could pass
    // unnoticed.
    return static_cast<int64_t>(timegm(&tm));
}

// One row of the table: the inputs of a call and the two seconds it must give. Both bounds are
// inclusive, so an end is the last second of a period, such as 23:59:59, and not the first second
// of the next one.
struct RangeCase {
    const char* now;
    int32_t kind;
    // The count matters for kinds 4, 7, 15, 16, 17 and 18. Kind 4 counts the running hour as one
    // of the n: at 00:00 with n = 3 it starts at 22:00 the day before. The others end before the
    // running period: kind 16 in January 2024 with n = 13 goes back to December 2022 and ends with
    // December 2023.
    int32_t n;
    // Moves the bounds of the week kinds 5, 6 and 15. On Sunday 2023-12-31 this week starts that
    // same day if weeks start on Sunday, but on 2023-12-25 if they start on Monday.
    bool monday;
    const char* start;
    // May lie before the start: kind 7 with n = 0 starts at midnight today and ends one second
    // earlier, which is an empty range and not an error.
    const char* end;
};

// Every kind around month, quarter, year and week boundaries.
const RangeCase kCases[] = {
    // 2024-01-01 00:00:00 is a Monday and starts a month, a quarter and a year.
    {"2024-01-01 00:00:00", 2, 1, false, "2024-01-01 00:00:00", "2024-01-01 23:59:59"},
    {"2024-01-01 00:00:00", 3, 1, false, "2023-12-31 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 4, 1, false, "2024-01-01 00:00:00", "2024-01-01 00:59:59"},
    {"2024-01-01 00:00:00", 4, 3, false, "2023-12-31 22:00:00", "2024-01-01 00:59:59"},
    {"2024-01-01 00:00:00", 7, 1, false, "2023-12-31 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 7, 7, false, "2023-12-25 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 5, 1, true, "2024-01-01 00:00:00", "2024-01-07 23:59:59"},
    {"2024-01-01 00:00:00", 5, 1, false, "2023-12-31 00:00:00", "2024-01-06 23:59:59"},
    {"2024-01-01 00:00:00", 6, 1, true, "2023-12-25 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 6, 1, false, "2023-12-24 00:00:00", "2023-12-30 23:59:59"},
    {"2024-01-01 00:00:00", 15, 2, true, "2023-12-18 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 15, 2, false, "2023-12-17 00:00:00", "2023-12-30 23:59:59"},
    {"2024-01-01 00:00:00", 8, 1, false, "2024-01-01 00:00:00", "2024-01-31 23:59:59"},
    {"2024-01-01 00:00:00", 9, 1, false, "2023-12-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 16, 1, false, "2023-12-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 16, 12, false, "2023-01-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 16, 13, false, "2022-12-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 11, 1, false, "2024-01-01 00:00:00", "2024-03-31 23:59:59"},
    {"2024-01-01 00:00:00", 12, 1, false, "2023-10-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 17, 2, false, "2023-07-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 17, 5, false, "2022-10-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 13, 1, false, "2024-01-01 00:00:00", "2024-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 14, 1, false, "2023-01-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-01-01 00:00:00", 18, 3, false, "2021-01-01 00:00:00", "2023-12-31 23:59:59"},
    // 2023-12-31 23:59:59 is a Sunday, the last second of a month, quarter and year.
    {"2023-12-31 23:59:59", 2, 1, false, "2023-12-31 00:00:00", "2023-12-31 23:59:59"},
    {"2023-12-31 23:59:59", 4, 1, false, "2023-12-31 23:00:00", "2023-12-31 23:59:59"},
    {"2023-12-31 23:59:59", 5, 1, false, "2023-12-31 00:00:00", "2024-01-06 23:59:59"},
    {"2023-12-31 23:59:59", 5, 1, true, "2023-12-25 00:00:00", "2023-12-31 23:59:59"},
    {"2023-12-31 23:59:59", 6, 1, false, "2023-12-24 00:00:00", "2023-12-30 23:59:59"},
    {"2023-12-31 23:59:59", 6, 1, true, "2023-12-18 00:00:00", "2023-12-24 23:59:59"},
    {"2023-12-31 23:59:59", 8, 1, false, "2023-12-01 00:00:00", "2023-12-31 23:59:59"},
    {"2023-12-31 23:59:59", 9, 1, false, "2023-11-01 00:00:00", "2023-11-30 23:59:59"},
    {"2023-12-31 23:59:59", 16, 12, false, "2022-12-01 00:00:00", "2023-11-30 23:59:59"},
    {"2023-12-31 23:59:59", 11, 1, false, "2023-10-01 00:00:00", "2023-12-31 23:59:59"},
    {"2023-12-31 23:59:59", 12, 1, false, "2023-07-01 00:00:00", "2023-09-30 23:59:59"},
    {"2023-12-31 23:59:59", 13, 1, false, "2023-01-01 00:00:00", "2023-12-31 23:59:59"},
    {"2023-12-31 23:59:59", 14, 1, false, "2022-01-01 00:00:00", "2022-12-31 23:59:59"},
    // A leap day, a Thursday in the middle of a quarter.
    {"2024-02-29 12:00:00", 8, 1, false, "2024-02-01 00:00:00", "2024-02-29 23:59:59"},
    {"2024-02-29 12:00:00", 9, 1, false, "2024-01-01 00:00:00", "2024-01-31 23:59:59"},
    {"2024-02-29 12:00:00", 11, 1, false, "2024-01-01 00:00:00", "2024-03-31 23:59:59"},
    {"2024-02-29 12:00:00", 12, 1, false, "2023-10-01 00:00:00", "2023-12-31 23:59:59"},
    {"2024-02-29 12:00:00", 5, 1, true, "2024-02-26 00:00:00", "2024-03-03 23:59:59"},
    {"2024-02-29 12:00:00", 5, 1, false, "2024-02-25 00:00:00", "2024-03-02 23:59:59"},
    {"2024-02-29 12:00:00", 15, 1, true, "2024-02-19 00:00:00", "2024-02-25 23:59:59"},
    {"2024-02-29 12:00:00", 7, 0, false, "2024-02-29 00:00:00", "2024-02-28 23:59:59"},
    // The first day of the last quarter, a Tuesday.
    {"2024-10-01 00:00:00", 11, 1, false, "2024-10-01 00:00:00", "2024-12-31 23:59:59"},
    {"2024-10-01 00:00:00", 12, 1, false, "2024-07-01 00:00:00", "2024-09-30 23:59:59"},
    {"2024-10-01 00:00:00", 17, 4, false, "2023-10-01 00:00:00", "2024-09-30 23:59:59"},
    {"2024-10-01 00:00:00", 16, 10, false, "2023-12-01 00:00:00", "2024-09-30 23:59:59"},
};

// Sets the TZ variable for the life of the object and puts the former state back at the end of the
// scope. The environment belongs to the whole process, so no other thread should use local time
// meanwhile.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        // The pointer refers to the environment itself, so the text is copied into m_old before
        // setenv can replace it.
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", tz, 1);
        // Makes the C library take over the new TZ value at once instead of at some later time
        // call.
        tzset();
    }
    ~ScopedTz()
    {
        // An unset TZ and an empty one mean different things to the C library, so a variable that
        // did not exist is removed again instead of being set to an empty text.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

class ProfileTimeRangeTz : public ::testing::TestWithParam<const char*> {};

// The bounds are UTC calendar periods: the process's time zone changes nothing.
TEST_P(ProfileTimeRangeTz, EveryKindAtPeriodBoundaries)
{
    // Declared first so that the zone holds during the whole test and is restored last.
    ScopedTz tz(GetParam());
    COptions options{COptions::DeferPreparation{}};
    for (const RangeCase& c : kCases) {
        CProfile profile;
        profile.Options = &options;
        // Set after the profile got its pointer: the profile must look at the option when the
        // bounds are asked for. A new profile for each row keeps settings of the row before from
        // leaking in.
        options.WeekStartsMonday = c.monday;
        profile.TimeRange = c.kind;
        profile.PeriodCount = c.n;
        // No row expects -7, so a call that left an output unwritten would fail the comparison.
        int64_t start = -7, end = -7;
        profile.GetTimeRangeBounds(Utc(c.now), start, end);
        EXPECT_EQ(start, Utc(c.start)) << c.now << " kind " << c.kind << " n " << c.n;
        EXPECT_EQ(end, Utc(c.end)) << c.now << " kind " << c.kind << " n " << c.n;
    }
}

// The zones lie on opposite sides of UTC, and the second is off by a half hour. At 2024-01-01
// 00:00 UTC it is 13:00 in Auckland but still 20:30 on December 31 in St. John's, so local time
// would give wrong days, and wrong hours for kind 4.
INSTANTIATE_TEST_SUITE_P(TwoZones, ProfileTimeRangeTz,
                         ::testing::Values("Pacific/Auckland", "America/St_Johns"));

// Follows one Sunday through the combinations of the profile's first weekday and the global
// option. In the profile 0 leaves the choice to the global option, 1 is Sunday and 2 is Monday.
TEST(ProfileTimeRange, ProfileWeekSettingOverridesTheGlobalOne)
{
    COptions options{COptions::DeferPreparation{}};
    options.WeekStartsMonday = false;
    CProfile profile;
    profile.Options = &options;
    profile.TimeRange = TimeRangeThisWeek;
    int64_t start = 0, end = 0;
    const int64_t sunday = Utc("2023-12-31 10:00:00");

    profile.AnalysisSettings.FirstDayOfWeek = 2;
    profile.GetTimeRangeBounds(sunday, start, end);
    EXPECT_EQ(start, Utc("2023-12-31 00:00:00")) << "setting ignored while custom settings are off";

    profile.CustomAnalysisSettings = true;
    profile.GetTimeRangeBounds(sunday, start, end);
    EXPECT_EQ(start, Utc("2023-12-25 00:00:00"));

    profile.AnalysisSettings.FirstDayOfWeek = 0;
    options.WeekStartsMonday = true;
    profile.GetTimeRangeBounds(sunday, start, end);
    EXPECT_EQ(start, Utc("2023-12-25 00:00:00")) << "default falls back to the global option";

    // The global option still says Monday here, so a start on the Sunday itself can only come from
    // the profile.
    profile.AnalysisSettings.FirstDayOfWeek = 1;
    profile.GetTimeRangeBounds(sunday, start, end);
    EXPECT_EQ(start, Utc("2023-12-31 00:00:00"));
}

TEST(ProfileTimeRange, AllCustomUnknownAndExtremeValues)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    const int64_t max32 = std::numeric_limits<int32_t>::max();
    const int64_t min32 = std::numeric_limits<int32_t>::min();
    const int64_t now = Utc("2024-05-15 08:30:00");
    int64_t start = -7, end = -7;

    // The defaults are read before the lines below overwrite them.
    EXPECT_EQ(profile.PeriodCount, 1);
    EXPECT_EQ(profile.CustomStart, 0);
    EXPECT_EQ(profile.CustomEnd, 0);

    // "All activity" ignores the count and the custom bounds; so do unused kinds.
    profile.PeriodCount = -5;
    profile.CustomStart = 100;
    profile.CustomEnd = 200;
    // 10 and 19 lie in and just after the numbers used by the table; -1 and 1000 are far outside.
    // A kind not known to the profile thus widens to the full range instead of giving an empty
    // one.
    for (int32_t kind : {0, 10, 19, -1, 1000}) {
        profile.TimeRange = kind;
        profile.GetTimeRangeBounds(now, start, end);
        EXPECT_EQ(start, 0) << kind;
        EXPECT_EQ(end, max32) << kind;
    }

    profile.TimeRange = TimeRangeCustom;
    profile.GetTimeRangeBounds(now, start, end);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 200);

    // Huge counts clamp instead of overflowing.
    profile.PeriodCount = std::numeric_limits<int32_t>::max();
    // These are the kinds that use the count. 2147483647 hours alone are about 7.7 million million
    // seconds, far below the lowest 32-bit time, so the start must stop at that limit.
    for (int32_t kind : {4, 7, 15, 16, 17, 18}) {
        profile.TimeRange = kind;
        profile.GetTimeRangeBounds(now, start, end);
        EXPECT_EQ(start, min32) << kind;
        // Kind 4 ends with the running hour, 08:59:59 for a moment of 08:30, so the end may be
        // later than now but by less than an hour.
        EXPECT_LT(end, now + 3600) << kind;
    }
    profile.PeriodCount = std::numeric_limits<int32_t>::min();
    // The lowest count cannot be negated within 32 bits. Just the range of the results is checked,
    // as a negative count has no sensible period to compare with.
    for (int32_t kind : {4, 7, 15, 16, 17, 18}) {
        profile.TimeRange = kind;
        profile.GetTimeRangeBounds(now, start, end);
        EXPECT_GE(start, min32) << kind;
        EXPECT_LE(start, max32) << kind;
        EXPECT_GE(end, min32) << kind;
        EXPECT_LE(end, max32) << kind;
    }

    // A moment past the 32-bit range gives clamped bounds.
    profile.PeriodCount = 1;
    profile.TimeRange = TimeRangeThisMonth;
    // 32-bit times end in January 2038, so both ends of March 2040 fall on the same limit.
    profile.GetTimeRangeBounds(Utc("2040-03-10 00:00:00"), start, end);
    EXPECT_EQ(start, max32);
    EXPECT_EQ(end, max32);
}

// The bounds handed to the analysis are 32-bit times whatever the custom
// bounds hold, even values read from a damaged file, so the log reader can
// add a time-zone offset to them without overflowing.
TEST(ProfileTimeRange, CustomBoundsBeyondThirtyTwoBitsAreClamped)
{
    COptions options{COptions::DeferPreparation{}};
    const int64_t max32 = std::numeric_limits<int32_t>::max();
    const int64_t min32 = std::numeric_limits<int32_t>::min();
    const int64_t now = Utc("2024-05-15 08:30:00");
    struct Case {
        const char* text;
        int64_t expected;
    };
    // The first two texts do not even fit 64 bits, so reading them must stop at a limit and keep
    // the sign. 2147483648 and -2147483649 are one step outside the 32-bit range, and the two
    // after them are the last values inside it.
    const Case cases[] = {
        {"99999999999999999999999", max32},
        {"-99999999999999999999999", min32},
        {"5000000000", max32},
        {"2147483648", max32},
        {"-2147483649", min32},
        {"2147483647", max32},
        {"-2147483648", min32},
        {"1700000000", 1700000000},
    };
    for (const Case& c : cases) {
        CIniFile ini("");
        ini.SetValue("TimeRange", "Kind", "1", true);
        ini.SetValue("TimeRange", "Start", c.text, true);
        ini.SetValue("TimeRange", "End", c.text, true);
        CProfile profile;
        profile.Options = &options;
        profile.Read(ini);
        // Stops here if the kind was not taken over, since other kinds ignore Start and End and
        // the checks below would mean nothing.
        ASSERT_EQ(profile.TimeRange, TimeRangeCustom) << c.text;
        int64_t start = 0, end = 0;
        profile.GetTimeRangeBounds(now, start, end);
        EXPECT_EQ(start, c.expected) << c.text;
        EXPECT_EQ(end, c.expected) << c.text;
    }
}

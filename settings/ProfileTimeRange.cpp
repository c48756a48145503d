// Time ranges of a profile: the kind, the count N and the custom bounds turned
// into two absolute times for the moment an analysis starts.

#include "foundation/TextUtils.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 7 * kDay;
constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

int64_t Clamp32(int64_t value)
{
    return std::clamp(value, kMin32, kMax32);
}

// Floor division, so that month and year arithmetic works for any sign.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Seconds of 00:00:00 UTC on the first day of a month counted from year 0
// (month index = year * 12 + month). Years far outside the 32-bit range of
// hit times are pinned, since the result is clamped to that range anyway.
int64_t MonthStart(int64_t monthIndex)
{
    int64_t year = FloorDiv(monthIndex, 12);
    const int64_t month = monthIndex - year * 12;
    year = std::clamp<int64_t>(year, 1800, 2200);
    std::tm tm{};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month);
    tm.tm_mday = 1;
    return static_cast<int64_t>(timegm(&tm));
}

} // namespace

bool CProfile::IsWeekStartMonday() const
{
    return ResolveWeekStartMonday(CustomAnalysisSettings, AnalysisSettings.FirstDayOfWeek,
                                  Options != nullptr && Options->WeekStartsMonday);
}

void CProfile::GetTimeRangeBounds(int64_t now, int64_t& start, int64_t& end) const
{
    start = 0;
    end = kMax32;
    if (TimeRange == TimeRangeCustom) {
        start = Clamp32(CustomStart);
        end = Clamp32(CustomEnd);
        return;
    }

    const time_t nowTime = static_cast<time_t>(now);
    std::tm tm{};
    if (gmtime_r(&nowTime, &tm) == nullptr)
        return;
    const int64_t n = PeriodCount;
    const int64_t secondsOfDay = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    const int64_t today = now - secondsOfDay;
    const int64_t hour = now - (tm.tm_min * 60 + tm.tm_sec);
    const int64_t month = (static_cast<int64_t>(tm.tm_year) + 1900) * 12 + tm.tm_mon;
    const int64_t quarter = month - tm.tm_mon % 3;
    const int64_t year = month - tm.tm_mon;
    const int64_t weekday = IsWeekStartMonday() ? (tm.tm_wday + 6) % 7 : tm.tm_wday;
    const int64_t week = today - weekday * kDay;

    switch (TimeRange) {
    case TimeRangeToday:
        start = today;
        end = start + kDay - 1;
        break;
    case TimeRangeYesterday:
        start = today - kDay;
        end = today - 1;
        break;
    case TimeRangeLastHours:
        start = hour - (n - 1) * 3600;
        end = hour + 3599;
        break;
    case TimeRangeLastDays:
        start = today - n * kDay;
        end = today - 1;
        break;
    case TimeRangeThisWeek:
        start = week;
        end = start + kWeek - 1;
        break;
    case TimeRangeLastWeek:
        start = week - kWeek;
        end = start + kWeek - 1;
        break;
    case TimeRangeLastWeeks:
        start = week - n * kWeek;
        end = start + n * kWeek - 1;
        break;
    case TimeRangeThisMonth:
        start = MonthStart(month);
        end = MonthStart(month + 1) - 1;
        break;
    case TimeRangeLastMonth:
        start = MonthStart(month - 1);
        end = MonthStart(month) - 1;
        break;
    case TimeRangeLastMonths:
        start = MonthStart(month - n);
        end = MonthStart(month) - 1;
        break;
    case TimeRangeThisQuarter:
        start = MonthStart(quarter);
        end = MonthStart(quarter + 3) - 1;
        break;
    case TimeRangeLastQuarter:
        start = MonthStart(quarter - 3);
        end = MonthStart(quarter) - 1;
        break;
    case TimeRangeLastQuarters:
        start = MonthStart(quarter - 3 * n);
        end = MonthStart(quarter) - 1;
        break;
    case TimeRangeThisYear:
        start = MonthStart(year);
        end = MonthStart(year + 12) - 1;
        break;
    case TimeRangeLastYear:
        start = MonthStart(year - 12);
        end = MonthStart(year) - 1;
        break;
    case TimeRangeLastYears:
        start = MonthStart(year - 12 * n);
        end = MonthStart(year) - 1;
        break;
    default:
        // "All activity", and kinds the editor never produces.
        return;
    }
    start = Clamp32(start);
    end = Clamp32(end);
}

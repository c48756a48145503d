/*
 * Turns the first and last hit time into a list of overlapping periods, widest first, then
 * day-based, month and year ones. BuildTimeRanges clears the caller's list and appends through
 * Add, returning early once the remaining kinds would add nothing new. Calendar arithmetic goes
 * through BreakDown and MonthStart, both in UTC, so the results don't depend on the machine's time
 * zone.
 */
#include "analysis/ReportTimeRanges.h"

#include "foundation/TextUtils.h"
#include "report/ReportBuilder.h"

#include <ctime>

namespace {

struct YearMonth {
    int year = 1970;
    int month = 0;  // 0-11
};

YearMonth BreakDown(int64_t time)
{
    const time_t t = static_cast<time_t>(time);
    struct tm parts {};
    gmtime_r(&t, &parts);
    return {parts.tm_year + 1900, parts.tm_mon};
}

int64_t MonthStart(int year, int month)
{
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month;
    // A zeroed tm_mday would mean the last day of the previous month.
    parts.tm_mday = 1;
    return static_cast<int64_t>(timegm(&parts));
}

std::string Format(CReportBuilder* builder, int64_t time, const char* pattern)
{
    if (builder)
        return builder->FormatGmtTime(time, pattern);
    const time_t t = static_cast<time_t>(time);
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, pattern, &parts);
    return std::string(text, n);
}

std::string Translate(CReportBuilder* builder, const std::string& text)
{
    return builder ? builder->TranslateReportText(text) : text;
}

void Add(std::vector<SubTimeRangeInfo>& ranges, int64_t start, int64_t end, std::string title, std::string id)
{
    ranges.push_back({static_cast<int32_t>(start), static_cast<int32_t>(end), std::move(title), std::move(id)});
}

} // namespace

void BuildTimeRanges(int64_t first, int64_t last, CReportBuilder* builder, std::vector<SubTimeRangeInfo>& ranges)
{
    ranges.clear();
    const int64_t f = first;
    const int64_t l = last;
    Add(ranges, f, l, Translate(builder, "All time"), "");
    // Midnight that starts the last day: l = 200000 leaves 27200, so d0 = 172800. The second
    // modulo keeps the remainder non-negative for times before 1970.
    const int64_t d0 = l - ((l % 86400) + 86400) % 86400;
    if (!(f < d0))
        return;
    Add(ranges, d0, l, Translate(builder, "Last day of report"), "LastDay");
    const std::string lastDays = Translate(builder, "Last %s days of report");
    // Six days before d0, which together with the last day make seven; 29 days likewise make 30.
    if (f < d0 - 518400)
        Add(ranges, d0 - 518400, l, ReplacePercentS(lastDays, "7"), "Last7Days");
    if (f < d0 - 2505600)
        Add(ranges, d0 - 2505600, l, ReplacePercentS(lastDays, "30"), "Last30Days");

    const YearMonth fm = BreakDown(f);
    const YearMonth lm = BreakDown(l);
    if (fm.year == lm.year && fm.month == lm.month)
        return;
    YearMonth m = lm;
    for (int k = 0; k < 3; ++k) {
        const bool isFirst = m.year == fm.year && m.month == fm.month;
        const bool isLast = m.year == lm.year && m.month == lm.month;
        const int64_t start = isFirst ? f : MonthStart(m.year, m.month);
        // Stops before the month preceding the first hit: hits from 20 January to 5 February give
        // February, then January from the 20th, and December ends the loop.
        if (start < f)
            break;
        const int nextYear = m.month == 11 ? m.year + 1 : m.year;
        const int nextMonth = m.month == 11 ? 0 : m.month + 1;
        const int64_t end = isLast ? l : MonthStart(nextYear, nextMonth) - 1;
        // The id is formatted without the builder, so it doesn't vary with the builder's
        // formatting.
        Add(ranges, start, end, Format(builder, start, "%B %Y"), Format(nullptr, start, "%m-%Y"));
        m = {m.month == 0 ? m.year - 1 : m.year, m.month == 0 ? 11 : m.month - 1};
    }
    if (fm.year == lm.year)
        return;
    for (int year = lm.year; year >= fm.year; --year) {
        const int64_t start = year == fm.year ? f : MonthStart(year, 0);
        // Ends are inclusive, hence one second before the next year.
        const int64_t end = year == lm.year ? l : MonthStart(year + 1, 0) - 1;
        const std::string text = Format(nullptr, start, "%Y");
        Add(ranges, start, end, text, text);
    }
}

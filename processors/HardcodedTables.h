#pragma once

// What the General Statistics and Hosts processors share: their table ids,
// the two effective analysis switches they read from the profile and the
// options, and the report-item queries on their "Table" item.

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include "settings/CustomReportTable.h"
#include "settings/ReportItems.h"

class CDataProcessor;

// kSummaryTableId and kHostsTableId come with the table definitions.
inline constexpr const char* kUniqueIPsLink = "Unique IPs";

// Spiders count as visitors: the profile's own mode (1 yes, 2 no) while its
// custom analysis settings are on and the mode is set, else the global
// option; without options, the analyzer's run settings; else false.
bool SpidersCountAsVisitors(const CDataProcessor& processor);

// Host reporting: the profile's own mode (2 disables it) while its custom
// analysis settings are on and the mode is set, else enabled unless the
// global option disables it; enabled when neither is known.
bool HostReportingEnabled(const CDataProcessor& processor);

// The report items the processor's report follows: the options' report
// contents; null when the processor has no options (everything is shown with
// the defaults then).
const CReportItems* ProcessorReportItems(const CDataProcessor& processor);

// Report-item queries on the "Table" item of a table.
bool IsTableShown(const CDataProcessor& processor, const std::string& tableId);
// True when at least one bit of the flag is not among the hidden columns.
bool IsColumnShown(const CDataProcessor& processor, const std::string& tableId, int64_t flag);
int32_t GetTableRowCount(const CDataProcessor& processor, const std::string& tableId);
// The sort column; `fallback` when no report items are known.
int64_t GetTableSortColumn(const CDataProcessor& processor, const std::string& tableId, int64_t fallback);

// Sums and quotients of counters (byte counts of log lines, values read back
// from a cache file that may be damaged): neither may overflow. A sum beyond
// the range stops at its end rather than wrapping to a small or negative total.
inline int64_t AddCounter(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}
inline int64_t SubtractCounter(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
// a / b truncated toward zero; 0 for a zero divisor and for the one
// quotient that does not fit.
inline int64_t DivideCounter(int64_t a, int64_t b)
{
    if (b == 0 || (b == -1 && a == INT64_MIN))
        return 0;
    return a / b;
}

// One value of a per-table setting override map ("<table id>.<name>"); the
// default when the map or the entry is missing or not a number.
int64_t GetTableSetting(const CDataProcessor& processor, const std::string& tableId, const std::string& name,
                        int64_t defaultValue);

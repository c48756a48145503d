/*
 * Holds the constant table that ties the flags of value columns and General Statistics rows to
 * their texts, and answers lookups by flag. The functions all work on this one table, with columns
 * and statistics rows searched together. An unknown flag is no error: it gives null from the basic
 * lookup and an empty string from the text functions built on it.
 */
#include "settings/ValueColumns.h"

#include <array>

namespace {

// The array size is fixed by kValueColumnCount: a row too many does not compile, while a row too
// few leaves a value-initialised one at the end, so the count must change with the rows. The three
// texts of a row may differ in the unit: Total Time Taken has "(s)" only in the last, Average Time
// Taken has "(ms)" in the last two. "Failed Requests" and "Incomplete Requests" occur under two
// flags each, so a text does not identify a row.
constexpr std::array<ValueColumnInfo, kValueColumnCount> kValueColumns{{
    {ValueColumn::Country, "Country", "Country", "Country"},
    {ValueColumn::Hits, "Hits", "Hits", "Hits"},
    {ValueColumn::IncompleteRequests, "Incomplete Requests", "Incomplete Requests", "Incomplete Requests"},
    {ValueColumn::FailedRequests, "Failed Requests", "Failed Requests", "Failed Requests"},
    {ValueColumn::PageViews, "Page Views", "Page Views", "Page Views"},
    {ValueColumn::TotalTimeTaken, "Total Time Taken", "Total Time Taken", "Total Time Taken (s)"},
    {ValueColumn::AverageTimeTaken, "Average Time Taken", "Average Time Taken (ms)", "Average Time Taken (ms)"},
    {ValueColumn::TotalViewTime, "Total View Time", "Total View Time", "Total View Time (s)"},
    {ValueColumn::AverageViewTime, "Average View Time", "Average View Time", "Average View Time (s)"},
    {ValueColumn::Visitors, "Visitors", "Visitors", "Visitors"},
    {ValueColumn::VisitorShare, "% of Total Visitors", "% of Total Visitors", "% of Total Visitors"},
    {ValueColumn::TotalStayLength, "Total Stay Length", "Total Stay Length", "Total Stay Length (s)"},
    {ValueColumn::AverageVisitLength, "Average Visit Length", "Average Visit Length", "Average Visit Length (s)"},
    {ValueColumn::Bounces, "Bounces", "Bounces", "Bounces"},
    {ValueColumn::BounceRate, "Bounce Rate", "Bounce Rate", "Bounce Rate (%)"},
    {ValueColumn::Conversions, "Conversions", "Conversions", "Conversions"},
    {ValueColumn::ConversionRate, "Conversion Rate", "Conversion Rate", "Conversion Rate (%)"},
    // Two internal sums from which Average Ranking is derived; never shown.
    {ValueColumn::RankSum, "", "", ""},
    {ValueColumn::RankCount, "", "", ""},
    {ValueColumn::AverageRanking, "Average Ranking", "Average Ranking", "Average Ranking"},
    {ValueColumn::Bandwidth, "Bandwidth", "Bandwidth (KB)", "Bandwidth (KB)"},
    // General Statistics rows.
    {SummaryRow::TotalHits, "Total Hits", "Total Hits", "Total Hits"},
    {SummaryRow::VisitorHits, "Visitor Hits", "Visitor Hits", "Visitor Hits"},
    {SummaryRow::SpiderHits, "Spider Hits", "Spider Hits", "Spider Hits"},
    {SummaryRow::AverageHitsPerDay, "Average Hits per Day", "Average Hits per Day", "Average Hits per Day"},
    {SummaryRow::AverageHitsPerVisitor, "Average Hits per Visitor", "Average Hits per Visitor", "Average Hits per Visitor"},
    {SummaryRow::CachedRequests, "Cached Requests", "Cached Requests", "Cached Requests"},
    {SummaryRow::FailedRequests, "Failed Requests", "Failed Requests", "Failed Requests"},
    {SummaryRow::IncompleteRequests, "Incomplete Requests", "Incomplete Requests", "Incomplete Requests"},
    {SummaryRow::TotalPageViews, "Total Page Views", "Total Page Views", "Total Page Views"},
    {SummaryRow::AveragePageViewsPerDay, "Average Page Views per Day", "Average Page Views per Day",
     "Average Page Views per Day"},
    {SummaryRow::AveragePageViewsPerVisitor, "Average Page Views per Visitor", "Average Page Views per Visitor",
     "Average Page Views per Visitor"},
    {SummaryRow::TotalVisitors, "Total Visitors", "Total Visitors", "Total Visitors"},
    {SummaryRow::AverageVisitorsPerDay, "Average Visitors per Day", "Average Visitors per Day",
     "Average Visitors per Day"},
    {SummaryRow::TotalUniqueIPs, "Total Unique IPs", "Total Unique IPs", "Total Unique IPs"},
    {SummaryRow::TotalBandwidth, "Total Bandwidth", "Total Bandwidth", "Total Bandwidth"},
    {SummaryRow::VisitorBandwidth, "Visitor Bandwidth", "Visitor Bandwidth", "Visitor Bandwidth"},
    {SummaryRow::SpiderBandwidth, "Spider Bandwidth", "Spider Bandwidth", "Spider Bandwidth"},
    {SummaryRow::AverageBandwidthPerDay, "Average Bandwidth per Day", "Average Bandwidth per Day",
     "Average Bandwidth per Day"},
    {SummaryRow::AverageBandwidthPerHit, "Average Bandwidth per Hit", "Average Bandwidth per Hit",
     "Average Bandwidth per Hit"},
    {SummaryRow::AverageBandwidthPerVisitor, "Average Bandwidth per Visitor", "Average Bandwidth per Visitor",
     "Average Bandwidth per Visitor"},
}};

}  // namespace

// Gives a view of the table, not a copy; it stays valid for the whole run. A caller that lists
// columns also meets the statistics rows and the two internal sums with empty texts, and has to
// pass over those it does not want.
std::span<const ValueColumnInfo, kValueColumnCount> ValueColumns() {
    return std::span<const ValueColumnInfo, kValueColumnCount>(kValueColumns);
}

// The pointer leads into the constant table and must not be freed.
const ValueColumnInfo* FindValueColumn(int64_t flag) {
    for (const ValueColumnInfo& column : kValueColumns) {
        // Compares the whole value, unlike CountValueColumns: a mask of several flags finds
        // nothing unless a row holds exactly that value.
        if (column.flag == flag) return &column;
    }
    return nullptr;
}

// Counts table rows, not the bits of the mask. Bits that no row has add nothing, and a mask of 0
// gives 0.
int CountValueColumns(int64_t mask) {
    int count = 0;
    for (const ValueColumnInfo& column : kValueColumns) {
        // One shared bit is enough: a row with flag 4 counts for the mask 6 (4 & 6 is 4) but not
        // for 3 (4 & 3 is 0). RankSum and RankCount count as well when the mask has their bits,
        // although they have no text to show.
        if ((column.flag & mask) != 0) ++count;
    }
    return count;
}

// An empty result has two meanings: the flag is not in the table, or it is one of the internal
// sums, whose texts are empty. A caller that must tell them apart needs FindValueColumn.
std::string ValueColumnName(int64_t flag, bool longForm) {
    const ValueColumnInfo* column = FindValueColumn(flag);
    if (column == nullptr) return std::string();
    return longForm ? column->longName : column->name;
}

// Knows nothing of the table being shown: Visitors gives "Visitors" here, whereas
// GetValueColumnLabel turns it into "Visits" for user names.
std::string ValueColumnHeader(int64_t flag) {
    const ValueColumnInfo* column = FindValueColumn(flag);
    return column == nullptr ? std::string() : std::string(column->header);
}

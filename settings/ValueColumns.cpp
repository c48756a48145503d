#include "settings/ValueColumns.h"

#include <array>

namespace {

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
    {0x400000LL, "Total Hits", "Total Hits", "Total Hits"},
    {0x800000LL, "Visitor Hits", "Visitor Hits", "Visitor Hits"},
    {0x1000000LL, "Spider Hits", "Spider Hits", "Spider Hits"},
    {0x2000000LL, "Average Hits per Day", "Average Hits per Day", "Average Hits per Day"},
    {0x4000000LL, "Average Hits per Visitor", "Average Hits per Visitor", "Average Hits per Visitor"},
    {0x8000000LL, "Cached Requests", "Cached Requests", "Cached Requests"},
    {0x10000000LL, "Failed Requests", "Failed Requests", "Failed Requests"},
    {0x20000000000LL, "Incomplete Requests", "Incomplete Requests", "Incomplete Requests"},
    {0x20000000LL, "Total Page Views", "Total Page Views", "Total Page Views"},
    {0x40000000LL, "Average Page Views per Day", "Average Page Views per Day",
     "Average Page Views per Day"},
    {0x80000000LL, "Average Page Views per Visitor", "Average Page Views per Visitor",
     "Average Page Views per Visitor"},
    {0x100000000LL, "Total Visitors", "Total Visitors", "Total Visitors"},
    {0x200000000LL, "Average Visitors per Day", "Average Visitors per Day",
     "Average Visitors per Day"},
    {0x400000000LL, "Total Unique IPs", "Total Unique IPs", "Total Unique IPs"},
    {0x800000000LL, "Total Bandwidth", "Total Bandwidth", "Total Bandwidth"},
    {0x1000000000LL, "Visitor Bandwidth", "Visitor Bandwidth", "Visitor Bandwidth"},
    {0x2000000000LL, "Spider Bandwidth", "Spider Bandwidth", "Spider Bandwidth"},
    {0x4000000000LL, "Average Bandwidth per Day", "Average Bandwidth per Day",
     "Average Bandwidth per Day"},
    {0x8000000000LL, "Average Bandwidth per Hit", "Average Bandwidth per Hit",
     "Average Bandwidth per Hit"},
    {0x10000000000LL, "Average Bandwidth per Visitor", "Average Bandwidth per Visitor",
     "Average Bandwidth per Visitor"},
}};

}  // namespace

std::span<const ValueColumnInfo, kValueColumnCount> ValueColumns() {
    return std::span<const ValueColumnInfo, kValueColumnCount>(kValueColumns);
}

const ValueColumnInfo* FindValueColumn(int64_t flag) {
    for (const ValueColumnInfo& column : kValueColumns) {
        if (column.flag == flag) return &column;
    }
    return nullptr;
}

int CountValueColumns(int64_t mask) {
    int count = 0;
    for (const ValueColumnInfo& column : kValueColumns) {
        if ((column.flag & mask) != 0) ++count;
    }
    return count;
}

std::string ValueColumnName(int64_t flag, bool longForm) {
    const ValueColumnInfo* column = FindValueColumn(flag);
    if (column == nullptr) return std::string();
    return longForm ? column->longName : column->name;
}

std::string ValueColumnHeader(int64_t flag) {
    const ValueColumnInfo* column = FindValueColumn(flag);
    return column == nullptr ? std::string() : std::string(column->header);
}

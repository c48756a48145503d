#pragma once
// The value columns of the statistics tables and the rows of General
// Statistics. Every number a report table can show is named by one 64-bit
// flag; table definitions, report items and processors all use these flags
// as masks, and this table gives their texts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct ValueColumnInfo {
    int64_t flag;
    const char* name;      // short name
    const char* longName;  // name with a unit where one applies
    const char* header;    // column header form
};

// Number of records in the table.
inline constexpr std::size_t kValueColumnCount = 41;

// The first records are also the value slots of the custom-table processor,
// in this order.
inline constexpr std::size_t kValueColumnSlotCount = 21;

// The flags of the value columns of the statistics tables, in the order of
// the custom-table processor's value slots.
namespace ValueColumn {
inline constexpr int64_t Country = 0x100LL;
inline constexpr int64_t Hits = 0x2LL;
inline constexpr int64_t IncompleteRequests = 0x40LL;
inline constexpr int64_t FailedRequests = 0x200LL;
inline constexpr int64_t PageViews = 0x4LL;
inline constexpr int64_t TotalTimeTaken = 0x8000LL;
inline constexpr int64_t AverageTimeTaken = 0x10000LL;
inline constexpr int64_t TotalViewTime = 0x2000LL;
inline constexpr int64_t AverageViewTime = 0x4000LL;
inline constexpr int64_t Visitors = 0x8LL;
inline constexpr int64_t VisitorShare = 0x80LL;
inline constexpr int64_t TotalStayLength = 0x1000LL;
inline constexpr int64_t AverageVisitLength = 0x20LL;
inline constexpr int64_t Bounces = 0x400LL;
inline constexpr int64_t BounceRate = 0x800LL;
inline constexpr int64_t Conversions = 0x20000LL;
inline constexpr int64_t ConversionRate = 0x40000LL;
inline constexpr int64_t RankSum = 0x80000LL;
inline constexpr int64_t RankCount = 0x100000LL;
inline constexpr int64_t AverageRanking = 0x200000LL;
inline constexpr int64_t Bandwidth = 0x10LL;
} // namespace ValueColumn

// Sets of value columns that the data kinds allow (see GetAllowedColumns).
namespace ValueColumn {
// What every hit can show.
inline constexpr int64_t HitColumns = Hits | PageViews | Visitors | Bandwidth | IncompleteRequests | FailedRequests;
inline constexpr int64_t TimeTakenColumns = TotalViewTime | AverageViewTime | TotalTimeTaken | AverageTimeTaken;
// What a whole visit can show.
inline constexpr int64_t VisitColumns =
    Visitors | AverageVisitLength | Bounces | BounceRate | TotalStayLength | Conversions | ConversionRate;
// The hit columns and the visit columns together.
inline constexpr int64_t HitAndVisitColumns = HitColumns | VisitColumns;
// The columns computed from others at report time.
inline constexpr int64_t DerivedColumns =
    AverageTimeTaken | AverageViewTime | AverageVisitLength | BounceRate | ConversionRate | AverageRanking;
} // namespace ValueColumn

// The rows of General Statistics, each a flag of the same 64-bit space, and
// the four groups they are shown in.
namespace SummaryRow {
inline constexpr int64_t TotalHits = 0x400000LL;
inline constexpr int64_t VisitorHits = 0x800000LL;
inline constexpr int64_t SpiderHits = 0x1000000LL;
inline constexpr int64_t AverageHitsPerDay = 0x2000000LL;
inline constexpr int64_t AverageHitsPerVisitor = 0x4000000LL;
inline constexpr int64_t CachedRequests = 0x8000000LL;
inline constexpr int64_t FailedRequests = 0x10000000LL;
inline constexpr int64_t IncompleteRequests = 0x20000000000LL;
inline constexpr int64_t TotalPageViews = 0x20000000LL;
inline constexpr int64_t AveragePageViewsPerDay = 0x40000000LL;
inline constexpr int64_t AveragePageViewsPerVisitor = 0x80000000LL;
inline constexpr int64_t TotalVisitors = 0x100000000LL;
inline constexpr int64_t AverageVisitorsPerDay = 0x200000000LL;
inline constexpr int64_t TotalUniqueIPs = 0x400000000LL;
inline constexpr int64_t TotalBandwidth = 0x800000000LL;
inline constexpr int64_t VisitorBandwidth = 0x1000000000LL;
inline constexpr int64_t SpiderBandwidth = 0x2000000000LL;
inline constexpr int64_t AverageBandwidthPerDay = 0x4000000000LL;
inline constexpr int64_t AverageBandwidthPerHit = 0x8000000000LL;
inline constexpr int64_t AverageBandwidthPerVisitor = 0x10000000000LL;

inline constexpr int64_t HitRows =
    TotalHits | VisitorHits | SpiderHits | AverageHitsPerDay | AverageHitsPerVisitor | CachedRequests | FailedRequests;
inline constexpr int64_t PageViewRows = TotalPageViews | AveragePageViewsPerDay | AveragePageViewsPerVisitor;
inline constexpr int64_t VisitorRows = TotalVisitors | AverageVisitorsPerDay | TotalUniqueIPs;
inline constexpr int64_t BandwidthRows = TotalBandwidth | VisitorBandwidth | SpiderBandwidth | AverageBandwidthPerDay |
                                         AverageBandwidthPerHit | AverageBandwidthPerVisitor;
} // namespace SummaryRow

// Mask of the General Statistics rows (Total Hits .. Average Bandwidth per
// Visitor). "Incomplete Requests" stands among those rows in the table but
// is not part of this mask.
inline constexpr int64_t kGeneralStatisticsRowsMask =
    SummaryRow::HitRows | SummaryRow::PageViewRows | SummaryRow::VisitorRows | SummaryRow::BandwidthRows;
static_assert(kGeneralStatisticsRowsMask == 0x1FFFFC00000LL);

// The whole table, in its binding order.
std::span<const ValueColumnInfo, kValueColumnCount> ValueColumns();

// The record whose flag equals the given flag exactly (both halves of the
// 64-bit value compared); null when no record has that flag, which includes
// any value with more than one bit set.
const ValueColumnInfo* FindValueColumn(int64_t flag);

// Number of records whose flag has a bit in common with the mask.
int CountValueColumns(int64_t mask);

// Long name (longForm true) or short name of a flag; "" for a flag that is
// not in the table.
std::string ValueColumnName(int64_t flag, bool longForm);

// Column header of a flag; "" for a flag that is not in the table.
std::string ValueColumnHeader(int64_t flag);

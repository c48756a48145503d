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

// Mask of the General Statistics rows (Total Hits .. Average Bandwidth per
// Visitor). 0x20000000000 "Incomplete Requests" stands among those rows in
// the table but is not part of this mask.
inline constexpr int64_t kGeneralStatisticsRowsMask = 0x1FFFFC00000LL;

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

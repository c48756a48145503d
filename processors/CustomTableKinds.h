#pragma once

// How the custom-table processor classifies the data kinds of its tables.

#include "settings/CustomReportTable.h"

#include <cstdint>

// The classes of a kind, read from its row of the data-kind table.

// One key per visit: the visitor referrer, search, entry, exit and path
// kinds, page views per visitor, search keywords and goals.
constexpr bool IsVisitLevelKind(int64_t kind)
{
    return DataKindOf(kind).level == KindLevel::Visit;
}

// Activity by date, hour of day, day of week, month, week and year.
constexpr bool IsTimeKind(int64_t kind)
{
    return DataKindOf(kind).level == KindLevel::Time;
}

// The period of a calendar kind: 1 date, 2 week, 3 month, 4 year; 0 for
// every other kind.
constexpr int PeriodOfKind(int64_t kind)
{
    return DataKindOf(kind).period;
}

// Kinds the table's own rules may rewrite.
constexpr bool IsRuleKind(int64_t kind)
{
    return (DataKindOf(kind).traits & KindTrait::Rules) != 0;
}

// Kinds whose rule table may collect every matching result.
constexpr bool IsCollectAllKind(int64_t kind)
{
    return (DataKindOf(kind).traits & KindTrait::CollectAll) != 0;
}

// Kinds the one-value-per-visitor options apply to.
constexpr bool IsOneValueKind(int64_t kind)
{
    return DataKindOf(kind).visitorTotals == VisitorTotals::WhenOneValueOrAsked;
}

// Kinds of few, repetitive items, whose lists try the last item found first.
constexpr bool UsesLastFoundCache(int64_t kind)
{
    return (DataKindOf(kind).traits & KindTrait::LastFound) != 0;
}

// a / b rounded toward minus infinity (b > 0).
constexpr int64_t FloorDivide(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The UTC breakdown of a 64-bit time, valid for any year.
struct CivilDate {
    int64_t year = 1970;
    int month = 0;   // 0-11
    int day = 1;     // 1-31
    int weekday = 4; // 0 = Sunday
    int hour = 0;
};
CivilDate BreakDownUtc(int64_t time);
// Day number (days since 1970-01-01) of a UTC date; month 0-11.
int64_t UtcDayOf(int64_t year, int month, int day);

#pragma once

// How the custom-table processor classifies the data kinds of its tables.

#include "settings/CustomReportTable.h"

#include <cstdint>

// One key per visit: the visitor referrer, search, entry, exit and path
// kinds, page views per visitor, search keywords and goals.
constexpr bool IsVisitLevelKind(int64_t kind)
{
    return (kind >= DataKind::VisitorReferringUrl && kind <= DataKind::VisitorPath) ||
           kind == DataKind::VisitorSearchKeyword || kind == DataKind::Goal;
}

// Activity by date, hour of day, day of week, month, week and year.
constexpr bool IsTimeKind(int64_t kind)
{
    return kind == DataKind::ActivityByDate || kind == DataKind::ActivityByHourOfDay ||
           kind == DataKind::ActivityByDayOfWeek || kind == DataKind::ActivityByMonth ||
           kind == DataKind::ActivityByWeek || kind == DataKind::ActivityByYear;
}

// The period of a calendar kind: 1 date, 2 week, 3 month, 4 year; 0 for
// every other kind.
constexpr int PeriodOfKind(int64_t kind)
{
    return kind == DataKind::ActivityByDate    ? 1
           : kind == DataKind::ActivityByWeek  ? 2
           : kind == DataKind::ActivityByMonth ? 3
           : kind == DataKind::ActivityByYear  ? 4
                                               : 0;
}

// Kinds whose keys are page paths.
constexpr bool IsPageKind(int64_t kind)
{
    return kind == DataKind::FileName || kind == DataKind::VisitorEntryPage || kind == DataKind::VisitorExitPage ||
           kind == DataKind::VisitorPath;
}

constexpr bool IsSingleBit(int64_t kind)
{
    return kind > 0 && (kind & (kind - 1)) == 0;
}

// Kinds the table's own rules may rewrite.
constexpr bool IsRuleKind(int64_t kind)
{
    return IsSingleBit(kind) && (kind & DataKind::RuleKinds) != 0;
}

// Kinds whose rule table may collect every matching result.
constexpr bool IsCollectAllKind(int64_t kind)
{
    return kind == DataKind::UserAgent || kind == DataKind::QueryParameterValue;
}

// Kinds the one-value-per-visitor options apply to.
constexpr bool IsOneValueKind(int64_t kind)
{
    return IsSingleBit(kind) && (kind & DataKind::OneHitValueKinds) != 0;
}

// Kinds of few, repetitive items, whose lists try the last item found first.
constexpr bool UsesLastFoundCache(int64_t kind)
{
    if (!IsSingleBit(kind))
        return false;
    if (kind <= 0x10 || (kind >= 0x100 && kind <= 0x20000))
        return true;
    if (kind >= DataKind::ActivityByDate && kind <= DataKind::ActivityByMonth)
        return true;
    return kind >= DataKind::ActivityByWeek && kind <= DataKind::DeviceType;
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

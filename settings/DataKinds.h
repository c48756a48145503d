#pragma once
// Data kinds: what the rows of a report table are keyed by. Each kind is one
// bit of a 64-bit value and has one row in the table below, which says all
// the settings and the processors need to know of it: its name and column
// header, whether its key is taken per hit, per visit or from the time, its
// calendar period, the value columns and group kinds it allows and the
// options that apply to it. The processors keep a table of their own in the
// same order for the key and text functions of each kind.

#include "settings/ValueColumns.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

// One bit each.
namespace DataKind {
inline constexpr int64_t None = 0x0;
inline constexpr int64_t Host = 0x1;
inline constexpr int64_t Country = 0x2;
inline constexpr int64_t State = 0x4;
inline constexpr int64_t City = 0x8;
inline constexpr int64_t Organization = 0x10;
inline constexpr int64_t FileName = 0x20;
inline constexpr int64_t FileNameWithQuery = 0x40;
inline constexpr int64_t Query = 0x80;
inline constexpr int64_t UserName = 0x100;
inline constexpr int64_t Browser = 0x200;
inline constexpr int64_t OperatingSystem = 0x400;
inline constexpr int64_t Spider = 0x800;
inline constexpr int64_t UserAgent = 0x1000;
inline constexpr int64_t VirtualDomain = 0x2000;
inline constexpr int64_t StatusCode = 0x4000;
inline constexpr int64_t FileType = 0x8000;
inline constexpr int64_t Directory = 0x10000;
inline constexpr int64_t TopLevelDomain = 0x20000;
inline constexpr int64_t VisitorReferringUrl = 0x1000000;
inline constexpr int64_t VisitorReferringSite = 0x2000000;
inline constexpr int64_t VisitorSearchEngine = 0x4000000;
inline constexpr int64_t VisitorSearchPhrase = 0x8000000;
inline constexpr int64_t VisitorEntryPage = 0x10000000;
inline constexpr int64_t VisitorExitPage = 0x20000000;
inline constexpr int64_t PageViewsPerVisitor = 0x40000000;
inline constexpr int64_t VisitorPath = 0x80000000LL;
inline constexpr int64_t ActivityByDate = 0x100000000LL;
inline constexpr int64_t ActivityByHourOfDay = 0x200000000LL;
inline constexpr int64_t ActivityByDayOfWeek = 0x400000000LL;
inline constexpr int64_t ActivityByMonth = 0x800000000LL;
inline constexpr int64_t VisitorSearchKeyword = 0x1000000000LL;
inline constexpr int64_t ReferringUrl = 0x2000000000LL;
inline constexpr int64_t ReferringSite = 0x4000000000LL;
inline constexpr int64_t QueryParameterValue = 0x8000000000LL;
inline constexpr int64_t Goal = 0x10000000000LL;
inline constexpr int64_t ActivityByWeek = 0x20000000000LL;
inline constexpr int64_t ActivityByYear = 0x40000000000LL;
inline constexpr int64_t Server = 0x80000000000LL;
inline constexpr int64_t WindowsErrorCode = 0x100000000000LL;
inline constexpr int64_t Port = 0x200000000000LL;
inline constexpr int64_t DeviceType = 0x400000000000LL;
}  // namespace DataKind

// Where a kind's key comes from.
enum class KindLevel : uint8_t {
    None,   // no kind
    Hit,    // taken per hit
    Visit,  // taken once per visit
    Time,   // the time of a hit, or of a visit when the other side is visit-level
};

// When a total of the visitor columns (Visitors, % of Total Visitors) over
// all rows means something: a visitor is counted once per row, so for kinds
// a visitor may have several values of the sum counts some twice.
enum class VisitorTotals : uint8_t {
    Never,
    Always,                // one value per visitor
    WhenAsked,             // MainAlwaysShowVisitorTotals
    WhenOneValueOrAsked,   // and MainOneHitValuePerVisitor, which applies to these kinds
};

// Options and treatments that apply to some kinds (DataKindInfo::traits).
namespace KindTrait {
inline constexpr uint8_t Rules = 0x1;            // the table's rule sets may rewrite the keys
inline constexpr uint8_t CollectAll = 0x2;       // a rule set may collect every matching result
inline constexpr uint8_t LastFound = 0x4;        // few, repetitive items: lists try the last found first
inline constexpr uint8_t Referrer = 0x8;         // the referrer options apply
inline constexpr uint8_t FileNamesOnly = 0x10;   // "show file names only" applies
inline constexpr uint8_t RequestColumn = 0x20;   // the request/referrer column applies (error codes)
}  // namespace KindTrait

struct DataKindInfo {
    int64_t flag;
    const char* name;    // shown in editors
    const char* header;  // default header of a table's first column
    KindLevel level;
    int8_t period;          // calendar period: 1 date, 2 week, 3 month, 4 year; 0 none
    int64_t columns;        // value columns a table keyed by the kind may show
    int64_t notAsGroup;     // kinds a table keyed by the kind may not be grouped by
    VisitorTotals visitorTotals;
    uint8_t traits;         // KindTrait bits
};

inline constexpr std::size_t kDataKindCount = 42;  // "None" first

namespace DataKindRows {
using namespace DataKind;
using namespace KindTrait;
using namespace ValueColumn;
using L = KindLevel;
using V = VisitorTotals;
// Column sets of the kinds.
inline constexpr int64_t kPlain = HitColumns;
inline constexpr int64_t kAgents = HitColumns | VisitorShare;
inline constexpr int64_t kFiles = HitColumns | TimeTakenColumns;
inline constexpr int64_t kPlaces = HitAndVisitColumns;
inline constexpr int64_t kCountries = HitAndVisitColumns | VisitorShare;
inline constexpr int64_t kHosts = HitAndVisitColumns | ValueColumn::Country;
inline constexpr int64_t kReferrers = VisitColumns;
inline constexpr int64_t kPages = VisitColumns | VisitorShare;
inline constexpr int64_t kTimes = HitAndVisitColumns;

// The rows in their fixed order; "Visitor referring site" follows "Visitor path".
inline constexpr std::array<DataKindInfo, kDataKindCount> kTable{{
    // flag, name, header, level, period, columns, not as group kinds, visitor totals, traits
    {None, "None", "", L::None, 0, kPlain, Goal, V::Never, 0},
    {Host, "Host", "Host", L::Hit, 0, kHosts, Goal | Host, V::Always, Rules | LastFound},
    {DataKind::Country, "Country", "Country", L::Hit, 0, kCountries, Goal | DataKind::Country, V::Always, LastFound},
    {State, "State", "State", L::Hit, 0, kPlaces, Goal | State, V::Always, LastFound},
    {City, "City", "City", L::Hit, 0, kPlaces, Goal | City, V::Always, LastFound},
    {Organization, "Organization", "Organization", L::Hit, 0, kHosts, Goal | Organization, V::Always, LastFound},
    {FileName, "File name", "File", L::Hit, 0, kFiles, Goal | FileName | FileNameWithQuery, V::WhenAsked,
     Rules | FileNamesOnly},
    {FileNameWithQuery, "File name with query", "File", L::Hit, 0, kFiles, Goal | FileNameWithQuery, V::WhenAsked,
     Rules | FileNamesOnly},
    {Query, "Query", "Query", L::Hit, 0, kFiles, Goal | FileNameWithQuery | Query, V::WhenAsked, Rules},
    {UserName, "User name", "User Name", L::Hit, 0, kPlain, Goal | UserName, V::WhenOneValueOrAsked,
     Rules | LastFound},
    {Browser, "Browser", "Browser", L::Hit, 0, kAgents, Goal | Spider, V::WhenOneValueOrAsked, LastFound},
    {OperatingSystem, "Operating system", "Operating System", L::Hit, 0, kAgents, Goal | OperatingSystem | Spider,
     V::WhenOneValueOrAsked, LastFound},
    {Spider, "Spider", "Spider", L::Hit, 0, kPlain, Goal | Spider | Browser | OperatingSystem | DeviceType,
     V::WhenAsked, LastFound},
    {UserAgent, "User agent", "User Agent", L::Hit, 0, kAgents, Goal, V::WhenOneValueOrAsked,
     Rules | CollectAll | LastFound},
    {VirtualDomain, "Virtual domain", "Virtual Domain", L::Hit, 0, kPlain, Goal | VirtualDomain, V::WhenAsked,
     Rules | LastFound},
    {StatusCode, "Status code", "Code", L::Hit, 0, kPlain, Goal | StatusCode, V::WhenAsked,
     LastFound | RequestColumn},
    {FileType, "File type", "File Type", L::Hit, 0, kPlain, Goal | FileType | FileName | FileNameWithQuery,
     V::WhenAsked, LastFound},
    {Directory, "Directory", "Directory", L::Hit, 0, kPlain, Goal | Directory | FileName | FileNameWithQuery,
     V::WhenAsked, Rules | LastFound | FileNamesOnly},
    {TopLevelDomain, "Top-level domain", "Domain", L::Hit, 0, kCountries, Goal | TopLevelDomain, V::Always,
     LastFound},
    {VisitorReferringUrl, "Visitor referring URL", "URL", L::Visit, 0, kReferrers, Goal | VisitorReferringUrl,
     V::Always, Rules | Referrer},
    {VisitorSearchEngine, "Visitor search engine", "Search Engine", L::Visit, 0, kReferrers,
     Goal | VisitorSearchEngine, V::Always, 0},
    {VisitorSearchPhrase, "Visitor search phrase", "Phrase", L::Visit, 0, kReferrers | AverageRanking,
     Goal | VisitorSearchPhrase, V::Always, 0},
    {VisitorEntryPage, "Visitor entry page", "Page", L::Visit, 0, kPages, Goal | VisitorEntryPage, V::Always,
     Rules | FileNamesOnly},
    {VisitorExitPage, "Visitor exit page", "Page", L::Visit, 0, kPages, Goal | VisitorExitPage, V::Always,
     Rules | FileNamesOnly},
    {PageViewsPerVisitor, "Page views per visitor", "Page Views per Visitor", L::Visit, 0, kPages,
     Goal | PageViewsPerVisitor, V::Always, 0},
    {VisitorPath, "Visitor path", "Path", L::Visit, 0, kPages, Goal | VisitorPath, V::Always, 0},
    {VisitorReferringSite, "Visitor referring site", "Site", L::Visit, 0, kReferrers,
     Goal | VisitorReferringSite | VisitorReferringUrl, V::Always, Rules | Referrer},
    {ActivityByDate, "Activity by date", "Date", L::Time, 1, kTimes, ActivityByDate, V::Always, LastFound},
    {ActivityByHourOfDay, "Activity by hour of day", "Hour", L::Time, 0, kTimes, ActivityByHourOfDay, V::Always,
     LastFound},
    {ActivityByDayOfWeek, "Activity by day of week", "Day", L::Time, 0, kTimes, ActivityByDayOfWeek, V::Always,
     LastFound},
    {ActivityByMonth, "Activity by month", "Month", L::Time, 3, kTimes, ActivityByMonth, V::Always, LastFound},
    {VisitorSearchKeyword, "Visitor search keyword", "Keyword", L::Visit, 0, kReferrers,
     Goal | VisitorSearchKeyword, V::WhenOneValueOrAsked, 0},
    {ReferringUrl, "Referring URL", "URL", L::Hit, 0, kPlain, Goal | ReferringUrl, V::WhenOneValueOrAsked,
     Rules | Referrer},
    {ReferringSite, "Referring site", "Site", L::Hit, 0, kPlain, Goal | ReferringSite | ReferringUrl,
     V::WhenOneValueOrAsked, Rules | Referrer},
    {QueryParameterValue, "Query parameter value", "Value", L::Hit, 0, kAgents, Goal, V::WhenOneValueOrAsked,
     Rules | CollectAll},
    {Goal, "Goal", "Goal", L::Visit, 0, Visitors | Conversions | ConversionRate, Goal, V::Always, 0},
    {ActivityByWeek, "Activity by week", "Week", L::Time, 2, kTimes, ActivityByWeek, V::Always, LastFound},
    {ActivityByYear, "Activity by year", "Year", L::Time, 4, kTimes, ActivityByYear, V::Always, LastFound},
    {Server, "Server", "Server", L::Hit, 0, kPlain, Goal | Server, V::WhenAsked, Rules | LastFound},
    {WindowsErrorCode, "Windows error code", "Error", L::Hit, 0, kPlain, Goal | WindowsErrorCode, V::WhenAsked,
     LastFound | RequestColumn},
    {Port, "Port", "Port", L::Hit, 0, kPlain, Goal | Port, V::WhenAsked, LastFound},
    {DeviceType, "Device type", "Device Type", L::Hit, 0, kAgents, Goal | DeviceType | Spider,
     V::WhenOneValueOrAsked, LastFound},
}};

// What a value that is no kind of the table gets: no header, no columns.
inline constexpr DataKindInfo kUnknown{-1, "", "", L::None, 0, 0, Goal, V::Never, 0};

// The row of each bit, -1 for a bit that is no kind.
inline constexpr std::array<int8_t, 64> kRowOfBit = [] {
    std::array<int8_t, 64> rows{};
    rows.fill(-1);
    for (std::size_t i = 1; i < kTable.size(); ++i)
        rows[static_cast<std::size_t>(std::countr_zero(static_cast<uint64_t>(kTable[i].flag)))] =
            static_cast<int8_t>(i);
    return rows;
}();
}  // namespace DataKindRows

// The row number of a kind (0 for None), -1 for a value that is no kind.
constexpr int DataKindRow(int64_t kind) {
    if (kind == 0) return 0;
    const uint64_t bits = static_cast<uint64_t>(kind);
    // Not std::has_single_bit: without a popcount instruction in the target
    // it becomes a library call, and this runs for keys on the hot path.
    if ((bits & (bits - 1)) != 0) return -1;
    return DataKindRows::kRowOfBit[static_cast<std::size_t>(std::countr_zero(bits))];
}

// The row of a kind; a row with no header, level or columns for a value that
// is no kind.
constexpr const DataKindInfo& DataKindOf(int64_t kind) {
    const int row = DataKindRow(kind);
    return row < 0 ? DataKindRows::kUnknown : DataKindRows::kTable[static_cast<std::size_t>(row)];
}

// The data-kind rows in their fixed order.
constexpr std::span<const DataKindInfo, kDataKindCount> DataKinds() {
    return std::span<const DataKindInfo, kDataKindCount>(DataKindRows::kTable);
}

// The kinds whose rows have any of the trait bits.
constexpr int64_t KindsWithTraits(uint8_t traits) {
    int64_t kinds = 0;
    for (const DataKindInfo& row : DataKindRows::kTable)
        if ((row.traits & traits) != 0) kinds |= row.flag;
    return kinds;
}

// The kinds whose rows allow visitor totals as given.
constexpr int64_t KindsWithVisitorTotals(VisitorTotals first, VisitorTotals second) {
    int64_t kinds = 0;
    for (const DataKindInfo& row : DataKindRows::kTable)
        if (row.visitorTotals == first || row.visitorTotals == second) kinds |= row.flag;
    return kinds;
}

// The kinds of a level.
constexpr int64_t KindsOfLevel(KindLevel level) {
    int64_t kinds = 0;
    for (const DataKindInfo& row : DataKindRows::kTable)
        if (row.level == level) kinds |= row.flag;
    return kinds;
}

// Masks of kinds, as the options that a stored definition holds depend on them.
namespace DataKind {
// All 41 kinds together.
inline constexpr int64_t AllKinds = KindsOfLevel(KindLevel::Hit) | KindsOfLevel(KindLevel::Visit) |
                                    KindsOfLevel(KindLevel::Time);
// Kinds whose keys may be rewritten by the rule sets.
inline constexpr int64_t RuleKinds = KindsWithTraits(KindTrait::Rules);
// Kinds that may count one value per visitor.
inline constexpr int64_t OneHitValueKinds =
    KindsWithVisitorTotals(VisitorTotals::WhenOneValueOrAsked, VisitorTotals::WhenOneValueOrAsked);
// Kinds for which visitor totals may be asked for.
inline constexpr int64_t HitLevelKinds =
    KindsWithVisitorTotals(VisitorTotals::WhenAsked, VisitorTotals::WhenOneValueOrAsked);
// Visitor and hit referrer kinds.
inline constexpr int64_t ReferrerKinds = KindsWithTraits(KindTrait::Referrer);
inline constexpr int64_t VisitorReferrerKinds = ReferrerKinds & KindsOfLevel(KindLevel::Visit);
// Kinds that name files or pages.
inline constexpr int64_t FileNameKinds = KindsWithTraits(KindTrait::FileNamesOnly);
// Status code and Windows error code.
inline constexpr int64_t ErrorCodeKinds = KindsWithTraits(KindTrait::RequestColumn);
}  // namespace DataKind

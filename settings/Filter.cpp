/*
 * Names, copies, compares and describes filters, where a filter is either a single condition or a
 * group holding further filters in Criteria. Copying, resetting and describing recurse through
 * those criteria. The agent and geo caches are working state and not part of a filter's value:
 * copying and comparison pass over them, and ResetState clears them. A new setting therefore has
 * to be added to both CopyFrom and operator==.
 */
#include "settings/Filter.h"

#include <array>

namespace {

struct KindName {
    const char* name;
    const char* longName;  // null for hit-level kinds
};

// Indexed by the kind's number, so the rows must stay in the order of the kind values. A missing
// row would leave a null name, which cannot be turned into a std::string.
constexpr std::array<KindName, kLastFilterKind + 1> kKindNames{{
    {"Host", nullptr},
    {"File", nullptr},
    {"Referrer", nullptr},
    {"Status Code", nullptr},
    {"OS", nullptr},
    {"Browser", nullptr},
    {"Day of Week", nullptr},
    {"Hour of Day", nullptr},
    {"File", "Visitors by File"},
    {"Referrer", "Visitors by Referrer"},
    {"Entry Page", "Visitors by Entry Page"},
    {"Exit Page", "Visitors by Exit Page"},
    {"Virtual Domain", nullptr},
    {"Method", nullptr},
    {"Authenticated User", nullptr},
    {"Spider", nullptr},
    {"Query", nullptr},
    {"Country", nullptr},
    {"Search Engine", "Visitors by Search Engine"},
    {"State", nullptr},
    {"City", nullptr},
    {"Organization", nullptr},
    {"User Agent", nullptr},
    {"Search Engine Name", "Visitors by Search Engine Name"},
    {"Search Phrase", "Visitors by Search Phrase"},
    {"Device Type", nullptr},
    {"Port", nullptr},
    {"Time Taken", nullptr},
    {"Server", nullptr},
}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// An empty text counts as blank too, as the loop then finds nothing to object to.
bool IsBlankText(const std::string& text) {
    for (char c : text) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

// Any type other than kFilterExclude reads as an include.
const char* IncludeWord(int filterType) {
    return filterType == kFilterExclude ? "Exclude - " : "Include - ";
}

}  // namespace

// The seven kinds listed here correspond to the rows of kKindNames that have a long name; a new
// visitor kind needs both.
bool IsVisitorFilterKind(int kind) {
    switch (kind) {
        case FilterKindVisitorFile:
        case FilterKindVisitorReferrer:
        case FilterKindEntryPage:
        case FilterKindExitPage:
        case FilterKindSearchEngine:
        case FilterKindSearchEngineName:
        case FilterKindSearchPhrase:
            return true;
        default:
            return false;
    }
}

std::string GetFilterKindName(int kind, bool longName) {
    // Guards the table access, since the kind is a plain int. An unknown kind gives an empty name.
    if (kind < 0 || kind > kLastFilterKind) return std::string();
    const KindName& entry = kKindNames[static_cast<std::size_t>(kind)];
    // Hit-level kinds have no long name and fall through to the short one.
    if (longName && entry.longName != nullptr) return entry.longName;
    return entry.name;
}

// The caches start out empty, whatever the source has gathered in its own.
CFilter::CFilter(const CFilter& other) { CopyFrom(other); }

CFilter& CFilter::operator=(const CFilter& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

void CFilter::CopyFrom(const CFilter& other) {
    if (this == &other) return;
    Filter = other.Filter;
    FilterType = other.FilterType;
    FilterCriteria = other.FilterCriteria;
    Mask = other.Mask;
    FilterName = other.FilterName;
    Enabled = other.Enabled;
    CaseSensitive = other.CaseSensitive;
    IncludeQuery = other.IncludeQuery;
    IncludeVersion = other.IncludeVersion;
    SearchResultType = other.SearchResultType;
    // Each criterion is copied by its own CopyFrom, so nested groups are copied in full depth.
    CopyFilterElements(Criteria, other.Criteria, other.Criteria.size());
}

bool CFilter::operator==(const CFilter& other) const {
    return Filter == other.Filter && FilterType == other.FilterType &&
           FilterCriteria == other.FilterCriteria && Mask == other.Mask &&
           FilterName == other.FilterName && Enabled == other.Enabled &&
           CaseSensitive == other.CaseSensitive && IncludeQuery == other.IncludeQuery &&
           IncludeVersion == other.IncludeVersion && SearchResultType == other.SearchResultType &&
           Criteria == other.Criteria;
}

void CFilter::ResetState() {
    agentCache = AgentCache();
    geoCache = GeoCache();
    // Criteria have caches of their own, so clearing just the group's would leave old results
    // below it.
    for (CFilter& criterion : Criteria) criterion.ResetState();
}

std::string CFilter::GetDescription(bool longNames) const {
    if (!IsGroup()) {
        std::string text;
        // A visitor file filter reads "Include - Visitors by File: /a.htm" with long names and
        // "File: /a.htm" without.
        if (longNames) text = IncludeWord(FilterType);
        text += GetFilterKindName(Filter, longNames);
        text += ": ";
        text += Mask;
        return text;
    }
    // A name given by the user replaces the whole description, with no Include or Exclude in front
    // even for long names.
    if (!IsBlankText(FilterName)) return FilterName;
    std::string joined;
    bool first = true;
    for (const CFilter& criterion : Criteria) {
        // Disabled criteria are left out; if all are disabled, the joined part stays empty.
        if (!criterion.Enabled) continue;
        if (!first) joined += " AND ";
        first = false;
        // Short names are used inside a group, so the prefix appears once at the front: "Include -
        // Visitors by File: /a.htm AND Country: Norway".
        joined += criterion.GetDescription(false);
    }
    std::string text;
    if (longNames) text = IncludeWord(FilterType);
    // Added for short names as well, since the single criteria do not show that the group works on
    // visitors.
    if (FilterCriteria == kFilterMultipleVisitors) text += "Visitors by ";
    text += joined;
    return text;
}

void CopyFilterElements(std::vector<CFilter>& destination, const std::vector<CFilter>& source,
                        std::size_t count) {
    // A count beyond the source is cut to its size, so asking for 5 of 3 elements copies 3.
    if (count > source.size()) count = source.size();
    // Surplus elements of the destination are removed. Those that remain are overwritten in place
    // and keep their caches, which CopyFrom does not touch.
    destination.resize(count);
    for (std::size_t i = 0; i < count; ++i) destination[i].CopyFrom(source[i]);
}

#pragma once
// One include or exclude filter: either a single criterion (a kind such as
// Host, File or Country with a mask) or a group of criteria that must all hold
// for one hit or for one visitor. Profiles and report table definitions hold
// arrays of them; the evaluation against hits and visits lives with the
// analysis engine and uses the caches at the end of the record.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CIniFile;
class COptions;
struct LogHit;
class PackedHitRecord;
struct VisitRecord;
class FilterEnvironment;
struct CachedHitFields;
struct CachedVisitFields;

// Kinds of a single criterion (CFilter::Filter).
enum FilterKind : int {
    FilterKindHost = 0,
    FilterKindFile = 1,
    FilterKindReferrer = 2,
    FilterKindStatusCode = 3,
    FilterKindOS = 4,
    FilterKindBrowser = 5,
    FilterKindDayOfWeek = 6,
    FilterKindHourOfDay = 7,
    FilterKindVisitorFile = 8,
    FilterKindVisitorReferrer = 9,
    FilterKindEntryPage = 10,
    FilterKindExitPage = 11,
    FilterKindVirtualDomain = 12,
    FilterKindMethod = 13,
    FilterKindAuthenticatedUser = 14,
    FilterKindSpider = 15,
    FilterKindQuery = 16,
    FilterKindCountry = 17,
    FilterKindSearchEngine = 18,
    FilterKindState = 19,
    FilterKindCity = 20,
    FilterKindOrganization = 21,
    FilterKindUserAgent = 22,
    FilterKindSearchEngineName = 23,
    FilterKindSearchPhrase = 24,
    FilterKindDeviceType = 25,
    FilterKindPort = 26,
    FilterKindTimeTaken = 27,
    FilterKindServer = 28,
};
inline constexpr int kLastFilterKind = 28;

// FilterType
inline constexpr int kFilterInclude = 0;
inline constexpr int kFilterExclude = 1;

// FilterCriteria
inline constexpr int kFilterSingle = 0;
inline constexpr int kFilterMultipleHits = 1;
inline constexpr int kFilterMultipleVisitors = 2;

// Kinds that are decided per visitor (8-11, 18, 23, 24).
bool IsVisitorFilterKind(int kind);

// The name shown for a kind; with longName the visitor-level kinds give their
// long form ("Visitors by File"). "" for a kind outside 0-28.
std::string GetFilterKindName(int kind, bool longName);

class CFilter {
public:
    CFilter() = default;
    // Copies keep the saved fields and criteria only; the evaluation caches
    // of the copy start empty.
    CFilter(const CFilter& other);
    CFilter& operator=(const CFilter& other);
    CFilter(CFilter&&) noexcept = default;
    CFilter& operator=(CFilter&&) noexcept = default;
    ~CFilter() = default;

    void CopyFrom(const CFilter& other);

    // Saved fields in their order.
    int Filter = 0;
    int FilterType = kFilterInclude;
    int FilterCriteria = kFilterSingle;
    std::string Mask;
    std::string FilterName;
    bool Enabled = true;
    bool CaseSensitive = false;
    bool IncludeQuery = false;
    bool IncludeVersion = false;
    int SearchResultType = 0;
    std::vector<CFilter> Criteria;

    bool IsGroup() const { return FilterCriteria != kFilterSingle; }

    // Saved fields and criteria equal (the caches are not compared).
    bool operator==(const CFilter& other) const;

    // Writes the keys prefix + key + suffix into the section. The full form
    // writes CriteriaCount and every criterion; the short form only the
    // enabled criteria, numbered from 0 over the written ones.
    void Save(CIniFile& ini, const std::string& section, const std::string& prefix,
              const std::string& suffix, bool full) const;
    // Reads a filter saved by Save. The options resolve country aliases in
    // the mask of a Country filter; null leaves the mask as read.
    void Load(const CIniFile& ini, const std::string& section, const std::string& prefix,
              const std::string& suffix, const COptions* options);

    // Canonical form of a Country filter's mask: the known two-letter codes
    // of the mask, aliases resolved to their codes, each once, upper case.
    // Nothing changes for other filters, for the "%Empty%" keyword or without
    // options.
    void NormalizeCountryMask(const COptions* options);

    // Text for lists and editors.
    std::string GetDescription(bool longNames) const;

    // Clears the evaluation caches of this filter and of its criteria.
    void ResetState();

    // Evaluation against one record (defined with the analysis engine).
    bool MatchLogHit(const LogHit& hit, FilterEnvironment& env);
    bool MatchPackedHit(PackedHitRecord hit, FilterEnvironment& env);
    bool MatchCachedHit(const CachedVisitFields& visit, const CachedHitFields& hit,
                        FilterEnvironment& env, bool tableMode);
    bool MatchVisit(const VisitRecord& visit, FilterEnvironment& env);
    bool MatchCachedVisit(const CachedVisitFields& visit, std::span<const CachedHitFields> hits,
                          FilterEnvironment& env, bool tableMode);

    // Evaluation caches: the last user agent with its four rule-table results,
    // and the last IPv4 address given to the geolocation lookup with its four
    // result texts. Never saved or copied.
    struct AgentCache {
        bool valid = false;
        std::string userAgent;
        std::string results[4];
    };
    struct GeoCache {
        bool valid = false;
        uint32_t address = 0;
        std::string results[4];
    };
    AgentCache agentCache;
    GeoCache geoCache;

private:
    void LoadFields(const CIniFile& ini, const std::string& section, const std::string& prefix,
                    const std::string& suffix, const COptions* options, bool allowGroup);
};

// Copies count filters of source into destination, which is resized to count.
void CopyFilterElements(std::vector<CFilter>& destination, const std::vector<CFilter>& source,
                        std::size_t count);

#pragma once

// Evaluation of filters against hits and visits: live log hits, packed hits of
// open visits, finished visits, and hit and visit records read back from the
// analysis cache. One field adapter (FilterHitFields) carries the values of any
// of these sources, so a single per-kind switch decides every filter.
//
// What the evaluation needs of the profile and the options (rule tables,
// geolocation, search engines, ignore lists, file masks) it asks through
// FilterEnvironment.

#include "analysis/PackedHit.h"
#include "settings/Filter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct LogHit;
struct VisitRecord;

// The values of one hit as a filter sees them. Views only: the source must
// outlive the fields.
struct FilterHitFields {
    int64_t time = 0;
    std::string_view host;
    std::string_view url;
    std::string_view query;
    std::string_view referrer;
    std::string_view agent;
    std::string_view method;
    std::string_view user;
    std::string_view vhost;
    std::string_view server;
    int32_t status = 0;
    int32_t port = 0;
    int32_t hitClass = 0;
    uint32_t clientIPv4 = 0;
    int64_t timeTakenMs = 0;
    uint8_t spider = 0;
    uint8_t trackerSpider = 0;

    // Records of the cache hold their names already resolved; live hits leave
    // resolved false and the names are looked up.
    bool resolved = false;
    std::string_view osName;
    std::string_view browserName;
    std::string_view deviceName;
    std::string_view spiderName;
    std::string_view countryCode;
    std::string_view region;
    std::string_view city;
    std::string_view organization;

    static FilterHitFields From(const LogHit& hit);
    static FilterHitFields From(PackedHitRecord hit);
};

// A visit as the processors keep it in the analysis cache: the visitor's host
// and place, the visit referrer and its search engine. The engine text begins
// with '"' when the visit came from a paid search.
struct CachedVisitFields {
    std::string_view host;
    uint32_t clientIPv4 = 0;
    std::string_view countryCode;
    std::string_view region;
    std::string_view city;
    std::string_view organization;
    std::string_view referrer;
    std::string_view searchEngine;
    std::string_view searchPhrase;
    bool spider = false;
};

// A hit as the processors keep it in the analysis cache, names resolved. The
// host, address and place of a cached hit are those of its cached visit.
struct CachedHitFields {
    int64_t time = 0;
    std::string_view url;
    std::string_view query;
    std::string_view referrer;
    std::string_view agent;
    std::string_view method;
    std::string_view user;
    std::string_view vhost;
    std::string_view server;
    int32_t status = 0;
    int32_t port = 0;
    int32_t hitClass = 0;
    int64_t timeTakenMs = 0;
    bool spider = false;
    std::string_view osName;
    std::string_view browserName;
    std::string_view deviceName;
    std::string_view spiderName;
};

// The services of profile and options that filters use.
class FilterEnvironment {
public:
    virtual ~FilterEnvironment() = default;

    enum AgentTable { SpiderRules = 0, OperatingSystemRules = 1, BrowserRules = 2, DeviceTypeRules = 3 };
    struct Place {
        std::string countryCode;
        std::string region;
        std::string city;
        std::string organization;
    };

    // Spider visits count as visitors (the profile's setting, else the global one).
    virtual bool SpidersAsVisitors() const = 0;
    // The hit is on the global ignore lists.
    virtual bool IsHitIgnored(const FilterHitFields& hit) = 0;
    // File masks of the profile (macros, index page) against a path.
    virtual bool MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive,
                            bool includeQuery, std::string_view query, int hitClass) = 0;
    // The referrer with query and fragment cut as the options say, into out
    // (whose capacity is reused from hit to hit).
    virtual void StripReferrer(std::string_view referrer, std::string& out) = 0;
    // A user-agent rule table's classification; empty when none.
    virtual std::string LookupAgent(AgentTable table, std::string_view agent) = 0;
    // Geolocation of an address (empty texts when unknown).
    virtual void LookupPlace(uint32_t address, Place& place) = 0;
    // A country code of the domain list (lower case, two letters or fewer).
    virtual bool IsCountryCode(std::string_view code) = 0;
    // The lower-case code after the options' country aliases.
    virtual std::string ResolveCountryAlias(std::string_view code) = 0;
    // Engine name and phrase of a search referrer; false when the referrer is
    // no search engine or has no phrase.
    virtual bool FindSearch(std::string_view referrer, std::string& engine, std::string& phrase) = 0;
    // The visit arrived through a paid landing page.
    virtual bool IsPaidSearchVisit(const VisitRecord& visit, std::string_view engine) = 0;
    // A browser name with its version marker applied.
    virtual std::string ApplyVersionSep(std::string_view name, bool includeVersion) = 0;
    // The spider name of a tracker-detected prefetcher.
    virtual std::string MakePrefetcherName(std::string_view browserName) = 0;
};

// Filter levels.
bool IsHitLevelFilter(const CFilter& filter);
bool IsVisitLevelFilter(const CFilter& filter);

// The profile's decisions over its filter list.
bool PassesLogHitFilters(std::vector<CFilter>& filters, FilterEnvironment& env, const LogHit& hit);
bool PassesPackedHitFilters(std::vector<CFilter>& filters, FilterEnvironment& env,
                            PackedHitRecord hit);
bool PassesVisitFilters(std::vector<CFilter>& filters, FilterEnvironment& env,
                        const VisitRecord& visit);

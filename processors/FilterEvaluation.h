#pragma once

// Evaluation of filters against hits and visits: live log hits, packed hits of
// open visits, finished visits, and hit and visit records read back from the
// analysis cache. One field adapter (FilterHitFields) carries the values of any
// of these sources, so a single per-kind switch decides every filter.
//
// What the evaluation needs of the profile and the options (rule tables,
// geolocation, search engines, ignore lists, file masks) it asks through
// FilterEnvironment.

#include "processors/FilterEnvironment.h"
#include "processors/PackedHit.h"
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

// Filter levels.
bool IsHitLevelFilter(const CFilter& filter);
bool IsVisitLevelFilter(const CFilter& filter);

// The profile's decisions over its filter list.
bool PassesLogHitFilters(std::vector<CFilter>& filters, FilterEnvironment& env, const LogHit& hit);
bool PassesPackedHitFilters(std::vector<CFilter>& filters, FilterEnvironment& env,
                            PackedHitRecord hit);
bool PassesVisitFilters(std::vector<CFilter>& filters, FilterEnvironment& env,
                        const VisitRecord& visit);

#pragma once

// What the analyzer needs of the analysed profile and of the global options,
// beyond the plain settings it copies at construction. A profile-backed
// implementation answers from CProfile and COptions; BasicAnalyzerEnvironment
// answers from its own fields (tests, benchmarks, the headless driver).

#include "analysis/FilterEvaluation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CAgentRuleTable;
class COptions;

// Settings of one run, copied from options and profile when the analyzer is built.
struct AnalyzerSettings {
    // Blank-separated extension lists.
    std::string imageExtensions = "gif jpg jpeg png";
    std::string downloadExtensions = "arc arj bin com dll exe gz pdf rar tar txt zip";
    std::string pageExtensions = "asp aspx cfm htm html jsp php shtm shtml";
    int32_t visitTimeoutMinutes = 30;
    bool adaptiveVisitClosing = false;
    bool spidersAsVisitors = false;
    bool trackingCode = false;
    // Limits of the open visits.
    int64_t visitMemoryLimit = 0x10000000;
    int32_t maxHitsPerVisit = 25000;

    // The global defaults of the options (the profile's own settings are
    // applied by the caller).
    static AnalyzerSettings FromOptions(const COptions& options);
};

class CAnalyzerEnvironment : public FilterEnvironment {
public:
    // The profile's filters, in list order.
    virtual std::vector<CFilter>& GetFilters() = 0;
    // Rewrites a request path in place as the profile normalises page URLs
    // (index file cut, a last segment without extension gets '/'); capacity
    // is the size of the array, NUL included.
    virtual void NormalizePageUrl(char* url, std::size_t capacity) = 0;
    // The path names the profile's tracking image.
    virtual bool IsTrackerImageRequest(std::string_view url) = 0;
};

// An environment that answers from its own fields. Rule tables are optional
// (none: no agent is classified); the other look-ups use the maps below.
class BasicAnalyzerEnvironment : public CAnalyzerEnvironment {
public:
    BasicAnalyzerEnvironment();
    ~BasicAnalyzerEnvironment() override;

    std::vector<CFilter> filters;
    bool spidersAsVisitors = false;
    // Index file names tried at the end of a path that ends in '/'.
    std::vector<std::string> indexFiles = {"index.html", "index.htm", "default.htm"};
    std::string trackerImage = "/nvl_tracker.gif";
    bool stripReferrerQuery = false;
    bool stripReferrerFragment = true;
    // Rule tables by FilterEnvironment::AgentTable; null entries classify nothing.
    CAgentRuleTable* agentTables[4] = {nullptr, nullptr, nullptr, nullptr};
    std::map<uint32_t, Place> places;
    std::set<std::string> countryCodes;
    std::map<std::string, std::string> countryAliases;
    // Hosts whose hits the ignore list drops (exact, lower case).
    std::set<std::string> ignoredHosts;
    struct SearchEngine {
        std::string hostMask;   // wildcard over the referrer's host
        std::string name;
        std::string parameter;  // query parameter that holds the phrase
    };
    std::vector<SearchEngine> searchEngines;
    // File masks of paid landing pages: a visit whose first page matches is paid.
    std::string paidLandingPages;

    std::vector<CFilter>& GetFilters() override { return filters; }
    void NormalizePageUrl(char* url, std::size_t capacity) override;
    bool IsTrackerImageRequest(std::string_view url) override;

    bool SpidersAsVisitors() const override { return spidersAsVisitors; }
    bool IsHitIgnored(const FilterHitFields& hit) override;
    bool MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive, bool includeQuery,
                    std::string_view query, int hitClass) override;
    std::string StripReferrer(std::string_view referrer) override;
    std::string LookupAgent(AgentTable table, std::string_view agent) override;
    void LookupPlace(uint32_t address, Place& place) override;
    bool IsCountryCode(std::string_view code) override;
    std::string ResolveCountryAlias(std::string_view code) override;
    bool FindSearch(std::string_view referrer, std::string& engine, std::string& phrase) override;
    bool IsPaidSearchVisit(const VisitRecord& visit) override;
    std::string ApplyVersionSep(std::string_view name, bool includeVersion) override;
    std::string MakePrefetcherName(std::string_view browserName) override;
};

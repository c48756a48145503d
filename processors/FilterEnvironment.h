#pragma once

// What the profile and the options answer about hits and visits (rule
// tables, geolocation, search engines, ignore lists, file masks). Filters ask
// it while they are evaluated, and processors ask it for the names they keep;
// the analysis implements it over the profile and the options.

#include <cstdint>
#include <string>
#include <string_view>

struct FilterHitFields;
struct VisitRecord;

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
    // The hit is on the global ignore lists. Only the host, its address and
    // the referrer of the fields are read (callers may leave the rest empty).
    virtual bool IsHitIgnored(const FilterHitFields& hit) = 0;
    // File masks of the profile (macros, index page) against a path.
    virtual bool MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive,
                            bool includeQuery, std::string_view query, int hitClass) = 0;
    // The referrer with query and fragment cut as the options say, into out
    // (whose capacity is reused from hit to hit).
    virtual void StripReferrer(std::string_view referrer, std::string& out) = 0;
    // A user-agent rule table's classification; empty when none.
    virtual std::string LookupAgent(AgentTable table, std::string_view agent) = 0;
    // LookupAgent's answer for an agent whose text has that number in a
    // round of the hit text numbering (see CHitTextNumbering), remembered by
    // number on the calling thread: an agent asked about again in the round
    // is neither hashed nor walked. Without a number (round 0 or
    // kNoTextNumber) it is LookupAgent.
    std::string LookupNumberedAgent(AgentTable table, std::string_view agent, uint32_t round, uint32_t number);
    // Geolocation of an address (empty texts when unknown).
    virtual void LookupPlace(uint32_t address, Place& place) = 0;
    // A country code of the domain list (lower case, two letters or fewer).
    virtual bool IsCountryCode(std::string_view code) = 0;
    // The lower-case code after the options' country aliases.
    virtual std::string ResolveCountryAlias(std::string_view code) = 0;
    // Engine name and phrase of a search referrer; false when the referrer is
    // no search engine or has no phrase.
    virtual bool FindSearch(std::string_view referrer, std::string& engine, std::string& phrase) = 0;
    // FindSearch's answer for a referrer whose text has that number in a
    // round of the hit text numbering, remembered by number on the calling
    // thread as LookupNumberedAgent does. Engine and phrase are set as
    // FindSearch sets them in empty texts.
    bool FindNumberedSearch(std::string_view referrer, uint32_t round, uint32_t number, std::string& engine,
                            std::string& phrase);
    // The visit arrived through a paid landing page.
    virtual bool IsPaidSearchVisit(const VisitRecord& visit, std::string_view engine) = 0;
    // How the visit came from a search engine: 0 not through the profile's
    // landing pages, 1 organic for that engine, 2 paid.
    virtual int MatchLandingPages(const VisitRecord& visit, std::string_view engine)
    {
        return IsPaidSearchVisit(visit, engine) ? 2 : 0;
    }
    // The visit reached the named goal of the profile (any goal when the name
    // is empty); an environment without a profile knows no goals.
    virtual bool IsGoalReachedInVisit(const VisitRecord& /*visit*/, std::string_view /*goalName*/) { return false; }
    // A browser name with its version marker applied.
    virtual std::string ApplyVersionSep(std::string_view name, bool includeVersion) = 0;
    // The spider name of a tracker-detected prefetcher.
    virtual std::string MakePrefetcherName(std::string_view browserName) = 0;

private:
    static uint64_t NewAnswerOwner();
    // Tells this environment's remembered answers from another's.
    uint64_t m_answerOwner = NewAnswerOwner();
};

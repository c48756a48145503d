/*
 * Checks which hits and visits the profile filters let through. Small builders make filters and
 * visits, and a fixture supplies an environment with one rule or entry of each sort, so that every
 * expected match can be traced to a line of its setup. Hits are tested in live, packed and cached
 * form and visits in live and cached form, since the same filter has to work on each of them. The
 * last test replaces the made-up environment with one built from a real profile, to see how paid
 * search is decided there.
 */
#include "processors/FilterEvaluation.h"

#include "EngineTestUtil.h"
#include "analysis/AnalyzerEnvironment.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/UserMap.h"
#include "settings/AgentRules.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// A single criterion. An include filter unless told otherwise, with the flags for versions and
// queries left at their defaults.
CFilter F(int kind, const std::string& mask, int type = kFilterInclude)
{
    CFilter filter;
    filter.Filter = kind;
    filter.Mask = mask;
    filter.FilterType = type;
    return filter;
}

// A filter made of several criteria. The kind of group decides whether it is tested against hits
// or against whole visits.
CFilter Group(int criteria, std::vector<CFilter> members, int type = kFilterInclude)
{
    CFilter filter;
    filter.FilterCriteria = criteria;
    filter.FilterType = type;
    filter.Criteria = std::move(members);
    return filter;
}

// Takes its filter by value, so the one passed in stays enabled.
CFilter Disabled(CFilter filter)
{
    filter.Enabled = false;
    return filter;
}

struct FilterTest : ::testing::Test {
    BasicAnalyzerEnvironment env;
    // The environment keeps only pointers to these tables, so they have to live in the fixture
    // beside it.
    CAgentRuleTable spiders, systems, browsers, devices;

    FilterTest()
    {
        spiders.AddRuleLine("googlebot=Googlebot");
        systems.AddRuleLine("windows nt 10=Windows 10");
        // The marker splits name from version: a filter sees "Firefox" by default and "Firefox
        // 120" when it includes versions.
        browsers.AddRuleLine("firefox=Firefox%VersionSep%120");
        devices.AddRuleLine("mobile=Mobile Phone");
        env.agentTables[FilterEnvironment::SpiderRules] = &spiders;
        env.agentTables[FilterEnvironment::OperatingSystemRules] = &systems;
        env.agentTables[FilterEnvironment::BrowserRules] = &browsers;
        env.agentTables[FilterEnvironment::DeviceTypeRules] = &devices;
        env.countryCodes = {"de", "fr", "uk"};
        env.countryAliases = {{"uk", "gb"}};
        env.places[0x0505050A] = FilterEnvironment::Place{"uk", "England", "London", "Example Org"};
        env.searchEngines.push_back({"*.search.example", "Example Search", "q"});
        // Decides paid search in this fixture: a search visit that lands under /landing/ is paid,
        // any other is organic.
        env.paidLandingPages = "/landing/*";
    }

    // Tests one hit in both its forms and returns the result of the live one. A difference between
    // the two is reported here, so every case that uses this helper checks the packed form as
    // well.
    bool Passes(std::vector<CFilter> filters, const HitDraft& draft)
    {
        auto hit = MakeHit(draft);
        const bool live = PassesLogHitFilters(filters, env, *hit);
        // The packed form must decide the same way.
        PackedHit* packed = MakePackedHit(*hit);
        std::vector<CFilter> copy = filters;
        const bool packedResult = PassesPackedHitFilters(copy, env, packed->Record());
        // Freed only after the evaluation, because Record() gives access to data inside the packed
        // hit.
        FreePackedHit(packed);
        EXPECT_EQ(live, packedResult);
        return live;
    }
};

// A visit built from hit drafts (classes and statuses as given).
struct TestVisit {
    VisitRecord* visit = nullptr;
    // Needs at least one hit: the first one creates the visit and the rest are appended in order.
    // With an empty list there would be no visit to hold the referrer.
    TestVisit(const std::vector<HitDraft>& hits, const std::string& referrer)
    {
        for (const HitDraft& draft : hits) {
            auto hit = MakeHit(draft);
            if (!visit)
                visit = CUserMap::NewVisit(*hit);
            else
                CUserMap::AppendHit(*hit, visit, false);
        }
        // Set last, so the text given by the test stands whatever the first hit brought along.
        Set(visit->referrer, referrer);
    }
    ~TestVisit() { DeleteVisit(visit); }
};

// The visit tests use class 1 for pages, 2 for a download and 3 for an image; only class 1 is
// expected as an entry or exit page.
HitDraft Page(const std::string& url, int status = 200, int hitClass = 1)
{
    HitDraft draft;
    draft.url = url;
    draft.status = status;
    draft.hitClass = hitClass;
    return draft;
}

} // namespace

TEST_F(FilterTest, IncludeAndExcludeCombinations)
{
    HitDraft hit;
    hit.host = "client.example";
    hit.status = 404;
    // A hit group matches when all its enabled criteria hold, and one with no enabled criterion
    // matches nothing, so as an include it refuses the hit. Visitor filters are left out at this
    // level; otherwise the last two cases would refuse every hit before its visit is known.
    const struct {
        const char* name;
        std::vector<CFilter> filters;
        bool passes;
    } cases[] = {
        {"no filters", {}, true},
        {"exclude that does not match", {F(FilterKindStatusCode, "5*", kFilterExclude)}, true},
        {"exclude that matches", {F(FilterKindStatusCode, "200 404", kFilterExclude)}, false},
        {"include that matches nothing", {F(FilterKindHost, "other.*")}, false},
        {"one of two includes", {F(FilterKindHost, "other.*"), F(FilterKindStatusCode, "4??")}, true},
        {"exclude after a matching include",
         {F(FilterKindStatusCode, "4??"), F(FilterKindHost, "*.example", kFilterExclude)}, false},
        {"disabled include", {Disabled(F(FilterKindHost, "other.*"))}, true},
        {"group of one hit, all hold",
         {Group(kFilterMultipleHits, {F(FilterKindHost, "*.example"), F(FilterKindStatusCode, "404")})}, true},
        {"group of one hit, one fails",
         {Group(kFilterMultipleHits, {F(FilterKindHost, "*.example"), F(FilterKindStatusCode, "200")})}, false},
        {"group whose criteria are all disabled",
         {Group(kFilterMultipleHits, {Disabled(F(FilterKindHost, "*"))})}, false},
        {"disabled criterion is skipped",
         {Group(kFilterMultipleHits, {F(FilterKindHost, "*"), Disabled(F(FilterKindStatusCode, "200"))})}, true},
        {"visitor filter is not tested per hit", {F(FilterKindVisitorFile, "/nothing")}, true},
        {"visitor group is not tested per hit", {Group(kFilterMultipleVisitors, {F(FilterKindVisitorFile, "/x")})},
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Passes(c.filters, hit), c.passes) << c.name;
}

TEST_F(FilterTest, HitKindsAgainstOneHit)
{
    HitDraft base;
    base.host = "client.example";
    // Set beside the host name so that one hit can match a host mask by its name and also by its
    // address.
    base.clientIPv4 = 0x0500000A;  // 10.0.0.5
    // Saturday, 13:00:05, which the cases for weekday and hour depend on.
    base.time = kSaturday + 13 * 3600 + 5;
    base.url = "/shop/item.html";
    base.query = "id=7&ref=ad";
    base.method = "POST";
    base.user = "Alice Smith";
    base.referrer = "http://ref.example/path?x=1#frag";
    base.agent = "Mozilla/5.0 (Windows NT 10.0) Firefox/120";
    // Masks with several words are lists in which one matching entry is enough, so "12 13" accepts
    // hour 13. Quotes keep an entry with a space together, as in the case of the quoted user.
    const struct {
        const char* name;
        CFilter filter;
        bool matches;
    } cases[] = {
        {"host by name", F(FilterKindHost, "*.EXAMPLE"), true},
        {"host by address", F(FilterKindHost, "10.0.0.*"), true},
        {"host by other address", F(FilterKindHost, "10.0.1.*"), false},
        {"file", F(FilterKindFile, "/shop/*"), true},
        {"file without leading slash", F(FilterKindFile, "shop/item.html"), true},
        {"file with query off", F(FilterKindFile, "/shop/item.html?id=7*"), false},
        {"referrer cut at its fragment", F(FilterKindReferrer, "http://ref.example/path?x=1"), true},
        {"day of week", F(FilterKindDayOfWeek, "Saturday Sunday"), true},
        {"day of week elsewhere", F(FilterKindDayOfWeek, "Monday"), false},
        {"hour of day", F(FilterKindHourOfDay, "12 13"), true},
        {"hour of day elsewhere", F(FilterKindHourOfDay, "1 3"), false},
        {"method contains", F(FilterKindMethod, "GET POST"), true},
        {"method is case-sensitive", F(FilterKindMethod, "post"), false},
        {"quoted user", F(FilterKindAuthenticatedUser, "bob \"alice smith\""), true},
        {"query parameter", F(FilterKindQuery, "ref=ad"), true},
        {"user agent pattern", F(FilterKindUserAgent, "*firefox*"), true},
        {"port", F(FilterKindPort, "80 443"), true},
        {"time taken", F(FilterKindTimeTaken, "0-10"), true},
        {"operating system", F(FilterKindOS, "Windows*"), true},
        {"browser without version", F(FilterKindBrowser, "Firefox"), true},
        {"browser version needs the flag", F(FilterKindBrowser, "Firefox 120"), false},
        {"device type of a desktop", F(FilterKindDeviceType, "Mobile Phone"), false},
        {"spider of a person", F(FilterKindSpider, "*"), false},
    };
    for (const auto& c : cases) {
        // Matching can store an agent result inside the filter, so it works on a copy and the
        // table of cases stays constant.
        CFilter filter = c.filter;
        auto hit = MakeHit(base);
        EXPECT_EQ(filter.MatchLogHit(*hit, env), c.matches) << c.name;
    }
    CFilter withVersion = F(FilterKindBrowser, "Firefox 120");
    withVersion.IncludeVersion = true;
    EXPECT_TRUE(withVersion.MatchLogHit(*MakeHit(base), env));
    // The same mask fails in the table above, where the query is not part of the tested text; here
    // "/shop/item.html" and "id=7&ref=ad" are joined by a question mark first.
    CFilter withQuery = F(FilterKindFile, "/shop/item.html?id=7*");
    withQuery.IncludeQuery = true;
    EXPECT_TRUE(withQuery.MatchLogHit(*MakeHit(base), env));

    HitDraft anonymous = base;
    anonymous.user = "";
    CFilter anyUser = F(FilterKindAuthenticatedUser, "*");
    // Even a lone star does not match a hit without a user, so this mask means "any user that
    // logged in".
    EXPECT_FALSE(anyUser.MatchLogHit(*MakeHit(anonymous), env));
}

TEST_F(FilterTest, SpiderNamesComeFromTheSpiderRules)
{
    HitDraft bot;
    bot.agent = "Googlebot/2.1";
    bot.spider = 1;
    CFilter spider = F(FilterKindSpider, "Google*");
    EXPECT_TRUE(spider.MatchLogHit(*MakeHit(bot), env));
    CFilter os = F(FilterKindOS, "*");  // a spider has no system: the empty text
    EXPECT_TRUE(os.MatchLogHit(*MakeHit(bot), env));
    CFilter device = F(FilterKindDeviceType, "*");
    // Unlike the operating system, the device type of a spider does not match even a lone star.
    EXPECT_FALSE(device.MatchLogHit(*MakeHit(bot), env));

    // Marked by the tracker but unknown to the rules: a prefetcher.
    HitDraft prefetch;
    prefetch.agent = "SomePrefetch";
    prefetch.spider = 1;
    auto hit = MakeHit(prefetch);
    // The mark of the tracker is what gives an agent without a rule the name Prefetcher; the
    // spider flag alone, as checked at the end, gives it no name.
    hit->trackerSpider = 1;
    CFilter prefetcher = F(FilterKindSpider, "Prefetcher");
    EXPECT_TRUE(prefetcher.MatchLogHit(*hit, env));
    hit->trackerSpider = 0;
    // A new filter, so that nothing the first one may have kept for this same agent can decide the
    // second match.
    CFilter again = F(FilterKindSpider, "Prefetcher");
    EXPECT_FALSE(again.MatchLogHit(*hit, env));
}

TEST_F(FilterTest, CountryFromGeolocationOrTheHostsDomain)
{
    const struct {
        const char* host;
        uint32_t address;
        const char* mask;
        bool matches;
    } cases[] = {
        {"shop.example.com", 0, "US", true},   // long domain: counts as us
        {"shop.example.de", 0, "DE FR", true},  // known code
        {"shop.example.xx", 0, "XX", false},    // unknown code
        {"1.2.3.4", 0, "US", false},            // an address gives none
        {"name", 0x0505050A, "GB", true},       // geolocation, then the alias
        {"name.de", 0x0505050A, "DE", false},   // geolocation wins over the domain
    };
    for (const auto& c : cases) {
        HitDraft draft;
        draft.host = c.host;
        draft.clientIPv4 = c.address;
        CFilter filter = F(FilterKindCountry, c.mask);
        EXPECT_EQ(filter.MatchLogHit(*MakeHit(draft), env), c.matches) << c.host << " " << c.mask;
    }
    HitDraft located;
    located.clientIPv4 = 0x0505050A;
    CFilter state = F(FilterKindState, "England Wales");
    CFilter city = F(FilterKindCity, "Paris London");
    // Without the inner quotes the mask would be read as two entries, Example and Org.
    CFilter org = F(FilterKindOrganization, "\"Example Org\"");
    EXPECT_TRUE(state.MatchLogHit(*MakeHit(located), env));
    EXPECT_TRUE(city.MatchLogHit(*MakeHit(located), env));
    EXPECT_TRUE(org.MatchLogHit(*MakeHit(located), env));
}

TEST_F(FilterTest, EntryAndExitPagesOfAVisit)
{
    // The visit begins with an image and ends with a download, so its entry and exit pages are
    // neither its first nor its last hit: /start.html and /end.html are the outermost pages of
    // class 1.
    TestVisit visit({Page("/img.gif", 200, 3), Page("/start.html"), Page("/broken.html", 404),
                     Page("/middle.html"), Page("/end.html"), Page("/dl.zip", 200, 2)},
                    "");
    const struct {
        CFilter filter;
        bool matches;
    } cases[] = {
        {F(FilterKindEntryPage, "/start.html"), true},
        {F(FilterKindEntryPage, "/img.gif"), false},
        {F(FilterKindExitPage, "/end.html"), true},
        {F(FilterKindExitPage, "/dl.zip"), false},
        {F(FilterKindVisitorFile, "/dl.zip"), true},
        {F(FilterKindVisitorFile, "/none"), false},
        {F(FilterKindHost, "*"), false},  // hit kinds never match a visit
    };
    for (const auto& c : cases) {
        CFilter filter = c.filter;
        EXPECT_EQ(filter.MatchVisit(*visit.visit, env), c.matches) << filter.Mask;
    }
    // The same match that includes a visit refuses it when the filter is an exclude.
    std::vector<CFilter> byExit{F(FilterKindExitPage, "/end.html", kFilterExclude)};
    EXPECT_FALSE(PassesVisitFilters(byExit, env, *visit.visit));
    // An include that could match no host here still lets the visit pass, since filters for single
    // hits are left out when whole visits are tested.
    std::vector<CFilter> hitLevel{F(FilterKindHost, "nobody")};
    EXPECT_TRUE(PassesVisitFilters(hitLevel, env, *visit.visit));
}

TEST_F(FilterTest, PaidAndOrganicSearchVisits)
{
    // The host fits the pattern "*.search.example" of the fixture's engine, and the phrase is
    // taken from the parameter q.
    const std::string referrer = "http://www.search.example/find?q=blue+shoes";
    TestVisit paid({Page("/landing/shoes.html")}, referrer);
    TestVisit organic({Page("/shoes.html")}, referrer);
    TestVisit direct({Page("/shoes.html")}, "http://other.example/");
    // The result type narrows a search filter: 0 takes both sorts, 1 only organic visits and 2
    // only paid ones. In the masks below the part before the semicolon is for the engine and the
    // part after it for the phrase.
    auto matches = [&](int kind, const std::string& mask, int resultType, TestVisit& visit) {
        CFilter filter = F(kind, mask);
        filter.SearchResultType = resultType;
        return filter.MatchVisit(*visit.visit, env);
    };
    EXPECT_TRUE(matches(FilterKindSearchEngine, "Example*;*shoes", 0, paid));
    EXPECT_TRUE(matches(FilterKindSearchEngine, "Example*;*shoes", 0, organic));
    EXPECT_FALSE(matches(FilterKindSearchEngine, "Example*;*shoes", 1, paid));
    EXPECT_TRUE(matches(FilterKindSearchEngine, "Example*;*shoes", 1, organic));
    EXPECT_TRUE(matches(FilterKindSearchEngine, "Example*;*shoes", 2, paid));
    EXPECT_FALSE(matches(FilterKindSearchEngine, "Example*;*shoes", 2, organic));
    // A referrer that belongs to no known engine is not a search visit, so even a lone star does
    // not match.
    EXPECT_FALSE(matches(FilterKindSearchEngine, "*", 0, direct));
    EXPECT_TRUE(matches(FilterKindSearchEngineName, "example search", 0, organic));
    EXPECT_TRUE(matches(FilterKindSearchPhrase, "blue*", 0, organic));
    EXPECT_FALSE(matches(FilterKindSearchPhrase, "*", 0, direct));
}

TEST_F(FilterTest, SpiderVisitsMatchOnlyWhenSpidersAreVisitors)
{
    TestVisit visit({Page("/a.html")}, "");
    visit.visit->spiderVisit = 1;
    CFilter file = F(FilterKindVisitorFile, "*");
    // The mask would match every file, so only the spider mark can cause the refusal; the same
    // filter matches once the environment counts spiders as visitors.
    EXPECT_FALSE(file.MatchVisit(*visit.visit, env));
    env.spidersAsVisitors = true;
    EXPECT_TRUE(file.MatchVisit(*visit.visit, env));
}

TEST_F(FilterTest, CachedRecordsInBothModes)
{
    CachedVisitFields visit;
    visit.host = "client.example";
    visit.clientIPv4 = 0x0500000A;
    visit.referrer = "http://ref/";
    // With this leading quote the visit counts as paid search in the checks below, while the
    // engine name still matches without it.
    visit.searchEngine = "\"Example Search";
    visit.searchPhrase = "shoes";
    CachedHitFields hit;
    hit.time = kSaturday;
    hit.url = "/a/b.html";
    hit.status = 200;
    hit.hitClass = 1;
    hit.browserName = "Firefox%VersionSep%120";
    hit.agent = "Mozilla";
    hit.referrer = "http://ref/#top";
    // Each filter is tested with table mode off and on. Off, a mask is read as for live hits, so
    // "x *.example" is a list. On, it stands for one table entry: the list no longer matches,
    // "%EMPTY%" finds a missing country, and the browser is compared with its version as well.
    const struct {
        const char* name;
        CFilter filter;
        bool off;
        bool on;
    } cases[] = {
        {"host list", F(FilterKindHost, "x *.example"), true, false},
        {"host by address", F(FilterKindHost, "10.0.0.5"), true, true},
        {"country empty", F(FilterKindCountry, "%EMPTY%"), false, true},
        {"browser without version", F(FilterKindBrowser, "Firefox"), true, true},
        {"browser with version in table mode", F(FilterKindBrowser, "Firefox 120"), false, true},
        {"status", F(FilterKindStatusCode, "200"), true, true},
        {"file pattern", F(FilterKindFile, "/a/*"), true, true},
        {"spider without a name", F(FilterKindSpider, "*"), false, false},
        {"user agent", F(FilterKindUserAgent, "moz*"), true, true},
        {"referrer empty-or-pattern", F(FilterKindReferrer, "http://ref/"), true, true},
    };
    for (const auto& c : cases) {
        // Each mode gets a copy of its own, so a result kept inside the filter by one cannot leak
        // into the other.
        CFilter off = c.filter;
        CFilter on = c.filter;
        EXPECT_EQ(off.MatchCachedHit(visit, hit, env, false), c.off) << c.name;
        EXPECT_EQ(on.MatchCachedHit(visit, hit, env, true), c.on) << c.name;
    }
    const CachedHitFields hits[] = {hit};
    auto visitMatch = [&](CFilter filter, bool table) {
        return filter.MatchCachedVisit(visit, hits, env, table);
    };
    CFilter organicOnly = F(FilterKindSearchEngine, "Example*;shoes");
    organicOnly.SearchResultType = 1;
    // The two checks differ only in the result type, so together they show that the cached visit
    // is taken as paid.
    EXPECT_FALSE(visitMatch(organicOnly, false));
    CFilter paidOnly = organicOnly;
    paidOnly.SearchResultType = 2;
    EXPECT_TRUE(visitMatch(paidOnly, false));
    EXPECT_TRUE(visitMatch(F(FilterKindSearchEngineName, "Example Search"), true));
    EXPECT_TRUE(visitMatch(F(FilterKindEntryPage, "/a/b.html"), true));
    EXPECT_TRUE(visitMatch(F(FilterKindVisitorFile, "/a/*"), false));
}

TEST_F(FilterTest, AgentCacheKeysOnTheWholeAgent)
{
    // Two long agents that differ only at their end get their own answers.
    const std::string prefix(500, 'a');
    HitDraft first;
    first.agent = prefix + " chrome";
    HitDraft second;
    second.agent = prefix + " firefox";
    // One filter is used for both agents on purpose: it remembers the last agent and its result.
    // If it compared only the first 500 characters, the second agent would get the first one's
    // answer and not match.
    CFilter browser = F(FilterKindBrowser, "Firefox");
    EXPECT_FALSE(browser.MatchLogHit(*MakeHit(first), env));
    EXPECT_TRUE(browser.MatchLogHit(*MakeHit(second), env));
    // The agent kept must be the whole text of 508 characters, 500 from the prefix and 8 from "
    // firefox".
    EXPECT_EQ(browser.agentCache.userAgent, second.agent);
}

TEST_F(FilterTest, IgnoredHostsFailBeforeAnyFilter)
{
    env.ignoredHosts = {"monitor.example"};
    HitDraft hit;
    hit.host = "Monitor.Example";
    // The filter list is empty, which lets any other host through, so only the list of ignored
    // hosts can refuse this one. The different case of the letters shows that they are compared
    // without regard to case.
    EXPECT_FALSE(Passes({}, hit));
    hit.host = "visitor.example";
    EXPECT_TRUE(Passes({}, hit));
}

// With a real profile, a search visit is paid when it lands on one of the
// profile's landing pages for its engine (and tracking of paid search is on).
TEST(ProfileFilterTest, PaidSearchComesFromTheProfilesLandingPages)
{
    COptions options(COptions::DeferPreparation{});
    options.SearchEngines.AddLine("Example Search=search.example;q");
    CProfile profile;
    profile.Options = &options;
    CLandingPage landing;
    // A landing page needs both parts to fit: the file mask for the page and the name of the
    // engine that sent the visitor, which has to be the name given in the options above.
    landing.FileMask = "/landing/*";
    landing.SearchEngine = "Example Search";
    profile.LandingPages = {landing};
    ProfileAnalyzerEnvironment env(profile, options);

    const std::string referrer = "http://search.example/find?q=blue+shoes";
    TestVisit paid({Page("/landing/shoes.html")}, referrer);
    TestVisit organic({Page("/shoes.html")}, referrer);
    CFilter paidOnly = F(FilterKindSearchEngine, "*");
    paidOnly.SearchResultType = 2;
    CFilter organicOnly = paidOnly;
    organicOnly.SearchResultType = 1;

    // With tracking off no visit is paid, so even the one that lands on /landing/ counts as
    // organic. With tracking on, the landing page separates the two.
    struct Case {
        bool tracking;
        CFilter* filter;
        TestVisit* visit;
        bool expected;
    } cases[] = {
        {false, &paidOnly, &paid, false},  {false, &organicOnly, &paid, true},
        {true, &paidOnly, &paid, true},    {true, &organicOnly, &paid, false},
        {true, &paidOnly, &organic, false}, {true, &organicOnly, &organic, true},
    };
    for (const Case& c : cases) {
        // Changed after the environment was built, so the environment has to follow the profile's
        // current value rather than one from its construction.
        profile.TrackPaidSearchAndGoals = c.tracking;
        // The cases share two filters by pointer; a copy for each match starts without results
        // from the case before.
        CFilter filter = *c.filter;
        EXPECT_EQ(filter.MatchVisit(*c.visit->visit, env), c.expected)
            << "tracking " << c.tracking << ", result type " << filter.SearchResultType;
    }
}

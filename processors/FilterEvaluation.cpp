/*
 * Decides whether hits and visits pass a list of filters, for live records of an analysis and for
 * cached ones. Each source is first brought into a common form, FilterHitFields for a hit and
 * VisitView for a visit; MatchHit or MatchVisitFilter then takes groups apart by recursion and
 * tests single criteria by kind. Mode travels along and decides where names come from and how a
 * mask is read. PassesFilters joins the results of a whole list. Matching writes to the caches
 * inside each CFilter, so one filter must not be tested on two threads at once.
 */
#include "processors/FilterEvaluation.h"

#include "processors/DataProcessor.h"

#include "processors/LogHit.h"
#include "processors/VisitRecord.h"
#include "foundation/HtmlUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"
#include "settings/FilterMasks.h"

#include <charconv>
#include <cstring>

namespace {

// How a record is tested: a live hit resolves names through the rule tables
// and geolocation; a cached record has them stored; the filters of report
// tables match one pattern where other filters match a list.
enum class Mode { Live, Cached, CachedTable };

template <std::size_t N>
std::string_view FieldView(const char (&text)[N])
{
    // strnlen stops at the end of the array, so a field filled to its last byte without a NUL is
    // still read within bounds. The view points into the array and must not outlive it.
    return std::string_view(text, strnlen(text, N));
}

// The stripped referrer of the hit being tested; filters run on one thread
// at a time, and the buffer keeps its capacity from hit to hit.
std::string& ReferrerBuffer()
{
    // A later call on the same thread returns the same string, so a caller has to finish with the
    // text before another referrer is stripped.
    thread_local std::string buffer;
    return buffer;
}

// The value occurs in the mask text (case-sensitive); an empty value never does.
bool Contains(std::string_view mask, std::string_view value)
{
    // A plain substring test, used where the mask lists fixed names: in the mask "US,DE" the value
    // "DE" is found and "de" is not. Without the check for an empty value, find would return 0 and
    // a record without the value would match every mask.
    return !value.empty() && mask.find(value) != std::string_view::npos;
}

bool ListMatch(std::string_view mask, std::string_view text, bool caseSensitive = false)
{
    return WildcardMatchAny(mask, text, caseSensitive);
}

bool PatternMatch(std::string_view mask, std::string_view text)
{
    return WildcardMatch(mask, text, false);
}

// List match outside table mode, one pattern inside it.
bool ListOrPattern(Mode mode, std::string_view mask, std::string_view text, bool caseSensitive = false)
{
    // Table mode ignores caseSensitive, since PatternMatch always compares without case.
    return mode == Mode::CachedTable ? PatternMatch(mask, text) : ListMatch(mask, text, caseSensitive);
}

// Decimal text of a number in a small buffer; empty for a zero status.
struct NumberText {
    // The longest int64 text has 20 characters with its sign, so to_chars cannot run out of room.
    // It writes no NUL, which is why the length is kept.
    char buffer[24];
    std::size_t length = 0;
    explicit NumberText(int64_t value)
    {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        length = static_cast<std::size_t>(result.ptr - buffer);
    }
    std::string_view View() const { return std::string_view(buffer, length); }
};

struct BrokenDownTime {
    int weekday = 0;
    int hour = 0;
};

// gmtime_r applies no time zone, so the weekday and hour are those of the time value as stored,
// whatever zone the machine is set to.
BrokenDownTime BreakDown(int64_t time)
{
    const auto t = static_cast<time_t>(time);
    struct tm parts {};
    gmtime_r(&t, &parts);
    return BrokenDownTime{parts.tm_wday, parts.tm_hour};
}

// Indexed by tm_wday, which counts from Sunday = 0, so the order must stay as it is.
const char* const kWeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

bool HasDigit(std::string_view text)
{
    for (char c : text)
        if (c >= '0' && c <= '9')
            return true;
    return false;
}

// Country code of a host name's top-level domain, for hits without geo data.
std::string CountryFromHost(std::string_view host, FilterEnvironment& env)
{
    const std::size_t dot = host.rfind('.');
    // A name without a dot, or with its only dot in front, has no top-level domain to read.
    if (dot == std::string_view::npos || dot == 0)
        return std::string();
    const std::string_view tld = host.substr(dot + 1);
    if (tld.empty() || HasDigit(tld))
        return std::string();
    std::string code = LowerAsciiCopy(tld);
    // Endings of three or more letters, such as "com" or "org", count as the United States; the
    // list of country codes is asked only about shorter ones.
    if (code.size() > 2)
        return "us";
    return env.IsCountryCode(code) ? code : std::string();
}

// Host criterion: the host, then the dotted address when it differs.
bool MatchHost(const CFilter& filter, const FilterHitFields& hit, Mode mode)
{
    if (ListOrPattern(mode, filter.Mask, hit.host))
        return true;
    // Without a client address there is nothing more to try, and a host that already reads as an
    // address has had its test above.
    if (hit.clientIPv4 == 0 || IsIPv4MaskText(hit.host))
        return false;
    const std::string address = IPv4ToText(hit.clientIPv4);
    return address != hit.host && ListOrPattern(mode, filter.Mask, address);
}

// OS, Browser, Spider and Device Type of a live hit, through the filter's
// cache of the last user agent (the whole agent text is the cache key).
bool MatchAgentLive(CFilter& filter, const FilterHitFields& hit, FilterEnvironment& env)
{
    CFilter::AgentCache& cache = filter.agentCache;
    const int kind = filter.Filter;
    // The tables are asked again only when the agent text changes, so a run of hits from one
    // visitor costs a string comparison each. Only the table for this filter's kind is filled
    // besides the spider table, so the filter's kind must not change while the cache is valid.
    if (!cache.valid || cache.userAgent != hit.agent) {
        cache.valid = true;
        cache.userAgent.assign(hit.agent);
        for (std::string& result : cache.results)
            result.clear();
        cache.results[FilterEnvironment::SpiderRules] =
            env.LookupAgent(FilterEnvironment::SpiderRules, hit.agent);
        // A named spider has no system, browser or device type to look up, so the other tables are
        // asked only when the spider table found nothing.
        if (cache.results[FilterEnvironment::SpiderRules].empty()) {
            if (kind == FilterKindOS)
                cache.results[FilterEnvironment::OperatingSystemRules] =
                    env.LookupAgent(FilterEnvironment::OperatingSystemRules, hit.agent);
            else if (kind == FilterKindDeviceType)
                cache.results[FilterEnvironment::DeviceTypeRules] =
                    env.LookupAgent(FilterEnvironment::DeviceTypeRules, hit.agent);
            else if (kind == FilterKindBrowser)
                cache.results[FilterEnvironment::BrowserRules] =
                    env.LookupAgent(FilterEnvironment::BrowserRules, hit.agent);
        }
    }
    const std::string& spiderName = cache.results[FilterEnvironment::SpiderRules];
    // For a spider the system and browser are treated as empty text, so only a mask that accepts
    // empty text matches it. A device type filter never matches a spider.
    if (!spiderName.empty()) {
        switch (kind) {
        case FilterKindOS:
        case FilterKindBrowser: return PatternMatch(filter.Mask, "");
        case FilterKindSpider: return PatternMatch(filter.Mask, spiderName);
        default: return false;
        }
    }
    // The hit can carry the spider mark although the rules know no name for its agent. Its system
    // and browser count as empty here too, whatever the tables returned.
    if (hit.spider) {
        switch (kind) {
        case FilterKindOS:
        case FilterKindBrowser: return PatternMatch(filter.Mask, "");
        case FilterKindSpider:
            return hit.trackerSpider &&
                   PatternMatch(filter.Mask,
                                env.MakePrefetcherName(cache.results[FilterEnvironment::BrowserRules]));
        default: return false;
        }
    }
    switch (kind) {
    case FilterKindOS:
        return PatternMatch(filter.Mask, cache.results[FilterEnvironment::OperatingSystemRules]);
    case FilterKindDeviceType:
        return Contains(filter.Mask, cache.results[FilterEnvironment::DeviceTypeRules]);
    case FilterKindBrowser: {
        const std::string& browser = cache.results[FilterEnvironment::BrowserRules];
        // A browser the rules do not know is matched by its whole agent text, so a mask can still
        // pick it out.
        if (browser.empty())
            return PatternMatch(filter.Mask, hit.agent);
        return PatternMatch(filter.Mask, env.ApplyVersionSep(browser, filter.IncludeVersion));
    }
    default: return false;
    }
}

// The same kinds over stored names.
bool MatchAgentCached(CFilter& filter, const FilterHitFields& hit, FilterEnvironment& env, Mode mode)
{
    const bool table = mode == Mode::CachedTable;
    switch (filter.Filter) {
    case FilterKindOS:
        return table ? MatchEmptyOrMask(hit.osName, filter.Mask) : PatternMatch(filter.Mask, hit.osName);
    case FilterKindDeviceType: return Contains(filter.Mask, hit.deviceName);
    // The name must be present, or a mask that accepts empty text would match ordinary visitors as
    // spiders.
    case FilterKindSpider: return !hit.spiderName.empty() && PatternMatch(filter.Mask, hit.spiderName);
    case FilterKindBrowser: {
        if (hit.browserName.empty()) {
            // No stored browser name leaves two cases: a spider shows as empty, any other hit by
            // its agent text, as the live test does for an unknown browser.
            const std::string_view value = hit.spider ? std::string_view() : hit.agent;
            return table ? MatchEmptyOrMask(value, filter.Mask) : PatternMatch(filter.Mask, value);
        }
        if (!table)
            return PatternMatch(filter.Mask, env.ApplyVersionSep(hit.browserName, filter.IncludeVersion));
        // In table mode the name may match with or without its version, whatever IncludeVersion
        // says.
        return MatchEmptyOrMask(env.ApplyVersionSep(hit.browserName, false), filter.Mask) ||
               MatchEmptyOrMask(env.ApplyVersionSep(hit.browserName, true), filter.Mask);
    }
    default: return false;
    }
}

// Country, State, City and Organization of a live hit, through the filter's
// cache of the last address.
bool MatchPlaceLive(CFilter& filter, const FilterHitFields& hit, FilterEnvironment& env)
{
    CFilter::GeoCache& cache = filter.geoCache;
    // The address is the whole key, so consecutive hits of one client share a single lookup. Empty
    // results are kept as well and are not asked for again.
    if (!cache.valid || cache.address != hit.clientIPv4) {
        FilterEnvironment::Place place;
        env.LookupPlace(hit.clientIPv4, place);
        cache.valid = true;
        cache.address = hit.clientIPv4;
        cache.results[0] = std::move(place.countryCode);
        cache.results[1] = std::move(place.region);
        cache.results[2] = std::move(place.city);
        cache.results[3] = std::move(place.organization);
    }
    switch (filter.Filter) {
    case FilterKindCountry: {
        // Works on a copy, because the steps below rewrite the code while the cache must keep what
        // the lookup gave. The code taken from the host is not cached: two hits with the same
        // address may have different host texts.
        std::string code = cache.results[0];
        if (code.empty())
            code = CountryFromHost(hit.host, env);
        if (code.empty())
            return false;
        // Aliases are looked up in lower case and the mask holds upper case, so both conversions
        // are needed. A host ending in ".de" without geolocation gives "de", then the alias if
        // there is one, then "DE" for the search in the mask.
        MakeLowerAscii(code);
        code = env.ResolveCountryAlias(code);
        MakeUpperAscii(code);
        return Contains(filter.Mask, code);
    }
    case FilterKindState: return Contains(filter.Mask, cache.results[1]);
    case FilterKindCity:
        // An unknown city matches no mask at all, not even one that accepts any text; the
        // organization below follows the same rule.
        return !cache.results[2].empty() && MatchMaskList(filter.Mask, cache.results[2], false);
    case FilterKindOrganization:
        return !cache.results[3].empty() && MatchMaskList(filter.Mask, cache.results[3], false);
    default: return false;
    }
}

bool MatchPlaceCached(const CFilter& filter, const FilterHitFields& hit, Mode mode)
{
    const bool table = mode == Mode::CachedTable;
    switch (filter.Filter) {
    case FilterKindCountry:
        // In table mode a mask that is exactly "%Empty%", in any letter case, selects the records
        // without a country. Contains could never match them, as it refuses empty values.
        if (table && hit.countryCode.empty() && EqualsNoCaseAscii(filter.Mask, "%Empty%"))
            return true;
        return Contains(filter.Mask, hit.countryCode);
    case FilterKindState: return Contains(filter.Mask, hit.region);
    case FilterKindCity:
    case FilterKindOrganization: {
        const std::string_view name = filter.Filter == FilterKindCity ? hit.city : hit.organization;
        // As in the live test, a missing name matches nothing.
        if (name.empty())
            return false;
        return table ? PatternMatch(filter.Mask, name) : MatchMaskList(filter.Mask, name, false);
    }
    default: return false;
    }
}

bool MatchHit(CFilter& filter, const FilterHitFields& hit, FilterEnvironment& env, Mode mode);

// A group whose every enabled criterion must hold; a group without an enabled
// criterion matches nothing.
template <class Test>
bool MatchAllCriteria(CFilter& filter, Test&& test)
{
    // Remembers whether any criterion was tested at all, so that a group with every criterion
    // switched off is not taken for one whose criteria all held.
    bool anyEnabled = false;
    for (CFilter& criterion : filter.Criteria) {
        if (!criterion.Enabled)
            continue;
        anyEnabled = true;
        // The first criterion that fails settles the group, so the order of the criteria affects
        // the cost but not the result.
        if (!test(criterion))
            return false;
    }
    return anyEnabled;
}

bool MatchHit(CFilter& filter, const FilterHitFields& hit, FilterEnvironment& env, Mode mode)
{
    // Calls itself for each criterion with the same fields and mode, so a group may hold further
    // groups. A visitor group inside a hit group falls to the next check and makes the whole group
    // fail.
    if (filter.FilterCriteria == kFilterMultipleHits)
        return MatchAllCriteria(filter, [&](CFilter& c) { return MatchHit(c, hit, env, mode); });
    if (filter.FilterCriteria != kFilterSingle)
        return false;
    const bool table = mode == Mode::CachedTable;
    const std::string& mask = filter.Mask;
    switch (filter.Filter) {
    case FilterKindHost: return MatchHost(filter, hit, mode);
    case FilterKindFile:
        // A report table matches the URL alone against one pattern; the query, the hit class and
        // the file macros play a part only outside table mode.
        if (table)
            return PatternMatch(mask, hit.url);
        return env.MatchFiles(hit.url, mask, filter.CaseSensitive, filter.IncludeQuery, hit.query,
                              hit.hitClass);
    case FilterKindReferrer: {
        std::string& stripped = ReferrerBuffer();
        env.StripReferrer(hit.referrer, stripped);
        return table ? MatchEmptyOrMask(stripped, mask) : ListMatch(mask, stripped, filter.CaseSensitive);
    }
    case FilterKindStatusCode: {
        const NumberText text(hit.status);
        // A status of 0 means none is known and is matched as empty text, not as "0".
        return ListOrPattern(mode, mask, hit.status == 0 ? std::string_view() : text.View());
    }
    case FilterKindOS:
    case FilterKindBrowser:
    case FilterKindSpider:
    case FilterKindDeviceType:
        return mode == Mode::Live ? MatchAgentLive(filter, hit, env)
                                  : MatchAgentCached(filter, hit, env, mode);
    case FilterKindDayOfWeek: return Contains(mask, kWeekdayNames[BreakDown(hit.time).weekday]);
    case FilterKindHourOfDay: {
        const int hour = BreakDown(hit.time).hour;
        // Always two digits, so 7 o'clock is "07" and the mask has to list it that way. The array
        // has no NUL, hence the explicit length of 2.
        const char text[2] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
        return ListMatch(mask, std::string_view(text, 2));
    }
    case FilterKindVirtualDomain: return ListOrPattern(mode, mask, hit.vhost);
    case FilterKindMethod: return Contains(mask, hit.method);
    case FilterKindAuthenticatedUser:
        // A hit without a user name matches no mask, so an exclude for this kind never rejects
        // anonymous hits.
        if (hit.user.empty())
            return false;
        return table ? PatternMatch(mask, hit.user) : MatchMaskList(mask, hit.user, filter.CaseSensitive);
    case FilterKindQuery: return MatchQueryParameters(mask, hit.query, filter.CaseSensitive);
    case FilterKindCountry:
    case FilterKindState:
    case FilterKindCity:
    case FilterKindOrganization:
        return mode == Mode::Live ? MatchPlaceLive(filter, hit, env) : MatchPlaceCached(filter, hit, mode);
    case FilterKindUserAgent:
        return table ? MatchEmptyOrMask(hit.agent, mask) : PatternMatch(mask, hit.agent);
    // Unlike the status, port 0 is matched as the text "0". The temporary NumberText lives until
    // the call returns, so its view is still good inside it.
    case FilterKindPort: return ListOrPattern(mode, mask, NumberText(hit.port).View());
    case FilterKindTimeTaken: return MatchNumberRange(mask, hit.timeTakenMs);
    case FilterKindServer: return ListOrPattern(mode, mask, hit.server);
    default: return false;
    }
}

// What the visit-level switch needs of a visit, live or cached.
struct VisitView {
    bool spider = false;
    std::string_view referrer;
    int32_t hitCount = 0;
    // Search engine: for live visits looked up on demand, for cached ones stored.
    bool searchKnown = false;
    // This and the fields below have meaning only after the resolver has run and set searchKnown.
    bool searchFound = false;
    bool paid = false;
    std::string engine;
    std::string phrase;
};

// Tests one visit criterion without knowing where the visit comes from. forEachHit passes the hits
// in order to a test and stops when it returns true; resolveSearch fills the search fields of the
// view and is called only for the kinds that need them.
template <class ForEachHit, class ResolveSearch>
bool MatchVisitKind(CFilter& filter, VisitView& visit, FilterEnvironment& env, Mode mode,
                    ForEachHit&& forEachHit, ResolveSearch&& resolveSearch)
{
    const std::string& mask = filter.Mask;
    const bool table = mode == Mode::CachedTable;
    switch (filter.Filter) {
    case FilterKindVisitorFile: {
        bool found = false;
        // One matching file is enough, so returning the result ends the walk at the first match. A
        // visit without hits leaves found false.
        forEachHit([&](const FilterHitFields& hit) {
            found = env.MatchFiles(hit.url, mask, filter.CaseSensitive, filter.IncludeQuery, hit.query,
                                   hit.hitClass);
            return found;
        });
        return found;
    }
    case FilterKindVisitorReferrer: {
        std::string& stripped = ReferrerBuffer();
        env.StripReferrer(visit.referrer, stripped);
        return table ? MatchEmptyOrMask(stripped, mask) : ListMatch(mask, stripped, filter.CaseSensitive);
    }
    case FilterKindEntryPage:
    case FilterKindExitPage: {
        const bool entry = filter.Filter == FilterKindEntryPage;
        std::string url, query;
        int hitClass = 0;
        forEachHit([&](const FilterHitFields& hit) {
            // Only successfully served pages can be entry or exit pages; images, other files and
            // failed requests are passed over.
            if (hit.hitClass != kHitClassPage || !IsSuccessfulStatus(hit.status))
                return false;
            url.assign(hit.url);
            query.assign(hit.query);
            hitClass = hit.hitClass;
            // True stops at the first page, which is the entry page. For an exit page the walk
            // goes on and each page overwrites the one before: with pages A, B and C, entry ends
            // with A and exit with C.
            return entry;
        });
        if (table)
            return PatternMatch(mask, url);
        // The query always takes part here, whatever the filter's IncludeQuery says. If no page
        // qualified, the empty URL is what gets matched.
        return env.MatchFiles(url, mask, filter.CaseSensitive, true, query, hitClass);
    }
    case FilterKindSearchEngine:
    case FilterKindSearchEngineName:
    case FilterKindSearchPhrase: {
        resolveSearch(visit);
        // A visit that did not come from a search fails all three kinds, even with a mask that
        // accepts empty text.
        if (!visit.searchFound)
            return false;
        if (filter.Filter == FilterKindSearchEngineName)
            return PatternMatch(mask, visit.engine);
        if (filter.Filter == FilterKindSearchPhrase)
            return mode == Mode::Live ? PatternMatch(mask, visit.phrase) : MatchEmptyOrMask(visit.phrase, mask);
        // Type 1 keeps only organic results and type 2 only paid ones; with any other value both
        // go on to the mask. The engine name and phrase kinds returned earlier and do not look at
        // this setting.
        if (filter.SearchResultType == 1 && visit.paid)
            return false;
        if (filter.SearchResultType == 2 && !visit.paid)
            return false;
        return MatchSearchCriterion(mask, visit.engine, visit.phrase);
    }
    default: return false;
    }
}

// Tests a visit filter or a group of them. All criteria of a group work on the same view, so a
// search looked up for one is there for the next.
template <class ForEachHit, class ResolveSearch>
bool MatchVisitFilter(CFilter& filter, VisitView& visit, FilterEnvironment& env, Mode mode,
                      ForEachHit&& forEachHit, ResolveSearch&& resolveSearch)
{
    // Spider visits match no visit filter unless they count as visitors. In a filter list this
    // means an include does not admit them and an exclude does not reject them.
    if (visit.spider && !env.SpidersAsVisitors())
        return false;
    if (filter.FilterCriteria == kFilterMultipleVisitors)
        return MatchAllCriteria(filter, [&](CFilter& c) {
            // The two callables are handed on as they are, not forwarded, since the next criterion
            // uses them again.
            return MatchVisitFilter(c, visit, env, mode, forEachHit, resolveSearch);
        });
    if (filter.FilterCriteria != kFilterSingle)
        return false;
    return MatchVisitKind(filter, visit, env, mode, forEachHit, resolveSearch);
}

// Joins a cached hit with its visit: the host, address and place are stored once per visit,
// everything else per hit.
FilterHitFields CachedToFields(const CachedVisitFields& visit, const CachedHitFields& hit)
{
    FilterHitFields f;
    f.time = hit.time;
    f.host = visit.host;
    f.url = hit.url;
    f.query = hit.query;
    f.referrer = hit.referrer;
    f.agent = hit.agent;
    f.method = hit.method;
    f.user = hit.user;
    f.vhost = hit.vhost;
    f.server = hit.server;
    f.status = hit.status;
    f.port = hit.port;
    f.hitClass = hit.hitClass;
    f.clientIPv4 = visit.clientIPv4;
    f.timeTakenMs = hit.timeTakenMs;
    f.spider = hit.spider ? 1 : 0;
    f.resolved = true;
    f.osName = hit.osName;
    f.browserName = hit.browserName;
    f.deviceName = hit.deviceName;
    f.spiderName = hit.spiderName;
    f.countryCode = visit.countryCode;
    f.region = visit.region;
    f.city = visit.city;
    f.organization = visit.organization;
    return f;
}

// The profile's rule: an exclude that matches rejects at once; when includes
// exist, one of them must match.
template <class Level, class Match>
bool PassesFilters(std::vector<CFilter>& filters, Level&& isLevel, Match&& match)
{
    // Counts only enabled includes of the level asked for, so an include for visits does not make
    // hits fail, nor the other way round.
    bool includesExist = false;
    bool includeMatched = false;
    for (CFilter& filter : filters) {
        if (!filter.Enabled || !isLevel(filter))
            continue;
        if (filter.FilterType == kFilterExclude) {
            if (match(filter))
                return false;
        } else {
            includesExist = true;
            // Once an include has matched, further includes are not tested, but the loop must run
            // on because a later exclude can still reject. With include A and then exclude B, a
            // record matching both is rejected.
            if (!includeMatched && match(filter))
                includeMatched = true;
        }
    }
    // A list of excludes alone passes whatever none of them matched; a list with includes and no
    // match passes nothing.
    return !includesExist || includeMatched;
}

} // namespace

// Fills in only what the log gave. The system, browser, spider and place names are not set, so
// these fields belong with live matching, which looks them up.
FilterHitFields FilterHitFields::From(const LogHit& hit)
{
    FilterHitFields f;
    f.time = hit.time;
    f.host = FieldView(hit.host);
    f.url = FieldView(hit.url);
    f.query = FieldView(hit.query);
    f.referrer = FieldView(hit.referrer);
    f.agent = FieldView(hit.agent);
    f.method = FieldView(hit.method);
    f.user = FieldView(hit.user);
    f.vhost = FieldView(hit.vhost);
    f.server = FieldView(hit.server);
    f.status = hit.status;
    f.port = hit.port;
    f.hitClass = hit.hitClass;
    f.clientIPv4 = hit.clientIPv4;
    f.timeTakenMs = hit.timeTakenMs;
    f.spider = hit.spider;
    f.trackerSpider = hit.trackerSpider;
    return f;
}

// The same mapping for a packed hit. A field added to one of the two conversions belongs in the
// other too, or a filter could answer differently for the same hit.
FilterHitFields FilterHitFields::From(PackedHitRecord hit)
{
    FilterHitFields f;
    f.time = hit.Time();
    f.host = hit.Host();
    f.url = hit.Url();
    f.query = hit.Query();
    f.referrer = hit.Referrer();
    f.agent = hit.Agent();
    f.method = hit.Method();
    f.user = hit.User();
    f.vhost = hit.VHost();
    f.server = hit.Server();
    f.status = hit.Status();
    f.port = hit.Port();
    f.hitClass = hit.HitClass();
    f.clientIPv4 = hit.ClientIPv4();
    f.timeTakenMs = hit.TimeTakenMs();
    f.spider = hit.Spider();
    f.trackerSpider = hit.TrackerSpider();
    return f;
}

// A group belongs to the level its own type names, whatever its criteria are. A single filter
// needs a known kind that is not a visitor kind, so numbers outside the range are on neither level
// and PassesFilters skips them.
bool IsHitLevelFilter(const CFilter& filter)
{
    if (filter.FilterCriteria == kFilterMultipleHits)
        return true;
    return filter.FilterCriteria == kFilterSingle && filter.Filter >= 0 &&
           filter.Filter <= kLastFilterKind && !IsVisitorFilterKind(filter.Filter);
}

bool IsVisitLevelFilter(const CFilter& filter)
{
    if (filter.FilterCriteria == kFilterMultipleVisitors)
        return true;
    return filter.FilterCriteria == kFilterSingle && IsVisitorFilterKind(filter.Filter);
}

bool CFilter::MatchLogHit(const LogHit& hit, FilterEnvironment& env)
{
    return MatchHit(*this, FilterHitFields::From(hit), env, Mode::Live);
}

bool CFilter::MatchPackedHit(PackedHitRecord hit, FilterEnvironment& env)
{
    return MatchHit(*this, FilterHitFields::From(hit), env, Mode::Live);
}

// The hit needs its visit beside it, because the host and place criteria read the visit's fields.
bool CFilter::MatchCachedHit(const CachedVisitFields& visit, const CachedHitFields& hit,
                             FilterEnvironment& env, bool tableMode)
{
    return MatchHit(*this, CachedToFields(visit, hit), env, tableMode ? Mode::CachedTable : Mode::Cached);
}

bool CFilter::MatchVisit(const VisitRecord& visit, FilterEnvironment& env)
{
    VisitView view;
    view.spider = visit.spiderVisit != 0;
    view.referrer = FieldView(visit.referrer);
    view.hitCount = visit.hitCount;
    auto forEachHit = [&](auto&& test) {
        // Follows the list from its head, so the entry and exit page tests depend on the hits
        // being linked in the order of the visit.
        for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next)
            if (test(FilterHitFields::From(hit->Record())))
                return;
    };
    auto resolveSearch = [&](VisitView& v) {
        if (v.searchKnown)
            return;
        // Set before the lookup, so a referrer that is no search is remembered too and FindSearch
        // runs at most once for this call.
        v.searchKnown = true;
        // An engine without a phrase does not count as a search here. The paid test needs the
        // engine name and so comes last.
        v.searchFound = env.FindSearch(v.referrer, v.engine, v.phrase) && !v.phrase.empty();
        v.paid = v.searchFound && env.IsPaidSearchVisit(visit, v.engine);
    };
    return MatchVisitFilter(*this, view, env, Mode::Live, forEachHit, resolveSearch);
}

bool CFilter::MatchCachedVisit(const CachedVisitFields& visit, std::span<const CachedHitFields> hits,
                               FilterEnvironment& env, bool tableMode)
{
    VisitView view;
    view.spider = visit.spider;
    view.referrer = visit.referrer;
    // The count comes from the hits passed in, so the caller has to pass all hits of the visit.
    view.hitCount = static_cast<int32_t>(hits.size());
    auto forEachHit = [&](auto&& test) {
        for (const CachedHitFields& hit : hits)
            if (test(CachedToFields(visit, hit)))
                return;
    };
    auto resolveSearch = [&](VisitView& v) {
        if (v.searchKnown)
            return;
        v.searchKnown = true;
        std::string_view engine = visit.searchEngine;
        // A paid search is stored with a quotation mark in front of the engine name: "\"Engine"
        // gives paid with the name Engine, and plain Engine gives organic. The mark has to come
        // off before the name is compared with a mask.
        v.paid = !engine.empty() && engine.front() == '"';
        if (v.paid)
            engine.remove_prefix(1);
        // A lone mark leaves an empty name and counts as no search. The phrase is not required
        // here, unlike in the live test, so it may be empty when the mask is applied.
        v.searchFound = !engine.empty();
        v.engine.assign(engine);
        v.phrase.assign(visit.searchPhrase);
    };
    return MatchVisitFilter(*this, view, env, tableMode ? Mode::CachedTable : Mode::Cached, forEachHit,
                            resolveSearch);
}

// A live hit's fields: not ignored, and through the filters.
static bool PassesHitFields(std::vector<CFilter>& filters, FilterEnvironment& env, const FilterHitFields& fields)
{
    // The ignore lists come before the filters, so an include cannot bring an ignored hit back.
    if (env.IsHitIgnored(fields))
        return false;
    if (filters.empty())
        return true;
    // Calls MatchHit on the fields already built, so they are not built again for each filter as
    // MatchLogHit would do.
    return PassesFilters(filters, IsHitLevelFilter, [&](CFilter& filter) {
        return MatchHit(filter, fields, env, Mode::Live);
    });
}

bool PassesLogHitFilters(std::vector<CFilter>& filters, FilterEnvironment& env, const LogHit& hit)
{
    if (filters.empty()) {
        // The ignore lists read the host, its address and the referrer only,
        // so the other texts of the hit are not measured.
        FilterHitFields fields;
        fields.host = FieldView(hit.host);
        fields.clientIPv4 = hit.clientIPv4;
        fields.referrer = FieldView(hit.referrer);
        return !env.IsHitIgnored(fields);
    }
    return PassesHitFields(filters, env, FilterHitFields::From(hit));
}

bool PassesPackedHitFilters(std::vector<CFilter>& filters, FilterEnvironment& env, PackedHitRecord hit)
{
    return PassesHitFields(filters, env, FilterHitFields::From(hit));
}

bool PassesVisitFilters(std::vector<CFilter>& filters, FilterEnvironment& env, const VisitRecord& visit)
{
    // With no filters every visit passes, spiders included. The ignore lists are not asked here,
    // as they apply to hits.
    if (filters.empty())
        return true;
    return PassesFilters(filters, IsVisitLevelFilter,
                         [&](CFilter& filter) { return filter.MatchVisit(visit, env); });
}

/*
 * Answers the analyzer's questions about URLs, agents, places and searches from the plain fields
 * of one object, with no profile behind them. The owner fills the fields first; each call then
 * reads them as they stand at that moment, and a look-up that finds nothing gives back an empty or
 * unchanged value. File masks take one path through the code: the list is split, each mask is
 * tested for a macro, and only then compared as a wildcard. MatchFiles and IsPaidSearchVisit both
 * end there. Processor sets and reports come from two callbacks, which may be left empty.
 */
#include "analysis/AnalyzerEnvironment.h"

#include "processors/VisitRecord.h"
#include "processors/ProcessorSet.h"
#include "foundation/HtmlUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"
#include "settings/AgentRules.h"
#include "settings/FilterMasks.h"
#include "settings/Options.h"

#include <cstring>

BasicAnalyzerEnvironment::BasicAnalyzerEnvironment() = default;
BasicAnalyzerEnvironment::~BasicAnalyzerEnvironment() = default;

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && EqualsNoCaseAscii(text.substr(text.size() - end.size()), end);
}

// A macro mask is decided by the class of the hit alone and the path is not looked at; the two
// tracking macros match nothing here.
bool MatchOneFileMask(std::string_view path, std::string_view mask, bool caseSensitive, int hitClass)
{
    switch (GetFileMaskMacro(mask)) {
    case FileMaskMacro::PageFiles: return hitClass == kHitClassPage;
    case FileMaskMacro::DownloadFiles: return hitClass == kHitClassDownload;
    case FileMaskMacro::ImageFiles: return hitClass == kHitClassImage;
    case FileMaskMacro::TrackedFiles:
    case FileMaskMacro::TrackingImage: return false;
    case FileMaskMacro::None: break;
    }
    if (!mask.empty() && mask[0] != '*' && mask[0] != '/' && mask[0] != '?' && !path.empty() &&
        path[0] == '/')
        path.remove_prefix(1);
    return WildcardMatch(mask, path, caseSensitive);
}

bool MatchFileList(std::string_view path, std::string_view masks, bool caseSensitive, int hitClass)
{
    return ForEachMaskInList(masks, [&](std::string_view mask) {
        return MatchOneFileMask(path, mask, caseSensitive, hitClass);
    });
}

} // namespace

// Only the part before the first '?', '#' or ';' is judged, and the rest is moved along with it.
// An index file is cut first; the slash is added only when none was found.
void BasicAnalyzerEnvironment::NormalizePageUrl(char* url, std::size_t capacity)
{
    std::size_t length = strnlen(url, capacity);
    std::size_t end = length;
    for (std::size_t i = 0; i < length; ++i)
        if (url[i] == '?' || url[i] == '#' || url[i] == ';') {
            end = i;
            break;
        }
    const std::string_view path(url, end);
    for (const std::string& index : indexFiles) {
        // The character before the name must be '/', so "/myindex.html" is left alone.
        if (path.size() > index.size() && EndsWithNoCase(path, index) &&
            path[path.size() - index.size() - 1] == '/') {
            const std::size_t cut = index.size();
            // For "/docs/index.html?x=1" end is 16 and cut is 10, so the tail moves to offset 6
            // and gives "/docs/?x=1". The extra byte in the count carries the NUL.
            std::memmove(url + end - cut, url + end, length - end + 1);
            return;
        }
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Two more bytes are needed beyond length, the slash and the NUL. In a buffer too small for
    // them the URL stays as it is.
    if (!last.empty() && last.find('.') == std::string_view::npos && length + 2 <= capacity) {
        std::memmove(url + end + 1, url + end, length - end + 1);
        url[end] = '/';
    }
}

bool BasicAnalyzerEnvironment::IsTrackerImageRequest(std::string_view url)
{
    const std::size_t query = url.find('?');
    return EqualsNoCaseAscii(url.substr(0, query), trackerImage);
}

bool BasicAnalyzerEnvironment::IsHitIgnored(const FilterHitFields& hit)
{
    // The set holds lower-case names, so the host is lowered before the exact look-up.
    return !ignoredHosts.empty() && ignoredHosts.count(LowerAsciiCopy(hit.host)) != 0;
}

bool BasicAnalyzerEnvironment::MatchFiles(std::string_view path, std::string_view masks, bool caseSensitive,
                                          bool includeQuery, std::string_view query, int hitClass)
{
    // One buffer for every call, so that matching allocates nothing once warm.
    std::string& full = m_pathBuffer;
    full.assign(path);
    if (includeQuery && !query.empty()) {
        full += '?';
        full.append(query);
    }
    if (MatchFileList(full, masks, caseSensitive, hitClass))
        return true;
    // A folder path gets a second try under the first index file only: "/docs/" is also tested as
    // "/docs/index.html", with the same query added.
    if (!path.empty() && path.back() == '/' && !indexFiles.empty()) {
        full.assign(path);
        full += indexFiles.front();
        if (includeQuery && !query.empty()) {
            full += '?';
            full.append(query);
        }
        return MatchFileList(full, masks, caseSensitive, hitClass);
    }
    return false;
}

void BasicAnalyzerEnvironment::StripReferrer(std::string_view referrer, std::string& out)
{
    std::size_t end = referrer.size();
    if (stripReferrerFragment) {
        const std::size_t hash = referrer.find('#');
        if (hash != std::string_view::npos)
            end = hash;
    }
    if (stripReferrerQuery) {
        const std::size_t question = referrer.find('?');
        if (question != std::string_view::npos && question < end)
            end = question;
    }
    out.assign(referrer.substr(0, end));
}

std::string BasicAnalyzerEnvironment::LookupAgent(AgentTable table, std::string_view agent)
{
    CAgentRuleTable* rules = agentTables[table];
    return rules ? rules->Lookup(agent) : std::string();
}

void BasicAnalyzerEnvironment::LookupPlace(uint32_t address, Place& place)
{
    const auto found = places.find(address);
    place = found == places.end() ? Place() : found->second;
}

bool BasicAnalyzerEnvironment::IsCountryCode(std::string_view code)
{
    return countryCodes.count(std::string(code)) != 0;
}

std::string BasicAnalyzerEnvironment::ResolveCountryAlias(std::string_view code)
{
    const auto found = countryAliases.find(std::string(code));
    return found == countryAliases.end() ? std::string(code) : found->second;
}

// The first engine whose mask fits the host decides, and later ones are not tried. The engine name
// is written even when no phrase is found and the result is false.
bool BasicAnalyzerEnvironment::FindSearch(std::string_view referrer, std::string& engine, std::string& phrase)
{
    const std::string host = GetUrlHost(referrer);
    const std::size_t question = referrer.find('?');
    const std::string_view query = question == std::string_view::npos ? std::string_view()
                                                                       : referrer.substr(question + 1);
    for (const SearchEngine& candidate : searchEngines) {
        if (!WildcardMatch(candidate.hostMask, host, false))
            continue;
        engine = candidate.name;
        phrase.clear();
        std::size_t pos = 0;
        // At the last pair amp is the query's length, so pos becomes one more than that and ends
        // the loop. An empty query is passed through once.
        while (pos <= query.size()) {
            std::size_t amp = query.find('&', pos);
            if (amp == std::string_view::npos)
                amp = query.size();
            const std::string_view pair = query.substr(pos, amp - pos);
            const std::size_t eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == candidate.parameter) {
                phrase = UrlDecode(pair.substr(eq + 1));
                for (char& c : phrase)
                    if (c == '+')
                        c = ' ';
                break;
            }
            pos = amp + 1;
        }
        return !phrase.empty();
    }
    return false;
}

bool BasicAnalyzerEnvironment::IsPaidSearchVisit(const VisitRecord& visit, std::string_view /*engine*/)
{
    if (paidLandingPages.empty())
        return false;
    // The first page hit of the visit settles the answer; pages after it are not tested, and a
    // visit without a page hit is not paid.
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        if (record.HitClass() == kHitClassPage)
            return MatchFileList(std::string(record.Url()) +
                                     (record.Query().empty() ? "" : "?" + std::string(record.Query())),
                                 paidLandingPages, false, kHitClassPage);
    }
    return false;
}

std::string BasicAnalyzerEnvironment::ApplyVersionSep(std::string_view name, bool includeVersion)
{
    static constexpr std::string_view kMarker = "%VersionSep%";
    std::string text(name);
    const std::size_t marker = text.find(kMarker);
    if (marker == std::string::npos)
        return text;
    // "Name%VersionSep%5.0" becomes "Name 5.0" with the version and "Name" without it. A text
    // without the marker is given back whole in both cases.
    if (includeVersion)
        text.replace(marker, kMarker.size(), " ");
    else
        text.resize(marker);
    return text;
}

std::string BasicAnalyzerEnvironment::MakePrefetcherName(std::string_view browserName)
{
    const std::string name = ApplyVersionSep(browserName, false);
    // The suffix adds 11 characters, so the longest combined name has 508. An empty or longer name
    // falls back to the bare word.
    if (name.empty() || name.size() > 497)
        return "Prefetcher";
    return name + " Prefetcher";
}

std::vector<std::unique_ptr<CProcessorSet>> BasicAnalyzerEnvironment::CreateProcessorSets(bool singleList)
{
    // Calling an empty std::function throws, so an unset callback is answered with no sets.
    if (!makeProcessorSets)
        return {};
    return makeProcessorSets(singleList);
}

std::string BasicAnalyzerEnvironment::MakeAndOpenReports(CAnalyzer& analyzer)
{
    return makeReports ? makeReports(analyzer) : std::string();
}

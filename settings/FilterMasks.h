#pragma once
// Matching of the masks that filters, goals, landing pages and tracked files
// are written with. The functions keep no state, take no locks and allocate
// nothing but temporary texts: they run per hit on the analysis thread.
//
// A mask list is a text of masks separated by blanks. A mask that begins with
// a double quote runs to the next double quote (or to the end of the list) and
// may hold blanks; the quotes are not part of the mask, so "" is the empty
// mask. Masks use '*' and '?' as wildcards and must cover the whole text.

#include <cstdint>
#include <string>
#include <string_view>

class CProfile;

// Hit classes as the analysis knows them; the numbers are stored in hit
// records and the analysis cache. -1 = not known to the caller.
enum HitClass : int {
    kHitClassUnknown = -1,
    kHitClassOther = 0,
    kHitClassPage = 1,
    kHitClassDownload = 2,
    kHitClassImage = 3,
};

// Calls visit(mask) for every mask of the list, left to right, until visit
// returns true; the result tells whether one did.
template <class Visit>
bool ForEachMaskInList(std::string_view list, Visit&& visit) {
    std::size_t pos = 0;
    const std::size_t size = list.size();
    while (pos < size) {
        if (list[pos] == ' ') {
            ++pos;
            continue;
        }
        std::string_view mask;
        if (list[pos] == '"') {
            const std::size_t close = list.find('"', pos + 1);
            const std::size_t end = close == std::string_view::npos ? size : close;
            mask = list.substr(pos + 1, end - pos - 1);
            pos = close == std::string_view::npos ? size : close + 1;
        } else {
            std::size_t end = list.find(' ', pos);
            if (end == std::string_view::npos) end = size;
            mask = list.substr(pos, end - pos);
            pos = end;
        }
        if (visit(mask)) return true;
    }
    return false;
}

// True when the whole text matches one of the masks of the list.
bool MatchMaskList(std::string_view maskList, std::string_view text, bool caseSensitive);

// The file-mask macros. A mask is a macro only when it is the whole macro
// name, compared ASCII case-insensitively.
enum class FileMaskMacro { None, TrackedFiles, TrackingImage, PageFiles, DownloadFiles, ImageFiles };
FileMaskMacro GetFileMaskMacro(std::string_view mask);

// True when the URL path matches one of the masks or macros of the list.
// %TrackedFiles% and %TrackingImage% ask the profile; %PageFiles%,
// %DownloadFiles% and %ImageFiles% test the hit class when it is known and are
// ordinary masks otherwise. A mask that begins with none of '*', '/' and '?'
// is matched against the path without its leading '/'.
bool MatchFileMasks(std::string_view path, std::string_view maskList, const CProfile* profile,
                    bool caseSensitive, int hitClass);

// MatchFileMasks on the path (with "?" + query when includeQuery is set and
// the query is not empty), retried once with the profile's index page
// appended to a path that ends in '/'.
bool MatchFileMasksWithQuery(const CProfile* profile, std::string_view path,
                             std::string_view maskList, bool caseSensitive, bool includeQuery,
                             std::string_view query, int hitClass);

// Criterion "engine mask;phrase mask" against a search engine name and phrase.
bool MatchSearchCriterion(std::string_view criterion, std::string_view engineName,
                          std::string_view phrase);

// Criterion "name mask=value mask" against the parameters of a query text.
bool MatchQueryParameters(std::string_view criterion, std::string_view query,
                          bool caseSensitive);

// "%Empty%" (any letter case) matches the empty value; everything else is a
// case-insensitive wildcard match.
bool MatchEmptyOrMask(std::string_view value, std::string_view mask);

// Number criteria: n, a-b, a- (a and up) or -b (up to b), decimal 64-bit.
bool MatchNumberRange(std::string_view criterion, int64_t number);


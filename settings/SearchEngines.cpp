/*
 * Turns configuration lines into an ordered list of engine descriptions and matches referrers
 * against it, to tell the engine and cut out the searched phrase. AddLine normalises an accepted
 * line into a node whose host pattern is lower case and whose parameter already carries the
 * delimiters the search needs. FindSearchEngine lower-cases the referrer once, splits it into
 * host, path and query, and tries the nodes in the order they were added, so an earlier line wins
 * over a later one that fits too.
 */
#include "settings/SearchEngines.h"

#include "foundation/HtmlUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <fstream>
#include <sstream>

namespace {

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// True when the pattern occurs in the text at a place that is not part of a
// longer name: the characters on both sides are not letters, digits or '-'.
bool FindHostPattern(std::string_view text, std::string_view pattern, bool hasPath)
{
    // Also guards front() and back() below, which are undefined on an empty view.
    if (pattern.empty())
        return false;
    // A '/' at the edge of a path pattern is a boundary by itself, so the character beyond it may
    // be a letter: "a.com/s/" is found in "a.com/s/x".
    const bool checkLeft = !(hasPath && pattern.front() == '/');
    const bool checkRight = !(hasPath && pattern.back() == '/');
    std::size_t at = text.find(pattern);
    while (at != std::string_view::npos) {
        const bool leftOk = !checkLeft || at == 0 || !IsWordChar(text[at - 1]);
        const std::size_t after = at + pattern.size();
        const bool rightOk = !checkRight || after >= text.size() || !IsWordChar(text[after]);
        if (leftOk && rightOk)
            return true;
        // Moves on by one character, since a rejected place may be followed by a good one:
        // "google" in "mygoogle.google.com" fails at 2 because of the 'y' and succeeds at 9.
        at = text.find(pattern, at + 1);
    }
    return false;
}

// The parameter ("&q=") in a query whose leading '?' counts as '&'; npos when absent.
std::size_t FindQueryParam(std::string_view query, std::string_view param)
{
    if (query.empty() || param.empty())
        return std::string_view::npos;
    // With the '?' turned into '&', the first parameter is found like the later ones: "?q=cats" is
    // searched as "&q=cats". The length stays the same, so the index returned is valid in the
    // caller's query.
    std::string text(query);
    text[0] = '&';
    return text.find(param);
}


} // namespace

bool IsSearchEngineOriginReferrer(std::string_view referrer, std::string_view pattern)
{
    if (pattern.empty() || referrer.find_first_of("?#") != std::string_view::npos)
        return false;
    if (referrer.size() < 8 || !EqualsNoCaseAscii(referrer.substr(0, 8), "https://"))
        return false;
    std::string_view rest = referrer.substr(8);
    // The host ends at the first '/', after which only blanks may follow.
    std::string_view host = rest;
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
        host = rest.substr(0, slash);
        for (char c : rest.substr(slash + 1)) {
            if (c != ' ')
                return false;
        }
    }
    // Optional www or www<digit>.
    if (host.size() > 4 && EqualsNoCaseAscii(host.substr(0, 4), "www.")) {
        host.remove_prefix(4);
    } else if (host.size() > 5 && EqualsNoCaseAscii(host.substr(0, 3), "www") && host[3] >= '0' && host[3] <= '9' &&
               host[4] == '.') {
        // "www2.google.com" loses five characters and leaves "google.com".
        host.remove_prefix(5);
    }
    // The host must be longer than the pattern, or the '.' test would read past its end. That '.'
    // makes the pattern end with a label: "google" does not accept "googlesite.com".
    if (host.size() <= pattern.size() || !EqualsNoCaseAscii(host.substr(0, pattern.size()), pattern) ||
        host[pattern.size()] != '.')
        return false;
    host.remove_prefix(pattern.size() + 1);
    // One or two labels of 2 or 3 characters.
    int labels = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view label = host.substr(0, dot);
        // The length test also refuses the empty label that a doubled or trailing dot leaves.
        if (label.size() < 2 || label.size() > 3)
            return false;
        for (char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        ++labels;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    // "com" counts one label and "co.uk" two; "co.uk.com" gets through the loop with three and is
    // refused here.
    return labels >= 1 && labels <= 2;
}

bool SearchEngineList::LoadFile(const std::string& path)
{
    // Cleared before reading, so a failed read leaves an empty list. The nodes are destroyed, and
    // pointers obtained from FindSearchEngine or GetEngine earlier must not be used after a
    // reload.
    Clear();
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    LoadText(text);
    // A readable file counts as loaded even when none of its lines yields an engine.
    return true;
}

void SearchEngineList::LoadText(std::string_view text)
{
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // The result is ignored on purpose of the loop: a line that is no engine is passed over
        // and reading goes on.
        AddLine(text.substr(start, end - start));
        start = end + 1;
    }
}

// The checks all come before the node is created, so a refused line leaves the list as it was.
bool SearchEngineList::AddLine(std::string_view rawLine)
{
    const std::string line = TrimCopy(rawLine);
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    const std::string name = TrimCopy(std::string_view(line).substr(0, eq));
    // The ';' after the host pattern is required; "Name=host" alone is refused.
    const std::size_t hostEnd = line.find(';', eq + 1);
    if (hostEnd == std::string::npos || hostEnd == eq + 1)
        return false;
    const std::string host = LowerAsciiCopy(TrimCopy(std::string_view(line).substr(eq + 1, hostEnd - eq - 1)));
    // An empty pattern would be found everywhere (and at no progress).
    if (host.empty())
        return false;

    std::string param;
    std::string_view options;
    const std::string_view rest = std::string_view(line).substr(hostEnd + 1);
    const std::size_t paramEnd = rest.find(';');
    const std::string first = LowerAsciiCopy(TrimCopy(rest.substr(0, paramEnd)));
    // A first field that begins with '[' is already an option, so the whole rest goes to the
    // option loop and the parameter stays empty.
    if (!first.empty() && first[0] == '[') {
        options = rest;
    } else {
        param = first;
        if (paramEnd != std::string_view::npos)
            options = rest.substr(paramEnd + 1);
    }

    bool notUtf8 = false, originOnly = false, anyReferrer = false;
    std::string positionName;
    std::size_t at = 0;
    while (at <= options.size() && !options.empty()) {
        std::size_t next = options.find(';', at);
        if (next == std::string_view::npos)
            next = options.size();
        // Unknown and empty pieces match no branch and are ignored. For "[position=start]", 16
        // characters long, 10 are the prefix and one the closing bracket, which leaves substr(10,
        // 5), "start".
        const std::string piece = LowerAsciiCopy(TrimCopy(options.substr(at, next - at)));
        if (piece == "[non-utf-8]")
            notUtf8 = true;
        else if (piece == "[originsslreferrer]")
            originOnly = true;
        else if (piece == "[allreferrers]")
            anyReferrer = true;
        else if (piece.size() > 11 && piece.compare(0, 10, "[position=") == 0 && piece.back() == ']')
            positionName = TrimCopy(std::string_view(piece).substr(10, piece.size() - 11));
        at = next + 1;
    }
    // Only the two special kinds can do without a parameter. This also keeps front() and back()
    // below off an empty string.
    if (param.empty() && !originOnly && !anyReferrer)
        return false;

    auto node = std::make_unique<CSearchEngineNode>();
    node->name = name;
    node->hostPattern = host;
    node->hostPatternHasPath = host.find('/') != std::string::npos ? 1 : 0;
    node->originOnly = originOnly;
    node->anyReferrer = anyReferrer;
    // For the special kinds the parameter, the position name and the UTF-8 mark are dropped, as a
    // match of theirs yields no phrase.
    if (!originOnly && !anyReferrer) {
        node->notUtf8 = notUtf8;
        // Slashes on both sides make it match a whole path segment: "search/" is stored as
        // "/search/".
        if (param.find('/') != std::string::npos) {
            node->pathStyle = 1;
            std::string stored = param;
            if (stored.front() != '/')
                stored.insert(stored.begin(), '/');
            if (stored.back() != '/')
                stored += '/';
            node->SetQueryParam(stored);
        } else {
            // The '&' and '=' keep "q" from being found inside a longer name such as "faq=".
            node->SetQueryParam("&" + param + "=");
        }
        if (!positionName.empty())
            node->SetPositionParam("&" + positionName + "=");
    }
    // The link has to be set before push_back, because the move empties node. It does not own its
    // target; the nodes live on the heap and keep their address when the vector grows.
    if (!m_engines.empty())
        m_engines.back()->next = node.get();
    m_engines.push_back(std::move(node));
    return true;
}

const CSearchEngineNode* SearchEngineList::FindSearchEngine(std::string_view referrer, std::string& phraseText,
                                                            int32_t* position) const
{
    // Both outputs are reset first, so that every return without a match leaves them empty and 0.
    phraseText.clear();
    if (position)
        *position = 0;
    if (referrer.empty())
        return nullptr;
    // The views cut, query, path and phrase point into this copy and must not outlive the call.
    const std::string lower = LowerAsciiCopy(referrer);
    const std::string host = GetUrlHost(lower);
    if (host.empty())
        return nullptr;
    const std::size_t pathStart = GetUrlPathStart(lower);
    const std::size_t queryAt = lower.find('?');
    const bool hasQuery = queryAt != std::string::npos;
    const std::string_view cut = std::string_view(lower).substr(0, hasQuery ? queryAt : lower.size());
    // The query keeps its '?', which FindQueryParam needs as the character to replace.
    const std::string_view query = hasQuery ? std::string_view(lower).substr(queryAt) : std::string_view();
    const std::string_view path = pathStart < cut.size() ? cut.substr(pathStart) : std::string_view();

    for (const auto& engine : m_engines) {
        const CSearchEngineNode& e = *engine;
        if (!hasQuery && !e.pathStyle && !e.originOnly && !e.anyReferrer)
            continue;
        // A pattern with a path is searched in the referrer up to its '?', so an address quoted
        // inside the query does not count as the host.
        const bool hostFound = e.hostPatternHasPath ? FindHostPattern(cut, e.hostPattern, true)
                                                    : FindHostPattern(host, e.hostPattern, false);
        if (!hostFound)
            continue;
        if (e.originOnly) {
            // The pattern was found somewhere in the host; this stricter test decides. A failure
            // moves on to the next engine, as do the misses below.
            if (!IsSearchEngineOriginReferrer(referrer, e.hostPattern))
                continue;
            return &e;
        }
        if (e.anyReferrer)
            return &e;

        std::string_view phrase;
        if (!hasQuery || e.pathStyle) {
            const std::size_t at = path.find(e.queryParam);
            if (at == std::string_view::npos)
                continue;
            phrase = path.substr(at + e.queryParam.size());
        } else {
            const std::size_t at = FindQueryParam(query, e.queryParam);
            if (at == std::string_view::npos)
                continue;
            // The phrase runs to the end of the query, later parameters included: "?q=cats&hl=en"
            // gives "cats&hl=en".
            phrase = query.substr(at + e.queryParam.size());
            if (phrase.substr(0, 6) == "cache:") {
                // A cached-page query: the phrase follows the page's address.
                const std::size_t plus = phrase.find('+');
                if (plus == std::string_view::npos)
                    continue;
                // The '+' stays in front: "cache:site.com+cats" gives "+cats".
                phrase = phrase.substr(plus);
            }
        }
        if (position && !e.positionParam.empty() && hasQuery) {
            const std::size_t at = FindQueryParam(query, e.positionParam);
            if (at != std::string_view::npos) {
                std::string_view number = query.substr(at + e.positionParam.size());
                // Without a further delimiter find_first_of gives npos and the whole rest is
                // taken.
                number = number.substr(0, number.find_first_of("&#?"));
                const int32_t value = ParseInt(number);
                *position = value < 0 ? 0 : value;
            }
        }
        phraseText.assign(phrase);
        return &e;
    }
    return nullptr;
}

// Canonical forms of the URL and the referrer of a hit, so that one page is
// one row in every table: decoding, fragment and session id removal, the
// query rules of the profile and the case of paths.

#include "analysis/LogReader.h"
#include "analysis/LogText.h"

#include <array>

void CLogReader::NormalizeUrl(LogHit& hit)
{
    char* url = hit.url;
    size_t length = std::strlen(url);
    if (std::memchr(url, '%', length)) {
        char* end = logtext::UrlDecodeInPlace(url, url + length);
        *end = 0;
        m_decodedText = true;
    }
    // Texts that are not UTF-8 are converted when the hit is complete.
    if (m_settings.trackingCode && !m_settings.trackerImagePath.empty())
        RemoveTrackerReferrerParameter(url);
    SplitUrlQuery(hit);
    if (m_lowerCasePaths) {
        for (char* p = url; *p && *p != '?'; ++p)
            *p = logtext::LowerAscii(*p);
        m_urlPathsLowerCased = true;
    }
}

void CLogReader::NormalizeReferrer(LogHit& hit)
{
    char* text = hit.referrer;
    // Scheme and host in lower case; a referrer without scheme gets http://.
    int slashes = 0;
    bool scheme = false;
    bool addScheme = false;
    char* p = text;
    for (; *p; ++p) {
        const char c = *p;
        if (c == ':') {
            scheme = true;
        } else if (c == '/') {
            ++slashes;
            if (!scheme) {
                addScheme = true;
                break;
            }
            if (slashes == 3)
                break;
        }
        *p = logtext::LowerAscii(c);
    }
    if (!*p && !scheme)
        addScheme = true;
    size_t length = std::strlen(text);
    if (addScheme && length < 2040) {
        std::memmove(text + 7, text, length + 1);
        std::memcpy(text, "http://", 7);
        length += 7;
    }
    if (std::memchr(text, '%', length)) {
        char* q = static_cast<char*>(std::memchr(text, '?', length));
        char* decodeEnd = q ? q : text + length;
        char* end = logtext::UrlDecodeInPlace(text, decodeEnd);
        m_decodedText = true;
        if (end != decodeEnd)
            std::memmove(end, decodeEnd, static_cast<size_t>(text + length - decodeEnd) + 1);
    }
}

void CLogReader::RemoveTrackerReferrerParameter(char* url)
{
    const std::string& image = m_settings.trackerImagePath;
    if (std::strncmp(url, image.c_str(), image.size()) != 0 || url[image.size()] != '?')
        return;
    char* query = url + image.size() + 1;
    if (query[0] == 'r' && query[1] == '=') {
        char* amp = std::strchr(query, '&');
        if (amp)
            std::memmove(query, amp + 1, std::strlen(amp + 1) + 1);
        else
            *query = 0;
    } else {
        char* param = std::strstr(query, "&r=");
        if (!param)
            return;
        char* amp = std::strchr(param + 3, '&');
        if (amp)
            std::memmove(param, amp, std::strlen(amp) + 1);
        else
            *param = 0;
    }
    if (*query == 0)
        query[-1] = 0;
}

namespace {

bool StartsWithSessionId(const char* p)
{
    static const char kName[] = "jsessionid";
    for (int i = 0; i < 10; ++i)
        if (logtext::LowerAscii(p[i]) != kName[i])
            return false;
    return p[10] == '=' || p[10] == 0;
}

} // namespace

void CLogReader::SplitUrlQuery(LogHit& hit)
{
    // The bytes that end the plain part of a path: NUL, '#', ';' and '?'.
    static constexpr auto kStops = [] {
        std::array<bool, 256> stops{};
        stops[0] = stops['#'] = stops[';'] = stops['?'] = true;
        return stops;
    }();
    char* url = hit.url;
    char* p = url;
    char* queryStart = nullptr;
    for (;;) {
        while (!kStops[static_cast<unsigned char>(*p)])
            ++p;
        const char c = *p;
        if (c == '?') {
            queryStart = p;
            break;
        }
        if (c == 0 || c == '#') {
            *p = 0;
            return;
        }
        if (c == ';' && !m_keepSessionId && StartsWithSessionId(p + 1)) {
            char* q = p + 1;
            while (*q && *q != ';' && *q != '#' && *q != '?')
                ++q;
            if (*q)
                std::memmove(p, q, std::strlen(q) + 1);
            else
                *p = 0;
            continue;
        }
        ++p;
    }

    // The query runs from after the '?' to a fragment or the end.
    char* query = queryStart + 1;
    char* queryEnd = query;
    while (*queryEnd && *queryEnd != '#')
        ++queryEnd;
    *queryEnd = 0;
    if (m_lowerCaseQueries)
        logtext::LowerAsciiRange(query, queryEnd);
    logtext::CopyField(hit.query, query, static_cast<size_t>(queryEnd - query));

    const int mode = m_queryModeInUse;
    if (mode == kQueryIncludeAll || (mode == kQueryDefault && !m_settings.excludeUrlQuery))
        return;
    if (mode != kQueryIncludeListed && mode != kQueryExcludeListed) {
        *queryStart = 0;
        return;
    }
    // Keep the listed parameters (mode 2) or those not listed (mode 4), in
    // their order; the kept text is never longer than the query itself.
    char* out = query;
    const char* in = query;
    bool any = false;
    char name[2048 + 2];
    while (in <= queryEnd && *in) {
        const char* amp = in;
        while (amp < queryEnd && *amp != '&')
            ++amp;
        const char* eq = in;
        while (eq < amp && *eq != '=')
            ++eq;
        size_t nameLength = static_cast<size_t>(eq - in);
        bool listed = false;
        if (nameLength > 0 && nameLength + 2 < sizeof name) {
            name[0] = '&';
            for (size_t i = 0; i < nameLength; ++i)
                name[i + 1] = logtext::LowerAscii(in[i]);
            name[nameLength + 1] = '&';
            name[nameLength + 2] = 0;
            listed = m_queryList.find(name, 0, nameLength + 2) != std::string::npos;
        }
        if ((mode == 2) == listed) {
            if (any)
                *out++ = '&';
            const size_t n = static_cast<size_t>(amp - in);
            std::memmove(out, in, n);
            out += n;
            any = true;
        }
        in = amp < queryEnd ? amp + 1 : queryEnd;
        if (amp >= queryEnd)
            break;
    }
    if (any)
        *out = 0;
    else
        *queryStart = 0;
}

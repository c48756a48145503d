// NCSA and Apache LogFormat lines, the layout of a log, and the time stamps
// of NCSA and ELB lines.

#include "analysis/LogReader.h"
#include "analysis/LogText.h"
#include "settings/LogSource.h"

#include <algorithm>
#include <climits>

using logtext::CopyField;

const char* const kAmazonS3LogFormat =
    "- %v %t %h %u - - - \\\"%r\\\" %>s - %b - \\\"%{TimeTakenMilliseconds}\\\" - \\\"%{Referer}i\\\" "
    "\\\"%{User-Agent}i\\\"";
const char* const kAmazonElbLogFormat =
    "\\\"%{AmazonELBTimeStamp}\\\" - \\\"%{HostWithPort}\\\" - - - - %>s - - %b "
    "\\\"%{AmazonELBFirstLineOfRequest}\\\" \\\"%{User-Agent}i\\\"";

namespace {

struct Directive {
    const char* text;
    int32_t code;
};

const Directive kDirectives[] = {
    {"%a", 1}, {"%b", 5}, {"%B", 5}, {"%D", 18}, {"%h", 1}, {"%H", 20}, {"%m", 10},
    {"%p", 21}, {"%q", 12}, {"%r", 19}, {"%s", 4}, {"%>s", 4}, {"%t", 8}, {"%T", 17},
    {"%u", 3}, {"%U", 2}, {"%v", 11}, {"%V", 11}, {"%A", 27}, {"%{Referer}", 6},
    {"%{User-Agent}", 7}, {"%{X-Forwarded-For}", 22}, {"%{CF-Connecting-IP}", 22},
    {"%{TimeTakenMilliseconds}", 14}, {"%{AmazonELBTimeStamp}", 24}, {"%{HostWithPort}", 25},
    {"%{AmazonELBFirstLineOfRequest}", 26},
};

// Client, identity, user, time, request line, status, bytes, referrer,
// agent, virtual host: reads common and combined lines.
const int32_t kDefaultNcsaCodes[] = {1, 0, 3, 8, 19, 4, 5, 6, 7, 11};

bool IsFormatDelimiter(char c)
{
    return c == '"' || c == '\\' || c == '[' || c == ']' || c == ' ' || c == '\t' || c == '\'';
}

bool IsToken(const char* token, size_t length, const char* text)
{
    return std::strlen(text) == length && std::memcmp(token, text, length) == 0;
}

// Longest valid time stamp texts are far shorter; anything longer is no time.
constexpr size_t kMaxTimeText = 48;
constexpr int kMaxFieldDigits = 9;

// Walks the fields of a date-time text. Field i ends at ends[i] (the last
// field at the end of the text); digits accumulate until the first
// non-digit of the field, a leading '+' or '-' gives the sign; the field
// given as monthField takes its first three letters instead. Returns the
// number of fields read: a field counts only when it holds a digit (or, for
// the month, three letters), so a text cut off after a separator does not
// pass for a field of value 0. Returns -1 when a digit run is too long.
// Every value is set, also those of the fields not reached.
int ScanTimeFields(const char* p, const char* end, const char* ends, int count, int monthField,
                   int64_t* values, char* month, bool signs = true)
{
    for (int f = 0; f < count; ++f)
        values[f] = 0;
    if (monthField >= 0)
        month[0] = 0;
    int reached = 0;
    for (int f = 0; f < count; ++f) {
        if (f == monthField) {
            int n = 0;
            while (p < end && n < 3 && *p != ends[f])
                month[n++] = logtext::LowerAscii(*p++);
            month[n] = 0;
            if (n < 3)
                break;
        } else {
            bool negative = false;
            if (signs && p < end && (*p == '+' || *p == '-')) {
                negative = *p == '-';
                ++p;
            }
            int digits = 0;
            int64_t v = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                if (++digits > kMaxFieldDigits)
                    return -1;
                v = v * 10 + (*p++ - '0');
            }
            if (digits == 0)
                break;
            values[f] = negative ? -v : v;
        }
        ++reached;
        if (f + 1 == count || ends[f] == 0)
            break;
        while (p < end && *p != ends[f])
            ++p;
        if (p == end)
            break;
        ++p;
    }
    return reached;
}

int MonthFromName(const char* m)
{
    static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    for (int i = 0; i < 12; ++i)
        if (m[0] == kMonths[i * 3] && m[1] == kMonths[i * 3 + 1] && m[2] == kMonths[i * 3 + 2])
            return i + 1;
    return 0;
}

// A time must be a positive count of seconds up to the year 9999; one
// beyond the 32-bit range of stored times is rejected after the parse.
time_t CheckedTime(int64_t t)
{
    return (t > 0 && t <= logtext::kLatestLogTime) ? static_cast<time_t>(t) : 0;
}

// Seconds with up to three decimals as milliseconds (1 -> 1000, 1.2345 -> 1235).
int64_t ParseSecondsAsMs(const char* p, const char* end)
{
    constexpr int64_t kLimit = INT64_MAX / 1000 - 1;
    int64_t v = 0;
    int decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (point && decimals == 3) {
            if (c > '4')
                ++v;
            // Fall through to the scaling with the three decimals present.
            return v;
        }
        if (v > kLimit / 10)
            v = kLimit;
        else
            v = v * 10 + (c - '0');
        if (point)
            ++decimals;
    }
    for (; decimals < 3; ++decimals)
        v = v > kLimit / 10 ? kLimit : v * 10;
    return v;
}

} // namespace

int32_t FindLogFormatDirective(const char* token, size_t length)
{
    for (const Directive& d : kDirectives) {
        const size_t n = std::strlen(d.text);
        if (length < n)
            continue;
        if (d.text[1] == '{') {
            size_t i = 0;
            while (i < n && logtext::LowerAscii(token[i]) == logtext::LowerAscii(d.text[i]))
                ++i;
            if (i == n)
                return d.code;
        } else if (std::memcmp(token, d.text, n) == 0) {
            return d.code;
        }
    }
    return 0;
}

std::vector<int32_t> ParseLogFormatString(const std::string& format)
{
    std::vector<int32_t> codes;
    // %O (bytes sent, headers included) stands in for the byte count of a
    // format that has no %b or %B, as Debian's own formats do.
    std::vector<size_t> sentWithHeaders;
    bool bytesSeen = false;
    const char* p = format.c_str();
    while (*p) {
        while (*p && IsFormatDelimiter(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsFormatDelimiter(*p))
            ++p;
        const size_t length = static_cast<size_t>(p - start);
        const int32_t code = length < 256 ? FindLogFormatDirective(start, length) : 0;
        if (code == kFieldBytes)
            bytesSeen = true;
        else if (code == 0 && IsToken(start, length, "%O"))
            sentWithHeaders.push_back(codes.size());
        codes.push_back(code);
    }
    if (!bytesSeen && !sentWithHeaders.empty())
        codes[sentWithHeaders.front()] = kFieldBytes;
    return codes;
}

bool IsValidHostName(const char* text, size_t length)
{
    if (length == 0)
        return false;
    bool dot = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '.')
            dot = true;
        else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    const char first = text[0], last = text[length - 1];
    return dot && first != '-' && first != '.' && last != '-' && last != '.';
}

namespace {

// "name:port" with a name of host-name characters (no ':', so no IPv6
// address) and a port of one to five digits: the length of the name, or 0.
size_t HostOfHostWithPort(const char* text, size_t length, int32_t& port)
{
    const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
    if (!colon || colon == text)
        return 0;
    const size_t hostLength = static_cast<size_t>(colon - text);
    const size_t digits = length - hostLength - 1;
    if (digits == 0 || digits > 5)
        return 0;
    int32_t value = 0;
    for (size_t i = hostLength + 1; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
    }
    for (size_t i = 0; i < hostLength; ++i) {
        const char c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return 0;
    }
    port = value;
    return hostLength;
}

} // namespace

void CLogReader::SetFormat()
{
    const LogReaderSettings& s = m_settings;
    m_kind = kLineAutoNcsa;
    m_codes.clear();
    m_urlMayHoldHost = false;
    m_autoVhost = false;
    m_separator = ' ';
    auto useDefault = [this] {
        m_codes.assign(std::begin(kDefaultNcsaCodes), std::end(kDefaultNcsaCodes));
        m_urlMayHoldHost = true;
        m_autoVhost = true;
    };
    switch (s.format) {
    case CLogFormat::Auto:
        useDefault();
        break;
    case CLogFormat::Apache:
        m_kind = kLineApacheFormat;
        if (s.formatSubType == 0) {
            useDefault();
        } else {
            m_codes = ParseLogFormatString(s.apacheFormat);
            m_urlMayHoldHost = s.urlMayHoldHost;
            m_separator = s.fieldSeparator == 1 ? '\t' : ' ';
        }
        break;
    case CLogFormat::IIS:
        m_kind = kLineW3C;
        break;
    case CLogFormat::AmazonS3:
    case CLogFormat::AmazonELB:
        m_kind = kLineApacheFormat;
        m_codes = ParseLogFormatString(s.format == CLogFormat::AmazonS3 ? kAmazonS3LogFormat : kAmazonElbLogFormat);
        m_urlMayHoldHost = true;
        break;
    default:
        break;  // an unknown format: no field codes, no line parses
    }
    m_hasStatusField = std::find(m_codes.begin(), m_codes.end(), kFieldStatus) != m_codes.end();
}

time_t CLogReader::ParseNcsaTime(const char* token, size_t length)
{
    if (length > kMaxTimeText)
        return 0;
    const char* end = token + length;
    int64_t v[7];
    char month[4];
    if (m_timePrefixLength == 15 && length == 26 && std::memcmp(token, m_timePrefix, 15) == 0) {
        // The usual "dd/Mon/yyyy:hh:mm:ss +hhmm" of the same hour as the line
        // before: read minute, second and zone at their places.
        const char* t = token;
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (digit(t[15]) && digit(t[16]) && t[17] == ':' && digit(t[18]) && digit(t[19]) && t[20] == ' ' &&
            (t[21] == '+' || t[21] == '-') && digit(t[22]) && digit(t[23]) && digit(t[24]) && digit(t[25])) {
            const int minute = (t[15] - '0') * 10 + (t[16] - '0');
            const int second = (t[18] - '0') * 10 + (t[19] - '0');
            int64_t zone = (t[22] - '0') * 1000 + (t[23] - '0') * 100 + (t[24] - '0') * 10 + (t[25] - '0');
            if (t[21] == '-')
                zone = -zone;
            if (minute > 59 || second > 59)
                return 0;
            zone = zone - (zone / 100) * 40;
            return CheckedTime(m_timeBase + minute * 60 + second - zone * 60);
        }
    }
    if (m_timePrefixLength > 0 && length >= m_timePrefixLength &&
        std::memcmp(token, m_timePrefix, m_timePrefixLength) == 0) {
        // Minute and second must both be there, as in a time read in full; the
        // zone may be missing (then the time is UTC).
        static const char kEnds[] = {':', ' ', 0};
        const int reached = ScanTimeFields(token + m_timePrefixLength, end, kEnds, 3, -1, v, month);
        if (reached < 2 || v[0] > 59 || v[1] > 59)
            return 0;
        const int64_t zone = reached >= 3 ? v[2] - (v[2] / 100) * 40 : 0;
        return CheckedTime(m_timeBase + v[0] * 60 + v[1] - zone * 60);
    }
    static const char kEnds[] = {'/', '/', ':', ':', ':', ' ', 0};
    const int reached = ScanTimeFields(token, end, kEnds, 7, 1, v, month);
    const int mon = reached >= 2 ? MonthFromName(month) : 0;
    // A time cut short (no second) is no time: the line is malformed.
    if (reached < 6 || v[2] <= 1970 || mon == 0 || v[0] >= 32 || v[3] > 23 || v[4] >= 60 || v[5] >= 60) {
        m_timePrefixLength = 0;
        return 0;
    }
    const int64_t t = logtext::CivilToUtc(v[2], mon, v[0], v[3], v[4], v[5]);
    if (CheckedTime(t) == 0) {
        m_timePrefixLength = 0;
        return 0;
    }
    // Cache the text up to and including the ':' after the hour.
    const char* colon = static_cast<const char*>(std::memchr(token, ':', length));
    colon = colon ? static_cast<const char*>(std::memchr(colon + 1, ':', static_cast<size_t>(end - colon - 1))) : nullptr;
    if (colon && static_cast<size_t>(colon + 1 - token) < sizeof m_timePrefix) {
        m_timePrefixLength = static_cast<size_t>(colon + 1 - token);
        std::memcpy(m_timePrefix, token, m_timePrefixLength);
        m_timeBase = static_cast<time_t>(t - v[4] * 60 - v[5]);
    } else {
        m_timePrefixLength = 0;
    }
    const int64_t zone = reached >= 7 ? v[6] - (v[6] / 100) * 40 : 0;
    return CheckedTime(t - zone * 60);
}

namespace {

time_t ParseElbTime(const char* token, size_t length)
{
    if (length > kMaxTimeText)
        return 0;
    static const char kEnds[] = {'-', '-', 'T', ':', ':', '.'};
    int64_t v[6];
    char month[4];
    const int reached = ScanTimeFields(token, token + length, kEnds, 6, -1, v, month, false);
    if (reached < 6 || v[0] <= 1970 || v[1] == 0 || v[2] >= 32 || v[3] > 23 || v[4] >= 60 || v[5] >= 60)
        return 0;
    return CheckedTime(logtext::CivilToUtc(v[0], v[1], v[2], v[3], v[4], v[5]));
}

} // namespace

void CLogReader::StoreUrl(const char* text, size_t length, int code, LogHit& hit)
{
    if (code == kFieldUriStem || code == kFieldFullUri) {
        CopyField(hit.url, text, length);
    } else {
        // A request line: method, URL, protocol.
        const char* end = text + length;
        const char* blank = static_cast<const char*>(std::memchr(text, ' ', length));
        const char* methodEnd = blank ? blank : end;
        CopyField(hit.method, text, static_cast<size_t>(methodEnd - text));
        for (char* m = hit.method; *m; ++m)
            *m = logtext::UpperAscii(*m);
        if (blank) {
            const char* u = blank + 1;
            const char* ue = static_cast<const char*>(std::memchr(u, ' ', static_cast<size_t>(end - u)));
            CopyField(hit.url, u, static_cast<size_t>((ue ? ue : end) - u));
        } else {
            hit.url[0] = 0;
        }
    }
    if (m_urlMayHoldHost && code != kFieldFullUri && hit.url[0] && hit.url[0] != '/') {
        char* url = hit.url;
        const size_t len = std::strlen(url);
        if (code == kFieldElbRequestLine) {
            size_t start = 0;
            const char* colon = static_cast<const char*>(std::memchr(url, ':', len));
            if (colon && static_cast<size_t>(colon - url) + 2 < len && colon[1] == '/' && colon[2] == '/')
                start = static_cast<size_t>(colon - url) + 3;
            size_t hostEnd = start;
            while (hostEnd < len && url[hostEnd] != ':' && url[hostEnd] != '/' && url[hostEnd] != '?' &&
                   url[hostEnd] != '#')
                ++hostEnd;
            CopyField(hit.vhost, url + start, hostEnd - start);
            size_t rest = hostEnd;
            while (rest < len && url[rest] != '/' && url[rest] != '?' && url[rest] != '#')
                ++rest;
            if (rest < len)
                std::memmove(url, url + rest, len - rest + 1);
        } else {
            const char* slash = static_cast<const char*>(std::memchr(url, '/', len));
            if (slash && slash[1] != '/') {
                const size_t hostLength = static_cast<size_t>(slash - url);
                CopyField(hit.vhost, url, hostLength);
                std::memmove(url, slash, len - hostLength + 1);
            }
        }
    }
    NormalizeUrl(hit);
}

// Inlined into the token loop: the call's cost was a good part of a field's.
__attribute__((always_inline)) inline bool CLogReader::SetApacheField(const char* token, size_t length, LogHit& hit,
                                                                      size_t index)
{
    if (index >= m_codes.size() || (length == 1 && token[0] == '-'))
        return true;
    const char* end = token + length;
    switch (m_codes[index]) {
    case kFieldHost:
        if (hit.host[0] == 0)
            CopyField(hit.host, token, length);
        return true;
    case kFieldUriStem:
    case kFieldRequestLine:
    case kFieldElbRequestLine:
        StoreUrl(token, length, m_codes[index], hit);
        return true;
    case kFieldUser:
        CopyField(hit.user, token, length);
        return true;
    case kFieldTime:
        hit.time = ParseNcsaTime(token, length);
        return hit.time != 0;
    case kFieldElbTime:
        hit.time = ParseElbTime(token, length);
        return hit.time != 0;
    case kFieldVirtualHost: {
        // "%v:%p" gives the virtual host with the server's port.
        int32_t port = 0;
        const size_t hostLength = HostOfHostWithPort(token, length, port);
        if (hostLength > 0) {
            length = hostLength;
            if (hit.port == 0)
                hit.port = port;
        }
        if (hit.vhost[0] == 0 && IsValidHostName(token, length))
            CopyField(hit.vhost, token, length);
        return true;
    }
    case kFieldTimeTakenMs:
        if (hit.timeTakenMs == 0)
            hit.timeTakenMs = logtext::ParseDecimal(token, end, INT64_MAX).value;
        return true;
    case kFieldTimeTakenSeconds:
        if (hit.timeTakenMs == 0)
            hit.timeTakenMs = ParseSecondsAsMs(token, end);
        return true;
    case kFieldTimeTakenMicro: {
        const int64_t us = logtext::ParseDecimal(token, end, INT64_MAX).value;
        hit.timeTakenMs = us / 1000 + (us % 1000 >= 500 ? 1 : 0);
        return true;
    }
    case kFieldHostWithPort:
        if (hit.host[0] == 0) {
            // The port follows the last ':', since an IPv6 address holds
            // colons of its own; a ':' in first place is kept.
            const char* colon =
                length > 1 ? static_cast<const char*>(memrchr(token + 1, ':', length - 1)) : nullptr;
            CopyField(hit.host, token, static_cast<size_t>((colon ? colon : end) - token));
        }
        return true;
    default:
        return SetCommonField(m_codes[index], token, length, hit);
    }
}

bool CLogReader::SetCommonField(int32_t code, const char* token, size_t length, LogHit& hit)
{
    const char* end = token + length;
    switch (code) {
    case kFieldStatus: {
        const logtext::ParsedInt r = logtext::ParseDecimal(token, end, INT32_MAX);
        if (r.overflow || (r.value == 0 && !IsToken(token, length, "0")))
            return false;
        m_statusNumber = r.value != 0;
        return logtext::StatusFromLog(r.value, hit.status);
    }
    case kFieldBytes: {
        const logtext::ParsedInt r = logtext::ParseDecimal(token, end, kMaxHitBytes);
        if (r.overflow || (r.value == 0 && !IsToken(token, length, "0")))
            return false;
        hit.bytes = r.value;
        return true;
    }
    case kFieldReferrer:
        CopyField(hit.referrer, token, length);
        NormalizeReferrer(hit);
        return true;
    case kFieldAgent:
        CopyField(hit.agent, token, length);
        return true;
    case kFieldMethod:
        CopyField(hit.method, token, length);
        for (char* m = hit.method; *m; ++m)
            *m = logtext::UpperAscii(*m);
        return true;
    case kFieldPort: {
        const int64_t port = logtext::ParseDecimal(token, end, INT32_MAX).value;
        hit.port = port < 0 ? 0 : static_cast<int32_t>(port);
        return true;
    }
    case kFieldForwardedFor: {
        const char* comma = length > 1 ? static_cast<const char*>(std::memchr(token + 1, ',', length - 1)) : nullptr;
        CopyField(hit.host, token, static_cast<size_t>((comma ? comma : end) - token));
        return true;
    }
    case kFieldServerIp:
        if (hit.server[0] == 0)
            CopyField(hit.server, token, length);
        return true;
    case kFieldServerName:
        CopyField(hit.server, token, length);
        return true;
    default:
        return true;
    }
}

int CLogReader::ParseApacheLine(char* line, size_t lineLength, LogHit& hit)
{
    hit.Reset();
    const char sep = m_separator;
    const size_t count = m_codes.size();
    // URI stem and query of formats without a request line, joined here.
    char side[2 * kMaxLine + 4];
    size_t sideLength = 0;
    size_t stemIndex = SIZE_MAX;
    bool requestSeen = false;
    bool querySeen = false;
    size_t index = 0;
    char* p = line;
    char* const lineEnd = line + lineLength;
    // The end of the first token when it is known already; the line holds
    // no NUL before lineEnd, so it is where the byte loop below would stop.
    char* firstEnd = nullptr;
    if (m_autoVhost)
        p = SkipLeadingVirtualHost(p, lineEnd, hit, firstEnd);
    bool statusSeen = false;
    for (;;) {
        while (*p == sep)
            ++p;
        if (!*p)
            break;
        char* token;
        size_t length;
        bool quoted = false;
        bool endedAtSeparator = false;
        if (*p == '"') {
            // Quoted: \" stands for a quote; \\ is one escaped backslash, so a
            // field ending in it still ends at the quote that follows.
            quoted = true;
            token = ++p;
            // Escapes matter only when the first quote found is preceded by
            // a backslash; otherwise the token is the text up to that quote.
            char* close = static_cast<char*>(std::memchr(p, '"', static_cast<size_t>(lineEnd - p)));
            char* stop = close ? close : lineEnd;
            if (stop == p || stop[-1] != '\\') {
                length = static_cast<size_t>(stop - p);
                p = close ? close + 1 : lineEnd;
            } else {
                char* out = p;
                while (*p && *p != '"') {
                    if (*p == '\\' && p[1] == '"') {
                        *out++ = '"';
                        p += 2;
                    } else if (*p == '\\' && p[1] == '\\') {
                        *out++ = '\\';
                        *out++ = '\\';
                        p += 2;
                    } else {
                        *out++ = *p++;
                    }
                }
                length = static_cast<size_t>(out - token);
                if (*p == '"')
                    ++p;
            }
        } else if (*p == '[') {
            token = ++p;
            char* close = static_cast<char*>(std::memchr(p, ']', static_cast<size_t>(lineEnd - p)));
            length = static_cast<size_t>((close ? close : lineEnd) - p);
            p = close ? close + 1 : lineEnd;
        } else {
            // Unquoted tokens are short: a plain loop beats a library call.
            token = p;
            if (index == 0 && firstEnd)
                p = firstEnd;
            while (*p && *p != sep)
                ++p;
            length = static_cast<size_t>(p - token);
            endedAtSeparator = *p == sep;
        }
        const size_t i = index++;
        if (length == 0)
            continue;
        const int32_t code = i < count ? m_codes[i] : 0;

        // A user name with blanks runs up to the bracketed time.
        if (code == kFieldUser && endedAtSeparator && i + 1 < count && m_codes[i + 1] == kFieldTime) {
            char* bracket = std::strchr(p, '[');
            if (bracket) {
                char* e = bracket;
                while (e > p && e[-1] == sep)
                    --e;
                length = static_cast<size_t>(e - token);
                p = bracket;
            }
        }

        if (code == kFieldUriStem || code == kFieldQuery) {
            if (requestSeen)
                continue;
            if (code == kFieldUriStem && stemIndex == SIZE_MAX) {
                std::memmove(side + length, side, sideLength);
                std::memcpy(side, token, length);
                sideLength += length;
                stemIndex = i;
            } else if (code == kFieldQuery && !querySeen && !(length == 1 && token[0] == '-')) {
                querySeen = true;
                if (token[0] != '?')
                    side[sideLength++] = '?';
                std::memcpy(side + sideLength, token, length);
                sideLength += length;
            }
            continue;
        }
        if (code == kFieldRequestLine)
            requestSeen = true;

        // In the automatic layouts a host name where the referrer should be
        // is the virtual host; the referrer follows it.
        if (code == kFieldReferrer && m_autoVhost && !quoted && hit.vhost[0] == 0 &&
            IsValidHostName(token, length)) {
            if (!SetApacheField(token, length, hit, i + 2))
                return kMalformed;
            index = i;
            continue;
        }

        // A field past the layout or a "-" sets nothing: no call for them.
        if (i < count && !(length == 1 && token[0] == '-') && !SetApacheField(token, length, hit, i))
            return kMalformed;
        if (code == kFieldStatus)
            statusSeen = true;
        if ((code == kFieldTime || code == kFieldElbTime) && !m_noRangeTest &&
            (hit.time < m_rangeStart || hit.time > m_rangeEnd))
            return kOutOfRange;
    }
    if (!requestSeen && stemIndex != SIZE_MAX) {
        if (!SetApacheField(side, sideLength, hit, stemIndex))
            return kMalformed;
    }
    // A layout with a status needs one: a line cut off inside the request
    // (a log read while its server writes it) is malformed, not a hit with
    // status 0. A "-" or "0" in place of the status is no cut.
    if (m_hasStatusField && !statusSeen)
        return kMalformed;
    return kParsed;
}

char* CLogReader::SkipLeadingVirtualHost(char* p, char* lineEnd, LogHit& hit, char*& tokenEnd)
{
    // Debian's vhost_combined ("%v:%p %h %l %u %t ...") puts the virtual host
    // and port before the client. It is told from a client by its ":port" and
    // by the four fields before the bracketed time, where common and
    // combined lines have three.
    const char sep = m_separator;
    char* q = p;
    while (q < lineEnd && *q == sep)
        ++q;
    char* first = q;
    // Most lines start with a client address without a ':port'; the
    // library's search beats a byte loop on the address's length.
    char* firstEnd = static_cast<char*>(std::memchr(q, sep, static_cast<size_t>(lineEnd - q)));
    q = firstEnd ? firstEnd : lineEnd;
    if (!std::memchr(first, ':', static_cast<size_t>(q - first))) {
        // The first token is the client's: the caller need not look for
        // its end again.
        tokenEnd = q;
        return p;
    }
    int32_t port = 0;
    const size_t hostLength = HostOfHostWithPort(first, static_cast<size_t>(q - first), port);
    if (hostLength == 0)
        return p;
    char* next = q;
    while (next < lineEnd && *next == sep)
        ++next;
    if (next == lineEnd || *next == '[' || *next == '"' || (*next == '-' && (next + 1 == lineEnd || next[1] == sep)))
        return p;
    int fields = 1;
    for (char* r = next; r < lineEnd && *r != '[';) {
        ++fields;
        while (r < lineEnd && *r != sep)
            ++r;
        while (r < lineEnd && *r == sep)
            ++r;
    }
    if (fields < 4 || static_cast<const char*>(std::memchr(next, '[', static_cast<size_t>(lineEnd - next))) == nullptr)
        return p;
    if (IsValidHostName(first, hostLength))
        CopyField(hit.vhost, first, hostLength);
    hit.port = port;
    return next;
}

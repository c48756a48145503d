// W3C extended logs (IIS and the servers that write its layout, with the
// ISA Server / Forefront TMG and Tomcat variants): the "#Fields:" layout and
// the data lines.

#include "analysis/LogReader.h"
#include "analysis/LogText.h"

#include <array>
#include <climits>

using logtext::CopyField;

namespace {

// Maps the field names of a header to the codes by which data lines are read. ReadW3CFields turns
// a header into m_codes, one code per column, and ParseW3CLine walks a data line against that list
// by position, so the header must be read before its data. Date, time and the URL parts are
// gathered during the walk because they can span columns; other values go straight to SetW3CField.
// ParseW3CTime keeps the last date and hour in members, and a new header clears that cache.
struct W3CName {
    const char* name;
    int32_t code;
};

// Several spellings share one code, so servers that name a column differently fill the same field.
// The numbers must equal the kField constants tested in the switches below.
const W3CName kW3CNames[] = {
    {"date", 9}, {"time", 8}, {"c-ip", 1}, {"Client-IP", 1}, {"cs-username", 3}, {"cs-method", 10},
    {"cs-uri-stem", 2}, {"sc-status", 4}, {"sc-bytes", 5}, {"cs(User-Agent)", 7}, {"cs(Referer)", 6},
    {"cs-host", 11}, {"cs-uri-query", 12}, {"cs-uri", 13}, {"bytes", 5}, {"cs(Host)", 11},
    {"cs(Method)", 10}, {"time-taken", 14}, {"TimeTakenMS", 14}, {"sc-win32-status", 16}, {"s-port", 21},
    {"cs(x-forwarded-for)", 22}, {"x-forwarded-for", 22}, {"cs(cf-connecting-ip)", 22},
    {"cf-connecting-ip", 22}, {"X-Client-IP", 22}, {"s-ip", 27}, {"s-computername", 28}, {"c-agent", 7},
    {"s-operation", 10}, {"r-host", 11}, {"cs-referred", 6}, {"cs-ip", 15}, {"x-host-header", 23},
    {"x-edge-location", 28},
};

// The token is not NUL-terminated, so the lengths are compared first, which keeps memcmp inside
// both texts. Letter case counts here, unlike in field names.
bool IsToken(const char* token, size_t length, const char* text)
{
    return std::strlen(text) == length && std::memcmp(token, text, length) == 0;
}

} // namespace

// Returns 0 for a name that is not in the table. The name points into the header line and has no
// terminator, so an entry matches only at exactly the given length.
int32_t FindW3CFieldName(const char* name, size_t length)
{
    if (length >= 256)
        return 0;
    for (const W3CName& n : kW3CNames) {
        if (std::strlen(n.name) != length)
            continue;
        size_t i = 0;
        while (i < length && logtext::LowerAscii(name[i]) == logtext::LowerAscii(n.name[i]))
            ++i;
        if (i == length)
            return n.code;
    }
    return 0;
}

// Replaces the column layout. A line that does not begin with "#Fields:" must hold at least two
// characters, because reading starts at the third. "#Fields: date time x-foo c-ip" gives the codes
// 9, 8, 0, 1.
void CLogReader::ReadW3CFields(const char* line)
{
    const bool fieldsLine = std::strncmp(line, "#Fields:", 8) == 0;
    // After "#Fields:" a blank follows, or a tab in ISA/TMG logs. Either is
    // skipped before the first name, also in ISA/TMG logs, whose names are
    // separated by tabs only.
    const char* p = line + (fieldsLine ? 8 : 2);
    if (fieldsLine && (*p == ' ' || *p == '\t'))
        ++p;
    auto isSeparator = [this](char c) { return c == '\t' || (!m_isaTmg && c == ' '); };

    std::vector<int32_t> codes;
    int known = 0;
    while (*p) {
        while (*p && isSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !isSeparator(*p))
            ++p;
        const int32_t code = FindW3CFieldName(start, static_cast<size_t>(p - start));
        if (code != 0)
            ++known;
        // Unknown names are kept as 0 to hold their place; leaving them out would shift later
        // columns onto the wrong codes.
        codes.push_back(code);
    }
    // Without the "#Fields:" mark a line counts as a layout only if it has three known names.
    // Otherwise no member has changed yet and the current layout stays in force.
    if (!fieldsLine && known < 3)
        return;
    m_kind = kLineW3C;
    m_timePrefixLength = 0;
    m_codes = std::move(codes);
    NoteDirectiveState();
}

time_t CLogReader::ParseW3CTime(const char* text, size_t length)
{
    if (length > 48)
        return 0;
    const char* end = text + length;
    int64_t v[6] = {0, 0, 0, 0, 0, 0};
    // A field counts only when it holds a digit: a time cut off after a
    // separator is no time.
    auto scan = [&](const char* p, int first, int count, const char* ends) {
        // Gives the number of fields read, or -1 when a number has more than nine digits. The
        // string ends holds the character that closes each field except the last; whatever stands
        // between the digits and that character is skipped.
        int reached = 0;
        for (int f = first; f < first + count; ++f) {
            int digits = 0;
            int64_t value = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                if (++digits > 9)
                    return -1;
                value = value * 10 + (*p++ - '0');
            }
            if (digits == 0)
                break;
            ++reached;
            v[f] = value;
            if (f + 1 == first + count)
                break;
            while (p < end && *p != ends[f - first])
                ++p;
            if (p == end)
                break;
            ++p;
        }
        return reached;
    };
    // Lines of the same hour need no calendar computation. After 2024-03-05 14:07:09 the prefix is
    // "2024-03-05 14:" and the base is that time less 429 seconds, so 14:07:31 is the base plus
    // 451.
    if (m_timePrefixLength > 0 && length >= m_timePrefixLength &&
        std::memcmp(text, m_timePrefix, m_timePrefixLength) == 0) {
        if (scan(text + m_timePrefixLength, 4, 2, ":") < 2 || v[4] > 59 || v[5] > 59)
            return 0;
        const int64_t t = m_timeBase + v[4] * 60 + v[5];
        return (t > 0 && t <= logtext::kLatestLogTime) ? static_cast<time_t>(t) : 0;
    }
    const int reached = scan(text, 0, 6, "-- ::");
    // The -1 of an overlong number fails the first test as well. A failure here also drops the
    // cached hour.
    if (reached < 6 || v[0] <= 1970 || v[3] > 23 || v[4] > 59 || v[5] > 59) {
        m_timePrefixLength = 0;
        return 0;
    }
    const int64_t t = logtext::CivilToUtc(v[0], v[1], v[2], v[3], v[4], v[5]);
    if (t <= 0 || t > logtext::kLatestLogTime) {
        m_timePrefixLength = 0;
        return 0;
    }
    // Cache the date and hour, up to and including the ':' after the hour.
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', length));
    const char* colon =
        blank ? static_cast<const char*>(std::memchr(blank, ':', static_cast<size_t>(end - blank))) : nullptr;
    if (colon && static_cast<size_t>(colon + 1 - text) < sizeof m_timePrefix) {
        m_timePrefixLength = static_cast<size_t>(colon + 1 - text);
        std::memcpy(m_timePrefix, text, m_timePrefixLength);
        m_timeBase = static_cast<time_t>(t - v[4] * 60 - v[5]);
    } else {
        m_timePrefixLength = 0;
    }
    return static_cast<time_t>(t);
}

// Stores one value in the hit and may change the token's bytes in place. False can come only from
// SetCommonField, and ParseW3CLine then reports the line as malformed.
bool CLogReader::SetW3CField(LogHit& hit, size_t index, char* token, size_t length)
{
    if (index >= m_codes.size() || (length == 1 && token[0] == '-'))
        return true;
    if (!m_isaTmg) {
        // IIS writes blanks as '+'; a '+' at the very end is kept.
        if (length > 1) {
            // The search leaves out the last character, so "a+b+" becomes "a b+".
            char* plus = static_cast<char*>(std::memchr(token, '+', length - 1));
            for (; plus; plus = static_cast<char*>(std::memchr(plus, '+', static_cast<size_t>(token + length - 1 - plus))))
                *plus = ' ';
        }
    }
    const char* end = token + length;
    switch (m_codes[index]) {
    case kFieldHost:
    case kFieldClientIp2:
        // The first address in the line wins. If that column holds "-", it was skipped above and a
        // later one can still fill the host.
        if (hit.host[0] == 0)
            CopyField(hit.host, token, length);
        return true;
    case kFieldUriStem:
    case kFieldFullUri:
        // ParseW3CLine has already joined stem and query, so a stem is stored as a full URI too.
        StoreUrl(token, length, kFieldFullUri, hit);
        return true;
    case kFieldUser:
        if (m_isaTmg && IsToken(token, length, "anonymous"))
            return true;
        CopyField(hit.user, token, length);
        if (m_settings.lowerCaseUserNames)
            for (char* u = hit.user; *u; ++u)
                *u = logtext::LowerAscii(*u);
        return true;
    case kFieldVirtualHost:
    case kFieldHostHeader:
        CopyField(hit.vhost, token, length);
        return true;
    case kFieldTimeTakenMs:
        hit.timeTakenMs = logtext::ParseDecimal(token, end, INT64_MAX).value;
        return true;
    case kFieldWin32Status: {
        const int64_t v = logtext::ParseDecimal(token, end, INT32_MAX).value;
        hit.win32Status = v < 0 ? 0 : static_cast<int32_t>(v);
        return true;
    }
    default:
        return SetCommonField(m_codes[index], token, length, hit);
    }
}

// Rewrites the line while reading it, so the buffer must be writable and NUL-terminated. The hit
// may be only partly filled unless kParsed is returned.
int CLogReader::ParseW3CLine(char* line, LogHit& hit)
{
    hit.Reset();
    const size_t count = m_codes.size();
    // Tomcat's extended log quotes with apostrophes in old versions and with
    // double quotes in current ones.
    const char quote = m_tomcat ? '\'' : '"';
    // Collects the URL, since stem and query are separate columns in either order. The size relies
    // on the line being no longer than kMaxLine.
    char side[2 * kMaxLine + 4];
    size_t sideLength = 0;
    size_t urlIndex = SIZE_MAX;
    bool fullUri = false;
    bool stemSeen = false;
    bool querySeen = false;
    char dateTime[2 * 64 + 2];
    size_t dateLength = 0, timeLength = 0;
    const char* dateText = nullptr;
    const char* timeText = nullptr;
    bool timeParsed = false;

    // Blanks and tabs separate, in ISA/TMG logs tabs only.
    const char blank = m_isaTmg ? '\t' : ' ';
    // Bytes that end an unquoted token: NUL and the separators.
    static constexpr auto kEndsIis = [] {
        std::array<bool, 256> ends{};
        ends[0] = ends['\t'] = ends[' '] = true;
        return ends;
    }();
    static constexpr auto kEndsIsa = [] {
        std::array<bool, 256> ends{};
        ends[0] = ends['\t'] = true;
        return ends;
    }();
    const std::array<bool, 256>& tokenEnds = m_isaTmg ? kEndsIsa : kEndsIis;
    auto isSeparator = [blank](char c) { return c == '\t' || c == blank; };
    char* p = line;
    if (!m_isaTmg)
        while (isSeparator(*p))
            ++p;
    size_t index = 0;
    bool more = *p != 0;
    while (more) {
        char* token = p;
        size_t length;
        const char q = *p;
        if (!m_isaTmg && (q == quote || (m_tomcat && q == '"'))) {
            // Quoted: a doubled quote stands for one.
            char* out = p;
            // Unquoted text is written back over the token, which works because out never passes
            // p. The input "a ""b"" c" yields a "b" c, and text between the closing quote and the
            // next separator is dropped.
            ++p;
            while (*p) {
                if (*p == q) {
                    if (p[1] == q) {
                        *out++ = q;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                *out++ = *p++;
            }
            length = static_cast<size_t>(out - token);
            while (*p && !isSeparator(*p))
                ++p;
        } else {
            while (!tokenEnds[static_cast<unsigned char>(*p)])
                ++p;
            length = static_cast<size_t>(p - token);
        }
        more = *p != 0;
        if (more)
            ++p;
        // Outside the tab-separated ISA/TMG layout a run of blanks or tabs is
        // one separator (hand-edited logs, and servers that align columns);
        // counting each would shift every later field.
        if (!m_isaTmg) {
            while (isSeparator(*p))
                ++p;
            more = more && *p != 0;
        }
        // Empty fields are counted before they are skipped. In an ISA/TMG line two tabs in a row
        // are an empty column, and the value after them must keep its own index.
        const size_t i = index++;
        if (length == 0 || i >= count)
            continue;
        switch (m_codes[i]) {
        case kFieldUriStem:
            if (!stemSeen && !fullUri) {
                stemSeen = true;
                // The query may have come first. With "?a=1" in the buffer, the stem "/x" moves it
                // up by two bytes and goes in front, giving "/x?a=1". The ranges can overlap,
                // hence memmove.
                std::memmove(side + length, side, sideLength);
                std::memcpy(side, token, length);
                sideLength += length;
                urlIndex = i;
            }
            break;
        case kFieldQuery:
            if (!querySeen && !fullUri && !(length == 1 && token[0] == '-')) {
                querySeen = true;
                side[sideLength++] = '?';
                std::memcpy(side + sideLength, token, length);
                sideLength += length;
            }
            break;
        case kFieldFullUri:
            if (!fullUri) {
                // A full URI overwrites any stem and query gathered so far, and those that follow
                // are ignored.
                fullUri = true;
                std::memcpy(side, token, length);
                sideLength = length;
                urlIndex = i;
            }
            break;
        case kFieldDate:
        case kFieldTime: {
            const bool isDate = m_codes[i] == kFieldDate;
            if (isDate ? dateText != nullptr : timeText != nullptr)
                break;
            // Keeps both texts and the blank between them within dateTime.
            if (length > 64)
                return kMalformed;
            (isDate ? dateText : timeText) = token;
            (isDate ? dateLength : timeLength) = length;
            // Runs once both columns have been seen, in whichever order, so a line outside the
            // range is left before its remaining fields are read.
            if (dateText && timeText && !timeParsed) {
                timeParsed = true;
                std::memcpy(dateTime, dateText, dateLength);
                dateTime[dateLength] = ' ';
                std::memcpy(dateTime + dateLength + 1, timeText, timeLength);
                hit.time = ParseW3CTime(dateTime, dateLength + 1 + timeLength);
                if (hit.time == 0)
                    return kMalformed;
                if (!m_noRangeTest && (hit.time < m_rangeStart || hit.time > m_rangeEnd))
                    return kOutOfRange;
            }
            break;
        }
        default:
            if (!SetW3CField(hit, i, token, length))
                return kMalformed;
            break;
        }
    }
    // A query alone sets no urlIndex and is not stored. The column's index is passed because
    // SetW3CField looks the code up by position.
    if (urlIndex != SIZE_MAX) {
        if (!SetW3CField(hit, urlIndex, side, sideLength))
            return kMalformed;
    }
    return kParsed;
}

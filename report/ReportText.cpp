/*
 * Holds stateless text functions for report pages: they split marked item texts, fill
 * placeholders, escape script strings, format times, break long words and check names. Each builds
 * and returns a new value and leaves its input alone. FormatReportTime calls itself for the
 * combined date conversions and takes its names from a table, by default the one that
 * EnglishDateNames shares. WrapLongWords leaves a text alone once NonBreakingBlanks has put
 * "&nbsp;" into it, so the order of these two matters.
 */
#include "report/ReportText.h"

#include "foundation/TextUtils.h"

#include <cstdio>
#include <ctime>

bool IsLiteralText(std::string_view text)
{
    return !text.empty() && text.front() == kReportLiteralMark;
}

std::string GetTextMain(std::string_view text)
{
    const std::size_t pos = text.find(kReportMainDetailMark);
    return std::string(pos == std::string_view::npos ? text : text.substr(0, pos));
}

// Only the first mark splits the text; a second one stays in the detail part.
std::string GetTextDetail(std::string_view text)
{
    const std::size_t pos = text.find(kReportMainDetailMark);
    return pos == std::string_view::npos ? std::string() : std::string(text.substr(pos + 1));
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<ReportPlaceholder> values)
{
    std::string result;
    result.reserve(text.size() + 64);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t mark = text.find('%', pos);
        if (mark == std::string_view::npos) break;
        result.append(text, pos, mark - pos);
        bool replaced = false;
        // List order decides between names that share a beginning: with "%A" before "%AB%", the
        // text "%AB%" gives the value of "%A" followed by "B%". Put the longer name first.
        for (const auto& [name, value] : values) {
            if (!name.empty() && text.compare(mark, name.size(), name) == 0) {
                result.append(value);
                pos = mark + name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // An unmatched '%' is kept and the search resumes right behind it, so "100%%X%" with a
            // placeholder "%X%" still has its second '%' recognized.
            result += '%';
            pos = mark + 1;
        }
    }
    if (pos < text.size()) result.append(text, pos, std::string_view::npos);
    return result;
}

std::string EscapeJsString(std::string_view text)
{
    // Repairing first guarantees complete characters, so the bytes that fall through to the
    // default case can be copied one by one.
    const std::string valid = MakeValidUtf8(text);
    std::string out;
    out.reserve(valid.size() + 8);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '<': out += "\\x3C"; break;
        default:
            // U+2028 and U+2029 end a line in older script engines.
            if (c == '\xE2' && i + 2 < valid.size() && valid[i + 1] == '\x80' &&
                (valid[i + 2] == '\xA8' || valid[i + 2] == '\xA9')) {
                out += valid[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                // Skips the two remaining bytes of the character, which the escape has replaced.
                i += 2;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Days start at Sunday and months at January to match tm_wday and tm_mon. The table is built once,
// on first use, and the reference stays valid until the program ends.
const ReportDateNames& EnglishDateNames()
{
    static const ReportDateNames names = {
        {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
        {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
        {"January", "February", "March", "April", "May", "June", "July", "August", "September",
         "October", "November", "December"},
    };
    return names;
}

namespace {

// The width is a minimum: 7 with width 2 gives "07", while 123 with width 2 stays "123".
void AppendNumber(std::string& out, long value, int width, bool noLeadingZeros)
{
    char buffer[32];
    if (noLeadingZeros)
        std::snprintf(buffer, sizeof buffer, "%ld", value);
    else
        std::snprintf(buffer, sizeof buffer, "%0*ld", width, value);
    out += buffer;
}

// Week of the year with weeks starting on the given weekday (0 Sunday, 1 Monday).
int WeekOfYear(const struct tm& tm, int firstDay)
{
    // Days since the last first day of the week. If January 1 is a Wednesday and weeks start on
    // Sunday, that day gives (0 + 7 - 3) / 7 = 0, and Sunday, January 5, gives (4 + 7 - 0) / 7 =
    // 1. Days before the first full week are in week 0.
    const int wday = (tm.tm_wday - firstDay + 7) % 7;
    return (tm.tm_yday + 7 - wday) / 7;
}

} // namespace

std::string FormatReportTime(const struct tm& tm, std::string_view pattern, const ReportDateNames& names)
{
    // Out-of-range day and month values fall back to 0, as they index the name arrays.
    const int wday = tm.tm_wday >= 0 && tm.tm_wday < 7 ? tm.tm_wday : 0;
    const int mon = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
    const long year = static_cast<long>(tm.tm_year) + 1900;
    std::string out;
    out.reserve(pattern.size() + 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A '%' at the very end has no conversion and is copied as it stands.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        std::size_t j = i + 1;
        const bool hash = pattern[j] == '#';
        if (hash) {
            ++j;
            // A pattern ending in "%#" is likewise copied unchanged.
            if (j >= pattern.size()) {
                out.append(pattern.substr(i));
                break;
            }
        }
        const char conv = pattern[j];
        switch (conv) {
        case 'a': out += names.shortDays[wday]; break;
        case 'A': out += names.longDays[wday]; break;
        case 'b': out += names.shortMonths[mon]; break;
        case 'B': out += names.longMonths[mon]; break;
        // The inner patterns hold no %c, %x or %X, so the recursion ends after one level. March 4,
        // 2024, 09:05:07 gives "03/04/24 09:05:07", or "Monday, March 4, 2024 09:05:07" with the
        // flag.
        case 'c':
            out += hash ? FormatReportTime(tm, "%A, %B %#d, %Y %H:%M:%S", names)
                        : FormatReportTime(tm, "%m/%d/%y %H:%M:%S", names);
            break;
        case 'x':
            out += hash ? FormatReportTime(tm, "%A, %B %#d, %Y", names)
                        : FormatReportTime(tm, "%m/%d/%y", names);
            break;
        case 'X': out += FormatReportTime(tm, hash ? "%#H:%M:%S" : "%H:%M:%S", names); break;
        case 'd': AppendNumber(out, tm.tm_mday, 2, hash); break;
        case 'H': AppendNumber(out, tm.tm_hour, 2, hash); break;
        // Hours 0 and 12 both show as 12, and 13 shows as 01.
        case 'I': AppendNumber(out, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, 2, hash); break;
        case 'j': AppendNumber(out, tm.tm_yday + 1, 3, hash); break;
        case 'm': AppendNumber(out, mon + 1, 2, hash); break;
        case 'M': AppendNumber(out, tm.tm_min, 2, hash); break;
        case 'p': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
        case 'S': AppendNumber(out, tm.tm_sec, 2, hash); break;
        case 'U': AppendNumber(out, WeekOfYear(tm, 0), 2, hash); break;
        case 'W': AppendNumber(out, WeekOfYear(tm, 1), 2, hash); break;
        case 'w': AppendNumber(out, wday, 1, hash); break;
        // The second remainder keeps the result within 0 to 99 for negative years too.
        case 'y': AppendNumber(out, ((year % 100) + 100) % 100, 2, hash); break;
        case 'Y': AppendNumber(out, year, 1, true); break;
        case 'z': {
            // tm_gmtoff is in seconds. An offset of -12600 becomes -210 minutes, then 3 * 100 + 30
            // = 330, printed as "-0330"; the sign is written separately so that the padding
            // applies to the digits alone.
            const long offset = tm.tm_gmtoff / 60;
            out += offset < 0 ? '-' : '+';
            const long a = offset < 0 ? -offset : offset;
            AppendNumber(out, a / 60 * 100 + a % 60, 4, false);
            break;
        }
        case 'Z': out += tm.tm_zone != nullptr ? tm.tm_zone : ""; break;
        case '%': out += '%'; break;
        default:
            // Copies from the '%' on, including a '#', so "%#q" comes out whole.
            out.append(pattern.substr(i, j - i + 1));
            break;
        }
        i = j;
    }
    return out;
}

std::string WrapLongWords(std::string_view text, std::string_view mark)
{
    std::string s(text);
    if (s.find("&nbsp;") != std::string::npos) return s;
    static constexpr std::string_view kSeparators = "/#?=&)\\<>,.;";
    // Characters since the last blank or inserted mark. In a text of 120 letters without
    // separators the counter first exceeds 80 at the 82nd letter, and the mark goes behind it.
    int counter = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ') {
            counter = 0;
        } else {
            const bool atSeparator = counter > 50 && kSeparators.find(static_cast<char>(c)) != std::string_view::npos &&
                                     i + 20 < s.size();
            const bool tooLong = counter > 80 && i + 10 < s.size();
            // A blank goes only between two characters, never inside one.
            const bool boundary = i + 1 >= s.size() || (static_cast<unsigned char>(s[i + 1]) & 0xC0) != 0x80;
            if ((atSeparator || tooLong) && boundary) {
                s.insert(i + 1, mark);
                counter = 0;
                // Steps over the mark so that its own characters are neither counted nor broken;
                // the increment below then moves to the next original character.
                i += mark.size();
            }
        }
        // Continuation bytes do not count as characters.
        if ((c & 0xC0) != 0x80) ++counter;
        ++i;
    }
    return s;
}

// The ranges are compared directly, so the process locale plays no part and the bytes of non-ASCII
// letters are refused.
bool IsSafeReportName(std::string_view name)
{
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Two dots in a row are refused anywhere in the name, so "a..b.gif" fails as well.
bool IsSafeTemplateFileName(std::string_view name)
{
    return !name.empty() && name.find("..") == std::string_view::npos && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

// Only the space character is replaced; tabs and line breaks are kept.
std::string NonBreakingBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ' ')
            out += "&nbsp;";
        else
            out += c;
    }
    return out;
}

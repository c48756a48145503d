/*
 * Turns the strings, numbers and dates of a chart into UTF-8 text ready to draw. Raw text goes
 * through MakeValidUtf8 first, because the functions that count, cut and search by character find
 * boundaries from the lead bytes and do not check validity again. Numbers are rounded, printed and
 * then rebuilt with the caller's separators. Dates are day counts from 30 December 1899 with the
 * time of day as the fraction; FormatChartDate splits one into parts and then walks the format
 * string. The functions share nothing but constant tables, and a number or date that can't be
 * formatted gives an empty string.
 */
#include "chartlib/ChartText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace chartora {

namespace {

// Windows-1252 characters 0x80 to 0x9F; 0 where the code page has none
// (those bytes become U+FFFD).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Does not reject surrogates or values above U+10FFFF, so the caller must pass a real code point.
// 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Outside 0x80 to 0x9F a byte equals its Unicode code point, so the table is needed for those 32
// values alone: 0xE9 goes straight through as U+00E9 and is written as C3 A9.
void AppendCp1252(std::string& out, unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) {
        const char16_t c = kCp1252High[byte - 0x80];
        AppendCodePoint(out, c ? c : 0xFFFD);
    } else {
        AppendCodePoint(out, byte);
    }
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are
// not one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t ValidSequenceLength(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    std::size_t n;
    // These bounds apply to the second byte, where overlong forms, surrogates and too large values
    // show up. E0 A0 starts at U+0800, ED 9F ends at U+D7FF just below the surrogates, F0 90
    // starts at U+10000 and F4 8F ends at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to n - 1 bytes past `i`; a sequence cut off by the
    // end of the text counts as invalid.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return 0;
    }
    return n;
}

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of character `index` of a valid UTF-8 text (its size when the
// text is shorter).
std::size_t ByteOffset(std::string_view s, std::size_t index)
{
    std::size_t i = 0;
    while (i < s.size() && index > 0) {
        // Steps over the lead byte and then its continuation bytes, so `i` rests on a character
        // boundary whenever `index` is reduced.
        ++i;
        while (i < s.size() && IsContinuation(s[i]))
            ++i;
        --index;
    }
    return i;
}

constexpr const char* kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days between 30 December 1899 and 1 January 1970.
constexpr long long kUnixEpochDate = 25569;

// Days since 1 January 1970 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end; January and February
    // therefore belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year 399 of that era.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the distance from 1 March of year 0 to 1
    // January 1970, which thus yields 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. Day 0 becomes 719468, which is
// era 4, year 369 of the era and day 306 of that year, hence 1 January 1970.
void CivilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count so that dividing by 365 gives the year, even on the
    // last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// `minDigits` is a minimum, so longer values are not cut. The zeros are written ahead of the
// converted text, sign included, so the padding suits non-negative values. The buffer has room for
// any 32-bit int.
void AppendNumber(std::string& out, int value, int minDigits)
{
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    for (int pad = minDigits - static_cast<int>(end - buffer); pad > 0; --pad)
        out += '0';
    out.append(buffer, end);
}

// Changes ASCII letters alone and ignores the locale, so the bytes of multi-byte characters pass
// through untouched.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `prefix` must be in lower case already, since only the text is lowered before comparing.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix)
{
    if (at + prefix.size() > s.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (Lower(s[at + k]) != prefix[k])
            return false;
    return true;
}

// `at` must lie inside the text. Case is ignored, so "Mm" is one run of 2.
std::size_t RunLength(std::string_view s, std::size_t at)
{
    std::size_t n = 1;
    while (at + n < s.size() && Lower(s[at + n]) == Lower(s[at]))
        ++n;
    return n;
}

// The whole format is searched in advance because the hour normally stands before the marker that
// makes it a twelve-hour one. Quoted text is skipped, and a quote ends only at the same kind of
// mark that opened it.
bool HasAmPm(std::string_view format)
{
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p")) {
            return true;
        }
    }
    return false;
}

} // namespace

// Text ends at the first NUL. A valid UTF-8 sequence is kept; otherwise a single byte is read as
// Windows-1252 and the scan resumes at the next one, so mixed input works: C3 A9 stays one
// character, while a lone E9 before "t" becomes the same character followed by "t".
std::string MakeValidUtf8(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = ValidSequenceLength(text, i);
        if (n == 0) {
            AppendCp1252(out, static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

// A null pointer gives an empty string.
std::string TextFromC(const char* text)
{
    return text ? MakeValidUtf8(std::string_view(text, std::strlen(text))) : std::string();
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        if (!IsContinuation(c))
            ++n;
    return n;
}

// A `count` beyond the end returns the whole text, as ByteOffset stops at the size and substr then
// stays in range.
std::string Utf8Left(std::string_view text, std::size_t count)
{
    return std::string(text.substr(0, ByteOffset(text, count)));
}

std::string Utf8From(std::string_view text, std::size_t first)
{
    return std::string(text.substr(ByteOffset(text, first)));
}

// Both `first` and the result are character indexes, not byte offsets. Each character is compared
// by its lead byte, so `chars` should hold ASCII only.
std::size_t Utf8FindFirstOf(std::string_view text, std::size_t first, std::string_view chars)
{
    std::size_t index = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(text[i]))
            continue;
        if (index >= first && chars.find(text[i]) != std::string_view::npos)
            return index;
        ++index;
    }
    return std::string_view::npos;
}

// NUL stands for no separator. Other bytes are read as Windows-1252: 0xA0 gives a no-break space,
// C2 A0.
std::string SeparatorText(char separator)
{
    std::string out;
    if (separator != '\0')
        AppendCp1252(out, static_cast<unsigned char>(separator));
    return out;
}

// `decimals` is an upper limit, as trailing zeros are dropped: -1234.5 with two decimals, "." and
// "," gives "-1,234.5".
std::string FormatChartNumber(double value, int decimals, std::string_view decimalSeparator,
                              std::string_view thousandSeparator)
{
    if (!std::isfinite(value))
        return {};
    if (decimals < 0)
        decimals = 0;
    // Halves go away from zero, as the formats of the chart's labels want;
    // a tiny nudge on the magnitude does that for values that print exactly.
    const double scale = std::pow(10.0, decimals);
    // Works on the magnitude so that both signs round alike: 0.125 with two decimals becomes 12.5,
    // then 13, then 0.13. From 1e15 up the scaled value has hardly any fraction left to round.
    double magnitude = std::fabs(value);
    if (magnitude * scale < 1e15)
        magnitude = std::round(magnitude * scale) / scale;
    // The largest double has 309 digits before the point; a `decimals` too large for the remaining
    // room makes to_chars fail and the result empty.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return {};
    std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    std::string_view whole = digits, fraction;
    if (const auto dot = digits.find('.'); dot != std::string_view::npos) {
        whole = digits.substr(0, dot);
        fraction = digits.substr(dot + 1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
    }
    std::string out;
    // Tested on the rounded digits, so -0.001 with two decimals prints "0" without a minus sign.
    const bool zero = whole == "0" && fraction.empty();
    if (value < 0 && !zero)
        out += '-';
    // A separator goes in where a multiple of three digits remains: in 1234567, before indexes 1
    // and 4.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += thousandSeparator;
        out += whole[i];
    }
    if (!fraction.empty()) {
        out += decimalSeparator;
        out += fraction;
    }
    return out;
}

// The value is already a percentage and is not multiplied: 12.5 gives "12.5 %". The empty result
// for a non-finite value stays empty, without a stray sign.
std::string FormatChartPercent(double percent, std::string_view decimalSeparator)
{
    std::string out = FormatChartNumber(percent, 2, decimalSeparator, std::string_view());
    if (!out.empty())
        out += " %";
    return out;
}

// Returns false and leaves `parts` untouched for a date that is not finite or lies outside years 1
// to 9999.
bool DecodeChartDate(double date, ChartDateParts& parts)
{
    // 1 January of year 1 and 31 December 9999.
    if (!std::isfinite(date) || date < -693593.0 || date >= 2958466.0)
        return false;
    // Rounding down makes the time count forward from midnight for negative dates too: -1.25 is
    // day -2 plus 0.75, or 18:00 on 28 December 1899.
    const double whole = std::floor(date);
    const long long days = static_cast<long long>(whole) - kUnixEpochDate;
    CivilFromDays(days, parts.year, parts.month, parts.day);
    // The remainder can be as low as -6, and adding 11 makes it positive; day 0 gives 4, Thursday
    // when Sunday is 0, as in the day name tables.
    parts.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1 January 1970 was a Thursday
    // A time just short of midnight can round up to a full 86400000 ms; it is held at the last
    // millisecond, since the date has already been set and hour 24 must not appear.
    long long ms = std::llround((date - whole) * 86400000.0);
    if (ms >= 86400000)
        ms = 86399999;
    parts.hour = static_cast<int>(ms / 3600000);
    parts.minute = static_cast<int>(ms / 60000 % 60);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.millisecond = static_cast<int>(ms % 1000);
    return true;
}

// Gives midnight of the day, without a range check; `month` must be 1 to 12. 1 January 1970 gives
// 25569.
double EncodeChartDate(int year, int month, int day)
{
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kUnixEpochDate);
}

// Reads the format as runs of one repeated letter, ignoring case, where the run length picks the
// form. Quoted text and am/pm markers are handled before runs are taken, or their letters would be
// read as date fields.
std::string FormatChartDate(double date, std::string_view format)
{
    ChartDateParts p;
    if (!DecodeChartDate(date, p))
        return {};
    const bool twelveHour = HasAmPm(format);
    std::string out;
    bool lastWasHour = false;
    for (std::size_t i = 0; i < format.size();) {
        const char c = Lower(format[i]);
        if (format[i] == '\'' || format[i] == '"') {
            // An unclosed quote takes the rest of the format as literal text.
            const std::size_t close = format.find(format[i], i + 1);
            const std::size_t end = close == std::string_view::npos ? format.size() : close;
            out.append(format.substr(i + 1, end - i - 1));
            i = end == format.size() ? end : end + 1;
            continue;
        }
        // The case of the marker's first letter decides the case of what is written.
        if (c == 'a' && StartsWithNoCase(format, i, "am/pm")) {
            out += p.hour < 12 ? "am" : "pm";
            if (format[i] == 'A')
                out = out.substr(0, out.size() - 2) + (p.hour < 12 ? "AM" : "PM");
            i += 5;
            continue;
        }
        if (c == 'a' && StartsWithNoCase(format, i, "a/p")) {
            const bool upper = format[i] == 'A';
            out += p.hour < 12 ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p');
            i += 3;
            continue;
        }
        const std::size_t n = RunLength(format, i);
        bool hour = false;
        switch (c) {
        // Five or more letters call this function again with a fixed format, whose runs are short
        // enough that it goes no deeper.
        case 'd':
            if (n == 1 || n == 2)
                AppendNumber(out, p.day, static_cast<int>(n));
            else if (n == 3)
                out += kShortDays[p.weekday];
            else if (n == 4)
                out += kLongDays[p.weekday];
            else
                out += FormatChartDate(date, "yyyy-mm-dd");
            break;
        // One or two letters mean minutes after an hour and the month elsewhere: "hh:mm" against
        // "yyyy-mm-dd". Three or more give the month name even after an hour.
        case 'm':
            if (lastWasHour && n <= 2)
                AppendNumber(out, p.minute, static_cast<int>(n));
            else if (n <= 2)
                AppendNumber(out, p.month, static_cast<int>(n));
            else if (n == 3)
                out += kShortMonths[p.month - 1];
            else
                out += kLongMonths[p.month - 1];
            break;
        case 'y':
            if (n <= 2)
                AppendNumber(out, p.year % 100, 2);
            else
                AppendNumber(out, p.year, 4);
            break;
        case 'h': {
            int h = p.hour;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            AppendNumber(out, h, n >= 2 ? 2 : 1);
            hour = true;
            break;
        }
        // Minutes wherever it stands, with no need of an hour before it.
        case 'n':
            AppendNumber(out, p.minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            AppendNumber(out, p.second, n >= 2 ? 2 : 1);
            break;
        case 'z':
            AppendNumber(out, p.millisecond, n >= 3 ? 3 : 1);
            break;
        default:
            // Everything else, '/' and ':' included, is written as it stands.
            out.append(format.substr(i, n));
            break;
        }
        // Minutes follow an hour with nothing but separators between.
        if (c >= 'a' && c <= 'z')
            lastWasHour = hour;
        i += n;
    }
    return out;
}

// Lengths are in characters, so `text` must be valid UTF-8. Mode 1 keeps the end, mode 2 the
// beginning, and other modes keep the end for text that starts like a path or web address.
std::string ShortenText(std::string_view text, std::size_t maximum, int mode)
{
    const std::size_t length = Utf8Length(text);
    if (length <= maximum)
        return std::string(text);
    bool keepEnd;
    if (mode == 1)
        keepEnd = true;
    else if (mode == 2)
        keepEnd = false;
    else
        keepEnd = text.starts_with("/") || text.starts_with("http://");
    // The dots count towards the maximum: 10 leaves seven characters and "...", while 3 or less
    // leaves the dots alone.
    if (!keepEnd)
        return Utf8Left(text, maximum >= 3 ? maximum - 3 : 0) + "...";
    // The scan starts L - M - 3 characters in (1-based), a little before the
    // point where exactly M characters would remain.
    const long long over = static_cast<long long>(length) - static_cast<long long>(maximum) - 3;
    // With 30 characters and a maximum of 20, `over` is 7 and the scan starts at index 6. A slash
    // found at 9 leaves 21 characters after the dots. `over` is signed because a text just past
    // the maximum makes it negative.
    const std::size_t scanFrom = over > 1 ? static_cast<std::size_t>(over) - 1 : 0;
    const std::size_t found = Utf8FindFirstOf(text, scanFrom, " /\\");
    std::string kept;
    if (found != std::string_view::npos) {
        // A blank is dropped, but a slash or backslash is kept so that the rest still reads as
        // part of a path.
        const bool blank = text[ByteOffset(text, found)] == ' ';
        kept = Utf8From(text, blank ? found + 1 : found);
    } else {
        kept = Utf8From(text, over > 0 ? static_cast<std::size_t>(over) : 0);
    }
    return "..." + kept;
}

} // namespace chartora

/*
 * Converts and compares texts, numbers, dates and time zone offsets without consulting the locale
 * for letters or digits: case changes touch ASCII letters alone, and other bytes pass through. The
 * UTF-8 functions share WellFormedUtf8Length as their strict test, except IsUtf8Text, which
 * applies a looser one. The ParseInt variants all run through ParseSigned, which clamps instead of
 * overflowing. The date format conversions form a chain, strftime form to chart form to picture
 * form, each working on the output of the one before, so a change to the first shows in all three.
 */
#include "foundation/TextUtils.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Spelled out instead of calling isspace, which depends on the locale and is undefined for
// negative char values.
bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Windows-1252 code points of the bytes 0x80-0x9F; the five bytes that the code
// page leaves undefined keep their C1 control code points.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes at most three bytes, so the code point must be below 0x10000; MakeValidUtf8 passes
// nothing higher than 0x2122. Example: 0x20AC becomes E2 82 AC.
void AppendUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Parses a signed decimal number from p; end is null for a NUL-terminated text.
// The magnitude is accumulated unsigned and clamped, so no input overflows.
template <typename T>
T ParseSigned(const char* p, const char* end)
{
    auto atEnd = [&] { return end ? p == end : *p == '\0'; };
    // The signed comparison skips control characters and blanks, and also bytes from 0x80 up,
    // which are negative as signed char.
    while (!atEnd() && static_cast<signed char>(*p) <= 32)
        ++p;
    bool negative = false;
    if (!atEnd() && (*p == '-' || *p == '+')) {
        negative = (*p == '-');
        ++p;
    }
    using U = std::make_unsigned_t<T>;
    // The negative range reaches one further: for 32 bits the limit is 2147483648 with a minus
    // sign and 2147483647 without.
    const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1u
                             : static_cast<U>(std::numeric_limits<T>::max());
    U magnitude = 0;
    bool clamped = false;
    while (!atEnd() && *p >= '0' && *p <= '9') {
        const U digit = static_cast<U>(*p - '0');
        if (!clamped) {
            // Tells whether magnitude * 10 + digit would pass the limit without computing it. With
            // limit 2147483647 and magnitude 214748364, digit 7 gives 214748364 on the right and
            // is accepted, while digit 8 gives 214748363 and clamps.
            if (magnitude > (limit - digit) / 10u) {
                magnitude = limit;
                clamped = true;
            } else {
                magnitude = magnitude * 10u + digit;
            }
        }
        ++p;
    }
    if (!negative)
        return static_cast<T>(magnitude);
    // The magnitude of the smallest value does not fit the signed type, so it cannot be reached by
    // negating and is returned directly.
    if (magnitude == static_cast<U>(std::numeric_limits<T>::max()) + 1u)
        return std::numeric_limits<T>::min();
    return static_cast<T>(-static_cast<T>(magnitude));
}

std::string FormatFixed2(double value, std::string_view unit)
{
    char buf[64];
    // Uses a point as decimal separator in every locale. The buffer suits the sizes FormatByteSize
    // passes; the error code of the conversion is not examined.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    std::string out(buf, res.ptr);
    out += ' ';
    out += unit;
    return out;
}

std::string FormatTwoDigits(int64_t value)
{
    char buf[32];
    // The precision sets a minimum number of digits: 5 gives "05" and 123 stays "123".
    std::snprintf(buf, sizeof buf, "%.2" PRId64, value);
    return buf;
}

// Markers of the date tokens while a user date format is converted.
constexpr char kDay2 = '\x01', kDay1 = '\x02', kMonth2 = '\x03', kMonth1 = '\x04', kYear4 = '\x05',
               kYear2 = '\x06';

void MarkToken(std::string& text, std::string_view longToken, char longMarker, std::string_view shortToken,
               char shortMarker)
{
    // Marks the first occurrence only, and the long token is tried first because "d" would also
    // match inside "dd". Just the token's first character is overwritten; the letters left behind
    // are dropped later by ConvertDateFormatToStrftime.
    std::size_t pos = text.find(longToken);
    if (pos != std::string::npos) {
        text[pos] = longMarker;
        return;
    }
    pos = text.find(shortToken);
    if (pos != std::string::npos)
        text[pos] = shortMarker;
}

bool InInt64Range(double v)
{
    // The bounds lie a little inside the int64_t range (about 9.223e18), so a value that passes
    // can be cast without undefined behaviour. NaN and infinities fail.
    return std::isfinite(v) && v > -9.2e18 && v < 9.2e18;
}

} // namespace

// Returns the byte length (2 to 4) of the multi-byte character at the start of the text, or 0 if
// there is none. ASCII gives 0 too, so callers must deal with it separately.
std::size_t WellFormedUtf8Length(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // The narrowed second byte rules out forms that the lead byte alone would admit: overlong
        // ones after E0 and F0, surrogates after ED, and code points above 10FFFF after F4.
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < need + 1)
        return 0;
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const unsigned char l = (i == 1) ? lo : 0x80;
        const unsigned char h = (i == 1) ? hi : 0xBF;
        if (b < l || b > h)
            return 0;
    }
    return need + 1;
}

// ---------------------------------------------------------------- texts

std::string TrimCopy(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsAsciiSpace(text[begin]))
        ++begin;
    // Testing against begin keeps the two ends from crossing when the text is all blanks; the
    // result is then empty.
    while (end > begin && IsAsciiSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

void AppendLine(std::string_view text, std::string& target)
{
    // The line break depends on the target alone: appending an empty text to "a" still gives
    // "a\n".
    if (!target.empty())
        target += '\n';
    target += text;
}

std::string ReplacePercentS(std::string_view text, std::string_view value)
{
    std::string out;
    out.reserve(text.size() + value.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Other percent sequences are copied as they stand and there is no escape: "%%s" with the
        // value "x" gives "%x". The inserted value is not scanned again, so a "%s" inside it
        // survives.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            out += value;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

char* DuplicateString(const char* text)
{
    const std::size_t len = text ? std::strlen(text) : 0;
    // The caller owns the array and must release it with delete[]. A null text yields an empty
    // string, not null.
    char* copy = new char[len + 1];
    if (len)
        std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

void DeleteChars(std::size_t count, std::size_t pos, char* text)
{
    if (count == 0)
        return;
    const std::size_t len = std::strlen(text);
    // The extra byte moves the terminating NUL along. Removing 2 characters at position 1 of
    // "abcdef" moves the 4 bytes "def" plus NUL and leaves "adef". The position plus the count
    // must not exceed the length, or the unsigned size wraps.
    std::memmove(text + pos, text + pos + count, len - pos - count + 1);
}

void MakeLowerAscii(char* text)
{
    for (; *text; ++text)
        *text = LowerAscii(*text);
}

void MakeUpperAscii(char* text)
{
    for (; *text; ++text)
        *text = UpperAscii(*text);
}

void MakeLowerAscii(std::string& text)
{
    for (char& c : text)
        c = LowerAscii(c);
}

void MakeUpperAscii(std::string& text)
{
    for (char& c : text)
        c = UpperAscii(c);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // An empty search text matches at every position, and the loop would not end.
    if (from.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues behind the inserted text, so a replacement that contains the search text, such
        // as "a" by "aa", is not replaced again.
        pos += to.size();
    }
}

std::string LowerAsciiCopy(std::string_view text)
{
    std::string out(text);
    MakeLowerAscii(out);
    return out;
}

int CompareNoCaseAscii(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(LowerAscii(*a));
        const auto cb = static_cast<unsigned char>(LowerAscii(*b));
        // Equal bytes that are both 0 mean both texts ended together, giving 0. Bytes compare
        // unsigned after folding to lower case, so "_" sorts before any letter and non-ASCII bytes
        // sort after all ASCII.
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int CompareNoCaseAsciiN(std::size_t n, const char* a, const char* b)
{
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
        // Stops at a common NUL as well, so texts shorter than n are not read past their end.
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
    return 0;
}

// Guesses whether a text is meant as UTF-8: true needs at least one multi-byte sequence and no
// lead byte without its continuation bytes. Pure ASCII therefore gives false, "caf" plus C3 A9
// gives true, and "caf" plus a lone E9 gives false.
bool IsUtf8Text(std::string_view text)
{
    bool found = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t need = 0;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            need = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            need = 3;
        // ASCII and bytes that cannot lead a sequence, stray continuation bytes included, are
        // passed over without deciding anything.
        if (need == 0) {
            ++i;
            continue;
        }
        for (std::size_t k = 1; k <= need; ++k) {
            if (i + k >= text.size())
                return false;
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < 0x80 || c > 0xBF)
                return false;
        }
        found = true;
        i += need + 1;
    }
    return found;
}

bool IsUtf8Text(const char* text)
{
    return IsUtf8Text(std::string_view(text ? text : ""));
}

std::string MakeValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += text[i++];
            continue;
        }
        const std::size_t len = WellFormedUtf8Length(text.substr(i));
        if (len) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        // A byte that starts no well-formed character is read as Windows-1252: 0x93 becomes U+201C
        // through the table, and from 0xA0 up the byte equals its code point. One byte is
        // consumed, so the next one gets a fresh chance to start a character.
        AppendUtf8(b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char32_t>(b), out);
        ++i;
    }
    return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the character that the
    // cut would split; a cut right before a lead or ASCII byte is fine.
    std::size_t back = cut;
    // A lead byte is at most three places before its last continuation byte, so three steps are
    // enough. Reading text[cut] is valid because the text is longer than maxBytes here.
    while (back > 0 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80 && cut - back < 3)
        --back;
    if (back != cut) {
        // text[back] starts the split character when it is a lead byte of a
        // well-formed sequence that reaches past the cut.
        const std::size_t len = WellFormedUtf8Length(text.substr(back));
        // For 61 E2 82 AC cut at 2, back stops at 1, where a three-byte character reaches to 4, so
        // the cut moves to 1. Malformed bytes do not move the cut.
        if (len && back + len > cut)
            cut = back;
    }
    return text.substr(0, cut);
}

// ---------------------------------------------------------------- numbers

std::string Int64ToString(int64_t value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string FormatInt64Grouped(int64_t value)
{
    return FormatInt64WithSeparator(value, ' ');
}

std::string FormatInt64WithSeparator(int64_t value, char separator)
{
    const std::string plain = Int64ToString(value);
    // The sign is left out of the digit count, or -123 would get a separator right after the
    // minus.
    const std::size_t sign = (value < 0) ? 1 : 0;
    const std::size_t digits = plain.size() - sign;
    std::string out(plain, 0, sign);
    for (std::size_t i = 0; i < digits; ++i) {
        // Sets a separator wherever a multiple of three digits remains: with 7 digits before the
        // second and fifth, so 1234567 gives "1 234 567" with a blank.
        if (i > 0 && (digits - i) % 3 == 0)
            out += separator;
        out += plain[sign + i];
    }
    return out;
}

std::string FormatByteSize(int64_t bytes)
{
    // Negative values also take this branch and are shown as plain bytes. Above it, 1536 gives
    // "1.50 KB".
    if (bytes < 1024)
        return Int64ToString(bytes) + " B";
    const double v = static_cast<double>(bytes);
    if (bytes < 0x100000)
        return FormatFixed2(v / 1024.0, "KB");
    if (bytes < 0x40000000)
        return FormatFixed2(v / 1048576.0, "MB");
    return FormatFixed2(v / 1073741824.0, "GB");
}

std::string FormatDuration(int64_t seconds)
{
    const int64_t hours = seconds / 3600;
    std::string out;
    // The hours appear only when there are any and are not wrapped into days: 125 gives "02:05",
    // 3725 gives "01:02:05" and 360000 gives "100:00:00".
    if (hours != 0)
        out = FormatTwoDigits(hours) + ":";
    out += FormatTwoDigits((seconds / 60) % 60);
    out += ':';
    out += FormatTwoDigits(seconds % 60);
    return out;
}

int32_t ParseInt(const char* text)
{
    // The null end makes ParseSigned stop at the NUL.
    return text ? ParseSigned<int32_t>(text, nullptr) : 0;
}

int32_t ParseInt(std::string_view text)
{
    return ParseSigned<int32_t>(text.data(), text.data() + text.size());
}

int64_t ParseInt64(const char* text)
{
    return text ? ParseSigned<int64_t>(text, nullptr) : 0;
}

int64_t ParseInt64(std::string_view text)
{
    return ParseSigned<int64_t>(text.data(), text.data() + text.size());
}

// ---------------------------------------------------------------- dates and times

int64_t TmToTime(std::tm tm)
{
    tm.tm_isdst = 0;
    // Reads the fields as UTC and carries excess over, so 32 January counts as 1 February. The
    // argument is a copy, so the caller's fields stay as they were. A result of -1 means failure
    // but is also the last second before 1970.
    const time_t t = timegm(&tm);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

SystemTime TimeToSystemTime(int64_t time)
{
    SystemTime st;
    std::tm tm{};
    // gmtime_r fails when the year does not fit an int; the caller then gets a default-constructed
    // SystemTime.
    const time_t t = static_cast<time_t>(time);
    if (!gmtime_r(&t, &tm))
        return st;
    st.year = tm.tm_year + 1900;
    st.month = tm.tm_mon + 1;
    st.dayOfWeek = tm.tm_wday;
    st.day = tm.tm_mday;
    st.hour = tm.tm_hour;
    st.minute = tm.tm_min;
    st.second = tm.tm_sec;
    st.milliseconds = 0;
    return st;
}

int64_t SystemTimeToTime(const SystemTime& st)
{
    std::tm tm{};
    // The week day and the milliseconds are not used; struct tm counts years from 1900 and months
    // from 0.
    tm.tm_year = st.year - 1900;
    tm.tm_mon = st.month - 1;
    tm.tm_mday = st.day;
    tm.tm_hour = st.hour;
    tm.tm_min = st.minute;
    tm.tm_sec = st.second;
    return TmToTime(tm);
}

std::string ConvertDateFormatToStrftime(std::string_view format)
{
    std::string text = LowerAsciiCopy(format);
    // Markers stand in for the final tokens because the filter below drops letters and would eat
    // the "d" of a "%d" written now. "dd/mm/yyyy" becomes "%d/%m/%Y".
    MarkToken(text, "dd", kDay2, "d", kDay1);
    MarkToken(text, "mm", kMonth2, "m", kMonth1);
    MarkToken(text, "yyyy", kYear4, "yy", kYear2);
    std::string out;
    for (char c : text) {
        switch (c) {
        case kDay2: out += "%d"; break;
        case kDay1: out += "%#d"; break;
        case kMonth2: out += "%m"; break;
        case kMonth1: out += "%#m"; break;
        case kYear4: out += "%Y"; break;
        case kYear2: out += "%y"; break;
        default:
            // Drops the rest of the marked tokens together with blanks and keeps separators: "d.
            // m. yy" gives "%#d.%#m.%y".
            if (!IsAsciiAlnum(c) && c != ' ')
                out += c;
        }
    }
    return out;
}

std::string ConvertDateFormatToChartFormat(std::string_view format)
{
    // Separators end up inside quotes and tokens outside them, as each token closes the quote
    // before it and opens the next: "dd/mm/yyyy" gives "''dd'/'mm'/'yyyy''".
    std::string text = "'" + ConvertDateFormatToStrftime(format) + "'";
    ReplaceAll(text, "%d", "'dd'");
    ReplaceAll(text, "%#d", "'d'");
    ReplaceAll(text, "%m", "'mm'");
    ReplaceAll(text, "%#m", "'m'");
    ReplaceAll(text, "%Y", "'yyyy'");
    ReplaceAll(text, "%y", "'yy'");
    return text;
}

std::string ConvertDateFormatToPicture(std::string_view format)
{
    std::string text = ConvertDateFormatToChartFormat(format);
    // The strftime step has removed all other letters, so each "m" left belongs to the month. In a
    // Windows date picture months are upper case, as lower-case "m" stands for minutes.
    for (char& c : text)
        if (c == 'm')
            c = 'M';
    return text;
}

int64_t GetSystemTimeZoneOffset()
{
    // Sets the global timezone from the TZ setting. It counts seconds west of UTC without daylight
    // saving time, so UTC+1 gives -3600.
    tzset();
    return static_cast<int64_t>(timezone);
}

int64_t ResolveTimeZoneOffset(bool customSettingsOn, int customZoneMode, double customZoneHours,
                              bool globalUseSystemZone, double globalZoneHours)
{
    double seconds = 0;
    if (customSettingsOn && customZoneMode > 0) {
        if (customZoneMode == 1)
            return GetSystemTimeZoneOffset();
        // The hours count east of UTC and the result counts west, like GetSystemTimeZoneOffset,
        // hence the minus: 5.5 gives -19800. A custom mode of 0 or less falls through to the
        // global settings.
        seconds = customZoneHours * -60 * 60;
    } else {
        if (globalUseSystemZone)
            return GetSystemTimeZoneOffset();
        seconds = globalZoneHours * -3600;
    }
    // A broken settings value must not turn into undefined behaviour.
    return InInt64Range(seconds) ? static_cast<int64_t>(seconds) : 0;
}

bool ResolveWeekStartMonday(bool customSettingsOn, int firstDayOfWeek, bool globalMonday)
{
    // Of the positive values 2 alone means Monday; 0 or less leaves the choice to the global
    // setting.
    if (customSettingsOn && firstDayOfWeek > 0)
        return firstDayOfWeek == 2;
    return globalMonday;
}

#pragma once

// Small helpers over 8-bit (UTF-8) texts, 64-bit numbers and times.
// None of them keeps state; none depends on the process locale.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- texts

// Copy with ASCII white space (blank, \t, \n, \v, \f, \r) removed at both ends.
// UTF-8 continuation bytes are never white space, so no character is split.
std::string TrimCopy(std::string_view text);

// Appends text to target, preceded by "\n" when target is not empty.
void AppendLine(std::string_view text, std::string& target);

// Copy of text with every "%s" replaced by value; nothing else is formatted.
std::string ReplacePercentS(std::string_view text, std::string_view value);

// A copy of a C text in a new[] array of length + 1 chars; the caller delete[]s it.
// A null text gives an empty copy.
char* DuplicateString(const char* text);

// Removes count characters at position pos of a C text, moving the rest (its
// NUL included) down. The caller guarantees pos + count <= strlen(text).
void DeleteChars(std::size_t count, std::size_t pos, char* text);

// 'A'-'Z' to 'a'-'z'; every other byte stays.
constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Replaces every occurrence of from by to, left to right; a replacement is
// not searched again. An empty from changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// 'A'-'Z' to 'a'-'z' (and back) in place; every other byte stays.
void MakeLowerAscii(char* text);
void MakeUpperAscii(char* text);
void MakeLowerAscii(std::string& text);
void MakeUpperAscii(std::string& text);
std::string LowerAsciiCopy(std::string_view text);

// strcmp-style comparison (as unsigned bytes) with only 'A'-'Z' folded to lower case.
int CompareNoCaseAscii(const char* a, const char* b);
// The same over at most n characters (n >= 1).
int CompareNoCaseAsciiN(std::size_t n, const char* a, const char* b);
// The value of a hexadecimal digit, either case; -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True when both texts are equal with only 'A'-'Z' folded to lower case.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

// True when the text holds at least one well-formed UTF-8 multi-byte sequence
// and no malformed one. Pure ASCII gives false.
bool IsUtf8Text(const char* text);
bool IsUtf8Text(std::string_view text);

// Length of the strictly well-formed UTF-8 sequence (2 to 4 bytes) at the start
// of text, or 0 when there is none (overlong forms, surrogates and code points
// above U+10FFFF are refused).
std::size_t WellFormedUtf8Length(std::string_view text);

// The text as valid UTF-8: well-formed UTF-8 sequences stay, every other byte
// is read as Windows-1252 and converted. Bytes from outside (logs, referrers,
// decoded URLs) pass through here before they become keys or reach a report.
std::string MakeValidUtf8(std::string_view text);

// The longest prefix of text of at most maxBytes bytes that does not end inside
// a UTF-8 character. Every cut of a text to a length goes through here.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// ---------------------------------------------------------------- numbers

// Decimal text, '-' before negative values, no grouping.
std::string Int64ToString(int64_t value);

// Decimal text with a blank between groups of three digits counted from the
// right; the sign is not a digit: -123456 gives "-123 456".
std::string FormatInt64Grouped(int64_t value);

// FormatInt64Grouped with the given separator instead of the blank.
std::string FormatInt64WithSeparator(int64_t value, char separator);

// "123 B" below 1024 (negatives included), else "x.xx KB", "x.xx MB" or "x.xx GB"
// with '.' as the decimal point.
std::string FormatByteSize(int64_t bytes);

// "MM:SS", or "HH:MM:SS" from one hour on (hours are not wrapped at 24).
std::string FormatDuration(int64_t seconds);

// Fast parsing of log fields: leading bytes whose signed value is at most 32
// (blanks, control characters, bytes from 0x80 up) are skipped, then an optional
// sign and decimal digits up to the first non-digit. 0 when there is no digit.
// A value outside the result type is clamped to its limits (never wraps).
int32_t ParseInt(const char* text);
int32_t ParseInt(std::string_view text);
int64_t ParseInt64(const char* text);
int64_t ParseInt64(std::string_view text);

// ---------------------------------------------------------------- dates and times

// A broken-down calendar time as the date pickers and the system's short date
// format use it: month 1-12, day of week 0 (Sunday) to 6.
struct SystemTime {
    int year = 1970;
    int month = 1;
    int dayOfWeek = 4;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// Seconds since 1970 with the fields counted as UTC (out-of-range fields are
// normalised as timegm does); -1 when the conversion fails.
int64_t TmToTime(std::tm tm);

// The UTC breakdown of a time; milliseconds 0. A time that cannot be broken
// down gives the default record (1970-01-01).
SystemTime TimeToSystemTime(int64_t time);

// A picked calendar time (year, month, day, hour, minute, second) counted as UTC.
int64_t SystemTimeToTime(const SystemTime& st);

// The user's date format ("mm/dd/yyyy") in the report formatter's notation
// ("%m/%d/%Y", '#' for no leading zero), the chart library's notation
// ("''mm'/'dd'/'yyyy''") and the date pickers' notation ("''MM'/'dd'/'yyyy''").
std::string ConvertDateFormatToStrftime(std::string_view format);
std::string ConvertDateFormatToChartFormat(std::string_view format);
std::string ConvertDateFormatToPicture(std::string_view format);

// The system time zone's standard offset in seconds west of UTC.
int64_t GetSystemTimeZoneOffset();

// The time-zone offset (seconds west of UTC) of a profile's settings: with the
// custom analysis settings on and a positive zone mode, mode 1 is the system
// zone and any other mode the custom offset in hours east of UTC; otherwise the
// global options decide (system zone, or their offset in hours east of UTC).
int64_t ResolveTimeZoneOffset(bool customSettingsOn, int customZoneMode, double customZoneHours,
                              bool globalUseSystemZone, double globalZoneHours);

// Whether weeks start on Monday: a profile's first-day-of-week setting (1 Sunday,
// 2 Monday) when its custom settings are on and the setting is positive, else
// the global flag.
bool ResolveWeekStartMonday(bool customSettingsOn, int firstDayOfWeek, bool globalMonday);

// Texts of the chart library: UTF-8 repair and character-wise cuts, the
// number and date formats of axis labels and marks. Nothing here reads the
// process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace chartora {

// The text with every byte that is not part of a valid UTF-8 sequence read
// as Windows-1252, so that the result is always valid UTF-8 (cairo stops all
// drawing of a context that is given one invalid string). NUL bytes end the
// text as they would in C.
std::string MakeValidUtf8(std::string_view text);

// A text given as a C string, or empty for null, made valid UTF-8.
std::string TextFromC(const char* text);

// Number of characters (code points) of a valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// The first `count` characters.
std::string Utf8Left(std::string_view text, std::size_t count);
// The text from character `first` (0-based) to its end.
std::string Utf8From(std::string_view text, std::size_t first);
// The character index of the first occurrence of one of `chars` (ASCII) at or
// after character `first`, or npos.
std::size_t Utf8FindFirstOf(std::string_view text, std::size_t first, std::string_view chars);

// One separator byte of the regional settings as UTF-8: a byte of 0x80 or
// more is a Windows-1252 character; NUL is "none".
std::string SeparatorText(char separator);

// A number in the form "#,##0.###": thousands grouped, at most `decimals`
// decimals, trailing zeros dropped, halves rounded away from zero.
std::string FormatChartNumber(double value, int decimals, std::string_view decimalSeparator,
                              std::string_view thousandSeparator);

// A percentage in the form "##0.## %".
std::string FormatChartPercent(double percent, std::string_view decimalSeparator);

// Calendar parts of a chart date (days since 30 December 1899, the fraction
// is the time of day). False for values outside years 1 to 9999.
struct ChartDateParts
{
    int year = 0, month = 0, day = 0, weekday = 0; // weekday 0 = Sunday
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
bool DecodeChartDate(double date, ChartDateParts& parts);
// The chart date of a calendar day.
double EncodeChartDate(int year, int month, int day);

// A chart date written with a date pattern: d dd ddd dddd (day, weekday
// names), m mm mmm mmmm (month; minutes right after an hour), yy yyyy, h hh,
// n nn, s ss, z zzz, am/pm, a/p, '/' (written as '/'), ':' and text in single
// or double quotes. Names are English. Empty for dates out of range.
std::string FormatChartDate(double date, std::string_view format);

// Shortens a text to about `maximum` characters with "..." on the cut side.
// mode 1 keeps the end, 2 the start; any other mode keeps the end of texts
// that begin with "/" or "http://" and the start of all others. Keeping the
// end starts the kept part at a blank, slash or backslash near the cut when
// there is one.
std::string ShortenText(std::string_view text, std::size_t maximum, int mode);

} // namespace chartora

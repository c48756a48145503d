#pragma once

// Text helpers of the report builders: the marks inside report item texts,
// one-pass placeholder filling, the JavaScript string escaper of the contents
// script, the report's own date formatter (English names, locale-free), break
// blanks for long words and the checks of names that become file names.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// Marks inside report item texts.
inline constexpr char kReportMainDetailMark = '\x01';
inline constexpr char kReportNameMark = '\x05';
inline constexpr char kReportLiteralMark = '\x06';

// True when the text begins with the literal mark 0x06.
bool IsLiteralText(std::string_view text);
// The part before the first 0x01; the whole text when it has none.
std::string GetTextMain(std::string_view text);
// The part after the first 0x01; empty when it has none.
std::string GetTextDetail(std::string_view text);

// One placeholder and the text that takes its place.
using ReportPlaceholder = std::pair<std::string_view, std::string_view>;

// Replaces every occurrence of the placeholders in one left-to-right pass:
// text brought in by a value is never searched again, so a value that looks
// like a placeholder stays as it is. At one position the first placeholder of
// the list that matches wins.
std::string FillPlaceholders(std::string_view text, std::initializer_list<ReportPlaceholder> values);

// The text as the inside of a JavaScript string literal in either quote:
// backslash, both quotes, CR, LF, U+2028 and U+2029 escaped, and '<' written
// as \x3C so that no "</script>" or "<!--" can appear. Invalid UTF-8 is
// repaired first.
std::string EscapeJsString(std::string_view text);

// Day and month names of the report's date formatter.
struct ReportDateNames {
    std::string shortDays[7];   // "Sun" ...
    std::string longDays[7];    // "Sunday" ...
    std::string shortMonths[12];
    std::string longMonths[12];
};
// The English names.
const ReportDateNames& EnglishDateNames();

// strftime-style formatting of a broken-down time with the given names and no
// dependence on the process locale. Known conversions: %a %A %b %B %c %d %H %I
// %j %m %M %p %S %U %w %W %x %X %y %Y %z %Z %%; the Windows flag '#' after the
// '%' drops leading zeros of numbers (and gives the long date for %#c and
// %#x). An unknown conversion is copied as written.
std::string FormatReportTime(const struct tm& tm, std::string_view pattern,
                             const ReportDateNames& names = EnglishDateNames());

// Break blanks for long words of table cells: a text holding "&nbsp;" stays;
// otherwise a blank is inserted after one of "/#?=&)\<>,." and ";" once more
// than 50 characters have passed without a blank (and more than 20 bytes
// follow), or anywhere once more than 80 have passed (and more than 10 bytes
// follow). Characters are counted, not bytes, and a blank is never put inside
// a UTF-8 character.
// `mark` takes the place of the inserted blanks when given.
std::string WrapLongWords(std::string_view text, std::string_view mark = " ");

// The text with every blank written as "&nbsp;", so that a cell or a column
// title never breaks there.
std::string NonBreakingBlanks(std::string_view text);

// True when the name is not empty and holds only ASCII letters, digits, '_',
// '-' and '.' (index page names and page extensions).
bool IsSafeReportName(std::string_view name);

// True when a template file name may be copied: not empty, not absolute, and
// holding neither ".." nor '/' nor '\'.
bool IsSafeTemplateFileName(std::string_view name);

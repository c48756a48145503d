/*
 * Covers the free functions that prepare text for a report: splitting marked texts, filling
 * placeholders, escaping for JavaScript, formatting dates, breaking long words and checking file
 * names. They work on UTF-8 strings and keep no state between the calls shown, so each test passes
 * input and compares the result. The date tests share a helper that builds a complete calendar
 * time.
 */
#include "report/ReportText.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

TEST(ReportText, MainAndDetailParts)
{
    // The literal is split because "b" is a hexadecimal digit: "\x01b" would be read as the single
    // character \x1b.
    EXPECT_EQ(GetTextMain("a\x01" "b"), "a");
    EXPECT_EQ(GetTextDetail("a\x01" "b"), "b");
    EXPECT_EQ(GetTextMain("ab"), "ab");
    EXPECT_EQ(GetTextDetail("ab"), "");
    EXPECT_EQ(GetTextDetail("a\x01"), "");
    EXPECT_TRUE(IsLiteralText("\x06x"));
    // The mark counts in the first position alone.
    EXPECT_FALSE(IsLiteralText("x\x06"));
    EXPECT_FALSE(IsLiteralText(""));
}

TEST(ReportText, PlaceholdersAreFilledInOnePass)
{
    // A value that looks like a placeholder is never replaced again.
    EXPECT_EQ(FillPlaceholders("<td%CellWidthParam%>%Text%</td>",
                               {{"%Text%", "%CellWidthParam%"}, {"%CellWidthParam%", " width=\"5%\""}}),
              "<td width=\"5%\">%CellWidthParam%</td>");
    // The "%B%" that comes from the value of %A% stays, while the one from the pattern becomes
    // "x".
    EXPECT_EQ(FillPlaceholders("%A%%B%", {{"%A%", "%B%"}, {"%B%", "x"}}), "%B%x");
    // Unknown placeholders and lone percent signs stay.
    EXPECT_EQ(FillPlaceholders("50% of %Unknown% %", {{"%Text%", "x"}}), "50% of %Unknown% %");
    EXPECT_EQ(FillPlaceholders("", {{"%Text%", "x"}}), "");
    EXPECT_EQ(FillPlaceholders("%Text%%Text%", {{"%Text%", "ab"}}), "abab");
}

TEST(ReportText, JavaScriptStringEscaper)
{
    // Escaping "<" as \x3C keeps "</script>" in a value from ending the script element around it.
    EXPECT_EQ(EscapeJsString("a\\b\"c'd\re\nf</script>"), "a\\\\b\\\"c\\'d\\re\\nf\\x3C/script>");
    // U+2028 and U+2029 count as line ends in older JavaScript and would break a string literal
    // there.
    EXPECT_EQ(EscapeJsString("x\xE2\x80\xA8y\xE2\x80\xA9z"), "x\\u2028y\\u2029z");
    // Invalid UTF-8 is repaired before escaping (0xE9 read as Windows-1252).
    EXPECT_EQ(EscapeJsString("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(EscapeJsString("plain"), "plain");
}

// Fills in the weekday and the day of the year by converting to seconds and back, since %a, %w and
// %j need them. tm_year counts from 1900 and tm_mon from 0.
struct tm MakeTm(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const std::time_t t = timegm(&tm);
    struct tm out {};
    gmtime_r(&t, &out);
    return out;
}

TEST(ReportText, DateFormatting)
{
    const struct tm tm = MakeTm(2024, 3, 5, 7, 8, 9); // a Tuesday
    // The # flag drops leading zeros and turns %x into the long date. 5 March 2024 is day 31 + 29
    // + 5 = 65, hence "065" for %j. Unknown codes and an unfinished "%" or "%#" are copied
    // unchanged.
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"%a %b %d, %Y - %H:%M:%S", "Tue Mar 05, 2024 - 07:08:09"},
        {"%A, %B %#d", "Tuesday, March 5"},
        {"%#m/%#d/%Y %#H", "3/5/2024 7"},
        {"%m/%d/%y", "03/05/24"},
        {"%I %p %j %w", "07 AM 065 2"},
        {"100%% %q", "100% %q"},
        {"%#x", "Tuesday, March 5, 2024"},
        {"%x %X", "03/05/24 07:08:09"},
        {"trailing %", "trailing %"},
        {"%#", "%#"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatReportTime(tm, c.pattern), c.text) << c.pattern;

    ReportDateNames names = EnglishDateNames();
    // Days are numbered from Sunday as 0, so 2 is Tuesday.
    names.longDays[2] = "Dienstag";
    EXPECT_EQ(FormatReportTime(tm, "%A", names), "Dienstag");
    // Out-of-range fields never index outside the name tables.
    struct tm bad = tm;
    bad.tm_wday = 9;
    bad.tm_mon = -4;
    // Both fields fall back to the first entry of their table.
    EXPECT_EQ(FormatReportTime(bad, "%a %b"), "Sun Jan");
}

TEST(ReportText, LongWordsGetBreakBlanks)
{
    const std::string sixty(60, 'a');
    // Past 50 characters a break needs a separator, and this word has none.
    EXPECT_EQ(WrapLongWords(sixty), sixty);

    const std::string hundred(100, 'a');
    // Without a separator the blank comes after 82 characters.
    EXPECT_EQ(WrapLongWords(hundred), std::string(82, 'a') + " " + std::string(18, 'a'));

    // Ten or fewer characters would follow: no blank.
    const std::string ninety(90, 'a');
    // A break after 82 would leave just 8 characters.
    EXPECT_EQ(WrapLongWords(ninety), ninety);

    // A separator once more than 50 characters have passed.
    const std::string url = "/" + std::string(55, 'b') + "/" + std::string(30, 'c');
    // The slash at the start comes too early; the second is character 57, so the blank follows it.
    EXPECT_EQ(WrapLongWords(url), "/" + std::string(55, 'b') + "/ " + std::string(30, 'c'));

    // Texts with "&nbsp;" are never broken.
    const std::string nbsp = std::string(100, 'x') + "&nbsp;";
    EXPECT_EQ(WrapLongWords(nbsp), nbsp);

    // Multi-byte characters count once and are never split.
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
    const std::string wrapped = WrapLongWords(wide);
    EXPECT_NE(wrapped, wide);
    const std::size_t blank = wrapped.find(' ');
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(blank, 81u * 2); // after the 81st character
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        if (wrapped[i] == ' ') {
            // UTF-8 continuation bytes have the form 10xxxxxx; one right after a blank would mean
            // a split character.
            EXPECT_NE(static_cast<unsigned char>(wrapped[i + 1]) & 0xC0, 0x80);
        }
    }
}

TEST(ReportText, SafeNames)
{
    for (const char* ok : {"index", "report-2024.v1", "a_b", "htm", "A9"}) EXPECT_TRUE(IsSafeReportName(ok)) << ok;
    for (const char* bad : {"", "a/b", "a\\b", "a b", "x\"", "<x>", "caf\xC3\xA9", "a%2F"})
        EXPECT_FALSE(IsSafeReportName(bad)) << bad;
    // The expected value is computed, because "a..b.txt" is in this list but must be refused for
    // its "..".
    for (const char* ok : {"Report.css", "Tree.js", "a..b.txt"})
        EXPECT_EQ(IsSafeTemplateFileName(ok), std::string(ok).find("..") == std::string::npos) << ok;
    for (const char* bad : {"", "/etc/passwd", "../x", "sub/x.css", "..", "a\\b"})
        EXPECT_FALSE(IsSafeTemplateFileName(bad)) << bad;
}

} // namespace

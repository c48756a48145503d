/*
 * Checks the functions that turn raw text, numbers and dates into chart labels. Text is first
 * repaired to valid UTF-8 and then shortened by characters, and the shortening test feeds its
 * results back into the repair to prove that no character was cut in half. Numbers and dates get
 * their separators and formats as arguments, and the last test proves that the C locale of the
 * process has no influence on them. That test changes the locale for the whole process and must
 * put it back.
 */
#include "chartlib/ChartText.h"
#include "chartlib/ChartoraL.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

using namespace chartora;

TEST(ChartText, InvalidBytesBecomeValidUtf8)
{
    // Bytes that form no valid sequence are converted one at a time as Windows-1252, and a byte
    // without a character there becomes U+FFFD. The surrogate ED A0 80 therefore turns into three
    // characters: U+00ED, a no-break space and the euro sign.
    struct Case
    {
        // std::string with an explicit length carries the zero byte of the last case into the
        // function, which ends the text there.
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"M\xC3\xBCnchen \xE2\x82\xAC", "M\xC3\xBCnchen \xE2\x82\xAC"},   // valid stays
        {"caf\xE9", "caf\xC3\xA9"},                                       // Latin-1 byte
        {"\x80 5", "\xE2\x82\xAC 5"},                                     // Windows-1252 euro
        {"a\x81z", "a\xEF\xBF\xBDz"},                                     // no character there
        {"cut \xC3", "cut \xC3\x83"},                                     // sequence cut off
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                 // overlong '/'
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                 // surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"}, // above U+10FFFF
        {std::string("nul\0after", 9), "nul"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeValidUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(TextFromC(nullptr), "");
}

TEST(ChartText, ShortenTextKeepsTheChosenSideAndWholeCharacters)
{
    struct Case
    {
        std::string text;
        // Counted in characters. Keep-start returns at most this many, dots included, but keep-end
        // can return more: 40 letters with a maximum of 20 lose 40 - 20 - 3 = 17, and the 23 left
        // plus three dots make 26.
        std::size_t maximum;
        int mode;
        std::string expected;
    } cases[] = {
        {"short", 30, TruncateAuto, "short"},
        {std::string(30, 'x'), 30, TruncateKeepStart, std::string(30, 'x')},
        // One over in keep-start mode: 27 characters and "...".
        {std::string(31, 'x'), 30, TruncateKeepStart, std::string(27, 'x') + "..."},
        {"Mozilla Firefox for Linux and other systems", 20, TruncateAuto, "Mozilla Firefox f..."},
        // Keep the end: the kept part starts at the first slash from L - M - 3.
        {"/alpha/beta/gamma/delta/epsilon", 20, TruncateAuto, ".../gamma/delta/epsilon"},
        {"http://example.com/a/b/c/d/e/f/g", 20, TruncateAuto, ".../a/b/c/d/e/f/g"},
        // At a blank the kept part begins after it.
        {"one two three four five six seven", 20, TruncateKeepEnd, "...four five six seven"},
        // No separator: L - M - 3 characters go.
        {std::string(40, 'y'), 20, TruncateKeepEnd, "..." + std::string(23, 'y')},
        // One to three over and no separator: nothing is lost.
        {std::string(23, 'z'), 20, TruncateKeepEnd, "..." + std::string(23, 'z')},
        // Characters, not bytes, are counted and cut.
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC", 5, TruncateKeepStart, "\xC3\xA4\xC3\xB6..."},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82"
         "\xAC\xE2\x82\xAC",
         3, TruncateKeepEnd,
         "...\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        const std::string result = ShortenText(c.text, c.maximum, c.mode);
        EXPECT_EQ(result, c.expected) << c.text;
        // A cut inside a multi-byte character would leave stray bytes, which the repair would
        // change; an unchanged text proves whole characters.
        EXPECT_EQ(MakeValidUtf8(result), result) << c.text;
    }
}

TEST(ChartText, NumbersUseTheChartsSeparators)
{
    struct Case
    {
        double value;
        // An upper limit, since trailing zeros are dropped: 1234.5 with 3 decimals stays at one.
        // Rounding comes before grouping, so 999.9996 becomes 1,000, and a negative value that
        // rounds to zero loses its sign.
        int decimals;
        std::string decimal, thousand, expected;
    } cases[] = {
        {0, 3, ".", ",", "0"},
        {1234567.891, 3, ".", ",", "1,234,567.891"},
        {1234.5, 3, ",", ".", "1.234,5"},
        {999.9996, 3, ".", ",", "1,000"},
        {0.0005, 3, ".", ",", "0.001"},
        {2.5, 0, ".", ",", "3"},
        {-1234.5, 3, ".", ",", "-1,234.5"},
        {-0.0001, 3, ".", ",", "0"},
        {105.6, 3, ".", "", "105.6"},
        {1e20, 0, ".", ",", "100,000,000,000,000,000,000"},
        {1234, 3, ".", "\xC2\xA0", "1\xC2\xA0" "234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatChartNumber(c.value, c.decimals, c.decimal, c.thousand), c.expected) << c.value;
    // A value that is not a number gives an empty label. The percent form keeps two decimals here,
    // and a separator byte is converted to UTF-8, with the zero byte meaning no separator.
    EXPECT_EQ(FormatChartNumber(std::nan(""), 3, ".", ","), "");
    EXPECT_EQ(FormatChartPercent(10.41234, ","), "10,41 %");
    EXPECT_EQ(SeparatorText('\xA0'), "\xC2\xA0");
    EXPECT_EQ(SeparatorText('\0'), "");
}

TEST(ChartText, DatesFollowTheFormatWithEnglishNames)
{
    const double march5 = 45356; // Tuesday 5 March 2024
    struct Case
    {
        // The whole part counts days, with day 2 being 1 January 1900, and the fraction is the
        // time of day, so 0.75 is 18:00. Dates run from year 1 to the end of 9999; 2958466 is one
        // day past that and gives an empty text.
        double date;
        // mm stands for minutes when it follows an hour, as in hh:mm:ss, and for the month
        // elsewhere; nn is always minutes. Text in single quotes is copied as it is, and am/pm
        // switches the hours to the 12-hour clock.
        std::string format, expected;
    } cases[] = {
        {march5, "''mm'/'dd'/'yyyy''", "03/05/2024"},
        {march5, "yyyy-mm-dd", "2024-03-05"},
        {march5, "d/m/yy", "5/3/24"},
        {march5, "dd mmm yyyy", "05 Mar 2024"},
        {march5, "mmmm d, yyyy", "March 5, 2024"},
        {march5, "dddd, ddd", "Tuesday, Tue"},
        {march5, "'week of' d mmm", "week of 5 Mar"},
        {march5 + 0.75, "hh:nn h:mm am/pm", "06:00 6:00 pm"},
        {march5 + 0.5 + 1.0 / 86400, "hh:mm:ss", "12:00:01"},
        {2, "dd.mm.yyyy", "01.01.1900"},
        {-693593, "yyyy-mm-dd", "0001-01-01"},
        {2958466, "yyyy-mm-dd", ""},
        {std::nan(""), "yyyy", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatChartDate(c.date, c.format), c.expected) << c.format;
    EXPECT_EQ(EncodeChartDate(2024, 3, 5), march5);
    EXPECT_EQ(EncodeChartDate(1970, 1, 1), 25569);
}

TEST(ChartText, GermanLocaleChangesNoLabel)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is installed by scripts/deps";
    const std::string date = FormatChartDate(45325, "dd mmmm yyyy, mmm"); // 3 February 2024
    const std::string number = FormatChartNumber(1234.5, 3, ".", ",");
    // Both labels were made under the German locale; it is put back before the checks, so a
    // failing one cannot leave it set for later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(date, "03 February 2024, Feb");
    EXPECT_EQ(number, "1,234.5");
}

} // namespace

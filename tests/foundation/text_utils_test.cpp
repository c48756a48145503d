/*
 * Checks the plain text functions with tables of inputs and exact expected results: trimming and
 * editing, ASCII case folding, UTF-8 repair and cutting, number and date texts, time conversion.
 * The tests share no state and can run in any order. Two of them use random input from fixed
 * seeds, so a failure comes back on the next run. One feeds repaired text into the cutting
 * function, the other takes its expected values from std::from_chars.
 */
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <limits>
#include <memory>
#include <string>

namespace {

TEST(TextUtils, TrimAppendReplace)
{
    EXPECT_EQ(TrimCopy("  \t a b \r\n"), "a b");
    EXPECT_EQ(TrimCopy(" \n "), "");
    EXPECT_EQ(TrimCopy("\xC3\xA9 "), "\xC3\xA9"); // multi-byte characters stay whole
    // A non-breaking space is not ASCII white space and stays.
    EXPECT_EQ(TrimCopy("\xC2\xA0x"), "\xC2\xA0x");

    // The line break goes between lines only: the empty target gets no leading one, and the result
    // has no trailing one.
    std::string target;
    AppendLine("one", target);
    AppendLine("two", target);
    EXPECT_EQ(target, "one\ntwo");

    // Every %s receives the same value, and nothing else counts as a format. There is no escape
    // either: in "%%s" the first percent sign is copied and the remaining "%s" is replaced, which
    // gives "%A".
    struct Case {
        const char* text;
        const char* value;
        const char* expected;
    } cases[] = {
        {"Cannot open %s now", "x.log", "Cannot open x.log now"},
        {"%s and %s", "A", "A and A"},
        {"%d items, 100%", "A", "%d items, 100%"}, // no other formatting
        {"ends with %", "A", "ends with %"},
        {"%%s", "A", "%A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplacePercentS(c.text, c.value), c.expected) << c.text;
}

TEST(TextUtils, CBufferHelpers)
{
    // The caller owns the copy and frees it with delete[], hence the array form of unique_ptr. A
    // null source still gives an allocated, empty string.
    std::unique_ptr<char[]> dup(DuplicateString("abc"));
    EXPECT_STREQ(dup.get(), "abc");
    std::unique_ptr<char[]> empty(DuplicateString(nullptr));
    EXPECT_STREQ(empty.get(), "");

    char text[] = "abcdef";
    // The count comes before the position: two characters from index 1 turn "abcdef" into "adef".
    // With the two swapped, one character at index 2 would go and "abdef" would remain.
    DeleteChars(2, 1, text);
    EXPECT_STREQ(text, "adef");
    DeleteChars(2, 2, text); // removes up to the end, NUL moves down
    EXPECT_STREQ(text, "ad");

    // The buffer is changed in place, so it must be a writable array and not a literal. The bytes
    // 0xC4 and 0xE4 are an upper and lower case pair in Latin-1 and must survive both directions.
    char mixed[] = "AbZ\xC4\xE4-9";
    MakeLowerAscii(mixed);
    EXPECT_STREQ(mixed, "abz\xC4\xE4-9");
    MakeUpperAscii(mixed);
    EXPECT_STREQ(mixed, "ABZ\xC4\xE4-9");
}

TEST(TextUtils, CompareNoCaseAscii)
{
    struct Case {
        const char* a;
        const char* b;
        // Only the sign of the result is part of the contract, so the lambda below reduces it to
        // -1, 0 or 1 before comparing.
        int sign;
    } cases[] = {
        {"Hello", "hELLO", 0},
        {"abc", "abd", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"\xC4", "\xE4", -1}, // only A-Z fold; bytes compare unsigned
        {"\xE4", "a", 1},
        {"[", "a", -1}, // '[' (0x5B) against 'a' after folding, not against 'A'
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& c : cases)
        EXPECT_EQ(sign(CompareNoCaseAscii(c.a, c.b)), c.sign) << c.a << " / " << c.b;

    // The limit counts characters: three fold to the same "abc", while with four the 'x' sorts
    // before the 'y'.
    EXPECT_EQ(CompareNoCaseAsciiN(3, "ABCx", "abcy"), 0);
    EXPECT_LT(CompareNoCaseAsciiN(4, "ABCx", "abcy"), 0);
    EXPECT_EQ(CompareNoCaseAsciiN(10, "ab", "AB"), 0); // stops at the common end
}

TEST(TextUtils, Utf8Checks)
{
    // True needs at least one whole multi-byte sequence, so plain ASCII gives false. One broken
    // sequence spoils the whole text, even after a good one: in the Latin-1 case the lead byte
    // 0xE9 is followed by 't'.
    struct Case {
        const char* text;
        bool utf8;
    } cases[] = {
        {"plain ascii", false},
        {"caf\xC3\xA9", true},
        {"\xC3\xA9", true},
        {"abc\xC3", false},             // lone lead byte at the end
        {"\xC3\xA9 and \xA9\x80\xC1", true}, // bytes below 0xC2 are skipped
        {"\xC3\xA9 and \xE9t\xE9", false},     // a Latin-1 text is not UTF-8
        {"\xC3(", false},
        {"\xE2\x82\xAC", true},
        {"\xE2\x82", false},
        {"\xF0\x9F\x98\x80", true},
        {"\xF5\x80", false}, // 0xF5 is skipped, 0x80 is skipped too
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.text;
    EXPECT_FALSE(IsUtf8Text(static_cast<const char*>(nullptr)));

    // Foreign bytes become UTF-8 read as Windows-1252; valid UTF-8 stays.
    struct Conv {
        // A std::string keeps its length, so the case with a NUL in the middle is compared over
        // all three bytes.
        std::string in;
        // Repair works sequence by sequence: in the mixed case the valid pair stays and only the
        // lone 0xE9 is converted. Byte 0x80 is the euro sign in Windows-1252, U+20AC, hence three
        // bytes; 0x81 has no character there and becomes U+0081.
        std::string out;
    } conv[] = {
        {"abc", "abc"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 5", "\xE2\x82\xAC 5"},
        {"\x81", "\xC2\x81"},
        {"mixed \xC3\xA9 \xE9", "mixed \xC3\xA9 \xC3\xA9"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // a surrogate is not UTF-8
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                  // nor an overlong form
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : conv)
        EXPECT_EQ(MakeValidUtf8(c.in), c.out) << c.in;

    struct Cut {
        std::string text;
        // The limit is in bytes, not characters. A character that does not fit whole is left out,
        // so a four-byte one cut at 3 gives an empty text.
        std::size_t max;
        std::string out;
    } cuts[] = {
        {"abcdef", 3, "abc"},
        {"ab", 5, "ab"},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xF0\x9F\x98\x80x", 3, ""},
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
        {"\xE9\xE9\xE9", 2, "\xE9\xE9"}, // not UTF-8: bytes are characters
    };
    for (const auto& c : cuts)
        EXPECT_EQ(CutUtf8(c.text, c.max), c.out) << c.text << " " << c.max;
}

// Random byte strings: the repaired text is valid UTF-8 (repairing it again
// changes nothing), and every cut of it ends on a character boundary.
TEST(TextUtils, Utf8RepairAndCutsOnRandomBytes)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
    for (int round = 0; round < 2000; ++round) {
        std::string raw(static_cast<std::size_t>(length(rng)), '\0');
        // One draw picks the branch and a second gives the value. Half the bytes are forced below
        // 128 and the other half may be anything, so about a quarter are high bytes: enough for
        // both valid and broken sequences.
        for (char& c : raw)
            c = static_cast<char>(byte(rng) < 128 ? byte(rng) % 128 : byte(rng));
        const std::string valid = MakeValidUtf8(raw);
        ASSERT_EQ(MakeValidUtf8(valid), valid);
        for (std::size_t max = 0; max <= valid.size(); ++max) {
            const std::string_view cut = CutUtf8(valid, max);
            ASSERT_LE(cut.size(), max);
            // A UTF-8 character has at most four bytes, so backing up to a boundary loses at most
            // three. This keeps a cut that simply returns too little from passing.
            ASSERT_GT(cut.size() + 4, std::min(max, valid.size()));
            ASSERT_EQ(MakeValidUtf8(cut), cut) << "cut inside a character";
        }
    }
}

// Digit runs of every length parse like the standard conversion where that
// succeeds, and clamp where it reports the value out of range.
TEST(TextUtils, ParseInt64AgreesWithFromChars)
{
    std::mt19937 rng(777);
    // Up to 25 digits goes well past the 19 of the largest int64_t, so both clamping and normal
    // parsing occur. About a third of the texts are negative.
    std::uniform_int_distribution<int> digit(0, 9), length(1, 25), sign(0, 2);
    for (int round = 0; round < 5000; ++round) {
        std::string text = sign(rng) == 0 ? "-" : "";
        const int n = length(rng);
        for (int i = 0; i < n; ++i)
            text += static_cast<char>('0' + digit(rng));
        // When the value is out of range, from_chars leaves its output untouched, so the limit is
        // filled in here by the sign of the text.
        int64_t expected = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), expected);
        if (res.ec == std::errc::result_out_of_range)
            expected = text[0] == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        ASSERT_EQ(ParseInt64(text), expected) << text;
        // The same text is checked against the narrower type: 99999999999 fits 64 bits but must
        // clamp to the 32-bit maximum.
        int32_t expected32 = 0;
        const auto res32 = std::from_chars(text.data(), text.data() + text.size(), expected32);
        if (res32.ec == std::errc::result_out_of_range)
            expected32 = text[0] == '-' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        ASSERT_EQ(ParseInt(text), expected32) << text;
    }
}

TEST(TextUtils, NumberTexts)
{
    // The minimum has no positive counterpart in int64_t, so its digits cannot be had by simply
    // negating the value.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t value;
        const char* plain;
        const char* grouped;
    } cases[] = {
        {0, "0", "0"},
        {123, "123", "123"},
        {1234, "1234", "1 234"},
        {1234567, "1234567", "1 234 567"},
        {-123, "-123", "-123"},          // never "- 123"
        {-123456, "-123456", "-123 456"}, // the sign is not a digit
        {-1234, "-1234", "-1 234"},
        {kMax, "9223372036854775807", "9 223 372 036 854 775 807"},
        {kMin, "-9223372036854775808", "-9 223 372 036 854 775 808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Int64ToString(c.value), c.plain);
        EXPECT_EQ(FormatInt64Grouped(c.value), c.grouped) << c.value;
    }
    EXPECT_EQ(FormatInt64WithSeparator(1234567, ','), "1,234,567");
    EXPECT_EQ(FormatInt64WithSeparator(123, ','), "123");
    // Six digits split evenly into two groups, the case where a separator could wrongly land right
    // after the sign.
    EXPECT_EQ(FormatInt64WithSeparator(-100000, '.'), "-100.000");

    // The unit is chosen before rounding: 1048575 bytes is below 1 MB, and 1023.999 KB is then
    // printed as "1024.00 KB". GB is the largest unit, however big the number, and negative sizes
    // stay in bytes.
    struct Size {
        int64_t bytes;
        const char* text;
    } sizes[] = {
        {1023, "1023 B"},          {1024, "1.00 KB"},         {1536, "1.50 KB"},
        {0x100000, "1.00 MB"},     {0x40000000, "1.00 GB"},   {-5, "-5 B"},
        {0, "0 B"},                {kMax, "8589934592.00 GB"}, {0x100000 - 1, "1024.00 KB"},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(FormatByteSize(s.bytes), s.text) << s.bytes;

    // The hours field appears only from 3600 seconds on and never rolls over into days: 90061 is
    // 25 * 3600 + 61, so "25:01:01".
    struct Duration {
        int64_t seconds;
        const char* text;
    } durations[] = {
        {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"},
        {3600, "01:00:00"}, {90061, "25:01:01"}, {360000, "100:00:00"},
    };
    for (const auto& d : durations)
        EXPECT_EQ(FormatDuration(d.seconds), d.text) << d.seconds;
}

TEST(TextUtils, ParseIntegers)
{
    // Parsing skips leading blanks, controls and high bytes, takes one sign, and stops at the
    // first non-digit. The digits must follow the sign directly, so "- 5" is 0. Text without a
    // number gives 0 and no error.
    struct Case {
        const char* text;
        int32_t v32;
        int64_t v64;
    } cases[] = {
        {"  -42abc", -42, -42},
        {"+7", 7, 7},
        {"x1", 0, 0},
        {"", 0, 0},
        {"\t\x01\xA0 12 3", 12, 12}, // controls and high bytes are skipped
        {"-", 0, 0},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 2147483647LL},
        {"-2147483648", std::numeric_limits<int32_t>::min(), -2147483648LL},
        // Values outside the type are clamped instead of wrapping.
        {"2147483648", std::numeric_limits<int32_t>::max(), 2147483648LL},
        {"-99999999999", std::numeric_limits<int32_t>::min(), -99999999999LL},
        {"9223372036854775807", std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int64_t>::min()},
        {"123456789012345678901234567890", std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int64_t>::max()},
        {"000000000000000000000000042", 42, 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInt(c.text), c.v32) << c.text;
        EXPECT_EQ(ParseInt64(c.text), c.v64) << c.text;
        EXPECT_EQ(ParseInt(std::string_view(c.text)), c.v32) << c.text;
        EXPECT_EQ(ParseInt64(std::string_view(c.text)), c.v64) << c.text;
    }
    // A bounded field stops at its end even when digits follow in memory.
    const char line[] = "404 1234";
    // The view covers only "40" of "404", so the third digit must not be read.
    EXPECT_EQ(ParseInt(std::string_view(line, 2)), 40);
    EXPECT_EQ(ParseInt(std::string_view(line, 0)), 0);
    EXPECT_EQ(ParseInt(static_cast<const char*>(nullptr)), 0);
}

TEST(TextUtils, Times)
{
    std::tm tm{};
    tm.tm_year = 2001 - 1900;
    // Months count from 0 here, so 8 is September: 2001-09-09 01:46:40 UTC is second 1000000000.
    tm.tm_mon = 8;
    tm.tm_mday = 9;
    tm.tm_hour = 1;
    tm.tm_min = 46;
    tm.tm_sec = 40;
    tm.tm_isdst = 1; // ignored: the fields count as UTC
    EXPECT_EQ(TmToTime(tm), 1000000000);

    // Beyond 2038 nothing is cut.
    tm = {};
    tm.tm_year = 2100 - 1900;
    // The day counts from 1, unlike the month, so it must be set again after the reset, while
    // month 0 already means January.
    tm.tm_mday = 1;
    EXPECT_EQ(TmToTime(tm), 4102444800LL);

    const SystemTime st = TimeToSystemTime(4102444800LL + 3 * 3600 + 4 * 60 + 5);
    EXPECT_EQ(st.year, 2100);
    // SystemTime counts months from 1, unlike std::tm.
    EXPECT_EQ(st.month, 1);
    EXPECT_EQ(st.day, 1);
    EXPECT_EQ(st.dayOfWeek, 5); // a Friday
    EXPECT_EQ(st.hour, 3);
    EXPECT_EQ(st.minute, 4);
    EXPECT_EQ(st.second, 5);
    EXPECT_EQ(st.milliseconds, 0);
    EXPECT_EQ(SystemTimeToTime(st), 4102444800LL + 3 * 3600 + 4 * 60 + 5);
}

TEST(TextUtils, DateFormats)
{
    // Letter case in the user format is ignored and each field is used once, so a second "dd" is
    // dropped. A single letter gets the '#' flag in the strftime form. Blanks vanish, and "mmm"
    // counts as "mm". The chart and picture forms quote the separators and differ only in the
    // month letter, which is upper case in the picture form.
    struct Case {
        const char* user;
        const char* strftime;
        const char* chart;
        const char* picture;
    } cases[] = {
        {"mm/dd/yyyy", "%m/%d/%Y", "''mm'/'dd'/'yyyy''", "''MM'/'dd'/'yyyy''"},
        {"MM/DD/YYYY", "%m/%d/%Y", "''mm'/'dd'/'yyyy''", "''MM'/'dd'/'yyyy''"},
        {"yyyy-mm-dd", "%Y-%m-%d", "''yyyy'-'mm'-'dd''", "''yyyy'-'MM'-'dd''"},
        {"d.m.yy", "%#d.%#m.%y", "''d'.'m'.'yy''", "''d'.'M'.'yy''"},
        {"dd mmm yyyy", "%d%m%Y", "''dd''mm''yyyy''", "''dd''MM''yyyy''"},
        {"dd/mm/yyyy dd", "%d/%m/%Y", "''dd'/'mm'/'yyyy''", "''dd'/'MM'/'yyyy''"},
        {"", "", "''", "''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertDateFormatToStrftime(c.user), c.strftime) << c.user;
        EXPECT_EQ(ConvertDateFormatToChartFormat(c.user), c.chart) << c.user;
        EXPECT_EQ(ConvertDateFormatToPicture(c.user), c.picture) << c.user;
    }
}

TEST(TextUtils, TimeZoneAndWeekStart)
{
    // Read at run time, so the expectations hold in whatever zone the machine is set to.
    const int64_t system = GetSystemTimeZoneOffset();
    // Custom settings with a custom zone of two hours east.
    EXPECT_EQ(ResolveTimeZoneOffset(true, 2, 2.0, true, 5.0), -7200);
    // Offsets are seconds with east negative: -5.5 hours times -3600 gives 19800.
    EXPECT_EQ(ResolveTimeZoneOffset(true, 2, -5.5, false, 0), 19800);
    EXPECT_EQ(ResolveTimeZoneOffset(true, 1, 2.0, false, 3.0), system);
    // Custom settings off or zone mode 0: the global options decide.
    EXPECT_EQ(ResolveTimeZoneOffset(false, 2, 2.0, false, 3.0), -10800);
    // The fourth argument is the global choice of the system zone; the last one, the global hours,
    // counts only when it is false.
    EXPECT_EQ(ResolveTimeZoneOffset(true, 0, 2.0, true, 3.0), system);
    // A broken settings value gives no undefined conversion.
    EXPECT_EQ(ResolveTimeZoneOffset(false, 0, 0, false, 1e300), 0);

    // Mode 2 forces Monday and mode 1 rules it out, whatever the global option says. Mode 0, or
    // custom settings switched off, hands the decision to that option.
    EXPECT_TRUE(ResolveWeekStartMonday(true, 2, false));
    EXPECT_FALSE(ResolveWeekStartMonday(true, 1, true));
    EXPECT_TRUE(ResolveWeekStartMonday(true, 0, true));
    EXPECT_FALSE(ResolveWeekStartMonday(false, 2, false));
}

} // namespace

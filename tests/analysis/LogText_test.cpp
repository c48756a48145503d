/*
 * Runs logtext::ParseDecimal over a table of texts, each with a limit, and checks the value,
 * whether digits were found and whether the number passed the limit. Leading blanks, a sign and
 * leading zeros are accepted, and parsing stops at the first character that is no digit.
 */
#include "analysis/LogText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(LogText, ParseDecimalLimitsAndRuns)
{
    struct Case {
        std::string text;
        // Bounds the magnitude for both signs: -2147483648 under INT32_MAX gives -2147483647 with
        // overflow set, although an int32_t could hold it.
        uint64_t limit;
        int64_t value;
        // Without digits the value is 0 as well, so only this flag tells "-" from a real zero.
        bool digits, overflow;
    } cases[] = {
        {"", INT64_MAX, 0, false, false},
        {"-", INT64_MAX, 0, false, false},
        {"  +42x", INT32_MAX, 42, true, false},
        {"-17", INT32_MAX, -17, true, false},
        {"0007", INT32_MAX, 7, true, false},
        {"2147483647", INT32_MAX, INT32_MAX, true, false},
        {"2147483648", INT32_MAX, INT32_MAX, true, true},
        {"-2147483648", INT32_MAX, -INT32_MAX, true, true},
        {"9223372036854775807", INT64_MAX, INT64_MAX, true, false},   // 19 digits, at the limit
        {"9223372036854775808", INT64_MAX, INT64_MAX, true, true},    // 19 digits, one past
        {"9999999999999999999", INT64_MAX, INT64_MAX, true, true},    // largest 19-digit run
        {"0000000000000000000012", INT64_MAX, 12, true, false},       // long run of leading zeros
        {"18446744073709551616", INT64_MAX, INT64_MAX, true, true},   // 2^64: would wrap unchecked
        {"99999999999999999999999 5", INT32_MAX, INT32_MAX, true, true},
        {"1234567890123456789", 1000, 1000, true, true},
    };
    for (const Case& c : cases) {
        const logtext::ParsedInt r = logtext::ParseDecimal(c.text.data(), c.text.data() + c.text.size(), c.limit);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.digits, c.digits) << c.text;
        EXPECT_EQ(r.overflow, c.overflow) << c.text;
    }
    // The end bounds the digits even when more follow in memory.
    const char text[] = "12345";
    EXPECT_EQ(logtext::ParseDecimal(text, text + 3, INT32_MAX).value, 123);
}

} // namespace

#include "foundation/Wildcard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

struct MatchCase {
    const char* mask;
    const char* text;
    bool caseSensitive;
    bool expected;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << "mask \"" << c.mask << "\" text \"" << c.text << "\" case " << c.caseSensitive;
}

const MatchCase kMatchCases[] = {
    // '*' matches every text, the empty one included; the empty mask only the empty text.
    {"*", "", false, true},
    {"*", "anything at all", true, true},
    {"**", "", true, true},
    {"", "", true, true},
    {"", "a", true, false},
    // '?' is exactly one character and the whole text must be accounted for.
    {"?", "", true, false},
    {"?", "x", true, true},
    {"a?c", "abc", true, true},
    {"a?c", "ac", true, false},
    {"a?c", "abcd", true, false},
    {"abc", "abc", true, true},
    {"abc", "ab", true, false},
    {"ab", "abc", true, false},
    // Suffix masks.
    {"*.log", "access.log", false, true},
    {"*.log", ".log", false, true},
    {"*.log", "access.log.gz", false, false},
    {"*.log*", "access.log.gz", false, true},
    // Backtracking over several stars.
    {"*a*b", "aXbYb", true, true},
    {"*a*b", "ab", true, true},
    {"*a*b", "ba", true, false},
    {"a*b*c", "abc", true, true},
    {"a*b*c", "abcbc", true, true},
    {"a*b*c", "abcb", true, false},
    {"*aab", "aaaab", true, true},
    {"*?b", "b", true, false},
    {"*?b", "xb", true, true},
    {"a*", "a", true, true},
    {"a*?", "a", true, false},
    {"*ab*", "xxaxxab", true, true},
    {"/docs/*", "/docs/a.pdf", true, true},
    {"/docs/*", "/doc/a.pdf", true, false},
    // Letter case: only A-Z fold, nothing above 0x7F, '[' and '{' stay apart.
    {"*.LOG", "access.log", false, true},
    {"*.LOG", "access.log", true, false},
    {"ACCESS.?OG", "access.log", false, true},
    {"\xC4", "\xE4", false, false},
    {"\xC4", "\xC4", false, true},
    {"[", "{", false, false},
    {"@", "`", false, false},
    // '*' and '?' in the text are ordinary characters there.
    {"a?", "a*", true, true},
    {"a*", "a?", true, true},
    {"?", "?", true, true},
    {"x", "?", true, false},
};

class WildcardMatchTable : public testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatchTable, WholeTextMatchesAsExpected)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(WildcardMatch(c.mask, c.text, c.caseSensitive), c.expected);
    // The string forms and the bounded-mask form agree with the C text form.
    EXPECT_EQ(WildcardMatch(std::string_view(c.mask), std::string_view(c.text), c.caseSensitive), c.expected);
    EXPECT_EQ(WildcardMatchN(c.mask, c.text, std::string_view(c.mask).size(), c.caseSensitive), c.expected);
    // A single mask is a list of one mask unless it holds a blank.
    EXPECT_EQ(WildcardMatchAny(c.mask, c.text, c.caseSensitive), c.mask[0] != '\0' && c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WildcardMatchTable, testing::ValuesIn(kMatchCases),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(WildcardMatchN, MaskEndsAfterTheGivenLength)
{
    const char* list = "*.gif *.png";
    EXPECT_TRUE(WildcardMatchN(list, "a.gif", 5, false));
    EXPECT_FALSE(WildcardMatchN(list, "a.gif ", 5, false));
    EXPECT_FALSE(WildcardMatchN(list, "a.png", 5, false));
    EXPECT_TRUE(WildcardMatchN(list + 6, "a.png", 5, false));
    // A length of zero is the empty mask.
    EXPECT_TRUE(WildcardMatchN(list, "", 0, false));
    EXPECT_FALSE(WildcardMatchN(list, "a", 0, false));
}

TEST(WildcardMatchN, NulInsideTheLengthIsAnOrdinaryCharacter)
{
    const char mask[] = {'a', '\0', '*'};
    EXPECT_FALSE(WildcardMatchN(mask, "a", sizeof mask, true));
    EXPECT_TRUE(WildcardMatch(std::string_view(mask, sizeof mask), std::string_view("a\0bc", 4), true));
    // The C text form of the text still ends at its NUL.
    const char star[] = {'*', '\0', '?'};
    EXPECT_FALSE(WildcardMatchN(star, "x", sizeof star, true));
}

struct AnyCase {
    const char* list;
    const char* text;
    bool caseSensitive;
    bool expected;
};

TEST(WildcardMatchAny, BlankSeparatedListsTable)
{
    const AnyCase cases[] = {
        {"*.gif *.png", "a.png", false, true},
        {"*.gif     *.png", "a.png", false, true},
        {"  *.gif *.png  ", "a.gif", false, true},
        {"*.gif *.png", "a.jpg", false, false},
        {"*.GIF *.PNG", "a.png", false, true},
        {"*.GIF *.PNG", "a.png", true, false},
        {"", "", false, false},
        {"   ", "", false, false},
        {"   ", "a", false, false},
        {"* x", "", false, true},
        // A tab is not a separator, it belongs to the mask.
        {"*.gif\t*.png", "a.png", false, false},
        // Masks are whole-text matches, not substrings of the list.
        {"ab cd", "b c", false, false},
        {"ab cd", "cd", false, true},
    };
    for (const AnyCase& c : cases) {
        EXPECT_EQ(WildcardMatchAny(c.list, c.text, c.caseSensitive), c.expected)
            << "list \"" << c.list << "\" text \"" << c.text << "\"";
        EXPECT_EQ(WildcardMatchAny(std::string_view(c.list), std::string(c.text), c.caseSensitive), c.expected)
            << "list \"" << c.list << "\" text \"" << c.text << "\"";
    }
}

TEST(WildcardMatch, NullTextsCountAsEmpty)
{
    EXPECT_TRUE(WildcardMatch(nullptr, nullptr, false));
    EXPECT_TRUE(WildcardMatch("*", nullptr, false));
    EXPECT_FALSE(WildcardMatch(nullptr, "a", false));
    EXPECT_TRUE(WildcardMatchN(nullptr, "", 5, false));
    EXPECT_FALSE(WildcardMatchAny(nullptr, "a", false));
}

TEST(WildcardMatch, LongTextsWithManyStarsFinish)
{
    // The single-backtrack matcher is quadratic at worst, never exponential.
    const std::string text(20000, 'a');
    const std::string mask = "*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(WildcardMatch(mask, text, true));
    EXPECT_TRUE(WildcardMatch(mask, text + "b", true));
}

} // namespace

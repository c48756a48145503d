/*
 * Checks the matching functions that filters are built from: mask lists with quotes, macro names,
 * search criteria, query parameters, the keyword for empty values and number ranges. Each function
 * works on its arguments alone as used here, and the tests share no state, so their order does not
 * matter. Malformed criteria are not reported as errors but read in a fixed way, and many of the
 * cases pin down that reading.
 */
#include "settings/FilterMasks.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(FilterMasks, MaskListsWithQuotes) {
    struct Case {
        const char* list;
        const char* text;
        bool caseSensitive;
        bool match;
    };
    // Blanks separate masks unless they are quoted, and one match is enough. An empty text is
    // matched by "*" or by a quoted empty mask, but not by a list without masks, so an empty list
    // and a pair of quotes mean different things.
    const Case cases[] = {
        {"\"/my docs/*\" *.pdf", "/my docs/a.htm", false, true},
        {"\"/my docs/*\" *.pdf", "b.pdf", false, true},
        {"\"/my docs/*\" *.pdf", "/my/a.htm", false, false},
        {"\"/my docs/*", "/my docs/x", false, true},  // quote runs to the end
        {"  a   b  ", "b", false, true},
        {"*.PDF", "a.pdf", false, true},
        {"*.PDF", "a.pdf", true, false},
        {"*", "", false, true},
        {"\"\"", "", false, true},
        {"a \"\" b", "", false, true},
        {"a b", "", false, false},
        {"", "", false, false},
        {"   ", "x", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchMaskList(c.list, c.text, c.caseSensitive), c.match)
            << c.list << " / " << c.text;
    }
    std::vector<std::string> masks;
    // Returning false lets the walk go on, which is how all four masks are collected. A closing
    // quote ends a mask even with no blank after it, so "b c" and "d" come out separately.
    ForEachMaskInList("a \"b c\"d \"\"", [&](std::string_view mask) {
        masks.emplace_back(mask);
        return false;
    });
    EXPECT_EQ(masks, (std::vector<std::string>{"a", "b c", "d", ""}));
}

TEST(FilterMasks, MacrosAreWholeNames) {
    EXPECT_EQ(GetFileMaskMacro("%PageFiles%"), FileMaskMacro::PageFiles);
    EXPECT_EQ(GetFileMaskMacro("%pagefiles%"), FileMaskMacro::PageFiles);
    EXPECT_EQ(GetFileMaskMacro("%TRACKEDFILES%"), FileMaskMacro::TrackedFiles);
    EXPECT_EQ(GetFileMaskMacro("%TrackingImage%"), FileMaskMacro::TrackingImage);
    EXPECT_EQ(GetFileMaskMacro("%DownloadFiles%"), FileMaskMacro::DownloadFiles);
    EXPECT_EQ(GetFileMaskMacro("%ImageFiles%"), FileMaskMacro::ImageFiles);
    // Leading parts of a name, a lone '%' and longer texts are ordinary masks.
    EXPECT_EQ(GetFileMaskMacro("%"), FileMaskMacro::None);
    EXPECT_EQ(GetFileMaskMacro("%Page"), FileMaskMacro::None);
    EXPECT_EQ(GetFileMaskMacro("%PageFiles%x"), FileMaskMacro::None);
    EXPECT_EQ(GetFileMaskMacro("/%PageFiles%"), FileMaskMacro::None);
}

TEST(FilterMasks, SearchCriteria) {
    // Without a ';' the criterion is compared with the second argument alone and the phrase has no
    // influence.
    EXPECT_TRUE(MatchSearchCriterion("Google", "Google", "anything"));
    EXPECT_TRUE(MatchSearchCriterion("goo*", "Google", ""));
    EXPECT_FALSE(MatchSearchCriterion("Bing", "Google", "x"));
    // With a ';' both halves must match, and each is trimmed first: "Google" against "google",
    // then "*shoes*" against "red Shoes".
    EXPECT_TRUE(MatchSearchCriterion(" Google ; *shoes* ", "google", "red Shoes"));
    EXPECT_FALSE(MatchSearchCriterion("Google;*shoes*", "Google", "hats"));
    // An empty first half accepts any value there, so only the phrase decides.
    EXPECT_TRUE(MatchSearchCriterion(";*shoes*", "Bing", "blue shoes"));
    EXPECT_TRUE(MatchSearchCriterion("Google;", "Google", "every phrase"));
    // An empty second half accepts every phrase after a filled first half, as in "Google;". When
    // both halves are empty, only an empty phrase passes.
    EXPECT_TRUE(MatchSearchCriterion(";", "Google", ""));
    EXPECT_FALSE(MatchSearchCriterion(";", "Google", "x"));
    EXPECT_FALSE(MatchSearchCriterion(" Google", "Google", ""));  // no ';': untrimmed
}

TEST(FilterMasks, QueryParameters) {
    EXPECT_TRUE(MatchQueryParameters("id=5", "a=1&id=5", false));
    // A mask must cover the whole parameter, so "id=5" does not match the start of "id=50", and a
    // bare "id" needs a parameter without a value.
    EXPECT_FALSE(MatchQueryParameters("id=5", "id=50", false));
    EXPECT_FALSE(MatchQueryParameters("id", "id=5", false));
    EXPECT_TRUE(MatchQueryParameters("id", "x=1&id", false));
    // Parameters are split at '?' as well as at '&', which makes "ID=7" a parameter of its own
    // here.
    EXPECT_TRUE(MatchQueryParameters("id=*", "?a=1?ID=7", false));
    EXPECT_FALSE(MatchQueryParameters("id=*", "?a=1?ID=7", true));
    EXPECT_TRUE(MatchQueryParameters("q=a=b", "q=a=b", false));
    EXPECT_FALSE(MatchQueryParameters("*", "", false));
    // The text splits into "=5" and empty pieces. None has a name, so even the widest mask finds
    // nothing.
    EXPECT_FALSE(MatchQueryParameters("*=*", "=5&&", false));  // empty names never match
}

TEST(FilterMasks, EmptyKeyword) {
    EXPECT_TRUE(MatchEmptyOrMask("", "%Empty%"));
    EXPECT_TRUE(MatchEmptyOrMask("", "%EMPTY%"));
    EXPECT_FALSE(MatchEmptyOrMask("x", "%Empty%"));
    // A value that spells out the keyword also matches, since the two texts are equal apart from
    // case.
    EXPECT_TRUE(MatchEmptyOrMask("%empty%", "%Empty%"));
    EXPECT_TRUE(MatchEmptyOrMask("Bob", "b*"));
    EXPECT_FALSE(MatchEmptyOrMask("", "b*"));
}

TEST(FilterMasks, NumberRanges) {
    // The negative limit has a magnitude one larger than the positive one, so dropping its sign
    // cannot be done by plain negation.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* criterion;
        int64_t number;
        bool match;
    };
    // A criterion is a single number, "from-to", "from-" or "-to". A leading '-' leaves the range
    // open below, so "-1000" also accepts -5. Blanks after the last '-' still mean no upper bound,
    // whereas "500-x" reads its bound as 0 and the range from 500 to 0 is empty. Text without
    // digits counts as 0, so "abc" matches 0. Numbers too large for 64 bits stop at kMax, as does
    // the bound in "-9223372036854775808" once its sign is dropped.
    const Case cases[] = {
        {"200", 200, true},
        {"200", 201, false},
        {"400-499", 400, true},
        {"400-499", 499, true},
        {"400-499", 500, false},
        {"400-499", 399, false},
        {"500-", 500, true},
        {"500-", kMax, true},
        {"500-  ", kMax, true},
        {"500-", 499, false},
        {"500-x", 500, false},  // a text after '-' bounds the range at 0
        {"-1000", 1000, true},
        {"-1000", -5, true},
        {"-1000", 1001, false},
        {"5--10", 10, true},  // the upper bound's sign is dropped
        {"5--10", 11, false},
        {"9223372036854775807", kMax, true},
        {"99999999999999999999", kMax, true},  // saturates
        {"-9223372036854775808", kMax, true},  // no negation overflow
        {"-99999999999999999999", 0, true},
        {"0-9223372036854775807", kMax, true},
        {"0--9223372036854775808", kMax, true},
        {"-9223372036854775807", kMin, true},
        {"abc", 0, true},
        {"abc", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchNumberRange(c.criterion, c.number), c.match)
            << c.criterion << " / " << c.number;
    }
}

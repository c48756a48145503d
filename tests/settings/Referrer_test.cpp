/*
 * Checks the text steps that prepare referrer data for reports: cutting query and fragment,
 * decoding search phrases, resolving version separators, naming prefetchers and printing dates.
 * The tables hold input, switches and expected result per row, and the input is streamed into the
 * failure message to identify a broken row. Phrase decoding also depends on a CSearchEngineNode,
 * filled by hand here, whose flags choose the character set and where a phrase ends.
 */
#include <gtest/gtest.h>

#include "settings/Referrer.h"
#include "settings/SearchEngines.h"

#include <string>

TEST(Referrer, StripQueryAndFragment)
{
    struct Case {
        const char* text;
        bool query, fragment;
        const char* expected;
    };
    // A '?' behind '#' belongs to the fragment, so stripping only the query leaves path#top?x
    // without its ?x but keeps #top. With two question marks the cut is at the last one.
    const Case cases[] = {
        {"path?a=1#top", true, false, "path#top"},
        {"path#top?x", true, false, "path#top"},
        {"path?a=1?b=2", true, false, "path?a=1"},
        {"path?a=1#top", false, true, "path?a=1"},
        {"path?a=1#top", true, true, "path"},
        {"path#top?x", true, true, "path"},
        {"path?a=1#top", false, false, "path?a=1#top"},
        {"", true, true, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        StripQueryAndFragment(text, c.query, c.fragment);
        EXPECT_EQ(text, c.expected) << c.text << " " << c.query << c.fragment;
    }
}

TEST(Referrer, ExtractSearchPhrase)
{
    CSearchEngineNode utf8;
    utf8.SetQueryParam("&q=");
    CSearchEngineNode legacy;
    legacy.SetQueryParam("&q=");
    legacy.notUtf8 = true;
    CSearchEngineNode path;
    path.SetQueryParam("/search/");
    // In path style a slash ends the phrase, and a lone dash, plus or encoded plus is refused. In
    // query style the lone dash is accepted.
    path.pathStyle = 1;

    struct Case {
        const CSearchEngineNode* engine;
        const char* text;
        bool ok;
        const char* phrase;
    };
    const Case cases[] = {
        {&utf8, "cheap+flights&x=1", true, "cheap flights"},
        {&utf8, "++leading++and++trailing++", true, "leading and trailing"},
        {&utf8, "%E2%82%AC", true, "\xe2\x82\xac"},
        {&legacy, "%E2%82%AC", true, "\xc3\xa2\xe2\x80\x9a\xc2\xac"},  // read as Windows-1252
        {&utf8, "caf%E9", true, "caf\xc3\xa9"},                     // not UTF-8: Windows-1252
        {&utf8, "before%00after", true, "before"},                    // an encoded NUL ends the phrase
        {&utf8, "100%25+sure", true, "100% sure"},
        {&utf8, "bad%zz", true, "bad%zz"},
        {&utf8, "x#frag", true, "x"},
        {&path, "red+shoes/page/2", true, "red shoes"},
        {&path, "-/x", false, ""},
        {&path, "+", false, ""},
        {&utf8, "-", true, "-"},
        // An encoded plus is a plus the visitor typed; only a bare one is a blank.
        {&utf8, "c%2B%2B+tutorial", true, "c++ tutorial"},
        {&utf8, "1%2B1%3D2", true, "1+1=2"},
        {&utf8, "%2B", true, "+"},
        {&legacy, "a%2Bb+c", true, "a+b c"},
        {&path, "c%2B%2B/page/2", true, "c++"},
        {&path, "%2B/x", false, ""},
    };
    for (const Case& c : cases) {
        std::string phrase;
        EXPECT_EQ(ExtractSearchPhrase(c.text, *c.engine, phrase), c.ok) << c.text;
        // After a refusal the output string is left unchecked, so the phrase column has no meaning
        // in those rows.
        if (c.ok) {
            EXPECT_EQ(phrase, c.phrase) << c.text;
        }
    }

    CSearchEngineNode origin;
    origin.originOnly = true;
    // Starts filled to prove that an origin-only engine succeeds and also clears the old phrase.
    std::string phrase = "old";
    EXPECT_TRUE(ExtractSearchPhrase("anything", origin, phrase));
    EXPECT_EQ(phrase, "");

    // A phrase is never longer than 2047 bytes, and never cut inside a character.
    std::string longText(2040, 'a');
    longText += std::string(7, '\xe9');  // each byte becomes two in UTF-8
    EXPECT_TRUE(ExtractSearchPhrase(longText, legacy, phrase));
    // 2040 bytes leave 7 of the 2047. Three two-byte characters fit, and a fourth would need 8.
    EXPECT_EQ(phrase.size(), 2046u);
    EXPECT_EQ(phrase.substr(2040), "\xc3\xa9\xc3\xa9\xc3\xa9");
}

TEST(Referrer, VersionSepAndPrefetcher)
{
    std::string text = "Chrome%VersionSep%120";
    // The result is the offset where the marker stood, just behind the 6 letters of Chrome. True
    // turns the marker into a blank, false cuts the text there.
    EXPECT_EQ(ApplyVersionSep(text, true), 6u);
    EXPECT_EQ(text, "Chrome 120");
    text = "Chrome%VersionSep%120";
    EXPECT_EQ(ApplyVersionSep(text, false), 6u);
    EXPECT_EQ(text, "Chrome");
    text = "Plain";
    EXPECT_EQ(ApplyVersionSep(text, true), std::string::npos);
    EXPECT_EQ(text, "Plain");

    EXPECT_EQ(MakePrefetcherName("Name%VersionSep%7"), "Name Prefetcher");
    EXPECT_EQ(MakePrefetcherName(""), "Prefetcher");
    // The suffix with its blank takes 11 characters. 497 + 11 = 508 still fits, while a name of
    // 498 is dropped as a whole rather than shortened.
    EXPECT_EQ(MakePrefetcherName(std::string(498, 'x')), "Prefetcher");
    EXPECT_EQ(MakePrefetcherName(std::string(497, 'x')), std::string(497, 'x') + " Prefetcher");
}

TEST(Referrer, FormatDateText)
{
    // The expected hour is UTC, so the result must not shift with the time zone of the machine.
    const int64_t time = 1700000000;  // 2023-11-14 22:13:20
    EXPECT_EQ(FormatDateText(time, false, false, "mm/dd/yyyy"), "11/14/2023");
    EXPECT_EQ(FormatDateText(time, true, false, "dd.mm.yyyy"), "14.11.2023 22:13:20");
    EXPECT_EQ(FormatDateText(time, false, true, ""), "2023-11-14");
}

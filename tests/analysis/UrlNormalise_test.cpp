/*
 * Checks how a log line's URL and referrer columns become the url, query and referrer of a LogHit
 * under different settings. Normalise runs a fixed "#Fields:" line and one data line through a new
 * LineParser and copies out the three strings, while QueryMode builds settings with a profile's
 * own query rule. Tables of input and expected text drive most of the tests. The last test fills
 * the settings through SetLogReaderOptions instead, and checks that they have the same effect on a
 * URL.
 */
#include "analysis/LogReader.h"
#include "LogTestUtil.h"
#include "settings/Options.h"
#include "settings/ProfileRecords.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {

// URL and query of a request with the given settings, through a W3C line
// with a full URI and a referrer column.
struct Normalised {
    std::string url, query, referrer;
};

Normalised Normalise(const LogReaderSettings& settings, const std::string& url, const std::string& referrer = "-")
{
    LineParser p(settings);
    p.Parse("#Fields: date time c-ip cs(Referer) sc-status cs-uri");
    // The URL and referrer are pasted in as whole columns, so neither may hold a space; a case
    // that needs one writes %20.
    const LogHit* hit = p.Parse("2024-03-01 10:15:30 10.0.0.1 " + referrer + " 200 " + url);
    // A rejected line comes back as a marker text, so the caller's comparison fails with a
    // readable value and no null pointer is followed.
    if (!hit)
        return {"<no hit>", "", ""};
    // The strings are copied because the parser that handed out the hit ends with this function.
    return {hit->url, hit->query, hit->referrer};
}

LogReaderSettings QueryMode(int mode, const std::string& parameters = "")
{
    LogReaderSettings s;
    // Marks the settings as a profile's own, which is what brings the query mode into play.
    s.customAnalysis = true;
    s.queryMode = mode;
    s.queryParameters = parameters;
    return s;
}

} // namespace

TEST(UrlNormalise, QueryRules)
{
    const LogReaderSettings defaults;
    LogReaderSettings keepQuery;
    keepQuery.excludeUrlQuery = false;
    struct Case {
        LogReaderSettings settings;
        // In the rows below mode 1 keeps the query in the URL, 2 keeps the listed parameters, 4
        // removes them, and 3 and the unknown 7 drop it whole. Names match without regard to case,
        // and the separate query field stays complete. With mode 2 and "a", "?=1&a&&a=2" becomes
        // "?a&a=2": the nameless "=1" and the empty piece go.
        std::string url, expectedUrl, expectedQuery;
    } cases[] = {
        {defaults, "/a.asp?id=5#top", "/a.asp", "id=5"},
        {defaults, "/a.asp#top?x", "/a.asp", ""},
        {keepQuery, "/a.asp?id=5#top", "/a.asp?id=5", "id=5"},
        {QueryMode(4, "sid"), "/p.asp?SID=1&x=2", "/p.asp?x=2", "SID=1&x=2"},
        {QueryMode(2, "sid"), "/p.asp?SID=1&x=2", "/p.asp?SID=1", "SID=1&x=2"},
        {QueryMode(2, "x sid"), "/p.asp?SID=1&y=0&x=2", "/p.asp?SID=1&x=2", "SID=1&y=0&x=2"},
        {QueryMode(2, ""), "/p.asp?a=1&b=2", "/p.asp", "a=1&b=2"},
        {QueryMode(4, ""), "/p.asp?a=1&b=2", "/p.asp?a=1&b=2", "a=1&b=2"},
        {QueryMode(4, "a"), "/p.asp?a=1", "/p.asp", "a=1"},
        {QueryMode(2, "a"), "/p.asp?=1&a&&a=2", "/p.asp?a&a=2", "=1&a&&a=2"},
        {QueryMode(1), "/p.asp?a=1", "/p.asp?a=1", "a=1"},
        {QueryMode(3), "/p.asp?a=1", "/p.asp", "a=1"},
        {QueryMode(7), "/p.asp?a=1", "/p.asp", "a=1"},
        // Session ids.
        {defaults, "/shop;jsessionid=ABC?x=1", "/shop", "x=1"},
        {defaults, "/shop;JSESSIONID=ABC;foo", "/shop;foo", ""},
        {defaults, "/shop;jsessionid", "/shop", ""},
        {defaults, "/shop;jsessionidx=1", "/shop;jsessionidx=1", ""},
        {QueryMode(1), "/shop;jsessionid=ABC?x=1", "/shop;jsessionid=ABC?x=1", "x=1"},
        {QueryMode(2, "jsessionid"), "/shop;jsessionid=ABC", "/shop;jsessionid=ABC", ""},
        {QueryMode(4, "jsessionid"), "/shop;jsessionid=ABC", "/shop", ""},
        {keepQuery, "/shop;jsessionid=ABC", "/shop;jsessionid=ABC", ""},
        // Decoding happens before the split: an encoded '?' starts the query.
        {defaults, "/a%3Fb=1", "/a", "b=1"},
        {defaults, "/caf%C3%A9/%41", "/caf\xC3\xA9/A", ""},
        {defaults, "/bad%zz%4", "/bad%zz%4", ""},
    };
    for (const Case& c : cases) {
        const Normalised n = Normalise(c.settings, c.url);
        EXPECT_EQ(n.url, c.expectedUrl) << c.url;
        EXPECT_EQ(n.query, c.expectedQuery) << c.url;
    }
}

TEST(UrlNormalise, CaseRules)
{
    LogReaderSettings lowerQueries = QueryMode(1);
    // Lowers the query both inside the URL and in its own field; the path keeps its capitals.
    lowerQueries.lowerCaseQueries = true;
    Normalised n = Normalise(lowerQueries, "/Dir/P.asp?A=B");
    EXPECT_EQ(n.url, "/Dir/P.asp?a=b");
    EXPECT_EQ(n.query, "a=b");

    LogReaderSettings globalLower;
    globalLower.lowerCaseFileNames = true;
    globalLower.excludeUrlQuery = false;
    // The parser is used directly here because its reader is asked afterwards whether paths are
    // lowered.
    LineParser p(globalLower);
    p.Parse("#Fields: date time c-ip cs-uri");
    const LogHit* hit = p.Parse("2024-03-01 10:15:30 10.0.0.1 /Dir/P.ASP?Q=X");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->url, "/dir/p.asp?Q=X");
    EXPECT_TRUE(p.reader.UrlPathsLowerCased());

    // The profile's own setting overrides the global one.
    LogReaderSettings keep = globalLower;
    keep.customAnalysis = true;
    // Value 1 keeps the case of paths although the global flag copied from globalLower asks for
    // lower case; value 2 below lowers them without that flag.
    keep.fileNameCase = 1;
    EXPECT_EQ(Normalise(keep, "/Dir/P.asp").url, "/Dir/P.asp");
    LogReaderSettings lower;
    lower.customAnalysis = true;
    lower.fileNameCase = 2;
    EXPECT_EQ(Normalise(lower, "/Dir/P.asp").url, "/dir/p.asp");
}

TEST(UrlNormalise, Referrers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Shop.Example.ORG/Path", "http://shop.example.org/Path"},
        {"HTTP://Host/A%20B?q=%41", "http://host/A B?q=%41"},
        {"Example.COM", "http://example.com"},
        {"android-app://COM.Example/Path/X", "android-app://com.example/Path/X"},
        {"http://r.example/caf%C3%A9", "http://r.example/caf\xC3\xA9"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Normalise({}, "/", in).referrer, out) << in;
    // A referrer near the field size gets no scheme rather than being cut.
    const std::string longRef = std::string(2045, 'a');
    EXPECT_EQ(Normalise({}, "/", longRef).referrer, longRef);
}

TEST(UrlNormalise, TrackerReferrerParameter)
{
    LogReaderSettings s;
    s.trackingCode = true;
    s.trackerImagePath = "/t.gif";
    s.excludeUrlQuery = false;
    // Removing r must leave valid separators: the "?" passes to the next parameter, or goes when r
    // was the sole one. The path must equal the image path, so "/t.gifx" keeps its parameter.
    const std::pair<const char*, const char*> cases[] = {
        {"/t.gif?r=ref&v=1", "/t.gif?v=1"},
        {"/t.gif?v=1&r=ref", "/t.gif?v=1"},
        {"/t.gif?r=ref", "/t.gif"},
        {"/t.gif?v=1&r=ref&w=2", "/t.gif?v=1&w=2"},
        {"/t.gifx?r=ref", "/t.gifx?r=ref"},
        {"/other?r=ref", "/other?r=ref"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Normalise(s, in).url, out) << in;
}

TEST(UrlNormalise, SettingsFromOptionsAndProfile)
{
    COptionsSettings options;
    options.ExcludeUrlQuery = false;
    options.UseSystemTimeZone = false;
    options.CustomTimeZoneHours = 2.0;
    CAnalysisSettings analysis;
    analysis.QueryMode = 4;
    analysis.QueryParameters = "sid";
    analysis.TimeZoneMode = 2;
    analysis.CustomTimeOffset = -5.0;

    LogReaderSettings s;
    SetLogReaderOptions(s, options, false, analysis);
    // The offset has the opposite sign of the zone: 2.0 hours give -7200 seconds, and the
    // profile's -5.0 hours give 18000 below.
    EXPECT_EQ(s.timeZoneOffset, -7200);
    // With false as the third argument the profile's mode 4 has no effect, so SID stays in the
    // URL.
    EXPECT_EQ(Normalise(s, "/p.asp?SID=1&x=2").url, "/p.asp?SID=1&x=2");
    // The same object is filled again, so the second call has to replace what the first one set.
    SetLogReaderOptions(s, options, true, analysis);
    EXPECT_EQ(s.timeZoneOffset, 18000);
    EXPECT_EQ(Normalise(s, "/p.asp?SID=1&x=2").url, "/p.asp?x=2");
}

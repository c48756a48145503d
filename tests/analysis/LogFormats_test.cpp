/*
 * Checks how one log line becomes a hit, or null where the line is refused. A format string, or
 * the settings of a log source, gives a list of numeric field codes; a parser built on them reads
 * lines, and without a format it detects the fields itself. The first tests check the pieces,
 * directive codes and host names; the later ones feed whole lines through LineParser and compare
 * the hit's fields. Several tests keep one parser for many lines, so they also show that nothing
 * of an earlier line leaks into the next. The last one checks the code lists against the format
 * and subtype numbers of the settings.
 */
#include "analysis/LogReader.h"
#include "LogTestUtil.h"
#include "settings/LogSource.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {
// Hands the token over by pointer and length, so the length comes from the string and not from a
// terminator.
int32_t Directive(const std::string& token)
{
    return FindLogFormatDirective(token.data(), token.size());
}
} // namespace

TEST(LogFormats, DirectivesAndFormatStrings)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"%{Referer}i", 6}, {"%{referer}I", 6}, {"%>s", 4}, {"%s", 4}, {"%l", 0}, {"%200s", 0},
        {"%a", 1}, {"%A", 27}, {"%h", 1}, {"%H", 20}, {"%{x-forwarded-for}i", 22}, {"%{CF-Connecting-IP}i", 22},
        {"%D", 18}, {"%T", 17}, {"%t", 8}, {"%U", 2}, {"%u", 3}, {"%{AmazonELBTimeStamp}", 24}, {"x", 0},
    };
    for (const auto& [token, code] : cases)
        EXPECT_EQ(Directive(token), code) << token;

    // The quotes carry a backslash, as in an Apache configuration, and leave no trace in the list.
    // %l keeps its place as a 0: without it the user, code 3, would be read from the second field
    // instead of the third.
    EXPECT_EQ(ParseLogFormatString("%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\""),
              (std::vector<int32_t>{1, 0, 3, 8, 19, 4, 5, 6, 7}));
    // Brackets, apostrophes and the tab around the directives add no codes.
    EXPECT_EQ(ParseLogFormatString("[%t]\t'%u'"), (std::vector<int32_t>{8, 3}));
    // An overlong directive is one unknown field, 0. It must not be cut down to %u, which would
    // give 3.
    EXPECT_EQ(ParseLogFormatString("%h %" + std::string(300, 'u')), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(ParseLogFormatString("").empty());
}

TEST(LogFormats, ValidHostNames)
{
    // A name needs a dot inside, and an IPv4 address passes as a name too.
    for (const char* good : {"a.b", "www.example.com", "x-1.example.org", "10.0.0.1"})
        EXPECT_TRUE(IsValidHostName(good, std::strlen(good))) << good;
    // Refused are the empty name, one without a dot, a dot or hyphen at either end, an underscore,
    // a blank and bytes beyond ASCII.
    for (const char* bad : {"", "localhost", ".a.b", "a.b.", "-a.b", "a.b-", "a_b.c", "a b.c", "\xC3\xA9.com"})
        EXPECT_FALSE(IsValidHostName(bad, std::strlen(bad))) << bad;
}

TEST(LogFormats, CombinedLineInAutomaticMode)
{
    // Built without settings, the parser works in automatic mode and has to find the layout from
    // the line itself.
    LineParser p;
    const LogHit* hit = p.Parse(kFrankLine);
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->host, "127.0.0.1");
    EXPECT_STREQ(hit->user, "frank");
    EXPECT_STREQ(hit->method, "GET");
    EXPECT_STREQ(hit->url, "/a.html");
    EXPECT_EQ(hit->status, 200);
    EXPECT_EQ(hit->bytes, 2326);
    EXPECT_STREQ(hit->referrer, "http://www.example.com/start.html");
    EXPECT_STREQ(hit->agent, "Mozilla/4.08 [en] (Win98; I ;Nav)");
    EXPECT_EQ(hit->time, kFrankTime);
    // Checks the zone without relying on the constant: 13:55:36 at -0700 is 20:55:36 UTC, second
    // 75336 of the day.
    EXPECT_EQ(hit->time % 86400, 20 * 3600 + 55 * 60 + 36);
    // A missing virtual host is an empty string, not a null pointer.
    EXPECT_STREQ(hit->vhost, "");

    // A virtual host between bytes and referrer, and one after the agent.
    hit = p.Parse("127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] \"GET /a.html HTTP/1.0\" 200 2326 "
                  "www.site.org \"http://r.example/\" \"Agent\"");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->vhost, "www.site.org");
    EXPECT_STREQ(hit->referrer, "http://r.example/");
    EXPECT_STREQ(hit->agent, "Agent");
    hit = p.Parse(kFrankLine + " shop.example.com");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->vhost, "shop.example.com");

    // Common format, a user name with blanks, a host in the request URL.
    hit = p.Parse("10.1.1.1 - John Q Public  [10/Oct/2000:13:55:36 -0700] \"GET www.other.com/x.html HTTP/1.0\" 200 1");
    ASSERT_NE(hit, nullptr);
    // Blanks inside the name stay; the two before the time do not become part of it.
    EXPECT_STREQ(hit->user, "John Q Public");
    EXPECT_STREQ(hit->vhost, "www.other.com");
    EXPECT_STREQ(hit->url, "/x.html");
    EXPECT_EQ(hit->time, kFrankTime);
}

TEST(LogFormats, FirstTokenOfAutomaticLines)
{
    // The client's field is found however the first token looks: after
    // blanks, with colons of its own, or as the virtual host with a port
    // that comes before the client.
    LineParser p;
    // The same tail for each case, so that the first token alone decides the outcome.
    const std::string rest = " - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5";
    struct Case {
        std::string line, host, vhost;
        int32_t port;
    } cases[] = {
        {"1.2.3.4" + rest, "1.2.3.4", "", 80},
        {"   1.2.3.4" + rest, "1.2.3.4", "", 80},
        {"::1" + rest, "::1", "", 80},
        {"fe80::1:2" + rest, "fe80::1:2", "", 80},
        {"www.example.com:8080 1.2.3.4" + rest, "1.2.3.4", "www.example.com", 8080},
        {"  www.example.com:443   1.2.3.4" + rest, "1.2.3.4", "www.example.com", 443},
        {"host.example:80" + rest, "host.example:80", "", 80},
    };
    for (const Case& c : cases) {
        const LogHit* hit = p.Parse(c.line);
        ASSERT_NE(hit, nullptr) << c.line;
        EXPECT_STREQ(hit->host, c.host.c_str()) << c.line;
        EXPECT_STREQ(hit->vhost, c.vhost.c_str()) << c.line;
        EXPECT_EQ(hit->port, c.port) << c.line;
    }
}

TEST(LogFormats, MalformedAndIncompleteLines)
{
    LineParser autoMode;
    LineParser apache(ApacheFormat("%h %l %u %t \\\"%r\\\" %>s %b"));
    // Ends just before the status, so a case can append its own status and bytes.
    const std::string head = "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" ";
    struct Case {
        std::string line;
        bool autoHit, apacheHit;
    } cases[] = {
        {head + "200 5", true, true},
        {head + "abc 5", false, false},          // status not a number
        {head + "- 5", false, true},             // no status: no hit only when detected
        {head + "200 x", false, false},          // bytes not a number
        {head + "200 99999999999999999999", false, false},  // bytes overflow
        {head + "99999999999 5", false, false},  // status overflow
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 -0700" + std::string(100, '0') + "] \"GET / HTTP/1.0\" 200 5", false,
         false},                                 // time token longer than any valid one
        {"1.2.3.4 - - [32/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5", false, false},
        {"1.2.3.4 - - [10/Xyz/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5", false, false},
        {"1.2.3.4 - - [10/Oct/1970:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5", false, false},
        {"1.2.3.4 - - [10/Oct/2000:13:55] \"GET / HTTP/1.0\" 200 5", false, false},
        {"- - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5", false, false},  // no host
        {"", false, false},
        {"\"", false, false},
        {"[", false, false},
    };
    // Both parsers live through the whole list. A refused line must give null although a good one
    // came before it, and must not spoil the parser: "- 5" is still a hit for the Apache format
    // after a refusal.
    for (const Case& c : cases) {
        EXPECT_EQ(autoMode.Parse(c.line) != nullptr, c.autoHit) << c.line;
        EXPECT_EQ(apache.Parse(c.line) != nullptr, c.apacheHit) << c.line;
    }
}

TEST(LogFormats, QuotedFieldsAndTexts)
{
    LineParser p;
    // An escaped quote inside, and an escaped backslash at the end that must
    // not swallow the closing quote.
    const LogHit* hit = p.Parse("1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5 "
                                "\"-\" \"say \\\"hi\\\" \\\\\" next.example.com");
    ASSERT_NE(hit, nullptr);
    // The escaped quotes lose their backslashes, but the pair of backslashes at the end stays a
    // pair.
    EXPECT_STREQ(hit->agent, "say \"hi\" \\\\");
    EXPECT_STREQ(hit->vhost, "next.example.com");

    // Bytes that are not UTF-8 are read as Windows-1252; a decoded %00 stays.
    hit = p.Parse("1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /caf\xE9%00x HTTP/1.0\" 200 5 \"-\" "
                  "\"M\xFCller \x80\"");
    ASSERT_NE(hit, nullptr);
    // Byte 80 becomes the euro sign, which tells Windows-1252 from Latin-1, where it is a control
    // character.
    EXPECT_STREQ(hit->agent, "M\xC3\xBCller \xE2\x82\xAC");
    // Were %00 decoded, the zero byte would end the C string right after the accented letter.
    EXPECT_STREQ(hit->url, "/caf\xC3\xA9%00x");
    // Decoded bytes that are not UTF-8 too.
    hit = p.Parse("1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a%E9b HTTP/1.0\" 200 5");
    ASSERT_NE(hit, nullptr);
    // The literal is split because the b would otherwise be read as another hex digit of \xA9.
    EXPECT_STREQ(hit->url, "/a\xC3\xA9" "b");
}

TEST(LogFormats, ApacheDirectives)
{
    struct Case {
        std::string format, line;
        // In milliseconds, rounded to the nearest: %D counts microseconds, so 1499 gives 1 and
        // 1500 gives 2; %T counts seconds, so 1.2345 gives 1235. A number too large for the type
        // stops at INT64_MAX.
        int64_t timeTaken;
        const char* host;
        const char* url;
    } cases[] = {
        {"%h %t %r %D", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 1499", 1, "1.2.3.4", "/a"},
        {"%h %t %r %D", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 1500", 2, "1.2.3.4", "/a"},
        {"%h %t %r %T", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 2", 2000, "1.2.3.4", "/a"},
        {"%h %t %r %T", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 1.2345", 1235, "1.2.3.4", "/a"},
        {"%h %t %r %T", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 2.0004", 2000, "1.2.3.4", "/a"},
        {"%h %t %r %{x-forwarded-for}i", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 9.9.9.9,8.8.8.8",
         0, "9.9.9.9", "/a"},
        {"%{X-Forwarded-For}i %h %t %r", ",5.5.5.5 1.2.3.4 [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\"", 0,
         ",5.5.5.5", "/a"},
        {"%h %t %U %q", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] /p.php ?a=1", 0, "1.2.3.4", "/p.php"},
        {"%h %t %q %U", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] a=1 /p.php", 0, "1.2.3.4", "/p.php"},
        {"%h %t %{TimeTakenMilliseconds} %U", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] 99999999999999999999999 /x", INT64_MAX,
         "1.2.3.4", "/x"},
    };
    for (const Case& c : cases) {
        LineParser p(ApacheFormat(c.format));
        const LogHit* hit = p.Parse(c.line);
        ASSERT_NE(hit, nullptr) << c.line;
        EXPECT_EQ(hit->timeTakenMs, c.timeTaken) << c.line;
        EXPECT_STREQ(hit->host, c.host) << c.line;
        EXPECT_STREQ(hit->url, c.url) << c.line;
        // None of these formats has a status field. The line is a hit all the same, with status 0.
        EXPECT_EQ(hit->status, 0);
    }
    // %U with %q keeps the query in the query field in either order.
    LineParser p(ApacheFormat("%h %t %q %U"));
    // The loop above already asserted a hit for this format and line, so the result is used
    // without a null check.
    EXPECT_STREQ(p.Parse("1.2.3.4 [10/Oct/2000:13:55:36 -0700] a=1 /p.php")->query, "a=1");

    // Tab-separated custom format with port, server address and method.
    LineParser tabs(ApacheFormat("%h\t%t\t%m\t%U\t%>s\t%p\t%A", 1));
    const LogHit* hit = tabs.Parse("1.2.3.4\t[10/Oct/2000:13:55:36 -0700]\tget\t/a b\t404\t-8\t10.0.0.9");
    ASSERT_NE(hit, nullptr);
    // The method is written in lower case in the line and comes out in capitals.
    EXPECT_STREQ(hit->method, "GET");
    EXPECT_STREQ(hit->url, "/a b");
    EXPECT_EQ(hit->status, 404);
    EXPECT_EQ(hit->port, 80);  // negative becomes 0, 0 becomes 80
    EXPECT_STREQ(hit->server, "10.0.0.9");
}

TEST(LogFormats, AmazonS3AndElb)
{
    LogReaderSettings s3;
    s3.format = 3;
    LineParser p(s3);
    const LogHit* hit = p.Parse(
        "79a5 logs.example.com [06/Feb/2019:00:00:38 +0000] 192.0.2.3 arn:aws:iam::1:user/me 3E57 REST.GET.OBJECT "
        "a.txt \"GET /logs.example.com/a.txt?x=1 HTTP/1.1\" 200 - 113 113 7 - \"http://ref.example/\" \"S3Console/0.4\" -");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->vhost, "logs.example.com");
    EXPECT_STREQ(hit->host, "192.0.2.3");
    EXPECT_STREQ(hit->user, "arn:aws:iam::1:user/me");
    // The path comes from the quoted request, without its query, and not from the bare a.txt
    // before it.
    EXPECT_STREQ(hit->url, "/logs.example.com/a.txt");
    EXPECT_EQ(hit->status, 200);
    // Taken from the twelfth field; the equal number after it is skipped, and the 7 that follows
    // is already in milliseconds.
    EXPECT_EQ(hit->bytes, 113);
    EXPECT_EQ(hit->timeTakenMs, 7);
    EXPECT_STREQ(hit->referrer, "http://ref.example/");
    EXPECT_STREQ(hit->agent, "S3Console/0.4");

    LogReaderSettings elb;
    elb.format = 4;
    const std::string elbLine =
        "2014-02-15T23:39:43.945958Z my-lb 192.168.131.39:2817 10.0.0.1:80 0.000073 0.001048 0.000057 200 200 0 29 "
        "\"GET http://www.example.com:80/p.html?x=1 HTTP/1.1\" \"curl/7.38.0\" - -";
    LineParser e(elb);
    hit = e.Parse(elbLine);
    ASSERT_NE(hit, nullptr);
    // The fraction .945958 is cut off, not rounded up to the next second.
    EXPECT_EQ(hit->time, 1392507583);
    EXPECT_STREQ(hit->host, "192.168.131.39");
    // The absolute URL is taken apart: host, path and query go to fields of their own, and ":80"
    // stays out of the host name.
    EXPECT_STREQ(hit->vhost, "www.example.com");
    EXPECT_STREQ(hit->method, "GET");
    EXPECT_STREQ(hit->url, "/p.html");
    EXPECT_STREQ(hit->query, "x=1");
    EXPECT_EQ(hit->status, 200);
    EXPECT_EQ(hit->bytes, 29);
    EXPECT_STREQ(hit->agent, "curl/7.38.0");
    // Outside the profile's range it is no hit.
    LineParser ranged(elb, false, 1392507584, 1392600000);
    // The range begins at 1392507584, one second after the line's time.
    EXPECT_EQ(ranged.Parse(elbLine), nullptr);
    // The reader notes the time of the first line even though the range refused it.
    EXPECT_EQ(ranged.reader.FirstHitTime(), 1392507583);
    // Fields out of their ranges: a month 0 or an hour 24 is no time; a
    // month 13 carries over into the next year as the C library does.
    LineParser any(elb);
    // Keeps the field order of the load balancer's layout from the second field on, so the time in
    // front is what decides.
    const std::string rest = " a 1.2.3.4:1 - - - - 200 - - 1 \"GET / HTTP/1.1\" \"a\"";
    EXPECT_EQ(any.Parse("2014-00-15T23:39:43.9Z" + rest), nullptr);
    EXPECT_EQ(any.Parse("2014-02-15T24:39:43.9Z" + rest), nullptr);
    EXPECT_EQ(any.Parse("2014-02-15T23:39" + rest), nullptr);
    hit = any.Parse("2013-14-15T23:39:43Z" + rest);
    ASSERT_NE(hit, nullptr);
    // Month 14 of 2013 is February 2014, hence the same second as the line above. The time may
    // also come without a fraction.
    EXPECT_EQ(hit->time, 1392507583);
}

TEST(LogFormats, TimePrefixCacheGivesTheSameTimes)
{
    LineParser p;
    // The first three share the date and hour, but the third has another zone: reusing a result by
    // date and hour alone would put it seven hours off. The last two differ in the day alone.
    const char* times[] = {"10/Oct/2000:13:55:36 -0700", "10/Oct/2000:13:59:59 -0700", "10/Oct/2000:13:00:00 +0000",
                           "10/Oct/2000:14:00:00 +0130", "11/Oct/2000:14:00:00 +0130"};
    // 13:59:59 is 263 seconds after 13:55:36. 14:00 at +0130 is 12:30 UTC, hence 5400 less than
    // 14:00 UTC.
    const time_t expected[] = {kFrankTime, kFrankTime + 263, 971182800, 971186400 - 5400, 971186400 - 5400 + 86400};
    for (int i = 0; i < 5; ++i) {
        const LogHit* hit = p.Parse(std::string("1.2.3.4 - - [") + times[i] + "] \"GET / HTTP/1.0\" 200 1");
        ASSERT_NE(hit, nullptr) << times[i];
        EXPECT_EQ(hit->time, expected[i]) << times[i];
    }
}

TEST(LogFormats, UnknownFormatParsesNothing)
{
    LogReaderSettings s;
    s.format = 9;
    LineParser p(s);
    EXPECT_EQ(p.Parse(kFrankLine), nullptr);
    // Two fields that are both skipped leave no host and no time to make a hit from.
    LineParser none(ApacheFormat("%l %l"));
    EXPECT_EQ(none.Parse(kFrankLine), nullptr);
}

TEST(LogFormats, LayoutFromTheLogSourceFormat)
{
    struct Case {
        int32_t format, subType;
        std::string custom;
        int32_t separator;
        int kind;
        std::vector<int32_t> codes;
    } cases[] = {
        {0, 0, "", 0, 0, {1, 0, 3, 8, 19, 4, 5, 6, 7, 11}},
        {1, 0, "", 0, 1, {1, 0, 3, 8, 19, 4, 5, 6, 7, 11}},
        {1, 1, "", 0, 1, {1, 0, 3, 8, 19, 4, 5, 6, 7}},
        {1, 2, "", 0, 1, {1, 0, 3, 8, 19, 4, 5}},
        {1, 3, "", 0, 1, {11, 1, 0, 3, 8, 19, 4, 5, 6, 7}},
        {1, 5, "%h\t%U", 1, 1, {1, 2}},
        {2, 0, "", 0, 2, {}},
        {3, 0, "", 0, 1, {0, 11, 8, 1, 3, 0, 0, 0, 19, 4, 0, 5, 0, 14, 0, 6, 7}},
        {4, 0, "", 0, 1, {24, 0, 25, 0, 0, 0, 0, 4, 0, 0, 5, 26, 7}},
    };
    // Format 0 and format 1 with subtype 0 give the same codes and differ in kind. Subtype 1 drops
    // the closing virtual host (11), subtype 2 also the referrer and agent (6 and 7), and subtype
    // 3 puts the virtual host first. Format 2 starts with no codes at all.
    for (const Case& c : cases) {
        CLogFormat format;
        format.Format = c.format;
        format.FormatSubType = c.subType;
        format.CustomFormat = c.custom;
        format.FieldSeparator = c.separator;
        LogReaderSettings s;
        SetLogReaderFormat(s, &format);
        CLogReader reader(s, true, 0, 0);
        // No line is parsed here: kind and codes are settled once the reader is built from the
        // settings.
        EXPECT_EQ(reader.Kind(), c.kind) << c.format << "/" << c.subType;
        EXPECT_EQ(reader.FieldCodes(), c.codes) << c.format << "/" << c.subType;
    }
    // The tab separator of a custom format splits at tabs only.
    CLogFormat custom;
    custom.Format = 1;
    custom.FormatSubType = 5;
    custom.CustomFormat = "%h\t%t\t%U";
    custom.FieldSeparator = 1;
    LogReaderSettings s;
    SetLogReaderFormat(s, &custom);
    LineParser p(s);
    const LogHit* hit = p.Parse("1.2.3.4\t[10/Oct/2000:13:55:36 -0700]\t/a b");
    ASSERT_NE(hit, nullptr);
    // Split at blanks, the URL would end at "/a".
    EXPECT_STREQ(hit->url, "/a b");
}

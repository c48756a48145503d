// Lines as real servers write them, each checked field by field.

#include "analysis/LogReader.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {

// A null agent, referrer or vhost leaves that field unchecked, while "" demands an empty one: the
// virtual host row gives "" for its "-" referrer, and the load balancer rows pass nullptr there to
// reach vhost. The fields without a default are compared whenever a hit is expected, so a row must
// fill them.
struct Expected {
    const char* line;
    const char* host;
    const char* url;
    const char* method;
    int status;
    int64_t bytes;
    time_t time;  // 0: the line gives no hit
    const char* agent = nullptr;
    const char* referrer = nullptr;
    const char* vhost = nullptr;
};

// 2000-10-10 13:55:36 UTC
constexpr time_t kT = 971186136;

// The caller must already have fed the parser any #Fields line the row depends on, because that
// line decides which column becomes which field of the hit.
void Check(LineParser& p, const Expected& e)
{
    SCOPED_TRACE(e.line);
    const LogHit* hit = p.Parse(e.line);
    // A rejected line has no fields to compare. The row claiming 9223372036854775807 bytes ends
    // here.
    if (e.time == 0) {
        EXPECT_EQ(hit, nullptr);
        return;
    }
    // A fatal assertion returns from Check alone, so a missing hit is not dereferenced and the
    // caller's loop still goes on to its next row.
    ASSERT_NE(hit, nullptr);
    // EXPECT_STREQ tells a null pointer from an empty string, so a request of "-" must leave url
    // and method as "", not null.
    EXPECT_STREQ(hit->host, e.host);
    EXPECT_STREQ(hit->url, e.url);
    EXPECT_STREQ(hit->method, e.method);
    EXPECT_EQ(hit->status, e.status);
    EXPECT_EQ(hit->bytes, e.bytes);
    EXPECT_EQ(hit->time, e.time);
    if (e.agent) {
        EXPECT_STREQ(hit->agent, e.agent);
    }
    if (e.referrer) {
        EXPECT_STREQ(hit->referrer, e.referrer);
    }
    if (e.vhost) {
        EXPECT_STREQ(hit->vhost, e.vhost);
    }
}

} // namespace

// The request line is split at blanks, so the escaped handshake, which has none, becomes the
// method and leaves url empty. It is upper-cased and cut to 31 characters: seven escapes of four
// characters and then "\X0". In quoted fields \" becomes a plain quote, while the doubled
// backslash at the end of the referrer stays doubled.
TEST(LogReaderRealWorld, NcsaAndApacheLines)
{
    // Most stamps name the same moment: 19:25:36 less 5:30 and 04:25:36 plus 9:30 are both
    // 13:55:36 UTC, so the minutes of a zone must take the sign of its hours. 01:00 at +0200 on 1
    // January is 23:00 UTC on 31 December, which is 978303600.
    const Expected cases[] = {
        // IPv6 clients.
        {"2001:db8::1 - - [10/Oct/2000:13:55:36 +0000] \"GET /index.html HTTP/1.1\" 200 512 \"-\" \"curl/8.0\"",
         "2001:db8::1", "/index.html", "GET", 200, 512, kT, "curl/8.0"},
        {"::ffff:192.0.2.7 - - [10/Oct/2000:13:55:36 +0000] \"GET / HTTP/1.1\" 304 0", "::ffff:192.0.2.7", "/",
         "GET", 304, 0, kT},
        // HTTP/0.9 request lines have no protocol word.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET /old\" 200 10", "1.2.3.4", "/old", "GET", 200, 10, kT},
        // A timed-out connection: no request line, no bytes.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"-\" 408 - \"-\" \"-\"", "1.2.3.4", "", "", 408, 0, kT},
        // Escaped quotes inside a quoted field, and a field ending in an
        // escaped backslash.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET /q HTTP/1.1\" 200 1 \"http://x.org/a\\\\\" "
         "\"Bot \\\"quoted\\\" 1.0\"",
         "1.2.3.4", "/q", "GET", 200, 1, kT, "Bot \"quoted\" 1.0", "http://x.org/a\\\\"},
        // Half-hour and quarter-hour zones, east and west.
        {"1.2.3.4 - - [10/Oct/2000:19:25:36 +0530] \"GET / HTTP/1.1\" 200 1", "1.2.3.4", "/", "GET", 200, 1, kT},
        {"1.2.3.4 - - [10/Oct/2000:19:40:36 +0545] \"GET / HTTP/1.1\" 200 1", "1.2.3.4", "/", "GET", 200, 1, kT},
        {"1.2.3.4 - - [10/Oct/2000:04:25:36 -0930] \"GET / HTTP/1.1\" 200 1", "1.2.3.4", "/", "GET", 200, 1, kT},
        {"1.2.3.4 - - [10/Oct/2000:10:25:36 -0330] \"GET / HTTP/1.1\" 200 1", "1.2.3.4", "/", "GET", 200, 1, kT},
        // Crossing midnight and the year backwards.
        {"1.2.3.4 - - [01/Jan/2001:01:00:00 +0200] \"GET / HTTP/1.1\" 200 1", "1.2.3.4", "/", "GET", 200, 1,
         978303600},
        // Sub-second stamps (%{msec_frac}t style) keep the zone.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36.123 +0100] \"GET / HTTP/1.1\" 200 1", "1.2.3.4", "/", "GET", 200, 1,
         kT - 3600},
        // Very large byte counts: up to 1 PiB; no real response is larger, and
        // a line claiming more is rejected.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET /iso HTTP/1.1\" 200 1125899906842624", "1.2.3.4", "/iso",
         "GET", 200, int64_t{1} << 50, kT},
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET /iso HTTP/1.1\" 200 9223372036854775807", "", "", "", 0, 0,
         0},
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET /dvd HTTP/1.1\" 206 4700000000", "1.2.3.4", "/dvd", "GET",
         206, 4700000000, kT},
        // A TLS handshake sent to a plain port, as Apache logs it.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"\\x16\\x03\\x01\\x02\\x00\\x01\\x00\\x01\\xfc\\x03\\x03\" 400 226",
         "1.2.3.4", "", "\\X16\\X03\\X01\\X02\\X00\\X01\\X00\\X0", 400, 226, kT},
        // A proxy request and a CONNECT.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"CONNECT www.example.com:443 HTTP/1.1\" 200 0", "1.2.3.4",
         "www.example.com:443", "CONNECT", 200, 0, kT},
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"OPTIONS * HTTP/1.1\" 200 0", "1.2.3.4", "*", "OPTIONS", 200, 0,
         kT},
        // A virtual host between bytes and referrer.
        {"1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET / HTTP/1.1\" 200 1 www.example.com \"-\" \"UA\"", "1.2.3.4",
         "/", "GET", 200, 1, kT, "UA", "", "www.example.com"},
    };
    // The rows share one parser, so lines with and without referrer, agent or virtual host must be
    // read correctly in any mixture, with no change of settings between them.
    LineParser p;
    for (const Expected& e : cases)
        Check(p, e);
}

// These layouts carry no header that names their columns, so each parser is given its format
// number, and the two formats cannot share one.
TEST(LogReaderRealWorld, AmazonLines)
{
    LogReaderSettings s3;
    s3.format = 3;
    LineParser s3Parser(s3);
    // In the second row the bytes sent are "-" and so count as 0; the 2662992 after them is the
    // object's size and must not be taken instead. The bucket name becomes vhost, and the query is
    // cut from url.
    const Expected s3Cases[] = {
        {"79a59df900b949e55d96a1e698fbacedfd6e09d98eacf8f8d5218e7cd47ef2be awsexamplebucket1 "
         "[06/Feb/2019:00:00:38 +0000] 192.0.2.3 79a59df900b949e55d96a1e698fbacedfd6e09d98eacf8f8d5218e7cd47ef2be "
         "3E57427F3EXAMPLE REST.GET.VERSIONING - \"GET /awsexamplebucket1?versioning HTTP/1.1\" 200 - 113 - 7 - "
         "\"-\" \"S3Console/0.4\" - s9lzHYrFp76ZVxRcpX9+5cjAnEH2ROuNkd2BHfIa6UkFVdtjf5mKR3/eTPFvsiP/XV/VLi31234= "
         "SigV2 ECDHE-RSA-AES128-GCM-SHA256 AuthHeader awsexamplebucket1.s3.us-west-1.amazonaws.com TLSV1.1",
         "192.0.2.3", "/awsexamplebucket1", "GET", 200, 113, 1549411238, "S3Console/0.4"},
        {"79a59df900b949e55d96a1e698fbacedfd6e09d98eacf8f8d5218e7cd47ef2be my.bucket.example "
         "[06/Feb/2019:00:00:38 +0000] 192.0.2.3 arn:aws:iam::123456789012:user/alice 891CE47D2EXAMPLE "
         "REST.GET.OBJECT photos/puppy.jpg \"GET /photos/puppy.jpg?x-id=GetObject HTTP/1.1\" 304 - - 2662992 "
         "29 - \"https://www.example.com/\" \"Mozilla/5.0 (X11)\" - Ox4+h0= SigV4 - AuthHeader "
         "my.bucket.example.s3.amazonaws.com TLSv1.2 - -",
         "192.0.2.3", "/photos/puppy.jpg", "GET", 304, 0, 1549411238, "Mozilla/5.0 (X11)",
         "https://www.example.com/", "my.bucket.example"},
    };
    for (const Expected& e : s3Cases)
        Check(s3Parser, e);

    LogReaderSettings elb;
    elb.format = 4;
    LineParser elbParser(elb);
    const Expected elbCases[] = {
        {"2015-05-13T23:39:43.945958Z my-loadbalancer 192.168.131.39:2817 10.0.0.1:80 0.000073 0.001048 0.000057 "
         "200 200 0 29 \"GET http://www.example.com:80/ HTTP/1.1\" \"curl/7.38.0\" - -",
         "192.168.131.39", "/", "GET", 200, 29, 1431560383, "curl/7.38.0", nullptr, "www.example.com"},
        {"2015-05-13T23:39:43.945958Z my-loadbalancer 192.168.131.39:2817 10.0.0.1:80 0.001069 0.000028 0.000041 "
         "200 200 0 57 \"GET https://www.example.com:443/shop/Cart?id=5 HTTP/1.1\" \"curl/7.38.0\" "
         "DHE-RSA-AES128-SHA TLSv1.2",
         "192.168.131.39", "/shop/Cart", "GET", 200, 57, 1431560383, "curl/7.38.0", nullptr, "www.example.com"},
        // A client of a dual-stack balancer: the port follows the last ':'.
        {"2015-05-13T23:39:43.945958Z my-loadbalancer 2001:db8:85a3::8a2e:370:7334:54321 10.0.0.1:80 0.000073 "
         "0.001048 0.000057 200 200 0 29 \"GET http://www.example.com:80/ HTTP/1.1\" \"curl/7.38.0\" - -",
         "2001:db8:85a3::8a2e:370:7334", "/", "GET", 200, 29, 1431560383},
        // The back end did not answer.
        {"2015-05-13T23:39:43.945958Z my-loadbalancer 192.168.131.39:2817 - -1 -1 -1 504 0 0 0 "
         "\"GET http://www.example.com:80/slow HTTP/1.1\" \"curl/7.38.0\" - -",
         "192.168.131.39", "/slow", "GET", 504, 0, 1431560383},
    };
    for (const Expected& e : elbCases)
        Check(elbParser, e);
}

// In these logs a #Fields line sets the order of the columns, so it has to be parsed before the
// rows that rely on it. Each product gets its own parser so that no layout leaks into the next
// block; the IIS parser is kept across two layouts on purpose.
TEST(LogReaderRealWorld, W3CLines)
{
    // IIS: the layout changes after a restart in the middle of the file.
    LogReaderSettings iis;
    iis.format = 2;
    LineParser p(iis);
    p.Parse("#Software: Microsoft Internet Information Services 10.0");
    p.Parse("#Version: 1.0");
    p.Parse("#Date: 2024-03-01 00:00:00");
    p.Parse("#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip cs(User-Agent) "
            "cs(Referer) sc-status sc-substatus sc-win32-status time-taken");
    // The layout names no sc-bytes, so bytes must be 0 rather than the 46 of time-taken. IIS
    // writes blanks in the agent as '+', which are turned back. The stamp has no zone and is read
    // as UTC.
    const Expected first[] = {
        {"2024-03-01 10:15:30 10.0.0.9 GET /Default.aspx lang=en 443 - 2001:db8::5 "
         "Mozilla/5.0+(Windows+NT+10.0;+Win64;+x64) https://www.bing.com/ 200 0 0 46",
         "2001:db8::5", "/Default.aspx", "GET", 200, 0, 1709288130, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"},
    };
    for (const Expected& e : first)
        Check(p, e);
    p.Parse("#Software: Microsoft Internet Information Services 10.0");
    p.Parse("#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes");
    const Expected second[] = {
        {"2024-03-01 11:00:00 10.0.0.7 POST /api/x 201 77", "10.0.0.7", "/api/x", "POST", 201, 77, 1709290800},
    };
    for (const Expected& e : second)
        Check(p, e);

    // CloudFront: names separated by blanks, values by tabs.
    LineParser cloudFront;
    cloudFront.Parse("#Version: 1.0");
    cloudFront.Parse("#Fields: date time x-edge-location sc-bytes c-ip cs-method cs(Host) cs-uri-stem sc-status "
                     "cs(Referer) cs(User-Agent) cs-uri-query cs(Cookie) x-edge-result-type x-edge-request-id "
                     "x-host-header cs-protocol cs-bytes time-taken x-forwarded-for ssl-protocol ssl-cipher");
    // Both cs(Host) and x-host-header name a host, and the latter must win, as it holds the site's
    // own name. Bytes come from sc-bytes, 392, not from cs-bytes, 23. Unlike the '+' of IIS, %20
    // in the agent is left as it stands.
    const Expected cloudFrontCases[] = {
        {"2019-12-04\t21:02:31\tLAX1\t392\t2001:db8::c0\tGET\td111111abcdef8.cloudfront.net\t/index.html\t200\t"
         "-\tMozilla/5.0%20(Windows%20NT%2010.0)\tlang=en\t-\tHit\tSOX4xwn4XV6Q4rgb7XiVGOHms_BGlTAC4KyHmure==\t"
         "www.example.com\thttps\t23\t0.001\t-\tTLSv1.2\tECDHE-RSA-AES128-GCM-SHA256",
         "2001:db8::c0", "/index.html", "GET", 200, 392, 1575493351, "Mozilla/5.0%20(Windows%20NT%2010.0)", "",
         "www.example.com"},
    };
    for (const Expected& e : cloudFrontCases)
        Check(cloudFront, e);

    // ISA Server web proxy: tab-separated, blanks inside fields.
    LineParser isa;
    isa.Parse("#Software: Microsoft Internet Security and Acceleration Server 2004");
    isa.Parse("#Version: 1.0");
    isa.Parse(
        "#Fields: c-ip\tcs-username\tc-agent\tsc-authenticated\tdate\ttime\ts-svcname\ts-computername\tcs-referred\t"
        "r-host\tr-ip\tr-port\ttime-taken\tcs-bytes\tsc-bytes\tcs-protocol\tcs-transport\ts-operation\tcs-uri\t"
        "cs-mime-type\ts-object-source\tsc-status\ts-cache-info\trule#1\trule#2\tsessionid\tconnectionid");
    // Splitting at tabs alone keeps the agent whole despite its blanks. The method comes from
    // s-operation and vhost from r-host, while url keeps the full proxy address, unlike the load
    // balancer's requests.
    const Expected isaCases[] = {
        {"192.168.0.10\tanonymous\tMozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\tN\t2006-03-14\t00:00:03\t"
         "w3proxy\tISASRV\t-\twww.example.com\t93.184.216.34\t80\t31\t412\t2048\thttp\tTCP\tGET\t"
         "http://www.example.com/index.html\ttext/html\tInternet\t200\t0x40000000\tAllow all\t-\t1234\t5678",
         "192.168.0.10", "http://www.example.com/index.html", "GET", 200, 2048, 1142294403,
         "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", nullptr, "www.example.com"},
    };
    for (const Expected& e : isaCases)
        Check(isa, e);

    // The names follow "#Fields:" after a blank (above) or after a tab.
    LineParser tmg;
    tmg.Parse("#Software: Microsoft Forefront Threat Management Gateway 7.0");
    tmg.Parse("#Fields:\tc-ip\tcs-username\tdate\ttime\tcs-uri\tsc-status\tsc-bytes");
    // With no method column the method is an empty string. The blank inside the URL shows that
    // values are split at tabs here too.
    const Expected tmgCases[] = {
        {"10.1.1.5\tCORP\\alice\t2010-03-01\t00:00:07\thttp://intranet/a b.htm\t200\t10", "10.1.1.5",
         "http://intranet/a b.htm", "", 200, 10, 1267401607},
    };
    for (const Expected& e : tmgCases)
        Check(tmg, e);

    // Tomcat's extended log quotes with double quotes in current versions.
    LineParser tomcat;
    // Here #Fields comes before #Version and #Software, so those later directives must not discard
    // the layout already read.
    tomcat.Parse("#Fields: date time c-ip cs-method cs-uri sc-status bytes time-taken cs(User-Agent)");
    tomcat.Parse("#Version: 2.0");
    tomcat.Parse("#Software: Apache Tomcat/9.0.80");
    // A doubled quote inside a quoted value stands for one quote, and the second row shows that
    // single quotes can enclose a value as well. The plain "bytes" column is read like sc-bytes,
    // with "-" as 0.
    const Expected tomcatCases[] = {
        {"2024-03-01 10:15:30 10.0.0.1 GET /app/x?y=1 200 512 0.004 \"Mozilla/5.0 \"\"x\"\" (X11)\"", "10.0.0.1",
         "/app/x", "GET", 200, 512, 1709288130, "Mozilla/5.0 \"x\" (X11)"},
        {"2024-03-01 10:15:31 10.0.0.1 GET /app/y 404 - 0.001 'Old Agent'", "10.0.0.1", "/app/y", "GET", 404, 0,
         1709288131, "Old Agent"},
    };
    for (const Expected& e : tomcatCases)
        Check(tomcat, e);
}

// Paths are decoded before the query is split off, so %3F starts a query. Broken escapes and %00
// stay as written; a decoded NUL would end the C string early. A session id is removed whatever
// its case, but a parameter after it, such as v=2, is kept.
TEST(LogReaderRealWorld, RequestPathsAndReferrers)
{
    struct Case {
        const char* request;
        const char* referrer;
        const char* url;
        const char* query;
        const char* normalisedReferrer;
    } cases[] = {
        {"/caf%C3%A9/menu.html", "-", "/caf\xC3\xA9/menu.html", "", ""},
        // Latin-1 escapes are read as Windows-1252.
        {"/caf%E9?q=%E9", "-", "/caf\xC3\xA9", "q=\xC3\xA9", ""},
        {"/a%zz%4", "-", "/a%zz%4", "", ""},
        {"/a%", "-", "/a%", "", ""},
        {"/nul%00byte", "-", "/nul%00byte", "", ""},
        {"/%3Fx=1", "-", "/", "x=1", ""},
        {"/p?x=1#frag", "-", "/p", "x=1", ""},
        {"/shop;jsessionid=A1B2?add=1", "-", "/shop", "add=1", ""},
        {"/Shop;JSESSIONID=A1B2;v=2", "-", "/Shop;v=2", "", ""},
        {"/x", "HTTPS://WWW.Example.COM/Path%20X?q=%41", "/x", "", "https://www.example.com/Path X?q=%41"},
        {"/x", "www.Example.com", "/x", "", "http://www.example.com"},
        {"/x", "Example.com/A/B", "/x", "", "http://example.com/A/B"},
        {"/x", "android-app://com.Google.android.gm/", "/x", "", "android-app://com.google.android.gm/"},
        {"/x", "http://xn--bcher-kva.example/b%C3%BCcher", "/x", "", "http://xn--bcher-kva.example/b\xC3\xBC" "cher"},
    };
    LineParser p;
    for (const Case& c : cases) {
        const std::string line = std::string("1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET ") + c.request +
                                 " HTTP/1.1\" 200 1 \"" + c.referrer + "\" \"UA\"";
        SCOPED_TRACE(line);
        const LogHit* hit = p.Parse(line);
        // This assertion stands in the test body, so a row without a hit ends the whole test,
        // unlike one in Check.
        ASSERT_NE(hit, nullptr);
        EXPECT_STREQ(hit->url, c.url);
        EXPECT_STREQ(hit->query, c.query);
        EXPECT_STREQ(hit->referrer, c.normalisedReferrer);
    }
}

TEST(LogReaderRealWorld, TimeRangeEdgesInTheProfilesZone)
{
    // A profile at UTC+5:30; its range is one wall-clock minute of that zone.
    LogReaderSettings s;
    // The offset is subtracted from UTC, so a zone east of Greenwich needs a negative value:
    // 13:55:36 UTC less -19800 seconds gives 19:25:36.
    s.timeZoneOffset = -(5 * 3600 + 30 * 60);
    const time_t wall = kT + 5 * 3600 + 30 * 60;  // 19:25:36 in the profile's zone
    // Both ends of the range belong to it and are given in the profile's wall time. 06:56:35 -0700
    // is kT + 59 and still a hit; one second later is not.
    LineParser p(s, false, wall, wall + 59);
    LineParser w(s, false, wall, wall + 59);
    // The second parser takes the W3C stamp, so that this header does not change how the first
    // reads its bracketed ones.
    w.Parse("#Fields: date time c-ip sc-status");
    struct Case {
        const char* stamp;
        bool hit;
    } cases[] = {
        {"10/Oct/2000:13:55:35 +0000", false},
        {"10/Oct/2000:13:55:36 +0000", true},
        {"10/Oct/2000:19:25:36 +0530", true},
        {"10/Oct/2000:06:56:35 -0700", true},
        {"10/Oct/2000:06:56:36 -0700", false},
        {"2000-10-10 13:55:36", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const std::string stamp = c.stamp;
        const LogHit* hit;
        // Position 4 is '-' in "2000-10-10" but 'c' in "10/Oct/2000", which is enough to pick the
        // parser.
        if (stamp[4] == '-') {
            hit = w.Parse(stamp + " 1.2.3.4 200");
        } else {
            hit = p.Parse("1.2.3.4 - - [" + stamp + "] \"GET / HTTP/1.1\" 200 1");
        }
        EXPECT_EQ(hit != nullptr, c.hit);
        if (hit) {
            // Whole-number division puts the offsets 0 to 59 in minute 0, while 60 would give 1.
            EXPECT_EQ((hit->time - wall) / 60, 0);
        }
    }
    // Lines outside the range still move these two times: 13:55:35 UTC sets the first to wall - 1,
    // and 06:56:36 -0700 sets the last to wall + 60, though neither gave a hit.
    EXPECT_EQ(p.reader.FirstHitTime(), wall - 1);
    EXPECT_EQ(p.reader.LastHitTime(), wall + 60);
}

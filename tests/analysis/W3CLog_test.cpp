/*
 * Checks the reading of W3C extended log lines: how a "#Fields:" line sets the column layout and
 * how later data lines turn into LogHit fields by it. Tests feed a LineParser the header lines
 * first, because data lines mean nothing without a layout, and then compare the returned hit,
 * which is null for a rejected line. Iis fixes the format, while a default LineParser has to
 * recognise it from the header. Further tests cover the time columns, the quoting and user names
 * of particular servers, and forwarded addresses.
 */
#include "analysis/LogReader.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {
// Format 2 is the same number that Kind() reports once automatic detection has settled on W3C.
LogReaderSettings Iis()
{
    LogReaderSettings s;
    s.format = 2;
    return s;
}
// 2024-03-01 10:15:30 UTC
constexpr time_t kW3CTime = 1709288130;
} // namespace

TEST(W3CLog, FieldsLineSetsTheLayout)
{
    // The length is passed separately, case does not matter, and 0 stands for an unknown name.
    EXPECT_EQ(FindW3CFieldName("CS-URI-STEM", 11), 2);
    EXPECT_EQ(FindW3CFieldName("cs(user-agent)", 14), 7);
    EXPECT_EQ(FindW3CFieldName("x-unknown", 9), 0);

    LineParser p;  // automatic: switches to W3C at the first "#Fields:" line
    EXPECT_EQ(p.Parse("#Fields: date time c-ip CS-URI-STEM sc-status x-other"), nullptr);
    EXPECT_EQ(p.reader.Kind(), 2);
    // The codes follow the column order. The unknown x-other keeps its place as 0, so that columns
    // after such a name would still be counted correctly.
    EXPECT_EQ(p.reader.FieldCodes(), (std::vector<int32_t>{9, 8, 1, 2, 4, 0}));
    // A "# " line with fewer than three known names leaves the layout.
    EXPECT_EQ(p.Parse("# date time remark"), nullptr);
    EXPECT_EQ(p.reader.FieldCodes().size(), 6u);
    // With three known names it is a layout.
    EXPECT_EQ(p.Parse("# c-ip date time"), nullptr);
    EXPECT_EQ(p.reader.FieldCodes(), (std::vector<int32_t>{1, 9, 8}));
    const LogHit* hit = p.Parse("10.0.0.1 2024-03-01 10:15:30");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->time, kW3CTime);
    EXPECT_STREQ(hit->host, "10.0.0.1");
}

TEST(W3CLog, DataLines)
{
    // Before any "#Fields:" line an IIS log has no layout.
    LineParser early(Iis());
    EXPECT_EQ(early.Parse("2024-03-01 10:15:30 10.0.0.1 GET /a.asp 200"), nullptr);

    LineParser p(Iis());
    p.Parse("#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip cs(User-Agent) "
            "cs(Referer) sc-status sc-win32-status sc-bytes time-taken cs-host");
    const LogHit* hit = p.Parse("2024-03-01 10:15:30 10.0.0.9 get /a+b.asp id=1+2 443 Bob 10.0.0.1 "
                                "Mozilla/5.0+(Windows) http://Ref.Example/x 200 -5 1234 15 www.site.com");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->time, kW3CTime);
    EXPECT_STREQ(hit->server, "10.0.0.9");
    // Methods are raised to upper case; the line holds "get".
    EXPECT_STREQ(hit->method, "GET");
    EXPECT_STREQ(hit->url, "/a b.asp");
    EXPECT_STREQ(hit->query, "id=1 2");
    EXPECT_EQ(hit->port, 443);
    EXPECT_STREQ(hit->user, "Bob");
    EXPECT_STREQ(hit->host, "10.0.0.1");
    EXPECT_STREQ(hit->agent, "Mozilla/5.0 (Windows)");
    EXPECT_STREQ(hit->referrer, "http://ref.example/x");
    EXPECT_EQ(hit->status, 200);
    // The line holds -5, which is not kept; a negative value becomes 0.
    EXPECT_EQ(hit->win32Status, 0);
    EXPECT_EQ(hit->bytes, 1234);
    EXPECT_EQ(hit->timeTakenMs, 15);
    EXPECT_STREQ(hit->vhost, "www.site.com");

    // A status that is no number costs the whole line, while a number out of range costs only the
    // status.
    struct Case {
        const char* statusAndStem;
        bool isHit;
        int32_t status;
        const char* url;
    } cases[] = {
        {"999 /a+", true, 0, "/a+"},  // out-of-range status is kept as 0; a final '+' stays
        {"0 /b", true, 0, "/b"},
        {"xyz /c", false, 0, ""},
        {"302 /d", true, 302, "/d"},
    };
    LineParser q(Iis());
    q.Parse("#Fields: date time c-ip sc-status cs-uri-stem");
    for (const Case& c : cases) {
        hit = q.Parse(std::string("2024-03-01 10:15:30 10.0.0.1 ") + c.statusAndStem);
        ASSERT_EQ(hit != nullptr, c.isHit) << c.statusAndStem;
        if (hit) {
            EXPECT_EQ(hit->status, c.status);
            EXPECT_STREQ(hit->url, c.url);
        }
    }
}

TEST(W3CLog, TimeColumnsInEitherOrder)
{
    LineParser a(Iis());
    // The time stands before its date, so the two can be joined only after both columns have been
    // read.
    a.Parse("#Fields: time c-ip date");
    const LogHit* hit = a.Parse("10:15:30 10.0.0.1 2024-03-01");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->time, kW3CTime);
    // The cached date and hour give the same result for the next lines.
    hit = a.Parse("10:59:59 10.0.0.1 2024-03-01");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->time, kW3CTime + 44 * 60 + 29);
    // One second after the previous line but in a new hour, so a stale cached hour would put the
    // result an hour off.
    hit = a.Parse("11:00:00 10.0.0.1 2024-03-01");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->time, kW3CTime + 44 * 60 + 30);
    EXPECT_EQ(a.Parse("10:15:30 10.0.0.1"), nullptr);          // no date: no time, no hit
    EXPECT_EQ(a.Parse("10:15:30 10.0.0.1 1970-01-01"), nullptr);
    // A date with digits trailing it is refused, not cut to its first ten characters.
    EXPECT_EQ(a.Parse("10:15:30 10.0.0.1 2024-03-0123456789012"), nullptr);
}

TEST(W3CLog, IsaTmgAndTomcat)
{
    LineParser isa;
    isa.Parse("#Software: Microsoft Forefront Threat Management Gateway 2010");
    EXPECT_TRUE(isa.reader.IsaTmgSeen());
    // Columns are split at tabs here, so the agent below may hold blanks, quotes and a '+', and
    // all of them stay as written.
    isa.Parse("#Fields:\tc-ip\tcs-username\tc-agent\tdate\ttime\tcs-uri\tsc-status");
    const LogHit* hit = isa.Parse("10.0.0.1\tanonymous\tMozilla \"quoted\"+x\t2024-03-01\t10:15:30\t/p?a=1\t200");
    ASSERT_NE(hit, nullptr);
    // The name "anonymous" stands for no user and is stored as an empty string.
    EXPECT_STREQ(hit->user, "");
    EXPECT_STREQ(hit->agent, "Mozilla \"quoted\"+x");
    EXPECT_STREQ(hit->url, "/p");
    EXPECT_STREQ(hit->query, "a=1");
    hit = isa.Parse("10.0.0.1\tDOMAIN\\bob\t-\t2024-03-01\t10:15:30\t/p\t200");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->user, "DOMAIN\\bob");

    LineParser tomcat;
    tomcat.Parse("#Software: Apache Tomcat/9.0");
    tomcat.Parse("#Fields: date time c-ip cs(User-Agent) cs(Referer) cs-uri sc-status");
    // Tomcat may quote with either sign; inside single quotes a doubled one stands for one, so
    // ''one'' comes out as 'one'.
    hit = tomcat.Parse("2024-03-01 10:15:30 10.0.0.1 'Agent ''one''' \"http://r.example/\" /x 200");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->agent, "Agent 'one'");
    EXPECT_STREQ(hit->referrer, "http://r.example/");

    // Outside Tomcat the double quote quotes, and doubled quotes stand for one.
    LineParser plain(Iis());
    plain.Parse("#Fields: date time c-ip cs(User-Agent) sc-status");
    hit = plain.Parse("2024-03-01 10:15:30 10.0.0.1 \"A \"\"B\"\" C\" 200");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->agent, "A \"B\" C");
}

TEST(W3CLog, ForwardedAddressWinsWhateverTheOrder)
{
    LineParser p(Iis());
    p.Parse("#Fields: date time x-forwarded-for c-ip s-computername sc-status");
    const LogHit* hit = p.Parse("2024-03-01 10:15:30 9.9.9.9,1.1.1.1 10.0.0.1 WEB01 200");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->host, "9.9.9.9");
    EXPECT_STREQ(hit->server, "WEB01");
}

TEST(W3CLog, LowerCaseUserNamesOption)
{
    LogReaderSettings s = Iis();
    s.lowerCaseUserNames = true;
    LineParser p(s);
    p.Parse("#Fields: date time c-ip cs-username");
    const LogHit* hit = p.Parse("2024-03-01 10:15:30 10.0.0.1 Bob");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->user, "bob");
}

// Both log readers read the number of a status field by one rule: 100 to 599
// is kept, a larger number is no known status (0) on a hit that stays, and a
// number cut short (1 to 99) or below 0 makes the line malformed.

#include "analysis/LogReader.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

using namespace logtest;

TEST(LogStatusRule, TheSameOnTheNcsaAndTheW3CReader)
{
    struct Case {
        const char* status;
        bool isHit;
        int32_t value;
    } cases[] = {
        {"200", true, 200}, {"100", true, 100}, {"599", true, 599}, {"600", true, 0},  {"999", true, 0},
        {"1000", true, 0},  {"0", true, 0},     {"20", false, 0},   {"99", false, 0},  {"-5", false, 0},
        {"xyz", false, 0},
    };
    LineParser ncsa(ApacheFormat("%h %l %u %t \\\"%r\\\" %>s %b"));
    LogReaderSettings iis;
    iis.format = 2;
    LineParser w3c(iis);
    w3c.Parse("#Fields: date time c-ip sc-status cs-uri-stem sc-bytes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const LogHit* hit =
            ncsa.Parse(std::string("1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" ") + c.status + " 5");
        ASSERT_EQ(hit != nullptr, c.isHit) << "NCSA";
        if (hit) {
            EXPECT_EQ(hit->status, c.value) << "NCSA";
        }
        hit = w3c.Parse(std::string("2024-03-01 10:15:30 10.0.0.1 ") + c.status + " /a 5");
        ASSERT_EQ(hit != nullptr, c.isHit) << "W3C";
        if (hit) {
            EXPECT_EQ(hit->status, c.value) << "W3C";
        }
    }
}

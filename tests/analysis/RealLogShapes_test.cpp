// Shapes of real logs that nobody here wrote, each read as a whole file: the
// hits and bytes it must give.

#include "analysis/LogReader.h"
#include "LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

using namespace logtest;

namespace {

LogReaderSettings Auto()
{
    return {};
}

LogReaderSettings W3C()
{
    LogReaderSettings s;
    s.format = 2;
    return s;
}

// The Apache preset of the common layout.
LogReaderSettings CommonPreset()
{
    LogReaderSettings s;
    s.format = 1;
    s.formatSubType = 2;
    s.apacheFormat = "%h %l %u %t \\\"%r\\\" %>s %b";
    return s;
}

struct Shape {
    const char* name;
    LogReaderSettings settings;
    std::string text;
    size_t hits;
    int64_t bytes;
    time_t first;  // first and last hit time (0: not checked)
    time_t last;
    const char* host = nullptr;  // client and virtual host of the first hit (null: not checked)
    const char* vhost = nullptr;
    int32_t port = 0;  // of the first hit (0: not checked)
};

// 01/Aug/1995:00:25:10 +0000 and ten seconds later.
constexpr time_t kAug = 807236710;

} // namespace

TEST(RealLogShapes, HitsAndBytesOfEachShape)
{
    const std::string ncsa = "1.2.3.4 - - [01/Aug/1995:00:25:10 +0000] \"GET /a HTTP/1.0\" 200 100\n";
    const std::string ncsaLater = "1.2.3.4 - - [01/Aug/1995:00:25:20 +0000] \"GET /b HTTP/1.0\" 200 50\n";
    const std::string w3cFields = "#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes\n";
    const std::string combinedO = "%h %l %u %t \\\"%r\\\" %>s %O \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"";
    const Shape shapes[] = {
        // A time cut short after the hour or the minute is no time: the line
        // is malformed and moves neither the range nor the totals, also when
        // the date and hour were seen on the line before.
        {"cut time after a seen prefix", Auto(),
         ncsa + "1.2.3.4 - - [01/Aug/1995:00:25:\n" + "1.2.3.4 - - [01/Aug/1995:00:\n" + ncsaLater, 2, 150, kAug,
         kAug + 10},
        {"cut time as first line", Auto(), "1.2.3.4 - - [01/Aug/1995:00:25:\n" + ncsa, 1, 100, kAug, kAug},
        {"minute out of range after a seen prefix", Auto(),
         ncsa + "1.2.3.4 - - [01/Aug/1995:00:75:10 +0000] \"GET /c HTTP/1.0\" 200 7\n", 1, 100, kAug, kAug},
        // W3C fields separated by runs of blanks and tabs.
        {"W3C runs of blanks", W3C(),
         w3cFields + "1995-08-01  00:25:10   1.2.3.4 GET  /a 200   100\n" +
             "1995-08-01\t \t00:25:20 1.2.3.4\t\tGET /b 200 50  \n",
         2, 150, kAug, kAug + 10, "1.2.3.4"},
        {"W3C runs of blanks, detected", Auto(), w3cFields + "  1995-08-01  00:25:10 1.2.3.4 GET /a 200 100\n", 1,
         100, kAug, kAug},
        // ISA/TMG logs separate by single tabs: an empty field stays a field.
        {"ISA/TMG empty field", W3C(),
         "#Software: Microsoft Internet Security and Acceleration Server 2004\n"
         "#Fields:\tc-ip\tcs-username\tdate\ttime\tcs-uri\tsc-status\tbytes\n"
         "1.2.3.4\t\t1995-08-01\t00:25:10\thttp://x.example/a\t200\t100\n",
         1, 100, kAug, kAug, "1.2.3.4"},
        // %O (bytes sent with headers) as the byte count when there is no %b.
        {"%O as bytes", ApacheFormat(combinedO),
         "1.2.3.4 - - [01/Aug/1995:00:25:10 +0000] \"GET /a HTTP/1.1\" 200 100 \"-\" \"UA\"\n"
         "1.2.3.4 - - [01/Aug/1995:00:25:20 +0000] \"GET /b HTTP/1.1\" 304 50 \"-\" \"UA\"\n",
         2, 150, kAug, kAug + 10},
        {"%b wins over %O", ApacheFormat("%h %l %u %t \\\"%r\\\" %>s %O %b"),
         "1.2.3.4 - - [01/Aug/1995:00:25:10 +0000] \"GET /a HTTP/1.1\" 200 300 100\n", 1, 100, kAug, kAug},
        // Debian's vhost_combined read by automatic detection.
        {"vhost_combined detected", Auto(),
         "example.org:443 1.2.3.4 - - [01/Aug/1995:00:25:10 +0000] \"GET /a HTTP/1.1\" 200 100 \"-\" \"UA\"\n"
         "example.org:80 5.6.7.8 - bob [01/Aug/1995:00:25:20 +0000] \"GET /b HTTP/1.1\" 200 50 \"-\" \"UA\"\n",
         2, 150, kAug, kAug + 10, "1.2.3.4", "example.org", 443},
        {"vhost_combined under its own format", ApacheFormat("%v:%p %h %l %u %t \\\"%r\\\" %>s %O"),
         "example.org:443 1.2.3.4 - - [01/Aug/1995:00:25:10 +0000] \"GET /a HTTP/1.1\" 200 100\n", 1, 100, kAug,
         kAug, "1.2.3.4", "example.org", 443},
        // A client with a port but no fourth field before the time stays the client.
        {"client with a port", Auto(), "1.2.3.4:5678 - - [01/Aug/1995:00:25:10 +0000] \"GET /a HTTP/1.1\" 200 100\n",
         1, 100, kAug, kAug, "1.2.3.4:5678", ""},
        // Lines cut inside the request or the status are malformed in every mode.
        {"cut lines under a preset", CommonPreset(),
         ncsa + "1.2.3.4 - - [01/Aug/1995:00:25:12 +0000] \"GET /favicon.ic\n" +
             "1.2.3.4 - - [01/Aug/1995:00:25:13 +0000] \"GET /favicon.ico HTTP/1.1\" 20\n" +
             "1.2.3.4 - - [01/Aug/1995:00:25:14 +0000] \"GET /favicon.ico HTTP/1.1\"\n" + ncsaLater,
         2, 150, kAug, kAug + 10},
        {"cut lines detected", Auto(),
         ncsa + "1.2.3.4 - - [01/Aug/1995:00:25:12 +0000] \"GET /favicon.ic\n" +
             "1.2.3.4 - - [01/Aug/1995:00:25:13 +0000] \"GET /favicon.ico HTTP/1.1\" 20\n" + ncsaLater,
         2, 150, kAug, kAug + 10},
    };
    nvltest::TempDir dir;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string path = dir / "shape.log";
        ASSERT_TRUE(nvltest::WriteFileBytes(path, shape.text));
        const ReadResult r = ReadAll(path, shape.settings);
        ASSERT_EQ(r.hits.size(), shape.hits);
        int64_t bytes = 0;
        for (const LogHit& hit : r.hits)
            bytes += hit.bytes;
        EXPECT_EQ(bytes, shape.bytes);
        if (shape.first) {
            EXPECT_EQ(r.first, shape.first);
            EXPECT_EQ(r.last, shape.last);
        }
        if (shape.host) {
            EXPECT_STREQ(r.hits[0].host, shape.host);
        }
        if (shape.vhost) {
            EXPECT_STREQ(r.hits[0].vhost, shape.vhost);
        }
        if (shape.port) {
            EXPECT_EQ(r.hits[0].port, shape.port);
        }
    }
}

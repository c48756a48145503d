#include "analysis/LogReader.h"
#include "LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace logtest;
using nvltest::TempDir;
using nvltest::WriteFileBytes;

namespace {

std::string Lines(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + end;
    return text;
}

const std::vector<std::string> kThreeLines = {
    kFrankLine,
    "10.0.0.2 - - [10/Oct/2000:14:00:00 +0000] \"POST /form.php?x=1 HTTP/1.1\" 302 0 \"-\" \"curl/8\"",
    "host.example.com - - [11/Oct/2000:00:00:01 +0100] \"GET /b.html HTTP/1.1\" 404 - \"-\" \"agent\"",
};

void ExpectThreeLines(const ReadResult& r)
{
    ASSERT_EQ(r.hits.size(), 3u);
    EXPECT_FALSE(r.readError);
    EXPECT_EQ(r.lines, 3);
    const LogHit& a = r.hits[0];
    EXPECT_STREQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.clientIPv4, 0x0100007Fu);
    EXPECT_STREQ(a.user, "frank");
    EXPECT_STREQ(a.method, "GET");
    EXPECT_STREQ(a.url, "/a.html");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.bytes, 2326);
    EXPECT_STREQ(a.referrer, "http://www.example.com/start.html");
    EXPECT_STREQ(a.agent, "Mozilla/4.08 [en] (Win98; I ;Nav)");
    EXPECT_EQ(a.time, kFrankTime);
    EXPECT_EQ(a.port, 80);
    const LogHit& b = r.hits[1];
    EXPECT_STREQ(b.method, "POST");
    EXPECT_STREQ(b.url, "/form.php");
    EXPECT_STREQ(b.query, "x=1");
    EXPECT_EQ(b.status, 302);
    EXPECT_EQ(b.bytes, 0);
    EXPECT_STREQ(b.referrer, "");
    const LogHit& c = r.hits[2];
    EXPECT_STREQ(c.host, "host.example.com");
    EXPECT_EQ(c.clientIPv4, 0u);
    EXPECT_EQ(c.time, 971222401 - 3600);
    EXPECT_EQ(r.first, 971186400);  // the second line
    EXPECT_EQ(r.last, 971222401 - 3600);
    EXPECT_EQ(r.lastPercent, 100);
}

} // namespace

TEST(LogReader, LineEndsAndCompressionsGiveTheSameHits)
{
    TempDir dir;
    const std::string lf = Lines(kThreeLines, "\n");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"lf.log", lf},
        {"crlf.log", Lines(kThreeLines, "\r\n")},
        {"cr.log", Lines(kThreeLines, "\r")},
        {"nofinal.log", lf.substr(0, lf.size() - 1)},
        {"blank-lines.log", "\n\r\n" + Lines(kThreeLines, "\n\n")},
        {"log.gz", Gzip(lf)},
        {"multi.gz", Gzip(Lines({kThreeLines[0]}, "\n")) + Gzip(Lines({kThreeLines[1], kThreeLines[2]}, "\n"))},
        {"log.bz2", Bzip2(lf)},
        {"multi.bz2", Bzip2(Lines({kThreeLines[0], kThreeLines[1]}, "\n")) + Bzip2(Lines({kThreeLines[2]}, "\n"))},
        {"LOG.GZ", Gzip(Lines(kThreeLines, "\r\n"))},
        // Windows tools put a UTF-8 byte-order mark before the first line.
        {"bom.log", "\xEF\xBB\xBF" + Lines(kThreeLines, "\r\n")},
        {"bom.gz", Gzip("\xEF\xBB\xBF" + lf)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir / c.name, c.bytes));
        ExpectThreeLines(ReadAll(dir / c.name));
    }
    WriteZip(dir / "log.ZIP", {{"logs/", ""}, {"a.log", lf}, {"b.log", "garbage\n"}});
    ExpectThreeLines(ReadAll(dir / "log.ZIP"));
    ExpectThreeLines(ReadAll(dir / "log.ZIP", {}, "a.log"));
    EXPECT_EQ(ReadAll(dir / "log.ZIP", {}, "b.log").hits.size(), 0u);

    // A W3C log whose first line, after the mark, is its layout.
    ASSERT_TRUE(WriteFileBytes(dir / "bom-w3c.log", "\xEF\xBB\xBF#Fields: date time c-ip cs-uri-stem sc-status\r\n"
                                                    "2024-03-01 10:15:30 10.0.0.1 /a.htm 200\r\n"));
    const ReadResult w3c = ReadAll(dir / "bom-w3c.log");
    ASSERT_EQ(w3c.hits.size(), 1u);
    EXPECT_STREQ(w3c.hits[0].url, "/a.htm");
}

TEST(LogReader, GzipLookalikeNameIsPlain)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "log.gz.txt", Lines(kThreeLines, "\n")));
    ExpectThreeLines(ReadAll(dir / "log.gz.txt"));
}

TEST(LogReader, CrAtTheEndOfAChunkAndLfAtTheStartOfTheNextAreOneLineEnd)
{
    TempDir dir;
    // Fill the first chunk so that its last byte is the CR of a line end.
    std::string text;
    const std::string filler = "# filler\r\n";
    while (text.size() + filler.size() < CLogReader::kChunkSize - 200)
        text += filler;
    std::string line = kThreeLines[1];
    while (text.size() + line.size() + 1 < CLogReader::kChunkSize)
        line += ' ';
    text += line + "\r\n" + kThreeLines[2] + "\r\n";
    ASSERT_EQ(text[CLogReader::kChunkSize - 1], '\r');
    ASSERT_EQ(text[CLogReader::kChunkSize], '\n');
    ASSERT_TRUE(WriteFileBytes(dir / "chunk.log", text));
    const ReadResult r = ReadAll(dir / "chunk.log");
    ASSERT_EQ(r.hits.size(), 2u);
    EXPECT_STREQ(r.hits[1].host, "host.example.com");
    EXPECT_EQ(r.lines, static_cast<int64_t>((CLogReader::kChunkSize - 200) / filler.size()) + 2);
}

TEST(LogReader, LongLineComesBackInPiecesCutAtCharacterBoundaries)
{
    TempDir dir;
    // A combined line whose agent makes it 20 000 bytes long, of three-byte
    // characters: the first piece still parses, its agent cut to the field
    // at a character boundary.
    std::string line = "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5 \"-\" \"";
    while (line.size() + 3 <= 20000)
        line += "\xE2\x82\xAC";
    line.append(20000 - line.size(), 'x');
    ASSERT_EQ(line.size(), 20000u);
    ASSERT_TRUE(WriteFileBytes(dir / "long.log", line + "\n" + kThreeLines[1] + "\n"));
    const ReadResult r = ReadAll(dir / "long.log");
    EXPECT_EQ(r.lines, 4);  // 8190 + 8190 + 3620, then the short line
    ASSERT_EQ(r.hits.size(), 2u);
    const std::string agent = r.hits[0].agent;
    EXPECT_EQ(agent.size(), 510u);
    EXPECT_EQ(agent.substr(agent.size() - 3), "\xE2\x82\xAC");
    EXPECT_STREQ(r.hits[1].host, "10.0.0.2");

    // A W3C line with a large cookie: the line is cut where its last field,
    // short enough for its record field, holds two-byte characters. The cut
    // falls between characters, so the field stays readable UTF-8.
    for (size_t shift = 0; shift < 2; ++shift) {
        SCOPED_TRACE(shift);
        std::string w3c = "2024-03-01 10:15:30 10.0.0.1 /a.htm 200 " + std::string(7000 + shift, 'c') + " ";
        std::string referrer = "http://x.org/";
        while (w3c.size() + referrer.size() < 8300)
            referrer += "\xC3\xA9";
        ASSERT_TRUE(WriteFileBytes(dir / "cookie.log", "#Fields: date time c-ip cs-uri-stem sc-status cs(Cookie) "
                                                       "cs(Referer)\n" + w3c + referrer + "\n"));
        const ReadResult w = ReadAll(dir / "cookie.log");
        ASSERT_GE(w.hits.size(), 1u);
        const std::string cut = w.hits[0].referrer;
        EXPECT_EQ(cut, referrer.substr(0, cut.size()));
        EXPECT_GE(cut.size(), 8190u - w3c.size() - 1);
    }
}

TEST(LogReader, EmptyFileEndsAtOnce)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "empty.log", ""));
    const ReadResult r = ReadAll(dir / "empty.log");
    EXPECT_EQ(r.hits.size(), 0u);
    EXPECT_EQ(r.lines, 0);
    EXPECT_EQ(r.lastPercent, 0);
    EXPECT_FALSE(r.readError);
}

TEST(LogReader, DamagedCompressedDataIsAReadErrorNotAnEnd)
{
    TempDir dir;
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += kThreeLines[i % 3] + "\n";
    const std::string gz = Gzip(many);
    const std::string bz = Bzip2(many);
    std::string corruptBz = bz;
    corruptBz[corruptBz.size() / 2] ^= 0x55;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.gz", gz.substr(0, gz.size() / 2)},
        {"notail.gz", gz.substr(0, gz.size() - 4)},
        {"cut.bz2", bz.substr(0, bz.size() / 2)},
        {"corrupt.bz2", corruptBz},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir / c.name, c.bytes));
        const ReadResult r = ReadAll(dir / c.name);
        EXPECT_TRUE(r.readError);
        EXPECT_LE(r.hits.size(), 3000u);
    }
    // The intact files read to their end without an error.
    ASSERT_TRUE(WriteFileBytes(dir / "ok.gz", gz));
    ASSERT_TRUE(WriteFileBytes(dir / "ok.bz2", bz));
    EXPECT_EQ(ReadAll(dir / "ok.gz").hits.size(), 3000u);
    EXPECT_FALSE(ReadAll(dir / "ok.bz2").readError);
}

TEST(LogReader, ZipChecksumErrorIsReportedWhenClosing)
{
    TempDir dir;
    const std::string text = Lines(kThreeLines, "\n");
    WriteZip(dir / "crc.zip", {{"access.log", text}}, true);
    std::string bytes = nvltest::ReadFileBytes(dir / "crc.zip");
    const size_t at = bytes.find("frank");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'F';
    ASSERT_TRUE(WriteFileBytes(dir / "crc.zip", bytes));

    CLogReader reader(LogReaderSettings{}, true, 0, 0);
    reader.Open(dir / "crc.zip", "", 0);
    LogHit hit;
    int percent;
    int64_t lines;
    bool eof = false;
    while (!eof)
        reader.ReadNextHit(percent, lines, hit, eof);
    EXPECT_TRUE(reader.HasReadError());
    try {
        reader.Close();
        FAIL() << "no checksum error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid format of zipped file access.log");
    }
}

TEST(LogReader, OpenFailuresGiveTheUsersMessages)
{
    TempDir dir;
    WriteZip(dir / "folders.zip", {{"a/", ""}, {"a/b/", ""}});
    WriteZip(dir / "one.zip", {{"x.log", "x\n"}});
    ASSERT_TRUE(WriteFileBytes(dir / "bad.zip", "this is no archive at all, just text"));
    struct Case {
        std::string path, member, message;
    } cases[] = {
        {dir / "missing.log", "", "Cannot open file " + dir / "missing.log"},
        {dir / "missing.gz", "", "Cannot open file " + dir / "missing.gz"},
        {dir / "missing.bz2", "", "Cannot open file " + dir / "missing.bz2"},
        {dir / "bad.zip", "", "Cannot open file " + dir / "bad.zip"},
        {dir / "folders.zip", "", "Cannot read zipped file " + dir / "folders.zip" + "\nUnsupported format."},
        {dir / "one.zip", "X.log", "Cannot read zipped file " + dir / "one.zip" + "/X.log\nUnsupported format."},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A member that needs a password cannot be read.
    if (zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
        const std::string data = "1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET / HTTP/1.1\" 200 1\n";
        int error = 0;
        zip_t* z = zip_open((dir / "locked.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        const zip_int64_t index = zip_file_add(z, "a.log", zip_source_buffer(z, data.data(), data.size(), 0), 0);
        ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret"), 0);
        ASSERT_EQ(zip_close(z), 0);
        all.push_back({dir / "locked.zip", "", "Cannot read zipped file " + dir / "locked.zip" + "\nUnsupported format."});
    }
    for (const Case& c : all) {
        CLogReader reader(LogReaderSettings{}, true, 0, 0);
        try {
            reader.Open(c.path, c.member, 0);
            ADD_FAILURE() << c.path << " opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(LogReader, ZipListing)
{
    TempDir dir;
    WriteZip(dir / "three.zip", {{"b.log", "1\n"}, {"dir/", ""}, {"a.log", "2\n"}, {"dir/c.log", "3\n"}});
    WriteZip(dir / "folders.zip", {{"a/", ""}});
    ASSERT_TRUE(WriteFileBytes(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    EXPECT_EQ(CountZipLogEntries(dir / "three.zip"), 3);
    EXPECT_EQ(CountZipLogEntries(dir / "folders.zip"), 0);
    EXPECT_EQ(CountZipLogEntries(dir / "empty.zip"), 0);
    EXPECT_EQ(CountZipLogEntries(dir / "missing.zip"), -1);
    std::vector<std::string> names = {"stale"};
    EXPECT_TRUE(ListZipLogEntries(dir / "three.zip", names));
    EXPECT_EQ(names, (std::vector<std::string>{"b.log", "a.log", "dir/c.log"}));
    EXPECT_TRUE(ListZipLogEntries(dir / "empty.zip", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(ListZipLogEntries(dir / "missing.zip", names));
}

TEST(LogReader, ResumedW3CFileStillLearnsItsLayout)
{
    TempDir dir;
    std::string text = "#Software: Microsoft Internet Information Services 10.0\n"
                       "#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes\n";
    for (int i = 0; i < 5; ++i)
        text += "2024-03-01 10:15:3" + std::to_string(i) + " 10.0.0." + std::to_string(i + 1) + " GET /p" +
                std::to_string(i) + ".html 200 10\n";
    ASSERT_TRUE(WriteFileBytes(dir / "w3c.log", text));
    const ReadResult r = ReadAll(dir / "w3c.log", {}, "", 4);
    EXPECT_EQ(r.lines, 7);
    ASSERT_EQ(r.hits.size(), 3u);
    EXPECT_STREQ(r.hits[0].url, "/p2.html");
    EXPECT_STREQ(r.hits[0].host, "10.0.0.3");
}

TEST(LogReader, TimeRangeAndTimeZone)
{
    // A line before the range start counts for the first hit time but is no
    // hit; with the range test off it is one.
    LogReaderSettings utc;
    LineParser ranged(utc, false, kFrankTime + 1, kFrankTime + 1000);
    EXPECT_EQ(ranged.Parse(kFrankLine), nullptr);
    EXPECT_EQ(ranged.reader.FirstHitTime(), kFrankTime);
    LineParser all(utc);
    ASSERT_NE(all.Parse(kFrankLine), nullptr);

    // A profile at UTC+1 sees 13:55:36 -0700 as 21:55:36.
    LogReaderSettings plusOne;
    plusOne.timeZoneOffset = -3600;
    LineParser zoned(plusOne, false, kFrankTime + 3600, kFrankTime + 3600);
    const LogHit* hit = zoned.Parse(kFrankLine);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->time, kFrankTime + 3600);
    EXPECT_EQ(hit->time % 86400, 21 * 3600 + 55 * 60 + 36);
}

TEST(LogReader, TimesBeyondThe32BitRangeMakeTheLineMalformed)
{
    LineParser p;
    EXPECT_EQ(p.Parse("1.2.3.4 - - [10/Oct/2038:13:55:36 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
    EXPECT_EQ(p.reader.LastHitTime(), 0);
    EXPECT_EQ(p.Parse("1.2.3.4 - - [10/Oct/999999999:13:55:36 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
    EXPECT_EQ(p.Parse("1.2.3.4 - - [10/Oct/2000:13:55:36 +0000000000000000000000] \"GET / HTTP/1.0\" 200 5"),
              nullptr);
    ASSERT_NE(p.Parse("1.2.3.4 - - [19/Jan/2038:03:14:07 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
    // A profile far east moves the last representable second out of range.
    LogReaderSettings east;
    east.timeZoneOffset = -3600;
    LineParser e(east);
    EXPECT_EQ(e.Parse("1.2.3.4 - - [19/Jan/2038:03:14:07 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
}

namespace {
class FakeDns : public HostNameSource {
public:
    bool LookupHostName(uint32_t address, char* out, size_t size) override
    {
        if (address != 0x04030201u)
            return false;
        std::snprintf(out, size, "client.example.net");
        return true;
    }
};
} // namespace

TEST(LogReader, HostNamesDefaultsAndServerName)
{
    FakeDns dns;
    LogReaderSettings s;
    s.hostNames = &dns;
    LineParser p(s);
    p.reader.SetDefaultServerName("web1");
    const LogHit* hit = p.Parse("1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 -5");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->host, "client.example.net");
    EXPECT_EQ(hit->clientIPv4, 0x04030201u);
    EXPECT_EQ(hit->bytes, 0);
    EXPECT_STREQ(hit->server, "web1");
    hit = p.Parse("1.2.3.x - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->host, "1.2.3.x");
    EXPECT_EQ(hit->clientIPv4, 0x00030201u);
}

TEST(LogReader, BytesThatAreNotUtf8AreConvertedWhereverTheyStand)
{
    TempDir dir;
    // Such bytes early in a line, late in a line, and in a line that spans
    // two chunks.
    std::string text = "\xE9.example - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5 \"-\" \"a\"\n"
                       "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5 \"-\" \"M\xFCller\"\n";
    std::string filler = "# " + std::string(100, 'f') + "\n";
    while (text.size() + filler.size() < CLogReader::kChunkSize - 30)
        text += filler;
    text += "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5 \"-\" \"\x80 sign\"\n";
    ASSERT_TRUE(WriteFileBytes(dir / "cp1252.log", text));
    const ReadResult r = ReadAll(dir / "cp1252.log");
    ASSERT_EQ(r.hits.size(), 3u);
    EXPECT_STREQ(r.hits[0].host, "\xC3\xA9.example");
    EXPECT_STREQ(r.hits[1].agent, "M\xC3\xBCller");
    EXPECT_STREQ(r.hits[2].agent, "\xE2\x82\xAC sign");
}

TEST(LogReader, EveryFormatFromAFile)
{
    TempDir dir;
    LogReaderSettings automatic, iis, s3, elb, common;
    iis.format = 2;
    s3.format = 3;
    elb.format = 4;
    common = ApacheFormat("%h %l %u %t \\\"%r\\\" %>s %b");
    struct Case {
        const char* name;
        LogReaderSettings settings;
        std::string text;
        const char *host, *url, *agent;
        int32_t status;
        int64_t bytes;
        time_t time;
    } cases[] = {
        {"common.log", common, "10.0.0.1 - bob [10/Oct/2000:13:55:36 -0700] \"GET /c.html HTTP/1.0\" 200 10\r\n",
         "10.0.0.1", "/c.html", "", 200, 10, kFrankTime},
        {"iis.log", iis,
         "#Software: Microsoft Internet Information Services 10.0\r\n#Fields: date time c-ip cs-uri-stem sc-status "
         "sc-bytes cs(User-Agent)\r\n2000-10-10 20:55:36 10.0.0.2 /i.asp 200 20 Mozilla/5.0+X\r\n",
         "10.0.0.2", "/i.asp", "Mozilla/5.0 X", 200, 20, kFrankTime},
        {"isa.log", automatic,
         "#Software: Microsoft Internet Security and Acceleration Server 2006\n#Fields:\tc-ip\tdate\ttime\tcs-uri\t"
         "sc-status\tc-agent\n10.0.0.3\t2000-10-10\t20:55:36\t/isa?q\t302\tA \"b\"\n",
         "10.0.0.3", "/isa", "A \"b\"", 302, 0, kFrankTime},
        {"tomcat.log", automatic,
         "#Software: Apache Tomcat/10.1\n#Fields: date time c-ip cs-uri sc-status cs(User-Agent)\n"
         "2000-10-10 20:55:36 10.0.0.4 /t.jsp 200 \"Tom cat\"\n",
         "10.0.0.4", "/t.jsp", "Tom cat", 200, 0, kFrankTime},
        {"s3.log", s3,
         "o b.example.com [10/Oct/2000:20:55:36 +0000] 10.0.0.5 - id op key \"GET /k HTTP/1.1\" 200 - 30 30 1 - \"-\" "
         "\"S3\"\n",
         "10.0.0.5", "/k", "S3", 200, 30, kFrankTime},
        {"elb.log", elb,
         "2000-10-10T20:55:36.000001Z lb 10.0.0.6:555 - 0 0 0 200 200 0 40 \"GET http://h.example/e HTTP/1.1\" "
         "\"E\"\n",
         "10.0.0.6", "/e", "E", 200, 40, kFrankTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir / c.name, c.text));
        const ReadResult r = ReadAll(dir / c.name, c.settings);
        ASSERT_EQ(r.hits.size(), 1u);
        const LogHit& h = r.hits[0];
        EXPECT_STREQ(h.host, c.host);
        EXPECT_STREQ(h.url, c.url);
        EXPECT_STREQ(h.agent, c.agent);
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.bytes, c.bytes);
        EXPECT_EQ(h.time, c.time);
    }
}

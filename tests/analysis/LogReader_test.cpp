/*
 * Writes logs into temporary directories and checks the hits, line counts, rejects and errors that
 * come back. Many of the tests write bytes to a file, plain or compressed, read it with ReadAll
 * and compare the ReadResult. Tests of state that ReadResult does not cover drive a CLogReader
 * themselves: they open it, call ReadNextHit until eof is set, and then ask about the held tail,
 * the rejects or the read error. Single lines go through LineParser without a file. The same three
 * sample lines serve as input in many places, so their expected values are kept in one shared
 * checker.
 */
#include "analysis/LogReader.h"
#include "platform/ByteSource.h"
#include "LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

using namespace logtest;
using nvltest::TempDir;
using nvltest::WriteFileBytes;

namespace {

// Puts the end after the last line too, so a text without a final line end has to be cut by hand,
// as the nofinal.log case does.
std::string Lines(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + end;
    return text;
}

// The lines are deliberately not in time order. In UTC they fall at 20:55:36, 14:00:00 and
// 23:00:01 on 10 October, so the earliest time belongs to the second line and the latest to the
// third. The third also has a host name instead of an address, and "-" for its byte count.
const std::vector<std::string> kThreeLines = {
    kFrankLine,
    "10.0.0.2 - - [10/Oct/2000:14:00:00 +0000] \"POST /form.php?x=1 HTTP/1.1\" 302 0 \"-\" \"curl/8\"",
    "host.example.com - - [11/Oct/2000:00:00:01 +0100] \"GET /b.html HTTP/1.1\" 404 - \"-\" \"agent\"",
};

// An ASSERT inside a helper leaves only the helper, so the calling test goes on after a failure
// here. The size check has to come first because the code below indexes three hits.
void ExpectThreeLines(const ReadResult& r)
{
    ASSERT_EQ(r.hits.size(), 3u);
    EXPECT_FALSE(r.readError);
    // Blank lines are not counted: the blank-lines.log case has several of them and must still
    // give 3.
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
    // The query is split from the URL at the question mark, which itself belongs to neither part.
    EXPECT_STREQ(b.query, "x=1");
    EXPECT_EQ(b.status, 302);
    EXPECT_EQ(b.bytes, 0);
    EXPECT_STREQ(b.referrer, "");
    const LogHit& c = r.hits[2];
    EXPECT_STREQ(c.host, "host.example.com");
    // A client given by name has no address, and 0 stands for that.
    EXPECT_EQ(c.clientIPv4, 0u);
    // 971222401 is 00:00:01 UTC on 11 October 2000. The line carries +0100, so its UTC time is one
    // hour earlier.
    EXPECT_EQ(c.time, 971222401 - 3600);
    // The first and last times are a minimum and a maximum, not the times of the first and last
    // lines read. Here the minimum comes from the second hit.
    EXPECT_EQ(r.first, 971186400);  // the second line
    EXPECT_EQ(r.last, 971222401 - 3600);
    EXPECT_EQ(r.lastPercent, 100);
}

} // namespace

TEST(LogReader, LineEndsAndCompressionsGiveTheSameHits)
{
    TempDir dir;
    const std::string lf = Lines(kThreeLines, "\n");
    // Each entry encodes the same three lines differently, so one checker fits all of them. The
    // multi files join two separately compressed streams, and a reader that stopped at the end of
    // the first stream would lose lines. LOG.GZ shows that the case of the extension does not
    // matter.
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
    // The folder entry comes first and the garbage member last. With no member named, the reader
    // has to pass over the folder and take a.log, and it must not run on into b.log.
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

// Compression is chosen by the end of the name: ".gz" in the middle must not send plain text to
// the decompressor.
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
    // Stops at least 200 bytes short of the chunk end, which leaves room for the sample line and
    // its padding.
    while (text.size() + filler.size() < CLogReader::kChunkSize - 200)
        text += filler;
    std::string line = kThreeLines[1];
    // Pads with spaces until text and line together are one byte short of a chunk, so the CR added
    // next takes the last byte and the LF opens the second chunk. Trailing spaces do not stop the
    // line from being a hit.
    while (text.size() + line.size() + 1 < CLogReader::kChunkSize)
        line += ' ';
    text += line + "\r\n" + kThreeLines[2] + "\r\n";
    ASSERT_EQ(text[CLogReader::kChunkSize - 1], '\r');
    ASSERT_EQ(text[CLogReader::kChunkSize], '\n');
    ASSERT_TRUE(WriteFileBytes(dir / "chunk.log", text));
    const ReadResult r = ReadAll(dir / "chunk.log");
    ASSERT_EQ(r.hits.size(), 2u);
    EXPECT_STREQ(r.hits[1].host, "host.example.com");
    // The fillers are comment lines, which count as lines but give no hits. If the reader took the
    // split CR and LF for two line ends, the hits would be the same, so the line count is checked
    // as well. The quotient equals the number of fillers only while kChunkSize - 200 is not a
    // multiple of the filler's 10 bytes, because the loop compares with "less than". The 2 stands
    // for the two real lines.
    EXPECT_EQ(r.lines, static_cast<int64_t>((CLogReader::kChunkSize - 200) / filler.size()) + 2);
}

TEST(LogReader, LineLongerThanTheLimitIsRejectedWholeOnEveryPath)
{
    // A line whose agent is padded so that the byte after the limit starts a
    // complete line of its own: read in pieces, the piece would count as a
    // forged hit of 1 GB. The whole line is rejected instead, in every
    // source and layout, and the lines around it stay hits.
    TempDir dir;
    const std::string ncsaHead = "1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET /a.html HTTP/1.0\" 200 100 \"-\" \"";
    const std::string ncsaForged =
        "6.6.6.6 - - [10/Oct/2000:13:55:37 +0000] \"GET /forged.html HTTP/1.0\" 200 1000000000 \"-\" \"x\"";
    const std::string w3cFields = "#Fields: date time c-ip cs-uri-stem sc-status sc-bytes cs(User-Agent)";
    const std::string w3cHead = "2000-10-10 13:55:36 1.2.3.4 /a.html 200 100 ";
    const std::string w3cForged = "2000-10-10 13:55:37 6.6.6.6 /forged.html 200 1000000000 x";
    // Fills with 'A' until head and padding make exactly kMaxLine bytes, so the forged text starts
    // at offset kMaxLine. The head has to be shorter than the limit, or the subtraction would wrap
    // around.
    auto forgedLine = [](const std::string& head, const std::string& forged, const std::string& tail) {
        return head + std::string(CLogReader::kMaxLine - head.size(), 'A') + forged + tail;
    };
    const std::string ncsaLong = forgedLine(ncsaHead, ncsaForged, "\"");
    const std::string w3cLong = forgedLine(w3cHead, w3cForged, "");
    // Proves the setup: a reader that cut lines at the limit would find the forged line right at
    // the start of its next piece.
    ASSERT_EQ(ncsaLong.compare(CLogReader::kMaxLine, ncsaForged.size(), ncsaForged), 0);
    const std::string ncsaGood = kThreeLines[1];
    const std::string w3cGood = "2000-10-10 14:00:00 10.0.0.2 /b.html 200 7 curl";
    // A line of exactly the limit is whole and no reject.
    const std::string ncsaFull = ncsaHead + std::string(CLogReader::kMaxLine - ncsaHead.size() - 1, 'B') + "\"";
    ASSERT_EQ(ncsaFull.size(), static_cast<size_t>(CLogReader::kMaxLine));

    struct Layout {
        const char* name;
        std::string text;  // good line, long line, good line
        size_t hits;
    } layouts[] = {
        {"ncsa lf", ncsaGood + "\n" + ncsaLong + "\n" + ncsaGood + "\n", 2},
        {"ncsa crlf", ncsaGood + "\r\n" + ncsaLong + "\r\n" + ncsaGood + "\r\n", 2},
        {"ncsa long line last, no line end", ncsaGood + "\n" + ncsaGood + "\n" + ncsaLong, 2},
        {"w3c", w3cFields + "\n" + w3cGood + "\n" + w3cLong + "\n" + w3cGood + "\n", 2},
        {"w3c cr", w3cFields + "\r" + w3cGood + "\r" + w3cLong + "\r" + w3cGood + "\r", 2},
    };
    for (const Layout& layout : layouts) {
        // The sources are built again for each layout, and their files overwrite those of the
        // layout before.
        struct Source {
            const char* name;
            std::string bytes;
        } sources[] = {
            {"log.txt", layout.text},
            {"log.gz", Gzip(layout.text)},
            {"log.bz2", Bzip2(layout.text)},
        };
        for (const Source& source : sources) {
            SCOPED_TRACE(std::string(layout.name) + " " + source.name);
            ASSERT_TRUE(WriteFileBytes(dir / source.name, source.bytes));
            const ReadResult r = ReadAll(dir / source.name);
            EXPECT_EQ(r.hits.size(), layout.hits);
            for (const LogHit& hit : r.hits) {
                EXPECT_STRNE(hit.url, "/forged.html");
                EXPECT_LT(hit.bytes, 1000000000);
            }
            EXPECT_EQ(r.rejects.tooLong, 1);
            // Directives have a counter of their own that Total() leaves out, so the W3C layouts
            // also give 1 despite their #Fields line.
            EXPECT_EQ(r.rejects.Total(), 1);
            // A text that starts with '#' has the #Fields line on top of its three data lines. The
            // long line counts as one line, not as one per piece.
            EXPECT_EQ(r.lines, layout.text[0] == '#' ? 4 : 3);
            EXPECT_FALSE(r.readError);
        }
        SCOPED_TRACE(std::string(layout.name) + " zip");
        WriteZip(dir / "log.zip", {{"a.log", layout.text}});
        const ReadResult r = ReadAll(dir / "log.zip");
        EXPECT_EQ(r.hits.size(), layout.hits);
        EXPECT_EQ(r.rejects.tooLong, 1);
    }

    // A line of exactly the limit, before a line end or at the very end, and
    // one whose CR falls on the limit, is read whole.
    const std::string full[] = {ncsaFull + "\n" + ncsaGood + "\n", ncsaGood + "\n" + ncsaFull,
                                ncsaFull + "\r\n" + ncsaGood + "\r\n"};
    for (const std::string& text : full) {
        ASSERT_TRUE(WriteFileBytes(dir / "full.log", text));
        const ReadResult r = ReadAll(dir / "full.log");
        EXPECT_EQ(r.hits.size(), 2u);
        EXPECT_EQ(r.lines, 2);
        EXPECT_EQ(r.rejects.Total(), 0);
    }

    // A long line spanning chunks: one line, one reject, and the next line
    // right after it.
    std::string huge = kThreeLines[0] + "\n" + std::string(CLogReader::kChunkSize + 5000, 'z') + "\r\n" +
                       kThreeLines[1] + "\n";
    ASSERT_TRUE(WriteFileBytes(dir / "huge.log", huge));
    const ReadResult r = ReadAll(dir / "huge.log");
    EXPECT_EQ(r.lines, 3);
    ASSERT_EQ(r.hits.size(), 2u);
    EXPECT_STREQ(r.hits[1].host, "10.0.0.2");
    EXPECT_EQ(r.rejects.tooLong, 1);

    // A long unterminated last line of a log being written is held back,
    // not rejected: the next run reads it whole.
    ASSERT_TRUE(WriteFileBytes(dir / "growing.log", kThreeLines[0] + "\n" + std::string(9000, 'q')));
    CLogReader reader(LogReaderSettings{}, true, 0, 0);
    reader.SetHoldUnterminatedTail(true);
    reader.Open(dir / "growing.log", "", 0);
    LogHit hit;
    int percent = 0;
    int64_t lines = 0;
    bool eof = false;
    while (!eof)
        reader.ReadNextHit(percent, lines, hit, eof);
    EXPECT_TRUE(reader.TailHeld());
    // The held tail is not counted, so a later run that resumes after this line count starts at
    // the tail and gets it whole.
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(reader.Rejects().Total(), 0);
}

TEST(LogReader, EmptyFileEndsAtOnce)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "empty.log", ""));
    const ReadResult r = ReadAll(dir / "empty.log");
    EXPECT_EQ(r.hits.size(), 0u);
    EXPECT_EQ(r.lines, 0);
    // No data was read, so the percentage stays 0 instead of jumping to 100 at the end.
    EXPECT_EQ(r.lastPercent, 0);
    EXPECT_FALSE(r.readError);
}

// A damaged file must not look like a short one. Hits from before the damage may still come out,
// so their number only has an upper bound, while the error flag has to be set.
TEST(LogReader, DamagedCompressedDataIsAReadErrorNotAnEnd)
{
    TempDir dir;
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += kThreeLines[i % 3] + "\n";
    const std::string gz = Gzip(many);
    const std::string bz = Bzip2(many);
    std::string corruptBz = bz;
    // Flips bits in the middle of the stream and keeps the length, so the damage has to be noticed
    // from the content and not from a missing end.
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
    // The member's text has to lie in the archive uncompressed, because the search below looks for
    // "frank" in the raw bytes.
    WriteZip(dir / "crc.zip", {{"access.log", text}}, true);
    std::string bytes = nvltest::ReadFileBytes(dir / "crc.zip");
    const size_t at = bytes.find("frank");
    ASSERT_NE(at, std::string::npos);
    // Changing one letter keeps the line valid and its length the same, so only the stored
    // checksum can reveal the change.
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
    // The flag is already set once the end is reached, before Close() throws with the message. The
    // message names the member although Open was given an empty member name.
    EXPECT_TRUE(reader.HasReadError());
    try {
        reader.Close();
        FAIL() << "no checksum error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid format of zipped file " + dir / "crc.zip" + "/access.log");
    }
}

// Only the reader's own end of the data ends a file quietly: anything else
// thrown while reading (memory, a fault) ends it as a read error with its
// cause, so the run stops naming the file instead of losing the rest.
TEST(LogReader, ExceptionWhileReadingIsAReadError)
{
    // Hands out its data on the first Read and calls fail on the next one. The byte count doubles
    // as the sign that the first Read has happened. The data has to fit into one buffer, since a
    // remainder would never be delivered, and fail has to throw, since otherwise the same data
    // would be copied again.
    struct ThrowingSource : ByteSource {
        std::string data;
        std::function<void()> fail;
        int64_t read = 0;
        int64_t Read(char* buffer, size_t size) override
        {
            if (read > 0)
                fail();
            const size_t n = std::min(size, data.size());
            std::memcpy(buffer, data.data(), n);
            read += static_cast<int64_t>(n);
            return static_cast<int64_t>(n);
        }
        int64_t Position() const override { return read; }
        bool Close() override { return true; }
    };
    struct Case {
        std::function<void()> fail;
        const char* cause;
    };
    // One case for each kind of exception: running out of memory gets a fixed text, a standard
    // exception passes on its what(), and a thrown int, which has no text to offer, gets a general
    // message.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "Not enough memory to read the log."},
        {[] { throw std::logic_error("broken state"); }, "broken state"},
        {[] { throw 7; }, "An unexpected error ended the reading."},
    };
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "access.log", Lines(kThreeLines, "\n") + "\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        CLogReader reader(LogReaderSettings{}, true, 0, 0);
        reader.Open(dir / "access.log", "", 0);
        auto source = std::make_unique<ThrowingSource>();
        source->data = kThreeLines[0] + "\n";
        source->fail = c.fail;
        // The swap has to come after Open and before the first ReadNextHit. The file on disk holds
        // three lines, so the single hit expected below shows that the data came from the
        // replacement.
        reader.ReplaceSource(std::move(source));
        LogHit hit;
        int percent = 0;
        int64_t lines = 0;
        bool eof = false;
        int hits = 0;
        while (!eof)
            hits += reader.ReadNextHit(percent, lines, hit, eof) ? 1 : 0;
        // The line read before the fault is still delivered: the error ends the reading but does
        // not take back earlier hits.
        EXPECT_EQ(hits, 1);
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(reader.HasReadError());
        EXPECT_EQ(reader.ReadErrorText(), c.cause);
        EXPECT_FALSE(reader.ReadNextHit(percent, lines, hit, eof));  // stays at its end
        EXPECT_TRUE(eof);
    }
}

TEST(LogReader, OpenFailuresGiveTheUsersMessages)
{
    TempDir dir;
    WriteZip(dir / "folders.zip", {{"a/", ""}, {"a/b/", ""}});
    WriteZip(dir / "one.zip", {{"x.log", "x\n"}});
    ASSERT_TRUE(WriteFileBytes(dir / "bad.zip", "this is no archive at all, just text"));
    // Each message names the file and, in a paragraph of its own, the cause.
    const std::string fifo = "\n\nIt is a named pipe (FIFO), not a regular file.";
    // Opening a FIFO for reading normally blocks until something writes to it, so a reader that
    // did not check the file type first would hang here. Each extension is tried because each
    // leads to a different way of opening.
    for (const char* name : {"fifo.log", "fifo.gz", "fifo.bz2", "fifo.zip"})
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    std::string cut = nvltest::ReadFileBytes(dir / "one.zip");
    // A zip archive ends with a directory record of at least 22 bytes. Cutting 10 bytes breaks
    // that record, so the file is no longer recognised as an archive.
    ASSERT_TRUE(WriteFileBytes(dir / "cut.zip", cut.substr(0, cut.size() - 10)));
    // When a member is asked for, the message puts its name after the archive's. X.log fails
    // against x.log because member names are compared with their case.
    struct Case {
        std::string path, member, message;
    } cases[] = {
        {dir / "missing.log", "", "Cannot open file " + dir / "missing.log" + "\n\nNo such file or directory."},
        {dir / "missing.gz", "", "Cannot open file " + dir / "missing.gz" + "\n\nNo such file or directory."},
        {dir / "missing.bz2", "", "Cannot open file " + dir / "missing.bz2" + "\n\nNo such file or directory."},
        {dir / "fifo.log", "", "Cannot open file " + dir / "fifo.log" + fifo},
        {dir / "fifo.gz", "", "Cannot open file " + dir / "fifo.gz" + fifo},
        {dir / "fifo.bz2", "", "Cannot open file " + dir / "fifo.bz2" + fifo},
        {dir / "fifo.zip", "", "Cannot open file " + dir / "fifo.zip" + fifo},
        {dir / "bad.zip", "", "Cannot open file " + dir / "bad.zip" + "\n\nNot a zip archive"},
        {dir / "cut.zip", "", "Cannot open file " + dir / "cut.zip" + "\n\nNot a zip archive"},
        {dir / "folders.zip", "", "Cannot read zipped file " + dir / "folders.zip" + "\nUnsupported format."},
        {dir / "one.zip", "X.log", "Cannot read zipped file " + dir / "one.zip" + "/X.log\nUnsupported format."},
    };
    // Copied into a vector because the case with the password is added only if libzip was built
    // with AES support.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A member that needs a password cannot be read.
    if (zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
        const std::string data = "1.2.3.4 - - [10/Oct/2000:13:55:36 +0000] \"GET / HTTP/1.1\" 200 1\n";
        int error = 0;
        zip_t* z = zip_open((dir / "locked.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so data has to live until then.
        const zip_int64_t index = zip_file_add(z, "a.log", zip_source_buffer(z, data.data(), data.size(), 0), 0);
        ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret"), 0);
        ASSERT_EQ(zip_close(z), 0);
        all.push_back({dir / "locked.zip", "", "Cannot read zipped file " + dir / "locked.zip" + "\nUnsupported format."});
    }
    for (const Case& c : all) {
        CLogReader reader(LogReaderSettings{}, true, 0, 0);
        try {
            reader.Open(c.path, c.member, 0);
            // ADD_FAILURE records the failure and goes on, so one file that opens by mistake does
            // not hide the remaining cases.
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
    // The smallest valid archive is just the 22-byte end record: a 4-byte signature and 18 zero
    // bytes that say it has no entries. The explicit length 4 fixes how much of the literal is
    // taken.
    ASSERT_TRUE(WriteFileBytes(dir / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    EXPECT_EQ(CountZipLogEntries(dir / "three.zip"), 3);
    EXPECT_EQ(CountZipLogEntries(dir / "folders.zip"), 0);
    EXPECT_EQ(CountZipLogEntries(dir / "empty.zip"), 0);
    // -1 keeps an archive that cannot be opened apart from one without log entries, which gives 0.
    EXPECT_EQ(CountZipLogEntries(dir / "missing.zip"), -1);
    // The old entry shows that the list is replaced and not added to. The names come in archive
    // order, not sorted, and without the folder.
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
    // The offset is subtracted from the UTC time, so a zone east of Greenwich has a negative
    // value: UTC+1 is -3600, which adds an hour.
    plusOne.timeZoneOffset = -3600;
    // The range is tested after the shift into the profile's zone, and both ends belong to it: a
    // range of a single second still accepts the hit at that second.
    LineParser zoned(plusOne, false, kFrankTime + 3600, kFrankTime + 3600);
    const LogHit* hit = zoned.Parse(kFrankLine);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->time, kFrankTime + 3600);
    EXPECT_EQ(hit->time % 86400, 21 * 3600 + 55 * 60 + 36);
}

// The last second accepted is 2147483647, which is 03:14:07 UTC on 19 January 2038. The huge year
// and the overlong zone check that numbers too big to calculate with are turned down instead of
// wrapping round into a valid time.
TEST(LogReader, TimesBeyondThe32BitRangeMakeTheLineMalformed)
{
    LineParser p;
    EXPECT_EQ(p.Parse("1.2.3.4 - - [10/Oct/2038:13:55:36 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
    // A rejected line must not move the time of the last hit, so it is still 0.
    EXPECT_EQ(p.reader.LastHitTime(), 0);
    EXPECT_EQ(p.Parse("1.2.3.4 - - [10/Oct/999999999:13:55:36 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
    EXPECT_EQ(p.Parse("1.2.3.4 - - [10/Oct/2000:13:55:36 +0000000000000000000000] \"GET / HTTP/1.0\" 200 5"),
              nullptr);
    ASSERT_NE(p.Parse("1.2.3.4 - - [19/Jan/2038:03:14:07 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
    // A profile far east moves the last representable second out of range.
    LogReaderSettings east;
    // One hour is added to 2147483647, so a line that was accepted above goes beyond the range.
    // The limit therefore applies to the shifted time as well.
    east.timeZoneOffset = -3600;
    LineParser e(east);
    EXPECT_EQ(e.Parse("1.2.3.4 - - [19/Jan/2038:03:14:07 +0000] \"GET / HTTP/1.0\" 200 5"), nullptr);
}

TEST(LogReader, FaultyLinesAreRejectedByReason)
{
    // Each log holds one good line and faulty ones; every faulty line is
    // counted once under its reason, and directives once as such.
    const std::string ncsa = "1.2.3.4 - - [10/Oct/2020:13:55:36 +0000] \"GET /a.html HTTP/1.0\" 200 ";
    const std::string w3c = "#Fields: date time c-ip cs-uri-stem sc-status sc-bytes\n";
    // Positional reject values run in the order too long, invalid field, time out of range. Byte
    // counts are accepted up to 2^50 = 1125899906842624, so in the first case one line is a hit
    // and four are invalid, the last of them too big for 64 bits. A small negative count such as
    // -5 gives a hit with 0 bytes, while the lowest 64-bit number is rejected.
    struct Case {
        const char* name;
        std::string text;
        int64_t hitBytes;  // bytes of the one hit
        LineRejects rejects;
    } cases[] = {
        {"bytes at the bound and beyond it",
         ncsa + "1125899906842624\n" + ncsa + "1125899906842625\n" + ncsa + "5000000000000000000\n" + ncsa +
             "9223372036854775807\n" + ncsa + "99999999999999999999999\n",
         int64_t{1} << 50, {0, 4, 0}},
        {"negative bytes count as none", ncsa + "-5\n" + ncsa + "-9223372036854775808\n", 0, {0, 1, 0}},
        {"w3c bytes", w3c + "2020-10-10 13:55:36 1.2.3.4 /a 200 7\n2020-10-10 13:55:37 1.2.3.4 /b 200 5000000000000000000\n",
         7, {.invalidField = 1, .directives = 1}},
        {"dates after 2038-01-19",
         ncsa + "3\n1.2.3.4 - - [10/Oct/2040:13:55:36 +0000] \"GET /b HTTP/1.0\" 200 3\n"
                "1.2.3.4 - - [19/Jan/2038:03:14:08 +0000] \"GET /c HTTP/1.0\" 200 3\n",
         3, {0, 0, 2}},
        {"w3c dates after 2038-01-19",
         w3c + "2020-10-10 13:55:36 1.2.3.4 /a 200 3\n2040-01-01 00:00:00 1.2.3.4 /b 200 3\n", 3,
         {.timeOutOfRange = 1, .directives = 1}},
        {"a status that is no number, a directive and a line without a client",
         "#Software: x\n" + ncsa + "3\n1.2.3.4 - - [10/Oct/2020:13:55:36 +0000] \"GET /a HTTP/1.0\" OK 3\n"
             "- - - [10/Oct/2020:13:55:36 +0000] \"GET /a HTTP/1.0\" 200 3\n",
         3, {.invalidField = 1, .noClient = 1, .directives = 1}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir / "access.log", c.text));
        const ReadResult r = ReadAll(dir / "access.log");
        ASSERT_EQ(r.hits.size(), 1u);
        EXPECT_EQ(r.hits[0].bytes, c.hitBytes);
        EXPECT_EQ(r.rejects, c.rejects);
        // The lines up to a resume line were counted before: none is
        // rejected again.
        EXPECT_EQ(ReadAll(dir / "access.log", {}, "", r.lines).rejects.Total(), 0);
    }
    // Reasons with a count of zero are left out, the noun follows the number, and no rejects at
    // all give an empty text.
    EXPECT_EQ(DescribeLineRejects({1, 2, 0}), "1 line too long, 2 lines with an invalid field");
    EXPECT_EQ(DescribeLineRejects({0, 0, 3}), "3 lines dated outside 1970 to 2038-01-19");
    EXPECT_EQ(DescribeLineRejects({}), "");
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
    // The settings hold only a pointer, so dns has to outlive the parser. It is declared first and
    // is therefore destroyed last.
    s.hostNames = &dns;
    LineParser p(s);
    p.reader.SetDefaultServerName("web1");
    const LogHit* hit = p.Parse("1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 -5");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->host, "client.example.net");
    EXPECT_EQ(hit->clientIPv4, 0x04030201u);
    EXPECT_EQ(hit->bytes, 0);
    // The line itself names no server, so the default that was set fills the gap.
    EXPECT_STREQ(hit->server, "web1");
    hit = p.Parse("1.2.3.x - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 5");
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->host, "1.2.3.x");
    // An address with its last part masked is kept as written for the host, while the number takes
    // the three octets that can be read and 0 for the fourth: 1, 2, 3, 0 gives 0x00030201.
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
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this
    // result shows which of the two the conversion uses. The other two bytes mean the same in
    // both.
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
    // Each text describes a request at the same moment, so the expected time is shared although
    // the formats write it differently. What a layout does not carry comes out empty or 0, such as
    // the agent in common.log and the bytes in isa.log and tomcat.log. In iis.log a plus sign in
    // the agent stands for a space, and in elb.log the client's port, the fraction of the second
    // and the host in the URL are dropped.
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

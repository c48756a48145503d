// Reading ahead on a thread of its own gives, line for line, what the reader
// gives read in turn: hits, counts, percentages, rejected lines, the end and
// where a later run resumes after the lines the analysis asks about.

#include "analysis/LogReadAhead.h"
#include "analysis/LogReader.h"
#include "LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What one line gave, in a form both ways of reading fill.
struct Taken {
    bool isHit = false, eof = false;
    int percent = 0;
    int64_t lines = 0;
    std::string url, agent, host;
    int32_t status = 0;
    int64_t bytes = 0;
    bool resumeTaken = false, resumeKnown = false;
    int64_t resumeOffset = -1;
    std::string resumeState;
    LineRejects rejects;
    bool operator==(const Taken&) const = default;
};

Taken Take(bool isHit, const LogHit& hit, bool eof, int percent, int64_t lines)
{
    Taken t;
    t.isHit = isHit;
    t.eof = eof;
    t.percent = percent;
    t.lines = lines;
    if (isHit) {
        t.url = hit.url;
        t.agent = hit.agent;
        t.host = hit.host;
        t.status = hit.status;
        t.bytes = hit.bytes;
    }
    return t;
}

void Open(CLogReader& reader, const std::string& path, int64_t resumeLine, int64_t offset)
{
    reader.SetHoldUnterminatedTail(true);
    reader.SetResumeOffset(offset, std::string());
    reader.Open(path, std::string(), resumeLine);
}

// The reader read in turn, asking for the resume point as the analysis
// does: after the first line, after every line that changed the percentage
// and at the end.
std::vector<Taken> ReadInTurn(const std::string& path, int64_t resumeLine, int64_t offset, LineRejects& rejects)
{
    CLogReader reader(LogReaderSettings{}, true, 0, 0);
    Open(reader, path, resumeLine, offset);
    std::vector<Taken> out;
    LogHit hit{};
    int lastPercent = -1;
    for (bool eof = false; !eof;) {
        int percent = 0;
        int64_t lines = 0;
        const bool isHit = reader.ReadNextHit(percent, lines, hit, eof);
        Taken t = Take(isHit, hit, eof, percent, lines);
        if (eof || percent != lastPercent) {
            t.resumeTaken = true;
            t.resumeKnown = reader.ResumePoint(std::max(lines, resumeLine), t.resumeOffset, t.resumeState);
        }
        lastPercent = percent;
        t.rejects = reader.Rejects();
        out.push_back(t);
    }
    rejects = reader.Rejects();
    return out;
}

std::vector<Taken> ReadAhead(const std::string& path, int64_t resumeLine, int64_t offset, LineRejects& rejects)
{
    CLogReader reader(LogReaderSettings{}, true, 0, 0);
    Open(reader, path, resumeLine, offset);
    std::vector<Taken> out;
    CLogReadAhead ahead(reader, resumeLine);
    for (bool eof = false; !eof;) {
        const CLogReadAhead::Line& line = ahead.Next();
        Taken t = Take(line.isHit, line.hit, line.eof, line.percent, line.lines);
        t.resumeTaken = line.resumeTaken;
        if (t.resumeTaken) {
            t.resumeKnown = line.resumeKnown;
            t.resumeOffset = line.resumeKnown ? line.resumeOffset : -1;
            t.resumeState = line.resumeKnown ? line.resumeState : std::string();
        }
        t.rejects = line.rejects;
        eof = line.eof;
        out.push_back(t);
    }
    ahead.Stop();
    rejects = reader.Rejects();
    return out;
}

std::string Line(int i)
{
    return "10.0." + std::to_string(i % 200) + ".1 - - [10/Oct/2000:13:" + std::to_string(10 + i % 50) +
           ":00 +0000] \"GET /page" + std::to_string(i % 700) + ".html HTTP/1.1\" 200 " + std::to_string(i) +
           " \"-\" \"agent " + std::to_string(i % 90) + "\"";
}

} // namespace

TEST(LogReadAhead, GivesLineForLineWhatTheReaderGivesInTurn)
{
    nvltest::TempDir dir;
    // Over a megabyte, so that the percentage changes with several chunks,
    // with faulty lines, both line ends, an overlong line and an unfinished
    // last line (held: the file was written just now).
    std::string text;
    for (int i = 0; i < 12000; ++i) {
        if (i == 100)
            text += "10.1.1.1 - - [10/Oct/2000:13:00:00 +0000] \"GET /" + std::string(9000, 'a') + " HTTP/1.1\" 200 5\n";
        if (i == 5000)
            text += "10.1.1.2 - - [10/Oct/2000:13:00:00 +0000] \"GET /x HTTP/1.1\" 2x0 5\r\n\r\n";
        text += Line(i) + (i % 7 == 0 ? "\r\n" : "\n");
    }
    const std::string partial = "10.1.1.9 - - [10/Oct/2000:13:00:00 +0000] \"GET /unfinished";
    const std::string plain = dir / "access.log";
    const std::string packed = dir / "access.log.gz";
    ASSERT_TRUE(nvltest::WriteFileBytes(plain, text + partial));
    ASSERT_TRUE(nvltest::WriteFileBytes(packed, logtest::Gzip(text)));
    // Where the line after line 4000 starts, for a run that resumes there.
    std::size_t at = 0;
    for (int i = 0; i < 4001; ++i)
        at = text.find('\n', at) + 1;
    const struct {
        const char* name;
        std::string path;
        int64_t resumeLine;
        int64_t offset;
    } cases[] = {
        {"plain", plain, 0, -1},
        {"plain, on from line 4001", plain, 4001, -1},
        {"plain, on from the offset of line 4001", plain, 4001, static_cast<int64_t>(at)},
        {"gzip", packed, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineRejects inTurnRejects, aheadRejects;
        const std::vector<Taken> inTurn = ReadInTurn(c.path, c.resumeLine, c.offset, inTurnRejects);
        const std::vector<Taken> ahead = ReadAhead(c.path, c.resumeLine, c.offset, aheadRejects);
        ASSERT_EQ(ahead.size(), inTurn.size());
        for (std::size_t i = 0; i < inTurn.size(); ++i)
            ASSERT_TRUE(ahead[i] == inTurn[i]) << "line " << i;
        EXPECT_EQ(aheadRejects, inTurnRejects);
        EXPECT_GT(inTurnRejects.Total(), 0);
        // Resume points were taken at several lines, and known: for a packed
        // log they lie in its unpacked data.
        const auto taken = std::count_if(inTurn.begin(), inTurn.end(), [](const Taken& t) { return t.resumeTaken; });
        EXPECT_GT(taken, 3);
        const auto known = std::count_if(inTurn.begin(), inTurn.end(), [](const Taken& t) { return t.resumeKnown; });
        EXPECT_GT(known, 0);
    }
}

TEST(LogReadAhead, StoppedEarlyLeavesTheReaderToTheCaller)
{
    nvltest::TempDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += Line(i) + "\n";
    const std::string path = dir / "access.log";
    ASSERT_TRUE(nvltest::WriteFileBytes(path, text));
    CLogReader reader(LogReaderSettings{}, true, 0, 0);
    reader.Open(path, std::string(), 0);
    {
        CLogReadAhead ahead(reader, 0);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ahead.Next().lines, i + 1);
        ahead.Stop();
    }
    // The reader is at some line after the tenth, and reads on from there.
    LogHit hit{};
    int percent = 0;
    int64_t lines = 0;
    bool eof = false;
    reader.ReadNextHit(percent, lines, hit, eof);
    EXPECT_GT(lines, 10);
    EXPECT_FALSE(eof);
}

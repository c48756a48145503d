// A NUL byte never ends a line of a log: a field that holds one and then a
// whole log line of its own cannot forge a second hit, whether the log is
// plain or compressed and whether it is read in turn or on a thread ahead.

#include "analysis/LogReadAhead.h"
#include "analysis/LogReader.h"
#include "LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace logtest;

namespace {

std::string Line(const std::string& host, const std::string& url, const std::string& agent)
{
    return host + " - - [10/Oct/2000:13:55:36 -0700] \"GET " + url + " HTTP/1.0\" 200 5 \"-\" \"" + agent + "\"";
}

struct Read {
    std::vector<std::string> urls;
    int64_t lines = 0;
    LineRejects rejects;
};

Read ReadLog(const std::string& path, bool ahead)
{
    Read r;
    CLogReader reader(LogReaderSettings{}, true, 0, 0);
    reader.Open(path, "", 0);
    if (ahead) {
        CLogReadAhead readAhead(reader, 0);
        for (bool eof = false; !eof;) {
            const CLogReadAhead::Line& line = readAhead.Next();
            if (line.isHit)
                r.urls.emplace_back(line.hit.url);
            r.lines = line.lines;
            eof = line.eof;
        }
        readAhead.Stop();
    } else {
        auto hit = std::make_unique<LogHit>();
        for (bool eof = false; !eof;) {
            int percent = 0;
            if (reader.ReadNextHit(percent, r.lines, *hit, eof))
                r.urls.emplace_back(hit->url);
        }
    }
    r.rejects = reader.Rejects();
    reader.Close();
    return r;
}

} // namespace

TEST(LogNulByte, NeverEndsALine)
{
    nvltest::TempDir folder;
    const std::string forged = Line("6.6.6.6", "/forged.html", "F");
    // A line whose agent holds a NUL and then a whole line; a line whose
    // URL does; and a run of NULs that a crash left before the next line.
    const std::string log = Line("1.1.1.1", "/first.html", "A") + "\n" +
                            Line("2.2.2.2", "/agent.html", std::string("X\0", 2) + forged) + "\n" +
                            Line("3.3.3.3", std::string("/url\0", 5) + forged, "B") + "\n" +
                            std::string(300, '\0') + Line("4.4.4.4", "/after-crash.html", "C") + "\n" +
                            std::string(5, '\0') + "\n" + Line("5.5.5.5", "/last.html", "D") + "\n";
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        bool ahead;
    } cases[] = {
        {"plain", "a.log", log, false},
        {"gzip", "a.log.gz", Gzip(log), false},
        {"bzip2", "a.log.bz2", Bzip2(log), false},
        {"plain read ahead", "a.log", log, true},
        {"gzip read ahead", "a.log.gz", Gzip(log), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.file;
        ASSERT_TRUE(nvltest::WriteFileBytes(path, c.bytes));
        const Read r = ReadLog(path, c.ahead);
        EXPECT_EQ(r.urls, (std::vector<std::string>{"/first.html", "/after-crash.html", "/last.html"}));
        // The two lines holding a NUL are rejected; a line of NULs alone is
        // an empty line.
        EXPECT_EQ(r.lines, 5);
        EXPECT_EQ(r.rejects.nulByte, 2);
        EXPECT_EQ(r.rejects.Total(), 2);
    }
}

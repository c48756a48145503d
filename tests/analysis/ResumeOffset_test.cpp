// Resuming a grown plain log at the byte offset where its counted lines end:
// the reader must give exactly the hits that skipping the counted lines one
// by one gives, fall back to that walk whenever the offset does not check
// out, and an analysis of a grown log must not read its old lines again.

#include "analysis/AnalyzedLogs.h"
#include "analysis/Analyzer.h"
#include "processors/AnalysisCache.h"
#include "processors/ProcessorSet.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The parts of a hit that the layouts decide.
std::string Describe(const LogHit& hit)
{
    char text[64];
    std::snprintf(text, sizeof text, " %lld %d %lld", static_cast<long long>(hit.time), hit.status,
                  static_cast<long long>(hit.bytes));
    return std::string(hit.host) + " " + hit.method + " " + hit.url + " " + hit.user + " " + hit.agent + text;
}

struct Point {
    int64_t lines = 0;
    int64_t offset = -1;
    std::string state;

    bool operator==(const Point&) const = default;
};

struct Reading {
    std::vector<std::string> hits;
    std::vector<int64_t> hitLines;  // line count after each hit's line
    std::vector<Point> points;      // every resume point the reader gave
    bool resumedAtOffset = false;
    int64_t lines = 0;
};

// Reads a log from a resume line (and offset), collecting its hits and,
// after every line, the resume point of the count after it and of the count
// before it.
Reading Read(const LogReaderSettings& settings, const std::string& path, int64_t resumeLine,
             int64_t offset = -1, const std::string& state = {})
{
    Reading r;
    CLogReader reader(settings, true, 0, 0);
    reader.SetResumeOffset(offset, state);
    reader.Open(path, "", resumeLine);
    r.resumedAtOffset = reader.ResumedAtOffset();
    LogHit hit;
    int percent = 0;
    bool eof = false;
    int64_t before = r.lines;
    Point last{reader.LineCount(), -1, {}};
    if (!reader.ResumePoint(last.lines, last.offset, last.state))
        last.offset = -1;
    while (!eof) {
        before = reader.LineCount();
        const bool isHit = reader.ReadNextHit(percent, r.lines, hit, eof);
        if (isHit) {
            r.hits.push_back(Describe(hit));
            r.hitLines.push_back(r.lines);
            // A hit waiting for its turn (the load-balanced reading) resumes
            // before its own line: that point is still known.
            Point previous{before, -1, {}};
            EXPECT_EQ(reader.ResumePoint(before, previous.offset, previous.state), last.lines == before && last.offset > 0)
                << "line " << r.lines;
            if (last.lines == before && last.offset > 0) {
                EXPECT_EQ(previous.offset, last.offset);
                EXPECT_EQ(previous.state, last.state);
            }
        }
        Point p{r.lines, -1, {}};
        if (!eof && reader.ResumePoint(r.lines, p.offset, p.state)) {
            r.points.push_back(p);
            last = p;
        } else if (!eof) {
            last = Point{r.lines, -1, {}};
        }
    }
    reader.Close();
    return r;
}

// The hits of a complete reading after the first `lines` lines.
std::vector<std::string> HitsAfter(const Reading& whole, int64_t lines)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < whole.hits.size(); ++i)
        if (whole.hitLines[i] > lines)
            out.push_back(whole.hits[i]);
    return out;
}

LogReaderSettings Format(int format)
{
    LogReaderSettings s;
    s.format = format;
    return s;
}

std::string Ncsa(int i, const char* end = "\n")
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "10.0.%d.%d - user%d [12/Dec/2026:10:%02d:%02d +0000] \"GET /page%d.html HTTP/1.1\" 200 %d \"-\" "
                  "\"UA %d\"%s",
                  i / 250, i % 250 + 1, i % 7, (i / 60) % 60, i % 60, i, 100 + i, i % 5, end);
    return text;
}

std::string NcsaLines(int from, int to, const char* end = "\n")
{
    std::string s;
    for (int i = from; i < to; ++i)
        s += Ncsa(i, end);
    return s;
}

std::string W3C(int i, bool secondLayout)
{
    char text[200];
    if (secondLayout)
        std::snprintf(text, sizeof text, "2026-12-12 11:%02d:%02d /second%d.html 10.1.0.%d 404 %d POST\n",
                      (i / 60) % 60, i % 60, i, i % 250 + 1, 300 + i);
    else
        std::snprintf(text, sizeof text, "2026-12-12 10:%02d:%02d 10.0.0.%d GET /first%d.html 200 %d\n",
                      (i / 60) % 60, i % 60, i % 250 + 1, i, 200 + i);
    return text;
}

const char* const kFirstFields = "#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes\n";
const char* const kSecondFields = "#Fields: date time cs-uri-stem c-ip sc-status sc-bytes cs-method\n";

std::string W3CLog(int firstLines, int secondLines)
{
    std::string s = "#Software: Microsoft Internet Information Services 10.0\n#Version: 1.0\n";
    s += kFirstFields;
    for (int i = 0; i < firstLines; ++i)
        s += W3C(i, false);
    s += kSecondFields;
    for (int i = 0; i < secondLines; ++i)
        s += W3C(i, true);
    return s;
}

std::string IsaLog()
{
    // ISA/TMG logs separate their fields by tabs only; the agent holds blanks.
    std::string s = "#Software: Microsoft Internet Security and Acceleration Server 2006\n";
    s += "#Fields: c-ip\tcs-username\tc-agent\tdate\ttime\tcs-uri\tsc-status\n";
    for (int i = 0; i < 20; ++i)
        s += "10.2.0." + std::to_string(i + 1) + "\tanonymous\tMozilla 5.0 (X" + std::to_string(i) +
             ")\t2026-12-12\t10:00:" + (i < 10 ? "0" : "") + std::to_string(i) + "\t/isa" + std::to_string(i) +
             "\t200\n";
    return s;
}

TEST(ResumeOffset, EveryResumePointGivesTheHitsOfTheLineWalk)
{
    // A line longer than the reader's limit is one rejected line: a point
    // follows it, none lies inside it.
    const std::string longLine = "10.9.9.9 - - [12/Dec/2026:10:00:00 +0000] \"GET /" + std::string(20000, 'L') +
                                 " HTTP/1.1\" 200 1 \"-\" \"UA\"\n";
    struct Case {
        const char* name;
        LogReaderSettings settings;
        std::string text;
        size_t pointsAtLeast;  // resume points the complete reading gives
    };
    const Case cases[] = {
        {"LF lines, empty lines and a byte-order mark", Format(0),
         "\xEF\xBB\xBF" + NcsaLines(0, 5) + "\n\n" + NcsaLines(5, 10) + "\n", 10},
        {"CR LF lines", Format(0), NcsaLines(0, 10, "\r\n"), 10},
        {"CR lines", Format(0), NcsaLines(0, 10, "\r"), 10},
        {"a line longer than the length limit", Format(0), NcsaLines(0, 3) + longLine + NcsaLines(3, 6), 6},
        {"an unterminated last line", Format(1), NcsaLines(0, 5) + Ncsa(5, ""), 5},
        {"W3C with a changed layout", Format(2), W3CLog(6, 6), 15},
        {"automatic layout that becomes W3C", Format(0), NcsaLines(0, 4) + W3CLog(4, 4), 15},
        {"ISA/TMG directives", Format(0), IsaLog(), 20},
        {"Tomcat quoting", Format(2),
         "#Software: Apache Tomcat\n#Fields: date time c-ip cs-uri-stem sc-status cs(User-Agent)\n"
         "2026-12-12 10:00:01 10.0.0.1 /t1 200 'Agent one'\n2026-12-12 10:00:02 10.0.0.2 /t2 200 'Agent two'\n",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nvltest::TempDir dir;
        const std::string path = dir / "access.log";
        ASSERT_TRUE(nvltest::WriteFileBytes(path, c.text));
        const Reading whole = Read(c.settings, path, 0);
        ASSERT_FALSE(whole.hits.empty());
        EXPECT_GE(whole.points.size(), c.pointsAtLeast);
        for (const Point& p : whole.points) {
            SCOPED_TRACE("resume after line " + std::to_string(p.lines));
            ASSERT_GT(p.offset, 0);
            ASSERT_LE(p.offset, static_cast<int64_t>(c.text.size()));
            const char before = c.text[static_cast<size_t>(p.offset - 1)];
            EXPECT_TRUE(before == '\n' || before == '\r') << "a point follows a line end";
            const Reading resumed = Read(c.settings, path, p.lines, p.offset, p.state);
            EXPECT_TRUE(resumed.resumedAtOffset);
            EXPECT_EQ(resumed.hits, HitsAfter(whole, p.lines));
            EXPECT_EQ(resumed.lines, whole.lines);
            const Reading walked = Read(c.settings, path, p.lines);
            EXPECT_FALSE(walked.resumedAtOffset);
            EXPECT_EQ(resumed.hits, walked.hits);
        }
    }
}

TEST(ResumeOffset, ACarriageReturnEndingAChunk)
{
    // The CR of a CR LF line end is the last byte of the first chunk; the
    // point after that line lies between CR and LF, and the LF must not
    // come back as a line.
    std::string text;
    int i = 0;
    while (text.size() < static_cast<size_t>(CLogReader::kChunkSize) - 400)
        text += Ncsa(i++, "\r\n");
    std::string last = Ncsa(i++, "\r\n");
    const size_t pad = CLogReader::kChunkSize - text.size() - last.size() + 1;
    last.insert(last.find(" HTTP"), std::string(pad, 'p'));
    text += last;
    ASSERT_EQ(text[CLogReader::kChunkSize - 1], '\r');
    ASSERT_EQ(text[CLogReader::kChunkSize], '\n');
    text += NcsaLines(i, i + 5, "\r\n");
    nvltest::TempDir dir;
    const std::string path = dir / "access.log";
    ASSERT_TRUE(nvltest::WriteFileBytes(path, text));
    const Reading whole = Read(Format(0), path, 0);
    bool between = false;
    for (const Point& p : whole.points) {
        if (p.lines + 6 < whole.lines)
            continue;
        between = between || p.offset == CLogReader::kChunkSize;
        const Reading resumed = Read(Format(0), path, p.lines, p.offset, p.state);
        EXPECT_TRUE(resumed.resumedAtOffset);
        EXPECT_EQ(resumed.hits, HitsAfter(whole, p.lines)) << p.lines;
        EXPECT_EQ(resumed.lines, whole.lines);
    }
    EXPECT_TRUE(between);
}

TEST(ResumeOffset, OffsetsThatDoNotCheckOutFallBackToTheLineWalk)
{
    nvltest::TempDir dir;
    const std::string text = NcsaLines(0, 10);
    const std::string path = dir / "access.log";
    ASSERT_TRUE(nvltest::WriteFileBytes(path, text));
    const int64_t lines = 6;
    const int64_t offset = static_cast<int64_t>(NcsaLines(0, 6).size());
    std::string w3cState;
    {
        const std::string w3c = dir / "w3c.log";
        ASSERT_TRUE(nvltest::WriteFileBytes(w3c, W3CLog(2, 2)));
        const Reading r = Read(Format(2), w3c, 0);
        ASSERT_FALSE(r.points.empty());
        w3cState = r.points.back().state;
        ASSERT_FALSE(w3cState.empty());
    }
    std::string otherVersion = w3cState;
    otherVersion[0] = 2;
    struct Case {
        const char* name;
        std::string file;  // written with `content`
        std::string content;
        LogReaderSettings settings;
        int64_t resumeLine;
        int64_t offset;
        std::string state;
    } cases[] = {
        {"offset past the end of a log cut short", "short.log", NcsaLines(0, 5), Format(0), lines, offset, ""},
        {"offset inside a line", "access.log", text, Format(0), lines, offset + 5, ""},
        {"offset of a log rewritten with longer lines", "rewritten.log",
         NcsaLines(0, 6, "   \n") + NcsaLines(6, 10), Format(0), lines, offset, ""},
        {"reader state of another version", "access.log", text, Format(0), lines, offset, otherVersion},
        {"W3C state for a format string's layout", "access.log", text, Format(1), lines, offset, w3cState},
        {"state cut short", "access.log", text, Format(0), lines, offset, w3cState.substr(0, w3cState.size() - 1)},
        {"no resume line", "access.log", text, Format(0), 0, offset, ""},
        {"gzip log", "access.log.gz", logtest::Gzip(text), Format(0), lines, offset, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.file;
        ASSERT_TRUE(nvltest::WriteFileBytes(file, c.content));
        const Reading walked = Read(c.settings, file, c.resumeLine);
        const Reading r = Read(c.settings, file, c.resumeLine, c.offset, c.state);
        EXPECT_FALSE(r.resumedAtOffset);
        EXPECT_EQ(r.hits, walked.hits);
        EXPECT_EQ(r.lines, walked.lines);
        if (c.file.ends_with(".gz")) {
            // A packed log is never entered at an offset, but its points are
            // those of its unpacked data, by which it is known later.
            const std::string unpacked = dir / "unpacked.log";
            ASSERT_TRUE(nvltest::WriteFileBytes(unpacked, text));
            EXPECT_EQ(r.points, Read(c.settings, unpacked, c.resumeLine).points);
            EXPECT_FALSE(r.points.empty());
        }
    }
}

// ------------------------------------------------------------ whole runs

// Records every hit it is given.
class HitRecorder : public CDataProcessor {
public:
    HitRecorder(CAnalyzerMemoryManager* arena, std::vector<std::string>* seen)
        : CDataProcessor(false, false, arena), m_seen(seen)
    {
        m_flags = kProcessHits | kProcessVisits;
    }
    void ProcessHit(PackedHitRecord hit) override
    {
        m_seen->push_back(std::string(hit.Url()) + " " + std::to_string(hit.Status()) + " " +
                          std::to_string(hit.Bytes()));
    }
    int32_t GetReportItemCount() const override { return 1; }
    CacheResult SaveToCache(CAnalysisCache*) override { return CacheResult::Done(); }

private:
    std::vector<std::string>* m_seen;
};

class ResumeRun : public ::testing::Test {
protected:
    nvltest::TempDir logs, data;
    std::vector<std::string> seen;
    BasicAnalyzerEnvironment env;

    void SetUp() override
    {
        env.cachePath = data / "AnalysisCache/test.db";
        env.makeProcessorSets = [this](bool singleList) {
            std::vector<std::unique_ptr<CProcessorSet>> sets;
            auto set = std::make_unique<CProcessorSet>(singleList);
            set->AddMember(std::make_unique<HitRecorder>(set->GetMemoryManager(), &seen));
            sets.push_back(std::move(set));
            return sets;
        };
    }

    std::vector<std::string> Run()
    {
        seen.clear();
        CAnalyzer analyzer(&env, AnalyzerSettings{});
        analyzer.Run();
        std::string error, title, help;
        analyzer.GetError(error, title, help);
        EXPECT_EQ(error, "");
        return seen;
    }

    AnalyzedLogFields Entry(const std::string& path)
    {
        CAnalysisCache cache;
        AnalyzedLogList list;
        AnalyzedLogFields fields;
        EXPECT_TRUE(cache.Open(env.cachePath, 2));
        EXPECT_TRUE(LoadAnalyzedLogList(list, cache));
        EXPECT_TRUE(cache.Close());
        EXPECT_TRUE(GetAnalyzedLogEntry(list, path.c_str(), fields)) << path;
        return fields;
    }

    // The hits of one run over a fresh cache.
    std::vector<std::string> RunFresh()
    {
        const std::string kept = env.cachePath;
        env.cachePath = data / "AnalysisCache/fresh.db";
        std::vector<std::string> hits = Run();
        env.cachePath = kept;
        return hits;
    }
};

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the lines between the log's fingerprinted start and `end` (an
// offset just after a line end) by as many bytes of other lines, each a hit
// of /garbage: a run that read the old part again would count them.
void Scramble(const std::string& path, int64_t end, const std::function<std::string(const std::string&)>& line)
{
    std::string text = ReadAll(path);
    const size_t start = text.find('\n', 2048) + 1;
    // The lines just before the offset stay: they show the run that the log
    // is still the one it read on from there.
    ASSERT_GT(static_cast<size_t>(end), start + kResumeCheckBytes);
    end = static_cast<int64_t>(text.rfind('\n', static_cast<size_t>(end) - kResumeCheckBytes - 1) + 1);
    ASSERT_GT(static_cast<size_t>(end), start);
    size_t left = static_cast<size_t>(end) - start;
    const size_t base = line("").size();
    ASSERT_GE(left, base);
    std::string garbage;
    while (left >= 3 * base) {
        garbage += line("");
        left -= base;
    }
    garbage += line(std::string(left - base, 'x'));
    ASSERT_EQ(garbage.size(), static_cast<size_t>(end) - start);
    ASSERT_EQ(garbage.back(), '\n');
    text.replace(start, garbage.size(), garbage);
    ASSERT_TRUE(nvltest::WriteFileBytes(path, text));
}

std::string NcsaGarbage(const std::string& pad)
{
    return "10.6.6.6 - - [12/Dec/2026:09:00:00 +0000] \"GET /garbage" + pad + " HTTP/1.1\" 200 1 \"-\" \"UA\"\n";
}

std::string W3CGarbage(const std::string& pad)
{
    return "2026-12-12 09:00:00 10.6.6.6 GET /garbage" + pad + " 200 1\n";
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ResumeRun, AGrownLogIsReadOnFromItsOffsetOnly)
{
    std::string w3cAppended;
    for (int i = 80; i < 110; ++i)
        w3cAppended += W3C(i, true);
    struct Case {
        const char* name;
        const char* file;
        int format;
        std::string first, appended;
        std::function<std::string(const std::string&)> garbage;
    };
    const Case cases[] = {
        {"plain NCSA log", "ncsa", 0, NcsaLines(0, 200), NcsaLines(200, 230), NcsaGarbage},
        // The second layout stands in the part that is scrambled: only the
        // state stored with the offset can parse the new lines.
        {"W3C log whose layout changed in the old part", "w3c", 2, W3CLog(40, 80), w3cAppended, W3CGarbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = logs / (std::string(c.file) + ".log");
        const std::string& appended = c.appended;
        env.logPathText = path;
        env.readerSettings = Format(c.format);
        env.cachePath = data / (std::string(c.file) + ".db");
        ASSERT_TRUE(nvltest::WriteFileBytes(path, c.first + appended));
        const std::vector<std::string> single = RunFresh();

        ASSERT_TRUE(nvltest::WriteFileBytes(path, c.first));
        const std::vector<std::string> first = Run();
        const AnalyzedLogFields entry = Entry(path);
        EXPECT_EQ(entry.resumeOffset, static_cast<int64_t>(c.first.size()));
        EXPECT_EQ(entry.readerState.empty(), c.format == 0);
        Append(path, appended);
        const std::vector<std::string> second = Run();
        EXPECT_EQ(Concat(first, second), single) << "two runs count what one run over the whole log counts";
        EXPECT_EQ(Entry(path).resumeOffset, static_cast<int64_t>(c.first.size() + appended.size()));

        // Again, with the old lines scrambled: the second run counts the new
        // lines only, so it did not read the old ones.
        ASSERT_TRUE(nvltest::WriteFileBytes(path, c.first));
        env.cachePath = data / (std::string(c.file) + "-scrambled.db");
        EXPECT_EQ(Run(), first);
        Scramble(path, Entry(path).resumeOffset, c.garbage);
        Append(path, appended);
        EXPECT_EQ(Concat(first, Run()), single);
    }
}

TEST_F(ResumeRun, LoadBalancedLogsAreReadOnFromTheirOffsets)
{
    const std::string a = logs / "a.log", b = logs / "b.log";
    env.loadBalancedLogs = true;
    env.logPathText = a + '\x01' + b;
    ASSERT_TRUE(nvltest::WriteFileBytes(a, NcsaLines(0, 200) + NcsaLines(400, 420)));
    ASSERT_TRUE(nvltest::WriteFileBytes(b, NcsaLines(200, 400) + NcsaLines(420, 440)));
    const std::vector<std::string> single = RunFresh();

    ASSERT_TRUE(nvltest::WriteFileBytes(a, NcsaLines(0, 200)));
    ASSERT_TRUE(nvltest::WriteFileBytes(b, NcsaLines(200, 400)));
    const std::vector<std::string> first = Run();
    for (const std::string& path : {a, b}) {
        const int64_t offset = Entry(path).resumeOffset;
        EXPECT_EQ(offset, static_cast<int64_t>(ReadAll(path).size()));
        Scramble(path, offset, NcsaGarbage);
    }
    Append(a, NcsaLines(400, 420));
    Append(b, NcsaLines(420, 440));
    EXPECT_EQ(Concat(first, Run()), single);
}

TEST_F(ResumeRun, AnOlderCacheWithoutOffsetsResumesByLine)
{
    const std::string path = logs / "access.log";
    env.logPathText = path;
    ASSERT_TRUE(nvltest::WriteFileBytes(path, NcsaLines(0, 100) + NcsaLines(100, 120)));
    const std::vector<std::string> single = RunFresh();
    ASSERT_TRUE(nvltest::WriteFileBytes(path, NcsaLines(0, 100)));
    const std::vector<std::string> first = Run();
    {
        // The list as an older version stored it: 76 bytes after each name.
        CAnalysisCache cache;
        AnalyzedLogList list;
        ASSERT_TRUE(cache.Open(env.cachePath, 1));
        ASSERT_TRUE(LoadAnalyzedLogList(list, cache));
        for (AnalyzedLogEntry* e = list.First(); e; e = e->next) {
            e->resumeOffset = -1;
            e->head.clear();
        }
        ASSERT_TRUE(SaveAnalyzedLogList(list, cache));
        ASSERT_TRUE(cache.Close());
        ASSERT_TRUE(cache.Open(env.cachePath, 2));
        const std::string stream = cache.FindFirstNumberedStream({kAnalyzedLogListKey});
        ASSERT_TRUE(cache.OpenStream(stream, false));
        uint32_t length = 0;
        ASSERT_NE(cache.ReadRecord(length), nullptr);
        EXPECT_EQ(length, path.size() + 1 + 76);
        ASSERT_TRUE(cache.Close());
    }
    Append(path, NcsaLines(100, 120));
    EXPECT_EQ(Concat(first, Run()), single);
    // The run that resumed by line stores the offset for the next one.
    EXPECT_EQ(Entry(path).resumeOffset, static_cast<int64_t>(ReadAll(path).size()));
}

TEST_F(ResumeRun, CutShortAndRotatedLogs)
{
    const std::string path = logs / "access.log";
    env.logPathText = path;
    ASSERT_TRUE(nvltest::WriteFileBytes(path, NcsaLines(0, 100)));
    Run();

    // Cut short by three lines: the offset lies past the end, so the log is
    // read whole and its lines judged by their times: all were counted, and
    // the three cut away stay counted. Lines appended then are counted once.
    ASSERT_TRUE(nvltest::WriteFileBytes(path, NcsaLines(0, 97)));
    EXPECT_EQ(Run(), std::vector<std::string>{});
    EXPECT_EQ(Entry(path).resumeLine, 97);
    EXPECT_EQ(Entry(path).resumeOffset, static_cast<int64_t>(NcsaLines(0, 97).size()));
    Append(path, NcsaLines(300, 302));
    EXPECT_EQ(Run(), (std::vector<std::string>{"/page300.html 200 400", "/page301.html 200 401"}));

    // Rotated: a new log of other first lines under the same name, longer
    // than the old one. It is read as a new log, every line counted.
    ASSERT_TRUE(nvltest::WriteFileBytes(path, NcsaLines(500, 650)));
    const std::vector<std::string> rotated = Run();
    EXPECT_EQ(rotated.size(), 150u);
    EXPECT_EQ(rotated, RunFresh());
}

} // namespace

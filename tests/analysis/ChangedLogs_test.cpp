// Logs changed between runs in every way a server, logrotate or a person
// changes them: cut back and written on, edited, emptied and given their
// lines back, rotated, deleted, packed. After every sequence the cache holds
// each line present exactly once, plus what logs that are gone and lines cut
// away counted, and the run says what it did about the change.

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/ProfileAnalysis.h"
#include "foundation/FileUtils.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "DayCounts.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const kCountsKey = "ChangedLogHits";
using nvltest::DayTotals;
using nvltest::Sum;

DayTotals ReadTotals(const std::string& path)
{
    return nvltest::ReadDayCounts(path, kCountsKey);
}

DayTotals Add(DayTotals a, const DayTotals& b)
{
    for (const auto& [day, count] : b)
        a[day] += count;
    return a;
}

// Line i of an access log: every line a hit of its own, 47 minutes after the
// one before (from 1 December 2026 on), so the days a line falls on tell the
// lines apart.
int64_t LineTime(int i)
{
    return 1796083200 + static_cast<int64_t>(i) * 47 * 60;
}

std::string Line(int i)
{
    return logtest::NcsaLineAt(i, LineTime(i));
}

// What the lines from..to-1 add to the days.
DayTotals TotalsOf(int from, int to)
{
    DayTotals totals;
    for (int i = from; i < to; ++i)
        ++totals[LineTime(i) / 86400 * 86400];
    return totals;
}

std::string Lines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += Line(i);
    return text;
}

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

struct RunEnd {
    std::string error;
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
    int64_t linesRead = 0;
};

// One step of a sequence: the change made to the logs, then a run.
struct Step {
    std::function<void()> change;
    // What the run must say (empty: nothing).
    std::vector<std::string> notices;
    // Lines the run reads (-1: not checked): a log taken over or continued
    // is not read again.
    int64_t linesRead = -1;
    // What the run must warn of (empty: nothing).
    std::vector<std::string> warnings = {};
};

struct Sequence {
    const char* name;
    const char* mask;  // relative to the logs' folder
    std::function<void()> start;
    std::vector<Step> steps;
    // Logs no longer present whose hits stay counted: the cache holds the
    // lines present and these.
    std::function<DayTotals()> goneTotals;
    int64_t total;  // lines the cache holds at the end
};

// How the logs are read: one after the other on one thread, with workers
// and a reading thread, or merged in time order (load-balanced servers).
enum class Reading { OneThread, Workers, Merged };

class ChangedLogs : public ::testing::TestWithParam<Reading> {
protected:
    nvltest::TempDir logs, data;
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;

    void SetUp() override
    {
        env.makeProcessorSets = [](bool singleList) {
            std::vector<std::unique_ptr<CProcessorSet>> sets;
            auto set = std::make_unique<CProcessorSet>(singleList);
            set->AddMember(std::make_unique<nvltest::HitCounter>(set->GetMemoryManager(), kCountsKey));
            sets.push_back(std::move(set));
            return sets;
        };
        settings.multithreaded = GetParam() == Reading::Workers;
        env.loadBalancedLogs = GetParam() == Reading::Merged;
        settings.workerSets = 3;
    }

    RunEnd Run()
    {
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        RunEnd end;
        std::string title, help;
        analyzer.GetError(end.error, title, help);
        end.notices = analyzer.GetNotices();
        end.warnings = analyzer.GetWarnings();
        end.linesRead = analyzer.GetLinesRead();
        return end;
    }

    // What one run over a fresh cache counts of the logs as they are now.
    DayTotals FreshTotals()
    {
        const std::string kept = env.cachePath;
        env.cachePath = data / "AnalysisCache/fresh.db";
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        EXPECT_EQ(Run().error, "");
        DayTotals totals = ReadTotals(env.cachePath);
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        env.cachePath = kept;
        return totals;
    }
};

std::vector<std::string> NoNotice()
{
    return {};
}

TEST_P(ChangedLogs, EveryLinePresentIsCountedOnceAndGoneLogsKeepTheirHits)
{
    const std::string live = logs / "access.log";
    const std::string rotated = logs / "access.log.1";
    const std::string older = logs / "access.log.2";
    auto write = [](const std::string& path, const std::string& text) {
        return [path, text] { ASSERT_TRUE(nvltest::WriteFileBytes(path, text)); };
    };
    // A log whose bytes no longer show which lines were counted is judged
    // by its lines' times; the lines cut away stay counted.
    auto judged = [](int64_t fresh, int64_t counted) {
        return std::vector<std::string>{"access.log edited: " + std::to_string(fresh) +
                                        (fresh == 1 ? " new line" : " new lines") + " counted, " +
                                        std::to_string(counted) + " already counted"};
    };
    // One note for the family, of the new log at its path.
    const std::string rotatedNote = "access.log rotated: 1 new log";
    const std::string archive = logs / "a.zip";
    auto emptied = [](const std::string& where) {
        return "Log file " + where +
               " is empty now\n\nThe packed log holds no byte any more. The hits counted of it stay counted.";
    };
    auto zip = [&](std::vector<logtest::ZipEntry> members, bool store = false) {
        return [=] { logtest::WriteZip(archive, members, store); };
    };
    // Line i of a log with its GET made a POST.
    auto edited = [](std::string text, int line) {
        const std::size_t at = text.find(Line(line));
        text.replace(text.find("GET", at), 3, "POST");
        return text;
    };
    // Logrotate's turn: 100 lines more, the log moved to `to` (and packed
    // there), 200 lines in a new log. No line shares a second with another.
    auto rotateTo = [&](const std::string& to, bool pack) {
        return [&, to, pack] {
            Append(live, Lines(1000, 1100));
            if (pack) {
                ASSERT_TRUE(nvltest::WriteFileBytes(to, logtest::Gzip(nvltest::ReadFileBytes(live))));
                ASSERT_EQ(::unlink(live.c_str()), 0);
            } else {
                ASSERT_EQ(::rename(live.c_str(), to.c_str()), 0);
            }
            ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(1100, 1300)));
        };
    };
    std::string withoutLine500 = Lines(0, 1000);
    {
        const std::string line = Line(499);
        withoutLine500.erase(withoutLine500.find(line), line.size());
    }
    const Sequence sequences[] = {
        {"cut back 250 lines, 10 added; 100 more later",
         "access.log",
         write(live, Lines(0, 1000)),
         {{write(live, Lines(0, 750) + Lines(1000, 1010)), judged(10, 750), 760},
          {[&] { Append(live, Lines(1010, 1110)); }, NoNotice(), 100}},
         [] { return TotalsOf(750, 1000); },
         1110},
        {"cut back 100 lines, 300 added",
         "access.log",
         write(live, Lines(0, 1000)),
         {{write(live, Lines(0, 900) + Lines(1000, 1300)), judged(300, 900), 1200}},
         [] { return TotalsOf(900, 1000); },
         1300},
        {"one line deleted in the middle (sed -i 500d), 100 added",
         "access.log",
         write(live, Lines(0, 1000)),
         {{write(live, withoutLine500 + Lines(1000, 1100)), judged(100, 999), 1099}},
         [] { return TotalsOf(499, 500); },
         1100},
        // The cut line and the first new one run together into one line.
        {"10 bytes cut off the last line, 100 added",
         "access.log",
         write(live, Lines(0, 1000)),
         {{write(live, Lines(0, 1000).substr(0, Lines(0, 1000).size() - 10) + Lines(1000, 1100)), judged(99, 1000),
           1099}},
         nullptr,
         1099},
        // Near its end, where the bytes before the resume point are kept.
        {"an edit near the end that keeps the size",
         "access.log",
         write(live, Lines(0, 1000)),
         {{[&] {
               std::string text = Lines(0, 1000);
               text[text.find("/page995.html") + 1] = 'X';
               ASSERT_TRUE(nvltest::WriteFileBytes(live, text));
           },
           judged(0, 1000), 1000}},
         nullptr,
         1000},
        {"cut back without anything added",
         "access.log",
         write(live, Lines(0, 1000)),
         {{write(live, Lines(0, 997)), judged(0, 997), 997},
          {[&] { Append(live, Lines(1000, 1002)); }, NoNotice(), 2}},
         [] { return TotalsOf(997, 1000); },
         1002},
        {"truncated, analysed, then given its lines back with 100 more",
         "access.log",
         write(live, Lines(0, 1000)),
         {{write(live, ""), {rotatedNote}, 0}, {write(live, Lines(0, 1100)), NoNotice(), 100}},
         nullptr,
         1100},
        {"copied and truncated, then written on",
         "access.log*",
         write(live, Lines(0, 1000)),
         {{[&] {
               ASSERT_TRUE(nvltest::WriteFileBytes(rotated, Lines(0, 1000)));
               ASSERT_TRUE(nvltest::WriteFileBytes(live, ""));
           },
           {rotatedNote}, 0},
          {[&] { Append(live, Lines(1000, 1100)); }, NoNotice(), 100}},
         nullptr,
         1100},
        {"a rotated log deleted under a mask, 100 added",
         "access.log*",
         [&] {
             ASSERT_TRUE(nvltest::WriteFileBytes(rotated, Lines(0, 1000)));
             ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(1000, 1500)));
         },
         {{[&] {
               ASSERT_EQ(::unlink(rotated.c_str()), 0);
               Append(live, Lines(1500, 1600));
           },
           {rotated + " is gone; its hits stay counted"}, 100},
          {[&] { Append(live, Lines(1600, 1610)); }, NoNotice(), 10}},
         [] { return TotalsOf(0, 1000); },
         1610},
        // What the gone log counted stays counted.
        {"a rotated log deleted, then the live log cut back and written on",
         "access.log*",
         [&] {
             ASSERT_TRUE(nvltest::WriteFileBytes(rotated, Lines(0, 1000)));
             ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(1000, 1500)));
         },
         {{[&] { ASSERT_EQ(::unlink(rotated.c_str()), 0); }, {rotated + " is gone; its hits stay counted"}, 0},
          {write(live, Lines(1000, 1400) + Lines(1500, 1800)), judged(300, 400), 700}},
         [] { return Add(TotalsOf(0, 1000), TotalsOf(1400, 1500)); },
         1800},
        {"a rotated log deleted under a single-file mask, 100 added",
         "access.log",
         write(live, Lines(0, 1000)),
         {{[&] {
               ASSERT_EQ(::rename(live.c_str(), rotated.c_str()), 0);
               ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(1000, 1500)));
           },
           {rotatedNote}, 500},
          // The mask follows the rotation: its deletion is told.
          {[&] {
               ASSERT_EQ(::unlink(rotated.c_str()), 0);
               Append(live, Lines(1500, 1600));
           },
           {rotated + " is gone; its hits stay counted"}, 100}},
         [] { return TotalsOf(0, 1000); },
         1600},
        // A mask that names one log follows it through its rotations beside
        // it (and in a folder below, logrotate's olddir): the lines written
        // between the last run and the rotation are read from the rotated
        // file, and the new log counts whole.
        {"the log a mask names rotated to access.log.1 after 100 lines more",
         "access.log",
         write(live, Lines(0, 1000)),
         {{rotateTo(rotated, false), {rotatedNote}, 300},
          {[&] { Append(live, Lines(1300, 1310)); }, NoNotice(), 10},
          // The server wrote on to the file it had open (renamed) before it
          // reopened its log: the rotation followed is read on.
          {[&] {
               Append(rotated, Lines(1310, 1315));
               Append(live, Lines(1315, 1320));
           },
           NoNotice(), 10}},
         [] { return Add(TotalsOf(0, 1100), TotalsOf(1310, 1315)); },
         1320},
        {"the log a mask names rotated and packed to access.log.1.gz",
         "access.log",
         write(live, Lines(0, 1000)),
         {{rotateTo(rotated + ".gz", true), {rotatedNote}, 300}, {nullptr, NoNotice(), 0}},
         [] { return TotalsOf(0, 1100); },
         1300},
        {"the log a mask names rotated with extension .log (access.1.log)",
         "access.log",
         write(live, Lines(0, 1000)),
         {{rotateTo(logs / "access.1.log", false), {rotatedNote}, 300},
          // The next rotation packs it: renamed and packed, nothing read.
          {[&] {
               ASSERT_TRUE(nvltest::WriteFileBytes(logs / "access.2.log.gz",
                                                   logtest::Gzip(nvltest::ReadFileBytes(logs / "access.1.log"))));
               ASSERT_EQ(::unlink((logs / "access.1.log").c_str()), 0);
               Append(live, Lines(1300, 1320));
               ASSERT_EQ(::rename(live.c_str(), (logs / "access.1.log").c_str()), 0);
               ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(1320, 1420)));
           },
           {rotatedNote}, 120}},
         [] { return TotalsOf(0, 1320); },
         1420},
        {"the log a mask names rotated with dateext (access.log-20261201)",
         "access.log",
         write(live, Lines(0, 1000)),
         {{rotateTo(logs / "access.log-20261201", false), {rotatedNote}, 300}},
         [] { return TotalsOf(0, 1100); },
         1300},
        {"the log a mask names rotated into a folder below it (olddir)",
         "access.log",
         write(live, Lines(0, 1000)),
         {{rotateTo(logs / "old/access.log.1", false), {rotatedNote}, 300}},
         [] { return TotalsOf(0, 1100); },
         1300},
        // copytruncate's copy found before the truncation holds what the
        // log counts: not read, and no note; truncated, the log's lines are
        // in the copy, which continues it, and the log is a new one.
        {"the log a mask names analysed between copytruncate's copy and its truncation",
         "access.log",
         write(live, Lines(0, 1000)),
         {{[&] {
               Append(live, Lines(1000, 1100));
               ASSERT_TRUE(nvltest::WriteFileBytes(rotated, nvltest::ReadFileBytes(live)));
           },
           NoNotice(), 100},
          {write(live, Lines(1100, 1200)), {rotatedNote}, 100},
          {[&] { Append(live, Lines(1200, 1210)); }, NoNotice(), 10}},
         [] { return TotalsOf(0, 1100); },
         1210},
        // Rotations that continue no log a run counted are not read, nor
        // are a copy beside it and another log's rotation.
        {"files beside the log a mask names that no run counted",
         "access.log",
         [&] {
             ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(0, 1000)));
             ASSERT_TRUE(nvltest::WriteFileBytes(logs / "access.log.3.gz", logtest::Gzip(Lines(2000, 2100))));
             ASSERT_TRUE(nvltest::WriteFileBytes(logs / "error.log.1", Lines(2100, 2150)));
         },
         {{[&] {
               rotateTo(rotated, false)();
               ASSERT_TRUE(nvltest::WriteFileBytes(logs / "access.log.bak", Lines(0, 1100)));
           },
           {rotatedNote}, 300},
          {[&] { Append(live, Lines(1300, 1310)); }, NoNotice(), 10}},
         [] { return TotalsOf(0, 1100); },
         1310},
        {"a rotated log packed (access.log.2 to access.log.2.gz), 100 added",
         "access.log*",
         [&] {
             ASSERT_TRUE(nvltest::WriteFileBytes(older, Lines(0, 1000)));
             ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(1000, 1500)));
         },
         {{[&] {
               ASSERT_TRUE(nvltest::WriteFileBytes(older + ".gz", logtest::Gzip(Lines(0, 1000))));
               ASSERT_EQ(::unlink(older.c_str()), 0);
               Append(live, Lines(1500, 1600));
           },
           NoNotice(), 100},
          {nullptr, NoNotice(), 0},
          // Unpacked again: known by its unpacked first bytes.
          {[&] {
               ASSERT_TRUE(nvltest::WriteFileBytes(older, Lines(0, 1000)));
               ASSERT_EQ(::unlink((older + ".gz").c_str()), 0);
               Append(live, Lines(1600, 1610));
           },
           NoNotice(), 10}},
         nullptr,
         1610},
        {"a log found packed, then unpacked, 10 added to it",
         "access.log*",
         [&] {
             ASSERT_TRUE(nvltest::WriteFileBytes(older + ".gz", logtest::Gzip(Lines(0, 1000))));
             ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(1000, 1500)));
         },
         {{[&] {
               ASSERT_TRUE(nvltest::WriteFileBytes(older, Lines(0, 1000) + Lines(1500, 1510)));
               ASSERT_EQ(::unlink((older + ".gz").c_str()), 0);
           },
           NoNotice(), 10}},
         nullptr,
         1510},
        // A log is known by its content: its first bytes (also when they are
        // fewer than the 2 KB kept), its first line, what it held where it
        // was counted; for a packed log or a ZIP member its unpacked data.
        {"cut back to lines fewer than the first bytes kept",
         "access.log*",
         write(live, Lines(0, 31)),
         {{write(live, Lines(0, 5)), NoNotice(), 0}},
         [] { return TotalsOf(5, 31); },
         31},
        {"a line within the first bytes edited",
         "access.log*",
         write(live, Lines(0, 31)),
         {{write(live, edited(Lines(0, 31), 2)), judged(0, 31), 31}},
         nullptr,
         31},
        {"the first line edited",
         "access.log*",
         write(live, Lines(0, 31)),
         {{write(live, edited(Lines(0, 31), 0)), judged(0, 31), 31}},
         nullptr,
         31},
        {"emptied, analysed, restored with a line edited",
         "access.log*",
         write(live, Lines(0, 400)),
         {{write(live, ""), {rotatedNote}, 0},
          {write(live, edited(Lines(0, 400), 199)), judged(0, 400), 400}},
         nullptr,
         400},
        // Beyond its first bytes, a shorter copy of a log that is gone is
        // known by its lines' times.
        {"replaced by other lines, then an older copy of the first put back",
         "access.log*",
         write(live, Lines(0, 300)),
         {{write(live, Lines(1000, 1100)), {rotatedNote}, 100},
          {write(live, Lines(0, 200)), judged(0, 200), 200}},
         [] { return Add(TotalsOf(200, 300), TotalsOf(1000, 1100)); },
         400},
        // Within them, it is known whole: nothing is counted again, and
        // it is no new log.
        {"replaced by other lines, then its first lines put back",
         "access.log*",
         write(live, Lines(0, 300)),
         {{write(live, Lines(1000, 1100)), {rotatedNote}, 100},
          {write(live, Lines(0, 5)), NoNotice(), 0}},
         [] { return Add(TotalsOf(5, 300), TotalsOf(1000, 1100)); },
         400},
        {"a packed log unpacked and packed again at another level",
         "access.log*",
         write(rotated + ".gz", logtest::Gzip(Lines(0, 100))),
         {{write(rotated + ".gz", logtest::Gzip(Lines(0, 100), 1)), NoNotice(), 0}},
         nullptr,
         100},
        {"a ZIP member added", "*.zip", zip({{"m1.log", Lines(0, 100)}}),
         {{zip({{"m1.log", Lines(0, 100)}, {"m2.log", Lines(100, 150)}}), NoNotice(), 50}},
         nullptr,
         150},
        {"a ZIP member grown", "*.zip", zip({{"m1.log", Lines(0, 100)}}),
         {{zip({{"m1.log", Lines(0, 150)}}), NoNotice(), 50}},
         nullptr,
         150},
        {"a ZIP archive made again, its members stored", "*.zip",
         zip({{"m1.log", Lines(0, 100)}, {"m2.log", Lines(100, 150)}}),
         {{zip({{"m2.log", Lines(100, 150)}, {"m1.log", Lines(0, 100)}}, true), NoNotice(), 0}},
         nullptr,
         150},
        {"a ZIP member removed", "*.zip", zip({{"m1.log", Lines(0, 100)}, {"m2.log", Lines(100, 150)}}),
         {{zip({{"m2.log", Lines(100, 150)}}), {archive + "/m1.log is gone; its hits stay counted"}, 0}},
         [] { return TotalsOf(0, 100); },
         150},
        // A counted packed log of no byte lost its data: warned of, and
        // what it counted stays.
        {"a rotated .bz2 log emptied",
         "access.log*",
         [&] {
             ASSERT_TRUE(nvltest::WriteFileBytes(rotated + ".bz2", logtest::Bzip2(Lines(0, 100))));
             ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(100, 150)));
         },
         {{write(rotated + ".bz2", ""), NoNotice(), 0, {emptied(rotated + ".bz2")}}, {nullptr, NoNotice(), 0}},
         [] { return TotalsOf(0, 100); },
         150},
        {"a ZIP member emptied", "*.zip", zip({{"m1.log", Lines(0, 100)}, {"m2.log", Lines(100, 150)}}),
         {{zip({{"m1.log", ""}, {"m2.log", Lines(100, 150)}}), NoNotice(), 0, {emptied(archive + "/m1.log")}},
          {nullptr, NoNotice(), 0}},
         [] { return TotalsOf(0, 100); },
         150},
        // Its members' entries stay: it is named while it stays so, as a
        // damaged archive is.
        {"a ZIP archive emptied", "*.zip", zip({{"m1.log", Lines(0, 100)}, {"m2.log", Lines(100, 150)}}),
         {{write(archive, ""), NoNotice(), 0, {emptied(archive)}}, {nullptr, NoNotice(), 0, {emptied(archive)}}},
         [] { return TotalsOf(0, 150); },
         150},
        {"a ZIP member moved into a log of its own",
         "*",
         zip({{"m1.log", Lines(0, 100)}}),
         {{[&] {
               ASSERT_EQ(::unlink(archive.c_str()), 0);
               ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(0, 120)));
           },
           NoNotice(), 20}},
         nullptr,
         120},
    };
    int n = 0;
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        for (const std::string& path :
             {live, rotated, older, older + ".gz", rotated + ".gz", rotated + ".bz2", archive, logs / "access.1.log",
              logs / "access.2.log.gz", logs / "access.log-20261201", logs / "old/access.log.1",
              logs / "access.log.3.gz", logs / "error.log.1", logs / "access.log.bak"})
            ::unlink(path.c_str());
        ASSERT_TRUE(CreateFolderPath(logs / "old"));
        env.logPathText = logs / s.mask;
        // A second (empty) source sends the logs through the merged reading.
        if (GetParam() == Reading::Merged)
            env.logPathText += '\x01';
        env.cachePath = data / ("AnalysisCache/sequence" + std::to_string(++n) + ".db");
        s.start();
        const DayTotals first = FreshTotals();
        RunEnd end = Run();
        ASSERT_EQ(end.error, "");
        ASSERT_EQ(ReadTotals(env.cachePath), first);
        int run = 0;
        for (const Step& step : s.steps) {
            SCOPED_TRACE("run " + std::to_string(++run));
            if (step.change)
                step.change();
            end = Run();
            EXPECT_EQ(end.error, "");
            EXPECT_EQ(end.notices, step.notices);
            EXPECT_EQ(end.warnings, step.warnings);
            if (step.linesRead >= 0) {
                EXPECT_EQ(end.linesRead, step.linesRead);
            }
        }
        // The logs as they are now, counted afresh, and what the gone ones
        // counted.
        DayTotals expected = FreshTotals();
        if (s.goneTotals)
            expected = Add(expected, s.goneTotals());
        EXPECT_EQ(Sum(ReadTotals(env.cachePath)), s.total);
        EXPECT_EQ(ReadTotals(env.cachePath), expected);
    }
}

// Logrotate (rotate 3, compress) turns every file of a family over at once:
// the run says so in one note of the family, of its one new log; the files
// only renamed or packed get none, and none of their lines is read again.
// Files of one family dropped, edited or copied together are one note too;
// a counted packed log emptied is warned of. Nothing counted is lost: the
// cache holds every line written.
TEST_P(ChangedLogs, ARotationIsOneNoteOfItsFamily)
{
    int written = 0;
    // The server writes lines of its own to a family's live log.
    auto serve = [&](const std::string& family, int count) {
        Append(logs / family, Lines(written, written + count));
        written += count;
    };
    auto pack = [&](const std::string& name) {
        ASSERT_TRUE(nvltest::WriteFileBytes(logs / (name + ".gz"), logtest::Gzip(nvltest::ReadFileBytes(logs / name))));
        ASSERT_EQ(::unlink((logs / name).c_str()), 0);
    };
    auto move = [&](const std::string& from, const std::string& to) {
        if (::access((logs / from).c_str(), F_OK) == 0) {
            ASSERT_EQ(::rename((logs / from).c_str(), (logs / to).c_str()), 0);
        }
    };
    // As logrotate does with "rotate 3" and "compress" (and
    // "delaycompress": the newest rotated log is packed a turn later); its
    // "create" leaves an empty live log.
    auto rotate = [&](const std::string& family, bool delay) {
        ::unlink((logs / (family + ".3.gz")).c_str());
        move(family + ".2.gz", family + ".3.gz");
        if (delay) {
            move(family + ".1", family + ".2");
            if (::access((logs / (family + ".2")).c_str(), F_OK) == 0)
                pack(family + ".2");
        } else {
            move(family + ".1.gz", family + ".2.gz");
        }
        move(family, family + ".1");
        if (!delay)
            pack(family + ".1");
        ASSERT_TRUE(nvltest::WriteFileBytes(logs / family, ""));
    };
    auto cutHead = [&](const std::string& name, int lines) {
        std::string text = nvltest::ReadFileBytes(logs / name);
        for (int i = 0; i < lines; ++i)
            text.erase(0, text.find('\n') + 1);
        ASSERT_TRUE(nvltest::WriteFileBytes(logs / name, text));
    };
    const std::string access = "access.log", errors = "error.log";
    struct Case {
        const char* name;
        std::vector<std::string> families;
        bool delay;
        // Rotations before the one looked at, each followed by 100 lines
        // and a run.
        int turns;
        std::function<void(bool delay)> change;
        std::vector<std::string> notices;
        std::vector<std::string> warnings;
        int64_t linesRead;
    };
    const Case cases[] = {
        {"a first rotation", {access}, false, 0,
         [&](bool delay) {
             rotate(access, delay);
             serve(access, 10);
         },
         {"access.log rotated: 1 new log"}, {}, 10},
        {"every slot full: the oldest dropped, the others renamed", {access}, false, 3,
         [&](bool delay) {
             rotate(access, delay);
             serve(access, 10);
         },
         {"access.log rotated: 1 new log"}, {}, 10},
        {"every slot full, delaycompress: the newest rotated log packed a turn later", {access}, true, 3,
         [&](bool delay) {
             rotate(access, delay);
             serve(access, 10);
         },
         {"access.log rotated: 1 new log"}, {}, 10},
        {"rotated twice between two runs", {access}, false, 2,
         [&](bool delay) {
             rotate(access, delay);
             serve(access, 10);
             rotate(access, delay);
             serve(access, 20);
         },
         {"access.log rotated: 2 new logs"}, {}, 30},
        {"two families rotated together: a note each", {access, errors}, true, 3,
         [&](bool delay) {
             rotate(access, delay);
             rotate(errors, delay);
             serve(access, 10);
             serve(errors, 5);
         },
         {"access.log rotated: 1 new log", "error.log rotated: 1 new log"}, {}, 15},
        {"a counted packed log emptied", {access}, false, 3,
         [&](bool) { ASSERT_EQ(::truncate((logs / "access.log.2.gz").c_str(), 0), 0); },
         {},
         {"Log file " + logs / "access.log.2.gz" +
          " is empty now\n\nThe packed log holds no byte any more. The hits counted of it stay counted."},
         0},
        {"a rotated log deleted", {access}, false, 3,
         [&](bool) { ASSERT_EQ(::unlink((logs / "access.log.3.gz").c_str()), 0); },
         {logs / "access.log.3.gz" + " is gone; its hits stay counted"}, {}, 0},
        {"every rotated log deleted", {access}, false, 3,
         [&](bool) {
             for (const char* name : {"access.log.1.gz", "access.log.2.gz", "access.log.3.gz"})
                 ASSERT_EQ(::unlink((logs / name).c_str()), 0);
         },
         {"access.log: 3 logs are gone; their hits stay counted"}, {}, 0},
        // Read whole, their lines judged by their times.
        {"two logs cut at their heads, the live one written on", {access}, true, 1,
         [&](bool) {
             cutHead(access, 10);
             cutHead(access + ".1", 10);
             serve(access, 5);
         },
         {"access.log: 2 logs edited; 5 new lines counted, 180 already counted"}, {}, 185},
        {"two logs packed beside themselves (gzip -k)", {access}, true, 1,
         [&](bool) {
             for (const std::string& name : {access, access + ".1"})
                 ASSERT_TRUE(nvltest::WriteFileBytes(logs / (name + ".gz"),
                                                     logtest::Gzip(nvltest::ReadFileBytes(logs / name))));
         },
         {"Log copied: 2 logs of access.log hold the lines of other logs; those already counted are not counted "
          "again"},
         {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& family : {access, errors})
            for (const char* suffix : {"", ".gz", ".1", ".1.gz", ".2", ".2.gz", ".3.gz"})
                ::unlink((logs / (family + suffix)).c_str());
        env.logPathText = logs / "*.log*";
        if (GetParam() == Reading::Merged)
            env.logPathText += '\x01';
        env.cachePath = data / ("AnalysisCache/rotation" + std::to_string(++n) + ".db");
        written = 0;
        for (const std::string& family : c.families)
            serve(family, 100);
        RunEnd end = Run();
        ASSERT_EQ(end.error, "");
        for (int turn = 0; turn < c.turns; ++turn) {
            for (const std::string& family : c.families) {
                rotate(family, c.delay);
                serve(family, 100);
            }
            end = Run();
            ASSERT_EQ(end.error, "");
        }
        c.change(c.delay);
        end = Run();
        EXPECT_EQ(end.error, "");
        EXPECT_EQ(end.notices, c.notices);
        EXPECT_EQ(end.warnings, c.warnings);
        EXPECT_EQ(end.linesRead, c.linesRead) << "a log renamed or packed is not read again";
        // Told once.
        end = Run();
        EXPECT_EQ(end.notices, NoNotice());
        EXPECT_EQ(end.warnings, std::vector<std::string>{});
        EXPECT_EQ(end.linesRead, 0);
        // Every line written is counted once, those of the logs dropped,
        // emptied or cut away included.
        EXPECT_EQ(ReadTotals(env.cachePath), TotalsOf(0, written));
    }
}

// Whether the logs were named the same way is known from the profile: its
// log path text is part of what a cache must have been built with. A log
// deleted under the same path text keeps its hits; one the user took out of
// the path text is dropped, and the statistics are built again.
TEST(ChangedLogsOfAProfile, ALogTakenOutOfThePathTextIsDroppedADeletedOneIsKept)
{
    for (const bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "workers" : "one thread");
        nvltest::TempDir logs;
        COptions options;
        options.Load();
        CProfile profile;
        profile.Name = workers ? "Changed logs, workers" : "Changed logs";
        profile.Path = logs / (profile.Name + ".pfl");
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = logs / "Report/";
        const std::string a = logs / "a.log", b = logs / "b.log";
        ASSERT_TRUE(nvltest::WriteFileBytes(a, Lines(0, 100)));
        ASSERT_TRUE(nvltest::WriteFileBytes(b, Lines(100, 150)));
        profile.MainLogSource.FilePath = a + ";" + b;
        nvltest::RecordingOpener opener;
        auto analyze = [&] {
            ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener, {}, workers);
            EXPECT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
            return result;
        };
        const std::string gone = b + " is gone; its hits stay counted";
        auto told = [&](const ProfileAnalysisResult& result) {
            return std::find(result.notices.begin(), result.notices.end(), gone) != result.notices.end();
        };
        EXPECT_EQ(analyze().hits, 150);

        ASSERT_EQ(::unlink(b.c_str()), 0);
        Append(a, Lines(150, 160));
        ProfileAnalysisResult result = analyze();
        EXPECT_EQ(result.lines, 10) << "nothing read again";
        EXPECT_TRUE(told(result));
        result = analyze();
        EXPECT_EQ(result.lines, 0);
        EXPECT_FALSE(told(result)) << "told once";

        // The same files named otherwise: nothing changes.
        for (const std::string& text : {logs / "./b.log;" + logs / "/a.log", b + " ; " + a}) {
            SCOPED_TRACE(text);
            profile.MainLogSource.FilePath = text;
            result = analyze();
            EXPECT_EQ(result.lines, 0);
            EXPECT_EQ(result.notices, std::vector<std::string>{});
        }

        // Taken out of the path text: the statistics are those of a.log alone.
        profile.MainLogSource.FilePath = a;
        result = analyze();
        EXPECT_EQ(result.lines, 110) << "a.log read again from its first line";
        EXPECT_EQ(result.hits, 110);
        EXPECT_EQ(result.notices,
                  std::vector<std::string>{"Settings changed: the statistics are built again from the logs as they "
                                           "are now, without the hits of 1 log that is gone or rotated away"});
        EXPECT_EQ(analyze().lines, 0);
    }
}

// Only another set of logs builds the statistics again. The same files
// written another way change nothing, not even for a log that is gone; a
// mask that finds nothing is warned of by name; a mask taken out says whose
// hits go with it; a path that finds no log leaves the cache as it was. The
// report's Total Hits as the user reads it, with one thread and workers.
TEST(ChangedLogsOfAProfile, OnlyAnotherSetOfLogsBuildsTheStatisticsAgain)
{
    struct Case {
        const char* what;
        std::string text;  // "{L}": the logs' folder
        int64_t totalHits; // -1: the run finds no log
        int64_t lines;
        std::vector<std::string> notices;
        std::vector<std::string> warnings;
    };
    const std::string gone = "{L}b2.log is gone; its hits stay counted";
    const Case cases[] = {
        {"the same text", "{L}a.log;{L}b*", 300, 0, {}, {}},
        {"..", "{L}../logs/a.log;{L}b*", 300, 0, {}, {}},
        {". and //", "{L}./a.log;{L}/b*", 300, 0, {}, {}},
        {"a mask given twice", "{L}a.log;{L}a.log;{L}b*", 300, 0, {}, {}},
        {"overlapping masks", "{L}b*;{L}b.log;{L}a.log", 300, 0, {}, {}},
        {"a mask that matches nothing", "{L}a.log;{L}b*;{L}nothing.log", 300, 0, {},
         {"No log file found for {L}nothing.log: no such file or folder"}},
        {"a wildcard in a folder that is not there", "{L}a.log;{L}b*;{L}old/*.log", 300, 0, {},
         {"No log file found for {L}old/*.log: no such file or folder"}},
        {"a mask taken out", "{L}a.log", 100, 100,
         {"Settings changed: the statistics are built again from the logs as they are now, without the hits of 1 "
          "log that is gone or rotated away and of 1 log that the log path no longer names: {L}b.log"},
         {}},
        {"a mask added", "{L}a.log;{L}b*;{L}c.log", 300, 300,
         {"Settings changed: the statistics are built again from the logs as they are now, without the hits of 1 "
          "log that is gone or rotated away"},
         {}},
        {"a path that finds no log", "{L}zz*", -1, 0, {"No log file found: the statistics stay as they are"}, {}},
    };
    const auto place = [](std::string text, const std::string& folder) {
        for (std::size_t at; (at = text.find("{L}")) != std::string::npos;)
            text.replace(at, 3, folder);
        return text;
    };
    const auto placeAll = [&](std::vector<std::string> texts, const std::string& folder) {
        for (std::string& text : texts)
            text = place(text, folder);
        return texts;
    };
    COptions options;
    options.Load();
    nvltest::RecordingOpener opener;
    for (const bool workers : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (workers ? ", workers" : ", one thread"));
            nvltest::TempDir folder;
            const std::string l = folder / "logs/";
            ASSERT_EQ(::mkdir(l.c_str(), 0700), 0);
            CProfile profile;
            profile.Name = "Paths";
            profile.Path = folder / "Paths.pfl";
            profile.MainReportDest.Type = CReportDest::Folder;
            profile.MainReportDest.OutputFolder = folder / "Report/";
            ASSERT_TRUE(nvltest::WriteFileBytes(l + "a.log", Lines(0, 100)));
            ASSERT_TRUE(nvltest::WriteFileBytes(l + "b.log", Lines(100, 200)));
            ASSERT_TRUE(nvltest::WriteFileBytes(l + "b2.log", Lines(200, 300)));
            ASSERT_TRUE(nvltest::WriteFileBytes(l + "c.log", Lines(300, 400)));
            const auto analyze = [&](const std::string& text) {
                profile.MainLogSource.FilePath = place(text, l);
                ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener, {}, workers);
                const std::string page = profile.MainReportDest.OutputFolder + "index_files/General_Statistics.htm";
                std::string html;
                if (result.outcome == AnalysisOutcome::Succeeded)
                    ReadWholeFile(FileExists(page) ? page : result.reportPath, html);
                const int64_t total =
                    result.outcome == AnalysisOutcome::Succeeded ? logtest::NumberAfter(logtest::StripTags(html),
                                                                                        "Total Hits")
                                                                 : -1;
                return std::make_pair(result, total);
            };
            auto [result, total] = analyze("{L}a.log;{L}b*");
            EXPECT_EQ(total, 300);
            ASSERT_EQ(::unlink((l + "b2.log").c_str()), 0);
            std::tie(result, total) = analyze("{L}a.log;{L}b*");
            EXPECT_EQ(result.notices, placeAll({gone}, l));
            EXPECT_EQ(total, 300);

            std::tie(result, total) = analyze(c.text);
            EXPECT_EQ(total, c.totalHits);
            EXPECT_EQ(result.lines, c.lines);
            EXPECT_EQ(result.notices, placeAll(c.notices, l));
            EXPECT_EQ(result.warnings, placeAll(c.warnings, l));
            if (c.totalHits < 0) {
                EXPECT_EQ(result.errorMessage,
                          "There are no log files to analyze\n\n" + l + "zz*: matches no file.");
                // Nothing was lost: the logs found again are read on.
                std::tie(result, total) = analyze("{L}a.log;{L}b*");
                EXPECT_EQ(total, 300);
                EXPECT_EQ(result.lines, 0);
                continue;
            }
            // Told once; nothing read again.
            std::tie(result, total) = analyze(c.text);
            EXPECT_EQ(total, c.totalHits);
            EXPECT_EQ(result.lines, 0);
            EXPECT_EQ(result.notices, std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, ChangedLogs,
                         ::testing::Values(Reading::OneThread, Reading::Workers, Reading::Merged),
                         [](const ::testing::TestParamInfo<Reading>& info) {
                             return std::string(info.param == Reading::OneThread ? "OneThread"
                                                : info.param == Reading::Workers ? "Workers"
                                                                                   : "Merged");
                         });

} // namespace

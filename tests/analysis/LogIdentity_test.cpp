// How one log is told from another, through the entry point the window and
// the driver use, with the report's Total Hits as the user reads it:
// two servers' logs side by side are two logs whatever lines they share;
// a copy of a counted log does not count its lines again; a counted log
// edited (masked, cut at the head, given CR LF line ends, unpacked and
// packed again) is never counted again.

#include "analysis/ProfileAnalysis.h"
#include "foundation/FileUtils.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "LogTestUtil.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using logtest::NumberAfter;
using logtest::StripTags;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written aside and renamed into place, as sed -i, gzip and mv leave a file.
void WriteNew(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(path + ".tmp", bytes));
    ASSERT_EQ(::rename((path + ".tmp").c_str(), path.c_str()), 0);
}

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}


bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// ------------------------------------------------------------------ lines

// Two servers behind a balancer: each writes its own requests, and both
// write the balancer's check, byte for byte alike, in the same second.
std::string Stamp(time_t t, const char* format)
{
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// 2023-11-14 00:00:00 UTC, and one day on per `day`.
time_t DayStart(int day)
{
    return 1699920000 + static_cast<time_t>(day) * 86400;
}

std::string Check(time_t t)
{
    return "10.0.0.254 - - [" + Stamp(t, "%d/%b/%Y:%H:%M:%S +0000") +
           "] \"GET /health HTTP/1.1\" 200 2 \"-\" \"ELB-HealthChecker/2.0\"\n";
}

std::string Request(int server, time_t t, int n)
{
    return "10." + std::to_string(server) + "." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1) +
           " - - [" + Stamp(t, "%d/%b/%Y:%H:%M:%S +0000") + "] \"GET /s" + std::to_string(server) + "/p" +
           std::to_string(n) + ".html HTTP/1.1\" 200 " + std::to_string(500 + n) +
           " \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n";
}

// One day of both servers' logs, `lines` each, a line a minute: `alike`
// checks first, a quiet stretch of 20 checks in the middle, the servers'
// own requests between.
struct DayLogs {
    std::string web1, web2;
};

DayLogs Day(int day, int alike, int lines)
{
    DayLogs logs;
    const int stretchFrom = lines / 2 - 10, stretchTo = lines / 2 + 10;
    for (int i = 0; i < lines; ++i) {
        const time_t t = DayStart(day) + static_cast<time_t>(i) * 60;
        if (i < alike || (i >= stretchFrom && i < stretchTo)) {
            logs.web1 += Check(t);
            logs.web2 += Check(t);
        } else {
            logs.web1 += Request(1, t, day * 1000 + i);
            logs.web2 += Request(2, t, day * 1000 + i);
        }
    }
    return logs;
}

// Two IIS servers' daily logs: the same header block, the same first
// request (the balancer's check) and their own requests after it.
DayLogs W3CDay(int day, int lines)
{
    const std::string date = Stamp(DayStart(day), "%Y-%m-%d");
    const std::string header = "#Software: Microsoft Internet Information Services 10.0\n#Version: 1.0\n#Date: " +
                               date + " 00:00:00\n#Fields: date time c-ip cs-method cs-uri-stem sc-status "
                                      "sc-bytes cs(User-Agent)\n";
    DayLogs logs{header, header};
    for (int i = 0; i < lines; ++i) {
        const std::string when = Stamp(DayStart(day) + static_cast<time_t>(i) * 60, "%Y-%m-%d %H:%M:%S");
        if (i == 0 || (i >= 10 && i < 20)) {
            const std::string check = when + " 10.0.0.254 GET /health 200 2 ELB-HealthChecker/2.0\n";
            logs.web1 += check;
            logs.web2 += check;
        } else {
            for (int server : {1, 2}) {
                (server == 1 ? logs.web1 : logs.web2) +=
                    when + " 10." + std::to_string(server) + ".0." + std::to_string(i % 200 + 1) + " GET /s" +
                    std::to_string(server) + "/p" + std::to_string(day * 1000 + i) + ".html 200 " +
                    std::to_string(500 + i) + " Mozilla/5.0+(X11;+Linux+x86_64)\n";
            }
        }
    }
    return logs;
}

int64_t LineCount(const std::string& text)
{
    return std::count(text.begin(), text.end(), '\n');
}

// The first `count` lines of the real Apache log of the shared test data,
// from line `from` on ("" when it is not there).
std::string RealLines(int from, int count)
{
    static const std::string text = [] {
        const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
        return ReadFile(std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs");
    }();
    std::size_t begin = 0;
    for (int i = 0; i < from && begin != std::string::npos; ++i)
        begin = text.find('\n', begin) + 1;
    std::size_t end = begin;
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        if (end != std::string::npos)
            ++end;
    }
    if (begin == std::string::npos || end == std::string::npos || end <= begin)
        return {};
    return text.substr(begin, end - begin);
}

// Every line's client address masked for privacy, as
// sed -i 's/^\([0-9]*\.[0-9]*\)\.[0-9]*\.[0-9]*/\1.0.0/' does it.
std::string Masked(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        std::size_t i = 0;
        int dots = 0;
        std::size_t second = std::string::npos;
        while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '.')) {
            if (line[i] == '.' && ++dots == 2)
                second = i;
            ++i;
        }
        if (dots == 3)
            line = line.substr(0, second) + ".0.0" + line.substr(i);
        out += line;
        at = end;
    }
    return out;
}

// sed -i 's/$/\r/'
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The text from its line `from` on (sed -i '1,<from>d', tail -n).
std::string FromLine(const std::string& text, int from)
{
    std::size_t at = 0;
    for (int i = 0; i < from && at != std::string::npos; ++i)
        at = text.find('\n', at) + 1;
    return text.substr(at);
}

// ------------------------------------------------------------------ runs

struct RunEnd {
    bool ok = false;
    std::string error;
    int64_t totalHits = -1;  // the report's
    std::vector<std::string> notices;
    std::string Notes() const
    {
        std::string all;
        for (const std::string& n : notices)
            all += "\n  " + n;
        return all.empty() ? " (no note)" : all;
    }
    bool Rebuilt() const
    {
        return std::any_of(notices.begin(), notices.end(),
                           [](const std::string& n) { return StartsWith(n, "Log changed: "); });
    }
    bool Notes(const std::string& text) const
    {
        return std::find(notices.begin(), notices.end(), text) != notices.end();
    }
};

// Each case is analysed with one thread and with workers (the parameter).
class LogIdentity : public ::testing::TestWithParam<bool> {
protected:
    nvltest::TempDir folder;
    COptions options;
    nvltest::RecordingOpener opener;
    int profiles = 0;

    void SetUp() override
    {
        options.Load();
    }

    // A profile of its own (its own cache and report) for each case.
    void Prepare(CProfile& profile, const std::string& pathText)
    {
        profile.Name = "Identity " + std::to_string(++profiles);
        profile.Path = folder / (profile.Name + ".pfl");
        profile.MainLogSource.FilePath = pathText;
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = folder / ("Report" + std::to_string(profiles) + "/");
        profile.ShowGeneratedReport = false;
    }

    RunEnd Analyze(CProfile& profile)
    {
        const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener, {}, GetParam());
        RunEnd end;
        end.ok = result.outcome == AnalysisOutcome::Succeeded;
        end.error = result.errorMessage;
        end.notices = result.notices;
        const std::string page = profile.MainReportDest.OutputFolder + "index_files/General_Statistics.htm";
        end.totalHits = NumberAfter(StripTags(ReadFile(FileExists(page) ? page : result.reportPath)), "Total Hits");
        return end;
    }

    std::string Dir(const std::string& name)
    {
        const std::string path = folder / name;
        ::mkdir(path.c_str(), 0755);
        return path + "/";
    }
};

// ------------------------------------------------------------------ two servers

struct TwoServerCase {
    int alike;        // checks that both logs begin with
    int64_t expected; // lines of both: every one counts
};

const TwoServerCase kTwoServerCases[] = {{0, 160}, {1, 158}, {3, 154}, {10, 140}};

// Both logs first analysed together, then rotated together (each new log
// beginning with the same checks).
TEST_P(LogIdentity, TwoServersLogsFirstAnalysedTogetherCountEveryLineThroughRotations)
{
    for (const TwoServerCase& c : kTwoServerCases) {
        SCOPED_TRACE("logs beginning with " + std::to_string(c.alike) + " alike lines");
        const std::string web1 = Dir("together" + std::to_string(c.alike) + "-web1");
        const std::string web2 = Dir("together" + std::to_string(c.alike) + "-web2");
        CProfile profile;
        Prepare(profile, web1 + "access.log*;" + web2 + "access.log*");
        const int lines = static_cast<int>(c.expected / 2);
        int64_t total = 0;
        for (int day = 0; day < 2; ++day) {
            SCOPED_TRACE("day " + std::to_string(day));
            for (const std::string& dir : {web1, web2}) {
                if (day > 0) {
                    ASSERT_EQ(::rename((dir + "access.log").c_str(), (dir + "access.log.1").c_str()), 0);
                }
            }
            const DayLogs logs = Day(day, c.alike, lines);
            ASSERT_TRUE(nvltest::WriteFileBytes(web1 + "access.log", logs.web1));
            ASSERT_TRUE(nvltest::WriteFileBytes(web2 + "access.log", logs.web2));
            total += LineCount(logs.web1) + LineCount(logs.web2);
            const RunEnd end = Analyze(profile);
            ASSERT_TRUE(end.ok) << end.error;
            EXPECT_EQ(end.totalHits, total) << end.Notes();
        }
        EXPECT_EQ(total, 2 * c.expected);
    }
}

// The second server's log found a run after the first's (both under one
// mask, web1-access.log and web2-access.log), then each rotated on its own
// day: the second's alike lines were counted in the first's log already,
// and count again in its own.
TEST_P(LogIdentity, TwoServersLogsFoundApartAndRotatedApartCountEveryLine)
{
    for (const TwoServerCase& c : {kTwoServerCases[1], kTwoServerCases[3]}) {
        SCOPED_TRACE("logs beginning with " + std::to_string(c.alike) + " alike lines");
        const std::string dir = Dir("apart" + std::to_string(c.alike));
        const std::string web1 = dir + "web1-access.log", web2 = dir + "web2-access.log";
        CProfile profile;
        Prepare(profile, dir + "*-access.log*");
        const int lines = static_cast<int>(c.expected / 2);
        int64_t total = 0;
        auto run = [&](const char* step) {
            SCOPED_TRACE(step);
            const RunEnd end = Analyze(profile);
            ASSERT_TRUE(end.ok) << end.error;
            EXPECT_EQ(end.totalHits, total) << end.Notes();
        };
        const DayLogs first = Day(0, c.alike, lines);
        ASSERT_TRUE(nvltest::WriteFileBytes(web1, first.web1));
        total += LineCount(first.web1);
        run("the first server's log alone");
        ASSERT_TRUE(nvltest::WriteFileBytes(web2, first.web2));
        total += LineCount(first.web2);
        run("the second server's log found");
        // The first server rotates at midnight, the second does not.
        const DayLogs second = Day(1, c.alike, lines);
        ASSERT_EQ(::rename(web1.c_str(), (web1 + ".1").c_str()), 0);
        ASSERT_TRUE(nvltest::WriteFileBytes(web1, second.web1));
        Append(web2, second.web2);
        total += LineCount(second.web1) + LineCount(second.web2);
        run("the first server's log rotated");
        // The second rotates a day later, by copy and truncation.
        const DayLogs third = Day(2, c.alike, lines);
        ASSERT_TRUE(nvltest::WriteFileBytes(web2 + ".1", ReadFile(web2)));
        ASSERT_EQ(::truncate(web2.c_str(), 0), 0);
        Append(web2, third.web2);
        Append(web1, third.web1);
        total += LineCount(third.web1) + LineCount(third.web2);
        run("the second server's log rotated");
    }
}

// Two IIS servers' daily logs: the same header block and the same first
// request every day.
TEST_P(LogIdentity, TwoIISServersDailyLogsWithTheSameHeaderAndFirstRequestCountEveryLine)
{
    const std::string web1 = Dir("iis-web1"), web2 = Dir("iis-web2");
    CProfile profile;
        Prepare(profile, web1 + "u_ex*.log;" + web2 + "u_ex*.log");
    int64_t total = 0;
    for (int day = 0; day < 3; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        const DayLogs logs = W3CDay(day, 40);
        const std::string name = "u_ex" + Stamp(DayStart(day), "%y%m%d") + ".log";
        ASSERT_TRUE(nvltest::WriteFileBytes(web1 + name, logs.web1));
        ASSERT_TRUE(nvltest::WriteFileBytes(web2 + name, logs.web2));
        total += 2 * 40;
        const RunEnd end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        EXPECT_EQ(end.totalHits, total) << end.Notes();
    }
}

// ------------------------------------------------------------------ copies

// A copy of a counted log at a new path counts none of the lines that log
// counted, and the note names both; what it holds after them is its own. A
// log and its copy first found together are two logs.
TEST_P(LogIdentity, ACopyOfACountedLogCountsOnlyWhatItHoldsBeyondIt)
{
    const std::string base = RealLines(0, 300), more = RealLines(300, 20);
    if (base.empty() || more.empty())
        GTEST_SKIP() << "no shared test log";
    struct Case {
        const char* name;
        bool analysedFirst;  // the log counted before the copy is made
        std::function<void(const std::string& dir)> copy;
        const char* copyName;  // the copy the note names
        int64_t expected;
        // Then: the log truncated (copytruncate) and 20 new lines written.
        bool truncateAfter = false;
    };
    const Case cases[] = {
        {"cp access.log access.log.bak after an analysis", true,
         [](const std::string& dir) { ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.bak", ReadFile(dir + "access.log"))); },
         "access.log.bak", 300},
        {"head -n 100 access.log > access.log.bak", true,
         [&](const std::string& dir) { ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.bak", RealLines(0, 100))); },
         "access.log.bak", 300},
        // The log reads them on itself: copies of one another, they count once.
        {"cp after 20 more lines were written: they count once", true,
         [&](const std::string& dir) {
             Append(dir + "access.log", more);
             ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.bak", ReadFile(dir + "access.log")));
         },
         "access.log.bak", 320},
        {"an analysis between copytruncate's copy and its truncation", true,
         [](const std::string& dir) { ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.1", ReadFile(dir + "access.log"))); },
         "access.log.1", 300, true},
        {"the log zipped beside itself", true,
         [](const std::string& dir) { logtest::WriteZip(dir + "access.log.zip", {{"access.log", ReadFile(dir + "access.log")}}); },
         "access.log.zip", 300},
        {"a log and its copy first found together: each is a log of its own", false,
         [](const std::string& dir) { ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.bak", ReadFile(dir + "access.log"))); },
         "access.log.bak", 600},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Dir("copy" + std::to_string(++n));
        CProfile profile;
        Prepare(profile, dir + "access.log*");
        ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log", base));
        if (c.analysedFirst) {
            const RunEnd end = Analyze(profile);
            ASSERT_TRUE(end.ok) << end.error;
            ASSERT_EQ(end.totalHits, 300) << end.Notes();
        }
        c.copy(dir);
        RunEnd end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        EXPECT_EQ(end.totalHits, c.expected) << end.Notes();
        // Every copy found is named in a note, with the log it copies.
        const std::string copy = dir + c.copyName;
        const std::string skipped = c.analysedFirst ? "; those already counted are not counted again" : "";
        EXPECT_TRUE(std::any_of(end.notices.begin(), end.notices.end(), [&](const std::string& note) {
            return StartsWith(note, "Log copied: " + copy) &&
                   note.find(" holds the lines of " + dir + "access.log" + skipped) != std::string::npos;
        })) << end.Notes();
        if (c.truncateAfter) {
            ASSERT_EQ(::truncate((dir + "access.log").c_str(), 0), 0);
            Append(dir + "access.log", more);
            end = Analyze(profile);
            ASSERT_TRUE(end.ok) << end.error;
            EXPECT_EQ(end.totalHits, c.expected + 20) << end.Notes();
        }
    }
}

// A copy made again over its name after its log grew (copytruncate's copy
// taken twice, a backup refreshed): the lines the two share beyond what was
// counted are the log's, counted once, whichever of the two is looked at
// first (copytruncate's access.1.log under `extension .log` comes before
// access.log, access.log.bak after). A log of another name is another
// server's, never a copy.
TEST_P(LogIdentity, ACopyMadeAgainAfterItsLogGrewCountsItsNewLinesOnce)
{
    const std::string base = RealLines(0, 300), more = RealLines(300, 20);
    if (base.empty() || more.empty())
        GTEST_SKIP() << "no shared test log";
    for (const char* copyName : {"access.1.log", "access.log.bak"}) {
        SCOPED_TRACE(copyName);
        const std::string dir = Dir(std::string("again-") + copyName);
        CProfile profile;
        Prepare(profile, dir + "a*");
        ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log", base));
        RunEnd end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        ASSERT_EQ(end.totalHits, 300) << end.Notes();
        ASSERT_TRUE(nvltest::WriteFileBytes(dir + copyName, base));
        end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        ASSERT_EQ(end.totalHits, 300) << end.Notes();
        Append(dir + "access.log", more);
        WriteNew(dir + copyName, ReadFile(dir + "access.log"));
        end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        EXPECT_EQ(end.totalHits, 320) << end.Notes();
    }
}

// ------------------------------------------------------------------ edits

// A counted log of 300 lines edited at its path: its lines are judged by
// their times, nothing is counted again and the lines cut away stay
// counted. Lines written after the edit count once.
TEST_P(LogIdentity, AnEditedLogIsNeverCountedAgain)
{
    const std::string base = RealLines(0, 300), other = RealLines(300, 300), later = RealLines(600, 5);
    if (base.empty() || other.empty() || later.empty())
        GTEST_SKIP() << "no shared test log";
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> start;  // before the first run
        std::function<void(const std::string& dir)> edit;
        int64_t same;  // the total: what was counted stays counted
    };
    const auto plain = [&](const std::string& dir) { ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log", base)); };
    const Case cases[] = {
        {"client addresses masked", plain,
         [&](const std::string& dir) { WriteNew(dir + "access.log", Masked(base)); }, 300},
        {"sed -i '1,10d'", plain, [&](const std::string& dir) { WriteNew(dir + "access.log", FromLine(base, 10)); },
         300},
        {"tail -n 100 access.log > t && mv t access.log", plain,
         [&](const std::string& dir) { WriteNew(dir + "access.log", FromLine(base, 200)); }, 300},
        {"tail -n 5 access.log > t && mv t access.log", plain,
         [&](const std::string& dir) { WriteNew(dir + "access.log", FromLine(base, 295)); }, 300},
        {"line ends made CR LF", plain,
         [&](const std::string& dir) { WriteNew(dir + "access.log", WithCrLf(base)); }, 300},
        {"a counted access.log.2.gz unpacked, masked, packed again",
         [&](const std::string& dir) {
             ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.2.gz", logtest::Gzip(base)));
             ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log", other));
         },
         [&](const std::string& dir) { WriteNew(dir + "access.log.2.gz", logtest::Gzip(Masked(base), 9)); }, 600},
        {"cp access.log access.log.bak, then sed -i '1,10d' access.log", plain,
         [&](const std::string& dir) {
             ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.bak", base));
             WriteNew(dir + "access.log", FromLine(base, 10));
         },
         300},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Dir("edit" + std::to_string(++n));
        CProfile profile;
        Prepare(profile, dir + "access.log*");
        c.start(dir);
        RunEnd end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        const int64_t counted = c.same;
        ASSERT_EQ(end.totalHits, counted) << end.Notes();
        c.edit(dir);
        end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        EXPECT_FALSE(end.Rebuilt()) << end.Notes();
        EXPECT_EQ(end.totalHits, c.same) << end.Notes();
        // An edited log is no new log.
        EXPECT_TRUE(std::none_of(end.notices.begin(), end.notices.end(),
                                 [](const std::string& note) { return note.find(" rotated: ") != std::string::npos; }))
            << end.Notes();
        // The server writes on (with its own line ends).
        Append(dir + "access.log", later);
        const int64_t before = end.totalHits;
        end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        EXPECT_EQ(end.totalHits, before + 5) << end.Notes();
    }
}

// A real rotation stays one: the new log's lines come after the old one's,
// also when a few at the turn are minutes older than its last line.
TEST_P(LogIdentity, ARotationWithAFewLinesOutOfOrderAtTheTurnIsARotation)
{
    struct Case {
        const char* name;
        int early;  // first lines of the new log, 3 minutes before the old one's last
    };
    for (const Case c : {Case{"in order", 0}, Case{"3 lines out of order at the turn", 3}}) {
        SCOPED_TRACE(c.name);
        const std::string dir = Dir(std::string("turn") + std::to_string(c.early));
        CProfile profile;
        Prepare(profile, dir + "access.log*");
        std::string old, fresh;
        for (int i = 0; i < 300; ++i)
            old += Request(1, DayStart(0) + static_cast<time_t>(i) * 60, i);
        const time_t last = DayStart(0) + 299 * 60;
        for (int i = 0; i < 50; ++i)
            fresh += Request(1, i < c.early ? last - 180 + i : last + 60 * (i + 1), 300 + i);
        ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log", old));
        RunEnd end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        ASSERT_EQ(end.totalHits, 300);
        ASSERT_EQ(::rename((dir + "access.log").c_str(), (dir + "access.log.1").c_str()), 0);
        ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log", fresh));
        end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        EXPECT_EQ(end.totalHits, 350) << end.Notes();
        EXPECT_FALSE(end.Rebuilt()) << end.Notes();
        // Copied and truncated instead: the same.
        ASSERT_EQ(::rename((dir + "access.log.1").c_str(), (dir + "access.log.2").c_str()), 0);
        ASSERT_TRUE(nvltest::WriteFileBytes(dir + "access.log.1", ReadFile(dir + "access.log")));
        std::string next;
        const time_t end2 = last + 60 * 50;
        for (int i = 0; i < 40; ++i)
            next += Request(1, i < c.early ? end2 - 180 + i : end2 + 60 * (i + 1), 400 + i);
        ASSERT_EQ(::truncate((dir + "access.log").c_str(), 0), 0);
        Append(dir + "access.log", next);
        end = Analyze(profile);
        ASSERT_TRUE(end.ok) << end.error;
        EXPECT_EQ(end.totalHits, 390) << end.Notes();
        EXPECT_FALSE(end.Rebuilt()) << end.Notes();
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, LogIdentity, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Workers" : "OneThread";
                         });

} // namespace

/*
 * Checks the activity log from the text of one line up to several threads writing the same file.
 * The line format is tested with a fixed time and without a file, while the writing tests use a
 * temporary folder and read the bytes back. Since those lines carry the current time, they are
 * matched by shape and not by exact text. Further tests cover paths that are not plain files and
 * the default path.
 */
#include "analysis/ActivityLog.h"

#include "settings/DataFolder.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// getline drops the line break and reports no empty line after the last one, so "a\nb\n" gives two
// lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The local time zone as UTC while a test formats times.
struct UtcZone {
    std::string old;
    // Tells an unset TZ from one set to an empty string, so that the destructor can restore either
    // state.
    bool had;
    UtcZone()
    {
        const char* tz = std::getenv("TZ");
        had = tz != nullptr;
        if (had)
            old = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone()
    {
        if (had)
            ::setenv("TZ", old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
};

} // namespace

TEST(ActivityLog, LineFormat)
{
    // Must stand before the first FormatLine call, because the expected texts hold the hour in
    // UTC.
    UtcZone utc;
    CActivityLog log("unused");
    log.SetDefaultSource("Norvale Lite");
    struct Case {
        const char* message;
        int32_t kind;
        const char* source;
        const char* expected;
    };
    // 2024-03-05 07:08:09 UTC.
    const int64_t time = 1709622489;
    // Kind 1 reads as Error, while 0 and the unlisted 7 read as Info, and an empty source takes
    // the default one. Each line-break character gives its own blank, so "\r\n" leaves two between
    // "second" and "third".
    const Case cases[] = {
        {"Cannot open file /x.log", 1, "Analysis", "03/05/2024 07:08:09 | Error | Analysis | Cannot open file /x.log"},
        {"Cancel", 0, "Analysis", "03/05/2024 07:08:09 | Info | Analysis | Cancel"},
        {"done", 7, "", "03/05/2024 07:08:09 | Info | Norvale Lite | done"},
        // Line breaks of either kind become blanks, so one call is one line.
        {"first\nsecond\r\nthird\rfourth", 1, "A\nB", "03/05/2024 07:08:09 | Error | A B | first second  third fourth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(log.FormatLine(time, c.message, c.kind, c.source), c.expected);
    }
}

TEST(ActivityLog, WritesAppendOneLineEachAndNothingWhileOff)
{
    nvltest::TempDir dir;
    const std::string path = dir / "Activity.log";
    CActivityLog log(path);
    log.SetDefaultSource("Norvale Lite");

    log.SetEnabled(false);
    EXPECT_FALSE(log.Write("ignored", 1, ""));
    struct stat st {};
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "a log that is off creates nothing";

    log.SetEnabled(true);
    EXPECT_TRUE(log.Write("one\ntwo", 1, ""));
    EXPECT_TRUE(log.Write("three", 0, "Analysis"));
    const std::vector<std::string> lines = Lines(nvltest::ReadFileBytes(path));
    // Must be an ASSERT, since the checks below index both lines. The count also shows that the
    // break inside "one\ntwo" did not split its entry and that the second write did not replace
    // the first.
    ASSERT_EQ(lines.size(), 2u);
    const std::regex stamp(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \| .*)");
    EXPECT_TRUE(std::regex_match(lines[0], stamp)) << lines[0];
    EXPECT_NE(lines[0].find(" | Error | Norvale Lite | one two"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" | Info | Analysis | three"), std::string::npos) << lines[1];
}

TEST(ActivityLog, RefusesWhatIsNotAPlainFile)
{
    nvltest::TempDir dir;
    const std::string target = dir / "target.txt";
    ASSERT_TRUE(nvltest::WriteFileBytes(target, "keep\n"));
    struct Case {
        const char* name;
        // Puts something other than a plain file at the path and returns 0 on success, as the
        // system calls do. The lambdas below capture nothing, so they convert to this pointer
        // type.
        int (*plant)(const std::string& path, const std::string& target);
    };
    const Case cases[] = {
        {"link", [](const std::string& path, const std::string& to) { return ::symlink(to.c_str(), path.c_str()); }},
        {"dangling link",
         [](const std::string& path, const std::string& to) { return ::symlink((to + ".none").c_str(), path.c_str()); }},
        {"fifo", [](const std::string& path, const std::string&) { return ::mkfifo(path.c_str(), 0600); }},
        {"folder", [](const std::string& path, const std::string&) { return ::mkdir(path.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a name of its own, so what one plants does not get in the way of the
        // next.
        const std::string path = dir / (std::string(c.name) + ".log");
        ASSERT_EQ(c.plant(path, target), 0);
        CActivityLog log(path);
        EXPECT_FALSE(log.Write("planted", 1, "x"));
    }
    // The "link" case points at this file, so a write that followed the link would show up here as
    // extra text.
    EXPECT_EQ(nvltest::ReadFileBytes(target), "keep\n");
    struct stat st {};
    EXPECT_NE(::lstat((target + ".none").c_str(), &st), 0) << "a dangling link's target is not created";
}

TEST(ActivityLog, WritersAtOnceNeverMixTheirLines)
{
    nvltest::TempDir dir;
    const std::string path = dir / "Activity.log";
    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    // The long payload gives a torn or interleaved line plenty of room to show.
    const std::string payload(300, 'x');
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            // Each thread opens its own log object on the shared path, so the lines must stay
            // whole without any state shared through one object.
            CActivityLog log(path);
            for (int i = 0; i < kLines; ++i)
                log.Write("writer " + std::to_string(w) + " " + payload, 0, "test");
        });
    for (std::thread& t : writers)
        t.join();
    // Four writers with 200 lines each must leave exactly 800 lines. A lost line or a stray line
    // break changes the count, and text mixed within a line fails the pattern below. The order of
    // the writers is left open.
    const std::vector<std::string> lines = Lines(nvltest::ReadFileBytes(path));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kWriters * kLines));
    const std::regex whole(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \| Info \| test \| writer \d x{300}$)");
    for (const std::string& line : lines)
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(ActivityLog, DefaultPathIsInTheDataFolder)
{
    CActivityLog log;
    EXPECT_EQ(log.GetPath(), GetAppDataFile("Activity.log"));
}

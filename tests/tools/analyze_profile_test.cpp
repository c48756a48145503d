// The headless driver as scripts run it: the built program, its result line
// read from its standard output.

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char* const kLog =
    "10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] \"GET /index.html HTTP/1.1\" 200 1200 \"-\" \"Mozilla/5.0\"\n"
    "10.0.0.2 - - [10/Dec/2025:11:00:00 +0000] \"GET /missing.html HTTP/1.1\" 404 90 \"-\" \"curl/8.4.0\"\n";

// Runs the driver with these arguments (passed as they are, no shell in
// between); its standard output, and its exit code in code.
std::string RunDriver(const std::vector<std::string>& args, int& code)
{
    code = -1;
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const std::string program = std::string(NVL_TEST_BIN_DIR) + "/analyze_profile";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // Its progress lines would only crowd the test's output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // The font library that the report's charts load keeps its caches to
        // the end of the process; that is no fault of the run looked at here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

// The value of one field of the result line.
std::string Field(const std::string& line, const std::string& name)
{
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find_first_of("\t\n", start);
        if (end == std::string::npos)
            end = line.size();
        if (line.compare(start, name.size() + 1, name + "=") == 0)
            return line.substr(start + name.size() + 1, end - start - name.size() - 1);
        start = end + 1;
    }
    return "<no " + name + ">";
}

} // namespace

// The report's path is shown with its control bytes as \xHH, as every other
// field shows them, so that the shown path is the folder's name exactly
// (not one with the tab or line break turned into ": ").
TEST(AnalyzeProfile, ReportPathShowsControlBytesEscaped)
{
    nvltest::TempDir logs;
    ASSERT_TRUE(nvltest::WriteFileBytes(logs / "access.log", kLog));
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Plain", "Plain"},
        {"Si\tte", "Si\\x09te"},
        {"Si\nte", "Si\\x0Ate"},
        {"Si\x1b[7mte", "Si\\x1B[7mte"},
    };
    const std::string reports = AddBackslash(GetAppDataFolder("Report"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        int code = 0;
        const std::string line = RunDriver({"--logs", logs / "access.log", "--name", c.name}, code);
        EXPECT_EQ(code, 0) << line;
        EXPECT_EQ(Field(line, "status"), "ok") << line;
        EXPECT_EQ(Field(line, "report"), reports + c.shown + "/index.htm");
        EXPECT_TRUE(FileExists(reports + c.name + "/index.htm")) << "the folder holds the byte itself";
    }
}

// Two servers behind a balancer, their logs under one log path: the
// balancer's checks reach both in the same second, so both logs begin with
// the same lines and share quiet stretches of them. Every line of each log
// is a hit, also after both are rotated.
TEST(AnalyzeProfile, TwoServersLogsSharingTheBalancersChecksAreCountedWhole)
{
    nvltest::TempDir logs;
    ASSERT_TRUE(CreateFolderPath(logs / "web1"));
    ASSERT_TRUE(CreateFolderPath(logs / "web2"));
    // A line a minute: 10 checks first, 20 in the middle, the servers' own
    // requests between.
    const auto day = [](int number, int server) {
        std::string text;
        for (int i = 0; i < 70; ++i) {
            const time_t t = 1699920000 + number * 86400 + i * 60;
            struct tm parts {};
            gmtime_r(&t, &parts);
            char when[40];
            std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S +0000", &parts);
            const bool check = i < 10 || (i >= 25 && i < 45);
            text += check ? std::string("10.0.0.254 - - [") + when +
                                "] \"GET /health HTTP/1.1\" 200 2 \"-\" \"ELB-HealthChecker/2.0\"\n"
                          : "10." + std::to_string(server) + ".0." + std::to_string(i + 1) + " - - [" + when +
                                "] \"GET /s" + std::to_string(server) + "/p" + std::to_string(i) +
                                ".html HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0\"\n";
        }
        return text;
    };
    const std::string pathText = logs / "web1/access.log*;" + logs / "web2/access.log*";
    for (int number = 0; number < 2; ++number) {
        SCOPED_TRACE("day " + std::to_string(number));
        for (int server : {1, 2}) {
            const std::string live = logs / ("web" + std::to_string(server) + "/access.log");
            if (number > 0) {
                ASSERT_EQ(::rename(live.c_str(), (live + ".1").c_str()), 0);
            }
            ASSERT_TRUE(nvltest::WriteFileBytes(live, day(number, server)));
        }
        int code = 0;
        const std::string line = RunDriver({"--logs", pathText, "--name", "Site"}, code);
        EXPECT_EQ(code, 0) << line;
        EXPECT_EQ(Field(line, "status"), "ok") << line;
        EXPECT_EQ(Field(line, "hits"), "140") << line;
        EXPECT_EQ(Field(line, "notes").find("Log copied"), std::string::npos) << line;
    }
}

namespace {

// The report's Total Hits as the reader sees it; -1 when there is none.
int64_t ReportTotalHits(const std::string& line)
{
    const std::string report = Field(line, "report");
    std::string page = GetFileFolder(report) + "index_files/General_Statistics.htm";
    std::string html;
    if (!ReadWholeFile(page, html) && !ReadWholeFile(report, html))
        return -1;
    std::string text;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false, text += ' ';
        else if (!inTag)
            text += c;
    }
    const std::size_t at = text.find("Total Hits");
    if (at == std::string::npos)
        return -1;
    const std::size_t digits = text.find_first_of("0123456789", at);
    if (digits == std::string::npos)
        return -1;
    std::string number;
    for (std::size_t i = digits; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) ||
                                                     text[i] == ',');
         ++i)
        if (text[i] != ',')
            number += text[i];
    return std::stoll(number);
}

// Count lines, each a hit of its own URL, a second apart from `first` on.
std::string Requests(int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i) {
        const time_t t = 1772409600 + i;
        struct tm parts {};
        gmtime_r(&t, &parts);
        char when[40];
        std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S +0000", &parts);
        text += "10.1." + std::to_string(i % 250) + ".7 - - [" + when + "] \"GET /page" + std::to_string(i) +
                ".html HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0\"\n";
    }
    return text;
}

} // namespace

// The same files written another way are the same logs: a log counted and
// gone since keeps its hits in the report (300 Total Hits, not the 200 of
// the logs still there), and the run says nothing of changed settings. A
// path that finds no log keeps the cache for the next run.
TEST(AnalyzeProfile, APathWrittenAnotherWayKeepsTheHitsOfAGoneLog)
{
    for (const char* mode : {"", "--threads"}) {
        SCOPED_TRACE(*mode ? "workers" : "one thread");
        nvltest::TempDir folder;
        ASSERT_TRUE(CreateFolderPath(folder / "logs"));
        const std::string l = folder / "logs/";
        ASSERT_TRUE(nvltest::WriteFileBytes(l + "a.log", Requests(0, 100)));
        ASSERT_TRUE(nvltest::WriteFileBytes(l + "b.log", Requests(100, 100)));
        ASSERT_TRUE(nvltest::WriteFileBytes(l + "b2.log", Requests(200, 100)));
        const std::string name = std::string("Spelled") + (*mode ? " threads" : "");
        const auto run = [&](const std::string& text) {
            int code = 0;
            std::vector<std::string> args = {"--logs", text, "--name", name};
            if (*mode)
                args.emplace_back(mode);
            return RunDriver(args, code);
        };
        std::string line = run(l + "a.log;" + l + "b*");
        EXPECT_EQ(ReportTotalHits(line), 300) << line;
        ASSERT_EQ(::unlink((l + "b2.log").c_str()), 0);
        line = run(l + "a.log;" + l + "b*");
        EXPECT_EQ(ReportTotalHits(line), 300) << line;
        const struct {
            std::string text;
            std::string warnings;
        } spellings[] = {
            {folder / "logs/../logs/a.log;" + l + "b*", ""},
            {folder / "logs/./a.log;" + folder / "logs//b*", ""},
            {l + "a.log;" + l + "a.log;" + l + "b*", ""},
            {l + "b*;" + l + "b.log;" + l + "a.log", ""},
            {l + "a.log;" + l + "b*;" + l + "c.log", "No log file found for " + l + "c.log: no such file or folder"},
        };
        for (const auto& s : spellings) {
            SCOPED_TRACE(s.text);
            line = run(s.text);
            EXPECT_EQ(Field(line, "status"), "ok") << line;
            EXPECT_EQ(ReportTotalHits(line), 300) << line;
            EXPECT_EQ(Field(line, "lines"), "0") << line;
            EXPECT_EQ(Field(line, "notes"), "") << line;
            EXPECT_EQ(Field(line, "warnings"), s.warnings) << line;
        }
        line = run(l + "zz*");
        EXPECT_EQ(Field(line, "status"), "error") << line;
        EXPECT_EQ(Field(line, "notes"), "No log file found: the statistics stay as they are") << line;
        line = run(l + "a.log;" + l + "b*");
        EXPECT_EQ(ReportTotalHits(line), 300) << line;
        EXPECT_EQ(Field(line, "lines"), "0") << line;
    }
}

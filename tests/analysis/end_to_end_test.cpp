// End to end: a profile's logs analysed into the cache, the report written
// from it, and the totals in the report compared with an independent count
// of the same log made by awk.

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerEnvironment.h"
#include "analysis/ReportGeneration.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/RecordingOpener.h"
#include "LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

using logtest::NumberAfter;
using logtest::StripTags;

using nvltest::RecordingOpener;

// Writes generated logs or a copy of a real one, runs the analyzer over them in a gtest fixture,
// and checks the pages that come out. SetUp ties profile, options, cache path and report generator
// together in one environment; Analyze runs a new analyzer over it, and ExpectReportMatches
// compares the pages with a count by awk. The runs of one test share the cache file and the report
// folder, which is what lets a second run read only the appended lines. A test therefore writes
// the log first, analyses it, checks the error and only then looks at the pages.
struct Totals {
    int64_t hits = 0, failed = 0, cached = 0, bandwidth = 0, uniqueIPs = 0;
};

// The independent count: awk splits each line at the double quotes; the
// text after the request holds status and bytes, the text before it the host.
Totals CountWithAwk(const std::string& log)
{
    // For a line ending in "GET / HTTP/1.1" 404 512 "-" "curl", the third field is the text
    // between the request and the referrer, so a[1] is 404 and a[2] is 512. A dash instead of the
    // byte count fails the digits test and adds nothing. The sum is printed with %.0f so that a
    // large one comes out as plain digits. The path stands between single quotes for the shell and
    // must not contain one itself.
    const std::string script =
        "awk -F'\"' '{ n++; split($1, h, \" \"); split($3, a, \" \"); "
        "if (a[1] + 0 > 399) f++; if (a[1] == \"304\") c++; "
        "if (a[2] ~ /^[0-9]+$/) b += a[2]; ip[h[1]] = 1 } "
        "END { u = 0; for (k in ip) u++; printf \"%d %d %d %.0f %d\\n\", n, f, c, b, u }' '" +
        log + "'";
    // Stays all zero if awk cannot be started or its output does not parse; ExpectReportMatches
    // asks for more than zero hits, so such a failure cannot pass as a match.
    Totals t;
    FILE* pipe = ::popen(script.c_str(), "r");
    if (!pipe)
        return t;
    // The %lld conversions need long long, which int64_t need not be, hence separate variables
    // that are copied afterwards.
    long long n = 0, f = 0, c = 0, b = 0, u = 0;
    if (std::fscanf(pipe, "%lld %lld %lld %lld %lld", &n, &f, &c, &b, &u) == 5)
        t = {n, f, c, b, u};
    ::pclose(pipe);
    return t;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every page of a report folder (files folder included), concatenated.
std::string ReadReportPages(const std::string& folder)
{
    std::string all;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return all;
    // The names are collected and the folder closed before any subfolder is entered, so the
    // recursion holds one open directory at a time.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        // Needs a folder that ends in a slash; the recursive call adds it for the same reason.
        const std::string path = folder + name;
        if (FolderExists(path))
            all += ReadReportPages(path + "/");
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0)
            all += ReadFile(path);
    }
    return all;
}


// The first blank-separated word after the first occurrence of the label, or an empty string if
// the label is absent. A value with a blank in it would be cut there.
std::string TextAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return std::string();
    std::istringstream in(text.substr(at + label.size()));
    std::string word;
    in >> word;
    return word;
}

// A combined log over two months and a new year, with spiders, failures,
// cached answers and lines without a byte count.
std::string MakeLog(int lines, int64_t start, unsigned seed)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const paths[] = {"/", "/index.html", "/about.html", "/img/logo.png", "/shop/item.php?id=4",
                                        "/missing.html"};
    // One draw in eight each: half of the lines get 200, while 404 and 500 count as failed, 304 as
    // cached and 301 as neither.
    static const int statuses[] = {200, 200, 200, 200, 304, 404, 500, 301};
    static const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0",
                                         "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
                                         "curl/8.4.0"};
    std::mt19937 rng(seed);
    std::string text;
    int64_t t = start;
    for (int i = 0; i < lines; ++i) {
        // Each line comes 0 to 3599 seconds after the one before, so times never go back and n
        // lines span less than n * 3600 seconds. The average step is about half an hour, or some
        // 48 lines a day.
        t += static_cast<int64_t>(rng() % 3600);
        const time_t tt = static_cast<time_t>(t);
        struct tm parts {};
        // UTC, to agree with the fixed +0000 written into the line.
        gmtime_r(&tt, &parts);
        const int status = statuses[rng() % 8];
        char bytes[24];
        // Only these two statuses carry a size, from 100 to 90099 bytes; the rest write a dash,
        // which must add nothing to the bandwidth.
        if (status == 200 || status == 404)
            std::snprintf(bytes, sizeof bytes, "%u", 100 + static_cast<unsigned>(rng() % 90000));
        else
            std::snprintf(bytes, sizeof bytes, "-");
        char line[512];
        // The compiler chooses the order in which the rng() calls among these arguments run, so
        // one seed may give different logs on different compilers. Tests should expect line counts
        // or awk's totals, not literal values taken from one run. The host part allows 3 * 10 * 40
        // = 1200 addresses, so hosts repeat in a log of 1500 lines.
        std::snprintf(line, sizeof line,
                      "10.%u.%u.%u - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %s \"-\" \"%s\"\n",
                      static_cast<unsigned>(rng() % 3), static_cast<unsigned>(rng() % 10),
                      1 + static_cast<unsigned>(rng() % 40), parts.tm_mday, months[parts.tm_mon],
                      parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec, paths[rng() % 6], status,
                      bytes, agents[rng() % 3]);
        text += line;
    }
    return text;
}

struct EndToEnd : ::testing::Test {
    nvltest::TempDir logs, out;
    COptions options;
    CProfile profile;
    RecordingOpener opener;
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CReportGenerator> generator;

    // Runs before each test on a newly built fixture. The callbacks capture this and read profile
    // and options when the analysis calls them, so a test may still change either one before
    // Analyze.
    void SetUp() override
    {
        options.Load();
        profile.Name = "End to end";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = out / "Report/";
        profile.ShowGeneratedReport = true;
        generator = std::make_unique<CReportGenerator>(profile, options, &opener);
        env.cachePath = out / "Cache/e2e.db";
        env.makeProcessorSets = [this](bool singleList) {
            return MakeReportProcessorSets(profile, options, singleList);
        };
        env.makeReports = [this](CAnalyzer& analyzer) { return generator->MakeAndOpenReports(analyzer); };
        // Worked out once here; a test that changes options later does not get new analyzer
        // settings from it.
        settings = AnalyzerSettings::FromOptions(options);
    }

    struct Run {
        std::string error;
        int64_t lines = 0;
        std::string report;
    };
    // Can be called repeatedly in a test: each call makes a new analyzer, and what carries over is
    // the cache file named in env. Results are read after Run has returned, and an empty error
    // means success.
    Run Analyze(const std::string& logPath)
    {
        env.logPathText = logPath;
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        Run run;
        std::string title, topic;
        analyzer.GetError(run.error, title, topic);
        run.lines = analyzer.GetLinesRead();
        run.report = analyzer.GetReportPath();
        return run;
    }

    // The ASSERT lines leave only this function, not the test that called it, so the test goes on
    // after a failure here.
    void ExpectReportMatches(const std::string& log, const std::string& report)
    {
        const Totals expected = CountWithAwk(log);
        ASSERT_GT(expected.hits, 0);
        ASSERT_FALSE(report.empty());
        // Reads the whole report folder, with the pages in index_files, since the totals need not
        // stand on the start page.
        const std::string pages = StripTags(ReadReportPages(out / "Report/"));
        EXPECT_EQ(NumberAfter(pages, "Total Hits"), expected.hits);
        EXPECT_EQ(NumberAfter(pages, "Failed Requests"), expected.failed);
        EXPECT_EQ(NumberAfter(pages, "Cached Requests"), expected.cached);
        EXPECT_EQ(NumberAfter(pages, "Total Unique IPs"), expected.uniqueIPs);
        // The size text of the awk byte count, blank made non-breaking.
        std::string size = FormatByteSize(expected.bandwidth);
        const std::size_t blank = size.find(' ');
        // With the blank replaced, number and unit form one word, which is how TextAfter returns
        // them from the page.
        if (blank != std::string::npos)
            size.replace(blank, 1, "&nbsp;");
        EXPECT_EQ(TextAfter(pages, "Total Bandwidth"), size);
        // Exact to the kilobyte: the Total row of the Hosts table.
        const std::size_t hosts = pages.find("Top Hosts");
        ASSERT_NE(hosts, std::string::npos);
        // Cut at the heading first, so that the Total row found next is not one of an earlier
        // table.
        const std::string table = pages.substr(hosts);
        const std::size_t total = table.find(" Total ");
        ASSERT_NE(total, std::string::npos);
        // " Total " is 7 characters long, so the stream starts at the first number of the row; the
        // third one is the bandwidth.
        std::istringstream row(table.substr(total + 7));
        std::string hits, visitors, kb;
        row >> hits >> visitors >> kb;
        // The page may group digits with commas, std::to_string does not: 1,234 has to become 1234
        // before the comparison.
        kb.erase(std::remove(kb.begin(), kb.end(), ','), kb.end());
        // Integer division drops the part kilobyte, so 2047 bytes are expected as 1.
        EXPECT_EQ(kb, std::to_string(expected.bandwidth / 1024));
    }
};

} // namespace

TEST_F(EndToEnd, GeneratedLogTotalsMatchAnIndependentCountAndGrowIncrementally)
{
    const std::string log = logs / "access.log";
    // 10 December 2025: the log runs into February 2026.
    const std::string first = MakeLog(1500, 1765324800, 7);
    // The temporary stream is closed at the end of the statement, so the whole log is on disk
    // before Analyze opens it.
    std::ofstream(log, std::ios::binary) << first;
    Run run = Analyze(log);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.lines, 1500);
    EXPECT_EQ(run.report, out / "Report/index.htm");
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], run.report);
    ExpectReportMatches(log, run.report);

    // Grown log: only the new lines are read, the totals are those of the whole log.
    int64_t lastTime = 1765324800;
    // The first part ends less than 1500 * 3600 = 5,400,000 seconds, or 62.5 days, after its
    // start. Starting the new lines at that offset, on 10 February 2026, puts them all later than
    // the old ones, as in a log that grows.
    std::ofstream(log, std::ios::binary | std::ios::app) << MakeLog(700, lastTime + 1500 * 3600, 9);
    run = Analyze(log);
    ASSERT_EQ(run.error, "");
    // 700 and not 2200 shows that the old lines came from the cache, while the comparison below
    // still covers the whole file.
    EXPECT_EQ(run.lines, 700);
    ExpectReportMatches(log, run.report);
}

TEST_F(EndToEnd, RealLogTotalsMatchAnIndependentCount)
{
    // The environment variable takes precedence over the folder compiled in.
    const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
    const std::string source = std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
    if (!FileExists(source))
        GTEST_SKIP() << "no " << source;
    // Analysed from a copy, so that lines can be appended.
    const std::string text = ReadFile(source);
    // The first line end at or after two thirds of the text. In a text of 300 bytes with a line
    // end at 210, the first part is bytes 0 to 210 and the rest starts at 211, so no line is split
    // between the two runs.
    const std::size_t cut = text.find('\n', text.size() * 2 / 3);
    ASSERT_NE(cut, std::string::npos);
    const std::string log = logs / "apache.log";
    std::ofstream(log, std::ios::binary) << text.substr(0, cut + 1);
    Run run = Analyze(log);
    ASSERT_EQ(run.error, "");
    ExpectReportMatches(log, run.report);
    std::ofstream(log, std::ios::binary | std::ios::app) << text.substr(cut + 1);
    // Counts line ends, which equals the number of appended lines as long as the log ends with
    // one.
    const int64_t added = std::count(text.begin() + static_cast<std::ptrdiff_t>(cut) + 1, text.end(), '\n');
    run = Analyze(log);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.lines, added);
    ExpectReportMatches(log, run.report);
}

TEST_F(EndToEnd, AdditionalTimeRangesWriteOneReportPerRange)
{
    const std::string log = logs / "access.log";
    // From 10 December 2025 over about a month: whole period, last day, 7
    // and 30 days, January and December, 2026 and 2025.
    std::ofstream(log, std::ios::binary) << MakeLog(1500, 1765324800, 7);
    profile.AdditionalTimeRanges = true;
    Run run = Analyze(log);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.report, out / "Report/index.htm");
    const std::string files = out / "Report/index_files/";
    // The empty prefix stands for the whole period, whose pages carry no range in their names.
    for (const char* prefix : {"", "LastDay-", "Last7Days-", "Last30Days-", "01_2026-", "12_2025-", "2026-", "2025-"}) {
        SCOPED_TRACE(prefix);
        EXPECT_TRUE(FileExists(files + prefix + "TOC.htm"));
        EXPECT_TRUE(FileExists(files + prefix + "General_Statistics.htm"));
        EXPECT_TRUE(FileExists(files + prefix + "Visitors.htm"));
    }
    // Each period counts only its own days: December's hits and January's add up to the whole.
    const auto hitsOf = [&](const std::string& prefix) {
        return NumberAfter(StripTags(ReadFile(files + prefix + "General_Statistics.htm")), "Total Hits");
    };
    EXPECT_EQ(hitsOf(""), 1500);
    // Holds because the log stays within these two months: 1500 steps of about half an hour make
    // some 31 days, which ends around 10 January.
    EXPECT_EQ(hitsOf("12_2025-") + hitsOf("01_2026-"), 1500);
    EXPECT_EQ(hitsOf("2025-") + hitsOf("2026-"), 1500);
    // The ranges nest, and at about 48 hits a day they hold roughly 48, 336 and 1440 hits, so each
    // is strictly smaller than the next.
    EXPECT_LT(hitsOf("LastDay-"), hitsOf("Last7Days-"));
    EXPECT_LT(hitsOf("Last7Days-"), hitsOf("Last30Days-"));
}

TEST_F(EndToEnd, SinglePageLayoutNeverSplits)
{
    const std::string log = logs / "access.log";
    std::ofstream(log, std::ios::binary) << MakeLog(1500, 1765324800, 7);
    // Additional ranges are asked for on purpose, to show that the single page layout wins over
    // them.
    profile.AdditionalTimeRanges = true;
    options.HtmlLayout = 1;
    Run run = Analyze(log);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.report, out / "Report/index.htm");
    EXPECT_FALSE(FileExists(out / "Report/index_files/LastDay-TOC.htm"));
    // Read from the start page itself, which in this layout holds the statistics too.
    EXPECT_EQ(NumberAfter(StripTags(ReadFile(run.report)), "Total Hits"), 1500);
}

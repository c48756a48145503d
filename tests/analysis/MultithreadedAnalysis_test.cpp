// The multithreaded analysis gives the same analysis cache, row for row,
// and the same report pages as the single-threaded one: on a generated log
// of several days and on the real access log, with every table a new
// profile's report shows, and with intermediate saves forced by a small
// memory limit.

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/ReportGeneration.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace {

struct NoOpener : CDocumentOpener {
    OpenResult Open(const std::string&) override { return OpenResult::Ok; }
    OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
};

// A combined log over several days: many hosts (places), browsers and
// spiders, search and other referrers, pages, images, downloads and failures.
std::string MakeLog(int lines, unsigned seed)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const paths[] = {"/", "/index.html", "/about.html", "/products/list.php?page=2",
                                        "/images/logo.png", "/images/banner.jpg", "/download/tool.zip",
                                        "/blog/2024/hello.html", "/missing.html", "/css/site.css"};
    static const char* const referrers[] = {"-", "-", "https://www.google.com/search?q=log+analyzer",
                                            "http://www.bing.com/search?q=access+logs",
                                            "https://example.org/links.html", "https://news.example.net/story/1"};
    static const char* const agents[] = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 "
        "Safari/605.1.15",
        "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Mobile/15E148",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "curl/8.4.0"};
    static const int statuses[] = {200, 200, 200, 200, 200, 304, 404, 301, 500};
    std::mt19937 rng(seed);
    std::vector<std::string> hosts;
    for (int i = 0; i < 400; ++i)
        hosts.push_back(std::to_string(1 + rng() % 223) + "." + std::to_string(rng() % 256) + "." +
                        std::to_string(rng() % 256) + "." + std::to_string(1 + rng() % 254));
    std::string text;
    int64_t t = 1733011200;  // 1 December 2024
    for (int i = 0; i < lines; ++i) {
        t += static_cast<int64_t>(rng() % 90);
        const time_t tt = static_cast<time_t>(t);
        struct tm parts {};
        gmtime_r(&tt, &parts);
        const int status = statuses[rng() % 9];
        char line[1024];
        std::snprintf(line, sizeof line,
                      "%s - %s [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %u \"%s\" \"%s\"\n",
                      hosts[rng() % hosts.size()].c_str(), rng() % 20 == 0 ? "frank" : "-", parts.tm_mday,
                      months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec,
                      paths[rng() % 10], status, status == 200 ? 200 + static_cast<unsigned>(rng() % 90000) : 0,
                      referrers[rng() % 6], agents[rng() % 6]);
        text += line;
    }
    return text;
}

// Every row of every table of an SQLite file, in key order, as text.
std::string DumpRows(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + path;
    }
    std::string dump;
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& table : tables) {
        dump += "table " + table + "\n";
        sqlite3_stmt* rows = nullptr;
        // Every table's primary key orders its rows.
        const std::string query = "SELECT * FROM \"" + table + "\" ORDER BY 1, 2";
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
            dump += "cannot read\n";
            continue;
        }
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(rows, c));
                dump += std::to_string(sqlite3_column_type(rows, c)) + ":";
                dump.append(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(rows, c)));
                dump += '\x1f';
            }
            dump += '\n';
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return dump;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every page of a report folder by its name, without the generation time.
void ReadPages(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& pages)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + name;
        if (FolderExists(path)) {
            ReadPages(path + "/", prefix + name + "/", pages);
        } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0) {
            std::string page = ReadFile(path);
            const std::size_t at = page.find("Generated on ");
            if (at != std::string::npos)
                page.erase(at, page.find('<', at) - at);
            pages[prefix + name] = page;
        }
    }
}

struct Result {
    std::string error;
    int32_t saves = 0;
    int32_t setBalances = 0;
    int64_t lines = 0;
    LineRejects rejected;
    std::string cache;
    std::map<std::string, std::string> pages;
};

struct MultithreadedAnalysis : ::testing::Test {
    nvltest::TempDir data;
    COptions options;
    CProfile profile;
    NoOpener opener;

    void SetUp() override
    {
        options.Load();
        profile.Options = &options;
        profile.Name = "Threads";
        profile.Path = data / "Profiles/Threads.pfl";
        profile.MainLogSource.Source = CLogSource::LocalFile;
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = data / "Report/";
    }

    // One run from scratch, set up as the profile analysis sets it up.
    // sets: the processor sets of the multithreaded run (0: as many as CPUs).
    // fresh: from an empty cache (else on from the last run's).
    // balanceAfter: the visits after which the sets are dealt anew by their
    // times (-1: as the settings have it).
    Result Analyze(const std::string& logs, bool multithreaded, uint64_t saveThreshold = 0, int32_t sets = 0,
                   bool fresh = true, int64_t balanceAfter = -1)
    {
        std::filesystem::remove_all(data / "Report");
        profile.MainLogSource.FilePath = logs;
        ProfileAnalyzerEnvironment env(profile, options);
        CReportGenerator reports(profile, options, &opener);
        env.makeProcessorSets = [this](bool singleList) {
            return MakeReportProcessorSets(profile, options, singleList);
        };
        env.makeReports = [&](CAnalyzer& analyzer) { return reports.MakeAndOpenReports(analyzer); };
        AnalyzerSettings settings = env.GetSettings();
        settings.multithreaded = multithreaded;
        settings.workerSets = sets;
        if (balanceAfter >= 0)
            settings.balanceSetsAfterVisits = balanceAfter;
        if (saveThreshold)
            settings.saveMemoryThreshold = saveThreshold;
        if (fresh)
            std::filesystem::remove(env.GetCachePath());
        Result result;
        {
            CAnalyzer analyzer(&env, settings);
            analyzer.Run();
            std::string title, help;
            analyzer.GetError(result.error, title, help);
            result.saves = analyzer.GetSavesMade();
            result.setBalances = analyzer.GetSetBalances();
            result.lines = analyzer.GetLinesRead();
            result.rejected = analyzer.GetLinesRejected();
        }
        result.cache = DumpRows(env.GetCachePath());
        ReadPages(data / "Report/", "", result.pages);
        return result;
    }

    // The single-threaded run against multithreaded ones with each count of
    // processor sets (0: as many as CPUs). balances: adds up the times the
    // runs dealt their sets anew (balanceAfter: see Analyze).
    void ExpectSame(const std::string& logs, int64_t lines, uint64_t saveThreshold = 0,
                    const std::vector<int32_t>& setCounts = {0}, int64_t balanceAfter = -1,
                    int32_t* balances = nullptr)
    {
        const Result single = Analyze(logs, false, saveThreshold);
        ASSERT_EQ(single.error, "");
        ASSERT_EQ(single.lines, lines);
        ASSERT_GT(single.pages.size(), 5u);
        if (saveThreshold) {
            ASSERT_GT(single.saves, 2) << "the memory limit forces intermediate saves";
        }
        for (const int32_t sets : setCounts) {
            SCOPED_TRACE("sets " + std::to_string(sets));
            const Result threaded = Analyze(logs, true, saveThreshold, sets, true, balanceAfter);
            if (balances)
                *balances += threaded.setBalances;
            ASSERT_EQ(threaded.error, "");
            EXPECT_EQ(threaded.saves, single.saves);
            EXPECT_EQ(threaded.lines, single.lines);
            EXPECT_TRUE(threaded.cache == single.cache) << "the caches differ";
            ASSERT_EQ(threaded.pages.size(), single.pages.size());
            for (const auto& [name, page] : single.pages) {
                const auto other = threaded.pages.find(name);
                ASSERT_NE(other, threaded.pages.end()) << name;
                EXPECT_TRUE(other->second == page) << name << " differs";
            }
        }
    }

    std::string RealLog() const
    {
        const char* shared = std::getenv("NVL_TEST_SHARED_DIR");
        return std::string(shared ? shared : NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
    }
};

} // namespace

TEST_F(MultithreadedAnalysis, GeneratedLogOfSeveralDaysGivesTheSameCacheAndReport)
{
    const std::string log = data / "logs/access.log";
    std::filesystem::create_directories(data / "logs");
    std::ofstream(log, std::ios::binary) << MakeLog(4000, 11);
    ExpectSame(log, 4000);
}

TEST_F(MultithreadedAnalysis, RealLogGivesTheSameCacheAndReport)
{
    if (!FileExists(RealLog()))
        GTEST_SKIP() << "no " << RealLog();
    ExpectSame(RealLog(), 10000);
}

TEST_F(MultithreadedAnalysis, IntermediateSavesFallOnTheSameLinesWithWorkers)
{
    const std::string log = data / "logs/access.log";
    std::filesystem::create_directories(data / "logs");
    std::ofstream(log, std::ios::binary) << MakeLog(4000, 12);
    // Little statistics memory: the run saves several times.
    ExpectSame(log, 4000, 300000);
}

// The processors dealt into more sets than the two of the single-threaded
// run, as many workers counting them: the same cache and pages, also when a
// small memory limit makes the run save many times (the memory the sets
// hold decides when).
TEST_F(MultithreadedAnalysis, AnyNumberOfProcessorSetsGivesTheSameCacheAndReport)
{
    const std::string log = data / "logs/access.log";
    std::filesystem::create_directories(data / "logs");
    std::ofstream(log, std::ios::binary) << MakeLog(3000, 13);
    ExpectSame(log, 3000, 0, {2, 3, 5, CAnalyzer::kMaxWorkerSets});
    ExpectSame(log, 3000, 2000000, {3, 7});
}

// Early in the run (and again after each intermediate save) the tables are
// dealt anew between the sets by the time each took: the same cache and
// pages whatever set a table moved to, with saves or without.
TEST_F(MultithreadedAnalysis, SetsDealtAnewByTheirTimesGiveTheSameCacheAndReport)
{
    const std::string log = data / "logs/access.log";
    std::filesystem::create_directories(data / "logs");
    std::ofstream(log, std::ios::binary) << MakeLog(3000, 15);
    int32_t balances = 0;
    ExpectSame(log, 3000, 0, {2, 3, 5}, 50, &balances);
    ExpectSame(log, 3000, 2000000, {3, 7}, 50, &balances);
    // The times differ from run to run; that every one of these runs finds
    // the dealing by counts already even is not to be expected.
    EXPECT_GT(balances, 0) << "no run dealt its sets anew";
}

// With workers the log is read and parsed ahead on a thread of its own; the
// run must end as the single-threaded one: the same rejected lines, the same
// resume points in the cache (saved at many points under a small memory
// limit), a held last line, the same error naming the file, for a plain and
// a compressed log, read whole or in two runs as it grows.
TEST_F(MultithreadedAnalysis, ReadingAheadKeepsEveryRuleOfReading)
{
    std::filesystem::create_directories(data / "logs");
    const std::string good = MakeLog(3000, 14);
    // Faulty lines among the good ones: too long, a field that does not
    // parse, a date the stored times cannot hold; line ends of both kinds.
    const std::size_t cut = good.find('\n', 20000) + 1;
    std::string text = good.substr(0, cut);
    text += "10.1.1.1 - - [01/Dec/2024:00:00:01 +0000] \"GET /" + std::string(9000, 'a') + " HTTP/1.1\" 200 5 \"-\" \"UA\"\n";
    text += "10.1.1.2 - - [01/Dec/2024:00:00:02 +0000] \"GET /x.html HTTP/1.1\" 2x0 5 \"-\" \"UA\"\r\n";
    text += "10.1.1.3 - - [01/Dec/2040:00:00:03 +0000] \"GET /y.html HTTP/1.1\" 200 5 \"-\" \"UA\"\r\n\n";
    text += good.substr(cut);
    // A last line without its line end, written just now: held for a later run.
    const std::string partial = "10.1.1.4 - - [31/Dec/2024:23:59:59 +0000] \"GET /z.html HTTP/1.1\" 200 5";
    const struct {
        const char* name;
        std::string file;
        std::string bytes;
        uint64_t saveThreshold;
    } cases[] = {
        {"plain", "plain.log", text + partial, 0},
        {"plain, saving often", "saving.log", text + partial, 300000},
        {"gzip", "packed.log.gz", logtest::Gzip(text), 0},
        // Cut short: the run ends with the read error naming the file.
        {"gzip cut short", "cut.log.gz", logtest::Gzip(text).substr(0, 20000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = data / ("logs/" + c.file);
        ASSERT_TRUE(nvltest::WriteFileBytes(log, c.bytes));
        const Result single = Analyze(log, false, c.saveThreshold);
        EXPECT_GT(single.rejected.Total(), 0);
        if (c.saveThreshold) {
            EXPECT_GT(single.saves, 2);
        }
        // Two sets read on this thread, more read ahead on a thread of their own.
        for (const int32_t sets : {2, 5}) {
            SCOPED_TRACE("sets " + std::to_string(sets));
            const Result threaded = Analyze(log, true, c.saveThreshold, sets);
            EXPECT_EQ(threaded.error, single.error);
            EXPECT_EQ(threaded.lines, single.lines);
            EXPECT_EQ(threaded.rejected, single.rejected);
            EXPECT_EQ(threaded.saves, single.saves);
            EXPECT_TRUE(threaded.cache == single.cache) << "the caches differ";
            EXPECT_TRUE(threaded.pages == single.pages) << "the pages differ";
        }
    }
    // A plain log read in two runs, the second on from the resume offset of
    // the first.
    const std::string log = data / "logs/grown.log";
    std::map<bool, Result> second;
    // The same write times in both modes (the cache keeps them): a few
    // seconds ago, so that the first run holds the unfinished last line.
    const time_t now = std::time(nullptr);
    auto write = [&](const std::string& bytes, time_t when) {
        ASSERT_TRUE(nvltest::WriteFileBytes(log, bytes));
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), times, 0), 0);
    };
    for (const bool multithreaded : {false, true}) {
        write(text.substr(0, text.size() / 3 * 2 + 1), now - 4);
        Analyze(log, multithreaded, 0, 3);
        write(text, now - 2);
        second[multithreaded] = Analyze(log, multithreaded, 0, 3, false);
        ASSERT_EQ(second[multithreaded].error, "");
    }
    // The second run read the grown part only.
    EXPECT_GT(second[false].lines, 0);
    EXPECT_LT(second[false].lines, 2000);
    EXPECT_EQ(second[true].lines, second[false].lines);
    EXPECT_EQ(second[true].rejected, second[false].rejected);
    EXPECT_TRUE(second[true].cache == second[false].cache) << "the caches differ";
    EXPECT_TRUE(second[true].pages == second[false].pages) << "the pages differ";
}

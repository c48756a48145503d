// The analysis cache and the report under faults: a run killed at chosen
// moments, two runs of one profile at once, a full disk, damaged compressed
// logs, FIFOs among the logs and links planted where the program writes.
// Logs rotated or truncated between runs. Every case ends either with a
// clear error or with exactly the totals of a clean run, and nothing stored
// before is lost.

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/DnsLookup.h"
#include "analysis/ProfileAnalysis.h"
#include "foundation/FileUtils.h"
#include "foundation/MemoryManager.h"
#include "processors/ProcessorSet.h"
#include "report/ReportBuilder.h"
#include "report/ReportFile.h"
#include "settings/DataFolder.h"
#include "settings/DnsCache.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "DayCounts.h"
#include "util/ChildProcess.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

const char* const kCountsKey = "FaultDailyHits";
using nvltest::DayTotals;
using nvltest::Sum;

// Counts hits per day; every save adds one record per day.
class DayCounter : public CDataProcessor {
public:
    explicit DayCounter(CAnalyzerMemoryManager* arena) : CDataProcessor(false, false, arena)
    {
        m_flags = 0x3;
        arena->Alloc(64);  // some node memory, so a threshold of 0 saves
    }
    void ProcessHit(PackedHitRecord hit) override
    {
        ++m_days[hit.Time() / 86400 * 86400];
        GetMemoryManager()->Alloc(64);
    }
    int32_t GetReportItemCount() const override { return 1; }
    CacheResult SaveToCache(CAnalysisCache* cache) override
    {
        // Each record is a moment inside the save's transaction, before it commits.
        if (!nvltest::WriteDayCounts(cache, kCountsKey, m_days, [] { nvltest::ChildReachedKillPoint(); }))
            return SaveFailed(cache);
        return CacheResult::Done();
    }

private:
    std::map<int64_t, int64_t> m_days;
};

struct ProgressRecorder : CAnalysisObserver {
    void OnProgress(const std::string& text, int32_t, bool) override { texts.push_back(text); }
    void OnCaption(const std::string&) override {}
    std::vector<std::string> texts;
};

// Kill points at every progress message (after saves, during report steps).
struct KillPointObserver : CAnalysisObserver {
    void OnProgress(const std::string&, int32_t, bool) override { nvltest::ChildReachedKillPoint(); }
    void OnCaption(const std::string&) override {}
};

// Per-day totals of the cache; empty with ok = false when it cannot be read.
DayTotals ReadTotals(const std::string& path, bool* ok = nullptr)
{
    return nvltest::ReadDayCounts(path, kCountsKey, ok);
}

std::string Line(int host, int64_t second)
{
    char text[256];
    const int day = static_cast<int>(10 + second / 86400 % 10);
    std::snprintf(text, sizeof text,
                  "10.0.%d.%d - - [%02d/Dec/2026:%02d:%02d:%02d +0000] \"GET /p%d.html HTTP/1.1\" 200 100 \"-\" "
                  "\"Mozilla/5.0\"\n",
                  host / 250, host % 250 + 1, day, static_cast<int>(second / 3600 % 24),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60), host % 13);
    return text;
}

// Many hosts whose visits stay open across many percent steps.
std::string LogText(int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += Line(i % 400, static_cast<int64_t>(i) * 37);
    return text;
}

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

struct CacheFaults : ::testing::Test {
    nvltest::TempDir logs, data;
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
    // Pages written by the fake report step: the same number on every page.
    std::string reportFolder;

    CacheFaults()
    {
        env.logPathText = logs.Path() + "*.log";
        env.cachePath = data.Path() + "AnalysisCache/test.db";
        env.makeProcessorSets = [](bool singleList) {
            std::vector<std::unique_ptr<CProcessorSet>> sets;
            auto set = std::make_unique<CProcessorSet>(singleList);
            set->AddMember(std::make_unique<DayCounter>(set->GetMemoryManager()));
            sets.push_back(std::move(set));
            return sets;
        };
        reportFolder = data.Path() + "report/";
        ::mkdir(reportFolder.c_str(), 0700);
        // A report of three pages, each holding the cache's total.
        env.makeReports = [this](CAnalyzer& analyzer) {
            const std::string total = std::to_string(Sum(ReadTotals(analyzer.GetCachePath())));
            CReportFileBatch batch;
            for (const char* name : {"index.htm", "TOC.htm", "Hosts.htm"}) {
                nvltest::ChildReachedKillPoint();
                CReportFile page(reportFolder + name, &batch);
                page.Write(total + std::string(3000, ' '));
                page.Close();
            }
            batch.Commit();
            return reportFolder + "index.htm";
        };
        settings.saveMemoryThreshold = 0;  // every change of the percent saves
        settings.cacheBusyWaitMs = 20000;
    }

    std::string Run(CAnalysisObserver* observer = nullptr)
    {
        CAnalyzer analyzer(&env, settings);
        analyzer.SetObserver(observer);
        analyzer.Run();
        std::string message, title, help;
        analyzer.GetError(message, title, help);
        return message;
    }

    // The three pages hold one and the same total; -1 when they do not.
    int64_t ReportTotal()
    {
        int64_t seen = -2;
        for (const char* name : {"index.htm", "TOC.htm", "Hosts.htm"}) {
            std::ifstream in(reportFolder + name);
            int64_t value = -1;
            if (!(in >> value))
                return -1;
            if (seen != -2 && seen != value)
                return -1;
            seen = value;
        }
        return seen;
    }
};

} // namespace

TEST_F(CacheFaults, AKilledRunResumesToTheCleanTotals)
{
    // The clean run, in its own folder.
    Append(logs / "a.log", LogText(0, 1000));
    Append(logs / "b.log", LogText(1000, 500));
    ASSERT_EQ(Run(), "");
    const DayTotals clean = ReadTotals(env.cachePath);
    ASSERT_EQ(Sum(clean), 1500);
    ASSERT_EQ(ReportTotal(), 1500);
    const std::string cleanCache = env.cachePath;

    // Kill points: every progress message and every day written by a save,
    // so the kills fall after intermediate saves, inside saves (the final
    // one included) and between the report's pages.
    env.cachePath = data.Path() + "AnalysisCache/killed.db";
    int killed = 0;
    for (int point = 1; point < 100000; point += std::max(3, point / 3)) {
        SCOPED_TRACE(point);
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        const bool wasKilled = nvltest::RunInChildUntilKillPoint(
            [&] {
                KillPointObserver observer;
                Run(&observer);
            },
            point);
        if (!wasKilled)
            break;
        ++killed;
        // The report is never a mix: all old or all new.
        EXPECT_NE(ReportTotal(), -1);
        ASSERT_EQ(Run(), "");
        EXPECT_EQ(ReadTotals(env.cachePath), clean);
        EXPECT_EQ(ReportTotal(), 1500);
    }
    EXPECT_GT(killed, 10);
}

TEST_F(CacheFaults, TwoRunsOfOneProfileAtOnceCountEveryLineOnce)
{
    const std::string half1 = LogText(0, 3000), half2 = LogText(3000, 3000);
    Append(logs / "a.log", half1);
    ASSERT_EQ(Run(), "");
    Append(logs / "a.log", half2);
    settings.saveMemoryThreshold = uint64_t(1) << 40;  // only the final save
    int results[2] = {-1, -1};
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        if (child == 0) {
            const std::string error = Run();
            ::_exit(error.empty() ? 0 : error.find("Another analysis") != std::string::npos ? 3 : 4);
        }
    }
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        ::waitpid(children[i], &status, 0);
        results[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Each run either counted the new half or waited and found nothing new;
    // a refusal would have to say why.
    for (int result : results)
        EXPECT_TRUE(result == 0 || result == 3) << result;
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 6000);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 6000);
}

TEST_F(CacheFaults, ASecondRunThatCannotWaitRefusesClearly)
{
    Append(logs / "a.log", LogText(0, 100));
    CacheLockFile other;
    ::mkdir((data.Path() + "AnalysisCache").c_str(), 0700);
    ASSERT_TRUE(other.Acquire(CAnalysisCache::GetLockFileName(env.cachePath)));
    settings.cacheBusyWaitMs = 100;
    // The holder is another process for the lock file: a child runs.
    const int code = nvltest::RunInChild([&] {
        const std::string error = Run();
        return error == "Cannot open cache file " + env.cachePath +
                            "\n\nAnother analysis of this profile is using it."
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Exists(env.cachePath));
}

// A lock file that cannot be created is no other analysis: the run says at
// once what stopped it, without waiting for a holder that does not exist.
TEST_F(CacheFaults, ALockFileThatCannotBeCreatedNamesItsCause)
{
    Append(logs / "a.log", LogText(0, 100));
    const std::string cacheFolder = data.Path() + "AnalysisCache/";
    ::mkdir(cacheFolder.c_str(), 0700);
    const struct {
        const char* what;
        std::string cache;
        std::function<void(const std::string& lock)> plant;
        std::string cause;
    } cases[] = {
        {"a folder at the lock's name", cacheFolder + "test.db",
         [](const std::string& lock) { ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0); }, "Is a directory"},
        {"a lock name too long", cacheFolder + std::string(251, 'n') + ".db", [](const std::string&) {},
         "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.cachePath = c.cache;
        const std::string lock = CAnalysisCache::GetLockFileName(c.cache);
        c.plant(lock);
        ProgressRecorder recorder;
        EXPECT_EQ(Run(&recorder), "Cannot open cache file " + c.cache + "\n\nCannot create lock file " + lock + ": " +
                                      c.cause);
        for (const std::string& text : recorder.texts)
            EXPECT_EQ(text.find("Waiting"), std::string::npos) << text;
        EXPECT_FALSE(Exists(c.cache));
    }
}

TEST_F(CacheFaults, AFullDiskKeepsTheLastCommittedCacheAndReport)
{
    Append(logs / "a.log", LogText(0, 2000));
    settings.saveMemoryThreshold = uint64_t(1) << 40;
    ASSERT_EQ(Run(), "");
    const DayTotals before = ReadTotals(env.cachePath);
    ASSERT_EQ(Sum(before), 2000);
    ASSERT_EQ(ReportTotal(), 2000);

    struct stat st{};
    ASSERT_EQ(::stat(env.cachePath.c_str(), &st), 0);
    Append(logs / "a.log", LogText(2000, 60000));
    // No file may grow past the cache's present size: the save of the new
    // days fails as on a full disk.
    const int code = nvltest::RunInChild(
        [&] {
            const std::string error = Run();
            const std::string expected = "Cannot save data to cache file " + env.cachePath + "\n\n";
            return error.rfind(expected, 0) == 0 && error.find("File too large") != std::string::npos ? 0 : 1;
        },
        static_cast<long>(st.st_size));
    EXPECT_EQ(code, 0);
    bool ok = false;
    EXPECT_EQ(ReadTotals(env.cachePath, &ok), before);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReportTotal(), 2000);

    ASSERT_EQ(Run(), "");
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 62000);
    EXPECT_EQ(ReportTotal(), 62000);

    // Only the report meets the full disk (nothing new to save): its old
    // pages stay whole, none is cut short or replaced.
    const int reportCode = nvltest::RunInChild(
        [&] {
            const std::string error = Run();
            return error.rfind("Cannot create file " + reportFolder, 0) == 0 &&
                           error.find("File too large") != std::string::npos
                       ? 0
                       : 1;
        },
        2500);
    EXPECT_EQ(reportCode, 0);
    EXPECT_EQ(ReportTotal(), 62000);
    EXPECT_EQ(nvltest::ReadFileBytes(reportFolder + "TOC.htm").size(), 5u + 3000u);
}

TEST_F(CacheFaults, DamagedCompressedLogsAreNamedWithTheirCauseAndTheRunGoesOn)
{
    std::string text = LogText(0, 3000);
    const std::string gz = logtest::Gzip(text);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.log.gz", gz.substr(0, gz.size() / 2)},
        {"bad.log.gz", gz.substr(0, 20) + std::string(200, '\x55') + gz.substr(220)},
        {"bad.log.bz2", std::string("BZh9") + std::string(300, '\x31')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nvltest::TempDir folder;
        env.logPathText = folder.Path() + "*";
        ASSERT_TRUE(nvltest::WriteFileBytes(folder / c.name, c.bytes));
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        std::string message, title, help;
        analyzer.GetError(message, title, help);
        EXPECT_EQ(message, "");
        EXPECT_FALSE(analyzer.IsCancelled());
        const std::vector<std::string> warnings = analyzer.GetWarnings();
        ASSERT_EQ(warnings.size(), 1u);
        const std::string& warning = warnings[0];
        const std::string named = "Cannot read all of log file " + folder / c.name + "\n\n";
        EXPECT_EQ(warning.rfind(named, 0), 0u) << warning;
        EXPECT_GT(warning.find("\n\n", named.size()), named.size()) << warning;
        // The cause is the decompressor's, without its own name for the file.
        EXPECT_EQ(warning.find("<fd:"), std::string::npos) << warning;
        if (c.name == std::string("cut.log.gz")) {
            EXPECT_EQ(warning.rfind(named + "unexpected end of file\n\nThe hits of its first ", 0), 0u) << warning;
        }
        // The entry resumes exactly where its counted hits end, and is read
        // again by the next run.
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(env.cachePath, 2));
        AnalyzedLogList list;
        ASSERT_TRUE(LoadAnalyzedLogList(list, cache));
        AnalyzedLogFields fields;
        const int64_t counted = Sum(ReadTotals(env.cachePath));
        // Gzip data that fail their check vouch for no line: none is counted,
        // and the whole file, once back, is read from its first line.
        if (c.name == std::string("bad.log.gz")) {
            EXPECT_EQ(counted, 0);
            EXPECT_FALSE(GetAnalyzedLogEntry(list, (folder / c.name).c_str(), fields));
            ClearAnalyzedLogList(list);
            continue;
        }
        ASSERT_TRUE(GetAnalyzedLogEntry(list, (folder / c.name).c_str(), fields));
        EXPECT_FALSE(fields.complete);
        EXPECT_EQ(fields.resumeLine, counted);
        ClearAnalyzedLogList(list);
    }
}

namespace {

// Knows no names, so that no lookup leaves the machine.
struct NoNames : HostNameResolver {
    HostNameAnswer Resolve(uint32_t, std::string&) override { return HostNameAnswer::NoName; }
};

} // namespace

TEST_F(CacheFaults, EveryPassThatReadsADamagedLogGoesOnAndTheAnalysisNamesItOnce)
{
    const std::string gz = logtest::Gzip(LogText(0, 3000));
    nvltest::TempDir zipFolder;
    logtest::WriteZip(zipFolder / "crc.zip", {{"access.log", LogText(0, 20)}}, true);
    std::string zip = nvltest::ReadFileBytes(zipFolder / "crc.zip");
    const std::size_t changed = zip.find("/p");
    ASSERT_NE(changed, std::string::npos);
    zip[changed + 1] = 'q';
    const struct {
        const char* name;
        std::string bytes;
        const char* member;
        bool hitBeforeDamage;  // the first-hit pass has no need to read up to the damage
    } cases[] = {
        {"cut.log.gz", gz.substr(0, gz.size() / 2), "", true},
        {"cut-early.log.gz", gz.substr(0, 40), "", false},
        {"bad.log.gz", gz.substr(0, 20) + std::string(200, '\x55') + gz.substr(220), "", false},
        {"bad.log.bz2", std::string("BZh9") + std::string(300, '\x31'), "", false},
        {"crc.zip", zip, "access.log", true},
    };
    NoNames resolver;
    env.hostNameResolver = &resolver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nvltest::TempDir folder;
        const std::string path = folder / c.name;
        ASSERT_TRUE(nvltest::WriteFileBytes(path, c.bytes));
        env.logPathText = path;
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        std::string message, title, help;
        {
            // With host names looked up first, the log is read twice; the
            // damage is named once.
            DNSCache names;
            env.dnsCache = &names;
            CAnalyzer analyzer(&env, settings);
            analyzer.Run();
            env.dnsCache = nullptr;
            analyzer.GetError(message, title, help);
            EXPECT_EQ(message, "");
            const std::vector<std::string> warnings = analyzer.GetWarnings();
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind("Cannot read all of log file " + path, 0), 0u) << warnings[0];
        }
        {
            // Load-balanced logs are read up to their first hit to be sorted;
            // one damaged before it comes first.
            CAnalyzer analyzer(&env, settings);
            const int64_t first = analyzer.GetFirstHitTime(0, path, c.member);
            analyzer.GetError(message, title, help);
            EXPECT_EQ(first != 0, c.hitBeforeDamage);
            EXPECT_EQ(message, "");
            EXPECT_FALSE(analyzer.IsCancelled());
            EXPECT_TRUE(analyzer.GetWarnings().empty());
        }
        {
            // Host names are looked up in a pass of their own: up to the damage.
            DNSCache cache;
            CAnalyzer analyzer(&env, settings);
            LookupHostNames(analyzer, cache, 0, path, path, c.member, 0, false, -1, "");
            analyzer.GetError(message, title, help);
            EXPECT_EQ(message, "");
            EXPECT_FALSE(analyzer.IsCancelled());
            EXPECT_TRUE(analyzer.GetWarnings().empty());
        }
    }
}

TEST_F(CacheFaults, AFifoOrDeviceAmongTheLogsIsSkippedWithAWarningAndDoesNotHang)
{
    Append(logs / "a.log", LogText(0, 50));
    ASSERT_EQ(::mkfifo((logs / "pipe.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((logs / "pipe.zip").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (logs / "zero.log").c_str()), 0);
    env.logPathText = logs.Path() + "*.log;" + logs.Path() + "*.zip";
    // Neither is read, neither ends the run: each is skipped with a notice
    // that names it and says why, and the regular log is counted. Run in a
    // child, so a hang would fail the test instead of blocking it.
    for (const bool loadBalanced : {false, true}) {
        SCOPED_TRACE(loadBalanced);
        env.loadBalancedLogs = loadBalanced;
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        const int code = nvltest::RunInChild([&] {
            alarm(20);
            CAnalyzer analyzer(&env, settings);
            analyzer.Run();
            std::string message, title, help;
            analyzer.GetError(message, title, help);
            const std::vector<std::string> expected = {
                "Skipped log file " + logs / "pipe.log" + "\n\nIt is a named pipe (FIFO), not a regular file.",
                "Skipped log file " + logs / "zero.log" + "\n\nIt is a character device, not a regular file.",
                "Skipped log file " + logs / "pipe.zip" + "\n\nIt is a named pipe (FIFO), not a regular file.",
            };
            if (!message.empty())
                return 1;
            if (analyzer.GetWarnings() != expected)
                return 2;
            return ReportTotal() > 0 ? 0 : 3;
        });
        EXPECT_EQ(code, 0);
    }
}

TEST_F(CacheFaults, PlantedLinksChangeNothingOutside)
{
    Append(logs / "a.log", LogText(0, 100));
    nvltest::TempDir outside;
    const std::string victim = outside / "victim.htm";
    const std::string cacheFolder = data.Path() + "AnalysisCache/";
    ::mkdir(cacheFolder.c_str(), 0700);
    const struct {
        const char* what;
        std::string link;
    } cases[] = {
        {"cache", env.cachePath},
        {"new cache", env.cachePath + ".new"},
        {"lock file", CAnalysisCache::GetLockFileName(env.cachePath)},
        {"page", reportFolder + "TOC.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(nvltest::WriteFileBytes(victim, "precious"));
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        ::unlink(c.link.c_str());
        ASSERT_EQ(::symlink(victim.c_str(), c.link.c_str()), 0);
        Run();
        EXPECT_EQ(nvltest::ReadFileBytes(victim), "precious");
        struct stat st{};
        ASSERT_EQ(::lstat(victim.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        ::unlink(c.link.c_str());
    }
    // A cache folder that is a link: nothing is created or deleted in its
    // target (the new file and the lock file of a writer that died there
    // included), and the run says which folder it refuses.
    {
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        ASSERT_EQ(::rmdir(cacheFolder.c_str()), 0);
        const std::string link = cacheFolder.substr(0, cacheFolder.size() - 1);
        ASSERT_EQ(::symlink(outside.Path().c_str(), link.c_str()), 0);
        for (const char* name : {"test.db", "test.db.new", "test.db.lock"})
            ASSERT_TRUE(nvltest::WriteFileBytes(outside / name, "precious"));
        const std::string error = Run();
        EXPECT_NE(error.find(link), std::string::npos) << error;
        EXPECT_NE(error.find("a symbolic link stands in its place"), std::string::npos) << error;
        for (const char* name : {"test.db", "test.db.new", "test.db.lock"})
            EXPECT_EQ(nvltest::ReadFileBytes(outside / name), "precious") << name;
        // Nothing else appeared there either.
        EXPECT_EQ(ListFolder(outside.Path()).size(), 4u);
        ::unlink(link.c_str());
        ::mkdir(cacheFolder.c_str(), 0700);
    }
    // A report folder that is a link is not written through.
    ::unlink((reportFolder + "index.htm").c_str());
    ::unlink((reportFolder + "TOC.htm").c_str());
    ::unlink((reportFolder + "Hosts.htm").c_str());
    ASSERT_EQ(::rmdir(reportFolder.c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), reportFolder.substr(0, reportFolder.size() - 1).c_str()), 0);
    const std::string error = Run();
    EXPECT_EQ(error.rfind("Cannot create file " + reportFolder, 0), 0u) << error;
    EXPECT_EQ(nvltest::ReadFileBytes(victim), "precious");
    EXPECT_FALSE(Exists(outside / "index.htm"));
}

namespace {

// Reads the first chunk that the SQL condition selects, lets `change` alter
// its data and writes it back, its check sum as it was; then runs `after`
// (SQL) when given.
void RewriteChunk(const std::string& path, const std::string& where, const std::function<void(std::string&)>& change,
                  const char* after = nullptr)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT entry, seq, data FROM chunks WHERE " + where).c_str(), -1, &read,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    const int64_t entry = sqlite3_column_int64(read, 0), seq = sqlite3_column_int64(read, 1);
    std::string data(static_cast<const char*>(sqlite3_column_blob(read, 2)),
                     static_cast<std::size_t>(sqlite3_column_bytes(read, 2)));
    sqlite3_finalize(read);
    change(data);
    if (::testing::Test::HasFatalFailure()) {
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* write = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE chunks SET data=?1 WHERE entry=?2 AND seq=?3", -1, &write, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(write, 1, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(write, 2, entry);
    sqlite3_bind_int64(write, 3, seq);
    EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
    sqlite3_finalize(write);
    if (after != nullptr) {
        EXPECT_EQ(sqlite3_exec(db, after, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
}

// Changes four bytes at the end of the first chunk of the counts' day streams
// and marks the file as one of the old format without check sums: damage
// that only the sums can see.
void DamageUnderTheOldMarker(const std::string& path)
{
    RewriteChunk(
        path,
        "entry IN (SELECT id FROM entries WHERE name LIKE '2026%.dat') ORDER BY entry, seq LIMIT 1",
        [](std::string& data) {
            ASSERT_GE(data.size(), 8u);
            for (std::size_t i = data.size() - 8; i < data.size() - 4; ++i)
                data[i] = static_cast<char>(data[i] ^ 0x11);
        },
        "PRAGMA user_version=1");
}

} // namespace

TEST_F(CacheFaults, TheOldVersionMarkerNeverHidesDamage)
{
    // The report fails, as the real one does, when the cache cannot be read.
    env.makeReports = [this](CAnalyzer& analyzer) {
        bool ok = false;
        const std::string total = std::to_string(Sum(ReadTotals(analyzer.GetCachePath(), &ok)));
        if (!ok) {
            CAnalysisCache::DeleteCacheFile(analyzer.GetCachePath());
            analyzer.SetError("Cannot load data from cache file " + analyzer.GetCachePath(), "Report", "");
            return std::string();
        }
        CReportFileBatch batch;
        for (const char* name : {"index.htm", "TOC.htm", "Hosts.htm"}) {
            CReportFile page(reportFolder + name, &batch);
            page.Write(total + std::string(3000, ' '));
            page.Close();
        }
        batch.Commit();
        return reportFolder + "index.htm";
    };
    settings.saveMemoryThreshold = uint64_t(1) << 40;
    Append(logs / "a.log", LogText(0, 2000));
    ASSERT_EQ(Run(), "");

    // The marker alone, on a grown log: the run continues the cache.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(env.cachePath.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Append(logs / "a.log", LogText(2000, 500));
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 2500);
    EXPECT_EQ(ReportTotal(), 2500);

    // The marker and four bytes of statistics: never a report of other
    // numbers given as a success; the run after it gives the clean totals.
    DamageUnderTheOldMarker(env.cachePath);
    Append(logs / "a.log", LogText(2500, 500));
    const std::string error = Run();
    if (error.empty()) {
        EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 3000);
        EXPECT_EQ(ReportTotal(), 3000);
    }
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 3000);
    EXPECT_EQ(ReportTotal(), 3000);
}


// A cache that the storage refuses at open, whatever the reason, is rebuilt
// from the logs, and the run says so.
TEST_F(CacheFaults, ACacheRefusedAtOpenIsRebuiltAndTheRunSaysSo)
{
    Append(logs / "a.log", LogText(0, 500));
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> damage;
    } cases[] = {
        {"not a database", [](const std::string&) { return std::string(5000, 'g'); }},
        {"first page damaged",
         [](const std::string& bytes) {
             std::string damaged = bytes;
             for (std::size_t i = 100; i < 1024 && i < damaged.size(); ++i)
                 damaged[i] = static_cast<char>(0xA5);
             return damaged;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        ASSERT_EQ(Run(), "");
        ASSERT_TRUE(nvltest::WriteFileBytes(env.cachePath, c.damage(nvltest::ReadFileBytes(env.cachePath))));
        ProgressRecorder recorder;
        EXPECT_EQ(Run(&recorder), "");
        EXPECT_NE(std::find(recorder.texts.begin(), recorder.texts.end(), CAnalysisCache::kDamagedCacheNote),
                  recorder.texts.end());
        EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 500);
        EXPECT_EQ(ReportTotal(), 500);
    }
}

namespace {

// A profile analysed through the real entry point, with its HTML report and
// charts, in a folder of its own.
struct ReportFaults : ::testing::Test {
    nvltest::TempDir folder;
    COptions options;
    CProfile profile;
    std::string report;
    nvltest::RecordingOpener opener;

    void SetUp() override
    {
        options.Load();
        options.LogCacheFolder = folder / "LogCache/";
        ASSERT_TRUE(nvltest::WriteFileBytes(folder / "access.log", LogText(0, 40)));
        profile.Name = "Faults";
        profile.Path = folder / "Faults.pfl";
        profile.MainLogSource.FilePath = folder / "access.log";
        profile.MainReportDest.Type = CReportDest::Folder;
        report = folder / "Report/";
        profile.MainReportDest.OutputFolder = report;
        profile.ShowGeneratedReport = false;
    }

    ProfileAnalysisResult Run() { return AnalyzeProfile(profile, options, &opener); }

    // Every file of the report (the files folder included) with its bytes.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const std::string& sub : {std::string(), std::string("index_files/")})
            for (const auto& entry : ListFolder(report + sub))
                if (!entry.isFolder)
                    files[sub + entry.name] = nvltest::ReadFileBytes(report + sub + entry.name);
        return files;
    }
};

} // namespace

TEST_F(ReportFaults, LinksAtTheReportFoldersAndTheCacheFolderChangeNothingOutside)
{
    const struct {
        const char* what;
        std::string link;
    } cases[] = {
        {"report folder", folder / "Report"},
        {"files folder", folder / "Report/index_files"},
        {"cache folder", folder / "LogCache/AnalysisCache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A whole report and cache first, then the link in the folder's place.
        std::filesystem::remove_all(folder / "Report");
        std::filesystem::remove_all(folder / "LogCache");
        const ProfileAnalysisResult clean = Run();
        ASSERT_EQ(clean.outcome, AnalysisOutcome::Succeeded) << clean.errorMessage;
        // One of the charts that the report writes, to be overwritten.
        std::string chart;
        for (const auto& entry : ListFolder(report + "index_files"))
            if (entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".png") == 0)
                chart = entry.name;
        ASSERT_FALSE(chart.empty());
        std::filesystem::remove_all(c.link);
        nvltest::TempDir outside;
        const std::vector<std::string> victims = {"Faults.db.new", "Faults.db.lock", chart, "index.htm"};
        for (const std::string& name : victims)
            ASSERT_TRUE(nvltest::WriteFileBytes(outside / name, "precious"));
        ASSERT_EQ(::symlink(outside.Path().c_str(), c.link.c_str()), 0);
        // New lines, so the run has something new to save and to report.
        Append(folder / "access.log", LogText(40, 40));

        const ProfileAnalysisResult result = Run();
        EXPECT_EQ(result.outcome, AnalysisOutcome::Failed);
        EXPECT_NE(result.errorMessage.find(c.link + "/: a symbolic link stands in its place"), std::string::npos)
            << result.errorMessage;
        const auto left = ListFolder(outside.Path());
        EXPECT_EQ(left.size(), victims.size()) << "nothing was created in the target";
        for (const std::string& name : victims)
            EXPECT_EQ(nvltest::ReadFileBytes(outside / name), "precious") << name;
        ::unlink(c.link.c_str());
    }
}

TEST_F(ReportFaults, AFullDiskWhileChartsAreWrittenKeepsThePreviousReportWhole)
{
    // Ten days of hits, so that the daily charts are the report's largest
    // files after its pages.
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "10.0.%d.%d - - [%02d/Dec/2026:10:%02d:%02d +0000] \"GET /p%d.html HTTP/1.1\" 200 %d \"-\" "
                      "\"Mozilla/5.0\"\n",
                      i / 250, i % 250 + 1, 10 + i % 10, i / 60 % 60, i % 60, i % 17, 100 + i % 900);
        text += line;
    }
    ASSERT_TRUE(nvltest::WriteFileBytes(folder / "access.log", text));
    const ProfileAnalysisResult clean = Run();
    ASSERT_EQ(clean.outcome, AnalysisOutcome::Succeeded) << clean.errorMessage;
    const auto before = Snapshot();
    // A limit on file size that the files copied from the template keep
    // below (they are written first) and that a chart passes.
    std::size_t largestCopy = 0, largestChart = 0;
    for (const auto& [name, bytes] : before) {
        const std::string base = name.substr(name.find('/') + 1);
        if (FileExists(GetAppDataFolder("Template") + base))
            largestCopy = std::max(largestCopy, bytes.size());
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            largestChart = std::max(largestChart, bytes.size());
    }
    ASSERT_GT(largestCopy, 0u);
    ASSERT_LT(largestCopy + 16, largestChart) << "the test needs a chart larger than the template files";
    // The charts of the next report differ from these in their time of writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string files = report + "index_files/";
    const int code = nvltest::RunInChild(
        [&] {
            const ProfileAnalysisResult result = Run();
            const std::string& error = result.errorMessage;
            return result.outcome == AnalysisOutcome::Failed && error.rfind("Cannot create file " + files, 0) == 0 &&
                           error.find(".png: File too large") != std::string::npos
                       ? 0
                       : 1;
        },
        static_cast<long>(largestCopy + 16));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Snapshot(), before) << "the previous pages and charts stay, none replaced";
    const ProfileAnalysisResult again = Run();
    EXPECT_EQ(again.outcome, AnalysisOutcome::Succeeded) << again.errorMessage;
}

TEST_F(ReportFaults, AnUnknownDestinationTypeIsAnErrorNamingIt)
{
    profile.MainReportDest.Type = 7;
    const ProfileAnalysisResult result = Run();
    EXPECT_EQ(result.outcome, AnalysisOutcome::Failed);
    EXPECT_NE(result.errorMessage.find("report destination type 7"), std::string::npos) << result.errorMessage;
    EXPECT_TRUE(result.reportPath.empty());
}

// A profile whose mask names only the live log, rotated between two runs:
// what the old log contributed stays counted, the new log is read from its
// first line, the run says so, and a later wildcard that finds the old log
// under its rotated name does not count it again. A log cut back by less
// than the shrink allowance and written on keeps its first bytes: it is the
// same log, edited, and the statistics are built again from it as it is.
TEST_F(CacheFaults, ARotatedLogNamedAloneKeepsWhatItsPredecessorCounted)
{
    const std::string live = logs / "access.log";
    const std::string rotated = logs / "access.log.1";
    const std::string old = LogText(0, 600);  // day 10, some 66 KB
    const std::string fresh = LogText(10000, 300);  // day 14
    const int64_t day10 = 1796860800;  // 10 Dec 2026
    const int64_t day14 = day10 + 4 * 86400;
    auto truncate = [&](int64_t size) { ASSERT_EQ(::truncate(live.c_str(), size), 0); };
    const struct {
        const char* name;
        std::function<void()> rotate;
        bool predecessorKept;    // a file access.log.1 holds the old lines
        int64_t oldDayAfter;     // day-10 total after the run that follows
        bool cutBack = false;    // the log holds some of its counted lines
    } cases[] = {
        {"moved away, new file written",
         [&] {
             ASSERT_EQ(::rename(live.c_str(), rotated.c_str()), 0);
             Append(live, fresh);
         },
         true, 600},
        {"copied and truncated, new lines written",
         [&] {
             ASSERT_TRUE(nvltest::WriteFileBytes(rotated, nvltest::ReadFileBytes(live)));
             truncate(0);
             Append(live, fresh);
         },
         true, 600},
        {"truncated to nothing, then written",
         [&] {
             truncate(0);
             Append(live, fresh);
         },
         false, 600},
        // The 500 lines kept are known counted by their times; the 100 cut
        // away stay counted.
        {"cut back by less than 64 KB, then written",
         [&] {
             truncate(static_cast<int64_t>(LogText(0, 500).size()));
             Append(live, fresh);
         },
         false, 600, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.cachePath = data / ("AnalysisCache/rotation" + std::to_string(++n) + ".db");
        ::unlink(live.c_str());
        ::unlink(rotated.c_str());
        env.logPathText = live;
        Append(live, old);
        ASSERT_EQ(Run(), "");
        ASSERT_EQ(ReadTotals(env.cachePath), (DayTotals{{day10, 600}}));
        c.rotate();
        {
            CAnalyzer analyzer(&env, settings);
            analyzer.Run();
            std::string message, title, help;
            analyzer.GetError(message, title, help);
            EXPECT_EQ(message, "");
            const std::string notice =
                !c.cutBack ? std::string("access.log rotated: 1 new log")
                           : std::string("access.log edited: 300 new lines counted, 500 already counted");
            EXPECT_EQ(analyzer.GetNotices(), std::vector<std::string>{notice});
        }
        EXPECT_EQ(ReadTotals(env.cachePath), (DayTotals{{day10, c.oldDayAfter}, {day14, 300}}));
        // Nothing new: nothing counted, no notice.
        {
            CAnalyzer analyzer(&env, settings);
            analyzer.Run();
            EXPECT_TRUE(analyzer.GetNotices().empty());
        }
        // The old log found under its rotated name is known and skipped.
        env.logPathText = logs / "access.log*";
        ASSERT_EQ(Run(), "");
        EXPECT_EQ(ReadTotals(env.cachePath), (DayTotals{{day10, c.oldDayAfter}, {day14, 300}}));
        if (c.predecessorKept) {
            // Lines written to the rotated log after the run that read it last
            // are counted once.
            Append(rotated, LogText(20000, 5));
            ASSERT_EQ(Run(), "");
            EXPECT_EQ(Sum(ReadTotals(env.cachePath)), c.oldDayAfter + 300 + 5);
        }
    }
}

// A log emptied by a truncation keeps the cache's statistics, also before
// anything new was written to it.
TEST_F(CacheFaults, ALogTruncatedToNothingKeepsTheCache)
{
    const std::string live = logs / "access.log";
    env.logPathText = live;
    Append(live, LogText(0, 600));
    ASSERT_EQ(Run(), "");
    ASSERT_EQ(::truncate(live.c_str(), 0), 0);
    auto notices = [&] {
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        return analyzer.GetNotices().size();
    };
    EXPECT_EQ(notices(), 1u);
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 600);
    // The empty log's entry was saved: the lines written now are its first
    // ones, not a rotation again.
    Append(live, LogText(10000, 20));
    EXPECT_EQ(notices(), 0u);
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 620);
}

namespace {

// Sets an environment variable for the life of the object (unset with null).
struct ScopedEnv {
    std::string name;
    std::string old;
    bool had;
    ScopedEnv(const char* n, const char* value) : name(n)
    {
        const char* was = std::getenv(n);
        had = was != nullptr;
        old = had ? was : "";
        if (value)
            ::setenv(n, value, 1);
        else
            ::unsetenv(n);
    }
    ~ScopedEnv()
    {
        if (had)
            ::setenv(name.c_str(), old.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

} // namespace

// Links the user made above the cache's and the report's own folders are his
// layout: a home or data folder reached through a link, the LogCache or
// Report folder moved to another disk and linked back. Every run continues
// the cache it saved before, in the link's target, and writes the report.
TEST_F(ReportFaults, LinksAboveTheCacheAndReportFoldersAreFollowed)
{
    nvltest::TempDir top;
    ASSERT_EQ(::mkdir((top / "real").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((top / "disk").c_str(), 0700), 0);
    const struct {
        const char* what;
        const char* link;    // made inside top, pointing at target
        const char* target;  // inside top
        const char* home;    // HOME, or null to keep it
        const char* xdg;     // XDG_DATA_HOME ("" unsets it), or null to keep it
        const char* data;    // the data folder the run uses, inside top
    } cases[] = {
        {"home folder", "home", "real", "home", "", "home/.local/share/Norvale Lite/"},
        {"XDG_DATA_HOME", "xdg", "real", nullptr, "xdg", "xdg/Norvale Lite/"},
        {"LogCache folder", "data/LogCache", "disk/LogCache", nullptr, nullptr, "data/"},
        {"Report folder", "data/Report", "disk/Report", nullptr, nullptr, "data/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(top / "real");
        std::filesystem::remove_all(top / "disk");
        std::filesystem::remove_all(top / "data");
        for (const char* made : {"real", "disk/LogCache", "disk/Report", "data"})
            std::filesystem::create_directories(top / made);
        ::unlink((top / "home").c_str());
        ::unlink((top / "xdg").c_str());
        ASSERT_EQ(::symlink((top / c.target).c_str(), (top / c.link).c_str()), 0);
        std::unique_ptr<ScopedEnv> home, xdg;
        if (c.home)
            home = std::make_unique<ScopedEnv>("HOME", (top / c.home).c_str());
        if (c.xdg)
            xdg = std::make_unique<ScopedEnv>("XDG_DATA_HOME", *c.xdg ? (top / c.xdg).c_str() : nullptr);
        const std::string dataFolder = top / c.data;
        if (!c.home && !c.xdg) {
            options.LogCacheFolder = dataFolder + "LogCache/";
            report = dataFolder + "Report/Faults/";
        } else {
            ASSERT_EQ(GetAppDataFolder(""), dataFolder);
            // A new data folder: the first start fills it (the report's template).
            ASSERT_TRUE(CopyShippedDataOnFirstStart());
            options.LogCacheFolder = GetAppDataFolder("LogCache");
            report = GetAppDataFolder("Report") + "Faults/";
        }
        profile.MainReportDest.OutputFolder = report;
        const std::string cache = profile.GetAnalysisCachePath(&options);
        ASSERT_TRUE(nvltest::WriteFileBytes(folder / "access.log", LogText(0, 40)));

        const ProfileAnalysisResult first = Run();
        ASSERT_EQ(first.outcome, AnalysisOutcome::Succeeded) << first.errorMessage;
        EXPECT_EQ(first.hits, 40);
        // The second run continues the first one's cache: it counts only
        // the new lines, and deletes nothing as damaged.
        Append(folder / "access.log", LogText(40, 10));
        const ProfileAnalysisResult second = Run();
        ASSERT_EQ(second.outcome, AnalysisOutcome::Succeeded) << second.errorMessage;
        EXPECT_EQ(second.hits, 10);
        EXPECT_TRUE(Exists(cache));
        EXPECT_TRUE(Exists(report + "index.htm"));
        EXPECT_TRUE(Exists(report + "index_files"));
        // Nothing is left beside the cache but the cache itself.
        const auto left = ListFolder(GetFileFolder(cache));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].name, "Faults.db");
    }
}

// A profile whose file name is about as long as a file name may be works on
// every run, not only the first: the cache, its journal, lock and new file
// all fit the file system.
TEST_F(ReportFaults, AProfileWithALongFileNameWorksOnEveryRun)
{
    for (const std::size_t length : {std::size_t(240), std::size_t(245), std::size_t(247), std::size_t(251)}) {
        SCOPED_TRACE(length);
        std::filesystem::remove_all(folder / "LogCache");
        std::filesystem::remove_all(folder / "Report");
        profile.Path = folder / (std::string(length, 'p') + ".pfl");
        ASSERT_TRUE(nvltest::WriteFileBytes(folder / "access.log", LogText(0, 40)));
        const ProfileAnalysisResult first = Run();
        ASSERT_EQ(first.outcome, AnalysisOutcome::Succeeded) << first.errorMessage;
        EXPECT_EQ(first.hits, 40);
        for (int run = 0; run < 2; ++run) {
            Append(folder / "access.log", LogText(40 + 10 * run, 10));
            const ProfileAnalysisResult later = Run();
            ASSERT_EQ(later.outcome, AnalysisOutcome::Succeeded) << later.errorMessage;
            EXPECT_EQ(later.hits, 10) << "continued, not rebuilt";
        }
        EXPECT_TRUE(Exists(profile.GetAnalysisCachePath(&options)));
    }
}

namespace {

// Runs one statement on a cache file behind the program's back.
void Tamper(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    EXPECT_GT(sqlite3_changes(db), 0) << sql;
    sqlite3_close(db);
}

// The last chunk of the largest day stream: data the report reads, and only
// the report.
const char* const kDayChunk = "entry=(SELECT id FROM entries WHERE name GLOB '20[0-9]*' AND folder=0 ORDER BY size "
                              "DESC, id LIMIT 1) AND seq=(SELECT max(seq) FROM chunks c WHERE c.entry=chunks.entry)";

// Flips one bit in the middle of a chunk; its check sum stays as it was.
void FlipBitInChunk(const std::string& path, const char* where)
{
    RewriteChunk(path, where, [](std::string& data) {
        ASSERT_FALSE(data.empty());
        data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x04);
    });
}

} // namespace

// Damage inside the statistics shows only when the report reads them: the
// run says that the cache was damaged, reads the logs again into a new
// cache and writes the report from it, in the same run.
TEST_F(ReportFaults, DamageFoundByTheReportIsRebuiltInTheSameRun)
{
    const struct {
        const char* what;
        std::function<void(const std::string& cache)> damage;
    } cases[] = {
        {"a bit flipped in a chunk", [](const std::string& cache) { FlipBitInChunk(cache, kDayChunk); }},
        {"a chunk row deleted",
         [](const std::string& cache) { Tamper(cache, std::string("DELETE FROM chunks WHERE ") + kDayChunk); }},
        {"the second half of the file damaged",
         [](const std::string& cache) {
             std::string bytes = nvltest::ReadFileBytes(cache);
             // Bytes in the middle of every page of that half.
             for (std::size_t at = bytes.size() / 2 + 200; at + 32 < bytes.size(); at += 1024)
                 for (std::size_t i = 0; i < 32; ++i)
                     bytes[at + i] = static_cast<char>(0xA5);
             ASSERT_TRUE(nvltest::WriteFileBytes(cache, bytes));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder / "LogCache");
        std::filesystem::remove_all(folder / "Report");
        ASSERT_TRUE(nvltest::WriteFileBytes(folder / "access.log", LogText(0, 40)));
        ASSERT_EQ(Run().outcome, AnalysisOutcome::Succeeded);
        c.damage(profile.GetAnalysisCachePath(&options));
        Append(folder / "access.log", LogText(40, 10));

        const ProfileAnalysisResult damaged = Run();
        ASSERT_EQ(damaged.outcome, AnalysisOutcome::Succeeded) << damaged.errorMessage;
        EXPECT_EQ(damaged.hits, 50) << "every line read again";
        EXPECT_NE(std::find(damaged.notices.begin(), damaged.notices.end(), CAnalysisCache::kDamagedCacheNote),
                  damaged.notices.end());
        EXPECT_TRUE(Exists(report + "index.htm"));
        // The rebuilt cache is whole: the next run continues it.
        Append(folder / "access.log", LogText(50, 5));
        const ProfileAnalysisResult next = Run();
        ASSERT_EQ(next.outcome, AnalysisOutcome::Succeeded) << next.errorMessage;
        EXPECT_EQ(next.hits, 5);
        // Only where the report went (it is not shown): no word of damage.
        EXPECT_EQ(next.notices, std::vector<std::string>{"The report was written to " + report + "index.htm"});
    }
}

// A link planted beside a whole cache, at a name the program writes, is never
// followed, and the cache it stands beside is never taken for a damaged one:
// the run goes on, or stops with a message that names the link.
TEST_F(CacheFaults, ALinkBesideAWholeCacheIsNamedAndTheCacheKept)
{
    Append(logs / "a.log", LogText(0, 100));
    ASSERT_EQ(Run(), "");
    nvltest::TempDir outside;
    const std::string victim = outside / "victim";
    const struct {
        const char* what;
        std::string link;
        bool refused;
    } cases[] = {
        {"journal", env.cachePath + "-journal", true},
        {"write-ahead log", env.cachePath + "-wal", true},
        {"shared memory", env.cachePath + "-shm", true},
        {"new file", env.cachePath + ".new", false},
        {"lock file", CAnalysisCache::GetLockFileName(env.cachePath), false},
    };
    int64_t total = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(nvltest::WriteFileBytes(victim, std::string(600, 'v')));
        ASSERT_EQ(::symlink(victim.c_str(), c.link.c_str()), 0);
        Append(logs / "a.log", LogText(static_cast<int>(total), 10));
        const std::string error = Run();
        if (c.refused) {
            EXPECT_NE(error.find(c.link + " is a symbolic link"), std::string::npos) << error;
            ::unlink(c.link.c_str());
            EXPECT_EQ(Sum(ReadTotals(env.cachePath)), total) << "the cache stays as it was";
            EXPECT_EQ(Run(), "");
        } else {
            EXPECT_EQ(error, "");
        }
        total += 10;
        EXPECT_EQ(Sum(ReadTotals(env.cachePath)), total) << "continued, not rebuilt";
        EXPECT_EQ(nvltest::ReadFileBytes(victim), std::string(600, 'v'));
        ::unlink(c.link.c_str());
    }
}

// The cache file itself replaced by a link (to the very cache, to nothing,
// or in a loop) is refused with a message that names the link: it is not
// taken for a missing cache and replaced by a new one, which would drop the
// hits kept for logs that are gone. The link and the file it leads to stay
// as they are, and once the cache is back in place the runs go on.
TEST_F(CacheFaults, TheCacheFileBehindALinkIsRefusedAndKept)
{
    Append(logs / "a.log", LogText(0, 100));
    Append(logs / "b.log", LogText(100, 50));
    ASSERT_EQ(Run(), "");
    ASSERT_EQ(::unlink((logs / "b.log").c_str()), 0);
    ASSERT_EQ(Run(), "");
    ASSERT_EQ(Sum(ReadTotals(env.cachePath)), 150) << "the gone log's hits stay";
    const std::string moved = data / "moved.db";
    ASSERT_EQ(::rename(env.cachePath.c_str(), moved.c_str()), 0);
    const std::string movedBytes = nvltest::ReadFileBytes(moved);
    Append(logs / "a.log", LogText(150, 10));
    const struct {
        const char* what;
        std::string target;
        bool loop;
    } cases[] = {
        {"to the cache", moved, false},
        {"to nothing", data / "nothing.db", false},
        {"in a loop", env.cachePath, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::symlink(c.target.c_str(), env.cachePath.c_str()), 0);
        const std::string error = Run();
        // The message names the cache once, and says what stands there.
        const std::size_t named = error.find(" cache file " + env.cachePath + "\n\nIt is a symbolic link");
        EXPECT_NE(named, std::string::npos) << error;
        EXPECT_EQ(error.find(env.cachePath, named + 12 + env.cachePath.size()), std::string::npos) << error;
        EXPECT_EQ(error.find("a loop of links") != std::string::npos, c.loop) << error;
        char back[4096] = {};
        ASSERT_GT(::readlink(env.cachePath.c_str(), back, sizeof back - 1), 0) << "the link stays";
        EXPECT_EQ(std::string(back), c.target);
        EXPECT_EQ(nvltest::ReadFileBytes(moved), movedBytes);
        EXPECT_FALSE(Exists(env.cachePath + ".new"));
        EXPECT_FALSE(Exists(data / "nothing.db"));
        ASSERT_EQ(::unlink(env.cachePath.c_str()), 0);
    }
    ASSERT_EQ(::rename(moved.c_str(), env.cachePath.c_str()), 0);
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(Sum(ReadTotals(env.cachePath)), 160) << "continued with the gone log's hits";
}

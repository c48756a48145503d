// The analysis cache and the report under faults: a run killed at chosen
// moments, two runs of one profile at once, a full disk, damaged compressed
// logs, FIFOs among the logs and links planted where the program writes.
// Every case ends either with a clear error or with exactly the totals of a
// clean run, and nothing stored before is lost.

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "foundation/MemoryManager.h"
#include "processors/ProcessorSet.h"
#include "report/ReportBuilder.h"
#include "report/ReportFile.h"
#include "util/ChildProcess.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

namespace {

const char* const kCountsKey = "FaultDailyHits";
using DayTotals = std::map<int64_t, int64_t>;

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
    bool SaveToCache(CAnalysisCache* cache) override
    {
        for (const auto& [day, count] : m_days) {
            // A moment inside the save's transaction, before it commits.
            nvltest::ChildReachedKillPoint();
            const int32_t type = 3;
            const int64_t value = count;
            if (!cache->OpenWriteStreamForTime({kCountsKey}, day) ||
                !cache->WriteTimedRecordParts(static_cast<uint32_t>(day), &type, 4, "", 1, &value, 8) ||
                !cache->CloseWriteStream())
                return false;
        }
        return true;
    }

private:
    std::map<int64_t, int64_t> m_days;
};

// Kill points at every progress message (after saves, during report steps).
struct KillPointObserver : CAnalysisObserver {
    void OnProgress(const std::string&, int32_t, bool) override { nvltest::ChildReachedKillPoint(); }
    void OnCaption(const std::string&) override {}
};

// Per-day totals of the cache; empty with ok = false when it cannot be read.
DayTotals ReadTotals(const std::string& path, bool* ok = nullptr)
{
    DayTotals totals;
    bool good = true;
    CAnalysisCache cache;
    if (!cache.Open(path, 2)) {
        good = false;
    } else {
        std::vector<std::string> streams;
        cache.ListDayFiles({kCountsKey}, streams, 0, 0);
        for (const std::string& stream : streams) {
            if (!cache.OpenStream(stream, false)) {
                good = false;
                break;
            }
            uint32_t length = 0;
            while (const uint8_t* data = cache.ReadRecord(length)) {
                if (length != 4 + 4 + 1 + 8) {
                    good = false;
                    continue;
                }
                uint32_t day = 0;
                int64_t value = 0;
                std::memcpy(&day, data, 4);
                std::memcpy(&value, data + 9, 8);
                totals[day] += value;
            }
            good = good && !cache.HadReadError();
            cache.CloseReadStream();
        }
        cache.Close();
    }
    if (ok)
        *ok = good;
    return totals;
}

int64_t Sum(const DayTotals& totals)
{
    int64_t sum = 0;
    for (const auto& [day, count] : totals)
        sum += count;
    return sum;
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
            const std::string total = std::to_string(Sum(ReadTotals(analyzer.cachePath)));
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

TEST_F(CacheFaults, DamagedCompressedLogsStopTheRunNamingFileAndCause)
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
    env.logPathText = logs.Path() + "*.gz;" + logs.Path() + "*.bz2";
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
        EXPECT_EQ(message.rfind("Cannot read log file " + folder / c.name + "\n\n", 0), 0u) << message;
        EXPECT_GT(message.size(), ("Cannot read log file " + folder / c.name + "\n\n").size()) << message;
        // The cause is the decompressor's, without its own name for the file.
        EXPECT_EQ(message.find("<fd:"), std::string::npos) << message;
        if (c.name == std::string("cut.log.gz")) {
            EXPECT_EQ(message, "Cannot read log file " + folder / c.name + "\n\nunexpected end of file");
        }
        EXPECT_EQ(title, "Log");
        // What a save recorded resumes exactly where its counted hits end.
        if (Exists(env.cachePath)) {
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(env.cachePath, 2));
            AnalyzedLogList list;
            ASSERT_TRUE(LoadAnalyzedLogList(list, cache));
            AnalyzedLogFields fields;
            const int64_t counted = Sum(ReadTotals(env.cachePath));
            if (GetAnalyzedLogEntry(list, (folder / c.name).c_str(), fields)) {
                EXPECT_FALSE(fields.complete);
                EXPECT_EQ(fields.resumeLine, counted);
            } else {
                EXPECT_EQ(counted, 0);
            }
            ClearAnalyzedLogList(list);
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

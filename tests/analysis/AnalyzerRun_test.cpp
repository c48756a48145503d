#include "processors/AnalysisCache.h"
#include "analysis/AnalysisSession.h"
#include "analysis/Analyzer.h"
#include "foundation/FileUtils.h"
#include "foundation/MemoryManager.h"
#include "platform/CacheLockFile.h"
#include "processors/ProcessorSet.h"
#include "DayCounts.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

const char* const kCountsKey = "TestDailyHits";

// Counts hits per day and saves the counts as one block of day records.
class DailyCounter : public CDataProcessor {
public:
    DailyCounter(CAnalyzerMemoryManager* arena, bool cancelAfterSave = false)
        : CDataProcessor(false, false, arena), m_cancelAfterSave(cancelAfterSave)
    {
        m_flags = 0x3;
    }
    void ProcessHit(PackedHitRecord hit) override
    {
        ++m_days[hit.Time() / 86400 * 86400];
        // Node memory grows with the hits, as real statistics do.
        GetMemoryManager()->Alloc(64);
    }
    int32_t GetReportItemCount() const override { return 1; }
    CacheResult SaveToCache(CAnalysisCache* cache) override
    {
        if (!nvltest::WriteDayCounts(cache, kCountsKey, m_days))
            return SaveFailed(cache);
        if (m_cancelAfterSave && analyzer)
            static_cast<CAnalyzer*>(analyzer)->Cancel();
        return CacheResult::Done();
    }

private:
    std::map<int64_t, int64_t> m_days;
    bool m_cancelAfterSave;
};

// The sum of every day record of the cache, each save's block added.
int64_t SumOfSavedCounts(const std::string& path)
{
    bool ok = false;
    const nvltest::DayTotals totals = nvltest::ReadDayCounts(path, kCountsKey, &ok);
    return ok ? nvltest::Sum(totals) : -1;
}

std::string Line(int host, int second, const std::string& url = "/index.html")
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "10.0.0.%d - - [12/Dec/2026:10:%02d:%02d +0000] \"GET %s HTTP/1.1\" 200 100 \"-\" \"Mozilla/5.0\"\n",
                  host, second / 60 % 60, second % 60, url.c_str());
    return text;
}

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

// The processor sets of a test: one set holding one processor of type P,
// made over the set's arena with the given further arguments.
template <class P, class... Args>
auto OneProcessorSets(Args... args)
{
    return [=](bool singleList) {
        std::vector<std::unique_ptr<CProcessorSet>> sets;
        auto set = std::make_unique<CProcessorSet>(singleList);
        set->AddMember(std::make_unique<P>(set->GetMemoryManager(), args...));
        sets.push_back(std::move(set));
        return sets;
    };
}

struct AnalyzerRunTest : ::testing::Test {
    nvltest::TempDir logs, data;
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;

    AnalyzerRunTest()
    {
        env.logPathText = logs.Path() + "*.log";
        env.cachePath = data.Path() + "AnalysisCache/test.db";
        env.makeProcessorSets = OneProcessorSets<DailyCounter>();
    }

    void WriteLog(const std::string& name, int first, int count)
    {
        std::string text;
        for (int i = first; i < first + count; ++i)
            text += Line(i % 7 + 1, i);
        Append(logs / name, text);
    }

    struct Outcome {
        AnalysisOutcome end = AnalysisOutcome::Failed;
        std::string error;
        int64_t lines = 0;
        int64_t hits = 0;
        int32_t saves = 0;
    };
    Outcome RunOnce()
    {
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        Outcome outcome;
        std::string title, help;
        analyzer.GetError(outcome.error, title, help);
        outcome.end = analyzer.GetOutcome();
        outcome.lines = analyzer.GetLinesRead();
        outcome.hits = analyzer.GetHitsAccepted();
        outcome.saves = analyzer.GetSavesMade();
        return outcome;
    }
};

} // namespace

TEST_F(AnalyzerRunTest, SecondRunsReadOnlyWhatIsNew)
{
    WriteLog("a.log", 0, 30);
    WriteLog("b.log", 100, 20);
    Outcome first = RunOnce();
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.lines, 50);
    EXPECT_EQ(first.hits, 50);
    EXPECT_EQ(first.saves, 1);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 50);

    Outcome unchanged = RunOnce();
    EXPECT_EQ(unchanged.error, "");
    EXPECT_EQ(unchanged.lines, 0);
    EXPECT_EQ(unchanged.saves, 0);

    WriteLog("a.log", 200, 5);
    Outcome grown = RunOnce();
    EXPECT_EQ(grown.lines, 5);
    EXPECT_EQ(grown.saves, 1);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 55);

    // A setting that changes the statistics discards the old cache.
    env.signature1 += "[Profile]\r\nChanged=1\r\n";
    Outcome changed = RunOnce();
    EXPECT_EQ(changed.lines, 55);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 55);

    // A log that vanished from the disk after its hits were counted keeps
    // them: nothing is read again, and the entry that says so is saved.
    std::remove((logs / "b.log").c_str());
    Outcome vanished = RunOnce();
    EXPECT_EQ(vanished.error, "");
    EXPECT_EQ(vanished.lines, 0);
    EXPECT_EQ(vanished.saves, 1);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 55);
    EXPECT_EQ(RunOnce().saves, 0) << "told and saved once";

    // A log taken out of the path text is another set of logs: the
    // statistics are built again from the logs it names.
    env.logPathText = logs.Path() + "a.log";
    Outcome removed = RunOnce();
    EXPECT_EQ(removed.error, "");
    EXPECT_EQ(removed.lines, 35);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 35);
    EXPECT_EQ(RunOnce().lines, 0);
}

// A cache of a build that kept the log paths (tidied and sorted) in its
// settings signature and did not store its path text: judged by the logs
// those paths name, as a newer cache is. A cache of other settings is built
// again.
TEST_F(AnalyzerRunTest, ACacheThatKeptItsLogPathsInItsSignatureIsJudgedByItsLogs)
{
    const std::string l = logs.Path();
    const std::string before = "[AnalysisEngine]\nEngineVersion=7.1\n[Logs]\nSource=0\n";
    const std::string after = "LogFormat-Format=0\n[Report]\nFilePath=/not/a/log/path\n";
    const struct {
        const char* what;
        std::string storedSignature;
        std::string pathText;
        int64_t lines;  // read by the run
    } cases[] = {
        {"the same logs", before + "FilePath=" + l + "a.log;" + l + "b.log\n" + after, l + "b.log ; " + l + "a.log",
         0},
        {"the same logs, spelled otherwise", before + "FilePath=" + l + "a.log;" + l + "b.log\n" + after,
         l + "../" + GetFileName(RemoveBackslash(l)) + "/a.log;" + l + "*.log", 0},
        {"a log taken out", before + "FilePath=" + l + "a.log;" + l + "b.log\n" + after, l + "a.log", 30},
        {"other settings", before + "FilePath=" + l + "a.log;" + l + "b.log\nLogFormat-Format=1\n[Report]\n",
         l + "a.log;" + l + "b.log", 50},
    };
    env.signature1 = before + after;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(env.cachePath.c_str());
        for (const char* name : {"a.log", "b.log"})
            std::remove((logs / name).c_str());
        WriteLog("a.log", 0, 30);
        WriteLog("b.log", 100, 20);
        env.logPathText = l + "a.log;" + l + "b.log";
        ASSERT_EQ(RunOnce().lines, 50);
        {
            // The header as that build wrote it: eight records, the log
            // paths in the first signature.
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(env.cachePath, kCacheOpenOrCreate));
            const std::string stream = cache.FindFirstNumberedStream({"6C8B1435-C536-485B-87C2-D1E75E28CAB4"});
            ASSERT_TRUE(cache.OpenStream(stream, false));
            std::vector<std::string> records;
            uint32_t length = 0;
            while (const uint8_t* data = cache.ReadRecord(length))
                records.emplace_back(reinterpret_cast<const char*>(data), length);
            ASSERT_EQ(records.size(), 9u);
            ASSERT_TRUE(cache.CloseStreams());
            records.pop_back();
            records[3] = c.storedSignature + std::string(1, '\0');
            ASSERT_TRUE(cache.CreateNumberedStream({"6C8B1435-C536-485B-87C2-D1E75E28CAB4"}, true));
            for (const std::string& record : records)
                ASSERT_TRUE(cache.WriteRecord(record.data(), record.size()));
            ASSERT_TRUE(cache.CloseStreams());
            ASSERT_TRUE(cache.Close());
        }
        env.logPathText = c.pathText;
        const Outcome outcome = RunOnce();
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(RunOnce().lines, 0);
    }
}

TEST_F(AnalyzerRunTest, ALogEndedByAReadErrorIsNotComplete)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += Line(i % 7 + 1, i);
    const std::string packed = logtest::Gzip(text);
    ASSERT_TRUE(nvltest::WriteFileBytes(logs / "cut.log.gz", packed.substr(0, packed.size() / 2)));
    env.logPathText = logs.Path() + "*.gz";
    CAnalyzer analyzer(&env, settings);
    analyzer.Run();
    AnalyzedLogFields fields;
    ASSERT_TRUE(GetAnalyzedLogEntry(analyzer.GetAnalyzedLogs(), (logs / "cut.log.gz").c_str(), fields));
    EXPECT_FALSE(fields.complete);
    EXPECT_GT(fields.resumeLine, 0);
    EXPECT_LT(fields.resumeLine, 2000);
    EXPECT_EQ(fields.fileSize, static_cast<int64_t>(packed.size() / 2));
}

TEST_F(AnalyzerRunTest, ProfileTextChangesSaveWithoutReading)
{
    WriteLog("a.log", 0, 10);
    RunOnce();
    env.profileText = "[General]\r\nName=Renamed\r\n";
    Outcome renamed = RunOnce();
    EXPECT_EQ(renamed.lines, 0);
    EXPECT_EQ(renamed.saves, 1);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 10);
}

TEST_F(AnalyzerRunTest, IntermediateSavesAddUpPerDay)
{
    // Several read chunks, so the percent changes while visits close.
    WriteLog("a.log", 0, 12000);
    settings.saveMemoryThreshold = 0;  // every change of the percent saves
    settings.maxHitsPerVisit = 10;
    Outcome outcome = RunOnce();
    EXPECT_EQ(outcome.error, "");
    EXPECT_GT(outcome.saves, 2);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 12000);
}

TEST_F(AnalyzerRunTest, ACancelAfterAnIntermediateSaveResumesWhereItsHitsEnd)
{
    WriteLog("a.log", 0, 12000);
    settings.saveMemoryThreshold = 0;
    settings.maxHitsPerVisit = 10;
    env.makeProcessorSets = OneProcessorSets<DailyCounter>(true);
    Outcome outcome = RunOnce();
    EXPECT_EQ(outcome.end, AnalysisOutcome::Cancelled);
    EXPECT_EQ(outcome.error, "") << "a cancel is no error text";
    EXPECT_EQ(outcome.saves, 1);
    // The save holds every hit read up to it (open visits were closed), and
    // the cache stays: the next run reads on from there and counts the rest.
    const int64_t saved = SumOfSavedCounts(env.cachePath);
    EXPECT_GT(saved, 0);
    EXPECT_LT(saved, 12000);
    env.makeProcessorSets = OneProcessorSets<DailyCounter>();
    Outcome next = RunOnce();
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.lines, 12000 - saved);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 12000);
}

namespace {

// Cancels the run at the first visit that did not end at the hit limit of
// ten: one that a flush closed.
class CancelOnFlushedVisit : public DailyCounter {
public:
    using DailyCounter::DailyCounter;
    void ProcessVisit(VisitRecord& visit) override
    {
        if (analyzer && visit.hitCount < 10)
            static_cast<CAnalyzer*>(analyzer)->Cancel();
    }
};

} // namespace

TEST_F(AnalyzerRunTest, ACancelWhileOpenVisitsCloseForASaveSavesNothing)
{
    // Seven visitors whose visits end every ten hits: the first memory check
    // closes the open ones before it saves, and the first of them cancels.
    WriteLog("a.log", 0, 12000);
    settings.saveMemoryThreshold = 0;
    settings.maxHitsPerVisit = 10;
    env.makeProcessorSets = OneProcessorSets<CancelOnFlushedVisit>();
    Outcome outcome = RunOnce();
    EXPECT_EQ(outcome.end, AnalysisOutcome::Cancelled);
    // The visits dropped after the cancel were never counted: a save would
    // have recorded their lines as read.
    EXPECT_EQ(outcome.saves, 0);
    env.makeProcessorSets = OneProcessorSets<DailyCounter>();
    Outcome next = RunOnce();
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 12000);
}

namespace {

// A processor whose save fails as on a full disk, or cancels the run while
// the save is under way; the set's counter saves after it.
class FaultySave : public CDataProcessor {
public:
    FaultySave(CAnalyzerMemoryManager* arena, bool cancel) : CDataProcessor(false, false, arena), m_cancel(cancel)
    {
        m_flags = 0x3;
    }
    CacheResult SaveToCache(CAnalysisCache*) override
    {
        if (!m_cancel)
            return CacheResult::Failed("No space left on device");
        static_cast<CAnalyzer*>(analyzer)->Cancel();
        return CacheResult::Done();
    }

private:
    bool m_cancel;
};

} // namespace

// A save that fails or is cancelled commits nothing and is not counted as a
// save: the failure is told with its cause, the cancel is no error, and the
// next run reads the new lines again.
TEST_F(AnalyzerRunTest, ASaveThatFailsOrIsCancelledIsNoSave)
{
    const struct {
        bool cancel;
        uint64_t threshold;  // 0: an intermediate save, else only the last
        AnalysisOutcome end;
        const char* cause;
    } cases[] = {
        {false, uint64_t(1) << 40, AnalysisOutcome::Failed, "\n\nNo space left on device"},
        {false, 0, AnalysisOutcome::Failed, "\n\nNo space left on device"},
        {true, uint64_t(1) << 40, AnalysisOutcome::Cancelled, nullptr},
        {true, 0, AnalysisOutcome::Cancelled, nullptr},
    };
    int64_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cancel " << c.cancel << " threshold " << c.threshold);
        WriteLog("a.log", static_cast<int>(total), 2000);
        settings.saveMemoryThreshold = c.threshold;
        env.makeProcessorSets = [&c](bool singleList) {
            std::vector<std::unique_ptr<CProcessorSet>> sets;
            auto set = std::make_unique<CProcessorSet>(singleList);
            set->AddMember(std::make_unique<FaultySave>(set->GetMemoryManager(), c.cancel));
            set->AddMember(std::make_unique<DailyCounter>(set->GetMemoryManager()));
            sets.push_back(std::move(set));
            return sets;
        };
        Outcome faulty = RunOnce();
        EXPECT_EQ(faulty.end, c.end);
        EXPECT_EQ(faulty.error, c.cause ? "Cannot save data to cache file " + env.cachePath + c.cause : "");
        EXPECT_EQ(faulty.saves, 0);
        EXPECT_EQ(SumOfSavedCounts(env.cachePath), total == 0 ? -1 : total);

        settings.saveMemoryThreshold = uint64_t(1) << 40;
        env.makeProcessorSets = OneProcessorSets<DailyCounter>();
        Outcome next = RunOnce();
        EXPECT_EQ(next.error, "");
        EXPECT_EQ(next.lines, 2000);
        total += 2000;
        EXPECT_EQ(SumOfSavedCounts(env.cachePath), total);
    }
}

TEST_F(AnalyzerRunTest, ALogNamedTwiceIsReadOnce)
{
    WriteLog("a.log", 0, 10);
    env.logPathText = logs.Path() + "*.log;" + logs.Path() + "a.log;@" + logs.Path() + "A.LOG";
    Outcome outcome = RunOnce();
    EXPECT_EQ(outcome.lines, 10);
    EXPECT_EQ(outcome.hits, 10);
}

// The entries of the analysed-log list of a cache: name and complete flag.
std::vector<std::pair<std::string, bool>> CachedLogEntries(const std::string& cachePath)
{
    std::vector<std::pair<std::string, bool>> out;
    CAnalysisCache cache;
    AnalyzedLogList list;
    if (!cache.Open(cachePath, 2) || !LoadAnalyzedLogList(list, cache))
        return out;
    cache.Close();
    for (const AnalyzedLogEntry* e = list.First(); e; e = e->next)
        out.emplace_back(e->name, e->complete);
    return out;
}

// A log is one file whatever it is called: two paths of it (".", "//", a
// symbolic or hard link, a wildcard matching it and links to it) are read
// once, on the per-file and the load-balanced path, and a later run that
// names it otherwise finds its one entry and counts nothing again.
TEST_F(AnalyzerRunTest, OneFileUnderSeveralNamesIsCountedOnce)
{
    WriteLog("a.log", 0, 30);
    const std::string d = logs.Path();
    ASSERT_EQ(::symlink("a.log", (d + "link.log").c_str()), 0);
    ASSERT_EQ(::link((d + "a.log").c_str(), (d + "hard.log").c_str()), 0);
    const struct {
        const char* name;
        std::string text;
        bool loadBalanced;
    } cases[] = {
        {"dot", d + "a.log;" + d + "./a.log", false},
        {"double slash", d + "a.log;" + d + "/a.log", false},
        {"symbolic link", d + "a.log;" + d + "link.log", false},
        {"hard link", d + "a.log;" + d + "hard.log", false},
        {"wildcard, file and links", d + "*.log", false},
        {"load-balanced, symbolic link", d + "a.log\x01" + d + "link.log", true},
        {"load-balanced, wildcard and dot", d + "*.log\x01" + d + "./a.log", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.cachePath = data / ("AnalysisCache/case" + std::to_string(++n) + ".db");
        env.loadBalancedLogs = c.loadBalanced;
        env.logPathText = c.text;
        Outcome first = RunOnce();
        EXPECT_EQ(first.error, "");
        EXPECT_EQ(first.hits, 30);
        // Another spelling of the same file in a later run: its entry is found.
        env.loadBalancedLogs = false;
        for (const std::string& other : {d + "link.log", d + "./a.log", d + "hard.log", d + "a.log"}) {
            env.logPathText = other;
            EXPECT_EQ(RunOnce().hits, 0) << other;
        }
        EXPECT_EQ(CachedLogEntries(env.cachePath).size(), 1u);
    }
    // New lines are read once, under whichever name.
    WriteLog("a.log", 30, 5);
    env.logPathText = d + "link.log;" + d + "a.log";
    EXPECT_EQ(RunOnce().hits, 5);
    EXPECT_EQ(CachedLogEntries(env.cachePath).size(), 1u);
}

// A literal mask reads the file of that exact name, not one that differs in
// letter case only.
TEST_F(AnalyzerRunTest, AMaskReadsOnlyTheFileOfItsLetterCase)
{
    WriteLog("a.log", 0, 30);
    WriteLog("A.LOG", 100, 7);
    for (const auto& [mask, hits] : std::vector<std::pair<std::string, int64_t>>{
             {"a.log", 30}, {"A.LOG", 7}, {"*.log", 30}, {"*.LOG", 7}, {"?.*", 37}}) {
        env.cachePath = data / ("AnalysisCache/" + std::to_string(hits) + mask.substr(0, 1) + ".db");
        env.logPathText = logs / mask;
        EXPECT_EQ(RunOnce().hits, hits) << mask;
    }
}

// Members of a ZIP log that carry one name are each read and each keep an
// entry of their own.
TEST_F(AnalyzerRunTest, ZipMembersOfOneNameAreEachRead)
{
    std::string first, second;
    for (int i = 0; i < 10; ++i)
        first += Line(1, i);
    for (int i = 0; i < 7; ++i)
        second += Line(2, 100 + i);
    const std::string zip = logs / "z.zip";
    logtest::WriteZip(zip, {{"x1.log", first}, {"x2.log", second}}, true);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(zip, bytes));
    for (std::size_t at = bytes.find("x2.log"); at != std::string::npos; at = bytes.find("x2.log", at))
        bytes.replace(at, 6, "x1.log");
    ASSERT_TRUE(nvltest::WriteFileBytes(zip, bytes));
    for (const bool loadBalanced : {false, true}) {
        SCOPED_TRACE(loadBalanced ? "load-balanced" : "per file");
        env.cachePath = data / (loadBalanced ? "AnalysisCache/lb.db" : "AnalysisCache/pf.db");
        env.loadBalancedLogs = loadBalanced;
        env.logPathText = loadBalanced ? zip + "\x01" + logs / "none.log" : zip;
        EXPECT_EQ(RunOnce().hits, 17);
        EXPECT_EQ(RunOnce().hits, 0);
        const auto entries = CachedLogEntries(env.cachePath);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], std::make_pair(zip + "\x01" "x1.log", true));
        EXPECT_EQ(entries[1], std::make_pair(zip + "\x01" "x1.log\x01" "2", true));
    }
}

TEST_F(AnalyzerRunTest, NoLogFilesAndUnreadableLogs)
{
    Outcome none = RunOnce();
    EXPECT_EQ(none.error, "There are no log files to analyze\n\n" + logs.Path() + "*.log: matches no file.");
    env.logPathText = "#" + logs.Path() + "*.log";
    EXPECT_EQ(RunOnce().error, "There are no log files to analyze");

    // An archive whose directory cannot be read is named in a warning with
    // the cause, and the run goes on with the other logs.
    ASSERT_TRUE(nvltest::WriteFileBytes(logs / "broken.zip", std::string(100, 'x')));
    WriteLog("a.log", 0, 10);
    env.logPathText = logs.Path() + "*.zip;" + logs.Path() + "a.log";
    CAnalyzer analyzer(&env, settings);
    analyzer.Run();
    std::string message, title, help;
    analyzer.GetError(message, title, help);
    EXPECT_EQ(message, "");
    EXPECT_FALSE(analyzer.IsCancelled());
    EXPECT_EQ(analyzer.GetWarnings(),
              std::vector<std::string>{"Cannot read all of log file " + logs / "broken.zip" +
                                       "\n\nNot a zip archive\n\nNone of its lines could be read; they are "
                                       "counted once the file can be read whole."});
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 10);
}

TEST_F(AnalyzerRunTest, ProfileWithoutKeptResultsLeavesNoCache)
{
    WriteLog("a.log", 0, 10);
    env.keepAnalysisResults = false;
    std::string seenDuringReports;
    env.makeReports = [&](CAnalyzer&) {
        seenDuringReports = std::to_string(SumOfSavedCounts(env.cachePath));
        return std::string("/reports/index.html");
    };
    Outcome outcome = RunOnce();
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(seenDuringReports, "10");
    std::ifstream gone(env.cachePath);
    EXPECT_FALSE(gone.good());
}

namespace {

struct CountingClient : CAnalysisSessionClient {
    std::atomic<int> notices{0};
    void OnSessionChanged() override { ++notices; }
};

} // namespace

TEST_F(AnalyzerRunTest, SessionRunsOnItsThreadAndCancelsCleanly)
{
    WriteLog("a.log", 0, 3000);
    CountingClient client;
    {
        CAnalysisSession session(&client);
        ASSERT_TRUE(session.Start([&](std::atomic<bool>& cancel) {
            return std::make_unique<CAnalyzer>(&env, settings, &cancel);
        }));
        session.Join();
        AnalysisSnapshot end = session.TakeSnapshot();
        EXPECT_EQ(end.status, AnalysisStatus::Ok);
        EXPECT_EQ(end.hits, 3000);
        EXPECT_EQ(end.caption, "Analysis");
        EXPECT_GT(client.notices.load(), 0);
    }

    // Cancel before the thread runs, and at several moments of a run.
    for (int delayUs : {-1, 0, 200, 2000, 20000}) {
        std::remove(env.cachePath.c_str());
        settings.saveMemoryThreshold = 0;
        CAnalysisSession session(&client);
        if (delayUs < 0)
            session.Cancel();
        session.Start([&](std::atomic<bool>& cancel) {
            return std::make_unique<CAnalyzer>(&env, settings, &cancel);
        });
        if (delayUs >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            session.Cancel();
        }
        session.Join();
        AnalysisSnapshot end = session.TakeSnapshot();
        EXPECT_TRUE(end.status == AnalysisStatus::Cancelled || end.status == AnalysisStatus::Ok) << delayUs;
        if (end.status == AnalysisStatus::Cancelled) {
            EXPECT_EQ(end.errorMessage, "") << "a cancel is no error text";
            // A cancelled run after an intermediate save leaves no cache to
            // resume from, unless the cancel came after the last save: then
            // the cache holds every hit.
            if (end.saves > 0 && std::ifstream(env.cachePath).good()) {
                EXPECT_EQ(SumOfSavedCounts(env.cachePath), 3000) << delayUs;
            }
        }
    }
}

namespace {

// Counts like DailyCounter, and throws once it has been given `limit` visits.
class ThrowingVisitCounter : public DailyCounter {
public:
    ThrowingVisitCounter(CAnalyzerMemoryManager* arena, int limit) : DailyCounter(arena), m_limit(limit)
    {
        // Some node memory from the start, so that a threshold of 0 saves.
        arena->Alloc(64);
    }
    void ProcessVisit(VisitRecord&) override
    {
        if (++m_visits > m_limit)
            throw std::runtime_error("statistics failed");
    }

private:
    int m_visits = 0;
    int m_limit;
};

} // namespace

TEST_F(AnalyzerRunTest, AnErrorWhileOpenVisitsCloseEndsTheRunWithoutResumingPastIt)
{
    // Three visitors inside one visit timeout: their visits close only when
    // the file ends, after intermediate saves recorded the log as read.
    std::string text;
    for (int i = 0; i < 12000; ++i)
        text += Line(i % 3 + 1, i / 10);
    Append(logs / "a.log", text);
    settings.saveMemoryThreshold = 0;
    env.makeProcessorSets = OneProcessorSets<ThrowingVisitCounter>(1);
    CAnalyzer analyzer(&env, settings);
    EXPECT_NO_THROW(analyzer.Run());
    std::string message, title, help;
    analyzer.GetError(message, title, help);
    EXPECT_EQ(message, "statistics failed");
    EXPECT_EQ(title, "Analysis");
    EXPECT_TRUE(analyzer.IsCancelled());
    // Whatever was saved before the error resumes exactly where its counted
    // hits end: a run without the fault completes the totals.
    env.makeProcessorSets = OneProcessorSets<DailyCounter>();
    EXPECT_EQ(RunOnce().error, "");
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 12000);
}

TEST_F(AnalyzerRunTest, ACancelAfterTheLastSaveKeepsTheCompleteCache)
{
    WriteLog("a.log", 0, 40);
    // Only the save at the end of the reading; the cancel comes while it ends.
    env.makeProcessorSets = OneProcessorSets<DailyCounter>(true);
    Outcome cancelled = RunOnce();
    EXPECT_EQ(cancelled.end, AnalysisOutcome::Cancelled);
    EXPECT_EQ(cancelled.error, "") << "a cancel is no error text";
    EXPECT_EQ(cancelled.saves, 1);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 40);

    env.makeProcessorSets = OneProcessorSets<DailyCounter>();
    Outcome next = RunOnce();
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.lines, 0);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 40);
}

TEST_F(AnalyzerRunTest, ACacheThatIsNotContinuedIsReplacedAlsoWithoutNewHits)
{
    WriteLog("a.log", 0, 10);
    EXPECT_EQ(RunOnce().error, "");
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 10);

    // New settings under which no hit of the logs counts: the reports must
    // not go on showing the statistics of the old settings.
    env.signature1 += "[TimeRange]\r\nKind=1\r\n";
    env.allTime = false;
    env.rangeStart = 0;
    env.rangeEnd = 86400;
    const Outcome narrowed = RunOnce();
    EXPECT_EQ(narrowed.error, "");
    EXPECT_EQ(narrowed.lines, 10);
    EXPECT_EQ(narrowed.hits, 0);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 0);

    // The new cache is continued by the next run under the same settings.
    const Outcome again = RunOnce();
    EXPECT_EQ(again.lines, 0);
    EXPECT_EQ(again.saves, 0);
}

TEST_F(AnalyzerRunTest, TheLockFileKeepsOutWhileAnotherHoldsIt)
{
    WriteLog("a.log", 0, 10);
    EXPECT_EQ(RunOnce().error, "");
    const std::string lockPath = CAnalysisCache::GetLockFileName(env.cachePath);
    EXPECT_FALSE(std::ifstream(lockPath).good());

    // Held by another writer: the cache is neither continued nor replaced.
    WriteLog("a.log", 100, 5);
    {
        CacheLockFile other;
        ASSERT_TRUE(other.Acquire(lockPath));
        settings.cacheBusyWaitMs = 200;
        const Outcome busy = RunOnce();
        EXPECT_EQ(busy.error,
                  "Cannot open cache file " + env.cachePath + "\n\nAnother analysis of this profile is using it.");
        EXPECT_EQ(busy.saves, 0);
        EXPECT_EQ(SumOfSavedCounts(env.cachePath), 10);
    }

    // Left behind by a writer that is gone: taken away, and the run goes on.
    ASSERT_TRUE(std::ofstream(lockPath).good());
    const Outcome stale = RunOnce();
    EXPECT_EQ(stale.error, "");
    EXPECT_EQ(stale.lines, 5);
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 15);
    EXPECT_FALSE(std::ifstream(lockPath).good());
}

namespace {

// A member that remembers the profile and options it was prepared with.
class PreparedWith : public CDataProcessor {
public:
    PreparedWith(CProfile** profile, COptions** options)
        : CDataProcessor(false, false, nullptr), m_seenProfile(profile), m_seenOptions(options)
    {
    }
    void Prepare() override
    {
        *m_seenProfile = profile;
        *m_seenOptions = options;
    }
    int32_t GetReportItemCount() const override { return 1; }

private:
    CProfile** m_seenProfile;
    COptions** m_seenOptions;
};

} // namespace

// An environment that has no profile of its own leaves the sets the profile
// and options their factory gave them.
TEST_F(AnalyzerRunTest, SetsKeepTheirProfileWhenTheEnvironmentHasNone)
{
    WriteLog("a.log", 0, 3);
    auto* profile = reinterpret_cast<CProfile*>(0x1000);
    auto* options = reinterpret_cast<COptions*>(0x2000);
    CProfile* seenProfile = nullptr;
    COptions* seenOptions = nullptr;
    env.makeProcessorSets = [&](bool singleList) {
        std::vector<std::unique_ptr<CProcessorSet>> sets;
        auto set = std::make_unique<CProcessorSet>(singleList);
        set->profile = profile;
        set->options = options;
        set->AddMember(std::make_unique<PreparedWith>(&seenProfile, &seenOptions));
        sets.push_back(std::move(set));
        return sets;
    };
    RunOnce();
    EXPECT_EQ(seenProfile, profile);
    EXPECT_EQ(seenOptions, options);
}

namespace {

// Keeps the time and server of every hit and the hit count of every visit.
class HitRecorder : public CDataProcessor {
public:
    struct Seen {
        int32_t time;
        std::string server;
        bool operator==(const Seen&) const = default;
    };
    HitRecorder(CAnalyzerMemoryManager* arena, std::vector<Seen>& hits, std::vector<int32_t>& visits)
        : CDataProcessor(false, false, arena), m_hits(hits), m_visits(visits)
    {
        m_flags = 0x3;
    }
    void ProcessHit(PackedHitRecord hit) override { m_hits.push_back({hit.Time() % 3600, std::string(hit.Server())}); }
    void ProcessVisit(VisitRecord& visit) override { m_visits.push_back(visit.hitCount); }
    int32_t GetReportItemCount() const override { return 1; }
    CacheResult SaveToCache(CAnalysisCache*) override { return CacheResult::Done(); }

private:
    std::vector<Seen>& m_hits;
    std::vector<int32_t>& m_visits;
};

std::string Lines(std::initializer_list<int> seconds)
{
    std::string text;
    for (int second : seconds)
        text += Line(1, second);
    return text;
}

} // namespace

TEST_F(AnalyzerRunTest, LoadBalancedSourcesAreReadTogetherInTimeOrder)
{
    std::vector<HitRecorder::Seen> hits;
    std::vector<int32_t> visits;
    env.makeProcessorSets = OneProcessorSets<HitRecorder>(std::ref(hits), std::ref(visits));
    std::filesystem::create_directories(logs / "a");
    std::filesystem::create_directories(logs / "b");
    // Source 1 has two logs, found as 1.log, 2.log but begun in the other order.
    Append(logs / "a/1.log", Lines({7, 9}));
    Append(logs / "a/2.log", Lines({0, 2, 4, 6}));
    // Source 2: one log whose hits fall between, one of them at the same
    // second as a hit of source 1.
    Append(logs / "b/x.log", Lines({1, 2, 5, 8}));
    const std::string twoSources = logs.Path() + "a/*.log\x02" "1\x01" + logs.Path() + "b/*.log\x02" "2";
    // The second source also names a log of the first.
    const std::string overlapping =
        logs.Path() + "a/*.log\x02" "1\x01" + logs.Path() + "a/2.log;" + logs.Path() + "b/*.log\x02" "2";
    env.serverNames = {{1, "alpha"}, {2, "beta"}};
    const std::vector<HitRecorder::Seen> merged = {{0, "alpha"}, {1, "beta"}, {2, "alpha"}, {2, "beta"},
                                                   {4, "alpha"}, {5, "beta"},  {6, "alpha"}, {7, "alpha"},
                                                   {8, "beta"},  {9, "alpha"}};

    struct Case {
        const char* name;
        std::string pathText;
        bool loadBalanced;
        std::vector<HitRecorder::Seen> hits;
        std::vector<int32_t> visits;
    };
    const std::vector<Case> cases = {
        {"merged by time, ties to the earlier source, one visit across servers", twoSources, true, merged, {10}},
        {"a log that two sources name is read once", overlapping, true, merged, {10}},
        {"file by file without the setting: a visit per log, no server names",
         twoSources,
         false,
         {{7, ""}, {9, ""}, {0, ""}, {2, ""}, {4, ""}, {6, ""}, {1, ""}, {2, ""}, {5, ""}, {8, ""}},
         {2, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hits.clear();
        visits.clear();
        std::filesystem::remove(env.cachePath);
        env.loadBalancedLogs = c.loadBalanced;
        env.logPathText = c.pathText;
        Outcome outcome = RunOnce();
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.lines, 10);
        EXPECT_EQ(hits, c.hits);
        EXPECT_EQ(visits, c.visits);
    }
}

TEST_F(AnalyzerRunTest, LoadBalancedLogsResumeAfterAnIntermediateSaveWithoutLosingWaitingHits)
{
    // A save comes while the other source holds a hit read but not yet
    // processed: the resume line recorded for that log must lie before it.
    std::filesystem::create_directories(logs / "a");
    std::filesystem::create_directories(logs / "b");
    std::string a, b;
    for (int i = 0; i < 12000; ++i) {
        a += Line(i % 7 + 1, i / 4 * 2);
        b += Line(i % 5 + 1, i / 4 * 2 + 1);
    }
    Append(logs / "a/a.log", a);
    Append(logs / "b/b.log", b);
    env.logPathText = logs.Path() + "a/*.log\x02" "1\x01" + logs.Path() + "b/*.log\x02" "2";
    env.loadBalancedLogs = true;
    settings.saveMemoryThreshold = 0;
    settings.maxHitsPerVisit = 10;
    env.makeProcessorSets = OneProcessorSets<DailyCounter>(true);
    Outcome first = RunOnce();
    EXPECT_EQ(first.end, AnalysisOutcome::Cancelled);
    EXPECT_EQ(first.saves, 1);
    const int64_t saved = SumOfSavedCounts(env.cachePath);
    EXPECT_GT(saved, 0);
    EXPECT_LT(saved, 24000);
    env.makeProcessorSets = OneProcessorSets<DailyCounter>(false);
    Outcome next = RunOnce();
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(SumOfSavedCounts(env.cachePath), 24000);
    EXPECT_EQ(RunOnce().lines, 0);
}

// Damaged logs: a packed log cut short or with a bad trailer, a ZIP member
// that fails its checksum, a ZIP archive whose directory is damaged. Each is
// named in a warning with its cause, and the run goes on with the other logs
// and saves. A log counted before it was damaged keeps its hits; one found
// damaged counts the lines before the damage. The whole file put back is
// read on from there: no line is counted twice, none is lost.

#include "analysis/Analyzer.h"
#include "analysis/ProfileAnalysis.h"
#include "processors/AnalysisCache.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "DayCounts.h"
#include "LogTestUtil.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kCountsKey = "DamagedLogHits";

// Line i has a time of its own: the counter, counting by the second, tells
// which lines were counted and how often.
int64_t LineTime(int i)
{
    return 1796083200 + static_cast<int64_t>(i) * 61;
}

std::string Line(int i)
{
    return logtest::NcsaLineAt(i, LineTime(i));
}

std::string Lines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += Line(i);
    return text;
}

// Each of lines from..to-1 counted once.
nvltest::DayTotals Counted(int from, int to, nvltest::DayTotals totals = {})
{
    for (int i = from; i < to; ++i)
        ++totals[LineTime(i)];
    return totals;
}

// A write time `seconds` from now: a file rewritten within the second of
// the run before is still seen as changed.
void SetWriteTime(const std::string& path, int seconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The packed log's lines: 3000 of them, from line 1000 on.
constexpr int kFirst = 1000;
constexpr int kCount = 3000;

std::string StoredZip(const std::string& text)
{
    nvltest::TempDir scratch;
    logtest::WriteZip(scratch / "a.zip", {{"access.log", text}}, true);
    return nvltest::ReadFileBytes(scratch / "a.zip");
}

struct Damage {
    const char* name;  // of the packed log
    std::function<std::string(const std::string& text)> pack;
    std::function<std::string(std::string packed)> damage;
    // Lines of it a reading counts before the damage; -1: some, not all.
    int before;
    // When set, those lines, from the whole packed log.
    std::function<int(const std::string& packed)> countedBefore = nullptr;
    // Whether the damage changes the file's size or its first or last bytes.
    // A packed log counted whole that keeps them is taken for the same file
    // and not read again.
    bool showsAtTheEnds = true;
};

// The lines that the first block of a log packed in bzip2 blocks holds
// whole: the line the second block goes on with is not counted, nor any
// other of that block's.
int LinesOfFirstBzip2Block(const std::string& packed)
{
    const std::string first = logtest::Bzip2Decoded(logtest::Bzip2BeforeBlock(packed, 1));
    return static_cast<int>(std::count(first.begin(), first.end(), '\n'));
}

const Damage kDamages[] = {
    {"access.log.3.gz", [](const std::string& text) { return logtest::Gzip(text); },
     [](std::string packed) { return packed.substr(0, packed.size() / 2); }, -1},
    // The trailer's CRC-32 and size no longer fit the data: which bytes are
    // wrong cannot be told, so none of its lines count.
    {"access.log.3.gz", [](const std::string& text) { return logtest::Gzip(text); },
     [](std::string packed) {
         packed[packed.size() - 8] ^= 0x5A;
         packed[packed.size() - 1] ^= 0x5A;
         return packed;
     },
     0},
    // Blocks of 100 kB: the blocks before the cut are read.
    {"access.log.3.bz2", [](const std::string& text) { return logtest::Bzip2(text, 1); },
     [](std::string packed) { return packed.substr(0, packed.size() * 2 / 3); }, -1},
    // A byte changed in the middle of the second block: libbzip2 puts out
    // that block's garbled lines before its CRC fails. Only the lines of
    // the block before, which its check vouches for, count.
    {"access.log.3.bz2", [](const std::string& text) { return logtest::Bzip2(text, 1); },
     [](std::string packed) {
         const std::vector<size_t> starts = logtest::Bzip2BlockStarts(packed);
         packed[(starts.at(1) + starts.at(2)) / 16] ^= 0x24;
         return packed;
     },
     -1, LinesOfFirstBzip2Block, false},
    // A byte of the stored member changed: its checksum fails at its end,
    // and none of its lines count.
    {"access.log.3.zip", StoredZip,
     [](std::string packed) {
         const std::size_t at = packed.find("/page2500.html");
         packed[at + 2] = 'q';
         return packed;
     },
     0},
    // The central directory's first record no longer is one.
    {"access.log.3.zip", [](const std::string& text) { return StoredZip(text); },
     [](std::string packed) {
         const std::size_t at = packed.rfind("PK\x01\x02");
         packed[at] = 'X';
         packed[at + 1] = 'X';
         return packed;
     },
     0},
};

// How the logs are read: one after the other on one thread, with workers
// and a reading thread, or merged in time order (load-balanced servers).
enum class Reading { OneThread, Workers, Merged };

class DamagedLog : public ::testing::TestWithParam<Reading> {
protected:
    nvltest::TempDir logs, data;
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
    std::string live;

    void SetUp() override
    {
        env.makeProcessorSets = [](bool singleList) {
            std::vector<std::unique_ptr<CProcessorSet>> sets;
            auto set = std::make_unique<CProcessorSet>(singleList);
            set->AddMember(std::make_unique<nvltest::HitCounter>(set->GetMemoryManager(), kCountsKey, 1));
            sets.push_back(std::move(set));
            return sets;
        };
        settings.multithreaded = GetParam() == Reading::Workers;
        env.loadBalancedLogs = GetParam() == Reading::Merged;
        settings.workerSets = 3;
        env.cachePath = data / "AnalysisCache/damaged.db";
        env.logPathText = logs.Path() + "access.log*";
        live = logs / "access.log";
    }

    struct End {
        std::string error;
        std::vector<std::string> warnings;
        int64_t linesRead = 0;
        nvltest::DayTotals counted;
    };

    End Run()
    {
        End end;
        {
            CAnalyzer analyzer(&env, settings);
            analyzer.Run();
            std::string title, help;
            analyzer.GetError(end.error, title, help);
            end.warnings = analyzer.GetWarnings();
            end.linesRead = analyzer.GetLinesRead();
        }
        end.counted = nvltest::ReadDayCounts(env.cachePath, kCountsKey);
        return end;
    }

    void Append(const std::string& text) { std::ofstream(live, std::ios::app | std::ios::binary) << text; }

    // A first run, the live log's first 100 lines and the packed log whole
    // (its bytes are returned).
    std::string CountWhole(const Damage& d, const std::string& packed)
    {
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        const std::string whole = d.pack(Lines(kFirst, kFirst + kCount));
        EXPECT_TRUE(nvltest::WriteFileBytes(live, Lines(0, 100)));
        EXPECT_TRUE(nvltest::WriteFileBytes(packed, whole));
        const End end = Run();
        EXPECT_EQ(end.error, "");
        EXPECT_TRUE(end.warnings.empty());
        EXPECT_EQ(end.counted, Counted(0, 100, Counted(kFirst, kFirst + kCount)));
        return whole;
    }

    // The whole packed log put back after its damage, with 20 lines the
    // damaged one had lost: only those count, and the live log's 110 stay.
    End PutBackWhole(const Damage& d, const std::string& packed)
    {
        EXPECT_TRUE(nvltest::WriteFileBytes(packed, d.pack(Lines(kFirst, kFirst + kCount + 20))));
        SetWriteTime(packed, 200);
        End end = Run();
        EXPECT_EQ(end.error, "");
        EXPECT_TRUE(end.warnings.empty()) << end.warnings[0];
        EXPECT_EQ(end.counted, Counted(0, 110, Counted(kFirst, kFirst + kCount + 20)));
        std::remove(packed.c_str());
        return end;
    }
};

// The one warning of a run, naming the damaged log.
void ExpectDamageNamed(const std::vector<std::string>& warnings, const std::string& path)
{
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].find("Cannot read"), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(path), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("counted"), std::string::npos) << warnings[0];
}

} // namespace

TEST_P(DamagedLog, ACountedLogDamagedKeepsItsHitsAndTheRunGoesOn)
{
    for (const Damage& d : kDamages) {
        if (!d.showsAtTheEnds)
            continue;
        SCOPED_TRACE(d.name);
        const std::string packed = logs / d.name;
        const std::string whole = CountWhole(d, packed);

        // Damaged (a failed copy, a full disk) while the live log grows.
        ASSERT_TRUE(nvltest::WriteFileBytes(packed, d.damage(whole)));
        SetWriteTime(packed, 100);
        Append(Lines(100, 110));
        End end = Run();
        EXPECT_EQ(end.error, "");
        ExpectDamageNamed(end.warnings, packed);
        EXPECT_NE(end.warnings[0].find("The hits of its first 3000 lines "), std::string::npos) << end.warnings[0];
        EXPECT_EQ(end.counted, Counted(0, 110, Counted(kFirst, kFirst + kCount)));

        // Nothing changed: the damage is named again, nothing is counted.
        end = Run();
        EXPECT_EQ(end.error, "");
        ExpectDamageNamed(end.warnings, packed);
        EXPECT_EQ(end.counted, Counted(0, 110, Counted(kFirst, kFirst + kCount)));

        // The whole file is back: only the lines the damaged one had lost
        // are read.
        EXPECT_EQ(PutBackWhole(d, packed).linesRead, 20);
    }
}

// Damage where a counted packed log lies that keeps its size and its first
// and last bytes: a file renamed by a rotation is known by them without
// unpacking it, but one written to since is unpacked, and the damage is
// named. What it counted stays counted.
TEST_P(DamagedLog, ACountedPackedLogDamagedWhereItLiesIsNamedOnceItWasWrittenTo)
{
    std::vector<Damage> damages = {
        {"access.log.3.gz", [](const std::string& text) { return logtest::Gzip(text); },
         [](std::string packed) {
             packed[packed.size() / 2] ^= 0x24;
             return packed;
         },
         0},
    };
    for (const Damage& d : kDamages)
        if (!d.showsAtTheEnds)
            damages.push_back(d);
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const std::string packed = logs / d.name;
        const std::string whole = CountWhole(d, packed);
        const std::string damaged = d.damage(whole);
        ASSERT_EQ(damaged.size(), whole.size());
        ASSERT_EQ(damaged.substr(0, 64), whole.substr(0, 64));
        ASSERT_EQ(damaged.substr(damaged.size() - 16), whole.substr(whole.size() - 16));
        ASSERT_TRUE(nvltest::WriteFileBytes(packed, damaged));
        SetWriteTime(packed, 100);
        Append(Lines(100, 110));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "damaged" : "again");
            const End end = Run();
            EXPECT_EQ(end.error, "");
            ExpectDamageNamed(end.warnings, packed);
            EXPECT_EQ(end.counted, Counted(0, 110, Counted(kFirst, kFirst + kCount)));
        }
        PutBackWhole(d, packed);
    }
}

TEST_P(DamagedLog, ALogFoundDamagedCountsOnlyTheLinesItsChecksVouchFor)
{
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        CAnalysisCache::DeleteCacheFile(env.cachePath);
        const std::string packed = logs / d.name;
        const std::string whole = d.pack(Lines(kFirst, kFirst + kCount));
        ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(0, 100)));
        ASSERT_TRUE(nvltest::WriteFileBytes(packed, d.damage(whole)));
        End end = Run();
        EXPECT_EQ(end.error, "");
        ExpectDamageNamed(end.warnings, packed);
        // The lines before the damage, each once.
        int before = 0;
        while (before < kCount && end.counted.count(LineTime(kFirst + before)))
            ++before;
        if (d.countedBefore) {
            EXPECT_EQ(before, d.countedBefore(whole));
        } else if (d.before >= 0) {
            EXPECT_EQ(before, d.before);
        } else {
            EXPECT_GT(before, 0);
            EXPECT_LT(before, kCount);
        }
        EXPECT_EQ(end.counted, Counted(0, 100, Counted(kFirst, kFirst + before)));

        end = Run();
        EXPECT_EQ(end.error, "");
        ExpectDamageNamed(end.warnings, packed);
        EXPECT_EQ(end.counted, Counted(0, 100, Counted(kFirst, kFirst + before)));

        // The whole file: the lines after the damage are counted, those
        // before it are not counted again.
        ASSERT_TRUE(nvltest::WriteFileBytes(packed, whole));
        SetWriteTime(packed, 100);
        end = Run();
        EXPECT_EQ(end.error, "");
        EXPECT_TRUE(end.warnings.empty()) << end.warnings[0];
        EXPECT_EQ(end.counted, Counted(0, 100, Counted(kFirst, kFirst + kCount)));
        std::remove(packed.c_str());
    }
}

TEST_P(DamagedLog, PackedFilesOfNoByteAreEmptyLogs)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(0, 100)));
    ASSERT_TRUE(nvltest::WriteFileBytes(logs / "access.log.2.gz", ""));
    ASSERT_TRUE(nvltest::WriteFileBytes(logs / "access.log.3.bz2", ""));
    for (int run = 0; run < 2; ++run) {
        const End end = Run();
        EXPECT_EQ(end.error, "");
        EXPECT_TRUE(end.warnings.empty()) << end.warnings[0];
        EXPECT_EQ(end.counted, Counted(0, 100 + run * 5));
        Append(Lines(100, 105));
    }
}

INSTANTIATE_TEST_SUITE_P(Reading, DamagedLog,
                         ::testing::Values(Reading::OneThread, Reading::Workers, Reading::Merged),
                         [](const ::testing::TestParamInfo<Reading>& info) {
                             return info.param == Reading::OneThread ? std::string("OneThread")
                                    : info.param == Reading::Workers ? std::string("Workers")
                                                                      : std::string("Merged");
                         });

// Through the entry point the window and the driver use: the run succeeds,
// writes its report and names the damage among its warnings.
TEST(DamagedLogProfile, TheOutcomeNamesTheDamage)
{
    for (const bool workers : {false, true}) {
        SCOPED_TRACE(workers ? "workers" : "one thread");
        nvltest::TempDir folder;
        COptions options;
        options.Load();
        CProfile profile;
        nvltest::RecordingOpener opener;
        const std::string live = folder / "access.log";
        const std::string packed = folder / "access.log.3.gz";
        const std::string whole = logtest::Gzip(Lines(kFirst, kFirst + kCount));
        ASSERT_TRUE(nvltest::WriteFileBytes(live, Lines(0, 100)));
        ASSERT_TRUE(nvltest::WriteFileBytes(packed, whole));
        profile.Name = workers ? "Damaged, workers" : "Damaged";
        profile.Path = folder / "Damaged.pfl";
        profile.MainLogSource.FilePath = folder / "access.log*";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = folder / "Report/";
        const ProfileAnalysisResult first = AnalyzeProfile(profile, options, &opener, {}, workers);
        ASSERT_EQ(first.outcome, AnalysisOutcome::Succeeded) << first.errorMessage;
        ASSERT_EQ(first.hits, 100 + kCount);

        ASSERT_TRUE(nvltest::WriteFileBytes(packed, whole.substr(0, whole.size() / 2)));
        SetWriteTime(packed, 100);
        std::ofstream(live, std::ios::app | std::ios::binary) << Lines(100, 110);
        const ProfileAnalysisResult second = AnalyzeProfile(profile, options, &opener, {}, workers);
        ASSERT_EQ(second.outcome, AnalysisOutcome::Succeeded) << second.errorMessage;
        EXPECT_EQ(second.hits, 10);
        EXPECT_FALSE(second.reportPath.empty());
        ASSERT_EQ(second.warnings.size(), 1u);
        EXPECT_EQ(second.warnings[0], "Cannot read all of log file " + packed +
                                          "\n\nunexpected end of file\n\nThe hits of its first 3000 lines are "
                                          "counted; the lines after the damage are counted once the file can "
                                          "be read whole.");
    }
}

// A profile analysed through the one entry point that the window and the
// headless driver use: caches, run, report and the typed end of the run.

#include "processors/AnalysisCache.h"
#include "analysis/ProfileAnalysis.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using nvltest::RecordingOpener;

const char* const kLog =
    "10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] \"GET /index.html HTTP/1.1\" 200 1200 \"-\" \"Mozilla/5.0 Firefox/121.0\"\n"
    "10.0.0.1 - - [10/Dec/2025:10:00:05 +0000] \"GET /logo.png HTTP/1.1\" 200 300 \"-\" \"Mozilla/5.0 Firefox/121.0\"\n"
    "10.0.0.2 - - [10/Dec/2025:11:00:00 +0000] \"GET /missing.html HTTP/1.1\" 404 90 \"-\" \"curl/8.4.0\"\n";

struct ProfileAnalysisTest : ::testing::Test {
    nvltest::TempDir folder;
    COptions options;
    CProfile profile;
    RecordingOpener opener;

    void SetUp() override
    {
        options.Load();
        ASSERT_TRUE(nvltest::WriteFileBytes(folder / "access.log", kLog));
        profile.Name = "Entry point";
        profile.Path = folder / "Entry.pfl";
        profile.MainLogSource.FilePath = folder / "access.log";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = folder / "Report/";
        profile.ShowGeneratedReport = true;
    }
};

} // namespace

TEST_F(ProfileAnalysisTest, AnalysesTheLogsWritesAndOpensTheReport)
{
    std::vector<std::string> captions;
    const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener, [&](const AnalysisSnapshot& now) {
        captions.push_back(now.caption);
    });
    ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
    EXPECT_EQ(result.errorMessage, "");
    EXPECT_EQ(result.lines, 3);
    EXPECT_EQ(result.hits, 3);
    EXPECT_EQ(result.visits, 2);
    ASSERT_FALSE(result.reportPath.empty());
    EXPECT_EQ(result.reportPath.rfind(folder / "Report/", 0), 0u) << result.reportPath;
    EXPECT_TRUE(FileExists(result.reportPath));
    EXPECT_FALSE(captions.empty());
    EXPECT_EQ(opener.opened.size(), 1u);
    // The cache lies in the log cache folder of the options given, even for a
    // profile never attached to them; before, it went to the working folder.
    const std::string cache = AddBackslash(options.LogCacheFolder) + "AnalysisCache/Entry.db";
    EXPECT_EQ(cache.rfind('/', 0), 0u) << cache;
    EXPECT_TRUE(FileExists(cache)) << cache;
    EXPECT_FALSE(FileExists("AnalysisCache/Entry.db"));
}

TEST_F(ProfileAnalysisTest, RejectedLinesAndSkippedLogsReachTheResult)
{
    // Beside the three hits: a line longer than the reader's limit whose
    // padding puts a whole line after the limit, one that claims more bytes
    // than any response has, and one dated after 2038-01-19; and a FIFO that
    // the mask matches.
    const std::string head = "10.0.0.3 - - [10/Dec/2025:12:00:00 +0000] \"GET /a.html HTTP/1.1\" 200 10 \"-\" \"";
    const std::string forged = "10.6.6.6 - - [10/Dec/2025:12:00:01 +0000] \"GET /forged.html HTTP/1.1\" 200 1000000000";
    std::string log = kLog;
    log += head + std::string(8190 - head.size(), 'A') + forged + "\"\n";
    log += "10.0.0.4 - - [10/Dec/2025:12:00:00 +0000] \"GET /b.html HTTP/1.1\" 200 5000000000000000000\n";
    log += "10.0.0.5 - - [10/Dec/2040:12:00:00 +0000] \"GET /c.html HTTP/1.1\" 200 10\n";
    ASSERT_TRUE(nvltest::WriteFileBytes(folder / "access.log", log));
    ASSERT_EQ(::mkfifo((folder / "pipe.log").c_str(), 0600), 0);
    profile.MainLogSource.FilePath = folder / "*.log";
    const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
    ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
    EXPECT_EQ(result.lines, 6);
    EXPECT_EQ(result.hits, 3);
    EXPECT_EQ(result.rejected, (LineRejects{1, 1, 1}));
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"Skipped log file " + folder / "pipe.log" +
                                       "\n\nIt is a named pipe (FIFO), not a regular file."});
}

// A link left behind by a removed log, matched by the wildcard, is skipped
// with a warning on both reading paths; the other logs are counted and
// saved, so the next run goes on from there.
TEST_F(ProfileAnalysisTest, ADanglingLinkAmongTheLogsIsSkippedWithAWarning)
{
    ASSERT_EQ(::symlink((folder / "removed.log").c_str(), (folder / "b.log").c_str()), 0);
    ASSERT_TRUE(CreateFolderPath(folder / "other"));
    ASSERT_TRUE(nvltest::WriteFileBytes(folder / "other/c.log", kLog));
    const std::string warning =
        "Skipped log file " + folder / "b.log" + "\n\nIt is a symbolic link to a file that does not exist.";
    struct Case {
        const char* name;
        bool loadBalanced;
    };
    for (const Case c : {Case{"one log after another", false}, Case{"load-balanced", true}}) {
        SCOPED_TRACE(c.name);
        CProfile own;
        own.CopyFrom(profile);
        own.Name = c.name;
        own.Path = folder / (std::string(c.name) + ".pfl");
        own.LoadBalancedLogs = c.loadBalanced;
        own.MainLogSource.FilePath = folder / "*.log";
        if (c.loadBalanced)
            own.MainLogSource.FilePath += "\x01" + folder / "other/*.log";
        ProfileAnalysisResult result = AnalyzeProfile(own, options, &opener);
        ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
        EXPECT_EQ(result.hits, c.loadBalanced ? 6 : 3);
        EXPECT_EQ(result.warnings, std::vector<std::string>{warning});
        EXPECT_TRUE(FileExists(result.reportPath));
        // Saved: the next run reads nothing again and still succeeds.
        result = AnalyzeProfile(own, options, &opener);
        ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
        EXPECT_EQ(result.lines, 0);
    }
}

// A link among the logs that leads round in a loop is skipped with a
// warning that says so, not as a link to a file that does not exist: the
// user is sent to the link, not off to look for a missing log.
TEST_F(ProfileAnalysisTest, ALinkLoopAmongTheLogsIsSkippedAsOne)
{
    ASSERT_EQ(::symlink((folder / "c.log").c_str(), (folder / "b.log").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "b.log").c_str(), (folder / "c.log").c_str()), 0);
    profile.MainLogSource.FilePath = folder / "*.log";
    const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
    ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
    EXPECT_EQ(result.hits, 3);
    const std::string because = "\n\nIt is a symbolic link that cannot be followed (a loop of links, or too many links "
                                "in a row), not a regular file.";
    EXPECT_EQ(result.warnings, (std::vector<std::string>{"Skipped log file " + folder / "b.log" + because,
                                                         "Skipped log file " + folder / "c.log" + because}));
}

// "There are no log files to analyze" names what was looked for and why it
// found nothing; an FTP or HTTP location is not downloaded, and a profile
// that also has local logs says so at the end of a run that succeeds.
TEST_F(ProfileAnalysisTest, NoLogFilesSaysWhatWasLookedForAndWhy)
{
    ASSERT_TRUE(CreateFolderPath(folder / "logs"));
    const std::string head = "There are no log files to analyze\n\n";
    struct Case {
        const char* name;
        int32_t source;  // of the main location
        std::string path;
        std::string error;   // empty: the run succeeds
        std::string notice;  // the one notice of a run that succeeds
    };
    const std::string missing = folder / "missing.log";
    const std::string noMatch = folder / "logs/*.log";
    const std::string noFolder = folder / "gone/*.log";
    const std::string folderWildcard = folder / "l*s/access.log";
    const Case cases[] = {
        {"missing file", CLogSource::LocalFile, missing, head + missing + ": no such file or folder.", ""},
        {"folder", CLogSource::LocalFile, folder / "logs", head + folder / "logs" + ": a folder, not a file.", ""},
        {"folder with a slash", CLogSource::LocalFile, folder / "logs/",
         head + folder / "logs/" + ": a folder, not a file.", ""},
        {"wildcard", CLogSource::LocalFile, noMatch, head + noMatch + ": matches no file.", ""},
        {"wildcard in a missing folder", CLogSource::LocalFile, noFolder,
         head + noFolder + ": no such file or folder.", ""},
        // "logs" is there, but no folder is named "l*s".
        {"wildcard in a folder name", CLogSource::LocalFile, folderWildcard,
         head + folderWildcard + ": no such folder; wildcards work in file names only, not in folder names.", ""},
        {"several masks", CLogSource::LocalFile, missing + "; #skipped.log;" + noMatch,
         head + missing + ": no such file or folder.\n" + noMatch + ": matches no file.", ""},
        // The local path kept from an earlier choice is not read either.
        {"http", CLogSource::HTTP, folder / "access.log",
         head + "http://logs.example.com/access.log: not downloaded; this version does not download logs.", ""},
        {"http without a URL", CLogSource::HTTP, "",
         head + "The HTTP location: not downloaded; this version does not download logs.", ""},
        {"ftp beside a local log", CLogSource::Multiple, folder / "access.log", "",
         "ftp://ftp.example.com/logs/access.log was not analyzed: this version does not download logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProfile own;
        own.CopyFrom(profile);
        own.Name = c.name;
        own.Path = folder / (std::string(c.name) + ".pfl");
        own.MainLogSource.Source = c.source;
        own.MainLogSource.FilePath = c.path;
        own.MainLogSource.HTTPPath = c.path.empty() ? "" : "http://logs.example.com/access.log";
        if (c.source == CLogSource::Multiple) {
            own.LogSources.resize(2);
            own.LogSources[0].Source = CLogSource::LocalFile;
            own.LogSources[0].FilePath = c.path;
            own.LogSources[1].Source = CLogSource::FTP;
            own.LogSources[1].FTPServer = "ftp.example.com";
            own.LogSources[1].FTPPath = "/logs/access.log";
        }
        const ProfileAnalysisResult result = AnalyzeProfile(own, options, &opener);
        if (c.error.empty()) {
            ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
            EXPECT_EQ(result.hits, 3);
            EXPECT_EQ(result.notices, std::vector<std::string>{c.notice});
            continue;
        }
        EXPECT_EQ(result.outcome, AnalysisOutcome::Failed);
        EXPECT_EQ(result.errorMessage, c.error);
        EXPECT_EQ(result.errorTitle, "Analysis");
    }
}

// The window passes no opener of its own: the finished report goes to the
// process-wide one (the desktop's browser); with "Show generated report"
// off nothing is opened and the end of the run says where the report is.
TEST_F(ProfileAnalysisTest, WithoutAnOpenerTheProcessWideOneOpensTheReport)
{
    struct Installed {
        explicit Installed(CDocumentOpener* opener) { SetDocumentOpener(opener); }
        ~Installed() { SetDocumentOpener(nullptr); }
    } installed(&opener);
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show ? "shown" : "not shown");
        profile.ShowGeneratedReport = show;
        opener.opened.clear();
        const ProfileAnalysisResult result = AnalyzeProfile(profile, options, nullptr);
        ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
        ASSERT_TRUE(FileExists(result.reportPath));
        if (show) {
            EXPECT_EQ(opener.opened, std::vector<std::string>{result.reportPath});
            EXPECT_TRUE(result.notices.empty());
        } else {
            EXPECT_TRUE(opener.opened.empty());
            EXPECT_EQ(result.notices, std::vector<std::string>{"The report was written to " + result.reportPath});
        }
    }
}

TEST_F(ProfileAnalysisTest, EndsOfARunThatDoesNotSucceed)
{
    struct Case {
        const char* name;
        bool missingLog;
        bool cancelFirst;
        AnalysisOutcome outcome;
        bool errorText;
    };
    const Case cases[] = {
        {"missing log", true, false, AnalysisOutcome::Failed, true},
        {"cancelled before the thread ran", false, true, AnalysisOutcome::Cancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProfile own;
        own.CopyFrom(profile);
        own.Path = profile.Path;
        if (c.missingLog)
            own.MainLogSource.FilePath = folder / "absent.log";
        CProfileAnalysis analysis(own, options, &opener, nullptr);
        if (c.cancelFirst)
            analysis.Cancel();
        ASSERT_TRUE(analysis.Start());
        EXPECT_FALSE(analysis.Start()) << "a second start is refused";
        const ProfileAnalysisResult result = analysis.Finish();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(!result.errorMessage.empty(), c.errorText) << result.errorMessage;
        EXPECT_TRUE(analysis.IsFinished());
        const ProfileAnalysisResult again = analysis.Finish();
        EXPECT_EQ(again.outcome, result.outcome);
    }
}

TEST_F(ProfileAnalysisTest, FinishWithoutStartIsAFailureNotAHang)
{
    CProfileAnalysis analysis(profile, options, &opener, nullptr);
    const ProfileAnalysisResult result = analysis.Finish();
    EXPECT_EQ(result.outcome, AnalysisOutcome::Failed);
    EXPECT_FALSE(result.errorMessage.empty());
}

// Profiles whose names share the part before a first '.' keep a cache and a
// default report folder each, named as the window names them: a second run
// reads nothing again, and neither report overwrites the other.
TEST_F(ProfileAnalysisTest, DottedProfileNamesKeepACacheAndAReportEach)
{
    options.LogCacheFolder = folder / "LogCache/";
    profile.MainReportDest.OutputFolder.clear();
    std::vector<std::string> reports;
    for (const char* name : {"example.com", "example.org", "example.com"}) {
        SCOPED_TRACE(name);
        CProfile own;
        own.CopyFrom(profile);
        own.Path = folder / (std::string(name) + ".pfl");
        own.Options = &options;
        const ProfileAnalysisResult result = AnalyzeProfile(own, options, &opener);
        ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
        EXPECT_EQ(result.lines, reports.size() < 2 ? 3 : 0) << "the second run of a profile reads nothing again";
        EXPECT_EQ(result.reportPath, own.GetDefaultReportFolder() + "index.htm");
        EXPECT_TRUE(FileExists(result.reportPath));
        EXPECT_TRUE(FileExists(own.GetDefaultAnalysisCachePath())) << own.GetDefaultAnalysisCachePath();
        reports.push_back(result.reportPath);
    }
    EXPECT_NE(reports[0], reports[1]);
    EXPECT_EQ(reports[0], GetAppDataFolder("Report") + "example.com/index.htm");
    EXPECT_FALSE(FileExists(folder / "LogCache/AnalysisCache/example.db"));
}

// A rotated log recognised reaches the caller in the result, beside the
// counters, in the words the window and the driver show.
TEST_F(ProfileAnalysisTest, ARotatedLogIsToldInTheResult)
{
    profile.Name = "Rotation notice";
    profile.Path = folder / "Rotation notice.pfl";
    CAnalysisCache::DeleteCacheFile(AddBackslash(options.LogCacheFolder) + "AnalysisCache/Rotation notice.db");
    ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
    ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
    EXPECT_TRUE(result.notices.empty());
    ASSERT_EQ(::rename((folder / "access.log").c_str(), (folder / "access.log.1").c_str()), 0);
    ASSERT_TRUE(nvltest::WriteFileBytes(
        folder / "access.log",
        "10.0.0.9 - - [11/Dec/2025:10:00:00 +0000] \"GET /new.html HTTP/1.1\" 200 10 \"-\" \"Mozilla/5.0\"\n"));
    result = AnalyzeProfile(profile, options, &opener);
    ASSERT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
    EXPECT_EQ(result.hits, 1);
    EXPECT_EQ(result.notices, std::vector<std::string>{"access.log rotated: 1 new log"});
}

// Formats and destinations this version does not write or deliver: a
// profile whose only report would be refused is refused before the analysis
// starts; the viewer format and FTP end as successes with notices.
TEST_F(ProfileAnalysisTest, UndeliverableChoicesAreSaidBeforeOrAtTheEndNotAsAFailure)
{
    const std::string cache = AddBackslash(options.LogCacheFolder) + "AnalysisCache/Entry.db";
    struct Case {
        const char* name;
        int32_t type;
        int32_t format;
        bool viewer;
        AnalysisOutcome outcome;
        const char* said;  // part of the error or of the one notice
    };
    for (const Case c : {Case{"pdf", CReportDest::Folder, CReportFormat::PDF, false, AnalysisOutcome::Failed,
                              "Cannot write the PDF report"},
                         Case{"pdf by ftp", CReportDest::FTP, CReportFormat::PDF, false, AnalysisOutcome::Failed,
                              "Cannot write the PDF report"},
                         Case{"viewer", CReportDest::Folder, CReportFormat::HTML, true, AnalysisOutcome::Succeeded,
                              "The file for the report viewer program was not written"},
                         Case{"ftp", CReportDest::FTP, CReportFormat::HTML, false, AnalysisOutcome::Succeeded,
                              "this version does not upload reports by FTP"}}) {
        SCOPED_TRACE(c.name);
        profile.MainReportDest.Type = c.type;
        profile.MainReportDest.Format.Format = c.format;
        profile.MainReportDest.Format.VavavEvoduri = c.viewer;
        opener.opened.clear();
        const ProfileAnalysisResult result = AnalyzeProfile(profile, options, &opener);
        EXPECT_EQ(result.outcome, c.outcome) << result.errorMessage;
        if (c.outcome == AnalysisOutcome::Failed) {
            EXPECT_NE(result.errorMessage.find(c.said), std::string::npos) << result.errorMessage;
            EXPECT_EQ(result.errorTitle, "Report");
            // Refused before the analysis: not a line read, no cache written.
            EXPECT_EQ(result.lines, 0);
            EXPECT_FALSE(FileExists(cache));
            EXPECT_TRUE(opener.opened.empty());
            continue;
        }
        EXPECT_EQ(result.errorMessage, "");
        ASSERT_EQ(result.notices.size(), 1u);
        EXPECT_NE(result.notices[0].find(c.said), std::string::npos) << result.notices[0];
        EXPECT_NE(result.notices[0].find(result.reportPath), std::string::npos) << result.notices[0];
        EXPECT_TRUE(FileExists(result.reportPath));
        EXPECT_EQ(opener.opened, std::vector<std::string>{result.reportPath});
    }
    // Stored as chosen: the refusal changed nothing of the profile.
    EXPECT_EQ(profile.MainReportDest.Type, CReportDest::FTP);
}

// A launcher that takes its time: once the report is written a cancel no
// longer undoes the run, which ends as finished with its report opened.
TEST_F(ProfileAnalysisTest, ACancelWhileTheReportOpensLeavesTheRunFinished)
{
    struct SlowOpener : CDocumentOpener {
        OpenResult Open(const std::string& target) override
        {
            std::unique_lock<std::mutex> lock(m);
            opened.push_back(target);
            entered = true;
            wake.notify_all();
            wake.wait(lock, [this] { return released; });
            return OpenResult::Ok;
        }
        OpenResult OpenWith(const std::string&, const std::string& target) override { return Open(target); }
        std::mutex m;
        std::condition_variable wake;
        bool entered = false;
        bool released = false;
        std::vector<std::string> opened;
    } slow;
    CProfileAnalysis analysis(profile, options, &slow, nullptr);
    ASSERT_TRUE(analysis.Start());
    {
        std::unique_lock<std::mutex> lock(slow.m);
        slow.wake.wait(lock, [&] { return slow.entered; });
    }
    EXPECT_TRUE(analysis.IsReportWritten());
    analysis.Cancel();
    {
        std::lock_guard<std::mutex> lock(slow.m);
        slow.released = true;
        slow.wake.notify_all();
    }
    const ProfileAnalysisResult result = analysis.Finish();
    EXPECT_EQ(result.outcome, AnalysisOutcome::Succeeded) << result.errorMessage;
    ASSERT_FALSE(result.reportPath.empty());
    EXPECT_TRUE(FileExists(result.reportPath));
    EXPECT_EQ(slow.opened, std::vector<std::string>{result.reportPath});
}

// Logs with nothing to count: the run says what became of the lines it read,
// and a second run, which reads nothing new, says that instead.
TEST_F(ProfileAnalysisTest, LogsWithNothingToCountTellWhatBecameOfTheirLines)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(folder / "notes.txt", "Shopping list\nmilk, bread and eggs\n"));
    profile.MainLogSource.FilePath = folder / "notes.txt";
    const ProfileAnalysisResult first = AnalyzeProfile(profile, options, &opener);
    EXPECT_TRUE(FoundNothingToCount(first)) << first.errorMessage;
    EXPECT_EQ(DescribeLinesRead(first), "2 lines read, 2 rejected: 2 lines with an invalid field.");
    const ProfileAnalysisResult second = AnalyzeProfile(profile, options, &opener);
    EXPECT_TRUE(FoundNothingToCount(second)) << second.errorMessage;
    EXPECT_EQ(DescribeLinesRead(second),
              "No lines were read: the logs are empty, or unchanged since they were last analyzed.");
    // Another failure is not one of nothing to count.
    profile.MainLogSource.FilePath = folder / "absent.log";
    EXPECT_FALSE(FoundNothingToCount(AnalyzeProfile(profile, options, &opener)));
    EXPECT_TRUE(opener.opened.empty());

    // Lines that are no fault of the log are told after the rejected ones.
    struct Case {
        int64_t lines, invalid, noTime, directives, outside, filtered;
        const char* told;
    };
    for (const Case c : {Case{1, 1, 0, 0, 0, 0, "1 line read, 1 rejected: 1 line with an invalid field."},
                         Case{7, 2, 1, 0, 0, 4,
                              "7 lines read, 3 rejected: 2 lines with an invalid field, 1 line without a date and "
                              "time; 4 hits left out by the profile's filters."},
                         Case{5, 0, 0, 2, 3, 0,
                              "5 lines read; 2 directive or comment lines; 3 lines outside the profile's time "
                              "range."}}) {
        ProfileAnalysisResult result;
        result.lines = c.lines;
        result.rejected.invalidField = c.invalid;
        result.rejected.noTime = c.noTime;
        result.rejected.directives = c.directives;
        result.rejected.outsideRange = c.outside;
        result.rejected.filtered = c.filtered;
        EXPECT_EQ(DescribeLinesRead(result), c.told);
    }
}

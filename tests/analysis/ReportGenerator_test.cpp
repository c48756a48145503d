/*
 * Runs the analyzer over a small access log and checks what the report step leaves behind: pages
 * or tables on disk, the path reported and opened, the error text and the notices. The fixture
 * wires its environment so that an analysis, once its cache file is written, calls back into one
 * report generator, which works from that cache and hands the result to a recording opener. Tests
 * change the shared profile, options or log first and run afterwards. Where the report callback is
 * null, the run only fills the cache, and the test can alter the cache or its lock before it
 * builds the report itself.
 */
#include "platform/CacheLockFile.h"
#include "analysis/ReportGeneration.h"
#include "analysis/ReportDelivery.h"

#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/AnalyzerEnvironment.h"
#include "foundation/FileUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorSet.h"
#include "settings/DataFolder.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the place of the desktop's opener: it keeps the targets in call order and answers with
// `result`, so a test can see what would have been opened, and act out a failure, without starting
// a program.
struct RecordingOpener : CDocumentOpener {
    OpenResult Open(const std::string& target) override
    {
        opened.push_back(target);
        return result;
    }
    OpenResult OpenWith(const std::string& program, const std::string& target) override
    {
        // Program and target become one entry with a blank between them, so the one list also
        // shows which way of opening was used.
        opened.push_back(program + " " + target);
        return result;
    }
    std::vector<std::string> opened;
    // Read at each call, so a test can set another answer between two runs.
    OpenResult result = OpenResult::Ok;
};

struct ProgressLog : CAnalysisObserver {
    void OnProgress(const std::string& text, int32_t, bool) override { texts.push_back(text); }
    void OnCaption(const std::string&) override {}
    // Looks for the part within one text at a time; words spread over two progress texts are not
    // found.
    bool Saw(const std::string& part) const
    {
        for (const std::string& text : texts)
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> texts;
};

// The settings the analyzer hands its processors, when a test gives them.
struct SettingsEnvironment : BasicAnalyzerEnvironment {
    COptions* GetOptions() override { return options; }
    CProfile* GetProfile() override { return profile; }
    // Not owned. Both stay null unless a test points them at the fixture's own objects, which live
    // as long as the environment does.
    COptions* options = nullptr;
    CProfile* profile = nullptr;
};

// The generator is declared last and so destroyed first, while the profile, options and opener it
// was built on still exist. The environment's callbacks capture the fixture itself, so they are
// only good during the test.
struct ReportGeneratorTest : ::testing::Test {
    ProgressLog progress;
    nvltest::TempDir logs, out;
    COptions options;
    CProfile profile;
    RecordingOpener opener;
    SettingsEnvironment env;
    std::unique_ptr<CReportGenerator> generator;

    void SetUp() override
    {
        options.Load();
        profile.MainReportDest.OutputFolder = out / "Report/";
        generator = std::make_unique<CReportGenerator>(profile, options, &opener);
        env.cachePath = out / "cache.db";
        env.logPathText = logs / "access.log";
        // The profile and options are read when the analyzer asks for its processors, not here, so
        // a test may still change them after SetUp.
        env.makeProcessorSets = [this](bool single) { return MakeReportProcessorSets(profile, options, single); };
        env.makeReports = [this](CAnalyzer& analyzer) { return generator->MakeAndOpenReports(analyzer); };
        // The stream is closed when SetUp returns, so the whole log is on disk before a test
        // starts a run.
        std::ofstream log(logs / "access.log", std::ios::binary);
        for (int i = 0; i < 20; ++i)
            log << "10.0.0." << i % 5 << " - - [12/Dec/2026:10:" << 10 + i
                << ":00 +0000] \"GET /index.html HTTP/1.1\" 200 1000 \"-\" \"Mozilla/5.0\"\n";
    }

    // Writes the report of a run, with `reporter` as the analysis that
    // shows its progress and keeps its error.
    void BuildReport(const ReportRun& run, CAnalyzer& reporter)
    {
        // A failure of the report ends up in `reporter` and is read back with its GetError. It
        // need not be the analysis that wrote the cache: the lock file test passes a fresh one.
        CAnalyzerReportObserver observer(reporter);
        generator->BuildReport(run, observer, profile.MainReportDest.Format, out / "Report/");
    }

    // The profile shows every table (the pages, referrers and agents among
    // them) and the run reads it.
    void ShowEveryTable()
    {
        profile.CustomReportContents = true;
        // The copy has to come before the loop. Done afterwards, it would put the options' flags
        // back over the ones set to shown.
        profile.ReportItems.CopyFrom(options.ReportItems);
        for (const CCustomReportTable& table : options.ReportTables)
            profile.ReportItems.SetShown(table.id, kPartTable, true);
        // The processors get their settings through the environment; with these two left null, the
        // choice made above would not reach them.
        env.options = &options;
        env.profile = &profile;
    }

    // Holds copies of what the analyzer reported, because the analyzer itself ends with Run.
    struct Result {
        std::string error, title, report;
        bool cancelled = false;
    };
    // Makes a new analyzer for each call, with settings taken from the options as they are now.
    // The generator, the opener's list and the files on disk carry over from one call to the next,
    // which is why tests clear `opened` before they run again.
    Result Run()
    {
        CAnalyzer analyzer(&env, AnalyzerSettings::FromOptions(options));
        // Set before the run, so that the progress texts are caught from its start.
        analyzer.SetObserver(&progress);
        analyzer.Run();
        Result r;
        std::string topic;
        analyzer.GetError(r.error, r.title, topic);
        r.report = analyzer.GetReportPath();
        r.cancelled = analyzer.IsCancelled();
        return r;
    }
};

} // namespace

// The page that is opened must be the very path the analyzer reports. With ShowGeneratedReport
// off, the second run must still succeed but leave the opener alone.
TEST_F(ReportGeneratorTest, LocalFolderWritesAndOpensTheIndexPage)
{
    const Result r = Run();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.report, out / "Report/index.htm");
    EXPECT_EQ(opener.opened, std::vector<std::string>{r.report});

    profile.ShowGeneratedReport = false;
    opener.opened.clear();
    EXPECT_EQ(Run().error, "");
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(ReportGeneratorTest, PdfIsRefusedByNameAndCsvWritesTablesWithAnIndex)
{
    struct Case {
        int32_t type;
        int32_t format;
        const char* error; // part of the error; "" for none
    };
    for (const Case c : {Case{CReportDest::FTP, CReportFormat::PDF, "Cannot write the PDF report"},
                         Case{CReportDest::Folder, CReportFormat::PDF, "Cannot write the PDF report"},
                         Case{CReportDest::Folder, CReportFormat::CSV, ""}}) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.format));
        // The folder is made beforehand, so a missing index.csv further down means that the file
        // was not written, not just that its folder was absent.
        CreateFolderPath(out / "Report", 0700);
        profile.MainReportDest.Type = c.type;
        profile.MainReportDest.Format.Format = c.format;
        opener.opened.clear();
        const Result r = Run();
        // Tests the first character: an empty string marks the case that must succeed.
        if (*c.error) {
            // Not a silent success: the message names the format, and
            // nothing that was not written is opened.
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            EXPECT_EQ(r.report, "");
            EXPECT_TRUE(opener.opened.empty());
            EXPECT_FALSE(FileExists(out / "Report/index.csv"));
            continue;
        }
        EXPECT_EQ(r.error, "");
        const std::string index = out / "Report/index.csv";
        EXPECT_EQ(r.report, index);
        ASSERT_TRUE(FileExists(index));
        std::ifstream in(index, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // rfind with position 0 can match at the start only, so the header has to be the first
        // line of the file.
        EXPECT_EQ(text.rfind("Category,Section,Title,File\r\n", 0), 0u) << text;
        // The header ends in "File", not in ".csv", so this match needs at least one row that
        // names a table file.
        EXPECT_NE(text.find(".csv\r\n"), std::string::npos) << text;
    }
}

// The report step sees the analysis only through its observer: a run
// without a usable cache fails there, before any processor is made.
struct RecordingReportObserver : CReportRunObserver {
    void SetProgress(const std::string&, int, bool) override {}
    bool IsCancelled() const override { return cancelled; }
    bool IsPageFile(const std::string&) const override { return false; }
    void SetReportStepTexts(const std::string&, const std::string&) override {}
    std::string ReportStepName() const override { return "report"; }
    void SetReportStep(int32_t, int32_t) override { ++steps; }
    void SetReportStepProgress(int32_t) override {}
    // Marks the run as cancelled as well, so that a generator asking IsCancelled after a failure
    // is told to stop.
    void Fail(const std::string& message, const std::string& title, const std::string&) override
    {
        failures.push_back(title + ": " + message);
        cancelled = true;
    }
    // Refuses the header, so even a run that managed to open its cache would get no usable data
    // from here.
    bool ReadCacheHeader(CAnalysisCache&, ReportRun&) override { return false; }
    std::vector<std::unique_ptr<CDataProcessor>>& CreateReportProcessors() override
    {
        ++processorsMade;
        return sets;
    }
    void DeleteReportProcessors() override {}

    bool cancelled = false;
    int steps = 0;
    int processorsMade = 0;
    std::vector<std::string> failures;
    // A member because CreateReportProcessors returns a reference to it, which must outlive the
    // call. It stays empty.
    std::vector<std::unique_ptr<CDataProcessor>> sets;
};

TEST(ReportGeneratorSeam, ARunWithoutAUsableCacheFailsThroughTheObserver)
{
    COptions options(COptions::DeferPreparation{});
    CProfile profile;
    nvltest::TempDir out;
    struct Case {
        std::string cachePath;
        std::string failure;
    };
    // The folder exists but nothing creates this file, so the second case has a well-formed path
    // with no cache behind it, next to the empty path of the first.
    const std::string missing = out / "missing.db";
    for (const Case& c : {Case{"", "Analysis: Cannot open cache file "},
                          Case{missing, "Analysis: Cannot open cache file " + missing}}) {
        CReportGenerator generator(profile, options);
        RecordingReportObserver observer;
        ReportRun run;
        run.cachePath = c.cachePath;
        generator.BuildReport(run, observer, profile.MainReportDest.Format, out / "Report/");
        // Exactly one failure: the same problem must not be reported a second time on the way out.
        // ASSERT also guards the access to element 0 below.
        ASSERT_EQ(observer.failures.size(), 1u) << c.cachePath;
        EXPECT_EQ(observer.failures[0].rfind(c.failure, 0), 0u) << observer.failures[0];
        EXPECT_GT(observer.steps, 0) << "the step's progress starts first";
        EXPECT_EQ(observer.processorsMade, 0);
        // The output folder must not be created before the cache is known to be usable, or a
        // failed run would leave an empty folder behind.
        EXPECT_FALSE(FolderExists(out / "Report")) << c.cachePath;
    }
}

// The formats of the listed destinations, each once; disabled destinations
// and the web server's are left out.
TEST(ReportGeneratorFormats, ReportFormatsOfSeveralDestinations)
{
    COptions options(COptions::DeferPreparation{});
    CProfile profile;
    // `html` and `sameHtml` keep their default settings, so their formats are equal and must be
    // merged into one.
    CReportDest html, pdf, sameHtml, disabled, web;
    pdf.Format.Format = CReportFormat::PDF;
    disabled.Format.Format = CReportFormat::CSV;
    disabled.Enabled = false;
    web.Type = CReportDest::WebServer;
    // The web server's destination and the disabled one both ask for CSV, which no other
    // destination here uses. If either slipped through, it would show up as a third format.
    web.Format.Format = CReportFormat::CSV;
    profile.ReportDests = {html, pdf, sameHtml, disabled, web};
    profile.MainReportDest.Type = CReportDest::Multiple;
    CReportGenerator generator(profile, options);
    generator.CollectReportFormats();
    ASSERT_EQ(generator.reportFormats.size(), 2u);
    EXPECT_EQ(generator.reportFormats[0].Format, CReportFormat::HTML);
    EXPECT_EQ(generator.reportFormats[1].Format, CReportFormat::PDF);
}

TEST_F(ReportGeneratorTest, ListedDestinationsGoIntoNumberedTemporaryFolders)
{
    profile.MainReportDest.Type = CReportDest::Multiple;
    CReportDest first, second, off, server;
    // Differs from `first` in its index page settings only; that is enough to make it a format of
    // its own with its own folder.
    second.Format.CustomHtml = true;
    second.Format.CustomIndexPageOn = true;
    second.Format.IndexPageName = "start";
    off.Enabled = false;
    off.Format.Format = CReportFormat::CSV;
    server.Type = CReportDest::WebServer;
    // Five destinations give two formats: `first` goes to folder 1 and its repeat at the end adds
    // nothing, `second` goes to folder 2, and `off` and `server` are left out. So there is no
    // folder 3, and the progress counts "of 2".
    profile.ReportDests = {first, second, off, server, first};
    const Result r = Run();
    EXPECT_EQ(r.error, "");
    const std::string temp = CReportGenerator::GetTempReportFolder();
    EXPECT_EQ(generator->reportFormats.size(), 2u);
    EXPECT_TRUE(FileExists(temp + "1/index.htm"));
    EXPECT_TRUE(FileExists(temp + "2/start.htm"));
    EXPECT_FALSE(FolderExists(temp + "3"));
    // Only the page of the first format is opened, although two reports were written.
    EXPECT_EQ(opener.opened, std::vector<std::string>{temp + "1/index.htm"});
    EXPECT_TRUE(progress.Saw("Creating report (format 1 of 2)"));
    EXPECT_TRUE(progress.Saw("Creating report (format 2 of 2)"));
}

TEST_F(ReportGeneratorTest, TemporaryFolderIsEmptiedWithoutReachingOutsideIt)
{
    nvltest::TempDir outside;
    std::ofstream(outside / "keep.txt") << "precious";
    const std::string temp = CReportGenerator::GetTempReportFolder();
    // The trailing separator is removed first, so that GetFileFolder gives the parent. Only the
    // parent may exist here: symlink fails when its own name is already taken.
    CreateFolderPath(GetFileFolder(RemoveBackslash(temp)), 0700);
    // A link in place of the folder is removed; what it points at stays.
    ASSERT_EQ(::symlink(RemoveBackslash(outside.Path()).c_str(), RemoveBackslash(temp).c_str()), 0);
    profile.MainReportDest.Type = CReportDest::Email;
    EXPECT_EQ(Run().error, "");
    EXPECT_TRUE(FileExists(outside / "keep.txt"));
    struct stat info {};
    // lstat on the name without its trailing slash looks at the entry itself. With stat, or with
    // the slash kept, a link would be followed and its target would pass for a real folder.
    ASSERT_EQ(::lstat(RemoveBackslash(temp).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(FileExists(temp + "index.htm"));

    // An old report inside is removed; a link inside is removed, not followed.
    std::ofstream(temp + "old.htm") << "old";
    ASSERT_EQ(::symlink(RemoveBackslash(outside.Path()).c_str(), (temp + "inner").c_str()), 0);
    EXPECT_TRUE(CReportGenerator::ResetTempReportFolder(temp));
    EXPECT_FALSE(FileExists(temp + "old.htm"));
    EXPECT_TRUE(FileExists(outside / "keep.txt"));
    // A relative path would be resolved against the current folder of the process, and "/" is the
    // whole file system. Both must be refused, as this function deletes what it finds.
    EXPECT_FALSE(CReportGenerator::ResetTempReportFolder("relative/TempReport/"));
    EXPECT_FALSE(CReportGenerator::ResetTempReportFolder("/"));
}

TEST_F(ReportGeneratorTest, OpeningFailureIsReportedWithoutCancelling)
{
    // The report was written: the run is no failure, and the user is told
    // where the report is and why it did not open.
    for (const OpenResult result : {OpenResult::FileNotFound, OpenResult::NoAssociation, OpenResult::Failed}) {
        opener.result = result;
        const Result r = Run();
        EXPECT_EQ(r.error, "");
        EXPECT_FALSE(r.cancelled);
        EXPECT_TRUE(FileExists(out / "Report/index.htm"));
        // One notice in each turn of the loop: a run starts a new list and does not add to the one
        // before.
        ASSERT_EQ(generator->notices.size(), 1u);
        // The / that joins the path binds tighter than +, so the folder and file name are joined
        // before the text is put around them.
        EXPECT_EQ(generator->notices[0], "Cannot open report " + out / "Report/index.htm" + "\n\n" +
                                             DescribeOpenFailure(result) +
                                             "\n\nThe report was written there: open it yourself.");
    }
    // A launcher that is still starting the browser is no failure.
    opener.result = OpenResult::Started;
    EXPECT_EQ(Run().error, "");
    // Also shows that the notice of the last failed opening was cleared by this run.
    EXPECT_TRUE(generator->notices.empty());
}

TEST_F(ReportGeneratorTest, ChosenBrowserGetsThePath)
{
    options.OpenWithChosenBrowser = true;
    // The blank in the program's name is deliberate: the name has to arrive whole, not split into
    // a program and an argument.
    options.BrowserProgram = "/usr/bin/my browser";
    EXPECT_EQ(Run().error, "");
    EXPECT_EQ(opener.opened, std::vector<std::string>{"/usr/bin/my browser " + out / "Report/index.htm"});
}

TEST_F(ReportGeneratorTest, LogsWithoutHitsGiveTheNoDataMessage)
{
    // Opened without the append flag, so the fixture's twenty hits are cut away and the one line
    // left is no hit.
    std::ofstream(logs / "access.log", std::ios::binary) << "not a log line\n";
    const Result r = Run();
    EXPECT_EQ(r.title, "Analysis");
    EXPECT_EQ(r.error.rfind("The analyzed log files don't contain any information", 0), 0u);
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(ReportGeneratorTest, ChangedSettingsSignatureDeletesTheCache)
{
    // Without this callback the run stops at the finished cache, which the test then reports on by
    // itself.
    env.makeReports = nullptr;
    CAnalyzer analyzer(&env, AnalyzerSettings::FromOptions(options));
    analyzer.Run();
    ASSERT_TRUE(FileExists(env.cachePath));
    // Changed after the cache was written, so the signature stored there no longer agrees with the
    // one the report run asks for. Changed before the run, the two would match.
    env.signature1 += "changed";
    BuildReport(DescribeReportRun(analyzer), analyzer);
    std::string message, title, topic;
    analyzer.GetError(message, title, topic);
    EXPECT_EQ(message, "Cannot load data from cache file " + env.cachePath);
    EXPECT_EQ(title, "Analysis");
    EXPECT_FALSE(FileExists(env.cachePath));
}

// A lock file that a writer still holds keeps the report away from the cache;
// one left behind by a writer that died is removed and the report is written.
TEST_F(ReportGeneratorTest, HeldLockFileStopsTheReportAndAStaleOneIsRemoved)
{
    env.makeReports = nullptr;
    CAnalyzer analyzer(&env, AnalyzerSettings::FromOptions(options));
    analyzer.Run();
    ASSERT_TRUE(FileExists(env.cachePath));
    const std::string lockPath = CAnalysisCache::GetLockFileName(env.cachePath);
    {
        // The lock lasts as long as this object. The end of the block gives it up but leaves the
        // file behind, and that is the stale file the second half needs.
        CacheLockFile writer;
        ASSERT_TRUE(writer.Acquire(lockPath));
        BuildReport(DescribeReportRun(analyzer), analyzer);
        std::string message, title, topic;
        analyzer.GetError(message, title, topic);
        EXPECT_EQ(message, "Cannot open cache file " + env.cachePath);
        EXPECT_EQ(title, "Analysis");
        EXPECT_TRUE(FileExists(lockPath)) << "the holder's lock file stays";
        EXPECT_TRUE(FileExists(env.cachePath));
    }
    ASSERT_TRUE(FileExists(lockPath)) << "left behind, as by a writer that died";
    // A fresh analyzer, because the first one still holds the error of the refused report. The run
    // is still described from the first, which made the cache.
    CAnalyzer next(&env, AnalyzerSettings::FromOptions(options));
    BuildReport(DescribeReportRun(analyzer), next);
    std::string message, title, topic;
    next.GetError(message, title, topic);
    EXPECT_EQ(message, "");
    EXPECT_FALSE(FileExists(lockPath));
    EXPECT_TRUE(FileExists(out / "Report/index.htm"));
}

TEST_F(ReportGeneratorTest, DamagedStatisticsStopTheReportAndDeleteTheCache)
{
    env.makeReports = nullptr;
    CAnalyzer analyzer(&env, AnalyzerSettings::FromOptions(options));
    analyzer.Run();
    {
        // A record whose values are cut short, appended to the day's block.
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(env.cachePath, 1));
        // 1797033600 is midnight UTC of 12 December 2026, the day of the log's hits, so the bad
        // record lands among the statistics the report has to read.
        ASSERT_TRUE(cache.OpenWriteStreamForTime({kSummaryTableId}, 1797033600 + 3600));
        const uint8_t payload[] = {3, 0, 0, 0, 0, 1, 2, 3};
        ASSERT_TRUE(cache.WriteTimedRecordParts(1797033600, payload, sizeof payload, nullptr, 0, nullptr, 0));
        // Closed before the report starts, so that the record is in the file and the cache is free
        // to be opened again.
        ASSERT_TRUE(cache.Close());
    }
    BuildReport(DescribeReportRun(analyzer), analyzer);
    std::string message, title, topic;
    analyzer.GetError(message, title, topic);
    // Outside a run nothing rebuilds it at once: the message says why the
    // cache is gone.
    EXPECT_EQ(message, "Cannot load data from cache file " + env.cachePath + "\n\n" +
                           CAnalysisCache::kDamagedCacheNote);
    EXPECT_EQ(title, "Report");
    // Unlike a report that was written but would not open, damaged data does end the analysis as
    // cancelled.
    EXPECT_TRUE(analyzer.IsCancelled());
    EXPECT_FALSE(FileExists(env.cachePath));
}

TEST_F(ReportGeneratorTest, HostTextsAreShownAsText)
{
    // Appended, so the twenty good hits remain. The markup holds no blank, so the line splits into
    // its usual fields and the whole text becomes the host.
    std::ofstream(logs / "access.log", std::ios::binary | std::ios::app)
        << "<img/src=x/onerror=alert(1)> - - [12/Dec/2026:11:00:00 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"x\"\n";
    ASSERT_EQ(Run().error, "");
    std::string page;
    ASSERT_TRUE(ReadWholeFile(out / "Report/index_files/Visitors.htm", page));
    EXPECT_NE(page.find("&lt;img/src=x/onerror=alert(1)&gt;"), std::string::npos);
    // Needed next to the check above: a page could hold the escaped text in one place and the raw
    // text in another.
    EXPECT_EQ(page.find("<img/src"), std::string::npos);
}

TEST_F(ReportGeneratorTest, CancelWhileWritingStopsWithoutAnError)
{
    // Sets the cancel flag at the first progress text that starts with "Creating report", so the
    // analysis is through and the cancel falls into the writing of the report.
    struct Canceller : CAnalysisObserver {
        CAnalyzer* analyzer = nullptr;
        void OnProgress(const std::string& text, int32_t, bool) override
        {
            if (text.rfind("Creating report", 0) == 0)
                analyzer->CancelFlag().store(true);
        }
        void OnCaption(const std::string&) override {}
    } canceller;
    CAnalyzer analyzer(&env, AnalyzerSettings::FromOptions(options));
    // Has to be set before Run, as OnProgress uses the pointer without a null check.
    canceller.analyzer = &analyzer;
    analyzer.SetObserver(&canceller);
    analyzer.Run();
    std::string message, title, topic;
    analyzer.GetError(message, title, topic);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(analyzer.IsCancelled());
    // A cancel is an outcome of its own, told apart from a failure by the empty message above.
    EXPECT_EQ(analyzer.GetOutcome(), AnalysisOutcome::Cancelled);
    EXPECT_EQ(analyzer.GetReportPath(), "");  // no report is given as written
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_FALSE(FileExists(out / "Report/index.htm"));
}

TEST_F(ReportGeneratorTest, HostTextsStayTextWhenTheReportAlsoGoesToTheWebServer)
{
    std::ofstream(logs / "access.log", std::ios::binary | std::ios::app)
        << "<img/src=x/onerror=alert(1)> - - [12/Dec/2026:11:00:00 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"x\"\n";
    profile.MainReportDest.Type = CReportDest::Multiple;
    CReportDest folder;
    folder.Type = CReportDest::Folder;
    folder.Enabled = true;
    CReportDest server;
    server.Type = CReportDest::WebServer;
    server.Enabled = true;
    // The processors can see this destination's wish for detailed data, because the environment is
    // given the profile below. The HTML pages must come out escaped all the same.
    server.IncludeDetailedLogData = true;
    profile.ReportDests = {folder, server};
    env.options = &options;
    env.profile = &profile;
    ASSERT_EQ(Run().error, "");
    std::string page;
    // With several destinations the pages go to numbered temporary folders. The folder destination
    // has the first format, so its pages are under 1.
    ASSERT_TRUE(ReadWholeFile(CReportGenerator::GetTempReportFolder() + "1/index_files/Visitors.htm", page));
    EXPECT_NE(page.find("&lt;img/src=x/onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<img/src"), std::string::npos);
}

TEST_F(ReportGeneratorTest, TheIndexPageOpenedIsTheOneWritten)
{
    // The two parts fall back separately. "My Report" with "htm" gives index.htm, while "start"
    // with "h tm" keeps its name and loses only the extension: start.htm.
    struct Case {
        const char* indexName;
        const char* extension;
        const char* written;
    };
    // Names the report cannot use as file names fall back to index and htm.
    const Case cases[] = {
        {"overview", "html", "overview.html"},
        {"My Report", "htm", "index.htm"},
        {"start", "h tm", "start.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexName);
        // A reference into the fixture's profile, so the generator made in SetUp sees the changes;
        // a copy would have no effect on the run.
        CReportFormat& format = profile.MainReportDest.Format;
        format.CustomHtml = true;
        format.CustomIndexPageOn = true;
        format.CustomPageExtensionOn = true;
        format.IndexPageName = c.indexName;
        format.PageExtension = c.extension;
        opener.opened.clear();
        const Result r = Run();
        EXPECT_EQ(r.error, "");
        const std::string written = out / (std::string("Report/") + c.written);
        EXPECT_TRUE(FileExists(written));
        EXPECT_EQ(r.report, written);
        EXPECT_EQ(opener.opened, std::vector<std::string>{written});
    }
}

TEST_F(ReportGeneratorTest, ProfilesWithoutAFolderOfTheirOwnWriteToSeparateFolders)
{
    // Never the current folder of the process, which a blank path would be,
    // and never one folder shared by two profiles: each writes under the
    // data folder's Report folder, in a folder named from its file.
    struct Case {
        // "shared" is a marker, not a folder: the loop replaces it with the data folder's Report
        // folder, which is known only at run time. The other two stand for no folder and for one
        // made of blanks.
        const char* path;
        const char* folder;
    };
    for (const Case c : {Case{"/profiles/1.pfl", ""}, Case{"/profiles/2.pfl", "  "}, Case{"/profiles/3.pfl", "shared"}}) {
        SCOPED_TRACE(c.path);
        profile.Path = c.path;
        profile.MainReportDest.OutputFolder =
            std::string(c.folder) == "shared" ? GetAppDataFolder("Report") : std::string(c.folder);
        opener.opened.clear();
        const Result r = Run();
        EXPECT_EQ(r.error, "");
        // The file's title names the folder: "/profiles/1.pfl" gives "1", so the page is
        // Report/1/index.htm under the data folder.
        const std::string expected = GetAppDataFolder("Report") + GetFileTitle(c.path) + "/index.htm";
        EXPECT_EQ(r.report, expected);
        EXPECT_TRUE(FileExists(expected));
        EXPECT_FALSE(FileExists(GetAppDataFolder("Report") + "index.htm"));
        // Relative paths, so these look in the current folder of the process. The second is what
        // two blanks taken literally as a folder name would give.
        EXPECT_FALSE(FileExists("index.htm"));
        EXPECT_FALSE(FileExists("  /index.htm"));
    }
    // The profile still has the path of the last case, 3.pfl, hence "3/".
    EXPECT_EQ(GetDefaultReportFolder(profile), GetAppDataFolder("Report") + "3/");
}

// What this version does not deliver is said at the end, next to where the
// report was written, and the run is no error for it.
TEST_F(ReportGeneratorTest, UndeliveredDestinationsAreNamedAndTheRunSucceeds)
{
    const std::string temp = CReportGenerator::GetTempReportFolder();
    CReportDest ftp;
    ftp.Type = CReportDest::FTP;
    ftp.FTPServer = "ftp.example.com";
    ftp.FTPPath = "/www/stats/";
    // Set only so that the loop over the notices can prove that the password does not appear in
    // them, although the server and path do.
    ftp.FTPPassword = "secret";
    CReportDest mail;
    mail.Type = CReportDest::Email;
    mail.EmailAddress = "me@example.com";
    CReportDest listedFolder;
    listedFolder.OutputFolder = "/srv/reports/";
    CReportDest listedPdf;
    listedPdf.Format.Format = CReportFormat::PDF;
    CReportDest server;
    server.Type = CReportDest::WebServer;
    CReportDest viewer;
    viewer.OutputFolder = out / "Report/";
    // With this flag set, the HTML report is still written to the chosen folder and a notice says
    // that the viewer's file was not.
    viewer.Format.VavavEvoduri = true;
    struct Case {
        const char* name;
        CReportDest main;
        std::vector<CReportDest> listed;
        std::string report;                 // written and opened; "" for none
        std::vector<std::string> notices;   // each a part of one notice, in order
    };
    CReportDest multiple;
    multiple.Type = CReportDest::Multiple;
    // In the "listed" case the PDF destination comes first but yields no report, so the HTML
    // report for `listedFolder` gets folder 1. The notices are compared by position, so their
    // order counts.
    const std::vector<Case> cases = {
        {"ftp", ftp, {}, temp + "index.htm",
         {"The report was written to " + temp + "index.htm and not uploaded to ftp://ftp.example.com/www/stats/: "
          "this version does not upload reports by FTP."}},
        {"e-mail", mail, {}, temp + "index.htm",
         {"The report was written to " + temp + "index.htm and not sent to me@example.com"}},
        {"viewer format", viewer, {}, out / "Report/index.htm",
         {"The file for the report viewer program was not written: this version writes HTML and CSV reports "
          "only. The HTML report was written to " + out / "Report/index.htm"}},
        {"listed", multiple, {listedPdf, listedFolder, server}, temp + "1/index.htm",
         {"The PDF report was not written", "written to " + temp + "1/index.htm and not copied to /srv/reports/",
          "No report was written for the report web server"}},
        {"web server", server, {}, "", {"No report was written for the report web server"}},
        {"none enabled", multiple, {}, "", {"no listed report destination is enabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile.MainReportDest = c.main;
        profile.ReportDests = c.listed;
        profile.ShowGeneratedReport = true;
        opener.opened.clear();
        const Result r = Run();
        EXPECT_EQ(r.error, "");
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.report, c.report);
        if (!c.report.empty()) {
            EXPECT_TRUE(FileExists(c.report));
            EXPECT_EQ(opener.opened, std::vector<std::string>{c.report});
        }
        // A copy, so that taking out the stopped server's notice leaves the generator's own list
        // as it was.
        std::vector<std::string> notices = generator->notices;
        // The web server is stopped here: that it cannot show the report is
        // said as well, and is no error either.
        std::erase(notices, std::string("Cannot open the report as the web server is stopped"));
        // Has to hold before the loop, which uses one index for both lists.
        ASSERT_EQ(notices.size(), c.notices.size());
        for (std::size_t i = 0; i < notices.size(); ++i)
            EXPECT_NE(notices[i].find(c.notices[i]), std::string::npos) << notices[i];
        for (const std::string& notice : notices)
            EXPECT_EQ(notice.find("secret"), std::string::npos);
        EXPECT_FALSE(FileExists(out / "Report/Report.nvlr"));
    }
}

// URLs that differ only in an encoded control byte, among them the bytes
// that mark the parts of item keys, stay rows of their own.
TEST_F(ReportGeneratorTest, UrlsOfDistinctControlBytesStayDistinctRows)
{
    // The six differ in one encoded byte only. A key built from the decoded byte could be split at
    // the wrong place or fall together with another row.
    const char* const urls[] = {"/p%01.html", "/p%02.html", "/p%03.html", "/p%04.html", "/p%0A.html", "/p%1f.html"};
    {
        // The block closes the stream, so the added lines are on disk before the run reads the
        // log.
        std::ofstream log(logs / "access.log", std::ios::binary | std::ios::app);
        for (const char* url : urls)
            log << "10.0.0.9 - - [12/Dec/2026:11:00:00 +0000] \"GET " << url << " HTTP/1.1\" 200 5 \"-\" \"A\"\n";
    }
    ShowEveryTable();
    profile.MainReportDest.Format.Format = CReportFormat::CSV;
    ASSERT_EQ(Run().error, "");
    std::string tables;
    // The URLs may stand in any of the tables, so the text of all CSV files is joined and searched
    // as one.
    for (const auto& entry : std::filesystem::directory_iterator(out / "Report")) {
        std::string table;
        if (entry.path().extension() == ".csv" && ReadWholeFile(entry.path().string(), table))
            tables += table;
    }
    // Without this, the last check of the test would pass on an empty report.
    ASSERT_FALSE(tables.empty());
    for (const char* url : urls)
        EXPECT_NE(tables.find(url), std::string::npos) << url;
    // The byte 3 itself must not appear: "%03" is carried through in its encoded form.
    EXPECT_EQ(tables.find("/p\x03.html"), std::string::npos);
}

// A URL that holds control bytes as they are: the pages show them and carry
// none, the CSV report keeps the key's bytes as they are. Encoded control
// bytes stay encoded.
TEST_F(ReportGeneratorTest, ControlBytesOfTheLogAreShownNotCarried)
{
    // The literal is split after \x04 because a hex escape takes all hex digits that follow, and
    // the "b" of "b.html" is one: unsplit, it would be read as \x04b.
    std::ofstream(logs / "access.log", std::ios::binary | std::ios::app)
        << "10.0.0.9 - - [12/Dec/2026:11:00:00 +0000] \"GET /a\x03\x04" "b.html HTTP/1.1\" 200 5 "
           "\"http://ref.example/r%01%02\" \"Agent\x1B[31m\x7F\"\n"
        << "10.0.0.9 - - [12/Dec/2026:11:00:01 +0000] \"GET /e%01%02%04f.html HTTP/1.1\" 200 5 \"-\" \"Agent\"\n";
    ShowEveryTable();
    ASSERT_EQ(Run().error, "");
    // These three gather over all pages, since each text needs to be on one of them only.
    bool shown = false;
    bool encoded = false;
    bool agent = false;
    int pages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out / "Report")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".htm" && ext != ".js")
            continue;
        ++pages;
        std::string page;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), page));
        for (const char c : page) {
            // Where char is signed, bytes from 0x80 up would be negative and count as less than
            // 0x20, so UTF-8 text would fail the test below.
            const auto b = static_cast<unsigned char>(c);
            // Tab and line feed are the only control bytes let through. A carriage return fails
            // too, so the pages have to end their lines with a bare line feed.
            EXPECT_FALSE((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F)
                << entry.path() << " carries byte " << static_cast<int>(b);
        }
        // The byte 3 is shown as the four characters \x03. The closing </a> ties the match to the
        // text of a link, not to its address.
        shown = shown || page.find("\\x03\\x04b.html</a>") != std::string::npos;
        encoded = encoded || page.find("/e%01%02%04f.html</a>") != std::string::npos;
        agent = agent || page.find("Agent\\x1B[31m\\x7F") != std::string::npos;
    }
    // With no page found, the byte check above would have passed without looking at anything.
    EXPECT_GT(pages, 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(encoded);
    EXPECT_TRUE(agent);

    profile.MainReportDest.Format.Format = CReportFormat::CSV;
    ASSERT_EQ(Run().error, "");
    bool kept = false;
    // The pages of the first run may still lie in this folder. Only .csv files are read, so they
    // cannot make the check pass.
    for (const auto& entry : std::filesystem::directory_iterator(out / "Report")) {
        std::string table;
        if (entry.path().extension() == ".csv" && ReadWholeFile(entry.path().string(), table))
            kept = kept || table.find("\x03\x04" "b.html") != std::string::npos;
    }
    EXPECT_TRUE(kept);
}

#pragma once

// The report step of an analysis: after the statistics are saved, the
// reports of the profile's destinations are written from the analysis cache
// (one HTML builder per time range, fresh processors per range) and the
// result is opened for the user.

#include "analysis/ReportTimeRanges.h"
#include "report/ReportEnvironment.h"
#include "settings/ProfileRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAnalysisCache;
class CAnalyzer;
class CDataProcessor;
class CDocumentOpener;
class COptions;
class CProcessorSet;
class CProfile;

// The processor sets of a profile's report tables: the ordinary tables whose
// table, chart or daily chart the report contents show and that have a
// processor, with Hosts added to General Statistics while host reporting is
// enabled, dealt into setCount sets (fewer for fewer tables) that know the
// options and the profile.
std::vector<std::unique_ptr<CProcessorSet>> MakeReportProcessorSets(const CProfile& profile, COptions& options,
                                                                    bool singleList, std::size_t setCount = 2);

// The help page of a run whose logs held nothing to count.
inline constexpr const char* kNoDataHelpTopic = "nodata.htm";

// The message that refuses a report format without a writer (PDF, the
// viewer format), naming the format.
std::string UnwrittenFormatMessage(int32_t format);

// The report folder of a profile whose folder destination names none: a
// folder of its own under the data folder's Report folder, named from the
// profile's file title, so that two profiles never overwrite each other's
// report.
std::string GetDefaultReportFolder(const CProfile& profile);

// What the report step knows of the analysis whose reports it writes. The
// analysis hands it over as a value, so that the reports depend on these
// facts and on the observer below, never on the analyzer's own state.
struct ReportRun {
    // The analysis cache the reports are read from.
    std::string cachePath;
    // The analysis holds the cache's lock file itself. Otherwise a lock file
    // left by a writer that died is removed first, and one that another
    // writer holds stops the report.
    bool holdsCacheLock = false;
    // The times of the first and the last hit counted (both 0: none).
    int32_t firstHitTime = 0;
    int32_t lastHitTime = 0;
    // The logs were proxy-server logs: their pages get no titles.
    bool proxyLog = false;
    // The threads the tables may be loaded on: those of the analysis's
    // worker sets in the multithreaded mode, else one.
    int32_t loadThreads = 1;
};

// The run of an analyzer as its reports see it.
ReportRun DescribeReportRun(const CAnalyzer& analyzer);

// How the report step talks back to the analysis that runs it: besides
// progress, cancel and the page test that the builders use, the progress of
// the step, its failure, the check of the cache's header and the processor
// sets that load the cache and write the report.
class CReportRunObserver : public CReportAnalyzerLink {
public:
    // The report kind ("HTML" or "") and suffix (" (format 1 of 2)" or "")
    // of the step's progress texts, and the step's name made of them
    // ("HTML report (format 1 of 2)").
    virtual void SetReportStepTexts(const std::string& reportKind, const std::string& suffix) = 0;
    virtual std::string ReportStepName() const = 0;
    // The step counts `total` units; `base` of them are done, and the
    // processors report how far they are beyond that.
    virtual void SetReportStep(int32_t total, int32_t base) = 0;
    virtual void SetReportStepProgress(int32_t done) = 0;
    // Keeps the failure as the run's error and stops the run.
    virtual void Fail(const std::string& message, const std::string& title, const std::string& helpTopic) = 0;
    // False when the cache's header is missing, damaged or was written
    // under other settings; else the hit times and the proxy-log flag it
    // holds go into `run`.
    virtual bool ReadCacheHeader(CAnalysisCache& cache, ReportRun& run) = 0;
    // Fresh processor sets for one report period; DeleteReportProcessors
    // ends them.
    virtual std::vector<std::unique_ptr<CDataProcessor>>& CreateReportProcessors() = 0;
    virtual void DeleteReportProcessors() = 0;
    // The cache was found damaged and deleted. True when the run that makes
    // the report rebuilds the cache from the logs at once and makes the
    // report again: this report step then ends without an error.
    virtual bool RebuildDamagedCache() { return false; }
    // The reports are written; what follows (opening the report, the notes
    // of what was not delivered) no longer makes the run a cancelled one.
    virtual void ReportWritten() {}
};

// The observer of a running analyzer (not owned; it must outlive the observer).
class CAnalyzerReportObserver : public CReportRunObserver {
public:
    explicit CAnalyzerReportObserver(CAnalyzer& analyzer) : m_analyzer(analyzer) {}
    void SetProgress(const std::string& text, int percent, bool force) override;
    bool IsCancelled() const override;
    bool IsPageFile(const std::string& url) const override;
    void SetReportStepTexts(const std::string& reportKind, const std::string& suffix) override;
    std::string ReportStepName() const override;
    void SetReportStep(int32_t total, int32_t base) override;
    void SetReportStepProgress(int32_t done) override;
    void Fail(const std::string& message, const std::string& title, const std::string& helpTopic) override;
    bool ReadCacheHeader(CAnalysisCache& cache, ReportRun& run) override;
    std::vector<std::unique_ptr<CDataProcessor>>& CreateReportProcessors() override;
    void DeleteReportProcessors() override;
    bool RebuildDamagedCache() override;
    void ReportWritten() override;

private:
    CAnalyzer& m_analyzer;
};

class CReportGenerator {
public:
    // The opener defaults to the process-wide one (GetDocumentOpener).
    CReportGenerator(const CProfile& profile, COptions& options, CDocumentOpener* opener = nullptr);

    // The whole step: builds every report and opens the result. Gives the
    // path of the written report's main file (index page), or "" when none
    // was written. Errors go to the analyzer (SetError and its cancel flag);
    // what was written where and not delivered, and a report that could not
    // be opened, go to `notices`.
    std::string MakeAndOpenReports(CAnalyzer& analyzer);
    std::string MakeAndOpenReports(const ReportRun& run, CReportRunObserver& observer);

    // Writes the reports of the destinations; the path to open and whether
    // it is an ordinary (browser) report.
    void CreateReports(const ReportRun& run, CReportRunObserver& observer, std::string& pathToOpen, bool& ordinary);
    // Writes one report of one format into the folder.
    void BuildReport(const ReportRun& run, CReportRunObserver& observer, const CReportFormat& format,
                     const std::string& path);
    // Opens a finished report; a failure becomes a notice that names the
    // report's path (the report stays, and the analysis is no failure).
    void OpenReport(const std::string& path, bool ordinary);
    // The formats of the enabled listed destinations that are not the web
    // server, each once.
    void CollectReportFormats();

    // The temporary report folder (data folder "TempReport/").
    static std::string GetTempReportFolder();
    // Empties the temporary report folder without ever reaching outside it:
    // a link in its place is removed, never followed. False when the folder
    // cannot be made a plain, empty folder.
    static bool ResetTempReportFolder(const std::string& folder);

    std::vector<CReportFormat> reportFormats;
    // Reports written by this generator (main files), for the caller.
    std::vector<std::string> writtenReports;
    // What the user is told at the end of the run besides its outcome: where
    // reports were written and what was not delivered or not opened.
    // Filled on the analysis thread; read after the run has ended.
    std::vector<std::string> notices;

private:
    void BuildOneFormat(const ReportRun& run, CReportRunObserver& observer, const CReportFormat& format,
                        const std::string& folder, std::string& pathToOpen, bool& ordinary);

    // Reports written so far and reports in all, for the step suffix of
    // listed destinations (" (format k of n)").
    int m_reportNumber = 0;
    int m_reportCount = 0;

    const CProfile& m_profile;
    COptions& m_options;
    CDocumentOpener* m_opener;
};

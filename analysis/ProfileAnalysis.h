#pragma once

// The one way to analyse a profile: the environment of the profile, its
// processor sets and report generator, the options' caches prepared before
// the run and finished after it, the run itself on a thread of its own, and
// the end as a typed result. The main window and the headless driver both
// use it; nothing else sets up an analysis of a profile.

#include "analysis/AnalysisOutcome.h"
#include "analysis/AnalysisSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocumentOpener;
class COptions;
class CProfile;
class CReportGenerator;
class ProfileAnalyzerEnvironment;

struct ProfileAnalysisResult {
    AnalysisOutcome outcome = AnalysisOutcome::Failed;
    int64_t lines = 0, hits = 0, visits = 0;
    int32_t saves = 0;
    LineRejects rejected;               // lines read but rejected as faulty
    std::vector<std::string> warnings;  // what the run skipped and went on
    std::string reportPath;    // index page written, empty when none
    std::string errorMessage;  // empty unless Failed
    std::string errorTitle;    // "Log", "Analysis", "Report" ...
    std::string helpTopic;
    // What the user is told besides the outcome: a rotated log recognised
    // (AnalysisSnapshot::notices), where reports were written and what was
    // not delivered (FTP, e-mail, the web server, listed destinations, PDF
    // and Vavav Evoduri), or a report that could not be opened. None of
    // these makes the run a failure.
    std::vector<std::string> notices;
};

// Runs one profile's analysis on its own thread: loads nothing itself (the
// caller has loaded the options), prepares the caches, runs the session,
// finishes the caches, builds and opens the report through `opener` (null:
// the process-wide opener, GetDocumentOpener, which starts the desktop's
// browser). Profile and options must outlive the object and are not touched
// by the caller while the run goes on.
class CProfileAnalysis {
public:
    CProfileAnalysis(CProfile& profile, COptions& options, CDocumentOpener* opener,
                     CAnalysisSessionClient* client);  // client may be null
    // Cancels and joins a run still going, and finishes the caches.
    ~CProfileAnalysis();
    CProfileAnalysis(const CProfileAnalysis&) = delete;
    CProfileAnalysis& operator=(const CProfileAnalysis&) = delete;

    // The processor sets count on worker threads (before Start; off by default).
    void SetMultithreaded(bool on) { m_multithreaded = on; }
    // False when already started, when the setup failed, or when none of the
    // profile's reports could be written (Finish then tells why).
    bool Start();
    // Safe from any thread. Does nothing to the outcome once the report is
    // written.
    void Cancel();
    // The report is written: the run will end as finished (any thread).
    bool IsReportWritten() const { return m_session.IsReportWritten(); }
    bool IsFinished() const;
    // Caption, text and percent of the progress.
    AnalysisSnapshot TakeSnapshot();
    // Waits for the end of the run, finishes the caches and gives the result.
    // Later calls give the same result.
    ProfileAnalysisResult Finish();

private:
    void FinishCaches();

    CProfile& m_profile;
    COptions& m_options;
    CDocumentOpener* m_opener;
    std::unique_ptr<ProfileAnalyzerEnvironment> m_environment;
    std::unique_ptr<CReportGenerator> m_reports;
    CAnalysisSession m_session;
    bool m_multithreaded = false;
    bool m_started = false;
    bool m_running = false;
    bool m_cachesPrepared = false;
    bool m_done = false;
    ProfileAnalysisResult m_result;
};

// The run failed as its logs held nothing the program counts.
bool FoundNothingToCount(const ProfileAnalysisResult& result);
// What became of the lines the run read, for a user who must find out why
// nothing was counted: "10 lines read, 10 rejected: 10 lines with an invalid
// field." and the lines that were no fault of the log (directives, outside
// the time range, left out by the filters).
std::string DescribeLinesRead(const ProfileAnalysisResult& result);

// The blocking form for tools and tests; `progress` is called on the caller's
// thread with each new progress state.
ProfileAnalysisResult AnalyzeProfile(CProfile& profile, COptions& options, CDocumentOpener* opener,
                                     const std::function<void(const AnalysisSnapshot&)>& progress = {},
                                     bool multithreaded = false);

/*
 * Runs one analysis of a profile on a session thread and turns its end into a single stored
 * result. Start checks that reports can be written, builds the environment and report generator,
 * prepares the caches and hands the session a factory for the analyzer. Finish joins that thread,
 * finishes the caches and copies the last snapshot, adding the generator's notices. The flags for
 * started, running, done and caches prepared let Finish and the destructor follow any outcome of
 * Start. The blocking form at the end drives the same steps, sleeping on a condition variable
 * between progress snapshots.
 */
#include "analysis/ProfileAnalysis.h"

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/ReportDelivery.h"
#include "analysis/ReportGeneration.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

AnalysisOutcome OutcomeOf(AnalysisStatus status)
{
    switch (status) {
    case AnalysisStatus::Ok: return AnalysisOutcome::Succeeded;
    case AnalysisStatus::Cancelled: return AnalysisOutcome::Cancelled;
    default: return AnalysisOutcome::Failed;
    }
}

} // namespace

CProfileAnalysis::CProfileAnalysis(CProfile& profile, COptions& options, CDocumentOpener* opener,
                                   CAnalysisSessionClient* client)
    : m_profile(profile), m_options(options), m_opener(opener), m_session(client)
{
}

// The cancel comes before the join so that the wait is for a run already told to stop. The caches
// are finished last, when the run can no longer be using them.
CProfileAnalysis::~CProfileAnalysis()
{
    m_session.Cancel();
    m_session.Join();
    FinishCaches();
}

// A refusal or an exception in the setup stores its result and sets m_done, so Finish returns that
// text. If only the session fails to start, m_done stays false and Finish builds the message
// itself.
bool CProfileAnalysis::Start()
{
    if (m_started)
        return false;
    m_started = true;
    // A profile none of whose reports could be written is refused before
    // the analysis, not after it.
    if (std::string refusal = ReportRefusalBeforeRun(m_profile); !refusal.empty()) {
        m_result = ProfileAnalysisResult{};
        m_result.errorMessage = std::move(refusal);
        m_result.errorTitle = "Report";
        m_done = true;
        return false;
    }
    try {
        // Everything the run reads of the profile and the options is taken
        // here, on the caller's thread, before the analysis thread starts.
        // The profile answers from the options of this run (its cache folder
        // among them), not from whichever options it pointed to before.
        m_profile.Options = &m_options;
        m_environment = std::make_unique<ProfileAnalyzerEnvironment>(m_profile, m_options);
        m_reports = std::make_unique<CReportGenerator>(m_profile, m_options, m_opener);
        // Both callbacks capture this and use its members when called, so the object must stay
        // alive until the run is joined.
        m_environment->makeProcessorSets = [this](bool singleList) {
            return MakeReportProcessorSets(m_profile, m_options, singleList);
        };
        m_environment->makeReports = [this](CAnalyzer& analyzer) { return m_reports->MakeAndOpenReports(analyzer); };
        m_options.PrepareCachesForAnalysis();
        // Set only once the preparation has returned, so that FinishCaches skips caches whose
        // preparation threw.
        m_cachesPrepared = true;
    } catch (const std::exception& error) {
        FinishCaches();
        m_result = ProfileAnalysisResult{};
        m_result.errorMessage = error.what();
        m_result.errorTitle = "Analysis";
        m_done = true;
        return false;
    }
    ProfileAnalyzerEnvironment* environment = m_environment.get();
    AnalyzerSettings settings = environment->GetSettings();
    // The settings are copied into the factory below, so a later SetMultithreaded does not reach
    // this run.
    settings.multithreaded = m_multithreaded;
    m_running = m_session.Start([environment, settings](std::atomic<bool>& cancel) {
        return std::make_unique<CAnalyzer>(environment, settings, &cancel);
    });
    return m_running;
}

void CProfileAnalysis::Cancel()
{
    m_session.Cancel();
}

// Also true when no run was started, so a loop polling it ends at once instead of waiting for a
// thread that does not exist.
bool CProfileAnalysis::IsFinished() const
{
    return m_done || !m_running || m_session.IsFinished();
}

AnalysisSnapshot CProfileAnalysis::TakeSnapshot()
{
    return m_session.TakeSnapshot();
}

ProfileAnalysisResult CProfileAnalysis::Finish()
{
    if (m_done)
        return m_result;
    m_done = true;
    if (!m_running) {
        m_result = ProfileAnalysisResult{};
        m_result.errorMessage = "The analysis was not started";
        m_result.errorTitle = "Analysis";
        return m_result;
    }
    // The join must precede the snapshot: only then are the counts, status and report path final.
    m_session.Join();
    FinishCaches();
    const AnalysisSnapshot end = m_session.TakeSnapshot();
    m_result.outcome = OutcomeOf(end.status);
    m_result.lines = end.lines;
    m_result.hits = end.hits;
    m_result.visits = end.visits;
    m_result.saves = end.saves;
    m_result.rejected = end.rejected;
    m_result.warnings = end.warnings;
    m_result.reportPath = end.reportPath;
    m_result.notices = end.notices;
    // The run has ended: the generator's notices are no longer written.
    if (m_reports)
        m_result.notices.insert(m_result.notices.end(), m_reports->notices.begin(), m_reports->notices.end());
    if (m_result.outcome == AnalysisOutcome::Failed) {
        m_result.errorMessage = end.errorMessage;
        m_result.errorTitle = end.errorTitle;
        m_result.helpTopic = end.helpTopic;
    }
    return m_result;
}

void CProfileAnalysis::FinishCaches()
{
    if (!m_cachesPrepared)
        return;
    // Cleared before the call, so the destructor running after Finish does not finish the caches a
    // second time.
    m_cachesPrepared = false;
    m_options.FinishCachesAfterAnalysis();
}

// Such a run ends as Failed like any other error, and only its help topic tells it apart.
bool FoundNothingToCount(const ProfileAnalysisResult& result)
{
    return result.outcome == AnalysisOutcome::Failed && result.helpTopic == kNoDataHelpTopic;
}

std::string DescribeLinesRead(const ProfileAnalysisResult& result)
{
    // A log analysed before is read on from where it ended: nothing new is
    // no sign of a fault.
    if (result.lines == 0)
        return "No lines were read: the logs are empty, or unchanged since they were last analyzed.";
    // Only 1 takes the singular. With one line read, no rejects in the total and one directive,
    // the text is "1 line read; 1 directive or comment line."
    const auto count = [](int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = count(result.lines, "line read", "lines read");
    if (result.rejected.Total() > 0)
        text += ", " + std::to_string(result.rejected.Total()) + " rejected: " + DescribeLineRejects(result.rejected);
    const LineRejects& r = result.rejected;
    if (r.directives > 0)
        text += "; " + count(r.directives, "directive or comment line", "directive or comment lines");
    if (r.outsideRange > 0)
        text += "; " + count(r.outsideRange, "line outside the profile's time range",
                             "lines outside the profile's time range");
    if (r.filtered > 0)
        text += "; " + count(r.filtered, "hit left out by the profile's filters",
                             "hits left out by the profile's filters");
    return text + ".";
}

namespace {

// Wakes the waiting caller when the session has news.
class WaitingClient : public CAnalysisSessionClient {
public:
    void OnSessionChanged() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The flag is set under the lock, so news arriving before the caller waits is kept and the
        // next Wait returns at once. Several changes between two waits merge into one wake.
        m_changed = true;
        m_wake.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The half-second limit lets the caller check for the end again even when no news comes.
        m_wake.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_changed; });
        m_changed = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_changed = false;
};

} // namespace

ProfileAnalysisResult AnalyzeProfile(CProfile& profile, COptions& options, CDocumentOpener* opener,
                                     const std::function<void(const AnalysisSnapshot&)>& progress,
                                     bool multithreaded)
{
    // Declared before the analysis and so destroyed after it: the session holds a pointer to the
    // client until the analysis destructor has joined the run.
    WaitingClient client;
    CProfileAnalysis analysis(profile, options, opener, &client);
    analysis.SetMultithreaded(multithreaded);
    if (analysis.Start()) {
        while (!analysis.IsFinished()) {
            client.Wait();
            // Reached after a timeout too, so the callback may see the same state twice.
            if (progress)
                progress(analysis.TakeSnapshot());
        }
    }
    // Called even when Start returned false, as this is how the reason for the refusal reaches the
    // caller.
    return analysis.Finish();
}

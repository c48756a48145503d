/*
 * Runs a single analysis of a profile on a session and condenses its end into a result. Start
 * takes the settings, wires environment, reports and analyzer factory together and launches the
 * session; callers then poll until IsFinished, and Finish joins the session and copies its last
 * snapshot. AnalyzeProfile drives the same steps in a blocking loop. Profile and options are held
 * by reference, so they must outlive the object.
 */
#include "ui/logic/ProfileAnalysisApi.h"

#ifdef NVL_UI_PROFILE_ANALYSIS_STAND_IN

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/ReportGeneration.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <condition_variable>
#include <mutex>

// The callbacks made in Start capture this object by reference, so it sits on the heap at a fixed
// address until the session has ended.
struct CProfileAnalysis::Impl {
    Impl(CProfile& p, COptions& o, CDocumentOpener* d, CAnalysisSessionClient* c)
        : profile(p), options(o), opener(d), session(c)
    {
    }
    CProfile& profile;
    COptions& options;
    CDocumentOpener* opener;
    std::unique_ptr<ProfileAnalyzerEnvironment> environment;
    std::unique_ptr<CReportGenerator> reports;
    AnalyzerSettings settings;
    // Set by the first Start and never cleared: an object serves one run only.
    bool started = false;
    bool finished = false;
    ProfileAnalysisResult result;
    // Last: destroyed first, so the run has ended before anything it uses goes.
    CAnalysisSession session;
};

CProfileAnalysis::CProfileAnalysis(CProfile& profile, COptions& options, CDocumentOpener* opener,
                                   CAnalysisSessionClient* client)
    : m_impl(std::make_unique<Impl>(profile, options, opener, client))
{
}

CProfileAnalysis::~CProfileAnalysis()
{
    // A run nobody collected is cancelled and then joined through Finish, which also makes the
    // cache call that pairs with the one in Start.
    if (m_impl->started && !m_impl->finished) {
        m_impl->session.Cancel();
        Finish();
    }
}

bool CProfileAnalysis::Start()
{
    Impl& d = *m_impl;
    if (d.started)
        return false;
    d.started = true;
    // Everything the run reads of the profile and the options is taken here,
    // on the caller's thread.
    d.environment = std::make_unique<ProfileAnalyzerEnvironment>(d.profile, d.options);
    d.settings = d.environment->GetSettings();
    d.reports = std::make_unique<CReportGenerator>(d.profile, d.options, d.opener);
    d.environment->makeProcessorSets = [&d](bool singleList) {
        return MakeReportProcessorSets(d.profile, d.options, singleList);
    };
    d.environment->makeReports = [&d](CAnalyzer& analyzer) { return d.reports->MakeAndOpenReports(analyzer); };
    // Must come before the session starts; Finish makes the closing call only after Join, so the
    // caches stay prepared for the whole run.
    d.options.PrepareCachesForAnalysis();
    // The analyzer gets a bare pointer to the environment and the address of the session's cancel
    // flag, and owns neither.
    return d.session.Start([&d](std::atomic<bool>& cancel) {
        return std::make_unique<CAnalyzer>(d.environment.get(), d.settings, &cancel);
    });
}

void CProfileAnalysis::Cancel()
{
    m_impl->session.Cancel();
}

bool CProfileAnalysis::IsFinished() const
{
    return m_impl->session.IsFinished();
}

AnalysisSnapshot CProfileAnalysis::TakeSnapshot()
{
    return m_impl->session.TakeSnapshot();
}

ProfileAnalysisResult CProfileAnalysis::Finish()
{
    Impl& d = *m_impl;
    // A repeated call gives the stored result; a call before Start gives the default one, whose
    // outcome is Failed.
    if (d.finished || !d.started)
        return d.result;
    // Blocks until the run has ended, so the snapshot taken below holds the final counts.
    d.session.Join();
    d.finished = true;
    d.options.FinishCachesAfterAnalysis();
    const AnalysisSnapshot end = d.session.TakeSnapshot();
    ProfileAnalysisResult& r = d.result;
    r.lines = end.lines;
    r.hits = end.hits;
    r.visits = end.visits;
    r.saves = end.saves;
    r.reportPath = end.reportPath;
    switch (end.status) {
    case AnalysisStatus::Ok: r.outcome = AnalysisOutcome::Succeeded; break;
    case AnalysisStatus::Cancelled: r.outcome = AnalysisOutcome::Cancelled; break;
    // A status other than Ok or Cancelled counts as a failure, and only then are the error texts
    // filled.
    default:
        r.outcome = AnalysisOutcome::Failed;
        r.errorMessage = end.errorMessage;
        r.errorTitle = end.errorTitle;
        r.helpTopic = end.helpTopic;
        break;
    }
    return r;
}

namespace {

class WakingClient : public CAnalysisSessionClient {
public:
    void OnSessionChanged() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Remembered under the lock, so a change signalled while nobody waits makes the next Wait
        // return at once; several changes collapse into one wake-up.
        m_changed = true;
        m_wake.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The timeout lets the caller test IsFinished again after 200 ms even when no notification
        // comes.
        m_wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return m_changed; });
        m_changed = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_changed = false;
};

} // namespace

ProfileAnalysisResult AnalyzeProfile(CProfile& profile, COptions& options, CDocumentOpener* opener,
                                     const std::function<void(const AnalysisSnapshot&)>& progress)
{
    // Declared before the analysis and so destroyed after it: the session can still notify it
    // while the destructor joins.
    WakingClient client;
    CProfileAnalysis analysis(profile, options, opener, &client);
    if (!analysis.Start())
        return ProfileAnalysisResult{};
    while (!analysis.IsFinished()) {
        client.Wait();
        const AnalysisSnapshot now = analysis.TakeSnapshot();
        if (progress)
            progress(now);
    }
    return analysis.Finish();
}

#endif

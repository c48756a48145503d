/*
 * Runs an analyzer on a background thread and keeps a copy of its state that other threads can
 * read. Start hands the factory to ThreadMain, which builds, runs and destroys the analyzer there,
 * while SessionObserver turns its callbacks into Store calls that update the snapshot under the
 * mutex. Notify tells the client once and stays silent until TakeSnapshot re-arms it. The
 * destructor cancels and joins, so the client must outlive the session.
 */
#include "analysis/AnalysisSession.h"

#include "analysis/Analyzer.h"

namespace {

class SessionObserver : public CAnalysisObserver {
public:
    explicit SessionObserver(CAnalysisSession& session) : m_session(session) {}
    void OnProgress(const std::string& text, int32_t percent, bool force) override
    {
        m_session.StoreProgress(text, percent, force);
    }
    void OnCaption(const std::string& caption) override { m_session.StoreCaption(caption); }
    void OnReportWritten() override { m_session.StoreReportWritten(); }

private:
    CAnalysisSession& m_session;
};

} // namespace

CAnalysisSession::CAnalysisSession(CAnalysisSessionClient* client) : m_client(client) {}

CAnalysisSession::~CAnalysisSession()
{
    // The cancel comes first so that the join need not wait for a full run. The join is required:
    // destroying a joinable std::thread ends the program.
    Cancel();
    Join();
}

bool CAnalysisSession::Start(AnalyzerFactory factory)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_started)
        return false;
    // Never reset, so a session serves for one run.
    m_started = true;
    m_lastRefresh = std::chrono::steady_clock::now();
    m_thread = std::thread(&CAnalysisSession::ThreadMain, this, std::move(factory));
    return true;
}

void CAnalysisSession::Cancel()
{
    // Set before the lock is taken, because ThreadMain publishes m_running first and reads the
    // flag after. Whichever side comes first, the cancel reaches the analyzer, sometimes twice.
    m_cancel.store(true);
    // Under the lock, so that the analyzer is not destroyed meanwhile.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running)
        m_running->Cancel();
}

void CAnalysisSession::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CAnalysisSession::IsFinished() const
{
    return m_finished.load();
}

AnalysisSnapshot CAnalysisSession::TakeSnapshot()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Lowered under the same lock as the copy, so a change stored after this copy finds the flag
    // down and is told.
    m_notified.store(false);
    return m_snapshot;
}

void CAnalysisSession::Notify()
{
    // exchange returns the old value, so of several changes before the next read only the first
    // calls the client.
    if (m_client && !m_notified.exchange(true))
        m_client->OnSessionChanged();
}

void CAnalysisSession::StoreProgress(const std::string& text, int32_t percent, bool force)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto now = std::chrono::steady_clock::now();
        const bool changed = percent != m_snapshot.percent || text != m_snapshot.text;
        // Stored even when no notice goes out, so a snapshot taken for another reason is current.
        // With the last refresh at 0 ms, a change at 150 ms is stored silently and one at 210 ms
        // is told.
        m_snapshot.text = text;
        m_snapshot.percent = percent;
        if (force || (changed && now - m_lastRefresh >= refreshInterval)) {
            m_lastRefresh = now;
            notify = true;
        }
    }
    if (notify)
        Notify();
}

void CAnalysisSession::StoreCaption(const std::string& caption)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_snapshot.caption = caption;
    }
    Notify();
}

void CAnalysisSession::StoreReportWritten()
{
    m_reportWritten.store(true);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_snapshot.reportWritten = true;
    }
    Notify();
}

void CAnalysisSession::ThreadMain(AnalyzerFactory factory)
{
    SessionObserver observer(*this);
    std::string message, title, help;
    AnalysisSnapshot counters;
    AnalysisOutcome outcome = AnalysisOutcome::Failed;
    bool built = false;
    try {
        std::unique_ptr<CAnalyzer> analyzer = factory(m_cancel);
        if (analyzer) {
            built = true;
            analyzer->SetObserver(&observer);
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_running = analyzer.get();
            }
            // A cancel that came before the analyzer existed still counts.
            if (m_cancel.load())
                analyzer->Cancel();
            analyzer->Run();
            {
                // Cleared under the lock before the analyzer is destroyed: a Cancel already inside
                // the lock finishes first, and a later one finds null.
                std::lock_guard<std::mutex> lock(m_lock);
                m_running = nullptr;
            }
            outcome = analyzer->GetOutcome();
            analyzer->GetError(message, title, help);
            counters.lines = analyzer->GetLinesRead();
            counters.hits = analyzer->GetHitsAccepted();
            counters.visits = analyzer->GetVisitsCounted();
            counters.saves = analyzer->GetSavesMade();
            counters.rejected = analyzer->GetLinesRejected();
            counters.warnings = analyzer->GetWarnings();
            counters.reportPath = analyzer->GetReportPath();
            counters.notices = analyzer->GetNotices();
            // Destroyed here, on the analysis thread, before the end is reported.
            analyzer.reset();
        }
    } catch (const std::exception& error) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = nullptr;
        message = error.what();
        title = "Analysis";
        outcome = AnalysisOutcome::Failed;
    }
    // A factory that threw with a text keeps that text and stays Failed. One that returned null is
    // sorted out here.
    if (!built && message.empty()) {
        // No analyzer: a cancel that came first stops the run before it began.
        if (m_cancel.load())
            outcome = AnalysisOutcome::Cancelled;
        else
            message = "The analysis could not be started";
    }
    {
        // Counters, texts and status change in one locked step, so no reader sees a final status
        // beside unfinished counters.
        std::lock_guard<std::mutex> lock(m_lock);
        m_snapshot.errorMessage = message;
        m_snapshot.errorTitle = title;
        m_snapshot.helpTopic = help;
        m_snapshot.lines = counters.lines;
        m_snapshot.hits = counters.hits;
        m_snapshot.visits = counters.visits;
        m_snapshot.saves = counters.saves;
        m_snapshot.rejected = counters.rejected;
        m_snapshot.warnings = counters.warnings;
        m_snapshot.reportPath = counters.reportPath;
        m_snapshot.notices = counters.notices;
        switch (outcome) {
        case AnalysisOutcome::Succeeded: m_snapshot.status = AnalysisStatus::Ok; break;
        case AnalysisOutcome::Cancelled: m_snapshot.status = AnalysisStatus::Cancelled; break;
        case AnalysisOutcome::Failed: m_snapshot.status = AnalysisStatus::Error; break;
        }
        // The end is always told, also when an earlier notice is unread.
        m_notified.store(false);
    }
    // Raised after the snapshot is complete, so whoever sees IsFinished true can take the final
    // state.
    m_finished.store(true);
    Notify();
}

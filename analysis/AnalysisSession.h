#pragma once

// Runs one analysis on a thread of its own. The session owns the cancel flag
// (created before the thread starts, so an early cancel is not lost), keeps
// caption, status text and percent in a snapshot under a mutex, and tells its
// client through a notification that never blocks the analysis and is not
// repeated until the client has read the snapshot. The analyzer is destroyed
// on the analysis thread before the session reports the end.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/LineRejects.h"

class CAnalyzer;

enum class AnalysisStatus { Running, Ok, Cancelled, Error };

struct AnalysisSnapshot {
    std::string caption;
    std::string text;
    int32_t percent = 0;
    AnalysisStatus status = AnalysisStatus::Running;
    // The failure of the run: its texts, empty unless the status is Error.
    std::string errorMessage;
    std::string errorTitle;
    std::string helpTopic;
    // Counters of the run, filled at its end.
    int64_t lines = 0;
    int64_t hits = 0;
    int64_t visits = 0;
    int32_t saves = 0;
    // Lines read but rejected as faulty, by reason.
    LineRejects rejected;
    // Things the run skipped and went on (a log that is no regular file).
    std::vector<std::string> warnings;
    // The index page of the report built at the end; empty when none.
    std::string reportPath;
    // The report is written: the run ends as finished, and asking it to
    // stop does nothing.
    bool reportWritten = false;
    // What the run tells about its logs that is no error (a rotated log
    // recognised), one text per notice; filled at its end.
    std::vector<std::string> notices;
};

class CAnalysisSessionClient {
public:
    virtual ~CAnalysisSessionClient() = default;
    // Called on the analysis thread when the snapshot changed and the client
    // has read it since the last call; must not block (post a message, set a
    // flag). The last call comes after the end of the run.
    virtual void OnSessionChanged() = 0;
};

class CAnalysisSession {
public:
    // Builds the analyzer on the analysis thread; the cancel flag is the
    // session's. Whatever the analyzer needs of the caller's thread (report
    // items, settings copies) is prepared before Start.
    using AnalyzerFactory = std::function<std::unique_ptr<CAnalyzer>(std::atomic<bool>& cancel)>;

    explicit CAnalysisSession(CAnalysisSessionClient* client = nullptr);
    // Cancels and joins a run still going.
    ~CAnalysisSession();
    CAnalysisSession(const CAnalysisSession&) = delete;
    CAnalysisSession& operator=(const CAnalysisSession&) = delete;

    // Starts the run; false when one was started already.
    bool Start(AnalyzerFactory factory);
    // Asks the run to stop; safe from any thread, also before the thread runs.
    void Cancel();
    // Waits for the end of the run.
    void Join();
    bool IsFinished() const;
    // The report is written (safe from any thread).
    bool IsReportWritten() const { return m_reportWritten.load(); }

    // A copy of the current state; reading it re-arms the notification.
    AnalysisSnapshot TakeSnapshot();

    // Status lines are taken at most this often unless forced (first and last
    // progress of a file, step changes).
    std::chrono::milliseconds refreshInterval{201};

    // Called by the analyzer's observer on the analysis thread.
    void StoreProgress(const std::string& text, int32_t percent, bool force);
    void StoreCaption(const std::string& caption);
    void StoreReportWritten();

private:
    void ThreadMain(AnalyzerFactory factory);
    void Notify();

    CAnalysisSessionClient* m_client;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_notified{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_reportWritten{false};
    mutable std::mutex m_lock;
    AnalysisSnapshot m_snapshot;
    std::chrono::steady_clock::time_point m_lastRefresh{};
    // The analyzer while it runs, so that a cancel reaches its error text.
    CAnalyzer* m_running = nullptr;
    std::thread m_thread;
    bool m_started = false;
};

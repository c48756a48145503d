/*
 * Tests how a session passes progress and results to its client, and how a run ends. The first
 * test calls the store methods directly without starting a run, so notices can be counted step by
 * step. The second starts real runs through a factory that builds the analyzer, joins them and
 * reads the final status from a snapshot.
 */
#include "analysis/AnalysisSession.h"

#include "analysis/Analyzer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Client : CAnalysisSessionClient {
    // Atomic because a notice may arrive from the session's thread while the test reads the count.
    std::atomic<int> notices{0};
    void OnSessionChanged() override { ++notices; }
};

} // namespace

TEST(AnalysisSession, ProgressIsThrottledAndNoticesCoalesce)
{
    Client client;
    CAnalysisSession session(&client);
    // One second is long compared with the calls below, so they are expected to fall within a
    // single interval.
    session.refreshInterval = std::chrono::milliseconds(1000);
    session.StoreProgress("Analyzing log: 1%", 1, true);
    EXPECT_EQ(client.notices.load(), 1);
    session.StoreProgress("Analyzing log: 2%", 2, true);  // unread: no second notice
    EXPECT_EQ(client.notices.load(), 1);
    // Taking the snapshot marks the last notice as read, so a later change can be announced again.
    AnalysisSnapshot snapshot = session.TakeSnapshot();
    EXPECT_EQ(snapshot.percent, 2);
    EXPECT_EQ(snapshot.text, "Analyzing log: 2%");
    // Within the interval an unforced change is stored but not announced.
    session.StoreProgress("Analyzing log: 3%", 3, false);
    EXPECT_EQ(client.notices.load(), 1);
    EXPECT_EQ(session.TakeSnapshot().percent, 3);
    session.StoreProgress("Analyzing log: 100%", 100, true);
    // The snapshot taken at 3% left nothing unread, so this forced change is announced even within
    // the interval.
    EXPECT_EQ(client.notices.load(), 2);
    session.StoreCaption("Analysis");
    EXPECT_EQ(session.TakeSnapshot().caption, "Analysis");
}

TEST(AnalysisSession, EndStatusesOfARun)
{
    // Declared ahead of the sessions because the factories capture it by reference, so it outlives
    // every run.
    BasicAnalyzerEnvironment env;  // no logs at all
    AnalyzerSettings settings;
    {
        Client client;
        CAnalysisSession session(&client);
        ASSERT_TRUE(session.Start([&](std::atomic<bool>& cancel) {
            return std::make_unique<CAnalyzer>(&env, settings, &cancel);
        }));
        // A session that has been started refuses a second Start, and the error checked below is
        // still that of the first run.
        EXPECT_FALSE(session.Start([](std::atomic<bool>&) { return std::unique_ptr<CAnalyzer>(); }));
        session.Join();
        const AnalysisSnapshot end = session.TakeSnapshot();
        EXPECT_TRUE(session.IsFinished());
        EXPECT_EQ(end.status, AnalysisStatus::Error);
        EXPECT_EQ(end.errorMessage, "There are no log files to analyze");
        EXPECT_EQ(end.errorTitle, "Analysis");
        EXPECT_GE(client.notices.load(), 1);
    }
    {
        // A cancel before the thread starts is not lost.
        CAnalysisSession session;
        // The same empty environment gives Error in the block above, so Cancelled here shows that
        // the early request reached the run.
        session.Cancel();
        session.Start([&](std::atomic<bool>& cancel) {
            return std::make_unique<CAnalyzer>(&env, settings, &cancel);
        });
        session.Join();
        EXPECT_EQ(session.TakeSnapshot().status, AnalysisStatus::Cancelled);
    }
    {
        // A factory that throws ends the run with its text.
        CAnalysisSession session;
        session.Start([](std::atomic<bool>&) -> std::unique_ptr<CAnalyzer> {
            throw AnalysisError("Cannot prepare the analysis");
        });
        session.Join();
        const AnalysisSnapshot end = session.TakeSnapshot();
        EXPECT_EQ(end.status, AnalysisStatus::Error);
        EXPECT_EQ(end.errorMessage, "Cannot prepare the analysis");
    }
    {
        // Destroying a running session cancels and waits for it.
        CAnalysisSession session;
        session.Start([&](std::atomic<bool>& cancel) {
            return std::make_unique<CAnalyzer>(&env, settings, &cancel);
        });
    }
}

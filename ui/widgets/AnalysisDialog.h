#pragma once

// The window an analysis runs under: caption, progress bar, status line and
// a Cancel button. The engine runs on its own thread; its non-blocking
// notification becomes a queued signal that carries a snapshot, so the
// analysis thread never waits for the window and the window reads nothing
// but snapshots. Cancel, the close button and Esc only ask the run to stop,
// and only until the report is written; the dialog ends when the run has
// ended, with an explicit outcome.

#include "analysis/ProfileAnalysis.h"
#include "ui/logic/Prompt.h"

#include <QDialog>
#include <QObject>

#include <memory>

class CAdvProgressCtrl;
class CDocumentOpener;
class COptions;
class CProfile;
class QLabel;
class QPushButton;

Q_DECLARE_METATYPE(AnalysisSnapshot)

// Turns the session's notification (analysis thread) into a queued signal.
class CAnalysisBridge : public QObject, public CAnalysisSessionClient {
    Q_OBJECT
public:
    explicit CAnalysisBridge(QObject* parent = nullptr);
    // The run whose snapshots are taken; set before it starts.
    void SetSource(CProfileAnalysis* source) { m_source = source; }
    // Analysis thread: takes the snapshot (which re-arms the notification)
    // and posts it to the receiver's thread.
    void OnSessionChanged() override;

signals:
    void snapshotReady(const AnalysisSnapshot& snapshot);

private:
    CProfileAnalysis* m_source = nullptr;
};

class CAnalysisDlg : public QDialog {
    Q_OBJECT
public:
    // The opener opens the finished report (null: the process-wide one).
    CAnalysisDlg(CProfile& profile, COptions& options, CDocumentOpener* opener, QWidget* parent = nullptr);
    ~CAnalysisDlg() override;

    // Starts the run, shows the dialog modally until the run has ended, then,
    // with the dialog closed, shows a failed run's error or the run's notices
    // over the dialog's parent window. Gives the outcome.
    AnalysisOutcome RunModal();

    // The outcome and counters of the ended run.
    const ProfileAnalysisResult& Result() const { return m_result; }
    bool IsRunning() const { return m_running; }
    // Asks the run to stop (the dialog stays until it has); nothing once the
    // report is written.
    void RequestCancel();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void OnSnapshot(const AnalysisSnapshot& snapshot);

private:
    void Start();
    // Disables Cancel, its focus going to the status line.
    void OfferNoCancel();

    CProfile& m_profile;
    COptions& m_options;
    CDocumentOpener* m_opener;
    CAnalysisBridge* m_bridge;
    std::unique_ptr<CProfileAnalysis> m_analysis;
    CAdvProgressCtrl* m_progress;
    QLabel* m_status;
    QPushButton* m_cancel;
    bool m_running = false;
    bool m_cancelRequested = false;
    ProfileAnalysisResult m_result;
    // The box that ends the run; empty text for none.
    PromptRequest m_endMessage;
};

#include "ui/widgets/AnalysisDialog.h"

#include "settings/Profile.h"
#include "ui/logic/DialogLogic.h"
#include "ui/widgets/AdvProgressCtrl.h"
#include "ui/widgets/QtText.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CAnalysisBridge::CAnalysisBridge(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<AnalysisSnapshot>("AnalysisSnapshot");
}

void CAnalysisBridge::OnSessionChanged()
{
    if (m_source != nullptr)
        emit snapshotReady(m_source->TakeSnapshot());
}

CAnalysisDlg::CAnalysisDlg(CProfile& profile, COptions& options, CDocumentOpener* opener, QWidget* parent)
    : QDialog(parent), m_profile(profile), m_options(options), m_opener(opener)
{
    setObjectName(QStringLiteral("analysisDialog"));
    setWindowTitle(QStringLiteral("Analysis"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::CustomizeWindowHint);

    m_progress = new CAdvProgressCtrl(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setMinimumWidth(380);
    m_progress->setFixedHeight(20);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setMinimumHeight(m_status->fontMetrics().height());

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setDefault(true);
    // The one control of the window holds the focus from the start, so that
    // a screen reader tells of the window and of what a key does in it.
    m_cancel->setFocus(Qt::OtherFocusReason);
    connect(m_cancel, &QPushButton::clicked, this, &CAnalysisDlg::RequestCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_bridge = new CAnalysisBridge(this);
    connect(m_bridge, &CAnalysisBridge::snapshotReady, this, &CAnalysisDlg::OnSnapshot, Qt::QueuedConnection);
}

CAnalysisDlg::~CAnalysisDlg()
{
    // Cancels and joins a run still going before the bridge goes away.
    m_analysis.reset();
}

AnalysisOutcome CAnalysisDlg::RunModal()
{
    // The run starts once the dialog's event loop runs, so that its first
    // snapshot finds the window shown.
    QTimer::singleShot(0, this, &CAnalysisDlg::Start);
    exec();
    // The box that ends the run comes once the dialog is gone, over the
    // window that opened it: a box over the closing dialog would hand the
    // focus back to a window that no longer exists, and the keyboard would
    // be left with no window at all.
    if (!m_endMessage.text.empty()) {
        QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        if (owner != nullptr && owner->isMinimized())
            owner->showNormal();
        GetPromptService().Ask(m_endMessage, owner);
    }
    return m_result.outcome;
}

void CAnalysisDlg::Start()
{
    m_analysis = std::make_unique<CProfileAnalysis>(m_profile, m_options, m_opener, m_bridge);
    m_bridge->SetSource(m_analysis.get());
    m_running = true;
    if (!m_analysis->Start()) {
        m_running = false;
        // The reason comes from the run (a report that could not be written,
        // a setup that failed).
        m_result = m_analysis->Finish();
        m_result.outcome = AnalysisOutcome::Failed;
        if (m_result.errorTitle.empty())
            m_result.errorTitle = "Analysis";
        if (m_result.errorMessage.empty())
            m_result.errorMessage = "The analysis could not be started.";
        m_endMessage = PromptRequest{};
        m_endMessage.title = m_result.errorTitle;
        m_endMessage.text = m_result.errorMessage;
        m_endMessage.icon = PromptIcon::Warning;
        done(QDialog::Rejected);
        return;
    }
    if (m_cancelRequested)
        m_analysis->Cancel();
}

void CAnalysisDlg::RequestCancel()
{
    // The report is written and handed on: the run ends as finished, and
    // there is nothing left to cancel.
    if (m_analysis && m_analysis->IsReportWritten())
        return;
    m_cancelRequested = true;
    if (m_analysis && m_running) {
        m_analysis->Cancel();
        m_status->setText(QStringLiteral("Cancelling..."));
        OfferNoCancel();
    }
}

void CAnalysisDlg::OfferNoCancel()
{
    // A disabled button gives up the focus, and the window would be left
    // with none while the run goes on (the report may take seconds to
    // open): a screen reader would tell nothing. The status line takes the
    // focus, and is read, in the button's place.
    m_cancel->setEnabled(false);
    m_status->setFocusPolicy(Qt::StrongFocus);
    m_status->setFocus(Qt::OtherFocusReason);
}

void CAnalysisDlg::reject()
{
    // Esc asks the run to stop; the dialog ends when the run has ended.
    RequestCancel();
}

void CAnalysisDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    RequestCancel();
}

void CAnalysisDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Minimising the dialog minimises the main window, which takes the
        // dialog along; the main window's title then tells of the analysis.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (QWidget* owner = parentWidget())
            owner->window()->showMinimized();
    }
}

void CAnalysisDlg::OnSnapshot(const AnalysisSnapshot& snapshot)
{
    if (!snapshot.caption.empty())
        setWindowTitle(ToQt(snapshot.caption));
    if (!m_running)
        return;
    m_progress->setValue(std::clamp(snapshot.percent, 0, 100));
    // Once the report is written a cancel asked for too late is void: the
    // dialog says what the run does ("Opening report...") and offers no Cancel.
    if (!m_cancelRequested || snapshot.reportWritten)
        m_status->setText(ToQt(snapshot.text));
    if (snapshot.reportWritten && m_cancel->isEnabled())
        OfferNoCancel();
    if (snapshot.status == AnalysisStatus::Running)
        return;
    m_running = false;
    m_result = m_analysis->Finish();
    if (const ActivityEntry entry = MakeAnalysisActivityEntry(m_result, m_profile.Name); entry.write)
        GetAppActivityLog().Write(entry.message, entry.kind, "");
    // A rotated log recognised shows in the status line while the run goes
    // on; it is kept here too, beside the run's other notes.
    for (const std::string& notice : m_result.notices)
        GetAppActivityLog().Write(notice + " (analyzing profile \"" + m_profile.Name + "\")", 0, "");
    // A failure, or what the run wrote where and did not deliver: told
    // once the dialog has closed (RunModal).
    m_endMessage = MakeAnalysisErrorPrompt(m_result);
    if (m_endMessage.text.empty())
        m_endMessage = MakeAnalysisNoticePrompt(m_result);
    m_endMessage.values = PathsOfAnalysis(m_profile, m_result);
    done(m_result.outcome == AnalysisOutcome::Cancelled ? QDialog::Rejected : QDialog::Accepted);
}

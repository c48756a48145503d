// What the window tells of an ended analysis, driven by keys: F5 in the main
// window, Esc in the analysis dialog and keys in the real message box. The
// status line names this run, a report that is written ends the run as
// finished whatever Esc asks, and the box of logs with nothing to count says
// what became of their lines, closes on Esc and gives Enter back to OK after
// Help.

#include "foundation/FileUtils.h"
#include "foundation/Help.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/widgets/AnalysisDialog.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/MainFrame.h"
#include "ui/widgets/MessageBoxPrompt.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

// A launcher that takes its time: Open waits (on the analysis thread) until
// the test lets it go.
struct SlowOpener : CDocumentOpener {
    OpenResult Open(const std::string& target) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        opened.push_back(target);
        m_entered = true;
        m_wake.wait(lock, [this] { return m_released; });
        return OpenResult::Ok;
    }
    OpenResult OpenWith(const std::string&, const std::string& target) override { return Open(target); }
    bool Entered()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entered;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_wake.notify_all();
    }
    std::vector<std::string> opened;  // read once the run has ended

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_entered = false;
    bool m_released = false;
};

// A picture for a reader of the test's output, when NVL_SCREENSHOT_DIR names
// a folder.
void Snap(QWidget* widget, const char* name)
{
    const char* folder = std::getenv("NVL_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        return;
    const QString file = QString::fromUtf8(folder) + "/" + QString::fromLatin1(name) + ".png";
    EXPECT_TRUE(widget->grab().save(file, "PNG")) << file.toStdString();
}

void Press(QWidget* widget, Qt::Key key)
{
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, key);
}

struct AnalysisOutcomeTest : ::testing::Test {
    nvltest::TempDir out;
    uitest::RecordingPrompt prompt;

    void SetUp() override
    {
        uitest::StartWithShippedData(prompt);
    }
    void TearDown() override { SetPromptService(nullptr); }

    // A profile of the log (or not-a-log) `text`, saved where the main
    // window lists it.
    void SaveProfile(const std::string& text)
    {
        std::ofstream(out / "site.log", std::ios::binary) << text;
        CProfile profile;
        profile.Options = &g_options;
        profile.Name = "Outcome";
        profile.MainLogSource.FilePath = out / "site.log";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = out / "Report/";
        profile.ShowGeneratedReport = true;
        ASSERT_TRUE(profile.SaveAs(GetAppDataFolder("Profiles") + "1.pfl"));
    }
};

const char* const kLog =
    "10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] \"GET /index.html HTTP/1.1\" 200 1200 \"-\" \"Mozilla/5.0\"\n"
    "10.0.0.2 - - [10/Dec/2025:11:00:00 +0000] \"GET /about.html HTTP/1.1\" 200 900 \"-\" \"curl/8.4.0\"\n";

} // namespace

TEST_F(AnalysisOutcomeTest, EscWhileTheReportOpensEndsTheRunFinishedAndTheStatusSaysSo)
{
    SaveProfile(kLog);
    QSettings settings(QString::fromStdString(out / "ui.conf"), QSettings::IniFormat);
    SlowOpener opener;
    CMainFrame frame(g_options, settings, &opener);
    frame.resize(770, 550);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_EQ(frame.Profiles().Count(), 1);
    // An earlier run's end is on the status line.
    frame.statusBar()->showMessage(QStringLiteral("Analysis finished"));

    QString statusWhileRunning;
    QString dialogAfterEsc;
    bool cancelOffered = true;
    bool stillRunning = false;
    bool focusWhileOpening = false;
    QObject::connect(&frame, &CMainFrame::analysisStarting, [&](CAnalysisDlg* dialog) {
        statusWhileRunning = frame.statusBar()->currentMessage();
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog, poll] {
            // The report is written and the launcher holds it.
            if (!opener.Entered())
                return;
            poll->stop();
            // The snapshot of the written report reaches the dialog first.
            auto* status = dialog->findChild<QLabel*>(QStringLiteral("statusText"));
            const bool opening =
                QTest::qWaitFor([&] { return status->text() == QStringLiteral("Opening report..."); }, 60000);
            EXPECT_TRUE(opening) << status->text().toStdString();
            // With no Cancel on offer the status line holds the focus, and
            // a screen reader tells of it.
            const auto focusOnStatus = [status] {
                QAccessibleInterface* read = QAccessible::queryAccessibleInterface(status);
                return QApplication::focusWidget() == status && read != nullptr && read->state().focused;
            };
            focusWhileOpening = focusOnStatus();
            Press(dialog, Qt::Key_Escape);
            dialogAfterEsc = status->text();
            focusWhileOpening = focusWhileOpening && focusOnStatus();
            cancelOffered = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->isEnabled();
            stillRunning = dialog->IsRunning();
            Snap(dialog, "analysis_esc_while_opening_report");
            opener.Release();
        });
        poll->start(20);
    });
    Press(&frame, Qt::Key_F5);

    EXPECT_EQ(statusWhileRunning.toStdString(), "Analyzing \"Outcome\"...");
    EXPECT_EQ(dialogAfterEsc.toStdString(), "Opening report...");
    EXPECT_FALSE(cancelOffered);
    EXPECT_TRUE(focusWhileOpening);
    EXPECT_TRUE(stillRunning);
    const std::string report = out / "Report/index.htm";
    EXPECT_TRUE(FileExists(report));
    EXPECT_EQ(opener.opened, std::vector<std::string>{report});
    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), "Analysis finished: " + report);
    EXPECT_TRUE(prompt.asked.empty());
    Snap(&frame, "status_after_esc_while_opening_report");
    // The keyboard is back in the profile list.
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(frame.List()));
}

TEST_F(AnalysisOutcomeTest, TheBoxOfLogsWithNothingToCountTellsTheLinesClosesOnEscAndKeepsEnterForOk)
{
    SaveProfile("Shopping list\nmilk, bread and eggs\ncall the plumber on Monday\n");
    CMessageBoxPrompt boxes;
    SetPromptService(&boxes);
    std::vector<std::string> helpOpened;
    SetHelpOpener([&helpOpened](const std::string& url) {
        helpOpened.push_back(url);
        return true;
    });
    QSettings settings(QString::fromStdString(out / "ui.conf"), QSettings::IniFormat);
    uitest::RecordingOpener opener;
    CMainFrame frame(g_options, settings, &opener);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    QString text;
    bool okAfterHelp = false;
    bool closedByEsc = false;
    bool boxShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        poll.stop();
        boxShown = true;
        text = uitest::MessageAsRead(box);
        for (const QString& problem : uitest::MessageBoxProblems(box, text))
            ADD_FAILURE() << problem.toStdString();
        Snap(box, "no_information_box");
        QPushButton* ok = qobject_cast<QPushButton*>(box->button(QMessageBox::Ok));
        QPushButton* help = qobject_cast<QPushButton*>(box->button(QMessageBox::Help));
        if (ok == nullptr || help == nullptr) {
            box->done(0);
            return;
        }
        // Tab to Help, Enter opens the help; the focus is back on OK after it.
        for (int i = 0; i < 4 && QApplication::focusWidget() != help; ++i)
            Press(box, Qt::Key_Tab);
        Press(box, Qt::Key_Return);
        okAfterHelp = QApplication::focusWidget() == ok;
        Press(box, Qt::Key_Escape);
        closedByEsc = !box->isVisible();
        if (!closedByEsc)
            box->done(0);
    });
    poll.start(20);
    Press(&frame, Qt::Key_F5);
    poll.stop();
    SetHelpOpener(HelpOpener());

    ASSERT_TRUE(boxShown);
    EXPECT_TRUE(text.startsWith(QStringLiteral("The analyzed log files don't contain any information")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3 lines read, 3 rejected: 3 lines with an invalid field.\n\nClick Help")))
        << text.toStdString();
    ASSERT_EQ(helpOpened.size(), 1u);
    EXPECT_NE(helpOpened[0].find("nodata.htm"), std::string::npos) << helpOpened[0];
    EXPECT_TRUE(okAfterHelp);
    EXPECT_TRUE(closedByEsc);
    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), "Analysis failed");
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(frame.List()));
}

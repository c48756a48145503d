// The analysis dialog driving real analyses of the shared Apache log: one to
// its report, one cancelled by Esc, one that fails; and the help topics.

#include "foundation/FileUtils.h"
#include "foundation/Help.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/logic/HelpTopics.h"
#include "ui/widgets/AnalysisDialog.h"
#include "ui/widgets/MainFrame.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QKeyEvent>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

// Runs real analyses through the dialog and the main window, with recorders in place of the
// message box and the program that opens reports, so that no test waits for a person. The setup
// loads the options, copies the shipped data and saves one profile of the shared log; each test
// then starts the run and looks at the outcome, the recorded prompts and the opened targets.
// RunModal and AnalyzeProfile return when the run is over, so whatever must happen during it is
// queued beforehand. The last test stands apart and checks the help pages against the topics and
// their own links.
struct AnalysisDialogTest : ::testing::Test {
    nvltest::TempDir out;
    uitest::RecordingPrompt prompt;
    uitest::RecordingOpener opener;
    CProfile profile;

    void SetUp() override
    {
        uitest::App();
        g_options.Load();
        // Every test has a fresh data folder, while the options copy the
        // shipped folders once per process: the copy is made here again
        // (the first test's was made just now, by the options).
        CopyShippedDataOnFirstStart();
        ASSERT_TRUE(FileExists(GetAppDataFolder("Template") + "Report.tpl"));
        ASSERT_TRUE(CreateFolderPath(GetAppDataFolder("Profiles"), 0700));
        SetPromptService(&prompt);
        profile.Options = &g_options;
        profile.Name = "Apache sample";
        profile.MainLogSource.FilePath = std::string(NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = out / "Report/";
        // With this set, a finished run hands its report to the opener, which the first test
        // counts on.
        profile.ShowGeneratedReport = true;
        // The main window lists what it finds in this folder, so the window test starts with a
        // count of one.
        ASSERT_TRUE(profile.SaveAs(GetAppDataFolder("Profiles") + "1.pfl"));
    }
    // The prompt is a member of the fixture, so the global pointer must be cleared before the
    // fixture goes.
    void TearDown() override { SetPromptService(nullptr); }
};

TEST_F(AnalysisDialogTest, ARealAnalysisEndsInItsOpenedReport)
{
    CAnalysisDlg dialog(profile, g_options, &opener);
    const AnalysisOutcome outcome = dialog.RunModal();
    ASSERT_EQ(outcome, AnalysisOutcome::Succeeded) << dialog.Result().errorMessage;
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(dialog.Result().lines, 10000);
    EXPECT_GT(dialog.Result().visits, 0);
    const std::string report = dialog.Result().reportPath;
    ASSERT_FALSE(report.empty());
    EXPECT_TRUE(FileExists(report));
    ASSERT_EQ(opener.opened.size(), 1u);
    // The target is searched for the path, not compared with it, so it may hold more than the bare
    // path.
    EXPECT_NE(opener.opened.front().find(report), std::string::npos);
    std::string page;
    ASSERT_TRUE(ReadWholeFile(report, page));
    EXPECT_NE(page.find("Apache sample"), std::string::npos);
}

TEST_F(AnalysisDialogTest, EscAsksToCancelAndTheDialogEndsCancelledAfterTheRun)
{
    CAnalysisDlg dialog(profile, g_options, &opener);
    bool closedEarly = false;
    QString focused;
    // A zero timer fires once the dialog's event loop turns, so this body runs inside RunModal,
    // which has not been called yet.
    QTimer::singleShot(0, &dialog, [&] {
        // Cancel holds the focus from the start.
        focused = dialog.focusWidget() != nullptr ? dialog.focusWidget()->objectName() : QStringLiteral("(nothing)");
        // Esc and the close button only ask; the dialog stays until the run ends.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        // True only if the dialog has vanished while its run is still going.
        closedEarly = !dialog.isVisible() && dialog.IsRunning();
    });
    const AnalysisOutcome outcome = dialog.RunModal();
    EXPECT_FALSE(closedEarly);
    EXPECT_EQ(focused.toStdString(), "cancelButton");
    EXPECT_EQ(outcome, AnalysisOutcome::Cancelled);
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_TRUE(prompt.asked.empty());   // a cancelled run shows no box
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(AnalysisDialogTest, AFailedRunShowsItsErrorOnce)
{
    // Nothing creates this file in the temporary folder, so the run has no log to read. The change
    // is in memory only.
    profile.MainLogSource.FilePath = out / "no-such-log";
    CAnalysisDlg dialog(profile, g_options, &opener);
    const AnalysisOutcome outcome = dialog.RunModal();
    ASSERT_EQ(outcome, AnalysisOutcome::Failed);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked.front().text, dialog.Result().errorMessage);
    EXPECT_FALSE(prompt.asked.front().text.empty());
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(AnalysisDialogTest, TheMainWindowStaysWhileTheAnalysisRuns)
{
    QSettings settings(QString::fromStdString(out / "ui.conf"), QSettings::IniFormat);
    CMainFrame frame(g_options, settings, &opener);
    frame.show();
    ASSERT_EQ(frame.Profiles().Count(), 1);
    bool closeRefused = false;
    bool refreshRefused = false;
    QObject::connect(&frame, &CMainFrame::analysisStarting, [&](CAnalysisDlg* dialog) {
        // The pointer is captured by value, because the slot's parameter is gone when the timer
        // fires. The flags live until AnalyzeProfile returns.
        QTimer::singleShot(0, dialog, [&, dialog] {
            closeRefused = !frame.close() && frame.isVisible();
            // With its file gone, the profile would drop out of the list if the refresh were
            // carried out during the run.
            std::remove((GetAppDataFolder("Profiles") + "1.pfl").c_str());
            refreshRefused = !frame.RefreshProfileList();
            // Ends the run early, so AnalyzeProfile returns without analysing the whole log.
            dialog->RequestCancel();
        });
    });
    frame.AnalyzeProfile(frame.Profiles().At(0));
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(refreshRefused);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Norvale Lite"));
    // The run is over: the vanished profile goes now, and the window closes.
    EXPECT_TRUE(frame.RefreshProfileList());
    EXPECT_EQ(frame.Profiles().Count(), 0);
    EXPECT_TRUE(frame.close());
}

TEST(HelpTopics, EveryTopicTheProgramOpensExists)
{
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(GetProgramSubFolder("Help") + "index.htm", contents));
    for (const char* topic : kHelpTopics) {
        EXPECT_FALSE(GetHelpTopicUrl(topic).empty()) << topic;
        const std::string text = topic;
        const std::size_t hash = text.find('#');
        // A topic is a page, or a page and an anchor: "a.htm#b" gives "a.htm", and without a hash
        // the whole text is the page.
        const std::string page = text.substr(0, hash);
        std::string html;
        ASSERT_TRUE(ReadWholeFile(GetProgramSubFolder("Help") + page, html)) << page;
        if (hash != std::string::npos) {
            EXPECT_NE(html.find("id=\"" + text.substr(hash + 1) + "\""), std::string::npos) << topic;
        }
        if (page != "index.htm") {
            EXPECT_NE(contents.find("href=\"" + page + "\""), std::string::npos) << page << " not in the contents";
        }
    }
    // Every page's links lead to pages that exist.
    for (const std::string& page : ListMatchingFiles(GetProgramSubFolder("Help") + "*.htm")) {
        std::string html;
        ASSERT_TRUE(ReadWholeFile(GetProgramSubFolder("Help") + page, html));
        // The match stops at a quote or a hash and needs at least one character, so "a.htm#b"
        // yields "a.htm" and a link within the page, "#b", is passed over.
        const std::regex link("href=\"([^\"#]+)");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(FileExists(GetProgramSubFolder("Help") + (*it)[1].str())) << page << " -> " << (*it)[1];
    }
}

} // namespace

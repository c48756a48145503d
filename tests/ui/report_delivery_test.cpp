// What the window tells the user of deliveries this version does not make
// and of pages it cannot open: the note on the destination page, the reason
// Analyze starts nothing, the end of an analysis whose report went nowhere
// else, and launchers that fail (update check, help).

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/logic/DialogLogic.h"
#include "ui/widgets/AnalysisDialog.h"
#include "ui/widgets/MainFrame.h"
#include "ui/widgets/ReportProfilePage.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Stands in for a desktop that cannot open a document: it records each target and answers with a
// preset result. OpenWith ignores the program and goes the same way, so both calls land in one
// list.
struct FailingOpener : CDocumentOpener {
    OpenResult Open(const std::string& target) override
    {
        opened.push_back(target);
        return result;
    }
    OpenResult OpenWith(const std::string&, const std::string& target) override { return Open(target); }
    std::vector<std::string> opened;
    // Open reads this at each call, so a test can switch from failure to success while a frame
    // keeps using the same object.
    OpenResult result = OpenResult::NoAssociation;
};

// Prepares one profile that can really be analysed, with a one-line access log and a report folder
// in a temporary directory. Each test then changes only the destination or the opener.
struct ReportDeliveryTest : ::testing::Test {
    nvltest::TempDir out;
    uitest::RecordingPrompt prompt;
    uitest::RecordingOpener opener;
    CProfile profile;

    void SetUp() override
    {
        uitest::StartWithShippedData(prompt);
        // The stream is a temporary and closes at the end of the statement, so the log is complete
        // on disk before an analysis reads it.
        std::ofstream(out / "access.log", std::ios::binary)
            << "10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] \"GET /index.html HTTP/1.1\" 200 1200 \"-\" \"Mozilla/5.0\"\n";
        profile.Options = &g_options;
        profile.Name = "Delivery";
        // Only the path is set here. The profile is not on disk until a test calls SaveAs, which
        // matters just for the test that lets the main frame list it.
        profile.Path = GetAppDataFolder("Profiles") + "1.pfl";
        profile.MainLogSource.FilePath = out / "access.log";
        // The trailing slash belongs to the value: the report is later expected at
        // "Report/index.htm" below the temporary folder.
        profile.MainReportDest.OutputFolder = out / "Report/";
        // Makes a successful analysis hand its report to the opener, which is what the tests about
        // opening rely on.
        profile.ShowGeneratedReport = true;
    }
    void TearDown() override { SetPromptService(nullptr); }
};

} // namespace

TEST_F(ReportDeliveryTest, TheDestinationPageNotesWhatIsNotDelivered)
{
    struct Case {
        int32_t type;
        int32_t format;
        bool viewer;
        const char* note;  // part of the note; "" for no note
    };
    // The first two rows are the deliveries made in full, so the note must stay hidden. The others
    // each go beyond a local HTML or CSV report in one way, either by format or by destination.
    for (const Case c : {Case{CReportDest::Folder, CReportFormat::HTML, false, ""},
                         Case{CReportDest::Folder, CReportFormat::CSV, false, ""},
                         Case{CReportDest::Folder, CReportFormat::PDF, false, "PDF reports are not written"},
                         Case{CReportDest::Folder, CReportFormat::HTML, true,
                              "file for the report viewer program is not written in this version: only the HTML "
                              "report is"},
                         Case{CReportDest::FTP, CReportFormat::HTML, false, "Not uploaded"},
                         Case{CReportDest::Email, CReportFormat::CSV, false, "Not sent"},
                         Case{CReportDest::WebServer, CReportFormat::HTML, false, "report web server is not part"},
                         Case{CReportDest::Multiple, CReportFormat::HTML, false, "Listed destinations are not"}}) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.format));
        profile.MainReportDest.Type = c.type;
        profile.MainReportDest.Format.Format = c.format;
        // This flag asks for the viewer file in addition to the chosen format: with HTML selected
        // the note appears only because of it.
        profile.MainReportDest.Format.VavavEvoduri = c.viewer;
        CReportProfilePage page(g_options);
        page.LoadFromProfile(profile);
        const auto* note = page.findChild<QLabel*>(QStringLiteral("deliveryNote"));
        ASSERT_NE(note, nullptr);
        // isHidden reports the label's own flag, so it gives a useful answer although the page
        // itself is never shown; isVisible would be false for each row.
        EXPECT_EQ(note->isHidden(), *c.note == '\0');
        // For the rows without a note this search is for an empty string and succeeds at once, so
        // there the check above carries the test.
        EXPECT_NE(note->text().toStdString().find(c.note), std::string::npos) << note->text().toStdString();
        // The choice stays as it is: the page only says what it means.
        CProfile stored;
        // Storing into an empty profile shows that the page still returns the unsupported type and
        // format. Falling back to folder or HTML would lose the user's setting.
        page.StoreToProfile(stored);
        EXPECT_EQ(stored.MainReportDest.Type, c.type);
        EXPECT_EQ(stored.MainReportDest.Format.Format, c.format);
    }
    // Ticking the viewer format shows its note at once.
    profile.MainReportDest.Type = CReportDest::Folder;
    // Back to a combination without a note, so that the tick alone must bring it up.
    profile.MainReportDest.Format.Format = CReportFormat::HTML;
    profile.MainReportDest.Format.VavavEvoduri = false;
    CReportProfilePage page(g_options);
    page.LoadFromProfile(profile);
    const auto* note = page.findChild<QLabel*>(QStringLiteral("deliveryNote"));
    EXPECT_TRUE(note->isHidden());
    // Only the box changes and the page is not loaded again, so the note has to follow the signal
    // from the box.
    page.vavav->setChecked(true);
    EXPECT_FALSE(note->isHidden());

    // One destination of a "Multiple" list: a folder is not copied to either.
    CReportProfilePage listed(g_options, true);
    // This form of the page works on its own dest member and LoadData instead of a whole profile.
    // A new CReportDest is a folder destination, as the text expected below shows.
    listed.dest = CReportDest();
    listed.LoadData();
    const auto* listedNote = listed.findChild<QLabel*>(QStringLiteral("deliveryNote"));
    EXPECT_NE(listedNote->text().toStdString().find("Not copied to the folder"), std::string::npos);
}

TEST_F(ReportDeliveryTest, AnalyzeOfAWebServerProfileWithoutUsersSaysWhy)
{
    profile.MainReportDest.Type = CReportDest::WebServer;
    // The frame lists the profiles it finds in the folder as it is built, so the file has to be
    // there first. The count below confirms that it was picked up.
    ASSERT_TRUE(profile.SaveAs(GetAppDataFolder("Profiles") + "1.pfl"));
    QSettings settings(QString::fromStdString(out / "ui.conf"), QSettings::IniFormat);
    CMainFrame frame(g_options, settings, &opener);
    ASSERT_EQ(frame.Profiles().Count(), 1);
    frame.SelectRow(0);
    frame.Action("actionAnalyze")->trigger();
    // One prompt with the reason and nothing opened: the action ended before there was a report.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].text.find("list no user"), std::string::npos) << prompt.asked[0].text;
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(ReportDeliveryTest, TheAnalysisSaysWhatWasNotDeliveredOrWhyItDidNotStart)
{
    // Only a PDF report: refused before the analysis, with the reason.
    profile.MainReportDest.Format.Format = CReportFormat::PDF;
    {
        // This dialog lives in its own block, so it is gone before the profile is changed for the
        // second run.
        CAnalysisDlg dialog(profile, g_options, &opener);
        EXPECT_EQ(dialog.RunModal(), AnalysisOutcome::Failed);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].title, "Report");
        EXPECT_NE(prompt.asked[0].text.find("Cannot write the PDF report"), std::string::npos)
            << prompt.asked[0].text;
        // No log line was counted, which shows that the refusal came before reading and not after
        // a finished analysis.
        EXPECT_EQ(dialog.Result().lines, 0);
    }
    // By FTP: written, opened, and said where and that it was not uploaded.
    prompt.asked.clear();
    profile.MainReportDest.Format.Format = CReportFormat::HTML;
    profile.MainReportDest.Type = CReportDest::FTP;
    profile.MainReportDest.FTPServer = "ftp.example.com";
    profile.MainReportDest.FTPPath = "/stats/";
    CAnalysisDlg dialog(profile, g_options, &opener);
    ASSERT_EQ(dialog.RunModal(), AnalysisOutcome::Succeeded) << dialog.Result().errorMessage;
    ASSERT_EQ(prompt.asked.size(), 1u);
    // An undelivered report is told as information, not as an error, because the analysis
    // succeeded and the local file exists.
    EXPECT_EQ(prompt.asked[0].icon, PromptIcon::Information);
    EXPECT_NE(prompt.asked[0].text.find("The report was written to " + dialog.Result().reportPath +
                                        " and not uploaded to ftp://ftp.example.com/stats/"),
              std::string::npos)
        << prompt.asked[0].text;
    // Comparing the whole list also shows that the report was opened only once, and from its local
    // path.
    EXPECT_EQ(opener.opened, std::vector<std::string>{dialog.Result().reportPath});
}

TEST_F(ReportDeliveryTest, AReportThatCannotBeOpenedIsShownWithItsPath)
{
    FailingOpener failing;
    CAnalysisDlg dialog(profile, g_options, &failing);
    // A failing opener does not turn the outcome into a failure; the report has been written and
    // only the prompt speaks of the problem.
    ASSERT_EQ(dialog.RunModal(), AnalysisOutcome::Succeeded) << dialog.Result().errorMessage;
    ASSERT_EQ(prompt.asked.size(), 1u);
    // rfind with position 0 tests for a prefix. The slash joins folder and file name before the
    // plus signs apply. The reason after the blank line is left out of the comparison.
    EXPECT_EQ(prompt.asked[0].text.rfind("Cannot open report " + out / "Report/index.htm" + "\n\n", 0), 0u)
        << prompt.asked[0].text;
}

TEST_F(ReportDeliveryTest, UpdateCheckAndHelpThatCannotOpenSaySo)
{
    QSettings settings(QString::fromStdString(out / "ui.conf"), QSettings::IniFormat);
    FailingOpener failing;
    CMainFrame frame(g_options, settings, &failing);
    frame.Action("actionCheckForUpdates")->trigger();
    ASSERT_EQ(prompt.asked.size(), 1u);
    // Here the whole text is compared, so the reason has to be the one that DescribeOpenFailure
    // gives for the opener's result.
    EXPECT_EQ(prompt.asked[0].text, "Cannot open " + CMainFrame::UpdateCheckUrl() + "\n\n" +
                                        DescribeOpenFailure(OpenResult::NoAssociation));

    prompt.asked.clear();
    // The return value tells the caller that no help was opened, although the user has already
    // been told. No parent window is needed.
    EXPECT_FALSE(OpenHelpUrlForUser(failing, "file:///help/index.htm", nullptr));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].title, "Help");
    EXPECT_EQ(prompt.asked[0].text.rfind("Cannot open help page file:///help/index.htm\n\n", 0), 0u);

    // A launcher on its way is no failure and shows nothing.
    prompt.asked.clear();
    // The frame was built with this same object, so the change reaches both the help call and the
    // update action.
    failing.result = OpenResult::Started;
    EXPECT_TRUE(OpenHelpUrlForUser(failing, "file:///help/index.htm", nullptr));
    frame.Action("actionCheckForUpdates")->trigger();
    EXPECT_TRUE(prompt.asked.empty());
}

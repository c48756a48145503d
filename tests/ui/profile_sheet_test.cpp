// The profile sheet over real pages: Cancel changes nothing, OK saves the
// tidied values, a new profile goes through the wizard into a numbered file,
// and a refusing page comes to the front with its field focused.

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/logic/ProfileCommands.h"
#include "ui/widgets/MainFrame.h"
#include "ui/widgets/ProfileSheet.h"
#include "ui/widgets/ReportProfilePage.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Gives the whole content of a file as one string, so two states can be compared byte for byte.
// What ReadWholeFile returns is not looked at; callers judge by the text alone.
std::string ReadText(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// Everything a profile would write, whatever its path.
std::string Snapshot(const CProfile& profile, const std::string& scratch)
{
    // The work is done on a copy because SaveAs writes a file: the profile under test comes in as
    // const and must keep its own path and file. Options is assigned by hand first, so that
    // CopyFrom and SaveAs both run on a profile that has its settings object.
    CProfile copy;
    copy.Options = profile.Options;
    copy.CopyFrom(profile);
    // The scratch file lies in a temporary folder, not in Profiles, so taking a snapshot does not
    // change the number of .pfl files counted there.
    copy.SaveAs(scratch);
    return ReadText(scratch);
}

// Runs `act` on the profile sheet once it is running modally.
void WhenSheetRuns(std::function<void(CProfilePropertiesSheet&)> act)
{
    // A zero timer fires when an event loop next runs, and that is the loop the modal sheet
    // starts. So this must be called before the action is triggered: the trigger returns only
    // after the sheet has closed. The function object is copied into the timer, but whatever it
    // captured by reference has to live until the trigger returns.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* sheet = dynamic_cast<CProfilePropertiesSheet*>(modal);
        if (sheet == nullptr) {
            ADD_FAILURE() << "the profile sheet is not running";
            // Any other modal window is closed as well; left open, it would keep its loop running
            // and the test would hang instead of failing.
            if (modal != nullptr)
                modal->close();
            return;
        }
        act(*sheet);
    });
}

// Finds a line edit by its Qt object name, at any depth below the sheet. findChild gives null for
// an unknown name and the callers use the result at once, so renaming a field in a page means
// changing the name here too.
QLineEdit* Field(QWidget& sheet, const char* name)
{
    return sheet.findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Starts from a Profiles folder with exactly one saved profile, "Shop". The table tests call SetUp
// again for each case, so SetUp has to clean up after the previous case and not just after a
// previous test.
struct ProfileSheetTest : ::testing::Test {
    nvltest::TempDir config;
    // Replaced on each SetUp, which destroys the previous object. A frame holds a reference to it,
    // so the tests declare their frame inside the loop and it is gone before the next SetUp.
    std::unique_ptr<QSettings> settings;
    std::string profiles;
    std::string shop;  // the saved profile's file
    // Takes the place of real message boxes, which would block the run. SetUp does not empty its
    // list, so prompts add up over the cases of a test unless the test clears them.
    uitest::RecordingPrompt prompt;
    uitest::RecordingOpener opener;
    void SetUp() override
    {
        uitest::App();
        g_options.PrepareDataFolder();
        profiles = GetAppDataFolder("Profiles");
        CreateFolderPath(profiles);
        // ListMatchingFiles gives bare names, so the folder is put in front again. Clearing the
        // folder makes the row counts and the file number of the next new profile predictable.
        for (const std::string& name : ListMatchingFiles(profiles + "*.pfl"))
            std::remove((profiles + name).c_str());
        settings = std::make_unique<QSettings>(QString::fromStdString(config / "ui.conf"), QSettings::IniFormat);
        CProfile profile;
        profile.Options = &g_options;
        profile.Name = "Shop";
        profile.Domain = "shop.example";
        profile.IndexFile = "index.html";
        profile.MainLogSource.FilePath = "/var/log/shop/access.log";
        // The profile has no path yet; saving gives it one, which is read back on the next line.
        ASSERT_EQ(SaveProfileFile(profile).result, SaveProfileResult::Saved);
        shop = profile.Path;
        SetPromptService(&prompt);
    }
    // The prompt service is a plain pointer to a member of this fixture, so it is reset before the
    // fixture is destroyed.
    void TearDown() override { SetPromptService(nullptr); }
    // Makes the frame show the real sheet for both editing and creating. The callback refers to
    // the frame and is handed to that same frame, which also becomes the parent of the sheet.
    void UseRealSheet(CMainFrame& frame)
    {
        frame.SetProfileSheet([&frame](CProfile& profile, bool newProfile) {
            return ShowProfileSheet(profile, newProfile, g_options, &frame);
        });
    }
};

TEST_F(ProfileSheetTest, EditSavesOnlyWhenConfirmed)
{
    struct Case {
        const char* what;
        bool confirm;
        const char* name;
        const char* domain;
        const char* storedName;    // in the file and the row afterwards
        const char* storedDomain;
    };
    const Case cases[] = {
        {"cancel after changes", false, "Renamed", "other.example", "Shop", "shop.example"},
        {"ok trims and strips the scheme", true, "  Renamed  ", " http://www.shop.example// ", "Renamed",
         "www.shop.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already run this once; running it again gives the second case an
        // untouched Shop file.
        SetUp();
        const std::string before = ReadText(shop);
        CMainFrame frame(g_options, *settings, &opener);
        UseRealSheet(frame);
        ASSERT_EQ(frame.Profiles().Count(), 1);
        frame.SelectRow(0);
        // Taken before the sheet opens and compared after a cancel. Comparing name and domain
        // alone would miss a page that wrote one of its other values into the profile.
        const std::string memoryBefore = Snapshot(frame.Profiles().At(0), config / "before.pfl");
        WhenSheetRuns([&](CProfilePropertiesSheet& sheet) {
            // Editing shows the full set of six pages, while the wizard for a new profile has only
            // two.
            EXPECT_EQ(sheet.tabs->count(), 6);
            Field(sheet, "name")->setText(QString::fromUtf8(c.name));
            Field(sheet, "domain")->setText(QString::fromUtf8(c.domain));
            if (c.confirm)
                sheet.accept();
            else
                sheet.reject();
        });
        // Blocks until the function queued above has accepted or rejected the sheet, so everything
        // below sees the final state.
        frame.Action("actionEditProfile")->trigger();
        EXPECT_TRUE(prompt.asked.empty());
        const CProfile& profile = frame.Profiles().At(0);
        EXPECT_EQ(profile.Path, shop);
        EXPECT_EQ(profile.Name, c.storedName);
        EXPECT_EQ(profile.Domain, c.storedDomain);
        EXPECT_EQ(frame.List()->topLevelItem(0)->text(0), QString::fromUtf8(c.storedName));
        if (c.confirm) {
            // Loading into a new object shows that the values reached the disk, and that a field
            // nobody touched, the log path, came through the save unchanged.
            CProfile reloaded;
            reloaded.Options = &g_options;
            reloaded.Load(shop);
            EXPECT_EQ(reloaded.Name, c.storedName);
            EXPECT_EQ(reloaded.Domain, c.storedDomain);
            EXPECT_EQ(reloaded.MainLogSource.FilePath, "/var/log/shop/access.log");
        } else {
            // Neither the file nor the profile in memory took anything,
            // not even the global defaults the pages were given.
            EXPECT_EQ(ReadText(shop), before);
            EXPECT_EQ(Snapshot(profile, config / "after.pfl"), memoryBefore);
        }
        // A renamed profile keeps its file: saving must not leave a second one under another
        // number.
        EXPECT_EQ(ListMatchingFiles(profiles + "*.pfl").size(), 1u);
    }
}

TEST_F(ProfileSheetTest, NewProfileWizardSavesANumberedFile)
{
    const std::string log = std::string(NVL_TEST_SHARED_DIR) + "/testlogs/apache_logs";
    struct Case {
        const char* what;
        std::function<void(CProfilePropertiesSheet&)> steps;
        bool listed;
    };
    const Case cases[] = {
        {"finish after both pages",
         [&](CProfilePropertiesSheet& sheet) {
             EXPECT_TRUE(sheet.IsWizard());
             EXPECT_EQ(sheet.tabs->count(), 2);
             // isVisibleTo asks whether the button would show if the sheet did, so a button that
             // was hidden on purpose is told apart from one whose window is not on screen.
             EXPECT_FALSE(sheet.finishButton->isVisibleTo(&sheet));
             EXPECT_EQ(Field(sheet, "name")->text(), QStringLiteral("New Profile"));
             Field(sheet, "name")->setText(QStringLiteral("Apache site"));
             Field(sheet, "domain")->setText(QStringLiteral("www.example.com"));
             Field(sheet, "indexPage")->setText(QStringLiteral("index.html"));
             // With a name, a domain and an index page filled in, the general page lets the wizard
             // go on.
             sheet.OnNext();
             EXPECT_EQ(sheet.tabs->currentWidget(), sheet.logFiles);
             EXPECT_TRUE(sheet.finishButton->isVisibleTo(&sheet));
             // Back keeps what was typed on the second page.
             Field(sheet, "filePath")->setText(QString::fromStdString(log));
             sheet.OnBack();
             EXPECT_EQ(sheet.tabs->currentWidget(), sheet.general);
             sheet.OnNext();
             EXPECT_EQ(Field(sheet, "filePath")->text(), QString::fromStdString(log));
             sheet.accept();
         },
         true},
        {"next refuses a blank name, then cancel",
         [](CProfilePropertiesSheet& sheet) {
             // Blanks alone count as no name. OnNext shows the prompt and stays on the page;
             // reject then ends the modal loop, without which the trigger would never return.
             Field(sheet, "name")->setText(QStringLiteral("  "));
             sheet.OnNext();
             EXPECT_EQ(sheet.tabs->currentWidget(), sheet.general);
             sheet.reject();
         },
         false},
    };
    // The case that prompts comes last: SetUp leaves the recorded prompts in place, and the first
    // case expects none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        CMainFrame frame(g_options, *settings, &opener);
        UseRealSheet(frame);
        WhenSheetRuns(c.steps);
        frame.Action("actionNewProfile")->trigger();
        // The seeded Shop profile is counted too, so a finished wizard gives 2 and a cancelled one
        // leaves 1.
        EXPECT_EQ(frame.Profiles().Count(), c.listed ? 2 : 1);
        EXPECT_EQ(fs::exists(profiles + "2.pfl"), c.listed);
        if (!c.listed) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, "Please enter profile name");
            continue;
        }
        EXPECT_TRUE(prompt.asked.empty());
        // The new profile takes the first row, ahead of Shop.
        EXPECT_EQ(frame.List()->topLevelItem(0)->text(0), QStringLiteral("Apache site"));
        CProfile reloaded;
        reloaded.Options = &g_options;
        reloaded.Load(profiles + "2.pfl");
        EXPECT_EQ(reloaded.Name, "Apache site");
        EXPECT_EQ(reloaded.MainLogSource.FilePath, log);
        // The wizard has no report page, so the output folder has to come from the defaults.
        EXPECT_EQ(reloaded.MainReportDest.OutputFolder, GetAppDataFolder("Report"));
    }
}

TEST_F(ProfileSheetTest, OkStopsOnTheFirstRefusingPageWithItsFieldFocused)
{
    struct Case {
        const char* what;
        const char* field;      // emptied before OK
        const char* tab;        // in front afterwards
        const char* message;
    };
    const Case cases[] = {
        {"general page", "name", "General", "Please enter profile name"},
        {"log files page", "filePath", "Log Files", "Please enter log file name"},
        {"report page", "folder", "Report", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp is not repeated here, as no case saves anything; only the prompts of the previous
        // case have to go.
        prompt.asked.clear();
        CProfile profile;
        profile.Options = &g_options;
        profile.Load(shop);
        CProfilePropertiesSheet sheet(g_options, false);
        sheet.LoadFromProfile(profile);
        sheet.Prepare();
        // Shown without a modal loop, so accept can be called directly and the sheet inspected
        // right after it refuses.
        sheet.show();
        // Start on another page so the refusing page has to come forward.
        sheet.tabs->setCurrentIndex(std::string(c.field) == "folder" ? 0 : sheet.tabs->count() - 1);
        Field(sheet, c.field)->clear();
        sheet.accept();
        // A dialog that has not finished also reports Rejected. Together with the visibility check
        // below, this shows that accept did not close the sheet.
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.tabs->tabText(sheet.tabs->currentIndex()), QString::fromLatin1(c.tab));
        // focusWidget names the child that was last given focus inside this window, which works
        // even if the window system never activates the window. The assertion guards the use on
        // the next line.
        ASSERT_NE(sheet.focusWidget(), nullptr);
        EXPECT_EQ(sheet.focusWidget()->objectName(), QString::fromLatin1(c.field));
        // Exactly one prompt means that checking ended at the refusing page and later pages were
        // not asked.
        ASSERT_EQ(prompt.asked.size(), 1u);
        // A null message means that the wording is not compared for that page, only that it
        // prompted once.
        if (c.message != nullptr) {
            EXPECT_EQ(prompt.asked[0].text, c.message);
        }
        sheet.hide();
    }
}

TEST(ProfileDomainTest, DomainIsKeptAsTheBareHost)
{
    struct Case {
        const char* entered;
        const char* kept;
    };
    const Case cases[] = {
        {" http://www.example.com// ", "www.example.com"},
        {"www.example.com", "www.example.com"},
        {"http://http://example.com/", "example.com"},
        {"example.com/shop/", "example.com/shop"},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeProfileDomain(c.entered), c.kept) << c.entered;
    }
}

} // namespace

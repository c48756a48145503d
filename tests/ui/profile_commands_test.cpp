// Saving, copying and deleting profiles, the update address, and the main
// window's commands over them and over the settings archive.

#include "analysis/AnalyzerProfileEnvironment.h"
#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/logic/ProfileCommands.h"
#include "ui/logic/SettingsBackup.h"
#include "ui/widgets/AnalysisDialog.h"
#include "ui/widgets/MainFrame.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Makes missing parent folders first, so a test can name a file anywhere below the data folder. An
// old file is emptied before the text goes in, and binary mode keeps "\r\n" as written.
void Touch(const std::string& path, const std::string& text = std::string())
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The result of the read is not looked at, so a failed read shows only in what the test then finds
// in the text.
std::string ReadText(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

struct ProfileCommandsTest : ::testing::Test {
    COptions options{COptions::DeferPreparation{}};
    // The path ends with a separator: tests append file names to it directly, and one strips the
    // last character to get the bare name.
    std::string profiles = GetAppDataFolder("Profiles");
    std::string caches;
    void SetUp() override
    {
        // Caches of profiles go below this folder, which is how the cases that plant
        // LogCache/AnalysisCache/1.db meet the path that the number search looks at.
        options.LogCacheFolder = GetAppDataFolder("LogCache");
        CProfile probe;
        probe.Options = &options;
        probe.Path = profiles + "1.pfl";
        caches = fs::path(probe.GetDefaultAnalysisCachePath()).parent_path().string() + "/";
    }
    // The profile is unsaved: its Path stays empty, which is what makes the first save choose a
    // file. It points at the fixture's options and so must not outlive the test.
    std::unique_ptr<CProfile> NewProfile(const std::string& name)
    {
        auto profile = std::make_unique<CProfile>();
        profile->Options = &options;
        profile->Name = name;
        return profile;
    }
};

TEST_F(ProfileCommandsTest, NewProfileTakesTheFirstNumberNothingElseUses)
{
    struct Case {
        const char* what;
        std::vector<std::string> present;   // relative to the data folder
        const char* expected;
    };
    // A number is free only if neither a profile, a cache, a cache journal nor a marker uses it.
    // With 1.pfl and 3.pfl present the answer is 2, the first gap, not 4. A lone 1.db also gives
    // 2, since a new 1.pfl would take over the results of a profile that is gone.
    const Case cases[] = {
        {"empty folder", {}, "1.pfl"},
        {"gap between profiles", {"Profiles/1.pfl", "Profiles/3.pfl"}, "2.pfl"},
        {"cache left by a deleted profile", {"LogCache/AnalysisCache/1.db"}, "2.pfl"},
        {"cache journal left behind", {"LogCache/AnalysisCache/1.db-wal"}, "2.pfl"},
        {"report-server marker left behind", {"WebServer/PublishedProfiles/1.pubpfl"}, "2.pfl"},
        {"folder named like a profile", {"Profiles/1.pfl/x"}, "2.pfl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must start from an empty data folder. The gap case, for example, ends with 1,
        // 2 and 3 in use, so without this the next one would get 4.pfl.
        fs::remove_all(GetAppDataFolder(""));
        for (const std::string& file : c.present)
            Touch(GetAppDataFolder("") + file);
        auto profile = NewProfile("New Profile");
        const SaveProfileOutcome outcome = SaveProfileFile(*profile);
        ASSERT_EQ(outcome.result, SaveProfileResult::Saved);
        EXPECT_EQ(profile->Path, profiles + c.expected);
        // The save writes the chosen path back into the profile as well as into its outcome; later
        // saves and the cache path depend on the profile's own copy.
        EXPECT_EQ(outcome.path, profile->Path);
        EXPECT_NE(ReadText(profile->Path).find("Name=New Profile"), std::string::npos);
    }
}

TEST_F(ProfileCommandsTest, ProfilesNeverShareAFileOrACacheAndRenamingKeepsTheFile)
{
    // Sets drop duplicates, so five entries after five saves prove that no two profiles got the
    // same path.
    std::set<std::string> paths, cacheFiles;
    for (int i = 0; i < 5; ++i) {
        // The object is gone at the end of each pass. Only the files on disk can keep the next
        // profile from taking the same number.
        auto profile = NewProfile("Same name");
        ASSERT_EQ(SaveProfileFile(*profile).result, SaveProfileResult::Saved);
        paths.insert(profile->Path);
        cacheFiles.insert(profile->GetDefaultAnalysisCachePath());
    }
    EXPECT_EQ(paths.size(), 5u);
    EXPECT_EQ(cacheFiles.size(), 5u);

    auto profile = NewProfile("Before");
    ASSERT_EQ(SaveProfileFile(*profile).result, SaveProfileResult::Saved);
    const std::string path = profile->Path;
    // Path is set by now, so the second save writes to the same file instead of looking for a free
    // number. The file is tied to the number, not to the name.
    profile->Name = "After";
    ASSERT_EQ(SaveProfileFile(*profile).result, SaveProfileResult::Saved);
    EXPECT_EQ(profile->Path, path);
    EXPECT_NE(ReadText(path).find("Name=After"), std::string::npos);
}

TEST_F(ProfileCommandsTest, SaveFailuresAreReportedAndLeaveNoFile)
{
    uitest::RecordingPrompt prompt;
    SetPromptService(&prompt);
    // The profiles folder cannot be made: a file has its name.
    fs::remove_all(profiles);
    // Without its last character, the separator, the folder path becomes a plain file name, and a
    // file of that name blocks the folder.
    Touch(profiles.substr(0, profiles.size() - 1), "not a folder");
    auto profile = NewProfile("x");
    // This call reports only through its result. The wrapper below adds the message, so two failed
    // saves must leave one recorded prompt, not two.
    EXPECT_EQ(SaveProfileFile(*profile).result, SaveProfileResult::FolderFailed);
    EXPECT_FALSE(SaveProfileWithMessages(*profile, nullptr));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Cannot create profiles folder");
    // A failed save must not leave a path behind, or the profile would look saved and the next
    // attempt would not choose a number.
    EXPECT_TRUE(profile->Path.empty());
    // The prompt is a local of this test, so the service has to let go of it before it is
    // destroyed.
    SetPromptService(nullptr);
}

TEST_F(ProfileCommandsTest, DeleteRemovesTheProfileItsCacheAndItsMarker)
{
    auto profile = NewProfile("Gone");
    ASSERT_EQ(SaveProfileFile(*profile).result, SaveProfileResult::Saved);
    // Taken after the save, because the cache path follows from the profile's file and not from
    // its name.
    const std::string cache = profile->GetDefaultAnalysisCachePath();
    const std::string marker = GetAppDataFolder("WebServer") + "PublishedProfiles/" + profile->GetTitle() + ".pubpfl";
    // The journal and the lock belong to the cache and must go with it. A journal left behind
    // would keep the number in use, as the "cache journal left behind" case shows.
    for (const std::string& file : {cache, cache + "-wal", cache + ".lock", marker})
        Touch(file);
    // Saved while the first profile still exists, so it has another number and its own cache. It
    // is the witness that the deletion reaches no further than one profile.
    auto other = NewProfile("Stays");
    ASSERT_EQ(SaveProfileFile(*other).result, SaveProfileResult::Saved);
    Touch(other->GetDefaultAnalysisCachePath());

    DeleteProfileFiles(*profile);
    for (const std::string& file : {profile->Path, cache, cache + "-wal", cache + ".lock", marker})
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(other->Path));
    EXPECT_TRUE(fs::exists(other->GetDefaultAnalysisCachePath()));

    // An unsaved profile deletes nothing.
    auto unsaved = NewProfile("Unsaved");
    // With an empty Path there is no base name to build file names from, and the call must end
    // there rather than match files of other profiles.
    DeleteProfileFiles(*unsaved);
    EXPECT_TRUE(fs::exists(other->Path));
}

// Quotes inside a name are put into the question as they are, without escaping. An empty name
// drops the quoted part altogether instead of showing a pair of quotes with nothing between them.
TEST_F(ProfileCommandsTest, TheDeleteQuestionNamesTheProfile)
{
    const struct {
        const char* name;
        const char* question;
    } cases[] = {
        {"Shop", "Delete the profile \"Shop\"?"},
        {"Copy of \"Main\" site", "Delete the profile \"Copy of \"Main\" site\"?"},
        {"", "Delete the profile?"},
    };
    // The profile is a temporary that lives until the end of the whole expression, long enough for
    // the question to be built and compared.
    for (const auto& c : cases)
        EXPECT_EQ(DeleteProfileQuestion(*NewProfile(c.name)), c.question) << c.name;
}

TEST(UpdateCheckUrl, VersionAndAddOns)
{
    nvltest::TempDir dir;
    struct Case {
        const char* what;
        const char* addons;   // null: no file
        const char* expected;
    };
    // A section becomes "&name=version" in lower case with "+" for a space: "Geo Pack" with "1.2
    // Beta" gives "&geo+pack=1.2+beta". A section with no Version, or an empty one, is left out.
    // Reserved characters are escaped, so "A&B=C" gives "a%26b%3Dc"; the hex digits stay upper
    // case although the letters around them do not.
    const Case cases[] = {
        {"no add-ons file", nullptr, "https://x/u?nvllite=9.4+(9.4.0.1)"},
        {"sections with and without a version",
         "[Geo Pack]\r\nVersion=1.2 Beta\r\n[NoVersion]\r\nOther=1\r\n[Empty]\r\nVersion=\r\n[Mail]\r\nVersion=3\r\n",
         "https://x/u?nvllite=9.4+(9.4.0.1)&geo+pack=1.2+beta&mail=3"},
        {"characters that need encoding", "[A&B=C]\r\nVersion=1/2\r\n",
         "https://x/u?nvllite=9.4+(9.4.0.1)&a%26b%3Dc=1%2F2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "Addons.cfg";
        // Clears what the case before wrote, so that a null entry really means no file. Removing a
        // file that does not exist is no error here.
        fs::remove(path);
        if (c.addons != nullptr)
            Touch(path, c.addons);
        EXPECT_EQ(BuildUpdateCheckUrl("https://x/u", "9.4", "9.4.0.1", path), c.expected);
    }
}

// The main window's commands over the data folder of the test.
struct MainFrameCommandsTest : ::testing::Test {
    nvltest::TempDir config;
    // Declared after the folder and so destroyed before it: QSettings may still write pending
    // values when it goes, and ui.conf must have a place until then.
    std::unique_ptr<QSettings> settings;
    std::string profiles;
    uitest::RecordingPrompt prompt;
    uitest::RecordingOpener opener;
    void SetUp() override
    {
        // Qt allows no widget before the application object exists, so this comes before any test
        // makes its window.
        uitest::App();
        g_options.PrepareDataFolder();
        profiles = GetAppDataFolder("Profiles");
        CreateFolderPath(profiles);
        // The data folder is shared by the tests of this fixture, and a profile left by one would
        // shift the row counts and numbers of the next. The listing gives bare names, hence the
        // folder in front.
        for (const std::string& name : ListMatchingFiles(profiles + "*.pfl"))
            std::remove((profiles + name).c_str());
        settings = std::make_unique<QSettings>(QString::fromStdString(config / "ui.conf"), QSettings::IniFormat);
        // Every test of the fixture starts with this one profile. It has to be written before the
        // window is made, since the tests expect the row right after construction.
        Touch(profiles + "1.pfl", "[Profile]\nName=Shop\n");
        SetPromptService(&prompt);
    }
    // The prompt is a member of the fixture and dies with it, so the global service must not keep
    // pointing at it.
    void TearDown() override { SetPromptService(nullptr); }
};

TEST_F(MainFrameCommandsTest, CopyMakesANumberedCopyUnlessTheSheetIsCancelled)
{
    CMainFrame frame(g_options, *settings, &opener);
    ASSERT_EQ(frame.Profiles().Count(), 1);
    frame.SelectRow(0);

    // The function stands in for the profile sheet: false means cancelled, true means accepted. An
    // empty Path in the copy matters, because a copy that kept the path would be saved over its
    // source.
    frame.SetProfileSheet([](CProfile& profile, bool newProfile) {
        EXPECT_FALSE(newProfile);
        EXPECT_EQ(profile.Name, "Copy of Shop");
        EXPECT_TRUE(profile.Path.empty());
        return false;
    });
    frame.Action("actionCopyProfile")->trigger();
    EXPECT_EQ(frame.Profiles().Count(), 1);
    EXPECT_FALSE(fs::exists(profiles + "2.pfl"));

    // Changes made in the sheet must reach the saved file, so the domain set here is looked for in
    // 2.pfl below. Number 2 is the first free one, as 1.pfl is the source.
    frame.SetProfileSheet([](CProfile& profile, bool) {
        profile.Domain = "example.com";
        return true;
    });
    frame.SelectRow(0);
    frame.Action("actionCopyProfile")->trigger();
    ASSERT_EQ(frame.Profiles().Count(), 2);
    // The copy is in row 0 because the list is sorted by name and "Copy of Shop" comes before
    // "Shop".
    EXPECT_EQ(frame.List()->topLevelItem(0)->text(0), QStringLiteral("Copy of Shop"));
    const std::string copy = ReadText(profiles + "2.pfl");
    EXPECT_NE(copy.find("Name=Copy of Shop"), std::string::npos);
    EXPECT_NE(copy.find("example.com"), std::string::npos);
    // The source is compared as a whole: copying must not even write it again in another form.
    EXPECT_EQ(ReadText(profiles + "1.pfl"), "[Profile]\nName=Shop\n");
}

// Enter on the selected row analyses it as a double-click does, once; with
// no row selected it starts nothing. (The profile names no log: each run
// ends at once with its error, which the recording prompt answers.)
TEST_F(MainFrameCommandsTest, EnterOnARowAnalysesItAsADoubleClickDoes)
{
    CMainFrame frame(g_options, *settings, &opener);
    frame.resize(770, 550);
    frame.show();
    frame.activateWindow();
    // Key events sent to the window reach the list only if the window is active and the list has
    // the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    int runs = 0;
    QObject::connect(&frame, &CMainFrame::analysisStarting, [&runs](CAnalysisDlg*) { ++runs; });
    QTreeWidget* list = frame.List();
    const struct Case {
        const char* what;
        bool selected;
        std::function<void()> act;
        // The expected count is exact: a key that is handled both by a shortcut and by the list
        // would give 2 and fail.
        int runs;
    } cases[] = {
        {"Return", true, [&] { QTest::keyClick(frame.windowHandle(), Qt::Key_Return); }, 1},
        {"Enter of the keypad", true,
         [&] { QTest::keyClick(frame.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier); }, 1},
        {"Return with nothing selected", false, [&] { QTest::keyClick(frame.windowHandle(), Qt::Key_Return); }, 0},
        {"Ctrl+Return", true, [&] { QTest::keyClick(frame.windowHandle(), Qt::Key_Return, Qt::ControlModifier); },
         0},
        {"double-click", true,
         [&] {
             // The item's rectangle is in coordinates of the list's viewport, while the mouse
             // event takes those of the window, so the centre has to be mapped.
             const QPoint at = list->viewport()->mapTo(&frame, list->visualItemRect(list->topLevelItem(0)).center());
             QTest::mouseDClick(frame.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.selected)
            frame.SelectRow(0);
        else
            list->clearSelection();
        ASSERT_EQ(frame.SelectedRow(), c.selected ? 0 : -1);
        // A run of the case before may have moved the activation to another window, so it is asked
        // for again before each act.
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        list->setFocus();
        // Both counters are reset only after the selection and the focus are set, so that nothing
        // but the act itself is counted.
        runs = 0;
        prompt.asked.clear();
        c.act();
        EXPECT_EQ(runs, c.runs);
        // Each run ends in one error message, so the prompts must match the runs; where no run is
        // expected, no message may appear either.
        EXPECT_EQ(prompt.asked.size(), static_cast<std::size_t>(c.runs));
    }
}

TEST_F(MainFrameCommandsTest, DeleteAsksAndRemovesTheRowAndItsFiles)
{
    CMainFrame frame(g_options, *settings, &opener);
    frame.SelectRow(0);
    // The path is taken while the row exists; after the deletion there is no profile left to ask.
    const std::string cache = frame.Profiles().At(0).GetDefaultAnalysisCachePath();
    Touch(cache);

    // The refusal comes first, since it must leave row and file in place for the second attempt.
    prompt.answer = PromptAnswer::No;
    frame.Action("actionDeleteProfile")->trigger();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Delete the profile \"Shop\"?");
    EXPECT_EQ(prompt.asked[0].title, "Profiles");
    EXPECT_EQ(prompt.asked[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(frame.Profiles().Count(), 1);
    EXPECT_TRUE(fs::exists(profiles + "1.pfl"));

    prompt.answer = PromptAnswer::Yes;
    frame.Action("actionDeleteProfile")->trigger();
    EXPECT_EQ(frame.Profiles().Count(), 0);
    EXPECT_EQ(frame.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(fs::exists(profiles + "1.pfl"));
    EXPECT_FALSE(fs::exists(cache));
}

// The window deletes the very cache that the analysis of a profile writes,
// also for a name with dots that another profile's name begins like; the
// other profile's cache stays.
TEST_F(MainFrameCommandsTest, DeleteRemovesTheCacheTheAnalysisWritesForDottedNames)
{
    std::remove((profiles + "1.pfl").c_str());
    Touch(profiles + "example.com.pfl", "[Profile]\nName=Com\n");
    Touch(profiles + "example.org.pfl", "[Profile]\nName=Org\n");
    CMainFrame frame(g_options, *settings, &opener);
    ASSERT_EQ(frame.Profiles().Count(), 2);
    std::vector<std::string> caches;
    for (int row = 0; row < 2; ++row) {
        CProfile profile;
        profile.CopyFrom(frame.Profiles().At(row));
        // CopyFrom does not bring the path along, and the cache path is worked out from it.
        profile.Path = frame.Profiles().At(row).Path;
        // The path comes from the analysis side and not from the profile's own default, so the
        // test fails if the two ever disagree about where the cache is.
        caches.push_back(ProfileAnalyzerEnvironment(profile, g_options).GetCachePath());
        Touch(caches.back());
    }
    // Both names share the part before the last dot. If ".com" and ".org" were cut off as
    // extensions, both caches would be named after "example" and one deletion would hit the other.
    ASSERT_NE(caches[0], caches[1]);
    // The row is found by its path, so the test does not depend on the sort order. The other row
    // is then 1 - com, and the stored cache paths keep these indexes after the deletion.
    const int com = frame.Profiles().At(0).Path == profiles + "example.com.pfl" ? 0 : 1;

    frame.SelectRow(com);
    prompt.answer = PromptAnswer::Yes;
    frame.Action("actionDeleteProfile")->trigger();
    ASSERT_EQ(frame.Profiles().Count(), 1);
    EXPECT_FALSE(fs::exists(profiles + "example.com.pfl"));
    EXPECT_FALSE(fs::exists(caches[com])) << caches[com];
    EXPECT_TRUE(fs::exists(caches[1 - com])) << caches[1 - com];
}

TEST_F(MainFrameCommandsTest, CheckForUpdatesOpensTheAddress)
{
    CMainFrame frame(g_options, *settings, &opener);
    frame.Action("actionCheckForUpdates")->trigger();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], CMainFrame::UpdateCheckUrl());
    // A backward search limited to position 0 can only match at the start, so a result of 0 means
    // that the address begins with this text.
    EXPECT_EQ(opener.opened[0].rfind(std::string(kUpdateCheckPage) + "?nvllite=", 0), 0u);
}

TEST_F(MainFrameCommandsTest, BackupAndRestoreReportTheirOutcome)
{
    CMainFrame frame(g_options, *settings, &opener);
    // The window is shown so that its visibility can later tell whether the program was asked to
    // end.
    frame.show();
    const std::string archive = GetAppDataFile("Saved.nvls");
    ASSERT_TRUE(frame.BackupSettingsTo(archive));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Settings backed up successfully");

    // The folder does not exist and is not made for the backup, so the write fails; the message
    // must name the full path.
    EXPECT_FALSE(frame.BackupSettingsTo(GetAppDataFolder("missing/folder") + "x.nvls"));
    EXPECT_EQ(prompt.asked.back().text, "Cannot save setting to file " + GetAppDataFolder("missing/folder") + "x.nvls");

    // Answering No changes nothing.
    Touch(profiles + "2.pfl", "[Profile]\nName=Later\n");
    prompt.answer = PromptAnswer::No;
    frame.RestoreSettingsFrom(archive);
    EXPECT_TRUE(fs::exists(profiles + "2.pfl"));

    // A file that is no archive is refused with its reason.
    Touch(GetAppDataFile("bad.nvls"), "junk");
    prompt.answer = PromptAnswer::Yes;
    frame.RestoreSettingsFrom(GetAppDataFile("bad.nvls"));
    EXPECT_EQ(prompt.asked.back().text, "Cannot restore program settings from file " + GetAppDataFile("bad.nvls") +
                                            "\n\nThe file is corrupted or created with a newer version of the program.");
    EXPECT_TRUE(frame.isVisible());

    // A good archive is restored and the program ends.
    frame.RestoreSettingsFrom(archive);
    EXPECT_EQ(prompt.asked.back().text,
              "Settings restored successfully.\n\nThe program will be closed. Restart it to apply the settings.");
    EXPECT_FALSE(fs::exists(profiles + "2.pfl"));
    EXPECT_TRUE(fs::exists(profiles + "1.pfl"));
    EXPECT_TRUE(fs::exists(CSettingsBackup::GetSafetyArchivePath()));
    EXPECT_FALSE(frame.isVisible());
}

// Runs the action and hands the file dialog it opens to the step, which must
// close it; false when no file dialog came up.
bool WithFileDialog(QAction* action, const std::function<void(QFileDialog*)>& step)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    // The action does not return while its dialog is open, so the timer has to be running before
    // the trigger and does its work inside the dialog's event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || ran)
            return;
        // Set before the step runs, because the step may process events itself and a further
        // timeout must not start it a second time.
        ran = true;
        poll.stop();
        step(dialog);
        // A step that leaves early, as after a failed assertion, would keep the dialog open and
        // the trigger waiting for ever.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    action->trigger();
    return ran;
}

// Resolves symbolic links, so two spellings of one folder compare equal. A path that does not
// exist gives an empty string, so callers pass folders that are there.
std::string Canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath().toStdString();
}

// The settings file dialogs start in the home folder whatever folder the
// program was started from; Restore starts where the last backup went, also
// in a later session, until that folder is gone.
TEST_F(MainFrameCommandsTest, SettingsFileDialogsStartAtHomeAndRestoreWhereTheLastBackupWent)
{
    const std::string home = QDir::homePath().toStdString();
    ASSERT_TRUE(CreateFolderPath(home + "/backups"));
    nvltest::TempDir elsewhere;
    const fs::path started = fs::current_path();
    // The working folder is made different from home; otherwise a dialog that started in the
    // working folder would pass as well.
    fs::current_path(elsewhere.Path());
    // Restores the working folder on every way out, including a failed assertion. It is declared
    // after the temporary folder and so runs before that one is removed.
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{started};

    CMainFrame frame(g_options, *settings, &opener);
    frame.show();
    // A failed assertion inside the step leaves only the lambda, so this flag tells the test
    // whether the typing was completed.
    bool typed = false;
    EXPECT_TRUE(WithFileDialog(frame.Action("actionBackup"), [&](QFileDialog* dialog) {
        EXPECT_EQ(Canonical(dialog->directory().absolutePath()), Canonical(QString::fromStdString(home)));
        // The user types a name below the home folder and presses Enter.
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        QWidget* field = QApplication::focusWidget();
        ASSERT_NE(field, nullptr);
        // The name is relative and is resolved against the folder that the dialog shows, so it
        // ends up as backups/mine.nvls below home.
        QTest::keyClicks(field, QStringLiteral("backups/mine.nvls"));
        QTest::keyClick(field, Qt::Key_Return);
        typed = true;
    }));
    ASSERT_TRUE(typed);
    ASSERT_TRUE(fs::exists(home + "/backups/mine.nvls"));
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "Settings backed up successfully");

    // The lambda returns a value, which rules out the ASSERT macros in its own body; if no dialog
    // appears, the folder stays empty and the comparison fails.
    const auto restoreStartsIn = [](CMainFrame& window) {
        std::string folder;
        EXPECT_TRUE(WithFileDialog(window.Action("actionRestore"), [&](QFileDialog* dialog) {
            folder = Canonical(dialog->directory().absolutePath());
            QTest::keyClick(dialog, Qt::Key_Escape);
        }));
        return folder;
    };
    EXPECT_EQ(restoreStartsIn(frame), Canonical(QString::fromStdString(home + "/backups")));
    // Escape restored nothing and asked nothing more.
    EXPECT_EQ(prompt.asked.back().text, "Settings backed up successfully");

    // A later session remembers it; a folder that is gone gives home again.
    CMainFrame later(g_options, *settings, &opener);
    EXPECT_EQ(restoreStartsIn(later), Canonical(QString::fromStdString(home + "/backups")));
    fs::remove_all(home + "/backups");
    EXPECT_EQ(restoreStartsIn(later), Canonical(QString::fromStdString(home)));

    // A backup that fails leaves the remembered folder as it was.
    EXPECT_TRUE(frame.BackupSettingsTo(elsewhere / "kept.nvls"));
    EXPECT_FALSE(frame.BackupSettingsTo(home + "/missing/x.nvls"));
    EXPECT_EQ(restoreStartsIn(frame), Canonical(QString::fromStdString(elsewhere.Path())));
}

} // namespace

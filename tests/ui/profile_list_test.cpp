// The profile list in step with the .pfl files, in the list logic and in
// the main window, which must not refresh while a modal dialog is open.

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/logic/ProfileList.h"
#include "ui/widgets/MainFrame.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QAction>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <utime.h>

namespace {

// Writes the least that the list needs, a name and a log path, and replaces the whole file, so a
// second call stands for an edit from outside.
void WritePfl(const std::string& path, const std::string& name, const std::string& logs)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "[Profile]\nName=" << name << "\n[Logs]\nSource=0\nFilePath=" << logs << "\n";
}

// Moves the file's time so that its signature changes even within a second.
void Touch(const std::string& path, long seconds)
{
    struct utimbuf times {seconds, seconds};
    ::utime(path.c_str(), &times);
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the content.
std::vector<std::string> Names(const CProfileList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.NameText(i));
    return names;
}

struct ProfileListTest : ::testing::Test {
    nvltest::TempDir dir;
    COptions options{COptions::DeferPreparation{}};
    // Built from the folder declared above it, so the order of the two members matters. The
    // closing slash is needed because file names are appended directly.
    std::string folder = dir / "Profiles/";
    void SetUp() override { CreateFolderPath(folder); }
};

TEST_F(ProfileListTest, RefreshFollowsChangedVanishedAndNewFiles)
{
    WritePfl(folder + "1.pfl", "beta", "/logs/b.log");
    WritePfl(folder + "2.pfl", "Alpha", "/logs/a.log");
    WritePfl(folder + "3.pfl", "gamma", "/logs/c.log");
    CreateFolderPath(folder + "folder.pfl");   // a folder is no profile
    CProfileList list(&options, folder);
    list.Load();
    ASSERT_EQ(Names(list), (std::vector<std::string>{"Alpha", "beta", "gamma"}));   // case-insensitive order
    // Rows are counted in sorted order, not by file number: row 0 is "Alpha" from 2.pfl.
    EXPECT_EQ(list.LogFilesText(0), "/logs/a.log");

    // Nothing changed: nothing to do.
    EXPECT_FALSE(list.Refresh().Changed());

    // Changed (renamed inside the file, so the order changes), vanished, new.
    WritePfl(folder + "1.pfl", "zeta", "/logs/z.log");
    // The new text is exactly as long as the old one, "zeta" for "beta", so the size does not give
    // the change away. Only the file's time does, and two writes in quick succession could share
    // it.
    Touch(folder + "1.pfl", 1000000000);
    std::remove((folder + "3.pfl").c_str());
    WritePfl(folder + "4.PFL", "delta", "/logs/d.log");
    const CProfileList::RefreshResult result = list.Refresh();
    // 1.pfl counts as reloaded, 3.pfl as removed and 4.PFL as added; the untouched 2.pfl is in
    // none of the counts.
    EXPECT_EQ(result.reloaded, 1);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "delta", "zeta"}));
    // The reloaded profile moved from row 1 to row 2 with its new name, and its log path must have
    // moved with it.
    EXPECT_EQ(list.LogFilesText(2), "/logs/z.log");

    // The upper-case file is known by its name on disk: never loaded twice.
    EXPECT_FALSE(list.Refresh().Changed());
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(ProfileListTest, AReloadDropsSettingsTheNewFileLeavesOut)
{
    // Both settings differ from the defaults of a new profile, and the checks after loading make
    // sure they were really read. Otherwise the test would pass without a reload doing anything.
    std::ofstream(folder + "1.pfl") << "[Profile]\nName=Site\n[General]\nDomain=shop.example.net\n[Report]\nShowGeneratedReport=0\n";
    CProfileList list(&options, folder);
    list.Load();
    ASSERT_EQ(list.At(0).Domain, "shop.example.net");
    ASSERT_FALSE(list.At(0).ShowGeneratedReport);
    std::ofstream(folder + "1.pfl", std::ios::trunc) << "[Profile]\nName=Site\n";
    Touch(folder + "1.pfl", 1000000000);
    ASSERT_EQ(list.Refresh().reloaded, 1);
    // A reload has to start from a fresh profile. Reading the shorter file into the old object
    // would keep the earlier domain, because nothing in the file overwrites it.
    EXPECT_EQ(list.At(0).Domain, "www.example.com");   // the default of a new profile
    EXPECT_TRUE(list.At(0).ShowGeneratedReport);
}

TEST_F(ProfileListTest, NoRefreshWhileDisabledNorWithoutFolder)
{
    WritePfl(folder + "1.pfl", "one", "/a");
    CProfileList list(&options, folder);
    list.Load();
    // While disabled, a refresh reports no change even though one file vanished and another
    // appeared. The changes are not lost: the first refresh after enabling finds both.
    list.SetRefreshEnabled(false);
    std::remove((folder + "1.pfl").c_str());
    WritePfl(folder + "2.pfl", "two", "/b");
    EXPECT_FALSE(list.Refresh().Changed());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"one"}));
    list.SetRefreshEnabled(true);
    EXPECT_TRUE(list.Refresh().Changed());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"two"}));

    // This folder is never created. Loading from it must give an empty list, and a refresh must
    // see no change, rather than fail.
    CProfileList none(&options, dir / "missing/");
    none.Load();
    EXPECT_EQ(none.Count(), 0);
    EXPECT_FALSE(none.Refresh().Changed());
}

// The main window over the data folder of the test's XDG_DATA_HOME.
struct MainFrameTest : ::testing::Test {
    nvltest::TempDir config;
    // Declared after the temporary folder so that it is destroyed first, while the folder of its
    // file still exists.
    std::unique_ptr<QSettings> settings;
    std::string profiles;
    void SetUp() override
    {
        uitest::App();
        g_options.PrepareDataFolder();
        profiles = GetAppDataFolder("Profiles");
        CreateFolderPath(profiles);
        // Profiles left in the data folder by other tests would show up as extra rows, so every
        // test starts with none.
        for (const std::string& name : ListMatchingFiles(profiles + "*.pfl"))
            std::remove((profiles + name).c_str());
        settings = std::make_unique<QSettings>(QString::fromStdString(config / "ui.conf"), QSettings::IniFormat);
    }
};

TEST_F(MainFrameTest, CommandsNeedASelectedProfile)
{
    CMainFrame frame(g_options, *settings);
    EXPECT_EQ(frame.List()->topLevelItemCount(), 0);
    EXPECT_EQ(frame.SelectedRow(), -1);
    for (const char* name : {"actionEditProfile", "actionCopyProfile", "actionDeleteProfile", "actionAnalyze"})
        EXPECT_FALSE(frame.Action(name)->isEnabled()) << name;
    EXPECT_TRUE(frame.Action("actionNewProfile")->isEnabled());

    WritePfl(profiles + "1.pfl", "Shop", "/var/log/shop.log");
    // The file appeared after the window was made, so the row can only come from this refresh, and
    // the result must say that something changed.
    ASSERT_TRUE(frame.RefreshProfileList());
    ASSERT_EQ(frame.List()->topLevelItemCount(), 1);
    EXPECT_EQ(frame.List()->topLevelItem(0)->text(0), QStringLiteral("Shop"));
    EXPECT_EQ(frame.List()->topLevelItem(0)->text(1), QStringLiteral("/var/log/shop.log"));
    frame.SelectRow(0);
    for (const char* name : {"actionEditProfile", "actionCopyProfile", "actionDeleteProfile", "actionAnalyze"})
        EXPECT_TRUE(frame.Action(name)->isEnabled()) << name;
    // The icons the program draws read as enabled whatever the desktop's
    // icon theme: they are in colour, their disabled look is grey.
    for (const char* name : {"actionEditProfile", "actionAnalyze"}) {
        const QIcon icon = frame.Action(name)->icon();
        // Gives the share of coloured pixels among the visible ones. With 300 visible pixels of
        // which 60 are coloured it is 0.2, enough for the enabled look and too much for the
        // disabled one.
        const auto colourShare = [&icon](QIcon::Mode mode) {
            const QImage image = icon.pixmap(24, mode).toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque = 0;
            int coloured = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Pixels that are less than half opaque, such as soft edges and background,
                    // say little about the colour and are left out of both counts.
                    if (pixel.alpha() < 128)
                        continue;
                    ++opaque;
                    // Saturation runs from 0 to 255, so a grey pixel, at or near 0, is far below
                    // the limit.
                    coloured += pixel.hsvSaturation() > 100 ? 1 : 0;
                }
            // An icon with nothing visible gives 0 instead of a division by zero, and so fails the
            // check of the enabled look.
            return opaque == 0 ? 0.0 : static_cast<double>(coloured) / opaque;
        };
        EXPECT_GT(colourShare(QIcon::Normal), 0.15) << name;
        EXPECT_LT(colourShare(QIcon::Disabled), 0.05) << name;
    }
}

TEST_F(MainFrameTest, TheListIsNotRefreshedWhileAModalDialogIsOpen)
{
    WritePfl(profiles + "1.pfl", "Shop", "/a");
    CMainFrame frame(g_options, *settings);
    frame.show();
    QApplication::processEvents();

    // Starts as true, so the test also fails if the timer's function never runs.
    bool refreshedWhileModal = true;
    QDialog modal(&frame);
    // The function is queued now but runs only inside the dialog's event loop, which exec starts
    // below. That makes the dialog open and modal at the moment of the refresh.
    QTimer::singleShot(0, &modal, [&] {
        std::remove((profiles + "1.pfl").c_str());
        WritePfl(profiles + "2.pfl", "Blog", "/b");
        refreshedWhileModal = frame.RefreshProfileList();
        // Lets any refresh that was put off to the event loop run while the dialog is still open,
        // so that it would be noticed.
        QApplication::processEvents();
        modal.accept();
    });
    modal.exec();
    EXPECT_FALSE(refreshedWhileModal);
    EXPECT_EQ(frame.List()->topLevelItem(0)->text(0), QStringLiteral("Shop"));

    // The refused refresh must not mark the files as seen: once the dialog is closed, the same
    // call finds the change.
    EXPECT_TRUE(frame.RefreshProfileList());
    ASSERT_EQ(frame.List()->topLevelItemCount(), 1);
    EXPECT_EQ(frame.List()->topLevelItem(0)->text(0), QStringLiteral("Blog"));
}

TEST_F(MainFrameTest, PlacementIsKeptBetweenRuns)
{
    {
        // The inner block ends this window before the next one is made, so the second can take its
        // size only from the settings.
        CMainFrame frame(g_options, *settings);
        frame.RestoreWindowPlacement();   // nothing stored: the default size
        EXPECT_EQ(frame.size(), QSize(770, 550));
        frame.List()->setColumnWidth(0, 222);
        frame.setGeometry(40, 50, 640, 480);
        frame.close();   // saves
    }
    EXPECT_EQ(settings->value("MainWindow/ColumnWidth0").toInt(), 222);
    // The right edge is left plus width: with left at 40 it is 680, not the 679 that
    // QRect::right() would give. Only the difference is checked, so the window may be placed
    // elsewhere.
    EXPECT_EQ(settings->value("MainWindow/Right").toInt() - settings->value("MainWindow/Left").toInt(), 640);
    EXPECT_EQ(settings->value("MainWindow/State").toInt(), 1);
    CMainFrame again(g_options, *settings);
    again.RestoreWindowPlacement();
    EXPECT_EQ(again.size(), QSize(640, 480));
    EXPECT_EQ(again.List()->columnWidth(0), 222);
}

} // namespace

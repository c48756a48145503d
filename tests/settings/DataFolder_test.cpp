/*
 * Checks where the application's data folder lies and how it is filled on the first start. Each
 * test that touches files opens a ScopedDataHome, and the folder functions then resolve to its
 * DataFolder, which does not exist until the code under test or the test itself creates it.
 * COptions copies the shipped files in its constructor or, when deferred, in PrepareDataFolder.
 * Whether Config exists decides if a start counts as the first.
 */
#include <gtest/gtest.h>

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "settings/Options.h"
#include "settings/SettingsTestUtil.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using nvltest::ReadFileBytes;
using nvltest::ScopedDataHome;
using nvltest::WriteFileBytes;

namespace {

// Masks out the file type, so a folder with mode 0700 yields 0700 and not 040700. A failed stat
// gives 0, which fails both mode checks below.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

TEST(DataFolder, FoldersFollowXdgDataHome)
{
    ScopedDataHome home;
    EXPECT_EQ(GetAppDataFolder(""), home.DataFolder());
    EXPECT_EQ(GetAppDataFolder("Config"), home.DataFolder() + "Config/");
    EXPECT_EQ(GetAppDataFile("Schedule.log"), home.DataFolder() + "Schedule.log");
}

TEST(DataFolder, FirstStartFillsAFreshFolderAndNeverOverwrites)
{
    ScopedDataHome home;
    const std::string data = home.DataFolder();
    ASSERT_FALSE(fs::exists(data));

    COptions first;
    EXPECT_TRUE(first.FirstStartCopied);
    EXPECT_TRUE(fs::is_regular_file(data + "Config/Domains.cfg"));
    EXPECT_TRUE(fs::is_regular_file(data + "Template/Report.tpl"));
    for (const char* folder : {"Config", "Languages", "LogCache", "Profiles", "Template"})
        EXPECT_TRUE(fs::is_directory(data + folder)) << folder;
    // Placeholders that keep empty folders in version control are not copied.
    EXPECT_FALSE(fs::exists(data + "Profiles/.keep"));
    EXPECT_EQ(ModeOf(data), 0700u);
    // Only the owner's write bit is required of a copied file, while the folder above must have
    // exactly 0700.
    EXPECT_TRUE(ModeOf(data + "Config/Domains.cfg") & S_IWUSR);
    // The copy is byte for byte.
    EXPECT_EQ(ReadFileBytes(data + "Config/Domains.cfg"),
              ReadFileBytes(GetProgramSubFolder("Config") + "Domains.cfg"));

    // The user's changes survive every later start; a deleted file is not
    // brought back once Config exists.
    ASSERT_TRUE(WriteFileBytes(data + "Config/Domains.cfg", "mine=Mine\n"));
    fs::remove(data + "Template/Report.tpl");
    COptions second;
    EXPECT_FALSE(second.FirstStartCopied);
    second.Load();
    EXPECT_EQ(ReadFileBytes(data + "Config/Domains.cfg"), "mine=Mine\n");
    EXPECT_FALSE(fs::exists(data + "Template/Report.tpl"));
}

TEST(DataFolder, CopyIntoAnExistingFolderKeepsTheUsersFiles)
{
    ScopedDataHome home;
    const std::string data = home.DataFolder();
    // Template exists but Config does not, so this still counts as a first start: the copy adds
    // Config and leaves the existing template alone.
    fs::create_directories(data + "Template");
    ASSERT_TRUE(WriteFileBytes(data + "Template/Report.tpl", "my template"));

    EXPECT_TRUE(CopyShippedDataOnFirstStart());
    EXPECT_EQ(ReadFileBytes(data + "Template/Report.tpl"), "my template");
    EXPECT_TRUE(fs::is_regular_file(data + "Config/Domains.cfg"));
    EXPECT_FALSE(CopyShippedDataOnFirstStart()) << "Config exists now";
}

TEST(DataFolder, DeferredOptionsTouchNoFileUntilPrepared)
{
    ScopedDataHome home;
    // The tag selects the constructor that leaves the disk untouched; the plain constructor used
    // above copies at once.
    COptions options{COptions::DeferPreparation{}};
    EXPECT_FALSE(fs::exists(home.DataFolder()));
    options.PrepareDataFolder();
    EXPECT_TRUE(options.FirstStartCopied);
    EXPECT_TRUE(fs::is_directory(home.DataFolder() + "Config"));
}

TEST(DataFolder, PlainFileNames)
{
    for (const char* good : {"English", "Deutsch", "a.b", "x y", "Espa\xc3\xb1ol"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    // An empty text, a leading dot or either kind of slash disqualifies a name. An inner dot does
    // not, as "a.b" above shows.
    for (const char* bad : {"", ".", "..", ".hidden", "../x", "a/b", "a\\b", "/abs"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

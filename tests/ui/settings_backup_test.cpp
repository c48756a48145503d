/*
 * Checks that a settings backup can be taken and restored, and that a refused or failed restore
 * leaves the data folder as it was. The tests write a small user state, back it up or build an
 * archive by hand with libzip, then compare snapshots of the whole folder from before and after.
 * The archive usually lies inside that same folder, so it must be skipped in a comparison when the
 * test writes it between the two snapshots. Later tests cover the version rules, the safety
 * archive that a restore makes of the current state, and the start folders of the dialogs.
 */
#include "ui/logic/SettingsBackup.h"

#include "foundation/FileUtils.h"
#include "foundation/IniFile.h"
#include "platform/ZipArchive.h"
#include "settings/DataFolder.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kVersion[] = "9.4.0.1";

// Creates missing parent folders and replaces the content of an existing file. The stream closes
// at the end of the statement, so the next line can already read the file.
void WriteFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The folder string ends with a separator, so a relative name can be appended as it is.
std::string Data(const std::string& relative)
{
    return GetAppDataFolder("") + relative;
}

// Every file under the data folder with its content (and mode).
std::map<std::string, std::string> Snapshot(const std::string& skip = std::string())
{
    // A sorted map keyed by relative path makes two snapshots comparable whatever order the
    // directory is walked in.
    std::map<std::string, std::string> files;
    const fs::path root = GetAppDataFolder("");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        // Matches one exact relative path. The default is empty and skips nothing.
        if (relative == skip)
            continue;
        if (entry.is_directory()) {
            // Folders are entered with a trailing slash, so a folder that was left behind or
            // removed makes a difference even when it is empty.
            files[relative + "/"] = "";
            continue;
        }
        std::string content;
        ReadWholeFile(entry.path().string(), content);
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        // The mode is written in decimal before the content: a file with mode 0600 starts with
        // "384:". A changed permission therefore counts as a changed file.
        files[relative] = std::to_string(st.st_mode & 0777) + ":" + content;
    }
    return files;
}

// Gives 0 when the file cannot be examined, which matches none of the modes expected here.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The state a user has: settings, a password key, web-server users, profiles.
void MakeState()
{
    // Only these files are written and nothing is deleted, so files added by an earlier case stay
    // unless the restore removed them.
    WriteFile(Data("Config/Main.cfg"), "[ReportFormat]\r\nReportLanguage=English\r\n");
    WriteFile(Data("Config/IgnoreLists.cfg"), "[Hosts]\r\n1=10.0.0.1\r\n");
    WriteFile(Data("Config/Tables.cfg"), "[Tables]\r\nCount=0\r\n");
    WriteFile(Data("Config/PasswordKey.cfg"), "[Key]\r\nKey=0123456789abcdef\r\n");
    ::chmod(Data("Config/PasswordKey.cfg").c_str(), 0600);
    WriteFile(Data("WebServer/WebServer.cfg"), "[Users]\r\nCount=1\r\n");
    // Numbers 1 and 3 leave a gap, so a test can add 2.pfl as a profile that the backup does not
    // know.
    WriteFile(Data("Profiles/1.pfl"), "[Profile]\r\nName=One\r\n");
    WriteFile(Data("Profiles/3.pfl"), "[Profile]\r\nName=Three\r\n");
}

// Writes an archive with the given entries (name, content) in order.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    // ZIP_TRUNCATE discards what the path held before, so a loop can build each case's archive
    // under the same name.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        // The final 0 keeps ownership of the buffer here. libzip reads it only in zip_close, so
        // the strings in entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_NE(source, nullptr);
        // Once added, the source belongs to the archive. Names are passed on unchanged, and two
        // that differ only in their slashes are different entries to libzip, which the duplicate
        // test relies on.
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, 0), 0) << name;
    }
    // Nothing reaches the disk before this call; the archive file is written here.
    ASSERT_EQ(zip_close(archive), 0);
}

// Builds the content of Info.cfg, from which the version of an archive is read.
std::string Info(const std::string& version)
{
    return "[General]\nProgramVersion=" + version + "\n";
}

class SettingsBackupTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(GetAppDataFolder("")); }
    // Lies inside the data folder, so it appears in a snapshot unless it is skipped.
    std::string ArchivePath() const { return Data("Settings.nvls"); }
    CSettingsBackup backup{kVersion};
};

TEST_F(SettingsBackupTest, ArchiveHoldsInfoFirstThenSettingsAndProfilesAndIsPrivate)
{
    MakeState();
    ASSERT_TRUE(backup.BackupSettings(ArchivePath())) << backup.Error();
    // The archive includes the password key, so it must be as private as that file.
    EXPECT_EQ(ModeOf(ArchivePath()), 0600u);

    ZipArchive archive;
    ASSERT_TRUE(archive.Open(ArchivePath()));
    const std::vector<std::string> expected = {
        "Info.cfg",           "Config\\Main.cfg",       "Config\\IgnoreLists.cfg", "Config\\Tables.cfg",
        "Config\\PasswordKey.cfg", "WebServer\\WebServer.cfg", "Profiles\\1.pfl",         "Profiles\\3.pfl",
    };
    // Comparing the list checks order as well as content: Info.cfg leads, then the settings files,
    // then the profiles by number. The stored names use backslashes, also on systems whose paths
    // use slashes.
    EXPECT_EQ(archive.ListFileMembers(), expected);
    // No temporary file is left beside the archive.
    for (const auto& entry : fs::directory_iterator(GetAppDataFolder("")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SettingsBackupTest, BackupChangeRestoreGivesBackEveryFile)
{
    MakeState();
    // The archive is left out because the backup below creates it after this snapshot.
    const auto before = Snapshot("Settings.nvls");
    ASSERT_TRUE(backup.BackupSettings(ArchivePath())) << backup.Error();

    // Changes of every kind: edited, deleted, added settings and profiles.
    WriteFile(Data("Config/Main.cfg"), "[ReportFormat]\r\nReportLanguage=German\r\n");
    fs::remove(Data("Config/IgnoreLists.cfg"));
    WriteFile(Data("Config/Schedule.cfg"), "[Schedule]\r\nCount=2\r\n");
    WriteFile(Data("Config/PasswordKey.cfg"), "[Key]\r\nKey=ffffffffffffffff\r\n");
    WriteFile(Data("WebServer/WebServer.cfg"), "[Users]\r\nCount=0\r\n");
    WriteFile(Data("Profiles/1.pfl"), "[Profile]\r\nName=Renamed\r\n");
    fs::remove(Data("Profiles/3.pfl"));
    WriteFile(Data("Profiles/2.pfl"), "[Profile]\r\nName=Two\r\n");

    // The second argument is the log-cache folder of this computer, which the restore writes into
    // Main.cfg in place of a path from elsewhere.
    ASSERT_TRUE(backup.RestoreSettings(ArchivePath(), "/var/cache/here/")) << backup.Error();

    auto after = Snapshot("Settings.nvls");
    // Main.cfg holds this computer's log-cache folder besides its own keys.
    CIniFile main(Data("Config/Main.cfg"));
    ASSERT_TRUE(main.ReadFile());
    EXPECT_EQ(main.GetValue("ReportFormat", "ReportLanguage"), "English");
    EXPECT_EQ(main.GetValue("LogCache", "LogCacheDir"), "/var/cache/here/");
    // Main.cfg was checked by its keys above. It gained the cache folder, so its bytes cannot
    // equal the original.
    after.erase("Config/Main.cfg");
    // A restore sets mode 0600 whatever the file had before, so the expected modes are rewritten
    // below. With an old mode of 0644, "420:[Users]..." becomes "384:[Users]...", as 0600 is 384
    // in decimal.
    auto expected = before;
    expected.erase("Config/Main.cfg");
    // Restored files are private to their owner (they hold scrambled passwords).
    for (auto& [name, content] : expected)
        if (!name.empty() && name.back() != '/')
            content = "384" + content.substr(content.find(':'));
    // The comparison works both ways: deleted files must be back, and Schedule.cfg and 2.pfl,
    // which the archive does not hold, must be gone.
    EXPECT_EQ(after, expected);
    EXPECT_EQ(ModeOf(Data("Config/PasswordKey.cfg")), 0600u);
}

TEST_F(SettingsBackupTest, HostileArchiveChangesNothing)
{
    // The version is an acceptable one, so the entry name remains as the reason for refusing.
    const std::string info = Info(kVersion);
    struct Case {
        const char* what;
        std::string name;
    };
    // Both kinds of slash have to count as separators on every system. "Profiles/../../evil.pfl"
    // starts in a known folder and still ends beside the data folder: the first ".." leaves
    // Profiles, the second leaves the root.
    const Case cases[] = {
        {"parent folder with backslashes", "..\\..\\evil.pfl"},
        {"parent folder inside Profiles", "Profiles/../../evil.pfl"},
        {"parent folder as the last part", "Profiles\\.."},
        {"absolute name", "/tmp/evil.pfl"},
        {"absolute name with backslash", "\\Config\\Main.cfg"},
        {"drive letter", "C:\\Config\\Main.cfg"},
        {"current folder part", "Profiles\\.\\9.pfl"},
        {"empty part", "Config\\\\Main.cfg"},
        {"empty name", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeState();
        // A good entry comes first: nothing of it may land either.
        MakeArchive(ArchivePath(), {{"Info.cfg", info},
                                    {"Config\\Main.cfg", "[Evil]\r\nX=1\r\n"},
                                    {"Profiles\\7.pfl", "[Profile]\r\nName=Planted\r\n"},
                                    {c.name, "[Profile]\r\nName=Evil\r\n"}});
        // Taken after the archive is written, so the archive is part of both snapshots and must
        // stay unchanged too.
        const auto before = Snapshot();
        EXPECT_FALSE(backup.RestoreSettings(ArchivePath(), "/cache/")) << c.name;
        EXPECT_NE(backup.Error().find("unsafe entry name"), std::string::npos) << backup.Error();
        EXPECT_EQ(Snapshot(), before);
        // The snapshot sees only what lies inside the data folder, so the place outside it is
        // looked at separately.
        EXPECT_FALSE(fs::exists(GetAppDataFolder("").append("../evil.pfl")));
    }
}

TEST_F(SettingsBackupTest, OversizedOrDuplicateEntryChangesNothing)
{
    // A small limit keeps the test archives small. One case goes far beyond it, while the settings
    // file with 1001 bytes is over by a single byte.
    backup.SetMaxEntrySize(1000);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* error;
    };
    const Case cases[] = {
        {"huge profile", {{"Info.cfg", Info(kVersion)}, {"Profiles\\5.pfl", std::string(5000, 'x')}}, "too large"},
        {"huge settings file", {{"Info.cfg", Info(kVersion)}, {"Config/Main.cfg", std::string(1001, 'y')}},
         "too large"},
        {"one file twice",
         {{"Info.cfg", Info(kVersion)}, {"Profiles\\5.pfl", "[Profile]\r\n"}, {"Profiles/5.pfl", "[Other]\r\n"}},
         "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeState();
        MakeArchive(ArchivePath(), c.entries);
        const auto before = Snapshot();
        EXPECT_FALSE(backup.RestoreSettings(ArchivePath(), "/cache/"));
        // The text has to name the cause, so a refusal for some other reason does not pass.
        EXPECT_NE(backup.Error().find(c.error), std::string::npos) << backup.Error();
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(SettingsBackupTest, FailureHalfwayPutsEveryFileBack)
{
    MakeState();
    ASSERT_TRUE(backup.BackupSettings(ArchivePath()));
    // The current state now differs from the archive. Without that, a restore that was not undone
    // would look the same as one that was.
    WriteFile(Data("Config/Main.cfg"), "[Changed]\r\n");
    WriteFile(Data("Profiles/2.pfl"), "[Profile]\r\nName=Two\r\n");
    // The web-server folder cannot be made: the Config files are already
    // replaced when the restore reaches it.
    fs::remove_all(Data("WebServer"));
    WriteFile(Data("WebServer"), "not a folder");
    // Includes the file standing in for the WebServer folder, so undoing the restore must bring
    // back this altered state and not the archived one.
    const auto before = Snapshot();
    EXPECT_FALSE(backup.RestoreSettings(ArchivePath(), "/cache/"));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SettingsBackupTest, VersionDecidesWhetherAnArchiveIsRestorable)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        bool restorable;
    };
    const Case cases[] = {
        {"same version", {{"Info.cfg", Info("9.4.0.1")}}, true},
        {"older version", {{"Info.cfg", Info("9.3.255.0")}}, true},
        {"newer version", {{"Info.cfg", Info("9.4.0.2")}}, false},
        {"two-part version counts as 0.0.0.0", {{"Info.cfg", Info("9.3")}}, true},
        {"no version value", {{"Info.cfg", "[General]\n"}}, true},
        {"no Info.cfg", {{"Config\\Main.cfg", "[X]\n"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeArchive(ArchivePath(), c.entries);
        EXPECT_EQ(backup.GetBackupVersion(ArchivePath()), c.restorable);
    }
    // A file that is no archive and a path that does not exist both give a plain false.
    WriteFile(ArchivePath(), "not a zip archive");
    EXPECT_FALSE(backup.GetBackupVersion(ArchivePath()));
    EXPECT_FALSE(backup.GetBackupVersion(Data("missing.nvls")));
}

TEST(SettingsBackupVersion, VersionNumbers)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"9.4.0.1", 0x09040001u}, {"255.255.255.255", 0xFFFFFFFFu}, {"9.3", 0u},     {"9.4.0.256", 0u},
        {"9.4.0.1x", 0u},         {"", 0u},                         {"1..2.3", 0u}, {"0001.2.3.4", 0u},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CSettingsBackup::VersionNumber(text), value) << text;
}

TEST_F(SettingsBackupTest, RestoringTheSafetyArchiveItselfWorks)
{
    const std::string safety = CSettingsBackup::GetSafetyArchivePath();
    // State A was saved to the safety archive by an earlier restore.
    MakeState();
    ASSERT_TRUE(backup.BackupSettings(safety));

    // State B, then the user restores the safety archive.
    WriteFile(Data("Profiles/1.pfl"), "[Profile]\r\nName=B\r\n");
    fs::remove(Data("Profiles/3.pfl"));
    fs::remove(Data("Config/Main.cfg"));
    // The archive being read is also the file that receives the current state. State A must
    // therefore be taken from it before state B replaces it, or the restore would bring back B.
    ASSERT_EQ(backup.RestoreWithSafetyArchive(safety, "/cache/"), CSettingsBackup::RestoreOutcome::Restored)
        << backup.Error();
    std::string one;
    ReadWholeFile(Data("Profiles/1.pfl"), one);
    EXPECT_EQ(one, "[Profile]\r\nName=One\r\n");
    EXPECT_TRUE(fs::exists(Data("Profiles/3.pfl")));
    EXPECT_TRUE(fs::exists(Data("Config/Main.cfg")));

    // The safety archive now holds state B: restoring it again brings B back.
    ASSERT_EQ(backup.RestoreWithSafetyArchive(safety, "/cache/"), CSettingsBackup::RestoreOutcome::Restored);
    EXPECT_FALSE(fs::exists(Data("Profiles/3.pfl")));
    // State B had no Main.cfg, and the cache folder passed in does not bring one into being.
    EXPECT_FALSE(fs::exists(Data("Config/Main.cfg")));
    ReadWholeFile(Data("Profiles/1.pfl"), one);
    EXPECT_EQ(one, "[Profile]\r\nName=B\r\n");
}

TEST_F(SettingsBackupTest, RestoreCommandOutcomes)
{
    MakeState();
    const std::string safety = CSettingsBackup::GetSafetyArchivePath();
    // Not a real archive, only a recognisable text: the snapshots would show it if a refused or
    // failed restore replaced it.
    WriteFile(safety, "earlier safety archive");

    // A newer archive is refused before anything is written.
    MakeArchive(ArchivePath(), {{"Info.cfg", Info("10.0.0.0")}});
    auto before = Snapshot();
    // Differs from a failed restore, so the caller can tell the user that the archive is too new.
    EXPECT_EQ(backup.RestoreWithSafetyArchive(ArchivePath(), "/c/"), CSettingsBackup::RestoreOutcome::NotRestorable);
    EXPECT_EQ(Snapshot(), before);

    // A hostile archive fails; the earlier safety archive stays as it was.
    MakeArchive(ArchivePath(), {{"Info.cfg", Info(kVersion)}, {"../x.pfl", "x"}});
    before = Snapshot();
    EXPECT_EQ(backup.RestoreWithSafetyArchive(ArchivePath(), "/c/"), CSettingsBackup::RestoreOutcome::RestoreFailed);
    // The entry name is found out only during the restore itself, and even then the earlier safety
    // archive must be in place at the end.
    EXPECT_EQ(Snapshot(), before);

    // The safety archive cannot be written (its name is taken by a folder):
    // nothing changes.
    fs::remove(safety);
    // The folder is given a child because an empty one could simply be removed to make room.
    fs::create_directories(safety + "/x");
    // This archive is acceptable, so the safety copy is the only step that can fail. Going on
    // without it would leave the user no way back.
    MakeArchive(ArchivePath(), {{"Info.cfg", Info(kVersion)}});
    before = Snapshot();
    EXPECT_EQ(backup.RestoreWithSafetyArchive(ArchivePath(), "/c/"),
              CSettingsBackup::RestoreOutcome::SafetyArchiveFailed);
    EXPECT_EQ(Snapshot(), before);
}

TEST(SettingsBackupDialogs, StartFolders)
{
    // A folder that really exists, since the start folder is used only if it is still there.
    nvltest::TempDir last;
    const std::string home = "/home/someone";
    struct Case {
        bool restore;
        std::string lastFolder;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {false, last.Path(), home},          // Backup always opens at home
        {true, last.Path(), last.Path()},
        {true, "", home},                    // no backup made yet
        {true, last / "gone", home},         // the folder was removed
        {true, "relative/folder", home},     // never the working folder's
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsDialogStartFolder(c.restore, c.lastFolder, home), c.expected)
            << c.restore << " '" << c.lastFolder << "'";

    EXPECT_EQ(BackupFolderOf("/home/someone/backups/a.nvls"), "/home/someone/backups");
    EXPECT_EQ(BackupFolderOf("/a.nvls"), "/");
    // A bare name has no folder and gives an empty string, which SettingsDialogStartFolder above
    // answers with the home folder. The root is kept as "/" so that it is not mistaken for that
    // case.
    EXPECT_EQ(BackupFolderOf("a.nvls"), "");
}

} // namespace

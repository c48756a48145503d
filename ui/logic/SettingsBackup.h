#pragma once

// Backup and restore of the program's settings and profiles as one settings
// archive (a ZIP file, extension .nvls).
//
// The archive holds "Info.cfg" (the program version that wrote it), the
// settings files of Config and WebServer, the password key file and every
// Profiles/*.pfl file. Entry names are the sub-folder, a backslash and the
// file name ("Config\Main.cfg"); a restore accepts '/' as well.
//
// Writing never leaves a half-made archive: the archive is written under a
// temporary name (mode 0600, it holds scrambled passwords) and renamed into
// place. A restore checks every entry first, extracts into a staging folder
// of the data folder and only then moves the files into place; any failure
// moves every file back, so the data folder is either wholly restored or
// left exactly as it was.

#include <cstdint>
#include <string>
#include <vector>

// One settings file that a backup carries: its sub-folder and file name.
struct SettingsFileName {
    const char* folder;
    const char* name;
    // Holds secrets: kept readable by its owner only.
    bool ownerOnly;
};

// The settings files of the archive in the order they are written.
const std::vector<SettingsFileName>& GetBackupSettingsFiles();

// An archive written under a temporary name beside its final path, to be
// renamed into place later (or discarded when it is destroyed unpublished).
class CPendingArchive {
public:
    CPendingArchive() = default;
    ~CPendingArchive();
    CPendingArchive(const CPendingArchive&) = delete;
    CPendingArchive& operator=(const CPendingArchive&) = delete;

    // Writes the archive of the current settings under a temporary name;
    // the version as for CSettingsBackup.
    bool Write(const std::string& path, const std::string& programVersion = std::string());
    // Renames the written archive over its final path.
    bool Publish();
    void Discard();

    const std::string& TempPath() const { return m_tempPath; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_path;
    std::string m_tempPath;
    std::string m_error;
};

class CSettingsBackup {
public:
    // Largest entry a restore accepts by default (settings files are small).
    static constexpr int64_t kMaxEntrySize = 64ll * 1024 * 1024;
    // Most entries a restore accepts.
    static constexpr int64_t kMaxEntries = 100000;

    // The program version written into and compared with "Info.cfg"; empty
    // takes the build's file version.
    explicit CSettingsBackup(std::string programVersion = std::string());

    // Writes a new archive of the current settings at the path, replacing an
    // existing file only when the whole archive was written.
    bool BackupSettings(const std::string& archivePath);
    // The archive's bytes, built in memory.
    bool BuildArchive(std::string& bytes);

    // True when the archive can be read and was written by this version of
    // the program or an older one.
    bool GetBackupVersion(const std::string& archivePath);

    // Puts the archive's settings and profiles into the data folder. The
    // restored Main.cfg keeps the log-cache folder given here. False (with
    // Error()) when anything fails; the data folder is then unchanged.
    bool RestoreSettings(const std::string& archivePath, const std::string& logCacheFolder);

    // Compares dotted four-number versions (0-255 each); a text that is not
    // of that form counts as 0.0.0.0.
    static uint32_t VersionNumber(const std::string& text);

    // What a stored entry name means: the sub-folder and plain file name of
    // a file to restore, or nothing (an entry a restore ignores). False for
    // a name no restore may accept: empty, absolute, with a drive or a ".."
    // or "." part, or with an empty part.
    static bool ParseEntryName(const std::string& stored, std::string& folder, std::string& name);

    // The restore command as a whole: checks the archive's version, writes
    // the current state to the safety archive "BeforeRestore.nvls" of the
    // data folder under a temporary name, restores, and renames the safety
    // archive into place only after a successful restore, so that restoring
    // the safety archive itself reads it before it is replaced.
    enum class RestoreOutcome { Restored, NotRestorable, SafetyArchiveFailed, RestoreFailed };
    RestoreOutcome RestoreWithSafetyArchive(const std::string& archivePath, const std::string& logCacheFolder);
    static std::string GetSafetyArchivePath();

    void SetMaxEntrySize(int64_t bytes) { m_maxEntrySize = bytes; }

    const std::string& Error() const { return m_error; }

private:
    bool Fail(std::string error);

    std::string m_version;
    int64_t m_maxEntrySize = kMaxEntrySize;
    std::string m_error;
};

// Where the Backup and Restore file dialogs open: the user's home folder
// (never the folder the program happened to be started from); Restore opens
// in the folder the last backup went to while that folder still exists.
std::string SettingsDialogStartFolder(bool restore, const std::string& lastBackupFolder, const std::string& home);
// The folder of an archive path, to be remembered after a backup: the path
// up to its last '/', without it (the root stays "/"); empty when there is
// no folder part.
std::string BackupFolderOf(const std::string& archivePath);

/*
 * Packs the settings files and profiles into a zip archive and puts them back from one. A backup
 * is built in memory, written to a temporary file beside its target and renamed into place by
 * CPendingArchive, so a failed run leaves an existing archive as it was. A restore checks the
 * entry names, extracts into a staging folder and then swaps files by renaming, recording each
 * move so that it can be undone. RestoreWithSafetyArchive joins both: version check, pending
 * archive of the current settings, restore, publish. One list of settings files serves as the
 * content of a backup and as the filter of a restore.
 */
#include "ui/logic/SettingsBackup.h"

#include "foundation/FileUtils.h"
#include "foundation/IniFile.h"
#include "foundation/Scramble.h"
#include "foundation/SystemInfo.h"
#include "foundation/TextUtils.h"
#include "platform/ZipArchive.h"
#include "settings/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

namespace {

constexpr char kInfoEntry[] = "Info.cfg";
constexpr char kProfilesFolder[] = "Profiles";

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// write may take fewer bytes than asked, so the loop goes on from the count already done: if 4096
// of 10000 bytes are taken, the next call gets 5904. A call interrupted by a signal is repeated.
// On failure errno still holds the cause for the caller.
bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a new file (mode 0600, never through a link) beside path under a
// unique temporary name and writes the bytes into it.
bool WriteTempBeside(const std::string& path, const std::string& bytes, std::string& tempPath,
                     std::string& error)
{
    std::string pattern = path + ".tmp-XXXXXX";
    // mkostemp replaces the six X characters in place, so pattern holds the real name afterwards.
    // Lying in the same folder as path, the file can later be put in place by a single rename.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    // The chain stops at the first failure, so errno belongs to that step. fsync makes sure the
    // data has reached the disk before the file is given its final name.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close and unlink can change errno, so the first cause is kept; an error from close counts
    // only when nothing failed earlier.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(pattern.c_str());
        error = ErrnoText(saved);
        return false;
    }
    // Set only on success. A failed call has removed its own file and leaves the caller nothing to
    // delete.
    tempPath = pattern;
    return true;
}

// Writes bytes into a new file with mode 0600; the path must not exist.
bool WriteNewFile(const std::string& path, const std::string& bytes)
{
    // O_EXCL makes the call fail on a name that exists, even as a link. A file half written by a
    // failure stays behind; the restore uses this in its staging folder, which is removed as a
    // whole.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool ReadRegularFile(const std::string& path, std::string& bytes)
{
    struct stat st {};
    // A link planted in the data folder is not followed into the archive.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ReadWholeFile(path, bytes);
}

// lstat describes a link itself, so a link to a plain file gives false.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// More than four characters are needed, so ".pfl" alone is no profile, while "a.PFL" is. Backup
// and restore both use this test and so agree on what a profile is.
bool EndsWithPfl(const std::string& name)
{
    return name.size() > 4 && EqualsNoCaseAscii(std::string_view(name).substr(name.size() - 4), ".pfl");
}

// The plain .pfl files of the profiles folder in the folder's order.
std::vector<std::string> ListProfileFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const FolderEntry& entry : ListFolder(folder))
        if (!entry.isFolder && !entry.isLink && EndsWithPfl(entry.name) && IsRegularFile(folder + entry.name))
            names.push_back(entry.name);
    return names;
}

// zip_discard drops the archive without writing it, as the early returns need. After a successful
// zip_close the pointer must be released instead.
struct ZipDeleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
// Gives back one reference; the source itself goes away with the last one.
struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// One move of a restore, undone in reverse order on failure.
struct Move {
    std::string from;
    std::string to;
};

} // namespace

// The order is that of the archive entries and of the swap in a restore. A new folder named here
// must also be created in the staging area of RestoreSettings, or its files could not be
// extracted.
const std::vector<SettingsFileName>& GetBackupSettingsFiles()
{
    static const std::vector<SettingsFileName> files = {
        {"Config", "Main.cfg", false},
        {"Config", "IgnoreLists.cfg", false},
        {"Config", "Tables.cfg", false},
        {"Config", "CustomTables.cfg", false},
        {"Config", "InstalledTables.cfg", false},
        {"Config", "Schedule.cfg", false},
        // The key of the scrambled passwords: without it the restored
        // profiles and web-server users could not read their passwords.
        {"Config", kPasswordScrambleKeyFileName, true},
        {"WebServer", "WebServer.cfg", true},
    };
    return files;
}

// ---------------------------------------------------------------- pending archive

CPendingArchive::~CPendingArchive()
{
    Discard();
}

// Leaves the finished archive under a temporary name; the file at path changes only in Publish. An
// earlier pending archive is removed first, so one object holds at most one.
bool CPendingArchive::Write(const std::string& path, const std::string& programVersion)
{
    Discard();
    m_path = path;
    struct stat st {};
    // A folder at the name could never be replaced by the finished archive.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_error = ErrnoText(EISDIR);
        return false;
    }
    std::string bytes;
    CSettingsBackup backup(programVersion);
    if (!backup.BuildArchive(bytes)) {
        m_error = backup.Error();
        return false;
    }
    return WriteTempBeside(path, bytes, m_tempPath, m_error);
}

// Returns false without a new message when nothing is pending. rename replaces an existing file in
// one step. If it fails, m_tempPath is kept so that the destructor still deletes the temporary
// file.
bool CPendingArchive::Publish()
{
    if (m_tempPath.empty())
        return false;
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        m_error = ErrnoText(errno);
        return false;
    }
    m_tempPath.clear();
    return true;
}

// Can be called repeatedly. After a successful Publish the name is empty, so the destructor leaves
// the published archive alone.
void CPendingArchive::Discard()
{
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

// ---------------------------------------------------------------- backup

CSettingsBackup::CSettingsBackup(std::string programVersion)
    : m_version(programVersion.empty() ? GetProgramVersion(true) : std::move(programVersion))
{
}

// Returns false so that a failing step can record its message and leave in one statement.
bool CSettingsBackup::Fail(std::string error)
{
    m_error = std::move(error);
    return false;
}

// Writes the version entry first, then the settings files, then the profiles. The caller's bytes
// are assigned only after the archive has been closed, so an earlier failure leaves them
// unchanged.
bool CSettingsBackup::BuildArchive(std::string& bytes)
{
    zip_error_t zerror;
    zip_error_init(&zerror);
    std::unique_ptr<zip_source_t, SourceDeleter> memory(zip_source_buffer_create(nullptr, 0, 0, &zerror));
    if (!memory) {
        zip_error_fini(&zerror);
        return Fail("Cannot create the archive in memory");
    }
    // On success the archive takes over the source; on failure it stays with the caller, and
    // memory frees it.
    std::unique_ptr<zip_t, ZipDeleter> archive(zip_open_from_source(memory.get(), ZIP_TRUNCATE, &zerror));
    if (!archive) {
        const std::string text = zip_error_strerror(&zerror);
        zip_error_fini(&zerror);
        return Fail(text);
    }
    zip_error_fini(&zerror);
    // The archive would free the source on close; the bytes are read after it.
    zip_source_keep(memory.get());

    // Contents stay alive until the archive is closed.
    std::deque<std::string> contents;
    // libzip keeps the pointer to the data instead of copying it. A deque does not move its
    // elements when one is appended, so the pointers of earlier entries stay valid.
    auto add = [&](const std::string& name, std::string data) {
        contents.push_back(std::move(data));
        zip_source_t* source = zip_source_buffer(archive.get(), contents.back().data(), contents.back().size(), 0);
        if (!source)
            return false;
        if (zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds.
            zip_source_free(source);
            return false;
        }
        return true;
    };

    CIniFile info;
    info.SetValue("General", "ProgramVersion", m_version);
    if (!add(kInfoEntry, info.WriteText()))
        return Fail(zip_strerror(archive.get()));

    for (const SettingsFileName& file : GetBackupSettingsFiles()) {
        const std::string source = GetAppDataFolder(file.folder) + file.name;
        // A settings file that does not exist is skipped, but one that exists and cannot be read
        // ends the backup.
        if (!FileExists(source))
            continue;
        std::string data;
        if (!ReadRegularFile(source, data))
            return Fail("Cannot read the file " + source);
        // The separator is a backslash; ParseEntryName turns it into a slash on reading.
        if (!add(std::string(file.folder) + "\\" + file.name, std::move(data)))
            return Fail(zip_strerror(archive.get()));
    }
    const std::string profiles = GetAppDataFolder(kProfilesFolder);
    for (const std::string& name : ListProfileFiles(profiles)) {
        std::string data;
        if (!ReadRegularFile(profiles + name, data))
            return Fail("Cannot read the file " + profiles + name);
        if (!add(std::string(kProfilesFolder) + "\\" + name, std::move(data)))
            return Fail(zip_strerror(archive.get()));
    }

    // The entries are read and compressed here. On failure the archive stays open, so its message
    // can be fetched and the deleter discards it. On success it is already freed, hence the
    // release below.
    if (zip_close(archive.get()) != 0)
        return Fail(zip_strerror(archive.get()));
    archive.release();

    zip_stat_t st;
    zip_stat_init(&st);
    // st.size has a meaning only when its flag is set in st.valid.
    if (zip_source_stat(memory.get(), &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
        zip_source_open(memory.get()) != 0)
        return Fail("Cannot read the archive from memory");
    bytes.assign(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t read = zip_source_read(memory.get(), bytes.data(), st.size);
    zip_source_close(memory.get());
    // A short read is a failure too, since the rest of the buffer would stay zero.
    if (read < 0 || static_cast<zip_uint64_t>(read) != st.size)
        return Fail("Cannot read the archive from memory");
    return true;
}

// pending deletes its temporary file when it goes out of scope, so neither failure needs a cleanup
// here.
bool CSettingsBackup::BackupSettings(const std::string& archivePath)
{
    CPendingArchive pending;
    if (!pending.Write(archivePath, m_version) || !pending.Publish())
        return Fail(pending.Error());
    return true;
}

// ---------------------------------------------------------------- version

uint32_t CSettingsBackup::VersionNumber(const std::string& text)
{
    uint32_t value = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return 0;
            ++pos;
        }
        const std::size_t start = pos;
        uint32_t number = 0;
        // At most three digits are read, which keeps number below 1000. A fourth digit then stands
        // where a dot or the end is required.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            number = number * 10 + static_cast<uint32_t>(text[pos++] - '0');
        if (pos == start || number > 255)
            return 0;
        value = (value << 8) | number;
    }
    return pos == text.size() ? value : 0;
}

// An archive passes when its version is not above m_version. A version text that cannot be parsed
// counts as 0, the lowest, and passes; an archive without the info entry does not.
bool CSettingsBackup::GetBackupVersion(const std::string& archivePath)
{
    ZipArchive archive;
    if (!archive.Open(archivePath))
        return Fail(archive.LastError());
    const int64_t index = archive.FindFileMember(kInfoEntry);
    if (index < 0 || !archive.OpenMember(index))
        return Fail("The archive holds no program version");
    // At most 16383 bytes are taken and text beyond them is ignored. The loop copes with reads
    // that return less than asked.
    std::string text(16383, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const int64_t n = archive.ReadMember(text.data() + filled, text.size() - filled);
        if (n < 0)
            return Fail("The archive is damaged");
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    text.resize(filled);
    CIniFile info;
    info.ReadText(std::string_view(text));
    const uint32_t version = VersionNumber(info.GetValue("General", "ProgramVersion", "0.0.0.0"));
    if (version > VersionNumber(m_version))
        return Fail("The archive was made by a newer version of the program");
    return true;
}

// ---------------------------------------------------------------- restore

bool CSettingsBackup::ParseEntryName(const std::string& stored, std::string& folder, std::string& name)
{
    // There are three results: false for a refused name, true with folder and name for exactly two
    // parts, and true with both empty for another depth. "Config\Main.cfg" gives "Config" and
    // "Main.cfg", "a/b/c" gives empty strings, and "../Main.cfg" is refused.
    folder.clear();
    name.clear();
    // A zero byte would end the name early in C calls, so the name checked and the name used could
    // differ.
    if (stored.empty() || stored.find('\0') != std::string::npos)
        return false;
    std::string path = stored;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Absolute names and drive letters ("C:") are refused.
    if (path.front() == '/' || path.find(':') != std::string::npos)
        return false;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // A folder entry ends in a separator: its last part is empty.
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    // Runs after the trailing empty part is dropped, so "Profiles/" passes while
    // "Config//Main.cfg" fails.
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..")
            return false;
    if (parts.size() == 2) {
        folder = parts[0];
        name = parts[1];
    }
    return true;
}

// Works in three stages: choose entries, extract them into staging, swap by renaming. The live
// files are untouched until the swap, so errors before it have nothing to undo.
bool CSettingsBackup::RestoreSettings(const std::string& archivePath, const std::string& logCacheFolder)
{
    m_error.clear();
    ZipArchive archive;
    if (!archive.Open(archivePath))
        return Fail(archive.LastError());
    const int64_t count = archive.EntryCount();
    if (count > kMaxEntries)
        return Fail("The archive has too many entries");

    // Which entries are restored where; every name is checked before any
    // file is touched.
    struct Pick {
        int64_t index;
        std::string folder;
        std::string name;
    };
    std::vector<Pick> picks;
    std::set<std::string> targets;
    for (int64_t index = 0; index < count; ++index) {
        const std::string stored = archive.EntryName(index);
        std::string folder, name;
        if (!ParseEntryName(stored, folder, name))
            return Fail("The archive holds an unsafe entry name \"" + stored + "\"");
        // Folders and names of another depth are skipped, not refused; Info.cfg passes by here.
        if (archive.IsFolder(index) || folder.empty())
            continue;
        bool wanted = false;
        for (const SettingsFileName& file : GetBackupSettingsFiles())
            if (folder == file.folder && name == file.name)
                wanted = true;
        if (folder == kProfilesFolder && EndsWithPfl(name))
            wanted = true;
        if (!wanted)
            continue;
        const int64_t size = archive.EntrySize(index);
        // Testing the declared size refuses an oversized entry before anything is extracted.
        if (size < 0 || size > m_maxEntrySize)
            return Fail("The archive entry \"" + stored + "\" is too large");
        // insert reports false for a target already present. "Config\Main.cfg" and
        // "Config/Main.cfg" are two spellings of one target and count as a repeat.
        if (!targets.insert(folder + "/" + name).second)
            return Fail("The archive holds \"" + stored + "\" twice");
        picks.push_back({index, folder, name});
    }

    const std::string dataFolder = GetAppDataFolder("");
    if (!CreateFolderPath(dataFolder, 0700))
        return Fail("Cannot create the data folder " + dataFolder);
    // rename works only within one file system, so staging lies inside the data folder and not in
    // the system's temporary folder.
    std::string staging = dataFolder + ".restore-XXXXXX";
    if (::mkdtemp(staging.data()) == nullptr)
        return Fail("Cannot create a staging folder in " + dataFolder + ": " + ErrnoText(errno));
    // Removes staging on every return from here on. After a success that includes the replaced
    // files under old; on a failure rollback has to run first, because it takes them back out of
    // there.
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{staging};
    const std::string fresh = staging + "/new/";
    const std::string previous = staging + "/old/";
    for (const char* sub : {"Config", "WebServer", kProfilesFolder}) {
        if (!CreateFolderPath(fresh + sub, 0700) || !CreateFolderPath(previous + sub, 0700))
            return Fail("Cannot create a staging folder in " + dataFolder);
    }

    // Extract into the staging folder.
    for (const Pick& pick : picks) {
        if (!archive.OpenMember(pick.index))
            return Fail("Cannot read \"" + archive.EntryName(pick.index) + "\" of the archive");
        std::string data;
        char buffer[65536];
        while (true) {
            const int64_t n = archive.ReadMember(buffer, sizeof buffer);
            if (n < 0) {
                archive.CloseMember();
                return Fail("The archive entry \"" + archive.EntryName(pick.index) + "\" is damaged");
            }
            if (n == 0)
                break;
            // The stored size may lie; the data itself is bounded too.
            if (static_cast<int64_t>(data.size()) + n > m_maxEntrySize) {
                archive.CloseMember();
                return Fail("The archive entry \"" + archive.EntryName(pick.index) + "\" is too large");
            }
            data.append(buffer, static_cast<std::size_t>(n));
        }
        if (!archive.CloseMember())
            return Fail("The archive entry \"" + archive.EntryName(pick.index) + "\" is damaged");
        const std::string target = fresh + pick.folder + "/" + pick.name;
        if (!WriteNewFile(target, data))
            return Fail("Cannot write " + target + ": " + ErrnoText(errno));
        // The restored settings keep this computer's log-cache folder.
        if (pick.folder == "Config" && pick.name == "Main.cfg") {
            // Edited while still in staging, so the live folder receives a file that is already
            // adjusted.
            CIniFile main(target);
            main.ReadFile();
            main.SetValue("LogCache", "LogCacheDir", logCacheFolder);
            if (!main.WriteFile())
                return Fail("Cannot write " + target + ": " + main.GetFileError());
        }
    }
    archive.Close();

    // Move the current files aside and the restored ones into place; any
    // failure undoes every move made so far.
    std::vector<Move> done;
    // A rename is recorded only after it succeeded, so rollback touches just the moves that took
    // place.
    auto move = [&done](const std::string& from, const std::string& to) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return false;
        done.push_back({from, to});
        return true;
    };
    auto rollback = [&done] {
        // A replaced file went from live to old, then its successor from new to live. Backwards,
        // the successor leaves live before the old file returns. In forward order the old file
        // would overwrite the successor and then be moved to new.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            ::rename(it->to.c_str(), it->from.c_str());
        done.clear();
    };

    std::vector<std::pair<std::string, std::string>> files;  // folder, name
    for (const SettingsFileName& file : GetBackupSettingsFiles())
        files.emplace_back(file.folder, file.name);
    // Joins the profiles present now with those of the archive. With A and B present and B and C
    // archived, the loop below moves A aside for good, replaces B and adds C.
    std::set<std::string> profileNames;
    for (const std::string& name : ListProfileFiles(GetAppDataFolder(kProfilesFolder)))
        profileNames.insert(name);
    for (const Pick& pick : picks)
        if (pick.folder == kProfilesFolder)
            profileNames.insert(pick.name);
    for (const std::string& name : profileNames)
        files.emplace_back(kProfilesFolder, name);

    for (const auto& [folder, name] : files) {
        const std::string live = GetAppDataFolder(folder) + name;
        if (!CreateFolderPath(GetAppDataFolder(folder), 0700)) {
            rollback();
            return Fail("Cannot create the folder " + GetAppDataFolder(folder));
        }
        struct stat st {};
        // lstat also finds a link, which is then moved aside itself. A missing live file needs no
        // move.
        if (::lstat(live.c_str(), &st) == 0 && !move(live, previous + folder + "/" + name)) {
            // rollback renames files and may change errno, so the text is made first.
            const std::string cause = ErrnoText(errno);
            rollback();
            return Fail("Cannot replace " + live + ": " + cause);
        }
        const std::string restored = fresh + folder + "/" + name;
        // A name the archive did not hold has no file here; its live place then stays empty, so
        // the result matches the archive.
        if (IsRegularFile(restored) && !move(restored, live)) {
            const std::string cause = ErrnoText(errno);
            rollback();
            return Fail("Cannot restore " + live + ": " + cause);
        }
    }
    return true;
}

// The name is fixed, so a newly published safety archive replaces the previous one.
std::string CSettingsBackup::GetSafetyArchivePath()
{
    return GetAppDataFile("BeforeRestore.nvls");
}

// The pending archive must be written before the restore changes anything and published after it:
// archivePath may be the earlier safety archive itself, which thus stays readable. The outcome
// tells where the run stopped.
CSettingsBackup::RestoreOutcome CSettingsBackup::RestoreWithSafetyArchive(const std::string& archivePath,
                                                                          const std::string& logCacheFolder)
{
    if (!GetBackupVersion(archivePath))
        return RestoreOutcome::NotRestorable;
    CPendingArchive safety;
    // The result is not tested, because the Write below fails and reports the cause when it cannot
    // create its file.
    CreateFolderPath(GetAppDataFolder(""), 0700);
    if (!safety.Write(GetSafetyArchivePath(), m_version)) {
        m_error = safety.Error();
        return RestoreOutcome::SafetyArchiveFailed;
    }
    if (!RestoreSettings(archivePath, logCacheFolder))
        // Nothing was changed: the earlier safety archive stays as it was.
        return RestoreOutcome::RestoreFailed;
    // The restore is done; a safety archive that cannot be put in place
    // takes nothing of it back.
    safety.Publish();
    return RestoreOutcome::Restored;
}

// The remembered folder is used only for a restore and only as an existing absolute path; a
// relative one would depend on the current directory.
std::string SettingsDialogStartFolder(bool restore, const std::string& lastBackupFolder, const std::string& home)
{
    if (restore && !lastBackupFolder.empty() && lastBackupFolder[0] == '/' && FolderExists(lastBackupFolder))
        return lastBackupFolder;
    return home;
}

// "/data/x.nvls" gives "/data", while "/x.nvls" keeps "/", since an empty string would no longer
// name the root.
std::string BackupFolderOf(const std::string& archivePath)
{
    std::string folder = GetFileFolder(archivePath);
    if (folder.size() > 1)
        folder.pop_back();  // the '/' that ends it, unless it is the root
    return folder;
}

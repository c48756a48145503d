#include "foundation/FileUtils.h"

#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"
#include "platform/ExecutablePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace {

// Seconds between 1601-01-01 and 1970-01-01, the epochs of Windows file times
// and of time_t.
constexpr int64_t kFileTimeEpochDelta = 11644473600LL;

// The path as given to the system: one trailing '/' removed, except for the
// root itself.
std::string StatPath(std::string_view path)
{
    if (path == "/")
        return "/";
    return RemoveBackslash(path);
}

bool StatFile(std::string_view path, struct stat& st)
{
    const std::string p = StatPath(path);
    if (p.empty())
        return false;
    return ::stat(p.c_str(), &st) == 0;
}

// stat of a file that is not a folder.
bool StatNonFolder(std::string_view path, struct stat& st)
{
    return StatFile(path, st) && !S_ISDIR(st.st_mode);
}

// A directory file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

int OpenFolder(std::string_view path)
{
    std::string p = StatPath(path);
    if (p.empty())
        p = path.empty() ? "." : "/";
    return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens a sub-folder of an open folder without following a symbolic link.
int OpenSubFolder(int dirFd, const std::string& name)
{
    return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The entries of an open folder, sorted by name; the descriptor stays open.
bool ListFolderFd(int dirFd, std::vector<FolderEntry>& entries)
{
    const int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return false;
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
        ::close(dup);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* ent = ::readdir(dir)) {
        const std::string_view name = ent->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry e;
        e.name = std::string(name);
        struct stat st;
        if (::fstatat(dirFd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            e.isLink = S_ISLNK(st.st_mode);
            e.isFolder = S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

void DeleteContentsAt(int dirFd, bool withSubFolders)
{
    std::vector<FolderEntry> entries;
    if (!ListFolderFd(dirFd, entries))
        return;
    for (const FolderEntry& e : entries) {
        if (e.isFolder) {
            if (!withSubFolders)
                continue;
            // O_NOFOLLOW: should the folder have been swapped for a link since
            // it was listed, the open fails and nothing is deleted through it.
            Fd sub(OpenSubFolder(dirFd, e.name));
            if (sub.ok())
                DeleteContentsAt(sub.get(), true);
            ::unlinkat(dirFd, e.name.c_str(), AT_REMOVEDIR);
        } else {
            // Files, and links of any kind, which go as links.
            ::unlinkat(dirFd, e.name.c_str(), 0);
        }
    }
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyContents(int in, int out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAll(out, buf, static_cast<size_t>(n)))
            return false;
    }
}

// Copies the regular file name of folder srcDir into folder dstDir. The source
// is never a link; the destination is created exclusively or replaced by rename.
bool CopyFileAt(int srcDir, const std::string& srcName, int dstDir, const std::string& dstName,
                bool failIfExists)
{
    Fd in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.ok())
        return false;
    struct stat st;
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Never widen the permissions of the source; keep the copy writable by its owner.
    const mode_t mode = (st.st_mode & 0777) | S_IWUSR;

    // A copy that must not replace a file gives up at once when one is there.
    struct stat existing;
    if (failIfExists && ::fstatat(dstDir, dstName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    // The copy is written under a temporary name and then put in place, so a
    // copy cut short (a full disk, a killed process) never stands under the
    // destination's name. The name is not derived from the destination's,
    // which may already be as long as the file system allows.
    // A name left by a process killed while copying (the same process id
    // comes round again) is passed over, never opened.
    static std::atomic<unsigned> counter{0};
    std::string writeName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        writeName = ".nvlcopy." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        fd = ::openat(dstDir, writeName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    Fd out(fd);
    if (!out.ok())
        return false;
    bool ok = CopyContents(in.get(), out.get());
    if (ok) {
        ::fchmod(out.get(), mode);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
    }
    ok = (::close(out.release()) == 0) && ok;
    if (!ok) {
        ::unlinkat(dstDir, writeName.c_str(), 0);
        return false;
    }
    bool placed;
    if (failIfExists) {
        // Never replaces a file that appeared meanwhile; a file system without
        // that kind of rename still offers the same through a hard link.
        placed = ::renameat2(dstDir, writeName.c_str(), dstDir, dstName.c_str(), RENAME_NOREPLACE) == 0;
        if (!placed && (errno == EINVAL || errno == ENOSYS)) {
            placed = ::linkat(dstDir, writeName.c_str(), dstDir, dstName.c_str(), 0) == 0;
            ::unlinkat(dstDir, writeName.c_str(), 0);
            return placed;
        }
    } else {
        placed = ::renameat(dstDir, writeName.c_str(), dstDir, dstName.c_str()) == 0;
    }
    if (!placed)
        ::unlinkat(dstDir, writeName.c_str(), 0);
    return placed;
}

bool CopyFolderAt(int srcDir, int dstDir, bool withSubFolders, bool failIfExists)
{
    std::vector<FolderEntry> entries;
    if (!ListFolderFd(srcDir, entries))
        return false;
    bool result = true;
    for (const FolderEntry& e : entries) {
        if (e.isLink)
            continue;
        if (!e.isFolder) {
            CopyFileAt(srcDir, e.name, dstDir, e.name, failIfExists); // a failed copy is not reported
            continue;
        }
        if (!withSubFolders)
            continue;
        Fd sub(OpenSubFolder(srcDir, e.name));
        if (!sub.ok()) {
            result = false;
            continue;
        }
        // The destination's sub-folder must be a real folder, not a link.
        if (::mkdirat(dstDir, e.name.c_str(), 0777) != 0 && errno != EEXIST) {
            result = false;
            continue;
        }
        Fd dst(OpenSubFolder(dstDir, e.name));
        if (!dst.ok() || !CopyFolderAt(sub.get(), dst.get(), true, failIfExists))
            result = false;
    }
    return result;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

std::string ExeFolder()
{
    const std::string exe = GetExecutablePath();
    const std::string folder = GetFileFolder(exe);
    return folder.empty() ? std::string("./") : folder;
}

} // namespace

// ---------------------------------------------------------------- path parts

std::string GetFileFolder(std::string_view path)
{
    const size_t pos = path.rfind('/');
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string GetFileName(std::string_view path)
{
    const size_t pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string GetFileExt(std::string_view path)
{
    const size_t pos = path.rfind('.');
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(pos));
}

std::string GetFileTitle(std::string_view path)
{
    std::string_view name = path;
    const size_t sep = path.rfind('/');
    if (sep != std::string_view::npos)
        name = path.substr(sep + 1);
    return std::string(name.substr(0, name.find('.')));
}

std::string AddBackslash(std::string_view path)
{
    std::string out(path);
    if (!out.empty() && out.back() != '/')
        out += '/';
    return out;
}

std::string RemoveBackslash(std::string_view path)
{
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string AddSlash(std::string_view path)
{
    return AddBackslash(path);
}

std::string RemoveSlash(std::string_view path)
{
    return RemoveBackslash(path);
}

std::string TidyPathSeparators(std::string_view path)
{
    std::string tidy;
    tidy.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/' && !tidy.empty() && tidy.back() == '/')
            continue;
        // "./" after a separator names the same folder.
        if (c == '.' && !tidy.empty() && tidy.back() == '/' && i + 1 < path.size() && path[i + 1] == '/') {
            ++i;
            continue;
        }
        tidy.push_back(c);
    }
    return tidy;
}

bool IsCompressedLogFile(std::string_view path)
{
    const std::string ext = LowerAsciiCopy(GetFileExt(path));
    return ext == ".zip" || ext == ".gz" || ext == ".bz2";
}

bool IsZipFile(std::string_view path)
{
    return LowerAsciiCopy(GetFileExt(path)) == ".zip";
}

// ---------------------------------------------------------------- program and data folders

std::string ResolveProgramFolder(std::string_view exeFolder)
{
    const std::string folder = AddBackslash(exeFolder);
    if (FileExists(folder + "Template/Report.tpl") && FileExists(folder + "Config/Domains.cfg"))
        return folder;
    // An installed program keeps its shipped data in ../share/norvale-lite/.
    const std::string parent = GetFileFolder(RemoveBackslash(folder));
    return (parent.empty() ? folder + "../" : parent) + "share/norvale-lite/";
}

std::string GetProgramSubFolder(std::string_view subFolder)
{
    std::string folder = ResolveProgramFolder(ExeFolder());
    if (!subFolder.empty()) {
        folder += subFolder;
        folder = AddBackslash(folder);
    }
    return folder;
}

std::string GetProgramFilePath(std::string_view fileName)
{
    return ResolveProgramFolder(ExeFolder()) + std::string(fileName);
}

bool GetCommonAppDataFolder(std::string& folder)
{
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        folder = xdg;
        return true;
    }
    const std::string home = HomeFolder();
    if (home.empty())
        return false;
    folder = AddBackslash(home) + ".local/share";
    return true;
}

std::string GetDataFolder(std::string_view appFolder, std::string_view subFolder)
{
    std::string base;
    if (!GetCommonAppDataFolder(base))
        return GetProgramSubFolder(subFolder);
    std::string folder = AddBackslash(base) + std::string(appFolder) + "/";
    if (!subFolder.empty())
        folder = AddBackslash(folder + std::string(subFolder));
    return folder;
}

std::string GetDataFilePath(std::string_view appFolder, std::string_view fileName)
{
    std::string base;
    if (!GetCommonAppDataFolder(base))
        return GetProgramFilePath(fileName);
    return AddBackslash(base) + std::string(appFolder) + "/" + std::string(fileName);
}

// ---------------------------------------------------------------- file tests, sizes, times

bool FileExists(std::string_view path)
{
    struct stat st;
    return StatNonFolder(path, st);
}

bool ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            content.clear();
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

bool FolderExists(std::string_view path)
{
    struct stat st;
    return StatFile(path, st) && S_ISDIR(st.st_mode);
}

int64_t GetFileSize64(std::string_view path)
{
    struct stat st;
    return StatNonFolder(path, st) ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t GetFileWriteTime64(std::string_view path)
{
    struct stat st;
    if (!StatNonFolder(path, st))
        return 0;
    int64_t ticks = 0;
    if (__builtin_add_overflow(static_cast<int64_t>(st.st_mtim.tv_sec), kFileTimeEpochDelta, &ticks) ||
        __builtin_mul_overflow(ticks, int64_t{10000000}, &ticks) ||
        __builtin_add_overflow(ticks, static_cast<int64_t>(st.st_mtim.tv_nsec / 100), &ticks))
        return 0;
    return ticks;
}

bool GetFileIdentity(std::string_view path, FileIdentity& identity)
{
    struct stat st;
    if (!StatNonFolder(path, st))
        return false;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

int64_t GetFileModTime(std::string_view path)
{
    struct stat st;
    return StatNonFolder(path, st) ? static_cast<int64_t>(st.st_mtim.tv_sec) : 0;
}

std::string GetFileSignature(std::string_view path)
{
    struct stat st;
    if (!StatNonFolder(path, st))
        return std::string();
    return Int64ToString(static_cast<int64_t>(st.st_size)) + " " +
           Int64ToString(static_cast<int64_t>(st.st_mtim.tv_sec));
}

std::string GetFileNameOnDisk(std::string_view path)
{
    if (!FileExists(path))
        return std::string();
    return GetFileName(StatPath(path));
}

// ---------------------------------------------------------------- folder operations

bool CreateFolderPath(std::string_view path, mode_t mode)
{
    std::string p = RemoveBackslash(path);
    // "a//b" names "a/b": a doubled separator must not make "a/" its own parent.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty() || FolderExists(p))
        return true;
    const std::string parent = GetFileFolder(p);
    if (parent == p)
        return true;
    if (!parent.empty() && !CreateFolderPath(parent, mode))
        return false;
    if (::mkdir(p.c_str(), mode) == 0)
        return true;
    // Someone else may have created it meanwhile.
    return errno == EEXIST && FolderExists(p);
}

std::vector<FolderEntry> ListFolder(std::string_view folder)
{
    std::vector<FolderEntry> entries;
    Fd dir(OpenFolder(folder));
    if (dir.ok())
        ListFolderFd(dir.get(), entries);
    return entries;
}

std::vector<std::string> ListMatchingFiles(std::string_view maskPath)
{
    std::vector<std::string> names;
    const std::string folder = GetFileFolder(maskPath);
    Fd dir(OpenFolder(folder));
    std::vector<FolderEntry> entries;
    if (!dir.ok() || !ListFolderFd(dir.get(), entries))
        return names;
    for (const FolderEntry& e : entries) {
        if (e.isFolder)
            continue;
        struct stat st;
        if (e.isLink && ::fstatat(dir.get(), e.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
            continue; // a link to a folder counts as a folder
        // The whole path is matched, so the mask's folder part has to match too.
        if (WildcardMatch(maskPath, folder + e.name, false))
            names.push_back(e.name);
    }
    return names;
}

void DeleteMatchingFiles(std::string_view maskPath)
{
    const std::string folder = GetFileFolder(maskPath);
    Fd dir(OpenFolder(folder));
    if (!dir.ok())
        return;
    for (const std::string& name : ListMatchingFiles(maskPath))
        ::unlinkat(dir.get(), name.c_str(), 0); // a link goes as a link
}

void DeleteFolderContents(std::string_view folder, bool withSubFolders)
{
    // The folder named by the caller is opened as named; inside it no link is
    // ever followed.
    Fd dir(OpenFolder(folder));
    if (dir.ok())
        DeleteContentsAt(dir.get(), withSubFolders);
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists)
{
    // The file named by the caller may itself be a link to a file; it is copied
    // as named. The destination is never written through a link.
    char resolved[PATH_MAX];
    const std::string src(from);
    if (!::realpath(src.c_str(), resolved))
        return false;
    const std::string real = resolved;
    Fd srcDir(OpenFolder(GetFileFolder(real)));
    Fd dstDir(OpenFolder(GetFileFolder(to)));
    if (!srcDir.ok() || !dstDir.ok())
        return false;
    return CopyFileAt(srcDir.get(), GetFileName(real), dstDir.get(), GetFileName(to), failIfExists);
}

bool CopyFolder(std::string_view from, std::string_view to, bool withSubFolders, bool failIfExists)
{
    const std::string dst = StatPath(to);
    if (!FolderExists(dst) && ::mkdir(dst.c_str(), 0777) != 0)
        return false;
    Fd srcDir(OpenFolder(from));
    if (!srcDir.ok())
        return false;
    Fd dstDir(OpenFolder(dst));
    if (!dstDir.ok())
        return false;
    return CopyFolderAt(srcDir.get(), dstDir.get(), withSubFolders, failIfExists);
}

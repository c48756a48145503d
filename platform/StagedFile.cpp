/*
 * Writes a file under a temporary name and renames it into place, and holds the folder helpers
 * this rests on. Create opens the folder and the temporary file in it, Write appends, Finish
 * closes both descriptors, and Publish reopens the folder and renames. The folder's device and
 * inode numbers, taken in Create, tie the later steps to the same folder. Steps that fail go
 * through Fail, which keeps the text for Error; Discard undoes whatever was not published and also
 * runs at the start of Create and in the destructor.
 */
#include "platform/StagedFile.h"
#include "platform/StarMask.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Shared by all staged files of the process, so two of them staging the same final name still get
// different temporary names.
std::atomic<unsigned> g_tempCounter{0};

} // namespace

// "a/b.txt" gives "a" and "b.txt", "/b.txt" gives "/" and "b.txt", and "a/" gives "a" and an empty
// name, which Create refuses.
void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

int OpenFolderNoFollow(const std::string& path)
{
    // Trailing slashes must go: with one, the system resolves a link at the last component in
    // spite of O_NOFOLLOW. A lone "/" is kept.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string EnsurePlainFolder(const std::string& path, mode_t mode)
{
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return std::strerror(EINVAL);
    struct stat there{};
    if (::lstat(folder.c_str(), &there) != 0) {
        if (errno != ENOENT)
            return std::strerror(errno);
        // The parents are made like any folder path (a link among them is
        // the user's own layout); only the folder itself must be real.
        for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
            if (::mkdir(folder.substr(0, slash).c_str(), mode) != 0 && errno != EEXIST)
                return std::strerror(errno);
        // For "/a/b/c" the loop has made "/a" and "/a/b". EEXIST is accepted because another
        // process may have been faster; the open below decides whether what stands there is a real
        // folder.
        if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
            return std::strerror(errno);
    }
    const int fd = OpenFolderNoFollow(folder);
    if (fd >= 0) {
        ::close(fd);
        return std::string();
    }
    // Saved first, since the lstat below may overwrite errno.
    const int error = errno;
    if (::lstat(folder.c_str(), &there) == 0 && S_ISLNK(there.st_mode))
        return "a symbolic link stands in its place";
    return std::strerror(error);
}

StagedFile::~StagedFile()
{
    Discard();
}

bool StagedFile::Fail(int error)
{
    m_error = std::strerror(error);
    return false;
}

bool StagedFile::Create(const std::string& path)
{
    // Must come before the fields are reset: it needs the old temporary name and m_published to
    // remove an earlier unpublished file.
    Discard();
    m_path = path;
    m_error.clear();
    m_finished = m_published = false;
    std::string folder;
    SplitFolderAndName(path, folder, m_name);
    if (m_name.empty())
        return Fail(EINVAL);
    m_folderPath = folder;
    m_folder = OpenFolderNoFollow(folder);
    if (m_folder < 0)
        return Fail(errno);
    struct stat held{};
    if (::fstat(m_folder, &held) != 0) {
        const int error = errno;
        ::close(m_folder);
        m_folder = -1;
        return Fail(error);
    }
    m_folderDevice = held.st_dev;
    m_folderInode = held.st_ino;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "a.txt", process 812 and counter 0 this gives ".a.txt.812-0.tmp". A name already
        // taken, perhaps left by a dead process with the same id, gives EEXIST and the next
        // counter value is tried.
        m_tempName = "." + m_name + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
        // File names are commonly limited to 255 bytes, so a long final name is left out of the
        // temporary one.
        if (m_tempName.size() > 250)
            m_tempName = ".nvl." + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1)) +
                         ".tmp";
        m_fd = ::openat(m_folder, m_tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    m_tempName.clear();
    ::close(m_folder);
    m_folder = -1;
    return Fail(error);
}

bool StagedFile::Write(const void* data, std::size_t n)
{
    if (m_fd < 0)
        return Fail(EBADF);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // write may take fewer bytes than asked; the loop goes on with the rest.
        const ssize_t done = ::write(m_fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

bool StagedFile::Finish()
{
    if (m_finished)
        return true;
    if (m_fd < 0)
        return Fail(EBADF);
    const int fd = m_fd;
    // Cleared before the close, so that a failed close is never repeated on a number that may
    // since belong to another file. A later Publish then fails with EBADF instead of renaming
    // incomplete data.
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    m_finished = true;
    // A report keeps many finished files until it puts them in place: they
    // hold no descriptor meanwhile, and find their folder again at Publish.
    ::close(m_folder);
    m_folder = -1;
    return true;
}

bool StagedFile::ReopenFolder()
{
    if (m_folder >= 0)
        return true;
    m_folder = OpenFolderNoFollow(m_folderPath);
    if (m_folder < 0)
        return false;
    struct stat held{};
    if (::fstat(m_folder, &held) == 0 && held.st_dev == m_folderDevice && held.st_ino == m_folderInode)
        return true;
    // Another folder (or a link) took the place of the one written into.
    ::close(m_folder);
    m_folder = -1;
    errno = ESTALE;
    return false;
}

bool StagedFile::Publish()
{
    if (m_published)
        return true;
    if (!m_finished && !Finish())
        return false;
    if (!ReopenFolder())
        return Fail(errno);
    if (::renameat(m_folder, m_tempName.c_str(), m_folder, m_name.c_str()) != 0)
        return Fail(errno);
    m_published = true;
    m_tempName.clear();
    ::close(m_folder);
    m_folder = -1;
    return true;
}

void StagedFile::Discard() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // When the folder was replaced, ReopenFolder fails and nothing is deleted in the new one.
    if (!m_published && !m_tempName.empty() && ReopenFolder())
        ::unlinkat(m_folder, m_tempName.c_str(), 0);
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
    m_tempName.clear();
}

bool DeleteMatchingFilesInFolder(const std::string& folder, const std::string& mask,
                                 bool (*keep)(const std::string& name, void* context), void* context)
{
    const int fd = OpenFolderNoFollow(folder);
    if (fd < 0)
        return false;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and fd stays
    // open for fstatat and unlinkat.
    const int listFd = ::dup(fd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(fd);
        return false;
    }
    // Names are gathered first and deleted after the listing, as removing entries during readdir
    // could disturb it.
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !StarMaskMatch(mask.c_str(), name.c_str()))
            continue;
        struct stat st{};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            continue;
        if (keep && keep(name, context))
            continue;
        doomed.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : doomed)
        ::unlinkat(fd, name.c_str(), 0);
    ::close(fd);
    return true;
}

#include "platform/CacheLockFile.h"

#include "platform/StagedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The folder of a lock file, opened without following a link at it, and the
// file's name inside it: nothing is created, locked or deleted through a link
// planted in the folder's place. folder is -1 (errno set) when it cannot be
// opened so.
struct LockPlace {
    int folder = -1;
    std::string folderPath;
    std::string name;
    explicit LockPlace(const std::string& path)
    {
        SplitFolderAndName(path, folderPath, name);
        if (!name.empty())
            folder = OpenFolderNoFollow(folderPath);
    }
    ~LockPlace()
    {
        if (folder >= 0)
            ::close(folder);
    }
    LockPlace(const LockPlace&) = delete;
    LockPlace& operator=(const LockPlace&) = delete;
    bool Exists() const
    {
        struct stat st{};
        return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
};

// Opens and locks the file (creating it when asked) and makes sure the locked
// file is still the one at its name: another process may have deleted it
// between our open and our lock. -1 when busy, missing or unopenable.
int LockExisting(const LockPlace& place, bool create, bool* busy)
{
    *busy = false;
    if (place.folder < 0)
        return -1;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
        int fd = ::openat(place.folder, place.name.c_str(), flags, 0600);
        if (fd < 0) {
            const int error = errno;
            // A link planted at the lock file's name is taken away, never
            // followed: it would keep every writer out for good.
            struct stat link{};
            if (error == ELOOP && ::fstatat(place.folder, place.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(link.st_mode) && ::unlinkat(place.folder, place.name.c_str(), 0) == 0)
                continue;
            errno = error;
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            *busy = error == EWOULDBLOCK;
            ::close(fd);
            errno = error;
            return -1;
        }
        struct stat held{}, named{};
        if (::fstat(fd, &held) == 0 && ::fstatat(place.folder, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
        if (!create && !place.Exists())
            return -1;
    }
    *busy = true;
    return -1;
}

// What kept the lock file from being created or opened, as a person reads it.
std::string FailureCause(const LockPlace& place, const std::string& path, int error)
{
    if (place.name.empty())
        return std::strerror(EINVAL);
    struct stat there{};
    if (place.folder < 0 && ::lstat(place.folderPath.c_str(), &there) == 0 && S_ISLNK(there.st_mode))
        return place.folderPath + ": a symbolic link stands in its place";
    if (place.folder >= 0 && ::fstatat(place.folder, place.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(there.st_mode))
        return path + ": a symbolic link stands in its place";
    return std::strerror(error != 0 ? error : EIO);
}

} // namespace

CacheLockFile::~CacheLockFile()
{
    Release(false);
}

bool CacheLockFile::Acquire(const std::string& path)
{
    Release(false);
    m_error.clear();
    LockPlace place(path);
    const int folderError = errno;
    bool busy = false;
    m_fd = LockExisting(place, true, &busy);
    if (m_fd < 0) {
        if (!busy)
            m_error = FailureCause(place, path, place.folder < 0 ? folderError : errno);
        return false;
    }
    m_path = path;
    // Kept for the removal at Release, which then deletes the very file in
    // the very folder that was locked.
    m_folder = place.folder;
    place.folder = -1;
    return true;
}

void CacheLockFile::Release(bool remove)
{
    if (m_fd < 0)
        return;
    // Deleted while still locked, so nobody takes the old file for a free one.
    if (remove && m_folder >= 0) {
        const std::size_t slash = m_path.find_last_of('/');
        ::unlinkat(m_folder, (slash == std::string::npos ? m_path : m_path.substr(slash + 1)).c_str(), 0);
    }
    ::close(m_fd);
    m_fd = -1;
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    m_path.clear();
}

bool CacheLockFile::RemoveStale(const std::string& path)
{
    LockPlace place(path);
    // A folder that cannot be opened without following a link holds no lock
    // file this program may touch.
    if (place.folder < 0)
        return errno == ENOENT;
    if (!place.Exists())
        return true;
    bool busy = false;
    int fd = LockExisting(place, false, &busy);
    if (fd < 0)
        return !busy && !place.Exists();
    ::unlinkat(place.folder, place.name.c_str(), 0);
    ::close(fd);
    return true;
}

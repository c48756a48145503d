#include "platform/CacheLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Opens and locks the file at path (creating it when asked) and makes sure the
// locked file is still the one at the path: another process may have deleted
// it between our open and our lock. -1 when busy, missing or unopenable.
int LockExisting(const std::string& path, bool create, bool* busy)
{
    *busy = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
        int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) {
            // A link planted at the lock file's name is taken away, never
            // followed: it would keep every writer out for good.
            struct stat link{};
            if (errno == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
                ::unlink(path.c_str()) == 0)
                continue;
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *busy = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        struct stat held{}, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
        if (!create && ::access(path.c_str(), F_OK) != 0)
            return -1;
    }
    *busy = true;
    return -1;
}

} // namespace

CacheLockFile::~CacheLockFile()
{
    Release(false);
}

bool CacheLockFile::Acquire(const std::string& path)
{
    Release(false);
    bool busy = false;
    m_fd = LockExisting(path, true, &busy);
    if (m_fd < 0)
        return false;
    m_path = path;
    return true;
}

void CacheLockFile::Release(bool remove)
{
    if (m_fd < 0)
        return;
    // Deleted while still locked, so nobody takes the old file for a free one.
    if (remove)
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool CacheLockFile::RemoveStale(const std::string& path)
{
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
        return true;
    bool busy = false;
    int fd = LockExisting(path, false, &busy);
    if (fd < 0)
        return !busy && ::access(path.c_str(), F_OK) != 0;
    ::unlink(path.c_str());
    ::close(fd);
    return true;
}

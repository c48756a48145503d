/*
 * Holds an exclusive flock on a file in a folder private to the user for as long as its descriptor
 * stays open. GetInstanceFolder picks the folder, and Acquire tests it again with IsPrivateFolder,
 * so an empty folder name ends as Unavailable. m_fd is set only once the lock is taken; failed
 * attempts close their own descriptor.
 */
#include "ui/logic/SingleInstance.h"

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CInstanceLock::~CInstanceLock()
{
    Release();
}

void CInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool IsPrivateFolder(const std::string& folder)
{
    struct stat info {};
    // lstat would follow a link whose path ends in a slash, so the slash goes first.
    if (folder.empty() || ::lstat(RemoveSlash(folder).c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string GetInstanceFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        const std::string folder = AddSlash(runtime);
        if (IsPrivateFolder(folder))
            return folder;
    }
    const std::string data = GetAppDataFolder("");
    CreateFolderPath(data, 0700);
    return IsPrivateFolder(data) ? data : std::string();
}

CInstanceLock::State CInstanceLock::Acquire(const std::string& folder, const std::string& name)
{
    Release();
    if (!IsPrivateFolder(folder))
        return State::Unavailable;
    const std::string path = AddSlash(folder) + name;
    // The flock belongs to the open file, so without O_CLOEXEC a program started from here could
    // keep it after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return State::Unavailable;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return State::Unavailable;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return State::Acquired;
        }
        if (errno == EINTR)
            continue;
        // Read errno before close, which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? State::HeldElsewhere : State::Unavailable;
    }
}

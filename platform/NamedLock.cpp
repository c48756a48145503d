#include "platform/NamedLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxLockNameLength = 200;

bool IsLockNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '{' || c == '}';
}

} // namespace

std::string NamedLockFileName(std::string_view name)
{
    const std::size_t separator = name.find('\\');
    if (separator != std::string_view::npos) {
        const std::string_view prefix = name.substr(0, separator);
        if (prefix == "Global" || prefix == "Local")
            name.remove_prefix(separator + 1);
    }
    std::string file;
    for (char c : name.substr(0, kMaxLockNameLength))
        file += IsLockNameChar(c) ? c : '_';
    if (file.empty() || file.front() == '.')
        file.insert(file.begin(), '_');
    return file + ".lock";
}

bool HoldNamedLock(const std::string& lockPath)
{
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Another process may be testing the lock with a short exclusive lock;
    // wait for it to let go, but never hang on a process that keeps it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;   // the descriptor stays open for the rest of the process
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return false;
}

bool IsNamedLockHeld(const std::string& lockPath)
{
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool held = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;   // nobody holds it; closing the descriptor lets go again
        if (errno == EINTR)
            continue;
        held = errno == EWOULDBLOCK;
        break;
    }
    ::close(fd);
    return held;
}

/*
 * Turns an event into one line of text and appends it to a file that other writers may be using
 * too. Write has FormatLine build the line, opens the file GetPath names, then checks, locks,
 * writes and syncs it. The descriptor lives for a single call, so neither an open file nor a lock
 * is left between two events.
 */
#include "analysis/ActivityLog.h"

#include "settings/DataFolder.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void AppendOneLine(std::string& out, std::string_view text)
{
    for (const char c : text)
        out += (c == '\r' || c == '\n') ? ' ' : c;
}

// Closes the descriptor (and so releases its lock) on every path.
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

CActivityLog::CActivityLog(std::string path) : m_path(std::move(path)) {}

std::string CActivityLog::GetPath() const
{
    return m_path.empty() ? GetAppDataFile("Activity.log") : m_path;
}

std::string CActivityLog::FormatLine(int64_t time, std::string_view message, int32_t kind,
                                     std::string_view source) const
{
    const time_t t = static_cast<time_t>(time);
    struct tm parts {};
    // The reentrant call fills the caller's struct, so threads formatting at once do not overwrite
    // each other's time.
    localtime_r(&t, &parts);
    char stamp[64];
    // tm_mon counts from 0 and tm_year from 1900: 5 March 2024 arrives as 2 and 124 and is written
    // 03/05/2024.
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::string line = stamp;
    line += kind == 1 ? " | Error | " : " | Info | ";
    AppendOneLine(line, source.empty() ? std::string_view(m_defaultSource) : source);
    line += " | ";
    AppendOneLine(line, message);
    return line;
}

bool CActivityLog::Write(std::string_view message, int32_t kind, std::string_view source)
{
    if (!m_enabled)
        return false;
    const std::string line = FormatLine(static_cast<int64_t>(std::time(nullptr)), message, kind, source) + "\n";
    const std::string path = GetPath();
    // O_APPEND finds the end at the moment of writing, after any wait for the lock. O_NONBLOCK
    // keeps the open of a FIFO from hanging before its type is checked.
    FileDescriptor file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600)};
    if (file.fd < 0)
        return false;
    // Only a plain file: a FIFO or device planted there gets nothing.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Another writer holding the lock is waited for: a line is short.
    int locked;
    do {
        locked = ::flock(file.fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return false;
    ssize_t written;
    do {
        written = ::write(file.fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(line.size()))
        return false;
    return ::fsync(file.fd) == 0;
}

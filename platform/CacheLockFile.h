#pragma once

// The lock file beside an analysis cache file ("<cache>.lock"), held by a writer
// while it opens the cache. Holding means an exclusive flock on the file, so a
// lock file left behind by a process that died is free again: the kernel drops
// the lock with the process. A file that exists but is not locked is stale and
// may be deleted; one that another process holds is busy. The lock file is
// reached through its folder opened without following a link: a link planted
// in the folder's place is refused, nothing is created or deleted through it.

#include <string>

class CacheLockFile {
public:
    CacheLockFile() = default;
    ~CacheLockFile();  // closes without deleting
    CacheLockFile(const CacheLockFile&) = delete;
    CacheLockFile& operator=(const CacheLockFile&) = delete;

    // Creates the lock file when missing and takes it. False when another
    // process (or another object of this one) holds it, or it cannot be created;
    // Error() then tells which.
    bool Acquire(const std::string& path);
    // Why the last Acquire failed: empty when another holder keeps the lock
    // (worth waiting for), else the cause ("Permission denied", "a symbolic
    // link stands in its place"), which no wait mends.
    const std::string& Error() const { return m_error; }
    // Lets go of the lock; with remove set the file is deleted first.
    void Release(bool remove);
    bool IsHeld() const { return m_fd >= 0; }

    // Deletes a lock file that nobody holds. True when no lock file remains (it
    // or its folder was missing, or it was stale), false when another holder
    // keeps it or its folder is a link.
    static bool RemoveStale(const std::string& path);

private:
    int m_fd = -1;
    int m_folder = -1;  // the lock file's folder, while held
    std::string m_path;
    std::string m_error;
};

#pragma once

// The lock file beside an analysis cache file ("<cache>.lock"), held by a writer
// while it opens the cache. Holding means an exclusive flock on the file, so a
// lock file left behind by a process that died is free again: the kernel drops
// the lock with the process. A file that exists but is not locked is stale and
// may be deleted; one that another process holds is busy.

#include <string>

class CacheLockFile {
public:
    CacheLockFile() = default;
    ~CacheLockFile();  // closes without deleting
    CacheLockFile(const CacheLockFile&) = delete;
    CacheLockFile& operator=(const CacheLockFile&) = delete;

    // Creates the lock file when missing and takes it. False when another
    // process (or another object of this one) holds it, or it cannot be created.
    bool Acquire(const std::string& path);
    // Lets go of the lock; with remove set the file is deleted first.
    void Release(bool remove);
    bool IsHeld() const { return m_fd >= 0; }

    // Deletes a lock file that nobody holds. True when no lock file remains (it
    // was missing or stale), false when another holder keeps it.
    static bool RemoveStale(const std::string& path);

private:
    int m_fd = -1;
    std::string m_path;
};

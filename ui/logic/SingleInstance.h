#pragma once

// One running program per user. The first start takes an exclusive flock on
// a lock file in a folder that only the user can write ($XDG_RUNTIME_DIR, or
// the private data folder); later starts fail to take it and hand over to the
// first one through a local socket beside it. Lock file and socket never live
// in a folder another user could write, so nobody else can hold the lock
// first or answer on the socket in the program's place.

#include <string>

class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    enum class State {
        Acquired,        // this process is the one instance
        HeldElsewhere,   // another process of the user holds it
        Unavailable,     // no safe folder or the file cannot be used
    };
    // Takes the lock in the folder (ending in '/'); the folder must be owned
    // by this user and not writable by group or others, and the lock file a
    // regular file of this user (a planted link or another's file is refused).
    State Acquire(const std::string& folder, const std::string& name);
    // Lets go of the lock (also done by the destructor and by process end).
    void Release();

    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is an
// absolute path of a private folder of this user, else the data folder
// (created private). Empty when neither is safe.
std::string GetInstanceFolder();
// True when the path is a folder owned by this user that group and others
// cannot write (a symbolic link is not followed).
bool IsPrivateFolder(const std::string& folder);

inline constexpr char kInstanceLockName[] = "{E17E4DF2-EEFA-49d0-9BF6-F4C577D7DF34-NVLLite}.lock";
inline constexpr char kInstanceSocketName[] = "NVLLite.socket";
// Marks a running program for other programs; never tested by the program.
inline constexpr char kRunningMarkName[] = "NVLLite.Instance2933112";

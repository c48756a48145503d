#pragma once

// Named locks between processes of one user: a lock file taken with flock.
// A process that holds the lock keeps a shared lock on the file until it
// ends (the kernel drops it with the process, also after a crash); another
// process tells whether the lock is held by trying an exclusive lock without
// waiting. The lock file itself stays; its presence means nothing.

#include <string>
#include <string_view>

// File name for a lock name: a namespace prefix ending in '\' ("Global\",
// "Local\") is dropped, every character other than ASCII letters, digits and
// "-_.{}" becomes '_', a leading '.' becomes '_', the name is cut to 200
// characters, and ".lock" is appended.
std::string NamedLockFileName(std::string_view name);

// Opens the lock file (created with mode 0600 when missing; a symbolic link is
// not followed) and takes a shared lock that is held until the process ends.
// Holding it twice is allowed. False when the file cannot be opened or the
// lock cannot be taken within about a second.
bool HoldNamedLock(const std::string& lockPath);

// True when some process, this one included, holds the lock of the file.
bool IsNamedLockHeld(const std::string& lockPath);

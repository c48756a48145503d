#pragma once

// Process-wide values of the foundation layer.
//
// None of them is built by code that runs before main(): each is constant-
// initialised (an empty text, or the built-in key), so they exist before any
// static object of another subsystem is built, whatever the link order, and
// nothing touches a file before main(). Values that come from files are set
// by explicit calls once the program runs (the options load the password key
// with LoadPasswordScrambleKeySetting).
//
// The arena total g_analyzerMemoryTotal and its lock g_memoryTotalLock live
// with the arena (foundation/MemoryManager.h). The unique-id counter
// (foundation/UniqueId.cpp) and the help opener (foundation/Help.cpp) are
// private to their files.

#include <string>

// Key with which profiles scramble and unscramble the passwords they keep.
// Starts as the built-in default key; LoadPasswordScrambleKeySetting replaces
// it with the key of the key file. Never logged or shown.
extern std::string g_passwordScrambleKey;

// Folder the folder browser starts in; used by the user-interface thread only.
extern std::string g_browseInitialFolder;

// Loads the password key from its file (the data folder's Config folder holds
// it; see kPasswordScrambleKeyFileName), creating the file with the default
// key when it is missing, and makes it g_passwordScrambleKey. False with an
// error text when the file cannot be read, holds no valid key or cannot be
// created; g_passwordScrambleKey is then the default key and the file is
// left as it was.
bool LoadPasswordScrambleKeySetting(const std::string& keyFilePath, std::string& error);

#pragma once

// Queries of the system that the options, the analysis dialog, the report
// builders and the user interface share. The program was first written for
// Windows; the Windows version tests and registry reads remain for the
// callers that decide on them and answer as a current Windows system without
// the registry values would. The folder browser and the moving of dialog
// controls belong to the user-interface layer, which has the widgets.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

// Windows version tests: this system counts as Windows Vista or later and as
// no server edition.
bool IsWindowsServer2012R2();
bool IsWindowsServer2012();
bool IsWindowsServer2008();
bool IsWindowsVistaOrLater();
bool IsWindowsXPOrLater();

// Registry reads under HKEY_LOCAL_MACHINE: there is no registry, so every
// value and key is absent (empty text, false).
std::string ReadRegistryString(const std::string& keyPath, const std::string& valueName);
bool RegistryKeyExists(const std::string& keyPath);

// Folder of the lock files that stand in for named mutexes: $XDG_RUNTIME_DIR
// when it is an absolute path of a folder, else the data folder.
std::string GetGlobalMutexFolder();
// Creates (or opens) the named mutex; it stays held until the process ends.
// Marks a running program for other processes. False when the lock file
// cannot be created or locked.
bool CreateGlobalMutex(const std::string& name);
// True when some process (this one included) holds the named mutex.
bool GlobalMutexExists(const std::string& name);

// The program's version from the build: the file version of four parts
// ("1.0.0.1") when the flag is set, else the product version of two ("1.0").
std::string GetProgramVersion(bool fileVersion);

// Number of colours of the screen: 2 to the power of its bits per pixel
// (a 32-bit screen gives 2^32). Without a screen, 2^24. The user interface
// registers a function that gives the screen's bits per pixel; an empty
// function removes it, and an answer of 0 or less means "no screen".
std::uint64_t GetDisplayColorCount();
void SetDisplayDepthProvider(std::function<int()> provider);

// A 24-bit drawing surface for chart images: a cairo RGB24 image surface.
// Sides above kMaxDib24Side are cut to it; null when a side is 0 or less or
// the surface cannot be created.
struct Dib24Release {
    void operator()(cairo_surface_t* surface) const;
};
using Dib24 = std::unique_ptr<cairo_surface_t, Dib24Release>;
constexpr int kMaxDib24Side = 32767;
Dib24 CreateDib24(int width, int height);

// The text of a Windows error code as it appears in web-server logs (the
// status field of IIS logs); empty for 0 or a code it does not know.
std::string GetSystemErrorText(std::uint32_t code);

// Index (0-63) of the lowest set bit; 0 for the mask 0.
int GetLowestBitIndex(std::uint64_t mask);

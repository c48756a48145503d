/*
 * Answers questions about the host with fixed replies, lock files, cairo surfaces and a table of
 * error texts. The mutex functions build a path from GetGlobalMutexFolder and leave the locking to
 * the NamedLock functions, so the process that marks itself and the one that tests for it must
 * arrive at the same folder. The screen depth provider is the one piece of state here that changes
 * while the program runs, and both public functions that touch it take s_displayLock first. The
 * remaining functions work from their arguments and from constants.
 */
#include "foundation/SystemInfo.h"

#include "Version.h"
#include "foundation/FileUtils.h"
#include "platform/NamedLock.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>

#include <cairo.h>

namespace {

// Constant-initialised, so it is usable even from constructors of static objects in other source
// files, whatever order those run in.
constinit std::mutex s_displayLock;
// Set by the user interface once it has a screen.
std::function<int()>& DisplayDepthProvider()
{
    // Built on the first call, which avoids any dependence on the initialisation order of statics.
    // The reference is to shared state: use it only while holding s_displayLock.
    static std::function<int()> provider;
    return provider;
}

constexpr int kDepthWithoutScreen = 24;

struct ErrorText {
    std::uint32_t code;
    const char* text;
};

// The system's English texts of the error codes that web servers write into
// their logs (IIS's sc-win32-status field), in ascending order of code.
constexpr ErrorText kErrorTexts[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {59, "An unexpected network error occurred."},
    {64, "The specified network name is no longer available."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {997, "Overlapped I/O operation is in progress."},
    {1168, "Element not found."},
    {1225, "The remote computer refused the network connection."},
    {1229, "An operation was attempted on a nonexistent network connection."},
    {1231, "The network location cannot be reached."},
    {1232, "The network location cannot be reached."},
    {1234, "No service is operating at the destination network endpoint on the remote system."},
    {1236, "The network connection was aborted by the local system."},
    {1326, "The user name or password is incorrect."},
    {1359, "An internal error occurred."},
    {1450, "Insufficient system resources exist to complete the requested service."},
    {1460, "This operation returned because the timeout period expired."},
    {1726, "The remote procedure call failed."},
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055, "An operation on a socket could not be performed because the system lacked sufficient buffer "
            "space or because a queue was full."},
    {10057, "A request to send or receive data was disallowed because the socket is not connected and "
            "(when sending on a datagram socket using a sendto call) no address was supplied."},
    {10058, "A request to send or receive data was disallowed because the socket had already been shut "
            "down in that direction with a previous shutdown call."},
    {10060, "A connection attempt failed because the connected party did not properly respond after a "
            "period of time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
};

// GetSystemErrorText searches the table by halves, so a new entry put in the wrong place could
// hide others; this stops the build instead. Two entries with the same code would pass the check,
// and the search would return the first.
static_assert(std::is_sorted(std::begin(kErrorTexts), std::end(kErrorTexts),
                             [](const ErrorText& a, const ErrorText& b) { return a.code < b.code; }),
              "error texts must be sorted by code");

// The program's folder in the per-user data folder, where lock files go
// when there is no runtime folder (the name the options give it too).
constexpr char kDataFolderName[] = "Norvale Lite";

// Must give the same path that CreateGlobalMutex locks. The folder is worked out anew on each
// call, so a change of XDG_RUNTIME_DIR in between leads to a different file.
std::string GlobalMutexPath(const std::string& name)
{
    return GetGlobalMutexFolder() + NamedLockFileName(name);
}

} // namespace

bool IsWindowsServer2012R2() { return false; }
bool IsWindowsServer2012() { return false; }
bool IsWindowsServer2008() { return false; }
bool IsWindowsVistaOrLater() { return true; }
bool IsWindowsXPOrLater() { return true; }

std::string ReadRegistryString(const std::string&, const std::string&) { return std::string(); }
bool RegistryKeyExists(const std::string&) { return false; }

std::string GetGlobalMutexFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path would name a different folder for each working directory, and processes
    // would then miss each other's locks.
    if (runtime != nullptr && runtime[0] == '/' && FolderExists(runtime)) {
        std::string folder = runtime;
        // Callers append the file name directly: "/run/user/1000" has to become "/run/user/1000/".
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    return GetDataFolder(kDataFolderName, "");
}

bool CreateGlobalMutex(const std::string& name)
{
    // The data folder may not exist yet when the program starts for the
    // first time; the runtime folder always does.
    const std::string folder = GetGlobalMutexFolder();
    // The result is not looked at; the attempt to take the lock decides the answer. Mode 0700 asks
    // for access by the owner alone.
    CreateFolderPath(folder, 0700);
    return HoldNamedLock(folder + NamedLockFileName(name));
}

bool GlobalMutexExists(const std::string& name)
{
    // Unlike CreateGlobalMutex, this does not create the folder first.
    return IsNamedLockHeld(GlobalMutexPath(name));
}

std::string GetProgramVersion(bool fileVersion)
{
    return fileVersion ? NVL_FILE_VERSION : NVL_PRODUCT_VERSION;
}

std::uint64_t GetDisplayColorCount()
{
    std::function<int()> provider;
    {
        // The provider is copied under the lock and called after its release, so a slow provider
        // does not block others and one that calls SetDisplayDepthProvider itself does not
        // deadlock. A call that already has its copy may still run the old function after a
        // replacement, so whatever the function refers to must stay alive that long.
        std::lock_guard<std::mutex> guard(s_displayLock);
        provider = DisplayDepthProvider();
    }
    int depth = kDepthWithoutScreen;
    if (provider) {
        const int screen = provider();
        if (screen > 0)
            depth = screen;
    }
    // Shifting a 64-bit value by 64 or more is undefined, and 2^64 does not fit anyway, so such
    // depths give the largest value. Below that the shift is exact: depth 24 gives 16777216.
    if (depth >= 64)
        return ~std::uint64_t(0);
    return std::uint64_t(1) << depth;
}

void SetDisplayDepthProvider(std::function<int()> provider)
{
    std::lock_guard<std::mutex> guard(s_displayLock);
    DisplayDepthProvider() = std::move(provider);
}

void Dib24Release::operator()(cairo_surface_t* surface) const
{
    // Drops one reference; cairo frees the surface when the last one is gone, so code that took
    // its own reference can outlive the Dib24.
    cairo_surface_destroy(surface);
}

Dib24 CreateDib24(int width, int height)
{
    if (width <= 0 || height <= 0)
        return Dib24();
    // Each side is cut on its own, so the proportions can change: 40000 x 100 becomes 32767 x 100.
    width = std::min(width, kMaxDib24Side);
    height = std::min(height, kMaxDib24Side);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // On failure cairo returns an error surface rather than null, so the status has to be asked.
    // Destroying such a surface is allowed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Dib24();
    }
    return Dib24(surface);
}

std::string GetSystemErrorText(std::uint32_t code)
{
    const auto found = std::lower_bound(std::begin(kErrorTexts), std::end(kErrorTexts), code,
                                        [](const ErrorText& entry, std::uint32_t c) { return entry.code < c; });
    // The search stops at the first code not below the wanted one: 4 lands on the entry for 5,
    // hence the comparison. A code above the last entry lands on the end, which must be tested
    // before it is dereferenced.
    if (found == std::end(kErrorTexts) || found->code != code)
        return std::string();
    return found->text;
}

int GetLowestBitIndex(std::uint64_t mask)
{
    // countr_zero gives 64 for 0, which is no valid bit index. Mask 12 (binary 1100) gives 2;
    // masks 0 and 1 both give 0, so callers that care must test for 0 themselves.
    return mask == 0 ? 0 : std::countr_zero(mask);
}

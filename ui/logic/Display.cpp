/*
 * Decides from environment variables and socket files whether a display looks usable, without
 * connecting to one. A platform named in QT_QPA_PLATFORM is judged alone; with none named, either
 * a reachable X display or a reachable Wayland one is enough.
 */
#include "ui/logic/Display.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool IsSocket(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a socket counts; a missing path or another file
    // type does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// ":0", ":0.0", "unix:0": the server's socket in /tmp/.X11-unix. A display on
// another host is taken as reachable.
bool XDisplayReachable(const std::string& display)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    std::string number = display.substr(colon + 1);
    // Cuts off the screen number: ":0.1" leaves "0" and so the socket X0. Without a dot the whole
    // text stays.
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return IsSocket("/tmp/.X11-unix/X" + number);
}

bool WaylandReachable(const std::string& display)
{
    if (display.empty())
        return false;
    // An absolute WAYLAND_DISPLAY is the socket path itself; other names are looked up under
    // XDG_RUNTIME_DIR and fail without it.
    if (display.front() == '/')
        return IsSocket(display);
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    return !runtime.empty() && IsSocket(runtime + "/" + display);
}

} // namespace

std::string DescribeMissingDisplay()
{
    std::string platform = Env("QT_QPA_PLATFORM");
    // Only the name before the first colon counts, so options after it do not hide "xcb" or
    // "wayland".
    platform = platform.substr(0, platform.find(':'));
    const std::string display = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (platform == "xcb") {
        if (display.empty())
            return "no display: DISPLAY is not set";
        return XDisplayReachable(display) ? std::string() : "cannot reach the display " + display;
    }
    if (platform == "wayland") {
        return WaylandReachable(wayland) ? std::string() : "no Wayland display: WAYLAND_DISPLAY is not usable";
    }
    if (!platform.empty())
        return std::string();   // offscreen, vnc and the like need no display
    if (!display.empty() && XDisplayReachable(display))
        return std::string();
    if (WaylandReachable(wayland))
        return std::string();
    if (display.empty() && wayland.empty())
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    // With both variables set, the message names the X display.
    return "cannot reach the display " + (display.empty() ? wayland : display);
}

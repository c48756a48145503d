#include "platform/ExecutablePath.h"

#include <unistd.h>

#include <vector>

std::string GetExecutablePath()
{
    // The link target has no length limit of its own, so grow the buffer
    // until the whole path fits.
    std::vector<char> buf(512);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() >= (1u << 20))
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

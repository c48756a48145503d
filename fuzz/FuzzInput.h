#pragma once

// Shared pieces of the fuzz targets: a private temporary folder per process
// for loaders that read a path, and a reader that splits an input into parts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzinput {

// A folder of its own, created once per process and removed with its
// contents at exit; the files written into it are reused by every input.
inline const std::string& TempFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/nvlfuzz.XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/";
    }();
    static const bool removeAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(TempFolder(), ignored);
        });
        return true;
    }();
    (void)removeAtExit;
    return folder;
}

// Writes the bytes to the file of that name in the temporary folder and
// returns its path.
inline std::string WriteTempFile(const std::string& name, std::string_view bytes)
{
    const std::string path = TempFolder() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Reads an input front to back: single bytes for choices, then parts
// separated by a marker line.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}
    uint8_t Byte()
    {
        if (m_rest.empty())
            return 0;
        const auto b = static_cast<uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }
    // The text up to the next "\n--\n" (or the rest).
    std::string_view Part()
    {
        const std::size_t at = m_rest.find("\n--\n");
        const std::string_view part = m_rest.substr(0, at);
        m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + 4);
        return part;
    }
    std::string_view Rest() const { return m_rest; }
    bool Empty() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

// Calls visit for each line of the text (LF ends a line, a CR before it is kept).
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit)
{
    while (!text.empty()) {
        const std::size_t at = text.find('\n');
        visit(text.substr(0, at));
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + 1);
    }
}

} // namespace fuzzinput

#pragma once

// Settings of kept packed data for the length of one test.

#include "platform/KeptSource.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace nvltest {

// The bound of the data kept in memory.
class MemoryBound {
public:
    explicit MemoryBound(int64_t bytes) : m_before(SetKeptMemoryBound(bytes)) {}
    ~MemoryBound() { SetKeptMemoryBound(m_before); }
    MemoryBound(const MemoryBound&) = delete;
    MemoryBound& operator=(const MemoryBound&) = delete;

private:
    int64_t m_before;
};

// TMPDIR, where kept data beyond the bound go.
class TempFolder {
public:
    explicit TempFolder(const std::string& path)
    {
        if (const char* before = std::getenv("TMPDIR"))
            m_before = before;
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TempFolder()
    {
        if (m_before)
            ::setenv("TMPDIR", m_before->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

private:
    std::optional<std::string> m_before;
};

} // namespace nvltest

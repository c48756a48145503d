/*
 * Creates and removes scratch folders and moves whole files to and from strings byte for byte.
 */
#include "util/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nvltest {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // TMPDIR unset or empty falls back to /tmp; mkdtemp then overwrites the six X's in this
    // buffer, so it must be writable.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nvl.XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern + "/";
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace nvltest

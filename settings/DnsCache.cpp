/*
 * Caches IPv4 host names in a map guarded by one mutex and keeps them in a binary file between
 * runs. Load parses the file into a local map and swaps it in under the lock, while Save builds
 * the bytes under the lock and writes them after releasing it, so disk work does not hold up
 * threads that look up or add names. Both then store the file's signature, which ReloadIfChanged
 * compares to notice a file replaced by someone else. The atomic writer at the top takes plain
 * bytes and knows nothing of the record format.
 */
#include "settings/DnsCache.h"

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

bool WriteCacheFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::size_t slash = path.rfind('/');
    // The slash stays in the folder, so the temporary name can simply be appended. A path without
    // a slash gives an empty folder, and the temporary file then lands in the current directory
    // beside its target.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Folders of the data folder are private to their owner.
    if (!folder.empty())
        CreateFolderPath(folder, 0700);
    // The temporary file shares the target's folder because rename cannot move a file across file
    // systems.
    std::string temp = folder + ".tmp.XXXXXX";
    // mkstemp replaces the X characters in place, so temp holds the real name afterwards.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    bool ok = true;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done. An interrupted call is
    // repeated, while any other error or a zero result gives up.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that a crash cannot leave the target's name on a file whose
    // data never reached the disk.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

namespace {

void PutU32(std::string& out, uint32_t v)
{
    // Lowest byte first, whatever the machine's byte order: 0x0100007F is stored as 7F 00 00 01,
    // which is 127.0.0.1.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

std::string DNSCache::GetFilePath() const
{
    return m_filePath.empty() ? GetAppDataFolder("Config") + "DNSCache.dat" : m_filePath;
}

void DNSCache::SetExpiry(bool on, int32_t maxAgeDays)
{
    m_expiry = on;
    m_maxAgeDays = maxAgeDays;
}

std::string DNSCache::Lookup(uint32_t address) const
{
    if (address == 0)
        return {};
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_entries.find(address);
    return found == m_entries.end() ? std::string() : found->second.name;
}

bool DNSCache::Contains(uint32_t address) const
{
    if (address == 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.count(address) != 0;
}

bool DNSCache::Add(uint32_t address, std::string_view hostName)
{
    return Add(address, hostName, static_cast<int32_t>(std::time(nullptr)));
}

bool DNSCache::Add(uint32_t address, std::string_view hostName, int32_t timeAdded)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // try_emplace leaves an existing entry alone, so the first name and its time added stay until
    // Clear or Load.
    const auto [it, added] = m_entries.try_emplace(address);
    if (!added)
        return false;
    it->second.name.assign(hostName);
    it->second.timeAdded = timeAdded;
    m_changed = true;
    return true;
}

void DNSCache::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
    m_changed = true;
}

bool DNSCache::IsChanged() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_changed;
}

std::size_t DNSCache::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}

void DNSCache::Load()
{
    const std::string path = GetFilePath();
    std::map<uint32_t, Entry> loaded;
    std::ifstream file(path, std::ios::binary);
    if (file) {
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        // Widened to 64 bits before multiplying, as a large day count would overflow int32. The
        // default of 7 days gives 604800 seconds.
        const int64_t maxAge = int64_t(m_maxAgeDays) * 86400;
        std::size_t at = 0;
        // A record whose head or name is cut short ends the reading; the
        // records before it stay.
        while (at + 9 <= bytes.size()) {
            const uint32_t address = GetU32(data + at);
            const auto timeAdded = static_cast<int32_t>(GetU32(data + at + 4));
            const std::size_t length = data[at + 8];
            if (at + 9 + length > bytes.size())
                break;
            std::string name(bytes, at + 9, length);
            // Moved past the record before the checks below, so that their continue goes on with
            // the next record.
            at += 9 + length;
            if (length > kMaxLoadedName)
                continue;
            if (m_expiry) {
                // The limit holds in both directions: with 604800 seconds, an entry 8 days old
                // (691200) is dropped, and so is one dated 8 days ahead by a wrong clock. Exactly
                // 7 days still passes.
                const int64_t age = now - int64_t(timeAdded);
                if (age > maxAge || -age > maxAge)
                    continue;
            }
            // The first record of an address wins when the file repeats it.
            loaded.try_emplace(address, Entry{std::move(name), timeAdded});
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries = std::move(loaded);
    m_changed = false;
    m_signature = GetFileSignature(path);
}

bool DNSCache::Save()
{
    const std::string path = GetFilePath();
    std::string bytes;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [address, entry] : m_entries) {
            // The length is stored in one byte, which this limit keeps in range. Age is not
            // checked here; expired entries go at the next Load.
            if (entry.name.size() > kMaxSavedName)
                continue;
            PutU32(bytes, address);
            PutU32(bytes, static_cast<uint32_t>(entry.timeAdded));
            bytes += static_cast<char>(entry.name.size());
            bytes += entry.name;
        }
    }
    if (!WriteCacheFileAtomically(path, bytes))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_changed = false;
    m_signature = GetFileSignature(path);
    return true;
}

void DNSCache::ReloadIfChanged()
{
    const std::string current = GetFileSignature(GetFilePath());
    {
        // The lock ends with this block because Load takes the same mutex, which is not recursive.
        std::lock_guard<std::mutex> guard(m_lock);
        if (current == m_signature)
            return;
    }
    Load();
}

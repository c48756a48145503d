/*
 * Keeps the index of downloaded log copies in step with the folder that holds them. Entries are
 * keyed by remote name under one mutex; Load accepts records whose copy exists, and a purge
 * removes entries without a copy as well as files without an entry. Save purges first, builds the
 * index under the lock and writes it after releasing it. Queries copy what they need from the
 * entry under the lock and ask the file system afterwards. The mutex is not recursive, so code
 * that holds it must not call the public methods that lock.
 */
#include "settings/DownloadCache.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "settings/DataFolder.h"
#include "settings/DnsCache.h"

#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace {

// Limit for one text in AddEntry and Load. It lies well below 32767, so a valid length never turns
// negative when read back as int16.
constexpr std::size_t kMaxText = 4000;

// Both sides of the purge comparison pass through here, so an entry "a.log." protects a file
// "a.log" and the other way round.
std::string WithoutTrailingDots(std::string name)
{
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// The length goes out low byte first: 300 (0x012C) becomes 2C 01. A text must fit in 16 bits,
// which the size checks in Save ensure.
void PutText(std::string& out, std::string_view text)
{
    const auto length = static_cast<uint16_t>(text.size());
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out.append(text);
}

} // namespace

// The test for ".." is a plain substring search, so a harmless name such as "a..b" is refused too.
// A zero byte is refused because it would cut the path short in C calls.
bool DownloadCache::IsSafeLocalName(std::string_view name)
{
    return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void DownloadCache::SetLogCacheFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::lock_guard<std::mutex> guard(m_lock);
    m_logCacheFolder = std::move(folder);
}

std::string DownloadCache::GetLogCacheFolder() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The default is worked out at each call and not stored, so it follows a change of the data
    // folder.
    return m_logCacheFolder.empty() ? GetAppDataFolder("LogCache") : m_logCacheFolder;
}

std::string DownloadCache::GetFolder() const
{
    return GetLogCacheFolder() + "DownloadCache/";
}

std::string DownloadCache::GetIndexPath() const
{
    return GetLogCacheFolder() + "DownloadCache.dat";
}

void DownloadCache::LoadIfChanged()
{
    const std::string current = GetFileSignature(GetIndexPath());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (current == m_signature)
            return;
    }
    Load();
}

void DownloadCache::Load()
{
    // Both paths are fetched before the lock is taken, because these getters lock the mutex
    // themselves.
    const std::string folder = GetFolder();
    const std::string index = GetIndexPath();
    CreateFolderPath(folder, 0700);

    std::map<std::string, Entry, std::less<>> loaded;
    std::ifstream file(index, std::ios::binary);
    if (file) {
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        // One text: int16 length (0 to 4000) and its bytes. A missing or bad
        // length or a text cut short ends the reading; records before stay.
        auto readText = [&](std::string& text) {
            if (at + 2 > bytes.size())
                return false;
            // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into
            // the other half. A stored length of 0x8000 or more comes out negative and ends the
            // reading.
            const auto length = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(bytes[at])) |
                                                     static_cast<uint16_t>(static_cast<unsigned char>(bytes[at + 1]) << 8));
            if (length < 0 || static_cast<std::size_t>(length) > kMaxText)
                return false;
            if (at + 2 + static_cast<std::size_t>(length) > bytes.size())
                return false;
            text.assign(bytes, at + 2, static_cast<std::size_t>(length));
            at += 2 + static_cast<std::size_t>(length);
            return true;
        };
        std::string local, remote, signature;
        // The order must match the one Save writes: local name, remote name, signature. If any of
        // the three fails, the incomplete record is dropped and reading stops.
        while (readText(local) && readText(remote) && readText(signature)) {
            // A name from the file must not lead out of the copies folder.
            if (!IsSafeLocalName(local))
                continue;
            if (!FileExists(folder + local))
                continue;
            // When the index repeats a remote name, the last record wins.
            loaded.insert_or_assign(remote, Entry{local, signature});
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries = std::move(loaded);
    m_signature = GetFileSignature(index);
    m_changed = false;
}

void DownloadCache::PurgeFolder()
{
    std::lock_guard<std::mutex> guard(m_lock);
    PurgeFolderLocked();
}

// The caller holds m_lock. Save uses this form to purge and collect the records under one lock, so
// no entry can slip in between.
void DownloadCache::PurgeFolderLocked()
{
    // Built from the member and not through GetFolder, which would lock the mutex again and
    // deadlock.
    const std::string folder =
        (m_logCacheFolder.empty() ? GetAppDataFolder("LogCache") : m_logCacheFolder) + "DownloadCache/";
    CreateFolderPath(folder, 0700);
    std::set<std::string> kept;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (FileExists(folder + it->second.localName)) {
            // The entries are checked first, so the set is complete before any file is deleted
            // below.
            kept.insert(WithoutTrailingDots(it->second.localName));
            ++it;
        } else {
            it = m_entries.erase(it);
            m_changed = true;
        }
    }
    for (const FolderEntry& entry : ListFolder(folder)) {
        // Subfolders and symbolic links are left in place, even though no entry names them.
        if (entry.isFolder || entry.isLink)
            continue;
        if (!kept.count(WithoutTrailingDots(entry.name)))
            ::unlink((folder + entry.name).c_str());
    }
}

bool DownloadCache::Save()
{
    std::string bytes;
    std::string index;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        PurgeFolderLocked();
        index = (m_logCacheFolder.empty() ? GetAppDataFolder("LogCache") : m_logCacheFolder) + "DownloadCache.dat";
        for (const auto& [remote, entry] : m_entries) {
            if (entry.localName.size() + remote.size() >= kMaxText)
                continue;
            // The 6 stands for three 2-byte lengths. With names of 20 and 100 bytes, a signature
            // of 3970 gives exactly 4096 and is written; 3971 is left out. A skipped entry stays
            // in memory.
            if (6 + entry.localName.size() + remote.size() + entry.signature.size() > 4096)
                continue;
            PutText(bytes, entry.localName);
            PutText(bytes, remote);
            PutText(bytes, entry.signature);
        }
    }
    if (!WriteCacheFileAtomically(index, bytes))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_changed = false;
    m_signature = GetFileSignature(index);
    return true;
}

// The copy must already be in the folder: its existence is not checked here, and the next purge or
// Save drops an entry without one. A purge that runs before this call deletes the copy, as no
// entry names it yet.
bool DownloadCache::AddEntry(std::string_view localName, std::string_view remoteName, std::string_view signature)
{
    if (!IsSafeLocalName(localName) || remoteName.empty() || remoteName.size() > kMaxText ||
        signature.size() > kMaxText || localName.size() > kMaxText)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // A second call for the same remote name replaces its entry; the former copy, if named
    // differently, goes at the next purge unless another entry names it.
    m_entries.insert_or_assign(std::string(remoteName), Entry{std::string(localName), std::string(signature)});
    m_changed = true;
    return true;
}

std::string DownloadCache::GetLocalName(std::string_view remoteName) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The map's std::less<> comparator lets a string_view be looked up without building a string.
    const auto found = m_entries.find(remoteName);
    return found == m_entries.end() ? std::string() : found->second.localName;
}

int64_t DownloadCache::GetLocalSize(std::string_view remoteName) const
{
    const std::string local = GetLocalName(remoteName);
    if (local.empty())
        return -1;
    return GetFileSize64(GetFolder() + local);
}

int64_t DownloadCache::GetLocalTime(std::string_view remoteName) const
{
    const std::string local = GetLocalName(remoteName);
    if (local.empty())
        return 0;
    return GetFileWriteTime64(GetFolder() + local);
}

std::string DownloadCache::GetSignature(std::string_view remoteName, bool withSize) const
{
    std::string signature;
    std::string local;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_entries.find(remoteName);
        if (found == m_entries.end())
            return {};
        signature = found->second.signature;
        local = found->second.localName;
    }
    // The lock is already released here, which GetFolder needs, as it takes the lock itself.
    const int64_t size = GetFileSize64(GetFolder() + local);
    if (size < 0)
        return {};
    if (withSize) {
        // The marker byte parts the signature from the size: "abc" with a copy of 120 bytes gives
        // "abc", 0x01, "120".
        signature += '\x01';
        signature += Int64ToString(size);
    }
    return signature;
}

std::string DownloadCache::GetRemoteName(std::string_view logPath) const
{
    // Both kinds of slash end the folder part, so "C:\logs\a.log" and "/logs/a.log" both give
    // "a.log".
    const std::size_t cut = logPath.find_last_of("/\\");
    const std::string name(cut == std::string_view::npos ? logPath : logPath.substr(cut + 1));
    std::lock_guard<std::mutex> guard(m_lock);
    // The map is ordered by remote name, so a search by local name has to walk the entries.
    for (const auto& [remote, entry] : m_entries) {
        if (CompareNoCaseAscii(entry.localName.c_str(), name.c_str()) == 0)
            return remote;
    }
    return {};
}

bool DownloadCache::IsChanged() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_changed;
}

std::size_t DownloadCache::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}

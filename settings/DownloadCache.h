#pragma once

// Local copies of remote logs, kept in LogCache/DownloadCache/ of the data
// folder, and their index LogCache/DownloadCache.dat: per copy its local file
// name, the name of the remote log and a signature text of the remote log.
// The index is a sequence of records of three texts, each an int16 length
// (little-endian) followed by its bytes, in ascending order of remote name.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class DownloadCache {
public:
    DownloadCache() = default;
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // The log cache folder (with trailing '/'); by default LogCache/ of the
    // current data folder.
    void SetLogCacheFolder(std::string folder);
    std::string GetLogCacheFolder() const;
    // The copies folder, log cache folder + "DownloadCache/".
    std::string GetFolder() const;
    std::string GetIndexPath() const;

    // Reads the index when its signature differs from the last load or save.
    void LoadIfChanged();
    // Replaces the entries by the index's records whose copies exist. A local
    // name that would leave the copies folder is refused.
    void Load();
    // Purges, then writes the index atomically; the changed flag is cleared
    // only when that worked. False when the index could not be written.
    bool Save();
    // Drops entries whose copy is missing and deletes files of the copies
    // folder that no entry names.
    void PurgeFolder();

    // For the component that downloads logs: records a copy placed in the
    // copies folder. False for a local name that is not a plain file name.
    bool AddEntry(std::string_view localName, std::string_view remoteName, std::string_view signature);

    std::string GetLocalName(std::string_view remoteName) const;
    // Size of the local copy, -1 when there is no entry or no copy.
    int64_t GetLocalSize(std::string_view remoteName) const;
    // Last-write time of the copy as Windows file time, 0 when none.
    int64_t GetLocalTime(std::string_view remoteName) const;
    // The entry's signature (with withSize: + 0x01 + the copy's size) when the
    // entry exists and its copy is present; else empty.
    std::string GetSignature(std::string_view remoteName, bool withSize) const;
    // The remote name of the first entry (by remote name) whose local name
    // equals the file-name part of the path, without letter case; else empty.
    std::string GetRemoteName(std::string_view logPath) const;

    bool IsChanged() const;
    std::size_t GetCount() const;

    // True for a local name that stays inside the copies folder.
    static bool IsSafeLocalName(std::string_view name);

private:
    struct Entry {
        std::string localName;
        std::string signature;
    };

    void PurgeFolderLocked();

    std::string m_logCacheFolder;
    mutable std::mutex m_lock;
    // remote name -> entry
    std::map<std::string, Entry, std::less<>> m_entries;
    bool m_changed = false;
    std::string m_signature;
};

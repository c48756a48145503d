#pragma once

// Host names of client addresses, kept across analyses and program starts in
// Config/DNSCache.dat of the data folder: a sequence of little-endian records
// (address uint32 with the first octet in the low byte, time added int32,
// name length uint8, name bytes), in ascending address order.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// Writes bytes to a temporary file in the target's folder, flushes it and
// renames it over the target, so a failed write leaves the old file as it was.
// False on any failure (the temporary file is then removed).
bool WriteCacheFileAtomically(const std::string& path, std::string_view bytes);

class DNSCache {
public:
    DNSCache() = default;
    DNSCache(const DNSCache&) = delete;
    DNSCache& operator=(const DNSCache&) = delete;

    // Names longer than this are kept in memory but never saved; longer
    // stored names are skipped on load.
    static constexpr std::size_t kMaxSavedName = 189;
    static constexpr std::size_t kMaxLoadedName = 199;

    // The file; by default Config/DNSCache.dat of the current data folder.
    void SetFilePath(std::string path) { m_filePath = std::move(path); }
    std::string GetFilePath() const;
    // Load drops records older than maxAgeDays when expiry is on.
    void SetExpiry(bool on, int32_t maxAgeDays);

    // The host name of an address; empty when the address is 0 or not cached
    // (or cached with no name).
    std::string Lookup(uint32_t address) const;
    bool Contains(uint32_t address) const;
    // A new entry (time added = now); false and no change when the address has one.
    bool Add(uint32_t address, std::string_view hostName);
    // The same with a given time added.
    bool Add(uint32_t address, std::string_view hostName, int32_t timeAdded);
    void Clear();

    // Replaces the cache by the file's records; a missing file gives an empty
    // cache, a damaged one the records before the damage.
    void Load();
    // Writes the file atomically; the changed flag is cleared only when that
    // worked. False when the file could not be written (the old file stays).
    bool Save();
    // Load when the file's signature differs from the one of the last load or save.
    void ReloadIfChanged();

    bool IsChanged() const;
    std::size_t GetCount() const;

private:
    struct Entry {
        std::string name;
        int32_t timeAdded = 0;
    };

    std::string m_filePath;
    bool m_expiry = true;
    int32_t m_maxAgeDays = 7;

    // Held only around the entries: lookup threads add while the analysis
    // thread reads.
    mutable std::mutex m_lock;
    std::map<uint32_t, Entry> m_entries;
    bool m_changed = false;
    std::string m_signature;
};

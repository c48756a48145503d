#pragma once

// Per log file and log format: the first and the last hit time and the
// fingerprint of the log's first bytes, so that an analysis can pass over logs
// outside the profile's time range without reading them. Read from
// LogCache/TimeRangeCache.dat when the time-range cache is on; at most 10000
// entries, the least recently used going first.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class CLogFormat;

struct TimeRangeValues {
    int32_t firstHitTime = 0;
    int32_t lastHitTime = 0;
    // The 20-byte fingerprint of the log's first bytes.
    int32_t further[5] = {};
    // Bytes the fingerprint covers, -1 when none.
    int32_t finalValue = -1;
};

class TimeRangeCache {
public:
    TimeRangeCache() = default;
    TimeRangeCache(const TimeRangeCache&) = delete;
    TimeRangeCache& operator=(const TimeRangeCache&) = delete;

    static constexpr std::size_t kDefaultLimit = 10000;

    // The log cache folder (trailing '/'); by default LogCache/ of the data folder.
    void SetLogCacheFolder(std::string folder);
    std::string GetFilePath() const;
    void SetLimit(std::size_t limit) { m_limit = limit; }

    // Replaces the entries by the records of TimeRangeCache.dat; a missing or
    // damaged file leaves the records read before the damage.
    void Load();

    // The values of a log whose stored signature equals the given one. An
    // entry with another signature is removed. Empty name or signature: false.
    bool Lookup(const CLogFormat& format, std::string_view logName, std::string_view signature,
                TimeRangeValues& values);
    // Creates or updates the entry of the log (nothing for an empty name or signature).
    void Record(const CLogFormat& format, std::string_view logName, std::string_view signature,
                const TimeRangeValues& values);
    void Remove(const CLogFormat& format, std::string_view logName);

    // The key of a log: its name, plus "\n" and the format's key text when that is not empty.
    static std::string MakeKey(const CLogFormat& format, std::string_view logName);

    std::size_t GetCount() const;
    bool IsChanged() const;
    const std::string& GetFileSignature() const { return m_fileSignature; }

private:
    struct Entry {
        std::string key;
        std::string signature;
        TimeRangeValues values;
    };

    // Adds or replaces an entry as the newest; drops the oldest above the limit.
    void PutLocked(std::string key, std::string signature, const TimeRangeValues& values);

    std::string m_logCacheFolder;
    std::size_t m_limit = kDefaultLimit;
    mutable std::mutex m_lock;
    // oldest first
    std::list<Entry> m_order;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    bool m_changed = false;
    std::string m_fileSignature;
};

#pragma once

// Country, region, city and organisation of IPv4 addresses, from four sources
// in a fixed order: user-defined address ranges, a legacy GeoIP country or
// city database, a legacy GeoIP organisation database, and MaxMind DB
// databases for city and organisation data. Answers are cached per address.
// Without any source every lookup answers nothing, and callers fall back to
// the top-level domain of the host.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class DomainTable;

// One answer. Each text is valid UTF-8 of at most kMaxText bytes, empty when unknown.
struct IPGeoInfo {
    static constexpr std::size_t kMaxText = 127;
    std::string country;
    std::string region;
    std::string city;
    std::string organisation;

    bool operator==(const IPGeoInfo&) const = default;
};

// A user-defined answer.
struct CustomGeoIPEntry {
    std::string country;
    std::string region;
    std::string city;
    std::string organisation;
};

// An address range (network order: first octet most significant) that points
// to a custom entry.
struct IPSearchArrEntry {
    int32_t entryIndex = 0;
    uint32_t first = 0;
    uint32_t last = 0;
};

// True when the file ends with the metadata section of a MaxMind DB file.
bool IsMaxMindDbFile(const std::string& path);

class IPGeoLookup {
public:
    IPGeoLookup();
    ~IPGeoLookup();
    IPGeoLookup(const IPGeoLookup&) = delete;
    IPGeoLookup& operator=(const IPGeoLookup&) = delete;

    // Above this many answers the cache is emptied before the next one is stored.
    static constexpr std::size_t kCacheLimit = 4006;

    // Closes the open databases and opens the ones the paths name (an empty
    // path opens nothing). Each file is told apart by its content: a MaxMind DB
    // file by its metadata marker, anything else through libGeoIP, which must
    // then report a country or city edition (city path) or an organisation
    // edition (organisation path). Empties the cache. Called before each
    // analysis with the paths of the options.
    void Open(const std::string& cityPath, const std::string& orgPath);
    void Close();

    // Region codes of US addresses are kept only when the domain table knows
    // their names. Null: no region is known.
    void SetRegionNames(const DomainTable* domains) { m_regionNames = domains; }

    // The user-defined answers and ranges; the ranges are sorted here.
    void SetCustomRanges(std::vector<CustomGeoIPEntry> entries, std::vector<IPSearchArrEntry> ranges, bool on);

    // The answer for an address (first octet in the low byte).
    IPGeoInfo Lookup(uint32_t address);
    // The same into four texts.
    void Lookup(uint32_t address, std::string& country, std::string& region, std::string& city,
                std::string& organisation);

    void ClearCache();
    std::size_t GetCacheSize() const;
    bool HasSource() const;

    const std::string& GetCityDBPath() const { return m_cityPath; }
    const std::string& GetOrgDBPath() const { return m_orgPath; }

private:
    struct Handles;

    bool IsKnownRegion(const std::string& code) const;
    IPGeoInfo Compute(uint32_t key) const;

    std::string m_cityPath;
    std::string m_orgPath;
    std::unique_ptr<Handles> m_handles;
    const DomainTable* m_regionNames = nullptr;

    std::vector<CustomGeoIPEntry> m_customEntries;
    std::vector<IPSearchArrEntry> m_customRanges;
    bool m_customOn = false;

    // Held only around the cache.
    mutable std::mutex m_cacheLock;
    std::unordered_map<uint32_t, IPGeoInfo> m_cache;
};

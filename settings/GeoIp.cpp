/*
 * Turns an IPv4 address into country, region, city and organisation texts. Open picks a reader for
 * each of the two database files by looking at their content, and SetCustomRanges adds a table of
 * its own that takes precedence. Lookup answers from a cache guarded by a lock and otherwise calls
 * Compute, which asks the custom ranges first and then the databases. Handles and custom ranges
 * are read without a lock, so Open, Close and SetCustomRanges must not run while another thread is
 * in Lookup.
 */
#include "settings/GeoIp.h"

#include "foundation/TextUtils.h"
#include "settings/Domains.h"

#include <GeoIP.h>
#include <GeoIPCity.h>
#include <maxminddb.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The byte sequence that starts the metadata section of a MaxMind DB file.
constexpr char kMaxMindMarker[] = "\xAB\xCD\xEFMaxMind.com";
// The metadata section lies within the last 128 KiB of the file.
constexpr std::streamoff kMetadataSearch = 128 * 1024;

// Repairs the encoding before cutting, so that CutUtf8 works on valid UTF-8.
std::string Cut(std::string_view text)
{
    const std::string valid = MakeValidUtf8(text);
    return std::string(CutUtf8(valid, IPGeoInfo::kMaxText));
}

// The legacy library hands out null for fields it has no value for; they become empty texts.
std::string Cut(const char* text)
{
    return text ? Cut(std::string_view(text)) : std::string();
}

std::string MmdbString(MMDB_entry_s* entry, const char* const* path)
{
    MMDB_entry_data_s data{};
    // A path missing from the entry and a value that is not a string both give an empty text, so
    // callers need no error handling.
    if (MMDB_aget_value(entry, &data, path) != MMDB_SUCCESS || !data.has_data ||
        data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    // The string in the database has no terminating zero, so its size must be passed along.
    return Cut(std::string_view(data.utf8_string, data.data_size));
}

} // namespace

// Recognises the format by its marker, whatever the file is called. A file that is empty or cannot
// be opened gives false, and Open then tries it with the legacy library.
bool IsMaxMindDbFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size <= 0)
        return false;
    const std::streamoff start = size > kMetadataSearch ? size - kMetadataSearch : 0;
    file.seekg(start);
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // Keeps only the bytes really read, in case the read came up short.
    tail.resize(static_cast<std::size_t>(file.gcount()));
    // The size is reduced by one to leave out the literal's terminating zero, which is not part of
    // the marker.
    return tail.rfind(std::string_view(kMaxMindMarker, sizeof kMaxMindMarker - 1)) != std::string::npos;
}

// Owns the open databases of both libraries and closes them when destroyed. The two flags say
// whether an MMDB_s was opened successfully; unlike the legacy pointers, the structure cannot show
// that by being null.
struct IPGeoLookup::Handles {
    GeoIP* legacyCity = nullptr;
    int legacyCityEdition = 0;
    GeoIP* legacyOrg = nullptr;
    MMDB_s mmdbCity{};
    bool mmdbCityOpen = false;
    MMDB_s mmdbOrg{};
    bool mmdbOrgOpen = false;
    // libGeoIP keeps lookup state in the handle; its calls are serialised.
    std::mutex legacyLock;

    ~Handles()
    {
        if (legacyCity)
            GeoIP_delete(legacyCity);
        if (legacyOrg)
            GeoIP_delete(legacyOrg);
        if (mmdbCityOpen)
            MMDB_close(&mmdbCity);
        if (mmdbOrgOpen)
            MMDB_close(&mmdbOrg);
    }
};

IPGeoLookup::IPGeoLookup()
    : m_handles(std::make_unique<Handles>())
{
}

IPGeoLookup::~IPGeoLookup() = default;

void IPGeoLookup::Close()
{
    // Replacing the object closes the old databases through its destructor. Custom ranges are kept
    // and go on answering lookups.
    m_handles = std::make_unique<Handles>();
    m_cityPath.clear();
    m_orgPath.clear();
    // Cached answers may come from the databases just closed.
    ClearCache();
}

void IPGeoLookup::Open(const std::string& cityPath, const std::string& orgPath)
{
    Close();
    // Taken after Close, which replaces the object behind m_handles; an earlier reference would
    // dangle.
    Handles& h = *m_handles;
    auto openLegacy = [](const std::string& path) -> GeoIP* {
        // The memory cache flag loads the whole file into memory, and the silence flag keeps the
        // library from printing messages.
        GeoIP* gi = GeoIP_open(path.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
        if (gi)
            GeoIP_set_charset(gi, GEOIP_CHARSET_UTF8);
        return gi;
    };
    if (!cityPath.empty()) {
        if (IsMaxMindDbFile(cityPath)) {
            h.mmdbCityOpen = MMDB_open(cityPath.c_str(), MMDB_MODE_MMAP, &h.mmdbCity) == MMDB_SUCCESS;
        } else if (GeoIP* gi = openLegacy(cityPath)) {
            const int edition = GeoIP_database_edition(gi);
            // Other editions hold no data that Compute can read as a country or city, so their
            // handle is closed again at once.
            if (edition == GEOIP_COUNTRY_EDITION || edition == GEOIP_CITY_EDITION_REV1 ||
                edition == GEOIP_CITY_EDITION_REV0) {
                h.legacyCity = gi;
                h.legacyCityEdition = edition;
            } else {
                GeoIP_delete(gi);
            }
        }
        // The path is stored only after a successful open, so an empty m_cityPath means that no
        // city database is in use.
        if (h.mmdbCityOpen || h.legacyCity)
            m_cityPath = cityPath;
    }
    if (!orgPath.empty()) {
        if (IsMaxMindDbFile(orgPath)) {
            h.mmdbOrgOpen = MMDB_open(orgPath.c_str(), MMDB_MODE_MMAP, &h.mmdbOrg) == MMDB_SUCCESS;
        } else if (GeoIP* gi = openLegacy(orgPath)) {
            if (GeoIP_database_edition(gi) == GEOIP_ORG_EDITION)
                h.legacyOrg = gi;
            else
                GeoIP_delete(gi);
        }
        if (h.mmdbOrgOpen || h.legacyOrg)
            m_orgPath = orgPath;
    }
}

void IPGeoLookup::SetCustomRanges(std::vector<CustomGeoIPEntry> entries, std::vector<IPSearchArrEntry> ranges,
                                  bool on)
{
    // Compute finds a range by binary search and relies on this order. The entries must keep
    // theirs, because entryIndex in each range is a position in that list.
    std::sort(ranges.begin(), ranges.end(),
              [](const IPSearchArrEntry& a, const IPSearchArrEntry& b) { return a.first < b.first; });
    m_customEntries = std::move(entries);
    m_customRanges = std::move(ranges);
    m_customOn = on;
    // Addresses already cached could now fall into a custom range, or no longer do so.
    ClearCache();
}

bool IPGeoLookup::HasSource() const
{
    const Handles& h = *m_handles;
    // Switched-on custom ranges count as a source even when the list is empty.
    return m_customOn || h.legacyCity || h.legacyOrg || h.mmdbCityOpen || h.mmdbOrgOpen;
}

void IPGeoLookup::ClearCache()
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    m_cache.clear();
}

std::size_t IPGeoLookup::GetCacheSize() const
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    return m_cache.size();
}

// Without a table of region names no region is known, and the US rules in Compute then discard
// every region.
bool IPGeoLookup::IsKnownRegion(const std::string& code) const
{
    return m_regionNames && !code.empty() && m_regionNames->GetRegionName(code) != nullptr;
}

void IPGeoLookup::Lookup(uint32_t address, std::string& country, std::string& region, std::string& city,
                         std::string& organisation)
{
    IPGeoInfo info = Lookup(address);
    country = std::move(info.country);
    region = std::move(info.region);
    city = std::move(info.city);
    organisation = std::move(info.organisation);
}

IPGeoInfo IPGeoLookup::Lookup(uint32_t address)
{
    // Address 0 stands for "no address" and is answered without touching the cache.
    if (address == 0 || !HasSource())
        return {};
    // Network order: the first octet most significant.
    const uint32_t key = ((address & 0xFFu) << 24) | ((address & 0xFF00u) << 8) | ((address >> 8) & 0xFF00u) |
                         (address >> 24);
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        const auto found = m_cache.find(key);
        if (found != m_cache.end())
            return found->second;
    }
    // Computed outside the cache lock, so a slow lookup does not hold up other threads. Two
    // threads may work out the same key; the later one just overwrites the entry.
    IPGeoInfo info = Compute(key);
    std::lock_guard<std::mutex> guard(m_cacheLock);
    // A full cache is emptied as a whole instead of dropping single entries. The test comes before
    // the insertion, so the size can reach kCacheLimit + 1. Empty results are cached too, which
    // spares repeated searches for unknown addresses.
    if (m_cache.size() > kCacheLimit)
        m_cache.clear();
    m_cache.insert_or_assign(key, info);
    return info;
}

// Takes the key with the first octet most significant, not the address as Lookup receives it.
IPGeoInfo IPGeoLookup::Compute(uint32_t key) const
{
    IPGeoInfo info;
    Handles& h = *m_handles;

    if (m_customOn && !m_customRanges.empty()) {
        // Finds the first range that starts after the key; the one before it is the only
        // candidate. With ranges 10-20 and 30-40, key 25 stops at 30, steps back to 10-20 and
        // fails the test against last. Overlapping ranges are not searched further back.
        auto it = std::upper_bound(m_customRanges.begin(), m_customRanges.end(), key,
                                   [](uint32_t k, const IPSearchArrEntry& e) { return k < e.first; });
        if (it != m_customRanges.begin()) {
            --it;
            if (key <= it->last && it->entryIndex >= 0 &&
                static_cast<std::size_t>(it->entryIndex) < m_customEntries.size()) {
                const CustomGeoIPEntry& entry = m_customEntries[static_cast<std::size_t>(it->entryIndex)];
                info.country = Cut(entry.country);
                info.region = Cut(entry.region);
                info.city = Cut(entry.city);
                info.organisation = Cut(entry.organisation);
                // A region is kept only for the US and only if its code is known; a city needs at
                // least a country.
                if (info.country != "US" || !IsKnownRegion(info.region))
                    info.region.clear();
                if (info.country.empty())
                    info.city.clear();
                // A custom hit is final: fields left empty in the entry are not filled in from the
                // databases.
                return info;
            }
        }
    }

    bool legacyOrgRan = false;
    {
        // Held across the city and the organisation lookup, as both go through the legacy library.
        std::lock_guard<std::mutex> guard(h.legacyLock);
        if (h.legacyCity) {
            if (h.legacyCityEdition == GEOIP_COUNTRY_EDITION) {
                const int id = GeoIP_id_by_ipnum(h.legacyCity, key);
                // 0 to 2 are "unknown", Asia/Pacific and Europe: no country.
                if (id >= 3 && id <= 252 && static_cast<unsigned>(id) < GeoIP_num_countries())
                    info.country = Cut(GeoIP_code_by_id(id));
            } else if (GeoIPRecord* record = GeoIP_record_by_ipnum(h.legacyCity, key)) {
                info.country = Cut(record->country_code);
                const std::string region = Cut(record->region);
                info.city = Cut(record->city);
                // Regions outside the US are ignored. A US record with an unknown region loses its
                // city as well, while one with no region keeps it.
                if (info.country == "US") {
                    if (!region.empty()) {
                        if (IsKnownRegion(region))
                            info.region = region;
                        else
                            info.city.clear();
                    }
                }
                // The record owns its strings. The texts were copied by Cut, so it can be released
                // here.
                GeoIPRecord_delete(record);
            }
        }
        if (h.legacyOrg) {
            legacyOrgRan = true;
            if (char* name = GeoIP_name_by_ipnum(h.legacyOrg, key)) {
                info.organisation = Cut(name);
                // The library allocates the name with malloc and leaves it to the caller to free.
                std::free(name);
            }
        }
    }

    // The two files may differ in format, so a legacy city result can still be completed with an
    // organisation from a MaxMind DB file below.
    if (!h.mmdbCityOpen && !h.mmdbOrgOpen)
        return info;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The key is a plain number in host order, while a socket address needs network order.
    sa.sin_addr.s_addr = htonl(key);
    const auto* address = reinterpret_cast<const sockaddr*>(&sa);

    if (h.mmdbCityOpen && !h.legacyCity) {
        int error = MMDB_SUCCESS;
        MMDB_lookup_result_s result = MMDB_lookup_sockaddr(&h.mmdbCity, address, &error);
        // An address that is not in the database is no error; found_entry is then false and the
        // fields stay empty.
        if (error == MMDB_SUCCESS && result.found_entry) {
            static const char* const countryPath[] = {"country", "iso_code", nullptr};
            // The "0" selects the first element of the subdivisions array, the largest unit. Each
            // path must end with a null pointer.
            static const char* const regionPath[] = {"subdivisions", "0", "iso_code", nullptr};
            static const char* const cityPath[] = {"city", "names", "en", nullptr};
            info.country = MmdbString(&result.entry, countryPath);
            // The top-level domain of the United Kingdom is uk.
            if (info.country == "GB")
                info.country = "UK";
            bool lookCity = true;
            if (info.country == "US") {
                const std::string region = MmdbString(&result.entry, regionPath);
                if (IsKnownRegion(region))
                    info.region = region;
                // Stricter than the legacy branch: a US address without a known region gets no
                // city, even if the region is merely missing.
                lookCity = !info.region.empty();
            }
            if (lookCity)
                info.city = MmdbString(&result.entry, cityPath);
        }
    }
    if (h.mmdbOrgOpen && !legacyOrgRan) {
        int error = MMDB_SUCCESS;
        MMDB_lookup_result_s result = MMDB_lookup_sockaddr(&h.mmdbOrg, address, &error);
        if (error == MMDB_SUCCESS && result.found_entry) {
            static const char* const orgPath[] = {"organization", nullptr};
            info.organisation = MmdbString(&result.entry, orgPath);
        }
    }
    return info;
}

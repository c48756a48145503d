#include <gtest/gtest.h>

#include "settings/Domains.h"
#include "settings/GeoIp.h"
#include "util/TempDir.h"

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// An address as the system keeps it: the first octet in the low byte.
uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a | (b << 8) | (c << 16) | (d << 24);
}

std::string Fixture(const char* name)
{
    return std::string(NVL_TEST_SOURCE_DIR) + "/tests/data/geoip/" + name;
}

const char kLegacyCountry[] = "/usr/share/GeoIP/GeoIP.dat";

bool Exists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0;
}

} // namespace

TEST(IPGeoLookup, NoSourceAnswersNothing)
{
    IPGeoLookup geo;
    EXPECT_FALSE(geo.HasSource());
    EXPECT_EQ(geo.Lookup(Address(81, 2, 69, 160)), IPGeoInfo{});
    EXPECT_EQ(geo.GetCacheSize(), 0u);

    nvltest::TempDir dir;
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "junk.dat", "not a database at all"));
    geo.Open(dir / "junk.dat", dir / "missing.dat");
    EXPECT_FALSE(geo.HasSource());
    EXPECT_EQ(geo.GetCityDBPath(), "");
}

TEST(IPGeoLookup, MaxMindDatabases)
{
    EXPECT_TRUE(IsMaxMindDbFile(Fixture("TestCity.mmdb")));
    DomainTable regions;
    IPGeoLookup geo;
    geo.SetRegionNames(&regions);
    geo.Open(Fixture("TestCity.mmdb"), Fixture("TestOrg.mmdb"));
    ASSERT_TRUE(geo.HasSource());
    EXPECT_EQ(geo.GetCityDBPath(), Fixture("TestCity.mmdb"));
    EXPECT_EQ(geo.GetOrgDBPath(), Fixture("TestOrg.mmdb"));

    struct Case {
        uint32_t address;
        IPGeoInfo expected;
    };
    const Case cases[] = {
        // GB is reported as UK, the top-level domain
        {Address(81, 2, 69, 160), {"UK", "", "London", "Andrews & Arnold Ltd"}},
        // no region names known: a US address gets neither region nor city
        {Address(216, 160, 83, 56), {"US", "", "", "Example Telecom"}},
        {Address(89, 160, 20, 5), {"FR", "", "Paris", "Soci\xc3\xa9t\xc3\xa9 Exemple"}},
        {Address(2, 2, 2, 2), {"DE", "", "M\xc3\xbcnchen", ""}},
        {Address(67, 43, 156, 1), {"", "", "", ""}},
        {Address(10, 0, 0, 1), {"", "", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geo.Lookup(c.address), c.expected) << std::hex << c.address;

    // A long name is cut at a character boundary.
    const IPGeoInfo cn = geo.Lookup(Address(175, 16, 199, 1));
    EXPECT_EQ(cn.country, "CN");
    std::string expectedCity;
    for (int i = 0; i < 63; ++i)
        expectedCity += "\xc3\x84";
    EXPECT_EQ(cn.city, expectedCity);

    // Known region names let a US address keep region and city.
    regions.AddRegionName("WA", "Washington");
    geo.ClearCache();
    EXPECT_EQ(geo.Lookup(Address(216, 160, 83, 56)), (IPGeoInfo{"US", "WA", "Milton", "Example Telecom"}));
    // A US address without subdivision: no region, so no city.
    EXPECT_EQ(geo.Lookup(Address(12, 81, 92, 1)), (IPGeoInfo{"US", "", "", ""}));

    std::string country, region, city, organisation;
    geo.Lookup(Address(89, 160, 20, 5), country, region, city, organisation);
    EXPECT_EQ(country, "FR");
    EXPECT_EQ(city, "Paris");
}

TEST(IPGeoLookup, CacheIsBounded)
{
    IPGeoLookup geo;
    geo.Open(Fixture("TestCity.mmdb"), "");
    for (uint32_t i = 1; i <= IPGeoLookup::kCacheLimit + 1; ++i)
        geo.Lookup(Address(10, 1, i >> 8, i & 0xFF));
    EXPECT_EQ(geo.GetCacheSize(), IPGeoLookup::kCacheLimit + 1);
    geo.Lookup(Address(10, 2, 0, 1));  // the 4008th distinct address
    EXPECT_EQ(geo.GetCacheSize(), 1u);
    EXPECT_EQ(geo.Lookup(Address(81, 2, 69, 1)).country, "UK");
    geo.ClearCache();
    EXPECT_EQ(geo.GetCacheSize(), 0u);
}

TEST(IPGeoLookup, LegacyCountryDatabase)
{
    if (!Exists(kLegacyCountry))
        GTEST_SKIP() << "the geoip-database package is not installed";
    EXPECT_FALSE(IsMaxMindDbFile(kLegacyCountry));
    IPGeoLookup geo;
    geo.Open(kLegacyCountry, Fixture("TestOrg.mmdb"));
    ASSERT_TRUE(geo.HasSource());
    EXPECT_EQ(geo.GetCityDBPath(), kLegacyCountry);
    EXPECT_EQ(geo.Lookup(Address(8, 8, 8, 8)).country, "US");
    // The legacy database settles the country: no GB-to-UK mapping of its own,
    // and the MaxMind city file is not consulted.
    const IPGeoInfo gb = geo.Lookup(Address(81, 2, 69, 160));
    EXPECT_EQ(gb.country, "GB");
    EXPECT_EQ(gb.city, "");
    EXPECT_EQ(gb.organisation, "Andrews & Arnold Ltd");
    EXPECT_EQ(geo.Lookup(Address(10, 0, 0, 1)).country, "");

    // A country database named as the organisation database is not used as one.
    IPGeoLookup wrong;
    wrong.Open("", kLegacyCountry);
    EXPECT_FALSE(wrong.HasSource());
}

TEST(IPGeoLookup, CustomRanges)
{
    DomainTable regions;
    regions.AddRegionName("CA", "California");
    IPGeoLookup geo;
    geo.SetRegionNames(&regions);
    std::vector<CustomGeoIPEntry> entries = {
        {"US", "CA", "San Jose", "Office"},
        {"US", "ZZ", "Nowhere", "Lab"},
        {"", "", "Lost city", "Org"},
        {"FR", "IDF", "Paris", std::string(200, 'o')},
    };
    std::vector<IPSearchArrEntry> ranges = {
        {3, 0x0A030000, 0x0A0300FF},  // 10.3.0.0/24, given out of order
        {0, 0x0A010000, 0x0A0100FF},  // 10.1.0.0/24
        {1, 0x0A020000, 0x0A0200FF},
        {2, 0x0A040000, 0x0A040000},
    };
    geo.SetCustomRanges(entries, ranges, true);
    EXPECT_TRUE(geo.HasSource());
    EXPECT_EQ(geo.Lookup(Address(10, 1, 0, 7)), (IPGeoInfo{"US", "CA", "San Jose", "Office"}));
    EXPECT_EQ(geo.Lookup(Address(10, 2, 0, 7)), (IPGeoInfo{"US", "", "Nowhere", "Lab"}));
    EXPECT_EQ(geo.Lookup(Address(10, 4, 0, 0)), (IPGeoInfo{"", "", "", "Org"}));
    EXPECT_EQ(geo.Lookup(Address(10, 3, 0, 255)), (IPGeoInfo{"FR", "", "Paris", std::string(127, 'o')}));
    EXPECT_EQ(geo.Lookup(Address(10, 5, 0, 1)), IPGeoInfo{});

    // Custom ranges come before the databases.
    geo.Open(Fixture("TestCity.mmdb"), "");
    geo.SetCustomRanges(entries, {{0, 0x51024500, 0x510245FF}}, true);
    EXPECT_EQ(geo.Lookup(Address(81, 2, 69, 160)).city, "San Jose");
    geo.SetCustomRanges(entries, {{0, 0x51024500, 0x510245FF}}, false);
    EXPECT_EQ(geo.Lookup(Address(81, 2, 69, 160)).city, "London");
}

TEST(IPGeoLookup, LookupsFromSeveralThreads)
{
    IPGeoLookup geo;
    geo.Open(Fixture("TestCity.mmdb"), Fixture("TestOrg.mmdb"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&geo, &wrong, t] {
            for (uint32_t i = 0; i < 2000; ++i) {
                const IPGeoInfo info = geo.Lookup(Address(89, 160, 20, (i + static_cast<uint32_t>(t)) & 0xFF));
                if (info.city != "Paris")
                    ++wrong;
                if (i % 500 == 0)
                    geo.ClearCache();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

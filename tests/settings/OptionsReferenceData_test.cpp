/*
 * Checks COptions against the reference data found in a data folder: rule tables, country names,
 * geolocation database paths and lookup caches. A test creates a ScopedDataHome first, then a
 * COptions, and calls Load before asking for anything, because tables and paths come from that
 * folder. The path test adds files to Config step by step, so later expectations depend on the
 * files earlier steps left there. The cache test runs one round of prepare, lookup and finish,
 * then reads the DNS name back through a second COptions.
 */
#include <gtest/gtest.h>

#include "foundation/FileUtils.h"
#include "settings/Options.h"
#include "settings/Referrer.h"
#include "settings/SettingsTestUtil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

using nvltest::ScopedDataHome;
using nvltest::WriteFileBytes;

namespace {

// A path that cannot be opened yields an empty string and no error, so the caller checks for
// emptiness before it uses the bytes.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets access and modification time to the same whole second. A failed assertion leaves just this
// helper; the calling test goes on with the failure recorded.
void SetModTime(const std::string& path, time_t when)
{
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(OptionsReferenceData, LoadReadsTheShippedFilesOfTheDataFolder)
{
    ScopedDataHome home;
    COptions options;
    options.Load();
    EXPECT_GT(options.SpiderRules.GetRuleCount(), 300u);
    EXPECT_GT(options.BrowserRules.GetRuleCount(), 50u);
    EXPECT_GT(options.OperatingSystemRules.GetRuleCount(), 50u);
    EXPECT_GT(options.DeviceTypeRules.GetRuleCount(), 20u);
    EXPECT_GT(options.SearchEngines.GetCount(), 50u);
    EXPECT_EQ(options.GetDomainName("de"), "Germany");
    EXPECT_EQ(options.AliasCount, 1);
    std::string code = "gb";
    options.ResolveCountryAlias(code);
    EXPECT_EQ(code, "uk");
    EXPECT_TRUE(options.IsCountryCode("fr"));
    EXPECT_EQ(options.GetRegionName("WA"), nullptr);

    const char* agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91";
    // The agent names Chrome and Safari as well as Edg, so the rules have to prefer the Edg token.
    // ApplyVersionSep with false then leaves the product name without a version.
    std::string browser = options.BrowserRules.Lookup(agent);
    ApplyVersionSep(browser, false);
    EXPECT_EQ(browser, "Microsoft Edge");
    EXPECT_EQ(options.SpiderRules.Lookup("Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)"),
              "Bingbot");

    std::string phraseText;
    const CSearchEngineNode* engine = options.FindSearchEngine("https://www.bing.com/search?q=a+b", phraseText);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->name, "Bing");

    options.StripReferrerQuery = true;
    options.StripReferrerFragment = false;
    std::string referrer = "https://example.com/p?a=1#top";
    options.StripQueryAndFragment(referrer);
    EXPECT_EQ(referrer, "https://example.com/p#top");

    options.UseSystemDateFormat = false;
    options.CustomDateFormat = "yyyy/mm/dd";
    // 1700000000 is 22:13:20 UTC on 14 November 2023.
    EXPECT_EQ(options.FormatDate(1700000000, false), "2023/11/14");
}

TEST(OptionsReferenceData, GeolocationDatabasePaths)
{
    ScopedDataHome home;
    COptions options;
    options.Load();
    const std::string config = home.DataFolder() + "Config/";

    options.GeoIPCityDatabase = "/some/City.mmdb";
    options.GeoIPOrgDatabase = "/some/Org.mmdb";
    EXPECT_EQ(options.GetGeoCityDBPath(), "/some/City.mmdb");
    EXPECT_EQ(options.GetGeoOrgDBPath(), "/some/Org.mmdb");

    // Without a file in Config: the system's country database when the
    // GeoIP package is installed. An empty setting (a fresh installation)
    // is the default too, so a present database is always opened.
    const std::string system = std::string(COptions::kSystemGeoIPFolder) + "GeoIP.dat";
    const std::string systemOrNone = FileExists(system) ? system : std::string();
    for (const char* setting : {"%Default%", ""}) {
        options.GeoIPCityDatabase = setting;
        options.GeoIPOrgDatabase = setting;
        EXPECT_EQ(options.GetGeoCityDBPath(), systemOrNone) << setting;
        EXPECT_EQ(options.GetGeoOrgDBPath(), "") << setting;
    }

    // A MaxMind DB file placed in Config comes before any country database;
    // a file that only carries the extension does not count.
    ASSERT_TRUE(WriteFileBytes(config + "Fake.mmdb", "x"));
    EXPECT_EQ(options.GetGeoCityDBPath(), systemOrNone);
    const std::string mmdb = ReadWholeFile(std::string(NVL_TEST_SOURCE_DIR) + "/tests/data/geoip/TestCity.mmdb");
    ASSERT_FALSE(mmdb.empty());
    ASSERT_TRUE(WriteFileBytes(config + "GeoLite2-City.mmdb", mmdb));
    EXPECT_EQ(options.GetGeoCityDBPath(), config + "GeoLite2-City.mmdb");
    // The one-byte GeoIP.dat is accepted by its name further down, but it ranks below the MaxMind
    // DB file while that one exists.
    ASSERT_TRUE(WriteFileBytes(config + "GeoIP.dat", "x"));
    EXPECT_EQ(options.GetGeoCityDBPath(), config + "GeoLite2-City.mmdb");
    ASSERT_EQ(std::remove((config + "GeoLite2-City.mmdb").c_str()), 0);
    EXPECT_EQ(options.GetGeoCityDBPath(), config + "GeoIP.dat");
    ASSERT_TRUE(WriteFileBytes(config + "GeoIPCity.dat", "x"));
    ASSERT_TRUE(WriteFileBytes(config + "GeoLiteCity.dat", "x"));
    // Between these two city files the later modification time decides: 2000000000 beats
    // 1900000000. The times are set by hand, since files written back to back may be too close to
    // tell apart.
    SetModTime(config + "GeoIPCity.dat", 2000000000);
    SetModTime(config + "GeoLiteCity.dat", 1900000000);
    EXPECT_EQ(options.GetGeoCityDBPath(), config + "GeoIPCity.dat");
    SetModTime(config + "GeoLiteCity.dat", 2000000000);
    EXPECT_EQ(options.GetGeoCityDBPath(), config + "GeoLiteCity.dat");  // equal times
    ASSERT_TRUE(WriteFileBytes(config + "GeoIPOrg.dat", "x"));
    EXPECT_EQ(options.GetGeoOrgDBPath(), config + "GeoIPOrg.dat");
}

TEST(OptionsReferenceData, CachesAroundAnAnalysis)
{
    ScopedDataHome home;
    COptions options;
    options.Load();
    options.GeoIPCityDatabase = std::string(NVL_TEST_SOURCE_DIR) + "/tests/data/geoip/TestCity.mmdb";
    options.PrepareCachesForAnalysis();
    EXPECT_EQ(options.GeoLookup.Lookup(81 | (2 << 8) | (69 << 16) | (160u << 24)).country, "UK");
    EXPECT_EQ(options.GeoLookup.GetCacheSize(), 1u);

    ASSERT_TRUE(options.DnsNames.Add(0x0100007F, "localhost"));
    EXPECT_EQ(options.BrowserRules.Lookup("Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"),
              "Firefox%VersionSep%121");
    // Finishing empties the browser and geolocation caches. The DNS names lose their changed mark
    // instead, and the added name is still found below through another COptions.
    options.FinishCachesAfterAnalysis();
    EXPECT_EQ(options.BrowserRules.GetCacheSize(), 0u);
    EXPECT_EQ(options.GeoLookup.GetCacheSize(), 0u);
    EXPECT_FALSE(options.DnsNames.IsChanged());

    COptions other;
    other.Load();
    other.PrepareCachesForAnalysis();
    EXPECT_EQ(other.DnsNames.Lookup(0x0100007F), "localhost");
}

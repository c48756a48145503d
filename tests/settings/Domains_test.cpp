/*
 * Checks the table that turns the last part of a host name into a display name, tells country
 * codes from other endings and maps country codes with the same name to one of them. A test loads
 * "code=name" lines, either from a text or from the shipped Domains.cfg, and then queries the
 * table. The order of the lines matters, because later codes with a repeated name resolve to the
 * first one. The last two tests also check the shipped file's own format and completeness.
 */
#include <gtest/gtest.h>

#include "settings/Domains.h"
#include "util/TempDir.h"

#include <string>

TEST(DomainTable, CountriesAliasesAndDomains)
{
    DomainTable table;
    // Blanks at the ends of a line are trimmed and codes are stored in lower case, so "  FR=France
    // " is found as "fr".
    table.LoadText("com=Commercial\r\nus=United States\r\num=United States\r\neu=European Union\r\n"
                   "=Nothing\r\nno separator\r\n  FR=France  \r\nde =Germany\r\n");
    EXPECT_EQ(table.GetDomainName("um"), "United States");
    EXPECT_EQ(table.GetDomainName("us"), "United States");
    EXPECT_EQ(table.GetDomainName("fr"), "France");
    EXPECT_EQ(table.GetDomainName("FR"), "");  // callers pass lower case
    EXPECT_EQ(table.GetDomainName("com"), "Commercial");
    EXPECT_EQ(table.GetDomainName("eu"), "European Union");
    EXPECT_EQ(table.GetDomainName("xx"), "");
    // Blanks around '=' belong to the code: "de " is no country code.
    EXPECT_EQ(table.GetDomainName("de"), "");
    EXPECT_FALSE(table.IsCountryCode("de"));

    EXPECT_TRUE(table.IsCountryCode("us"));
    EXPECT_TRUE(table.IsCountryCode("um"));
    // Two letters alone do not make a country code: "eu" has a name but is not counted as a
    // country.
    EXPECT_FALSE(table.IsCountryCode("eu"));
    EXPECT_FALSE(table.IsCountryCode("com"));
    // "us" and "um" share a name; the first stays the main code and the second becomes the single
    // alias.
    EXPECT_EQ(table.GetAliasCount(), 1);

    std::string code = "um";
    // The code is changed in place, and one that is no alias, even an empty one, is left as it is.
    table.ResolveCountryAlias(code);
    EXPECT_EQ(code, "us");
    code = "fr";
    table.ResolveCountryAlias(code);
    EXPECT_EQ(code, "fr");
    code.clear();
    table.ResolveCountryAlias(code);
    EXPECT_EQ(code, "");
    // A missing region is reported as a null pointer, not as an empty text, so the result needs a
    // check before use.
    EXPECT_EQ(table.GetRegionName("CA"), nullptr);
}

TEST(DomainTable, ManyAliasesUseTheIndex)
{
    std::string text;
    // The ten codes "xa" to "xj" share one name, so "xa" is the main code and the other nine are
    // aliases. Even the last must resolve to "xa" directly, not to its neighbour "xi".
    for (char c = 'a'; c <= 'j'; ++c)
        text += std::string("x") + c + "=Same\n";
    DomainTable table;
    table.LoadText(text);
    EXPECT_EQ(table.GetAliasCount(), 9);
    std::string code = "xj";
    table.ResolveCountryAlias(code);
    EXPECT_EQ(code, "xa");
}

TEST(DomainTable, ShippedFile)
{
    DomainTable table;
    EXPECT_FALSE(table.LoadFile("/nonexistent/Domains.cfg"));
    EXPECT_EQ(table.GetDomainCount(), 0u);
    ASSERT_TRUE(table.LoadFile(std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/Domains.cfg"));
    EXPECT_EQ(table.GetDomainName("gb"), "United Kingdom");
    EXPECT_EQ(table.GetDomainName("uk"), "United Kingdom");
    std::string code = "gb";
    table.ResolveCountryAlias(code);
    EXPECT_EQ(code, "uk");
    EXPECT_EQ(table.GetAliasCount(), 1);  // no other two countries share a name
    EXPECT_EQ(table.GetDomainName("de"), "Germany");
    EXPECT_EQ(table.GetDomainName("ci"), "C\xc3\xb4te d'Ivoire");
    EXPECT_EQ(table.GetDomainName("org"), "Organization");
    EXPECT_TRUE(table.IsCountryCode("zw"));
    EXPECT_FALSE(table.IsCountryCode("su"));
    // every ISO 3166-1 code
    EXPECT_GE(table.GetDomainCount(), 249u + 20u);

    // Blanks around '=' would become part of the code or the name.
    const std::string text = nvltest::ReadFileBytes(std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/Domains.cfg");
    std::size_t start = 0;
    // A last line without a line break ends at text.size(); start then lies beyond the size and
    // the loop stops.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = line.find('=');
        // These two stop the test on failure because line[eq - 1] below needs a '=' at position 1
        // or later. Reading line[eq + 1] is valid even for an empty name, since it then yields the
        // string's terminating null.
        ASSERT_NE(eq, std::string::npos) << line;
        ASSERT_GT(eq, 0u) << line;
        EXPECT_NE(line[eq - 1], ' ') << line;
        EXPECT_NE(line[eq + 1], ' ') << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
}

TEST(DomainTable, ShippedFileNamesEveryIsoCountry)
{
    const std::string iso = nvltest::ReadFileBytes("/usr/share/iso-codes/json/iso_3166-1.json");
    if (iso.empty())
        GTEST_SKIP() << "the iso-codes package is not installed";
    DomainTable table;
    ASSERT_TRUE(table.LoadFile(std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/Domains.cfg"));
    std::size_t codes = 0;
    const std::string key = "\"alpha_2\": \"";
    // Searches the JSON as plain text instead of parsing it, so the key must match exactly,
    // including the blank after the colon. The two characters that follow are the code.
    for (std::size_t at = iso.find(key); at != std::string::npos; at = iso.find(key, at + 1)) {
        std::string code = iso.substr(at + key.size(), 2);
        for (char& c : code)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        EXPECT_TRUE(table.IsCountryCode(code)) << code;
        EXPECT_FALSE(table.GetDomainName(code).empty()) << code;
        ++codes;
    }
    // Without this count the test would pass with nothing checked if the key were never found.
    EXPECT_GE(codes, 249u);
}

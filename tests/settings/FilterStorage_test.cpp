#include "settings/Filter.h"

#include "foundation/IniFile.h"
#include "settings/Options.h"

#include <gtest/gtest.h>

static void PrintTo(const CFilter& filter, std::ostream* os) {
    *os << "{kind " << filter.Filter << ", type " << filter.FilterType << ", criteria "
        << filter.FilterCriteria << ", mask '" << filter.Mask << "', name '" << filter.FilterName
        << "', enabled " << filter.Enabled << ", case " << filter.CaseSensitive << ", query "
        << filter.IncludeQuery << ", version " << filter.IncludeVersion << ", search "
        << filter.SearchResultType << ", [";
    for (const CFilter& criterion : filter.Criteria) PrintTo(criterion, os);
    *os << "]}";
}

namespace {

CFilter Single(int kind, const std::string& mask, bool enabled = true) {
    CFilter filter;
    filter.Filter = kind;
    filter.Mask = mask;
    filter.Enabled = enabled;
    return filter;
}

CFilter LoadFrom(const char* text, const std::string& prefix = "F-", const std::string& suffix = "0") {
    CIniFile ini;
    ini.ReadText(text);
    CFilter filter;
    filter.Load(ini, "S", prefix, suffix, nullptr);
    return filter;
}

}  // namespace

TEST(FilterStorage, FullFormRoundTripOfGroupsAndSingles) {
    CFilter group;
    group.FilterType = kFilterExclude;
    group.FilterCriteria = kFilterMultipleHits;
    group.FilterName = "Internal traffic";
    group.Enabled = false;
    // The single-filter switches are not stored for a group; a loaded group
    // reads CaseSensitive as its default 1.
    group.CaseSensitive = true;
    group.Criteria.push_back(Single(FilterKindHost, "10.* 192.168.*"));
    group.Criteria.push_back(Single(FilterKindFile, "\"/my docs/*\" *.pdf", false));
    group.Criteria.back().CaseSensitive = true;
    group.Criteria.back().IncludeQuery = true;
    group.Criteria.push_back(Single(FilterKindBrowser, "Firefox"));
    group.Criteria.back().IncludeVersion = true;

    CFilter single = Single(FilterKindSearchEngine, "Google;*shoes*");
    single.SearchResultType = 2;
    single.FilterType = kFilterExclude;

    CIniFile ini;
    group.Save(ini, "Table", "Filters-", "3", true);
    single.Save(ini, "Table", "Filters-", "4", true);
    EXPECT_EQ(ini.GetValue("Table", "Filters-CriteriaCount3"), "3");
    EXPECT_EQ(ini.GetValue("Table", "Filters-Criteria0-Mask3"), "10.* 192.168.*");
    EXPECT_EQ(ini.GetValue("Table", "Filters-Criteria1-Enabled3"), "0");
    EXPECT_EQ(ini.GetValue("Table", "Filters-FilterType3"), "1");
    // A group does not write the single-filter keys, a single no group keys.
    EXPECT_LT(ini.FindValue(0, "Filters-Mask3"), 0);
    EXPECT_LT(ini.FindValue(0, "Filters-FilterName4"), 0);

    CFilter back;
    back.Load(ini, "Table", "Filters-", "3", nullptr);
    EXPECT_EQ(back, group);
    CFilter backSingle;
    backSingle.Load(ini, "Table", "Filters-", "4", nullptr);
    EXPECT_EQ(backSingle, single);

    // Keys come out in their fixed order, Enabled last.
    const std::string text = ini.WriteText();
    EXPECT_LT(text.find("Filters-FilterType4="), text.find("Filters-FilterCriteria4="));
    EXPECT_LT(text.find("Filters-FilterCriteria4="), text.find("Filters-Filter4="));
    EXPECT_LT(text.find("Filters-SearchResultType4="), text.find("Filters-Enabled4="));
    EXPECT_LT(text.find("Filters-Criteria2-Enabled3="), text.find("Filters-FilterName3="));
}

TEST(FilterStorage, ShortFormSkipsDisabledCriteria) {
    CFilter group;
    group.FilterCriteria = kFilterMultipleVisitors;
    group.Criteria.push_back(Single(FilterKindEntryPage, "/a.htm"));
    group.Criteria.push_back(Single(FilterKindExitPage, "/b.htm", false));
    group.Criteria.push_back(Single(FilterKindSearchPhrase, "shoes"));
    CIniFile ini;
    group.Save(ini, "S", "F-", "0", false);
    EXPECT_LT(ini.FindValue(0, "F-CriteriaCount0"), 0);
    EXPECT_EQ(ini.GetValue("S", "F-Criteria0-Mask0"), "/a.htm");
    EXPECT_EQ(ini.GetValue("S", "F-Criteria1-Mask0"), "shoes");
    EXPECT_LT(ini.FindValue(0, "F-Criteria2-Mask0"), 0);

    CFilter back;
    back.Load(ini, "S", "F-", "0", nullptr);
    ASSERT_EQ(back.Criteria.size(), 2u);
    EXPECT_EQ(back.Criteria[0].Mask, "/a.htm");
    EXPECT_EQ(back.Criteria[1].Mask, "shoes");
}

TEST(FilterStorage, GroupsArePrunedOnLoad) {
    // A visitor group holding a Host criterion and a nested group.
    const CFilter visitors = LoadFrom(
        "[S]\nF-FilterType0=0\nF-FilterCriteria0=2\nF-CriteriaCount0=4\n"
        "F-Criteria0-FilterCriteria0=0\nF-Criteria0-Filter0=0\nF-Criteria0-Mask0=host\n"
        "F-Criteria1-FilterCriteria0=0\nF-Criteria1-Filter0=10\nF-Criteria1-Mask0=/in.htm\n"
        "F-Criteria2-FilterCriteria0=1\nF-Criteria2-CriteriaCount0=1\n"
        "F-Criteria2-Criteria0-FilterCriteria0=0\nF-Criteria2-Criteria0-Filter0=0\n"
        "F-Criteria3-FilterCriteria0=0\nF-Criteria3-Filter0=24\nF-Criteria3-Mask0=shoes\n");
    ASSERT_EQ(visitors.Criteria.size(), 2u);
    EXPECT_EQ(visitors.Criteria[0].Filter, FilterKindEntryPage);
    EXPECT_EQ(visitors.Criteria[1].Filter, FilterKindSearchPhrase);

    // A hit group drops visitor kinds and kinds above the last one.
    const CFilter hits = LoadFrom(
        "[S]\nF-FilterCriteria0=1\nF-CriteriaCount0=3\n"
        "F-Criteria0-Filter0=8\nF-Criteria1-Filter0=29\nF-Criteria2-Filter0=28\n");
    ASSERT_EQ(hits.Criteria.size(), 1u);
    EXPECT_EQ(hits.Criteria[0].Filter, FilterKindServer);
}

TEST(FilterStorage, ReadDefaultsAndLimits) {
    const CFilter single = LoadFrom("[S]\nF-Filter0=1\nF-Mask0=/a\n");
    EXPECT_TRUE(single.CaseSensitive);  // missing key: case-sensitive
    EXPECT_TRUE(single.Enabled);
    EXPECT_EQ(CFilter().CaseSensitive, false);  // a new filter is not

    EXPECT_FALSE(LoadFrom("[S]\nF-CaseSensitive0=0\nF-Enabled0=-1\n").CaseSensitive);
    EXPECT_FALSE(LoadFrom("[S]\nF-Enabled0=-1\n").Enabled);
    EXPECT_TRUE(LoadFrom("[S]\nF-CaseSensitive0=7\n").CaseSensitive);

    EXPECT_TRUE(LoadFrom("[S]\nF-FilterCriteria0=1\nF-CriteriaCount0=10001\n"
                         "F-Criteria0-Filter0=0\n").Criteria.empty());
    EXPECT_TRUE(LoadFrom("[S]\nF-FilterCriteria0=1\nF-CriteriaCount0=-1\n"
                         "F-Criteria0-Filter0=0\n").Criteria.empty());

    // A group reads the single keys as well, and a single its name.
    const CFilter group = LoadFrom("[S]\nF-FilterCriteria0=1\nF-CriteriaCount0=0\nF-Mask0=m\n");
    EXPECT_EQ(group.Mask, "m");
    EXPECT_EQ(LoadFrom("[S]\nF-FilterName0=n\n").FilterName, "n");
}

TEST(FilterStorage, CountryMasksBecomeCanonicalCodes) {
    COptions options{COptions::DeferPreparation{}};
    options.Domains.LoadText("gb=United Kingdom\nuk=United Kingdom\nus=United States\n"
                             "eu=European Union\n");
    struct Case {
        int kind;
        const char* mask;
        const char* expected;
    };
    const Case cases[] = {
        {FilterKindCountry, "us uk xx gb", "US GB"},
        {FilterKindCountry, "  UK   us  ", "GB US"},
        {FilterKindCountry, "eu usa u", ""},
        {FilterKindCountry, "%empty%", "%empty%"},
        {FilterKindCountry, "%EMPTY%", "%EMPTY%"},
        {FilterKindHost, "uk", "uk"},
    };
    for (const Case& c : cases) {
        CIniFile ini;
        ini.SetValueI("S", "F-Filter0", c.kind);
        ini.SetValue("S", "F-Mask0", c.mask);
        CFilter filter;
        filter.Load(ini, "S", "F-", "0", &options);
        EXPECT_EQ(filter.Mask, c.expected) << c.mask;
    }
    CFilter unchanged;
    unchanged.Filter = FilterKindCountry;
    unchanged.Mask = "uk";
    unchanged.NormalizeCountryMask(nullptr);
    EXPECT_EQ(unchanged.Mask, "uk");
}

// A stored group may claim the largest count of criteria in three lines; its
// criteria are read, saved and read back like any others.
TEST(FilterStorage, LargestStoredCriteriaCountSavesAndLoadsBack) {
    const CFilter group = LoadFrom("[S]\nF-FilterCriteria0=1\nF-CriteriaCount0=10000\n"
                                   "F-Criteria9999-Mask0=last\n");
    ASSERT_EQ(group.Criteria.size(), 10000u);
    EXPECT_EQ(group.Criteria.back().Mask, "last");

    CIniFile saved;
    group.Save(saved, "S", "F-", "0", true);
    CFilter back;
    back.Load(saved, "S", "F-", "0", nullptr);
    EXPECT_EQ(back, group);
}

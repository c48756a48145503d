#include "settings/IgnoreList.h"

#include "foundation/IniFile.h"

#include <gtest/gtest.h>

TEST(IgnoreLists, EmptyListsIgnoreNothing) {
    IgnoreLists lists;
    for (const char* text : {"", "example.com", "10.0.0.1", "http://a.example/"}) {
        EXPECT_FALSE(lists.IsHostIgnored(text));
        EXPECT_FALSE(lists.IsReferrerIgnored(text));
    }
    CIniFile ini;
    lists.WriteSignature(ini, true, false);
    EXPECT_GE(ini.FindValue(ini.FindKey("IgnoreList.Hit.Host"), "Hosts"), 0);
    EXPECT_EQ(ini.GetValue("IgnoreList.Hit.Host", "Hosts", "missing"), "");
    EXPECT_LT(ini.FindKey("IgnoreList.Hit.Referrer"), 0);
}

TEST(IgnoreLists, HostsExactAndMasks) {
    IgnoreLists lists;
    lists.AddHost("crawler.example.com");
    lists.AddHost("10.0.*");
    lists.AddHost("  ");
    EXPECT_TRUE(lists.IsHostIgnored("CRAWLER.Example.com"));
    EXPECT_TRUE(lists.IsHostIgnored("10.0.3.4"));
    EXPECT_FALSE(lists.IsHostIgnored("10.1.3.4"));
    EXPECT_FALSE(lists.IsHostIgnored("crawler.example.com.evil"));
    EXPECT_EQ(lists.GetHostLines().size(), 2u);
}

TEST(IgnoreLists, ReferrersExactPrefixAndMasks) {
    IgnoreLists lists;
    lists.AddReferrer("http://spam.example/");
    lists.AddReferrer("http://ads.*");  // prefix of 11 characters
    lists.AddReferrer("*casino*");
    EXPECT_TRUE(lists.IsReferrerIgnored("HTTP://SPAM.example/"));
    EXPECT_FALSE(lists.IsReferrerIgnored("http://spam.example/x"));
    EXPECT_TRUE(lists.IsReferrerIgnored("http://ads.example/page"));
    EXPECT_TRUE(lists.IsReferrerIgnored("http://ads."));
    EXPECT_FALSE(lists.IsReferrerIgnored("http://ad"));  // shorter than the prefix
    EXPECT_TRUE(lists.IsReferrerIgnored("http://x/best-CASINO"));

    CIniFile ini;
    lists.WriteSignature(ini, false, true);
    EXPECT_EQ(ini.GetValue("IgnoreList.Hit.Referrer", "Referrers"),
              "http://spam.example/\x01http://ads.*\x01*casino*\x01");
    EXPECT_LT(ini.FindKey("IgnoreList.Hit.Host"), 0);
}

TEST(IgnoreLists, HostCacheEmptiesWhenFull) {
    IgnoreLists lists;
    lists.AddHost("*.bad");
    lists.SetHostCache(true);
    for (int i = 0; i < 4007; ++i) lists.IsHostIgnored("h" + std::to_string(i));
    EXPECT_EQ(lists.GetHostResultCount(), 4007u);
    EXPECT_FALSE(lists.IsHostIgnored("h5"));  // answered from the cache
    EXPECT_EQ(lists.GetHostResultCount(), 4007u);
    EXPECT_TRUE(lists.IsHostIgnored("x.bad"));  // the 4008th host empties it first
    EXPECT_EQ(lists.GetHostResultCount(), 1u);
    lists.ClearHostResults();
    EXPECT_EQ(lists.GetHostResultCount(), 0u);
}

#include "settings/Filter.h"

#include <gtest/gtest.h>

namespace {

CFilter Single(int kind, const std::string& mask, int type = kFilterInclude, bool enabled = true) {
    CFilter filter;
    filter.Filter = kind;
    filter.Mask = mask;
    filter.FilterType = type;
    filter.Enabled = enabled;
    return filter;
}

}  // namespace

TEST(FilterModel, NewFilterDefaults) {
    CFilter filter;
    EXPECT_EQ(filter.Filter, 0);
    EXPECT_EQ(filter.FilterType, kFilterInclude);
    EXPECT_EQ(filter.FilterCriteria, kFilterSingle);
    EXPECT_TRUE(filter.Enabled);
    EXPECT_FALSE(filter.CaseSensitive);
    EXPECT_FALSE(filter.IncludeQuery);
    EXPECT_FALSE(filter.IncludeVersion);
    EXPECT_EQ(filter.SearchResultType, 0);
    EXPECT_TRUE(filter.Criteria.empty());
}

TEST(FilterModel, KindNames) {
    EXPECT_EQ(GetFilterKindName(0, true), "Host");
    EXPECT_EQ(GetFilterKindName(8, false), "File");
    EXPECT_EQ(GetFilterKindName(8, true), "Visitors by File");
    EXPECT_EQ(GetFilterKindName(23, true), "Visitors by Search Engine Name");
    EXPECT_EQ(GetFilterKindName(28, true), "Server");
    EXPECT_EQ(GetFilterKindName(29, false), "");
    EXPECT_EQ(GetFilterKindName(-1, false), "");
    int visitorKinds = 0;
    for (int kind = 0; kind <= kLastFilterKind; ++kind) visitorKinds += IsVisitorFilterKind(kind);
    EXPECT_EQ(visitorKinds, 7);
}

TEST(FilterModel, Descriptions) {
    const CFilter exclude = Single(FilterKindVisitorFile, "/a.htm", kFilterExclude);
    EXPECT_EQ(exclude.GetDescription(true), "Exclude - Visitors by File: /a.htm");
    EXPECT_EQ(exclude.GetDescription(false), "File: /a.htm");
    EXPECT_EQ(Single(99, "x").GetDescription(true), "Include - : x");

    CFilter group;
    group.FilterCriteria = kFilterMultipleVisitors;
    group.Criteria.push_back(Single(FilterKindEntryPage, "/in.htm"));
    group.Criteria.push_back(Single(FilterKindSearchPhrase, "shoes", kFilterInclude, false));
    group.Criteria.push_back(Single(FilterKindVisitorReferrer, "*x.com*", kFilterExclude));
    EXPECT_EQ(group.GetDescription(false), "Visitors by Entry Page: /in.htm AND Referrer: *x.com*");
    group.FilterType = kFilterExclude;
    EXPECT_EQ(group.GetDescription(true),
              "Exclude - Visitors by Entry Page: /in.htm AND Referrer: *x.com*");
    group.FilterCriteria = kFilterMultipleHits;
    EXPECT_EQ(group.GetDescription(true), "Exclude - Entry Page: /in.htm AND Referrer: *x.com*");

    group.FilterName = "   ";
    EXPECT_EQ(group.GetDescription(false), "Entry Page: /in.htm AND Referrer: *x.com*");
    group.FilterName = " My group ";
    EXPECT_EQ(group.GetDescription(true), " My group ");
}

TEST(FilterModel, CopiesKeepFieldsButNotCaches) {
    CFilter group;
    group.FilterCriteria = kFilterMultipleHits;
    group.FilterName = "g";
    group.Criteria.push_back(Single(FilterKindHost, "*.example.com"));
    group.Criteria[0].agentCache.valid = true;
    group.Criteria[0].agentCache.userAgent = "Mozilla";
    group.geoCache.valid = true;
    group.geoCache.address = 0x0100007F;

    CFilter copy(group);
    EXPECT_EQ(copy, group);
    EXPECT_FALSE(copy.geoCache.valid);
    EXPECT_FALSE(copy.Criteria[0].agentCache.valid);
    EXPECT_TRUE(copy.Criteria[0].agentCache.userAgent.empty());

    std::vector<CFilter> destination(5);
    CopyFilterElements(destination, std::vector<CFilter>{group, Single(1, "/a")}, 2);
    ASSERT_EQ(destination.size(), 2u);
    EXPECT_EQ(destination[0], group);
    EXPECT_EQ(destination[1].Mask, "/a");

    group.ResetState();
    EXPECT_FALSE(group.geoCache.valid);
    EXPECT_FALSE(group.Criteria[0].agentCache.valid);
}

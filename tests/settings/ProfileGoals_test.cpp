/*
 * Checks how landing pages and conversion goals are matched against visits. Small hit descriptions
 * are turned into packed hits held by a Visit, whose record goes to the matching functions
 * together with a profile; goals are also matched against cached hit fields. Landing page matching
 * returns 0, 1 or 2, while goal matching returns true or false. Several tests switch rules on and
 * off in one profile between calls, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include "processors/FilterEvaluation.h"
#include "analysis/ProfileHits.h"
#include "processors/LogHit.h"
#include "processors/PackedHit.h"
#include "processors/VisitRecord.h"
#include "settings/FilterMasks.h"
#include "settings/Options.h"
#include "settings/Profile.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Hit {
    const char* url;
    const char* query;
    int32_t hitClass;
};

// A visit that owns packed copies of the hits.
struct Visit {
    // Each hit is built in a LogHit that is reset first, then packed and appended in visit order.
    // When MakePackedHit returns null, nothing is appended.
    explicit Visit(const std::vector<Hit>& hits)
    {
        for (const Hit& h : hits) {
            LogHit hit;
            hit.Reset();
            std::strcpy(hit.url, h.url);
            std::strcpy(hit.query, h.query);
            hit.hitClass = h.hitClass;
            PackedHit* packed = MakePackedHit(hit);
            if (packed != nullptr)
                record.hits.Append(packed);
        }
    }
    ~Visit() { FreeHitList(record.hits); }
    // The destructor frees the hit list, so a copied Visit would free the same hits a second time.
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    VisitRecord record;
};

CLandingPage Page(const char* mask, const char* name, const char* value, const char* engine)
{
    CLandingPage page;
    page.FileMask = mask;
    page.ParameterName = name;
    page.ParameterValue = value;
    page.SearchEngine = engine;
    return page;
}

} // namespace

TEST(LandingPage, MatchRules)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    // A path that ends in a slash stands for this file: "/ads/" matches the mask "/ads/index.htm"
    // but not "/ads/x.htm".
    profile.IndexFile = "index.htm";
    struct Case {
        CLandingPage page;
        const char* engine;
        const char* path;
        const char* query;
        // 2 means that engine and page both match, 1 that the engine matches but the file or
        // parameter does not, and 0 that the rule does not apply: another engine, or a rule with
        // neither mask nor parameter.
        int expected;
    };
    // Engine names compare without regard to case. A query attached to the path does not disturb
    // the file mask, and a parameter is found at a later position too, as in "x=1&src=ppc".
    const Case cases[] = {
        {Page("", "", "", "Engine"), "Engine", "/ads/a.htm", "", 0},
        {Page("/ads/*", "", "", "Engine"), "Other", "/ads/a.htm", "", 0},
        {Page("/ads/*", "", "", "Engine"), "ENGINE", "/ads/a.htm", "", 2},
        {Page("/ads/*", "", "", "Engine"), "Engine", "/home.htm", "", 1},
        {Page("/ads/*", "", "", "Engine"), "Engine", "/ads/a.htm?src=x", "src=x", 2},
        {Page("/ads/*", "src", "ppc", "Engine"), "Engine", "/ads/a.htm", "x=1&src=ppc", 2},
        {Page("/ads/*", "src", "ppc", "Engine"), "Engine", "/ads/a.htm", "src=seo", 1},
        // A parameter name alone stands for a parameter without a value.
        {Page("", "src", "", "Engine"), "Engine", "/a.htm", "src", 2},
        {Page("", "src", "", "Engine"), "Engine", "/a.htm", "src=anything", 1},
        {Page("", "src", "", "Engine"), "Engine", "/a.htm", "other=1", 1},
        {Page("/ads/x.htm", "", "", "Engine"), "Engine", "/ads/", "", 1},
        {Page("/ads/index.htm", "", "", "Engine"), "Engine", "/ads/", "", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.page.Match(c.engine, &profile, c.path, c.query, kHitClassPage), c.expected)
            << c.page.GetDescription() << " / " << c.engine << " " << c.path << "?" << c.query;
}

TEST(LandingPage, ProfileUsesTheFirstPageViewOfTheVisit)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    profile.LandingPages = {Page("/other/*", "", "", "Engine"), Page("/ads/*", "", "", "Engine")};
    // The leading image is passed over and "/ads/landing.htm" decides. Were it the last page,
    // "/home.htm", the result would be 1.
    Visit visit({{"/ads/logo.gif", "", kHitClassImage}, {"/ads/landing.htm", "", kHitClassPage},
                 {"/home.htm", "", kHitClassPage}});

    EXPECT_EQ(MatchLandingPages(profile, visit.record, "Engine"), 0) << "tracking off";
    profile.TrackPaidSearchAndGoals = true;
    EXPECT_EQ(MatchLandingPages(profile, visit.record, "Engine"), 2);
    EXPECT_EQ(MatchLandingPages(profile, visit.record, "Another"), 0);
    profile.LandingPages[1].Enabled = false;
    EXPECT_EQ(MatchLandingPages(profile, visit.record, "Engine"), 1) << "organic for that engine";

    // Without page views the first hit stands for the visit.
    Visit images({{"/other/a.gif", "", kHitClassImage}, {"/ads/b.gif", "", kHitClassImage}});
    EXPECT_EQ(MatchLandingPages(profile, images.record, "Engine"), 2);
    Visit empty({});
    EXPECT_EQ(MatchLandingPages(profile, empty.record, "Engine"), 0);
}

TEST(ConversionGoal, VisitsAndCachedHits)
{
    COptions options{COptions::DeferPreparation{}};
    CProfile profile;
    profile.Options = &options;
    CConversionGoal signup;
    signup.Name = "Signup";
    signup.FileMask = "/thanks.html /done/*";
    CConversionGoal order;
    order.Name = "Order";
    order.FileMask = "/order.php?ok=1";
    order.IncludeQuery = true;
    profile.Goals = {signup, order};

    Visit visit({{"/a.htm", "", kHitClassPage}, {"/done/x.htm", "", kHitClassPage}});
    // An empty name asks for any enabled goal. A given name is compared without regard to case,
    // and an unknown one is not reached.
    EXPECT_TRUE(IsGoalReachedInVisit(profile, visit.record, ""));
    EXPECT_TRUE(IsGoalReachedInVisit(profile, visit.record, "SIGNUP"));
    EXPECT_FALSE(IsGoalReachedInVisit(profile, visit.record, "Order"));
    EXPECT_FALSE(IsGoalReachedInVisit(profile, visit.record, "Unknown"));
    // With Signup off, just Order is left, and this visit does not reach it.
    profile.Goals[0].Enabled = false;
    EXPECT_FALSE(IsGoalReachedInVisit(profile, visit.record, ""));

    // Path and query are stored apart. With IncludeQuery they are matched as "/order.php?ok=1".
    Visit ordered({{"/order.php", "ok=1", kHitClassPage}});
    EXPECT_TRUE(IsGoalReachedInVisit(profile, ordered.record, "order"));
    profile.Goals[1].IncludeQuery = false;
    EXPECT_FALSE(IsGoalReachedInVisit(profile, ordered.record, "order")) << "the mask names the query";
    profile.Goals[1].IncludeQuery = true;

    std::vector<CachedHitFields> hits(2);
    hits[0].url = "/x.htm";
    hits[1].url = "/order.php";
    hits[1].query = "ok=1";
    // The first hit reaches no goal, so the search has to go on to the second.
    EXPECT_TRUE(IsGoalReachedByHits(profile, hits, ""));
    hits[1].query = "ok=0";
    EXPECT_FALSE(IsGoalReachedByHits(profile, hits, ""));
    // Signup was switched off above and has to be on again here. Order stays unreached because the
    // second hit still carries ok=0.
    profile.Goals[0].Enabled = true;
    hits[0].url = "/thanks.html";
    EXPECT_TRUE(IsGoalReachedByHits(profile, hits, "Signup"));
    EXPECT_FALSE(IsGoalReachedByHits(profile, hits, "Order"));
}

/*
 * Checks how request paths are matched against lists of wildcard masks and "%...%" macros. The
 * page, image and download macros depend on the hit class passed in, while the tracking macros
 * take their masks from the profile that the fixture fills. MatchFileMasks looks at a path alone;
 * MatchFileMasksWithQuery can add the query and also tries the profile's index page for a folder
 * path.
 */
#include "settings/FilterMasks.h"

#include "settings/Profile.h"

#include <gtest/gtest.h>

namespace {

struct ProfileFixture {
    CProfile profile;
    ProfileFixture() {
        profile.IndexFile = "index.htm";
        profile.TrackingCode = true;
        profile.TrackerImage = "/nvl_tracker.gif";
        CTrackedFile tracked;
        tracked.Enabled = true;
        tracked.FileMask = "/downloads/*.zip";
        profile.TrackedFiles.push_back(tracked);
    }
};

}  // namespace

TEST(FilterFileMasks, PathsAndMacros) {
    ProfileFixture fixture;
    const CProfile* profile = &fixture.profile;
    // With kHitClassUnknown macros lose their meaning and are compared as ordinary text, so
    // "%PageFiles%" then matches just a path of that name.
    struct Case {
        const char* path;
        const char* masks;
        int hitClass;
        bool match;
    };
    const Case cases[] = {
        {"/index.htm", "index.htm", kHitClassUnknown, true},    // leading '/' dropped
        {"/index.htm", "/index.htm", kHitClassUnknown, true},
        {"/index.htm", "*index.htm", kHitClassUnknown, true},
        {"/docs/a.pdf", "docs/*", kHitClassUnknown, true},
        {"/docs/a.pdf", "/docs/*", kHitClassUnknown, true},
        {"/docs/a.pdf", "?ocs/*", kHitClassUnknown, false},    // '?' anchors the whole path
        {"/docs/a.pdf", "?docs/*", kHitClassUnknown, true},
        {"/", "", kHitClassUnknown, false},
        {"/my docs/a.htm", "\"/my docs/*\" *.pdf", kHitClassUnknown, true},
        {"/a.htm", "%PageFiles%", kHitClassPage, true},
        {"/a.htm", "%pagefiles%", kHitClassPage, true},
        {"/a.htm", "%PageFiles%", kHitClassImage, false},
        {"/a.gif", "%PageFiles% %ImageFiles%", kHitClassImage, true},
        {"/a.zip", "%DownloadFiles%", kHitClassDownload, true},
        {"/a.htm", "%PageFiles%", kHitClassUnknown, false},     // an ordinary mask then
        {"/%PageFiles%", "%PageFiles%", kHitClassUnknown, true},
        {"/%Page", "%Page", kHitClassPage, true},               // no macro: a plain mask
        {"/a.htm", "%Page", kHitClassPage, false},
        {"/x", "%", kHitClassPage, false},
        {"/downloads/a.zip", "%TrackedFiles%", kHitClassDownload, true},
        {"/downloads/a.pdf", "%TrackedFiles%", kHitClassDownload, false},
        {"/nvl_tracker.gif", "%TrackingImage%", kHitClassImage, true},
        {"/nvl_tracker.gif", "%TRACKINGIMAGE%", kHitClassImage, true},
        {"/other.gif", "%TrackingImage% *.gif", kHitClassImage, true},
        {"/other.gif", "%TrackingImage%", kHitClassImage, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchFileMasks(c.path, c.masks, profile, false, c.hitClass), c.match)
            << c.path << " / " << c.masks;
    }
    // The fourth argument turns on case sensitivity, and it is the only difference between these
    // two calls.
    EXPECT_FALSE(MatchFileMasks("/A.HTM", "/a.htm", profile, true, kHitClassUnknown));
    EXPECT_TRUE(MatchFileMasks("/A.HTM", "/a.htm", profile, false, kHitClassUnknown));
}

TEST(FilterFileMasks, QueriesAndTheIndexPageRetry) {
    ProfileFixture fixture;
    const CProfile* profile = &fixture.profile;
    // The second flag decides whether the query takes part. With it the text compared is
    // "/a.php?id=5", which fits "id=*"; without it only "/a.php" is left and the mask cannot
    // match.
    EXPECT_TRUE(MatchFileMasksWithQuery(profile, "/a.php", "/a.php?id=*", false, true, "id=5",
                                        kHitClassUnknown));
    EXPECT_FALSE(MatchFileMasksWithQuery(profile, "/a.php", "/a.php?id=*", false, false, "id=5",
                                         kHitClassUnknown));
    // A query already on the path is replaced by the one given.
    EXPECT_TRUE(MatchFileMasksWithQuery(profile, "/a.php?x=1", "/a.php?id=5", false, true,
                                        "id=5", kHitClassUnknown));
    // A path that ends in '/' is also tried with IndexFile appended, so "/" becomes "/index.htm".
    EXPECT_TRUE(MatchFileMasksWithQuery(profile, "/", "/index.htm", false, false, "",
                                        kHitClassUnknown));
    // The index page goes in before the query: "/shop/" becomes "/shop/index.htm?a=1".
    EXPECT_TRUE(MatchFileMasksWithQuery(profile, "/shop/", "/shop/index.htm?a=1", false, true,
                                        "a=1", kHitClassUnknown));
    // Without the closing slash the path does not count as a folder, and the index page is not
    // tried.
    EXPECT_FALSE(MatchFileMasksWithQuery(profile, "/shop", "/shop/index.htm", false, false, "",
                                         kHitClassUnknown));
    // Long paths are matched whole: nothing is cut.
    const std::string longPath = "/" + std::string(5000, 'a') + ".htm";
    // The path has 1 + 5000 + 4 = 5005 characters. The mask needs both the extension and the query
    // at the very end, so a shortened text would fail.
    EXPECT_TRUE(MatchFileMasksWithQuery(profile, longPath, "*.htm?q=1", false, true, "q=1",
                                        kHitClassUnknown));
}

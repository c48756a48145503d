/*
 * Checks how help topics become file URLs and how these reach the function that opens them. A
 * topic is looked up as a page in a help folder, its path is percent-encoded, and the URL goes to
 * the registered opener, whose answer is handed back to the caller. The fixture registers an
 * opener that records URLs instead of starting a browser.
 */
#include "foundation/Help.h"

#include "foundation/FileUtils.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

class Help : public ::testing::Test {
protected:
    nvltest::TempDir helpFolder;
    std::vector<std::string> opened;
    // The answer the recording opener gives; a test sets it to false to play an opener that fails.
    bool accept = true;

    void SetUp() override
    {
        // The function captures this fixture, so TearDown has to unregister it before the object
        // is destroyed.
        SetHelpOpener([this](const std::string& url) {
            opened.push_back(url);
            return accept;
        });
    }
    void TearDown() override { SetHelpOpener({}); }
};

TEST_F(Help, FileUrlsArePercentEncoded)
{
    EXPECT_EQ(MakeHelpFileUrl("/opt/nvl/Help/index.htm", ""), "file:///opt/nvl/Help/index.htm");
    EXPECT_EQ(MakeHelpFileUrl("/home/a b/Norvale Lite/Help/x#y%.htm", "values"),
              "file:///home/a%20b/Norvale%20Lite/Help/x%23y%25.htm#values");
    // The path keeps its slashes, while a slash in the fragment is encoded as %2F. Other bytes are
    // encoded one by one, so a two-byte UTF-8 character becomes two escapes.
    EXPECT_EQ(MakeHelpFileUrl("/d/\xC3\xA4.htm", "a b/c"), "file:///d/%C3%A4.htm#a%20b%2Fc");
}

TEST_F(Help, TopicsArePagesOfTheHelpFolder)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(helpFolder / "creating_filters.htm", "<html></html>"));
    const std::string base = MakeHelpFileUrl(helpFolder / "creating_filters.htm", "");
    EXPECT_EQ(GetHelpTopicUrlIn(helpFolder.Path(), "creating_filters.htm"), base);
    EXPECT_EQ(GetHelpTopicUrlIn(helpFolder.Path(), "creating_filters.htm#values"), base + "#values");
    // An empty fragment adds no trailing # to the URL.
    EXPECT_EQ(GetHelpTopicUrlIn(helpFolder.Path(), "creating_filters.htm#"), base);

    // Missing pages and names that leave the folder give nothing.
    ASSERT_TRUE(nvltest::WriteFileBytes(helpFolder / ".hidden.htm", "x"));
    // The hidden page exists, so its empty result comes from the name and not from a missing file.
    for (const char* topic : {"nodata.htm", "", "#values", ".hidden.htm", "../creating_filters.htm",
                              "sub/creating_filters.htm", "/etc/passwd"})
        EXPECT_EQ(GetHelpTopicUrlIn(helpFolder.Path(), topic), "") << topic;
    // A folder is not a page.
    ASSERT_TRUE(CreateFolderPath(helpFolder / "folder.htm"));
    EXPECT_EQ(GetHelpTopicUrlIn(helpFolder.Path(), "folder.htm"), "");
}

// The help of the program folder: a missing page opens nothing; the contents
// page is opened through the registered opener, whatever the current folder.
TEST_F(Help, ProgramHelpOpensThroughTheOpener)
{
    nvltest::TempDir elsewhere;
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);

    EXPECT_FALSE(ShowHelpTopic("no_such_topic_anywhere.htm"));
    EXPECT_TRUE(opened.empty());

    const std::string contents = GetProgramSubFolder("Help") + kHelpContentsPage;
    // The help pages need not be present beside the test program, so the expected result depends
    // on whether the contents page exists there.
    const bool shipped = FileExists(contents);
    EXPECT_EQ(ShowHelpContents(), shipped);
    if (shipped) {
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], MakeHelpFileUrl(contents, ""));
        EXPECT_EQ(opened[0].rfind("file:///", 0), 0u);

        // The part after # is split off before the page is looked up and comes back as the
        // fragment of the URL.
        EXPECT_TRUE(ShowHelpTopic(std::string(kHelpContentsPage) + "#top"));
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1], MakeHelpFileUrl(contents, "top"));

        // The opener's answer is the result.
        accept = false;
        EXPECT_FALSE(ShowHelpContents());
    } else {
        EXPECT_TRUE(opened.empty());
    }
}

TEST(HelpWithoutOpener, DoesNothing)
{
    // An empty function counts as no opener, so both calls report false even where the page
    // exists.
    SetHelpOpener({});
    EXPECT_FALSE(ShowHelpContents());
    EXPECT_FALSE(ShowHelpTopic(kHelpContentsPage));
}

} // namespace

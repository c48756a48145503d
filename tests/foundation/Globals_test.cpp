/*
 * Checks how the process-wide password key gets its value from a key file. A valid file replaces
 * the key, a missing file is created with the built-in key, and a bad file is reported while the
 * built-in key takes effect. All tests work on the same global variable, so the fixture resets it
 * after each of them.
 */
#include "foundation/Globals.h"

#include "foundation/Scramble.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Restores the process-wide key for the tests that follow in this process.
class PasswordKeySetting : public ::testing::Test {
protected:
    nvltest::TempDir dir;
    std::string error;
    void TearDown() override { g_passwordScrambleKey = kDefaultPasswordScrambleKey; }
};

TEST_F(PasswordKeySetting, StartsWithTheBuiltInKeyAndNoBrowseFolder)
{
    EXPECT_EQ(g_passwordScrambleKey, kDefaultPasswordScrambleKey);
    EXPECT_EQ(g_browseInitialFolder, "");
}

TEST_F(PasswordKeySetting, LoadMakesTheFileKeyTheProcessKey)
{
    // The line end belongs to the file and must not become part of the key.
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / kPasswordScrambleKeyFileName, "site2key99\n"));
    ASSERT_TRUE(LoadPasswordScrambleKeySetting(dir / kPasswordScrambleKeyFileName, error)) << error;
    EXPECT_EQ(g_passwordScrambleKey, "site2key99");
}

TEST_F(PasswordKeySetting, MissingFileIsCreatedWithTheBuiltInKey)
{
    // A key other than the built-in one is set first, so the check below passes only if the load
    // really assigns it.
    g_passwordScrambleKey = "leftover";
    ASSERT_TRUE(LoadPasswordScrambleKeySetting(dir / kPasswordScrambleKeyFileName, error)) << error;
    EXPECT_EQ(g_passwordScrambleKey, kDefaultPasswordScrambleKey);
    EXPECT_EQ(nvltest::ReadFileBytes(dir / kPasswordScrambleKeyFileName), std::string(kDefaultPasswordScrambleKey) + "\n");
}

TEST_F(PasswordKeySetting, BadFileFallsBackToTheBuiltInKey)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / kPasswordScrambleKeyFileName, "not a key"));
    g_passwordScrambleKey = "leftover";
    EXPECT_FALSE(LoadPasswordScrambleKeySetting(dir / kPasswordScrambleKeyFileName, error));
    EXPECT_FALSE(error.empty());
    // The message must not quote the file, since its content may be a mistyped key.
    EXPECT_EQ(error.find("not a key"), std::string::npos);
    EXPECT_EQ(g_passwordScrambleKey, kDefaultPasswordScrambleKey);
}

} // namespace

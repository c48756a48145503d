#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Every test runs with its own temporary data and home folders, so nothing
// a test writes can reach a real user's files.
TEST(TestEnvironment, DataAndHomeFoldersAreTemporary)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(data).find("nvltest."), std::string::npos);
    EXPECT_NE(std::string(home).find("nvltest."), std::string::npos);
}

/*
 * Checks how a lock's name becomes a file name, and that a lock taken by this process shows as
 * held.
 */
#include "platform/NamedLock.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(NamedLock, FileNames)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"NVLLite.Instance2933112", "NVLLite.Instance2933112.lock"},
        {"Global\\{9075014C-C14F-4574-9016-04D6D7368C5F}", "{9075014C-C14F-4574-9016-04D6D7368C5F}.lock"},
        {"Local\\x", "x.lock"},
        {"Other\\x", "Other_x.lock"},
        {"a/b c\\d", "a_b_c_d.lock"},
        {"", "_.lock"},
        {"..", "_...lock"},
        {"/", "_.lock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamedLockFileName(c.name), c.file) << c.name;
    // The name is cut to 200 characters before the ending is added, giving 205.
    EXPECT_EQ(NamedLockFileName(std::string(500, 'n')), std::string(200, 'n') + ".lock");
}

TEST(NamedLock, HeldUntilTheProcessEnds)
{
    nvltest::TempDir dir;
    const std::string path = dir / "x.lock";
    EXPECT_FALSE(IsNamedLockHeld(path));   // no file yet
    ASSERT_TRUE(HoldNamedLock(path));
    EXPECT_TRUE(IsNamedLockHeld(path));
    // Testing the lock does not take it away.
    EXPECT_TRUE(IsNamedLockHeld(path));
    EXPECT_TRUE(HoldNamedLock(path));
    EXPECT_FALSE(HoldNamedLock(dir / "missing/x.lock"));
}

} // namespace

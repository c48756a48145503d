// A log's family: one log followed through logrotate's naming, whatever its
// options; two servers' logs stay two families.

#include "analysis/LogFamily.h"
#include "foundation/FileUtils.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogFamily, FamilyIsTheNameWithoutRotationAndPacking)
{
    const struct {
        const char* entry;
        const char* family;
    } cases[] = {
        {"/var/log/a/access.log", "/var/log/a/access.log"},
        // Numbers, packed or not.
        {"/var/log/a/access.log.1", "/var/log/a/access.log"},
        {"/var/log/a/access.log.2.gz", "/var/log/a/access.log"},
        {"/var/log/a/access.log.12.bz2", "/var/log/a/access.log"},
        {"/var/log/a/access.log.3.ZIP", "/var/log/a/access.log"},
        {"/var/log/a/access_log.1", "/var/log/a/access_log"},
        // `extension .log`: the number before the extension.
        {"/var/log/a/access.1.log", "/var/log/a/access.log"},
        {"/var/log/a/access.2.log.gz", "/var/log/a/access.log"},
        {"/var/log/a/access.14.log.bz2", "/var/log/a/access.log"},
        // `dateext`, with the default and other `dateformat`s.
        {"/var/log/a/access.log-20261201", "/var/log/a/access.log"},
        {"/var/log/a/access.log-20261201.gz", "/var/log/a/access.log"},
        {"/var/log/a/access.log-2026-12-01.gz", "/var/log/a/access.log"},
        {"/var/log/a/access.log.2026-12-01", "/var/log/a/access.log"},
        {"/var/log/a/access.log_2026-12-01.bz2", "/var/log/a/access.log"},
        {"/var/log/a/access.log.2026.12.01", "/var/log/a/access.log"},
        {"/var/log/a/access.log-2026120106", "/var/log/a/access.log"},
        {"/var/log/a/access.log-20261201-06.zip", "/var/log/a/access.log"},
        {"/var/log/a/access.log-2026-12-01-06-25-00", "/var/log/a/access.log"},
        {"/var/log/a/access.log-1796083200", "/var/log/a/access.log"},
        {"/var/log/a/access.log-20261201-1796083200.gz", "/var/log/a/access.log"},
        {"/var/log/a/access_log-20261201", "/var/log/a/access_log"},
        // `dateext` with `extension .log`.
        {"/var/log/a/access-20261201.log", "/var/log/a/access.log"},
        {"/var/log/a/access.2026-12-01.log.gz", "/var/log/a/access.log"},
        {"/var/log/a/web2-20261201.log", "/var/log/a/web2.log"},
        // Retired entries and ZIP members.
        {"/var/log/a/access.log.1\x03" "2", "/var/log/a/access.log"},
        {"/var/log/a/access.1.log\x03" "s2", "/var/log/a/access.log"},
        {"/var/log/a/logs.zip\x01" "access.log.1", "/var/log/a/access.log"},
        {"/var/log/a/logs.zip\x01" "x/access.log\x01" "2", "/var/log/a/access.log"},
        {"/var/log/a/logs.zip\x01" "access-20261201.log", "/var/log/a/access.log"},
        // Other names and other folders are other families: two servers.
        {"/var/log/a/web2.log.1", "/var/log/a/web2.log"},
        {"/var/log/a/web1.log", "/var/log/a/web1.log"},
        {"/var/log/a/site-1.log", "/var/log/a/site-1.log"},
        {"/var/log/a/site-2.log.1", "/var/log/a/site-2.log"},
        {"/var/log/a/10.0.0.1.log", "/var/log/a/10.0.0.1.log"},
        {"/var/log/a/10.0.0.2.log.1.gz", "/var/log/a/10.0.0.2.log"},
        {"/var/log/b/access.log.1", "/var/log/b/access.log"},
        {"/var/log/b/access.1.log", "/var/log/b/access.log"},
        // A copy and daily logs named by their day are no rotations.
        {"/var/log/a/access.log.bak", "/var/log/a/access.log.bak"},
        {"/var/log/a/ex261201.log", "/var/log/a/ex261201.log"},
        {"/var/log/a/2026-12-01.log", "/var/log/a/2026-12-01.log"},
        {"/var/log/a/access.log-12", "/var/log/a/access.log-12"},
        {"/var/log/a/2026.gz", "/var/log/a/2026"},
        {"access.log.1", "access.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFamilyOf(c.entry), c.family) << c.entry;
}

TEST(LogFamily, RotationsOfALiveLogAndTheirNumbers)
{
    const struct {
        const char* file;
        const char* live;
        bool rotation;
        int64_t number;
    } cases[] = {
        {"access.log", "access.log", false, 0},
        {"access.log.1", "access.log", true, 1},
        {"access.log.2.gz", "access.log", true, 2},
        {"access.1.log", "access.log", true, 1},
        {"access.3.log.gz", "access.log", true, 3},
        {"access.log-20261201", "access.log", true, 0},
        {"access.log.2026-12-01.bz2", "access.log", true, 0},
        {"access-20261201.log", "access.log", true, 0},
        {"web2-20261201.log.gz", "web2.log", true, 0},
        {"web2.1.log", "web2.log", true, 1},
        {"app.2.1.log", "app.2.log", false, 0},
        {"access.log.bak", "access.log", false, 0},
        {"access.log.1", "error.log", false, 1},
        {"other.log.1", "access.log", false, 1},
        {"10.0.0.1.log", "10.0.0.log", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsRotationOf(c.file, c.live), c.rotation) << c.file << " of " << c.live;
        EXPECT_EQ(RotationNumberOf(c.file), c.number) << c.file;
    }
}

// A file put beside a log under that log's name and more is a part or a
// copy of it; another log whose name only begins alike is not.
TEST(LogFamily, AFileNamedAfterALogBesideIt)
{
    const struct {
        const char* family;
        const char* other;
        bool namedAfter;
    } cases[] = {
        {"/l/access.log.part", "/l/access.log", true},
        {"/l/access.log.bak", "/l/access.log", true},
        {"/l/access.log~", "/l/access.log", true},
        {"/l/access.log-copy", "/l/access.log", true},
        {"/l/access.log", "/l/access.log", false},
        {"/l/access.logs", "/l/access.log", false},
        {"/l/access.log", "/l/access.log.part", false},
        {"/l/access.log.d/x.log", "/l/access.log", false},
        {"/m/access.log.part", "/l/access.log", false},
        {"/l/access.log.part", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNamedAfter(c.family, c.other), c.namedAfter) << c.family << " after " << c.other;
}

// olddir: rotations moved into a folder below the live log's are its
// family, unless that folder holds a live log of that name itself (another
// server's logs kept there).
TEST(LogFamily, RotationsInAFolderBelowTheLiveLogAreItsFamily)
{
    nvltest::TempDir dir;
    const std::string logs = dir / "logs/";
    ASSERT_TRUE(CreateFolderPath(logs + "old"));
    ASSERT_TRUE(CreateFolderPath(logs + "b"));
    ASSERT_TRUE(nvltest::WriteFileBytes(logs + "access.log", "x\n"));
    ASSERT_TRUE(nvltest::WriteFileBytes(logs + "old/access.log.1", "x\n"));
    ASSERT_TRUE(nvltest::WriteFileBytes(logs + "b/access.log", "x\n"));
    ASSERT_TRUE(nvltest::WriteFileBytes(logs + "b/access.log.1", "x\n"));
    const struct {
        std::string entry;
        std::string family;
    } cases[] = {
        {logs + "old/access.log.1", logs + "access.log"},
        {logs + "old/access.log.2.gz", logs + "access.log"},
        {logs + "old/access.1.log", logs + "access.log"},
        {logs + "old/access.log-20261201\x03" "1", logs + "access.log"},
        {logs + "old/logs.zip\x01" "access.log", logs + "access.log"},
        // The live log keeps its folder; another server's folder too.
        {logs + "access.log.1", logs + "access.log"},
        {logs + "b/access.log", logs + "b/access.log"},
        {logs + "b/access.log.1", logs + "b/access.log"},
        // No live log of that name above: another log.
        {logs + "old/error.log.1", logs + "old/error.log"},
        {logs + "old/x/access.log.1", logs + "old/x/access.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFamilyOf(c.entry), c.family) << c.entry;
}

} // namespace

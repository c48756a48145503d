/*
 * Checks that a lock file counts as busy through its living holder, not through its mere
 * existence. Acquire takes the lock, Release gives it up and deletes the file only on request, and
 * RemoveStale deletes a file that nobody holds. Holders are tried within one process and in a
 * forked child that is killed; the other tests cover linked folders and the error texts.
 */
#include "platform/CacheLockFile.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

TEST(CacheLockFileTest, HeldFilesAreBusyStaleOnesAreRemoved)
{
    nvltest::TempDir dir;
    std::string path = dir / "Profile.db.lock";
    EXPECT_TRUE(CacheLockFile::RemoveStale(path)) << "no lock file at all";

    CacheLockFile a, b;
    ASSERT_TRUE(a.Acquire(path));
    EXPECT_TRUE(a.IsHeld());
    EXPECT_TRUE(Exists(path));
    // Two objects exclude each other even within one process.
    EXPECT_FALSE(b.Acquire(path));
    EXPECT_FALSE(CacheLockFile::RemoveStale(path));
    a.Release(false);
    EXPECT_TRUE(Exists(path)) << "a released lock file stays unless asked";
    EXPECT_TRUE(CacheLockFile::RemoveStale(path));
    EXPECT_FALSE(Exists(path));

    ASSERT_TRUE(b.Acquire(path));
    b.Release(true);
    EXPECT_FALSE(Exists(path));

    // A lock file whose holder died is stale.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // A killed child runs no destructor and no Release, so its lock file is left behind just as
    // after a crash.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CacheLockFile held;
        // The answer goes through the pipe only after Acquire has returned, so the parent's checks
        // cannot run ahead of the lock.
        char c = held.Acquire(path) ? 'y' : 'n';
        // _exit keeps the child from running on into the parent's test code and exit handlers.
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(a.Acquire(path));
    EXPECT_FALSE(CacheLockFile::RemoveStale(path));
    kill(pid, SIGKILL);
    // SIGKILL takes effect at some later moment; waiting for the child's end makes sure its lock
    // is gone before RemoveStale is tried.
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(CacheLockFile::RemoveStale(path));
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(a.Acquire(path));
}

} // namespace

// A link planted in the place of the lock file's folder leads nothing astray:
// no lock file is created in its target, a stale one there is not deleted.
TEST(CacheLockFileTest, AFolderThatIsALinkIsNeitherWrittenNorCleanedThrough)
{
    nvltest::TempDir dir, outside;
    const std::string stale = outside / "Profile.db.lock";
    // Nobody holds this file, so RemoveStale would delete it if it were reached through a real
    // folder.
    ASSERT_TRUE(nvltest::WriteFileBytes(stale, "stale"));
    const std::string link = dir / "AnalysisCache";
    ASSERT_EQ(::symlink(outside.Path().c_str(), link.c_str()), 0);
    const std::string path = link + "/Profile.db.lock";
    const std::string fresh = link + "/Other.db.lock";

    EXPECT_FALSE(CacheLockFile::RemoveStale(path));
    CacheLockFile lock;
    EXPECT_FALSE(lock.Acquire(path));
    EXPECT_FALSE(lock.Acquire(fresh));
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(nvltest::ReadFileBytes(stale), "stale");
    EXPECT_FALSE(Exists(outside / "Other.db.lock"));
}

// A lock file that cannot be made says why; only another holder of the lock
// leaves the cause empty, the one case that waiting can mend.
TEST(CacheLockFileTest, AFailureToCreateTheLockFileNamesItsCause)
{
    nvltest::TempDir dir;
    nvltest::TempDir outside;
    ASSERT_EQ(::mkdir((dir / "folder.db.lock").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / "linked").c_str()), 0);
    // Mode 0500 lets the owner enter the folder but not create files in it.
    ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0500), 0);
    CacheLockFile holder;
    ASSERT_TRUE(holder.Acquire(dir / "held.db.lock"));
    // The name that is too long has 252 + 8 = 260 bytes, above the usual limit of 255 for one file
    // name. The holder above must stay alive through the loop for the busy case to be busy.
    const struct {
        const char* what;
        std::string path;
        std::string cause;  // empty: busy
    } cases[] = {
        {"held by another", dir / "held.db.lock", ""},
        {"a folder at its name", dir / "folder.db.lock", "Is a directory"},
        {"a name too long", dir / (std::string(252, 'n') + ".db.lock"), "File name too long"},
        {"a missing folder", dir / "missing/x.db.lock", "No such file or directory"},
        {"its folder a link", dir / "linked/x.db.lock", dir / "linked: a symbolic link stands in its place"},
        // Root writes anywhere: the case says nothing then.
        {"no write permission", dir / "closed/x.db.lock", ::geteuid() == 0 ? "" : "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CacheLockFile lock;
        const bool taken = lock.Acquire(c.path);
        // Only the permission case run as root gets here: its outcome is not checked, and a lock
        // file it made is deleted again.
        if (c.cause.empty() && std::string(c.what) != "held by another") {
            lock.Release(true);
            continue;
        }
        EXPECT_FALSE(taken);
        EXPECT_EQ(lock.Error(), c.cause);
    }
    EXPECT_FALSE(Exists(outside / "x.db.lock"));
}

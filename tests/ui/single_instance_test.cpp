// One instance per user: the lock in a private folder, refused in a folder
// others could write or through a planted link, and a second start of the
// real program bringing the first one forward.

#include "foundation/FileUtils.h"
#include "ui/logic/SingleInstance.h"
#include "ui/widgets/InstanceChannel.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode is set by chmod after the folder exists, so the umask cannot change it, and the
// returned path ends in a slash so that a file name can be appended directly.
std::string PrivateFolder(const nvltest::TempDir& dir, const char* name)
{
    const std::string folder = dir / name;
    CreateFolderPath(folder);
    ::chmod(folder.c_str(), 0700);
    return folder + "/";
}

// Both holders live in this one process, so the lock must also shut out a second object in the
// same program; a POSIX record lock, for one, would not do that.
TEST(InstanceLock, OnlyOneHolderInAPrivateFolder)
{
    nvltest::TempDir dir;
    const std::string folder = PrivateFolder(dir, "run");
    CInstanceLock first;
    ASSERT_EQ(first.Acquire(folder, kInstanceLockName), CInstanceLock::State::Acquired);
    CInstanceLock second;
    EXPECT_EQ(second.Acquire(folder, kInstanceLockName), CInstanceLock::State::HeldElsewhere);
    struct stat info {};
    ASSERT_EQ(::stat((folder + kInstanceLockName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The object that was refused is used again after the release, so a failed Acquire must not
    // leave it unusable.
    first.Release();
    EXPECT_EQ(second.Acquire(folder, kInstanceLockName), CInstanceLock::State::Acquired);
}

TEST(InstanceLock, FoldersAndFilesOthersControlAreRefused)
{
    nvltest::TempDir dir;
    // The first three rows must fail through the folder's mode alone. The last has a proper 0700
    // folder, so the planted link is the sole reason for its refusal.
    struct Case {
        const char* what;
        mode_t folderMode;
        bool plantLink;
    } cases[] = {
        {"group-writable folder", 0770, false},
        {"world-writable folder", 0777, false},
        {"sticky shared folder", 01777, false},
        {"link planted in place of the lock file", 0700, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = dir / ("f" + std::to_string(n++));
        CreateFolderPath(folder);
        ::chmod(folder.c_str(), c.folderMode);
        const std::string target = dir / ("target" + std::to_string(n));
        std::ofstream(target) << "keep";
        if (c.plantLink) {
            ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + kInstanceLockName).c_str()), 0);
        }
        CInstanceLock lock;
        EXPECT_EQ(lock.Acquire(folder + "/", kInstanceLockName), CInstanceLock::State::Unavailable) << c.what;
        EXPECT_FALSE(lock.IsHeld()) << c.what;
        // The target is read back to show that Acquire neither emptied nor wrote the file behind
        // the link.
        std::string kept;
        ASSERT_TRUE(ReadWholeFile(target, kept));
        EXPECT_EQ(kept, "keep") << c.what;
    }
    // A symbolic link to a private folder is no private folder either.
    const std::string real = PrivateFolder(dir, "real");
    ASSERT_EQ(::symlink(real.c_str(), (dir / "linked").c_str()), 0);
    // The trailing slash matters: with it even lstat follows the link and reports the real folder,
    // so this is the harder form to refuse.
    EXPECT_FALSE(IsPrivateFolder(dir / "linked/"));
    EXPECT_TRUE(IsPrivateFolder(real));
}

TEST(InstanceLock, TheRuntimeFolderIsUsedOnlyWhenPrivate)
{
    nvltest::TempDir dir;
    const std::string runtime = PrivateFolder(dir, "runtime");
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied before setenv, which may invalidate the pointer from getenv. From then
    // on old only tells whether the variable was set, so an unset one is removed again at the end.
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(GetInstanceFolder(), runtime);
    ::chmod(runtime.c_str(), 0777);
    // The same folder is now open to all, so another one must be chosen, and that one has to pass
    // the check too.
    const std::string fallback = GetInstanceFolder();
    EXPECT_NE(fallback, runtime);
    EXPECT_TRUE(IsPrivateFolder(fallback));
    old ? setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}

TEST(InstanceChannel, ASecondStartOfTheProgramActivatesTheFirst)
{
    uitest::App();
    nvltest::TempDir dir;
    const std::string runtime = PrivateFolder(dir, "runtime");
    // This process plays the first instance: it holds the lock and listens.
    CInstanceLock lock;
    ASSERT_EQ(lock.Acquire(runtime, kInstanceLockName), CInstanceLock::State::Acquired);
    CInstanceChannel channel;
    const QString socket = QString::fromStdString(runtime + kInstanceSocketName);
    ASSERT_TRUE(channel.Listen(socket));
    QSignalSpy activated(&channel, &CInstanceChannel::activateRequested);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(NVL_TEST_BIN_DIR "/nvllite"), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    // The listener belongs to this thread, so events are processed in between; just waiting for
    // the child would leave its request unattended.
    while (second.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        second.waitForFinished(50);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The child may be gone before its request is handled here. This wait goes on with the same
    // clock, so both loops share the 60 seconds.
    while (activated.count() == 0 && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(activated.count(), 1);
}

TEST(InstanceChannel, OnlyTheWholeRequestActivates)
{
    uitest::App();
    nvltest::TempDir dir;
    const QString socket = QString::fromStdString(PrivateFolder(dir, "run") + kInstanceSocketName);
    CInstanceChannel channel;
    ASSERT_TRUE(channel.Listen(socket));
    QSignalSpy activated(&channel, &CInstanceChannel::activateRequested);
    {
        QLocalSocket client;
        client.connectToServer(socket);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write("hello\n");
        client.waitForBytesWritten(5000);
        QElapsedTimer clock;
        clock.start();
        // That no signal comes can only be shown by waiting, so events run for a fixed 300 ms with
        // the client still in scope.
        while (clock.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(activated.count(), 0);
    EXPECT_FALSE(CInstanceChannel::SendActivate(QString::fromStdString(dir / "none.socket"), 200));
}

} // namespace

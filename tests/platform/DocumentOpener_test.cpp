/*
 * Runs small shell scripts, written into a temporary folder, in the launcher's place and checks
 * how their exit codes, their absence or their slowness become an OpenResult. A script that ends
 * within the wait gives its final result at once; one still running gives Started, and its failure
 * can then reach only the late handler. The installed opener and that handler outlive a single
 * test, so the tests that set them also reset them.
 */
#include "platform/DocumentOpener.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace {

// A program that writes its arguments, one a line, next to itself.
std::string MakeRecorder(const nvltest::TempDir& dir, int exitCode)
{
    const std::string path = dir / "recorder.sh";
    // The stream is a temporary, closed at the end of this statement: the script must be written
    // out and no longer open for writing when it is run. Arguments are appended, so several runs
    // in one folder would add up in the same args file.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << (dir / "args")
                        << "\"; done\nexit " << exitCode << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(DocumentOpener, PassesThePathAsOneArgumentWithoutAShell)
{
    nvltest::TempDir dir;
    const std::string program = MakeRecorder(dir, 0);
    // A shell would split this name at its spaces and semicolon and run what stands in the
    // backticks and $(). Handed over as one argument, it comes back as exactly one line.
    const std::string target = dir / "my report; $(touch pwned) `x` 'q'.htm";
    EXPECT_EQ(CXdgDocumentOpener::Run(program, target, 5000), OpenResult::Ok);
    EXPECT_EQ(ReadAll(dir / "args"), target + "\n");
    struct stat info {};
    EXPECT_NE(::stat((dir / "pwned").c_str(), &info), 0);
}

TEST(DocumentOpener, MapsLauncherOutcomes)
{
    // MakeRecorder writes the same recorder.sh anew for each call, so only the exit code differs
    // between the first three runs.
    nvltest::TempDir dir;
    EXPECT_EQ(CXdgDocumentOpener::Run(MakeRecorder(dir, 2), "x", 5000), OpenResult::FileNotFound);
    EXPECT_EQ(CXdgDocumentOpener::Run(MakeRecorder(dir, 3), "x", 5000), OpenResult::NoAssociation);
    EXPECT_EQ(CXdgDocumentOpener::Run(MakeRecorder(dir, 4), "x", 5000), OpenResult::Failed);
    EXPECT_EQ(CXdgDocumentOpener::Run(dir / "no-such-program", "x", 5000), OpenResult::NoAssociation);
    EXPECT_EQ(CXdgDocumentOpener::Run("", "x", 5000), OpenResult::NoAssociation);
}

TEST(DocumentOpener, TestsReplaceTheProcessOpener)
{
    struct Fake : CDocumentOpener {
        OpenResult Open(const std::string& t) override
        {
            opened = t;
            return OpenResult::Ok;
        }
        OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
        std::string opened;
    } fake;
    SetDocumentOpener(&fake);
    GetDocumentOpener().Open("a");
    // The fake lives on this test's stack, so it must be uninstalled before the test returns, or
    // later calls would reach a dead object.
    SetDocumentOpener(nullptr);
    EXPECT_EQ(fake.opened, "a");
    EXPECT_NE(&GetDocumentOpener(), &fake);
}

// A launcher still running after the wait is on its way, not a success
// taken for granted: when it fails within the late window, the handler
// hears of it; when it exits cleanly, nothing is said.
TEST(DocumentOpener, ALauncherThatFailsLateIsStillReported)
{
    nvltest::TempDir dir;
    const auto launcher = [&](const char* name, int exitCode) {
        const std::string path = dir / name;
        std::ofstream(path) << "#!/bin/sh\nsleep 0.4\nexit " << exitCode << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    };
    // The handler uses these three by reference and may be called from another thread while the
    // test waits, hence the mutex.
    std::mutex lock;
    std::condition_variable told;
    std::vector<std::pair<std::string, OpenResult>> late;
    SetLateOpenFailureHandler([&](const std::string& target, OpenResult result) {
        std::lock_guard<std::mutex> guard(lock);
        late.emplace_back(target, result);
        told.notify_all();
    });
    // The script needs 400 ms and the wait is 50 ms, so Run returns Started; exit code 3 follows
    // some 350 ms later and is reported as NoAssociation.
    EXPECT_EQ(CXdgDocumentOpener::Run(launcher("fails.sh", 3), "/r/index.htm", 50), OpenResult::Started);
    EXPECT_EQ(CXdgDocumentOpener::Run(launcher("works.sh", 0), "/r/ok.htm", 50), OpenResult::Started);
    // Past the late window a failure says nothing about the opening.
    EXPECT_EQ(CXdgDocumentOpener::Run(launcher("much-later.sh", 4), "/r/old.htm", 50, 100), OpenResult::Started);
    {
        std::unique_lock<std::mutex> guard(lock);
        // The condition is tested under the lock, so a report that came before the wait is not
        // missed. Ten seconds is only the upper limit.
        told.wait_for(guard, std::chrono::seconds(10), [&] { return !late.empty(); });
    }
    // Time for the other two launchers to end as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    SetLateOpenFailureHandler({});
    std::lock_guard<std::mutex> guard(lock);
    // One entry means that neither the clean exit nor the failure after its 100 ms window was
    // reported. ASSERT ends the test here before an empty list is indexed.
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].first, "/r/index.htm");
    EXPECT_EQ(late[0].second, OpenResult::NoAssociation);
}

TEST(DocumentOpener, FailuresAreDescribedAndStartingIsNone)
{
    EXPECT_FALSE(IsOpenFailure(OpenResult::Ok));
    EXPECT_FALSE(IsOpenFailure(OpenResult::Started));
    EXPECT_EQ(DescribeOpenFailure(OpenResult::Started), "");
    for (const OpenResult failure :
         {OpenResult::FileNotFound, OpenResult::AccessDenied, OpenResult::NoAssociation, OpenResult::Failed}) {
        EXPECT_TRUE(IsOpenFailure(failure));
        EXPECT_FALSE(DescribeOpenFailure(failure).empty());
    }
}

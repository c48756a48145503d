/*
 * Pins down what the system queries answer on this platform, from fixed Windows version and
 * registry answers to cairo surfaces, error texts and named mutexes. The colour count comes from a
 * replaceable provider and the mutexes from lock files found through environment variables. Tests
 * that change such process-wide state put it back afterwards.
 */
#include "foundation/SystemInfo.h"

#include "Version.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(SystemInfo, ThisSystemCountsAsVistaOrLaterAndNoServer)
{
    // "Or later" questions are answered yes, while the server questions are all answered no.
    EXPECT_TRUE(IsWindowsVistaOrLater());
    EXPECT_TRUE(IsWindowsXPOrLater());
    EXPECT_FALSE(IsWindowsServer2008());
    EXPECT_FALSE(IsWindowsServer2012());
    EXPECT_FALSE(IsWindowsServer2012R2());
}

TEST(SystemInfo, RegistryValuesAreAbsent)
{
    EXPECT_EQ(ReadRegistryString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName"), "");
    EXPECT_FALSE(RegistryKeyExists("SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl"));
}

int CountChar(const std::string& text, char c)
{
    int count = 0;
    for (char ch : text)
        count += ch == c;
    return count;
}

TEST(SystemInfo, ProgramVersionComesFromTheBuild)
{
    const std::string file = GetProgramVersion(true);
    const std::string product = GetProgramVersion(false);
    EXPECT_EQ(file, NVL_FILE_VERSION);
    EXPECT_EQ(product, NVL_PRODUCT_VERSION);
    EXPECT_EQ(CountChar(file, '.'), 3);
    EXPECT_EQ(CountChar(product, '.'), 1);
    EXPECT_EQ(file.find_first_not_of("0123456789."), std::string::npos);
    // rfind with position 0 can match only at the start, so this is a prefix test. The added dot
    // keeps a product version 1.2 from matching a file version 1.20.0.0.
    EXPECT_EQ(file.rfind(product + ".", 0), 0u);
}

TEST(SystemInfo, DisplayColorCount)
{
    EXPECT_EQ(GetDisplayColorCount(), std::uint64_t(1) << 24);
    const struct {
        int depth;
        // Depth 32 gives 2^32, which needs more than 32 bits. Depths of 0 and below fall back to
        // 2^24, the same answer as with no provider.
        std::uint64_t colours;
    } cases[] = {{8, 256}, {16, 65536}, {24, 1u << 24}, {32, 0x100000000ull}, {0, 1u << 24}, {-1, 1u << 24}};
    for (const auto& c : cases) {
        SetDisplayDepthProvider([&c] { return c.depth; });
        EXPECT_EQ(GetDisplayColorCount(), c.colours) << c.depth;
    }
    // The last provider holds a reference to a loop variable that is gone by now, so it must be
    // removed before the next query.
    SetDisplayDepthProvider({});
    EXPECT_EQ(GetDisplayColorCount(), std::uint64_t(1) << 24);
}

TEST(SystemInfo, Dib24IsAnRgb24SurfaceWithClampedSides)
{
    Dib24 dib = CreateDib24(10, 20);
    ASSERT_TRUE(dib);
    EXPECT_EQ(cairo_image_surface_get_format(dib.get()), CAIRO_FORMAT_RGB24);
    EXPECT_EQ(cairo_image_surface_get_width(dib.get()), 10);
    EXPECT_EQ(cairo_image_surface_get_height(dib.get()), 20);

    // Each side is clamped by itself: the width drops to the limit and the height stays 1.
    Dib24 wide = CreateDib24(100000, 1);
    ASSERT_TRUE(wide);
    EXPECT_EQ(cairo_image_surface_get_width(wide.get()), kMaxDib24Side);
    EXPECT_EQ(cairo_image_surface_get_height(wide.get()), 1);

    // Sides of zero or less are not clamped up; they give an empty handle.
    EXPECT_FALSE(CreateDib24(0, 5));
    EXPECT_FALSE(CreateDib24(5, 0));
    EXPECT_FALSE(CreateDib24(-1, 5));
    EXPECT_FALSE(CreateDib24(5, -20));
}

TEST(SystemInfo, SystemErrorTexts)
{
    EXPECT_EQ(GetSystemErrorText(0), "");
    EXPECT_EQ(GetSystemErrorText(2), "The system cannot find the file specified.");
    EXPECT_EQ(GetSystemErrorText(64), "The specified network name is no longer available.");
    EXPECT_EQ(GetSystemErrorText(1236), "The network connection was aborted by the local system.");
    EXPECT_EQ(GetSystemErrorText(10054), "An existing connection was forcibly closed by the remote host.");
    // Codes without a text give an empty string, not a generic message.
    EXPECT_EQ(GetSystemErrorText(4), "");
    EXPECT_EQ(GetSystemErrorText(0xFFFFFFFFu), "");
    // Every known text is trimmed.
    for (std::uint32_t code = 1; code < 20000; ++code) {
        const std::string text = GetSystemErrorText(code);
        // front() and back() are undefined on an empty string, so codes without a text are
        // skipped.
        if (!text.empty()) {
            EXPECT_NE(text.front(), ' ') << code;
            EXPECT_EQ(text.back(), '.') << code;
        }
    }
}

TEST(SystemInfo, LowestBitIndex)
{
    EXPECT_EQ(GetLowestBitIndex(0x8), 3);
    EXPECT_EQ(GetLowestBitIndex(0x8000000000000000ull), 63);
    // Zero has no set bit yet gives the same 0 as the value 1, so a caller that must tell them
    // apart has to test for zero first.
    EXPECT_EQ(GetLowestBitIndex(0), 0);
    EXPECT_EQ(GetLowestBitIndex(1), 0);
    EXPECT_EQ(GetLowestBitIndex(0x30), 4);
}

// Named mutexes are lock files in the runtime folder; each test gives the
// process a runtime folder of its own.
class GlobalMutex : public ::testing::Test {
protected:
    nvltest::TempDir runtime;
    std::string saved;
    // Tells a variable that was unset from one set to an empty string, so TearDown can restore
    // either state.
    bool hadRuntime = false;

    void SetUp() override
    {
        if (const char* value = std::getenv("XDG_RUNTIME_DIR")) {
            hadRuntime = true;
            // Copied, because the setenv below may invalidate the pointer from getenv.
            saved = value;
        }
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (hadRuntime)
            ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
};

TEST_F(GlobalMutex, LockFilesGoToTheRuntimeFolder)
{
    EXPECT_EQ(GetGlobalMutexFolder(), runtime.Path());
    ASSERT_TRUE(CreateGlobalMutex("NVLTest.Folder"));
    struct stat info{};
    EXPECT_EQ(::stat((runtime / "NVLTest.Folder.lock").c_str(), &info), 0);
}

TEST_F(GlobalMutex, CreatedTwiceInOneProcess)
{
    EXPECT_FALSE(GlobalMutexExists("NVLTest.Twice"));
    EXPECT_TRUE(CreateGlobalMutex("NVLTest.Twice"));
    EXPECT_TRUE(GlobalMutexExists("NVLTest.Twice"));
    // True means the mutex is held, not that it is new: a second call for the same name succeeds
    // too.
    EXPECT_TRUE(CreateGlobalMutex("NVLTest.Twice"));
    EXPECT_TRUE(GlobalMutexExists("NVLTest.Twice"));
    EXPECT_FALSE(GlobalMutexExists("NVLTest.Other"));
}

// Another process sees the mutex while its holder runs and not after it ended.
TEST_F(GlobalMutex, SeenByOtherProcessesUntilTheHolderEnds)
{
    // One pipe tells the parent that the child has tried to create the mutex; the other keeps the
    // child alive until the parent has looked.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child sends its result as a byte, since a failed expectation there would not reach
        // the parent's test result.
        char byte = CreateGlobalMutex("Global\\{NVLTest-Holder}") ? 'y' : 'n';
        (void)!::write(toParent[1], &byte, 1);
        (void)!::read(toChild[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_TRUE(GlobalMutexExists("Global\\{NVLTest-Holder}"));
    // The "Global\" prefix is dropped, so both spellings mean one mutex.
    EXPECT_TRUE(GlobalMutexExists("{NVLTest-Holder}"));
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    int status = 0;
    // Only after waitpid is the holder surely gone. It left through _exit without releasing
    // anything itself, so the end of the process must free the mutex.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(GlobalMutexExists("Global\\{NVLTest-Holder}"));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

TEST_F(GlobalMutex, WithoutRuntimeFolderTheDataFolderHoldsTheLocks)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    // XDG_DATA_HOME must be set when the tests run, as a string cannot be built from a null
    // pointer.
    const std::string data = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(GetGlobalMutexFolder(), data + "/Norvale Lite/");
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    // A relative runtime folder is ignored, just like an unset one.
    EXPECT_EQ(GetGlobalMutexFolder(), data + "/Norvale Lite/");

    ASSERT_TRUE(CreateGlobalMutex("NVLTest.DataFolder"));
    EXPECT_TRUE(GlobalMutexExists("NVLTest.DataFolder"));
    struct stat info{};
    ASSERT_EQ(::stat((data + "/Norvale Lite/NVLTest.DataFolder.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((data + "/Norvale Lite").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace

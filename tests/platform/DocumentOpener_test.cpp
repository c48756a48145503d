#include "platform/DocumentOpener.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// A program that writes its arguments, one a line, next to itself.
std::string MakeRecorder(const nvltest::TempDir& dir, int exitCode)
{
    const std::string path = dir / "recorder.sh";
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
    const std::string target = dir / "my report; $(touch pwned) `x` 'q'.htm";
    EXPECT_EQ(CXdgDocumentOpener::Run(program, target, 5000), OpenResult::Ok);
    EXPECT_EQ(ReadAll(dir / "args"), target + "\n");
    struct stat info {};
    EXPECT_NE(::stat((dir / "pwned").c_str(), &info), 0);
}

TEST(DocumentOpener, MapsLauncherOutcomes)
{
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
    SetDocumentOpener(nullptr);
    EXPECT_EQ(fake.opened, "a");
    EXPECT_NE(&GetDocumentOpener(), &fake);
}

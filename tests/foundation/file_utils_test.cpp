/*
 * Exercises the file helpers on real files in temporary folders: path splitting, program and data
 * folder lookup, file facts, folder creation, listing, deletion and copying. The pure path
 * functions are driven by tables, the rest by small trees whose state is checked after each call.
 * Much of it guards two rules: deletion and copying do not reach through symbolic links, and an
 * interrupted copy leaves nothing under the destination's name. Environment changes are scoped,
 * and a copy meant to die runs in a forked child.
 */
#include "foundation/FileUtils.h"

#include "platform/ExecutablePath.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using nvltest::ReadFileBytes;
using nvltest::TempDir;
using nvltest::WriteFileBytes;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable. The value is needed only during this call, but the name is
    // kept as a pointer and must outlive the object.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before the change, since setenv may invalidate what getenv
        // returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    // Empty when the variable was unset, which differs from holding an empty string; the
    // destructor unsets or restores accordingly.
    std::optional<std::string> m_old;
};

void SetWriteTime(const std::string& path, int64_t seconds, long nanoseconds)
{
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(FileUtils, PathParts)
{
    // The folder keeps its final slash, so folder plus name gives the path again. The extension
    // starts at the last dot of the whole path, even one in a folder name, hence ".d/file" for
    // "/dir.d/file". The title ends at the first dot of the name, so "a.tar.gz" gives "a".
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
        const char* title;
    } cases[] = {
        {"/var/log/access.log", "/var/log/", "access.log", ".log", "access"},
        {"file.txt", "", "file.txt", ".txt", "file"},
        {"/dir/", "/dir/", "", "", ""},
        {"/dir.d/file", "/dir.d/", "file", ".d/file", "file"},
        {"/x.y/a.tar.gz", "/x.y/", "a.tar.gz", ".gz", "a"},
        {"", "", "", "", ""},
        {"/", "/", "", "", ""},
        {"a\\b.log", "", "a\\b.log", ".log", "a\\b"}, // '\' is an ordinary name character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(GetFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(GetFileTitle(c.path), c.title) << c.path;
    }

    // At most one slash is added or removed: "/a//" loses one and becomes "/a/". An empty path
    // stays empty, as a slash would turn it into the root. The Backslash functions work on '/' as
    // well.
    struct Slash {
        const char* path;
        const char* added;
        const char* removed;
    } slashes[] = {
        {"", "", ""}, {"/a", "/a/", "/a"}, {"/a/", "/a/", "/a"}, {"/a//", "/a//", "/a/"}, {"/", "/", ""},
    };
    for (const auto& s : slashes) {
        EXPECT_EQ(AddBackslash(s.path), s.added) << s.path;
        EXPECT_EQ(RemoveBackslash(s.path), s.removed) << s.path;
        EXPECT_EQ(AddSlash(s.path), s.added) << s.path;
        EXPECT_EQ(RemoveSlash(s.path), s.removed) << s.path;
    }

    // Only the ending of the name decides, in any letter case. "/logs.gz/access" has its dot in
    // the folder, and "zip" has no dot at all.
    struct Kind {
        const char* path;
        bool compressed;
        bool zip;
    } kinds[] = {
        {"a.ZIP", true, true}, {"a.log.gz", true, false}, {"a.Bz2", true, false},
        {"a.log", false, false}, {"/logs.gz/access", false, false}, {"zip", false, false},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(IsCompressedLogFile(k.path), k.compressed) << k.path;
        EXPECT_EQ(IsZipFile(k.path), k.zip) << k.path;
    }
}

TEST(FileUtils, ProgramFolder)
{
    TempDir tmp;
    const std::string exe = tmp / "prefix/bin/";
    ASSERT_TRUE(CreateFolderPath(exe + "Template"));
    ASSERT_TRUE(CreateFolderPath(exe + "Config"));

    // Without the shipped data beside the executable: the installed layout.
    EXPECT_EQ(ResolveProgramFolder(exe), tmp / "prefix/share/norvale-lite/");
    ASSERT_TRUE(WriteFileBytes(exe + "Template/Report.tpl", "x"));
    // One marker file is not enough; the answer is still the installed layout.
    EXPECT_EQ(ResolveProgramFolder(exe), tmp / "prefix/share/norvale-lite/");
    // With both marker files the executable's own folder.
    ASSERT_TRUE(WriteFileBytes(exe + "Config/Domains.cfg", "x"));
    EXPECT_EQ(ResolveProgramFolder(exe), exe);
    // The folder may be passed without its final slash; the result has one.
    EXPECT_EQ(ResolveProgramFolder(tmp / "prefix/bin"), exe);

    // The expected folder is worked out from the running test program, so these checks hold in
    // either layout.
    const std::string folder = ResolveProgramFolder(GetFileFolder(GetExecutablePath()));
    EXPECT_EQ(GetProgramSubFolder(""), folder);
    EXPECT_EQ(GetProgramSubFolder("Config"), folder + "Config/");
    EXPECT_EQ(GetProgramFilePath("Help/index.html"), folder + "Help/index.html");
}

TEST(FileUtils, DataFolderFollowsTheEnvironment)
{
    TempDir tmp;
    {
        // The inner block ends this override before the second half of the test sets its own
        // values.
        ScopedEnv xdg("XDG_DATA_HOME", tmp.Path().c_str());
        std::string base;
        ASSERT_TRUE(GetCommonAppDataFolder(base));
        EXPECT_EQ(base, tmp.Path());
        EXPECT_EQ(GetDataFolder("Norvale Lite", ""), tmp / "Norvale Lite/");
        EXPECT_EQ(GetDataFolder("Norvale Lite", "Config"), tmp / "Norvale Lite/Config/");
        EXPECT_EQ(GetDataFilePath("Norvale Lite", "Main.cfg"), tmp / "Norvale Lite/Main.cfg");
    }
    // The temporary string may die after this line, because setenv copies the value.
    ScopedEnv home("HOME", (tmp / "home").c_str());
    // A relative, an empty and an unset XDG_DATA_HOME all lead to .local/share under HOME. The
    // cast gives the three entries one type; a bare nullptr would stop the list type from being
    // deduced.
    for (const char* ignored : {"relative/data", "", static_cast<const char*>(nullptr)}) {
        ScopedEnv xdg("XDG_DATA_HOME", ignored);
        EXPECT_EQ(GetDataFolder("Norvale Lite", "Profiles"), tmp / "home/.local/share/Norvale Lite/Profiles/")
            << (ignored ? ignored : "(unset)");
    }
}

TEST(FileUtils, FileTestsSizesAndTimes)
{
    TempDir tmp;
    const std::string file = tmp / "data.log";
    ASSERT_TRUE(WriteFileBytes(file, std::string(1234, 'x')));
    // A time after 2038 with a sub-second part: nothing is cut or shifted.
    SetWriteTime(file, 4102444805LL, 123456789);
    ASSERT_EQ(mkdir((tmp / "dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink((tmp / "data.log").c_str(), (tmp / "link.log").c_str()), 0);

    // Links are followed, so the link reports its target's 1234 bytes. Folders and missing paths
    // give -1, which keeps them apart from an empty file of size 0.
    struct Case {
        std::string path;
        bool file;
        bool folder;
        int64_t size;
    } cases[] = {
        {file, true, false, 1234},
        {file + "/", true, false, 1234}, // one trailing separator is ignored
        {tmp / "link.log", true, false, 1234},
        {tmp / "dir", false, true, -1},
        {tmp / "dir/", false, true, -1},
        {tmp / "missing", false, false, -1},
        {"/", false, true, -1},
        {"", false, false, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileSize64(c.path), c.size) << c.path;
        if (!c.file) {
            EXPECT_EQ(GetFileWriteTime64(c.path), 0) << c.path;
            EXPECT_EQ(GetFileModTime(c.path), 0) << c.path;
            EXPECT_EQ(GetFileSignature(c.path), "") << c.path;
            EXPECT_EQ(GetFileNameOnDisk(c.path), "") << c.path;
        }
    }
    EXPECT_EQ(GetFileModTime(file), 4102444805LL);
    // The signature is the size, a blank and the whole seconds; the fraction of a second is left
    // out.
    EXPECT_EQ(GetFileSignature(file), "1234 4102444805");
    // Counts steps of 100 nanoseconds since 1601. The seconds are shifted by the 11644473600
    // between 1601 and 1970 and multiplied by 10000000; 123456789 nanoseconds then add 1234567
    // steps, the rest being cut off.
    EXPECT_EQ(GetFileWriteTime64(file), (4102444805LL + 11644473600LL) * 10000000LL + 1234567);
    EXPECT_EQ(GetFileNameOnDisk(file), "data.log");
    // The name is that of the link, not of the file it points to.
    EXPECT_EQ(GetFileNameOnDisk(tmp / "link.log"), "link.log");

    // Before 1970 the times stay exact too.
    SetWriteTime(file, -86400, 0);
    EXPECT_EQ(GetFileSignature(file), "1234 -86400");
    EXPECT_EQ(GetFileWriteTime64(file), (11644473600LL - 86400) * 10000000LL);
}

TEST(FileUtils, CreateFolderPath)
{
    TempDir tmp;
    EXPECT_TRUE(CreateFolderPath(tmp / "a/b/c/"));
    EXPECT_TRUE(FolderExists(tmp / "a/b/c"));
    EXPECT_TRUE(CreateFolderPath(tmp / "a/b/c")); // existing
    EXPECT_TRUE(CreateFolderPath("/"));
    // An empty path asks for nothing to be made and counts as success, so a bare file name's
    // folder can be passed as it is.
    EXPECT_TRUE(CreateFolderPath(""));

    ASSERT_TRUE(WriteFileBytes(tmp / "file", "x"));
    // A file in the way fails the call, whether it stands at the end of the path or in the middle.
    EXPECT_FALSE(CreateFolderPath(tmp / "file"));
    EXPECT_FALSE(CreateFolderPath(tmp / "file/sub/deeper"));
    EXPECT_FALSE(FolderExists(tmp / "file/sub"));

    // The data folder is created for its owner only.
    ASSERT_TRUE(CreateFolderPath(tmp / "data/Norvale Lite/", 0700));
    struct stat st;
    ASSERT_EQ(stat((tmp / "data/Norvale Lite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A doubled separator (as an XDG_DATA_HOME ending in '/' gives) does not
    // stop the missing parents from being made.
    EXPECT_TRUE(CreateFolderPath(tmp / "x//Norvale Lite/", 0700));
    EXPECT_TRUE(FolderExists(tmp / "x/Norvale Lite"));
    EXPECT_TRUE(CreateFolderPath(tmp / "y///z"));
    EXPECT_TRUE(FolderExists(tmp / "y/z"));
}

// A tree with links that lead out of it, to show that nothing is followed.
struct LinkedTree {
    // Must stay the first member: members are initialised in the order of declaration, and the two
    // paths below are built from it.
    TempDir tmp;
    std::string root = tmp / "root/";
    std::string outside = tmp / "outside/";

    // Uses EXPECT checks, since the ASSERT macros return from the function and cannot be used in a
    // constructor.
    LinkedTree()
    {
        EXPECT_TRUE(CreateFolderPath(root + "sub/deeper"));
        EXPECT_TRUE(CreateFolderPath(outside + "keep"));
        EXPECT_TRUE(WriteFileBytes(root + "b.txt", "b"));
        EXPECT_TRUE(WriteFileBytes(root + "a.txt", "a"));
        EXPECT_TRUE(WriteFileBytes(root + "sub/c.txt", "c"));
        EXPECT_TRUE(WriteFileBytes(root + "sub/deeper/d.txt", "d"));
        EXPECT_TRUE(WriteFileBytes(outside + "precious.txt", "precious"));
        EXPECT_TRUE(WriteFileBytes(outside + "keep/inner.txt", "inner"));
        // One link to a folder, one to a file and one a level down, so both direct and recursive
        // handling meet a way out of the tree.
        EXPECT_EQ(symlink(outside.c_str(), (root + "folderlink").c_str()), 0);
        EXPECT_EQ(symlink((outside + "precious.txt").c_str(), (root + "filelink.txt").c_str()), 0);
        EXPECT_EQ(symlink(outside.c_str(), (root + "sub/deeplink").c_str()), 0);
    }

    // Compares contents, so a file written through a link is noticed as well as a deleted one.
    void ExpectOutsideIntact() const
    {
        EXPECT_EQ(ReadFileBytes(outside + "precious.txt"), "precious");
        EXPECT_EQ(ReadFileBytes(outside + "keep/inner.txt"), "inner");
    }
};

TEST(FileUtils, ListFolderIsSortedAndMarksLinks)
{
    LinkedTree tree;
    const auto entries = ListFolder(tree.root);
    std::string names;
    // One string checks names, order and flags together. A link to a folder is marked as a link
    // but not as a folder, so code that descends by isFolder alone stays out of it.
    for (const auto& e : entries)
        names += e.name + (e.isFolder ? "/" : "") + (e.isLink ? "@" : "") + " ";
    EXPECT_EQ(names, "a.txt b.txt filelink.txt@ folderlink@ sub/ ");
    // A missing folder gives the same empty list as an empty one; callers must ask FolderExists to
    // tell them apart.
    EXPECT_TRUE(ListFolder(tree.tmp / "missing").empty());
}

TEST(FileUtils, MatchingFiles)
{
    LinkedTree tree;
    const std::string& dir = tree.root;
    // "c.png.txt" contains ".png" but does not end in it, which shows that a mask must cover the
    // whole name.
    for (const char* name : {"x.png", "B.PNG", "c.png.txt", "y.gif"})
        ASSERT_TRUE(WriteFileBytes(dir + name, "img"));
    // This folder and the folder link below fit "*.png" too, but only files and links to files may
    // be listed or deleted.
    ASSERT_TRUE(CreateFolderPath(dir + "sub.png"));
    ASSERT_EQ(symlink((tree.outside + "precious.txt").c_str(), (dir + "link.png").c_str()), 0);
    ASSERT_EQ(symlink(tree.outside.c_str(), (dir + "dirlink.png").c_str()), 0);

    // Letter case is ignored in matching but not in sorting: "B.PNG" comes before "a.txt" because
    // capitals have lower byte values. "?" stands for exactly one character, which leaves out
    // "link.png".
    struct Case {
        std::string mask;
        std::vector<std::string> names;
    } cases[] = {
        {dir + "*.png", {"B.PNG", "link.png", "x.png"}}, // sorted, letter case folded
        {dir + "?.*", {"B.PNG", "a.txt", "b.txt", "c.png.txt", "x.png", "y.gif"}},
        {dir + "*.jpg", {}},
        {tree.tmp / "missing/*.png", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListMatchingFiles(c.mask), c.names) << c.mask;

    DeleteMatchingFiles(dir + "*.png");
    EXPECT_FALSE(FileExists(dir + "x.png"));
    EXPECT_FALSE(FileExists(dir + "B.PNG"));
    EXPECT_TRUE(FileExists(dir + "c.png.txt"));
    EXPECT_TRUE(FolderExists(dir + "sub.png"));
    EXPECT_TRUE(FolderExists(dir + "dirlink.png"));
    struct stat st;
    // lstat looks at the link itself. FileExists follows links, so it could not tell a removed
    // link from one whose target is gone.
    EXPECT_NE(lstat((dir + "link.png").c_str(), &st), 0);
    tree.ExpectOutsideIntact();
    DeleteMatchingFiles(tree.tmp / "missing/*"); // nothing to report
}

TEST(FileUtils, DeleteFolderContentsNeverDeletesThroughLinks)
{
    {
        LinkedTree tree;
        // Without the flag the files and links directly inside go, while sub-folders keep their
        // contents.
        DeleteFolderContents(tree.root, false);
        EXPECT_TRUE(FolderExists(tree.root));
        EXPECT_FALSE(FileExists(tree.root + "a.txt"));
        EXPECT_FALSE(FileExists(tree.root + "b.txt"));
        // Links go as links; sub-folders stay without the flag.
        struct stat st;
        EXPECT_NE(lstat((tree.root + "folderlink").c_str(), &st), 0);
        EXPECT_NE(lstat((tree.root + "filelink.txt").c_str(), &st), 0);
        EXPECT_TRUE(FileExists(tree.root + "sub/c.txt"));
        tree.ExpectOutsideIntact();
    }
    {
        LinkedTree tree;
        // The path is passed without its final slash this time, and the folder itself still
        // remains.
        DeleteFolderContents(tree.root.substr(0, tree.root.size() - 1), true);
        // Needed before the next check, because ListFolder also returns nothing for a folder that
        // no longer exists.
        EXPECT_TRUE(FolderExists(tree.root));
        EXPECT_TRUE(ListFolder(tree.root).empty());
        tree.ExpectOutsideIntact();
    }
    DeleteFolderContents("/nonexistent-folder-of-a-test/", true); // nothing to report
}

TEST(FileUtils, CopyFolderNeverFollowsLinks)
{
    LinkedTree tree;
    const std::string dst = tree.tmp / "copy/";
    ASSERT_TRUE(WriteFileBytes(tree.root + "sub/deeper/old.txt", "x"));
    // A fixed past time, so that a copy stamped with the current time would be noticed.
    SetWriteTime(tree.root + "a.txt", 1700000000, 0);

    // The first flag includes sub-folders, the second leaves existing destination files alone. The
    // destination does not exist yet and is created.
    EXPECT_TRUE(CopyFolder(tree.root, dst, true, true));
    EXPECT_EQ(ReadFileBytes(dst + "a.txt"), "a");
    EXPECT_EQ(ReadFileBytes(dst + "sub/deeper/d.txt"), "d");
    EXPECT_EQ(GetFileModTime(dst + "a.txt"), 1700000000);
    struct stat st;
    // Links are not recreated in the copy either: lstat finds no entry at all under their names.
    EXPECT_NE(lstat((dst + "folderlink").c_str(), &st), 0);
    EXPECT_NE(lstat((dst + "filelink.txt").c_str(), &st), 0);
    EXPECT_NE(lstat((dst + "sub/deeplink").c_str(), &st), 0);

    // Without sub-folders only the files directly inside are copied.
    const std::string flat = tree.tmp / "flat";
    EXPECT_TRUE(CopyFolder(tree.root, flat, false, false));
    // The two entries are a.txt and b.txt; the links are left out and no empty "sub" is made.
    EXPECT_EQ(ListFolder(flat).size(), 2u);

    // Fail-if-exists keeps what is there and the result stays true.
    ASSERT_TRUE(WriteFileBytes(tree.root + "a.txt", "new a"));
    EXPECT_TRUE(CopyFolder(tree.root, dst, true, true));
    EXPECT_EQ(ReadFileBytes(dst + "a.txt"), "a");

    // Replacing: a link planted in the destination is replaced, not written through.
    ASSERT_EQ(unlink((dst + "b.txt").c_str()), 0);
    ASSERT_EQ(symlink((tree.outside + "precious.txt").c_str(), (dst + "b.txt").c_str()), 0);
    EXPECT_TRUE(CopyFolder(tree.root, dst, true, false));
    EXPECT_EQ(ReadFileBytes(dst + "a.txt"), "new a");
    ASSERT_EQ(lstat((dst + "b.txt").c_str(), &st), 0);
    // Checked through lstat, since stat would follow a link and report a regular file in both
    // cases.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFileBytes(dst + "b.txt"), "b");
    tree.ExpectOutsideIntact();

    // A link in place of a destination sub-folder is not entered.
    const std::string dst2 = tree.tmp / "copy2/";
    ASSERT_TRUE(CreateFolderPath(dst2));
    ASSERT_EQ(symlink(tree.outside.c_str(), (dst2 + "sub").c_str()), 0);
    // The skipped sub-folder makes the whole result false, although other files were copied.
    EXPECT_FALSE(CopyFolder(tree.root, dst2, true, false));
    // This is where the file would have landed had the link been entered.
    EXPECT_FALSE(FileExists(tree.outside + "c.txt"));
    EXPECT_EQ(ReadFileBytes(dst2 + "a.txt"), "new a"); // the listing went on
    tree.ExpectOutsideIntact();
}

TEST(FileUtils, CopyFolderFailures)
{
    TempDir tmp;
    ASSERT_TRUE(CreateFolderPath(tmp / "src"));
    ASSERT_TRUE(WriteFileBytes(tmp / "src/a.txt", "a"));
    // Opening a pipe to read waits for a writer, so a copy that tried it would hang here.
    ASSERT_EQ(mkfifo((tmp / "src/pipe").c_str(), 0600), 0); // not a regular file: skipped

    // A destination that cannot be created: false before anything is copied.
    EXPECT_FALSE(CopyFolder(tmp / "src", tmp / "missing/parent/dst", true, false));
    EXPECT_FALSE(FolderExists(tmp / "missing"));
    // A source that cannot be listed.
    EXPECT_FALSE(CopyFolder(tmp / "nosrc", tmp / "dst", true, false));

    // Skipping the pipe is not a failure, so the result is true.
    EXPECT_TRUE(CopyFolder(tmp / "src/", tmp / "dst/", true, false));
    EXPECT_EQ(ReadFileBytes(tmp / "dst/a.txt"), "a");
    EXPECT_FALSE(FileExists(tmp / "dst/pipe"));
}

TEST(FileUtils, CopyFile)
{
    TempDir tmp;
    ASSERT_TRUE(WriteFileBytes(tmp / "a", "one"));
    // A narrow mode, so that a copy created with ordinary default permissions would differ.
    ASSERT_EQ(chmod((tmp / "a").c_str(), 0600), 0);
    EXPECT_TRUE(CopyFile(tmp / "a", tmp / "b", true));
    EXPECT_EQ(ReadFileBytes(tmp / "b"), "one");
    struct stat st;
    ASSERT_EQ(stat((tmp / "b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // never wider than the source

    ASSERT_TRUE(WriteFileBytes(tmp / "a", "two"));
    // With the last argument true an existing destination makes the call fail and keeps its
    // content. CopyFolder meets the same case but still reports success.
    EXPECT_FALSE(CopyFile(tmp / "a", tmp / "b", true));
    EXPECT_EQ(ReadFileBytes(tmp / "b"), "one");
    EXPECT_TRUE(CopyFile(tmp / "a", tmp / "b", false));
    EXPECT_EQ(ReadFileBytes(tmp / "b"), "two");
    EXPECT_FALSE(CopyFile(tmp / "missing", tmp / "c", false));
    EXPECT_FALSE(FileExists(tmp / "c"));
    // No temporary files are left behind.
    EXPECT_EQ(ListFolder(tmp.Path()).size(), 2u);

    // Replacing a file whose name is as long as the file system allows.
    const std::string longName(250, 'n');
    // A temporary name made by lengthening this one could pass the usual limit of 255 bytes, so it
    // must not depend on the destination's name.
    ASSERT_TRUE(WriteFileBytes(tmp / longName, "old"));
    EXPECT_TRUE(CopyFile(tmp / "a", tmp / longName, false));
    EXPECT_EQ(ReadFileBytes(tmp / longName), "two");
    EXPECT_EQ(ListFolder(tmp.Path()).size(), 3u);

    // A copy whose process dies half-way (here: killed by the signal of a
    // file-size limit) leaves nothing under the destination's name; a later
    // copy that must not replace a file would otherwise keep the half copy.
    ASSERT_TRUE(WriteFileBytes(tmp / "big", std::string(100000, 'x')));
    // The limits and the signal hit only the child; the test program itself goes on unharmed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file may grow to 4096 bytes, so the copy of 100000 is stopped part-way.
        struct rlimit small {4096, 4096};
        // The signal's default action also dumps core; a limit of zero keeps such a file from
        // being written.
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // An ignored signal stays ignored across a fork. The write would then merely return an
        // error and the child would live on.
        std::signal(SIGXFSZ, SIG_DFL);
        CopyFile(tmp / "big", tmp / "copy", true);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that came through the copy would leave by _exit, and the checks below would prove
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was to die half-way";
    EXPECT_FALSE(FileExists(tmp / "copy"));
    // Succeeds although it may not replace a file, because the killed copy never took the name.
    EXPECT_TRUE(CopyFile(tmp / "big", tmp / "copy", true));
    EXPECT_EQ(ReadFileBytes(tmp / "copy"), std::string(100000, 'x'));
}

TEST(FileUtils, TemporaryCopiesLeftByAKilledProcessOfTheSameIdBlockNoCopy)
{
    // A killed copy leaves its temporary file; a later process may get the
    // same id and count its copies from the same start. The copies of this
    // test program before this test are fewer than the names planted here.
    TempDir tmp, outside;
    ASSERT_TRUE(WriteFileBytes(outside / "target", "keep"));
    ASSERT_TRUE(WriteFileBytes(tmp / "source", "copied"));
    ASSERT_EQ(::mkdir((tmp / "dst").c_str(), 0700), 0);
    for (int n = 0; n < 64; ++n) {
        // Temporary copies lie in the destination's folder and are named by process id and a
        // running number. Planting 0 to 63 makes the next copy meet a name already in use.
        const std::string stale = tmp / ("dst/.nvlcopy." + std::to_string(::getpid()) + "." + std::to_string(n));
        // Even numbers become ordinary files and odd ones links to a file outside, so both kinds
        // of leftover are met.
        if (n % 2 == 0)
            ASSERT_TRUE(WriteFileBytes(stale, "half"));
        else
            ASSERT_EQ(::symlink((outside / "target").c_str(), stale.c_str()), 0);
    }
    for (const bool failIfExists : {true, false}) {
        // Each mode gets a destination of its own, so the first copy cannot affect the second.
        const std::string to = tmp / (failIfExists ? "dst/new" : "dst/replaced");
        EXPECT_TRUE(CopyFile(tmp / "source", to, failIfExists)) << to;
        EXPECT_EQ(ReadFileBytes(to), "copied");
    }
    // A copy that opened a planted link for writing would have changed this file.
    EXPECT_EQ(ReadFileBytes(outside / "target"), "keep");
}

} // namespace

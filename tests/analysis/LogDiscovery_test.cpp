/*
 * Checks the path from a semicolon-separated text of log paths to masks, from masks to files and
 * ZIP members, and the questions asked of them afterwards: whether two texts name the same logs,
 * whether a mask names a path, and which rotations belong to a log. The first test works on text
 * alone; the others build real files, folders and links in a temporary directory. Setup uses
 * ASSERT, since later steps need its files, while the case tables use EXPECT, so that one failing
 * row does not hide the next.
 */
#include "analysis/LogDiscovery.h"

#include "foundation/FileUtils.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// ASSERT returns from this helper alone: a failure is recorded for the test, but the caller goes
// on to its next line. The order of `members` becomes the order in the archive.
void MakeZip(const std::string& path, const std::vector<std::string>& members)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const std::string& member : members) {
        // libzip keeps the pointer and reads the bytes when the archive is closed, so the buffer
        // has to outlive the loop; hence `static`. The length leaves out the closing NUL, giving 5
        // bytes.
        static const char data[] = "line\n";
        zip_source_t* source = zip_source_buffer(archive, data, sizeof data - 1, 0);
        // With ZIP_FL_OVERWRITE a name given twice replaces the earlier entry, so this helper
        // cannot produce an archive with two members of one name.
        ASSERT_GE(zip_file_add(archive, member.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

} // namespace

TEST(LogDiscovery, PathTextSplitsIntoSourcesAndMasks)
{
    // A \x01 separates groups of masks, and \x02 with a number gives a whole group its source: in
    // the sixth row a.log gets 2, while b.log and c.log both get 1. Blanks around masks and
    // numbers are dropped, and a number too large for an int ends at 2147483647. The literals are
    // cut after an escape because a hex escape takes every hex digit that follows: "\x022" would
    // be the one character 0x22.
    const struct {
        const char* text;
        std::vector<LogMask> masks;
    } cases[] = {
        {"", {}},
        {"  ", {}},
        {"/l/a.log", {{"/l/a.log", false, 0}}},
        {"a.log; ;#b.log", {{"a.log", false, 0}, {"", false, 0}}},
        {" @ /l/*.log ;c.log", {{"/l/*.log", true, 0}, {"c.log", false, 0}}},
        {"a.log\x02" "2\x01 b.log;c.log \x02 1", {{"a.log", false, 2}, {"b.log", false, 1}, {"c.log", false, 1}}},
        {"a.log\x01\x01" "b.log", {{"a.log", false, 0}, {"b.log", false, 0}}},
        {"a.log\x02" "99999999999", {{"a.log", false, 2147483647}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLogPathText(c.text), c.masks) << c.text;
}

TEST(LogDiscovery, MasksFindFilesSortedWithoutDuplicates)
{
    nvltest::TempDir dir, outside;
    // Names are appended with no separator between, so Path() has to end in a slash.
    const std::string d = dir.Path();
    const std::string o = outside.Path();
    for (const char* name : {"b.log", "A.LOG", "c.txt", "a.log.gz"})
        ASSERT_TRUE(nvltest::WriteFileBytes(d + name, "x\n"));
    ASSERT_EQ(mkdir((d + "sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d + "sub/deeper").c_str(), 0700), 0);
    ASSERT_TRUE(nvltest::WriteFileBytes(d + "sub/s.log", "x\n"));
    ASSERT_TRUE(nvltest::WriteFileBytes(d + "sub/deeper/t.log", "x\n"));
    // A link to a folder outside is never entered.
    ASSERT_TRUE(nvltest::WriteFileBytes(o + "u.log", "x\n"));
    ASSERT_EQ(symlink(o.c_str(), (d + "sub/link").c_str()), 0);
    // The names are out of alphabetical order to tell archive order from sorting, and the entry
    // "dir/" is a folder, which must not be listed as a log.
    MakeZip(d + "z.zip", {"m2.log", "dir/", "m1.log"});
    MakeZip(d + "empty.zip", {});

    // Joins path and member into one string, so z.zip with m2.log reads "z.zip|m2.log". The source
    // number is not compared here.
    auto paths = [](const std::vector<LogFileRef>& refs) {
        std::vector<std::string> out;
        for (const LogFileRef& ref : refs)
            out.push_back(ref.member.empty() ? ref.path : ref.path + "|" + ref.member);
        return out;
    };
    // A folder's own files come before those of its sub-folders: sub/s.log precedes
    // sub/deeper/t.log, though plain text order would reverse them. Without `expandZip` the
    // archive is returned as a single file. A missing folder or a mask without a match gives an
    // empty list.
    const struct {
        std::string text;
        bool expandZip;
        std::vector<std::string> found;
    } cases[] = {
        {d + "*.log", true, {d + "b.log"}},
        {d + "*.log;" + d + "b.log;" + d + "#*.txt", true, {d + "b.log"}},
        {"#" + d + "*.log;" + d + "*.txt", true, {d + "c.txt"}},
        {"@" + d + "*.log", true, {d + "b.log", d + "sub/s.log", d + "sub/deeper/t.log"}},
        {d + "*.LOG", true, {d + "A.LOG"}},
        {d + "*.zip", true, {d + "z.zip|m2.log", d + "z.zip|m1.log"}},  // archive order
        {d + "z.zip", false, {d + "z.zip"}},
        {d + "missing/*.log;" + d + "nothing*", true, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found = paths(DiscoverLogFiles(c.text, c.expandZip));
        EXPECT_EQ(found, c.found) << c.text;
    }
    // The flag is set before the call, so the result has to be empty even though the mask would
    // find b.log.
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(DiscoverLogFiles(d + "*.log", true, &cancel).empty());
}

// One file is one log whatever its path is called, and a name matches only
// the file of its exact letter case: either would count the same lines twice.
TEST(LogDiscovery, OneFileIsOneLogWhateverItsName)
{
    nvltest::TempDir dir;
    const std::string d = dir.Path();
    ASSERT_TRUE(nvltest::WriteFileBytes(d + "a.log", "x\n"));
    // Needs a file system that tells letter case apart; on another, this write would replace
    // a.log.
    ASSERT_TRUE(nvltest::WriteFileBytes(d + "A.LOG", "y\n"));
    ASSERT_EQ(symlink("a.log", (d + "link.log").c_str()), 0);
    // A hard link has no target to resolve, so cleaning up or resolving paths cannot show that it
    // is a.log; the file's identity has to be compared.
    ASSERT_EQ(link((d + "a.log").c_str(), (d + "hard.log").c_str()), 0);
    MakeZip(d + "z.zip", {"m1.log", "m2.log"});
    // Rename the second member so that both carry one name, as archives
    // written by some tools do (the central directory and the local header).
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(d + "z.zip", bytes));
    // Both names are six bytes long, so the sizes and offsets stored in the archive stay right.
    // Searching again from `at` ends the loop, as the replaced text no longer matches.
    for (std::size_t at = bytes.find("m2.log"); at != std::string::npos; at = bytes.find("m2.log", at))
        bytes.replace(at, 6, "m1.log");
    ASSERT_TRUE(nvltest::WriteFileBytes(d + "z.zip", bytes));

    // Of several names for one file the first found stays: `*.log` matches a.log, hard.log and
    // link.log and reports a.log. In the last row the archive is named twice but expanded once,
    // and the second m1.log gets the suffix \x01 and 2 to keep the two members apart.
    const struct {
        std::string text;
        std::vector<LogFileRef> found;
    } cases[] = {
        {d + "a.log;" + d + "./a.log", {{d + "a.log", "", 0}}},
        // A path's "./" and "//" are no part of its log's name.
        {d + "./a.log;" + d + "a.log", {{d + "a.log", "", 0}}},
        {d + "a.log;" + d + "/a.log", {{d + "a.log", "", 0}}},
        {d + "a.log;" + d + "link.log", {{d + "a.log", "", 0}}},
        {d + "a.log;" + d + "hard.log", {{d + "a.log", "", 0}}},
        {d + "*.log", {{d + "a.log", "", 0}}},
        {d + "a.log", {{d + "a.log", "", 0}}},
        {d + "A.LOG", {{d + "A.LOG", "", 0}}},
        {d + "?.LOG;" + d + "?.log", {{d + "A.LOG", "", 0}, {d + "a.log", "", 0}}},
        {d + "A.log", {}},
        {d + "z.zip;" + d + "./z.zip", {{d + "z.zip", "m1.log", 0}, {d + "z.zip", "m1.log\x01" "2", 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiscoverLogFiles(c.text, true), c.found) << c.text;
}

// A cache is built again only for another set of logs: two texts are
// compared by the files they find now and, for counted logs that are gone,
// by whether their masks name their paths.
TEST(LogDiscovery, PathTextsCompareByTheLogsTheyName)
{
    nvltest::TempDir dir;
    const std::string d = dir.Path();
    ASSERT_EQ(mkdir((d + "logs").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d + "logs/old").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d + "other").c_str(), 0700), 0);
    // Both logs/b and logs/b1 match `b*`, so narrowing that mask to `b` loses exactly b1.
    for (const char* name : {"logs/a.log", "logs/b", "logs/b1", "logs/old/c.log", "other/a.log"})
        ASSERT_TRUE(nvltest::WriteFileBytes(d + name, "x\n"));
    ASSERT_EQ(symlink((d + "logs").c_str(), (d + "linked").c_str()), 0);
    const std::string l = d + "logs/";
    // Counted once, gone now.
    const std::vector<std::string> gone = {l + "gone.log"};
    // `unnamed` lists files still there that the old text found and the new one does not. It can
    // be empty although `changed` is true: when logs are only added, or when `*.log` becomes
    // `a.log`, which finds the same file but no longer names gone.log.
    const struct {
        const char* what;
        std::string before, now;
        bool changed;
        std::vector<std::string> unnamed;
    } cases[] = {
        {"the same text", l + "a.log;" + l + "b*", l + "a.log;" + l + "b*", false, {}},
        {"..", l + "a.log;" + l + "b*", d + "logs/../logs/a.log;" + l + "b*", false, {}},
        {". and //", l + "a.log;" + l + "b*", d + "logs/./a.log;" + d + "logs//b*", false, {}},
        {"a mask twice", l + "a.log;" + l + "b*", l + "a.log;" + l + "a.log;" + l + "b*", false, {}},
        {"overlapping masks", l + "a.log;" + l + "b*", l + "b*;" + l + "b;" + l + "a.log", false, {}},
        {"another order", l + "a.log;" + l + "b*", l + "b*;" + l + "a.log", false, {}},
        {"a link to the folder", l + "a.log;" + l + "b*", d + "linked/a.log;" + d + "linked/b*", false, {}},
        {"a mask that finds nothing added", l + "a.log;" + l + "b*", l + "a.log;" + l + "b*;" + l + "x.log",
         false, {}},
        {"the gone log named otherwise", l + "*.log;" + l + "b*", l + "a.log;" + l + "g*.log;" + l + "b*", false,
         {}},
        {"a mask removed", l + "a.log;" + l + "b*", l + "a.log", true, {l + "b", l + "b1"}},
        {"a mask narrowed", l + "a.log;" + l + "b*", l + "a.log;" + l + "b", true, {l + "b1"}},
        {"a mask added", l + "a.log", l + "a.log;" + l + "b", true, {}},
        {"another folder's log", l + "a.log", d + "other/a.log", true, {l + "a.log"}},
        {"sub-folders searched", l + "*.log", "@" + l + "*.log", true, {}},
        {"the gone log no longer named", l + "*.log", l + "a.log", true, {}},
        {"the gone log named by a search of its folder's parent", l + "*.log;" + l + "old/*.log",
         "@" + l + "*.log", false, {}},
    };
    for (const auto& c : cases) {
        const LogPathChange change = CompareLogPathTexts(c.before, c.now, gone);
        EXPECT_EQ(change.changed, c.changed) << c.what;
        EXPECT_EQ(change.unnamed, c.unnamed) << c.what;
    }
}

TEST(LogDiscovery, AMaskNamesAPathHoweverEitherIsSpelled)
{
    nvltest::TempDir dir;
    const std::string d = dir.Path();
    ASSERT_EQ(mkdir((d + "logs").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d + "logs/sub").c_str(), 0700), 0);
    // No log is created here, so the answer comes from the folders and the text alone. The mask
    // must match the whole file name: `*.log` does not name gone.log.1. With `subFolders` it
    // reaches any depth below its own folder, even through folders that do not exist, but not
    // above it. An empty mask names nothing.
    const struct {
        std::string mask;
        bool subFolders;
        std::string path;
        bool names;
    } cases[] = {
        {d + "logs/*.log", false, d + "logs/gone.log", true},
        {d + "logs/../logs/g*.log", false, d + "logs//gone.log", true},
        {d + "logs/*.log", false, d + "logs/./sub/../gone.log", true},
        {d + "logs/*.log", false, d + "logs/gone.log.1", false},
        {d + "logs/*.log", false, d + "logs/sub/gone.log", false},
        {d + "logs/*.log", true, d + "logs/sub/gone.log", true},
        {d + "logs/*.log", true, d + "logs/sub/none/deeper/gone.log", true},
        {d + "logs/sub/*.log", true, d + "logs/gone.log", false},
        // Folders that are not there are compared by their text.
        {d + "none/./*.log", false, d + "none/gone.log", true},
        {d + "none/*.log", false, d + "nothing/gone.log", false},
        {d + "logs/GONE.log", false, d + "logs/gone.log", false},
        {"", false, d + "logs/gone.log", false},
    };
    for (const auto& c : cases) {
        LogMask mask;
        mask.mask = c.mask;
        mask.subFolders = c.subFolders;
        EXPECT_EQ(MaskNamesPath(mask, c.path), c.names) << c.mask << " " << c.path;
    }
}

// A mask naming one log finds its rotations through logrotate's naming,
// beside it and in a folder below that holds no log of its name (olddir);
// not a copy, another log's rotation, a ZIP archive nor another server's
// folder. A mask with a wildcard finds those of each log it finds.
TEST(LogDiscovery, AMaskFindsTheRotationsOfTheLogsItNames)
{
    nvltest::TempDir dir;
    const std::string d = dir.Path();
    for (const char* folder : {"old", "b", "b/old"})
        ASSERT_TRUE(CreateFolderPath(d + folder));
    // There is no live error.log in any folder, only its rotations. Folder b has its own
    // access.log, so the rotations in b and b/old belong to that one and not to the log above.
    for (const char* name :
         {"access.log", "access.log.1", "access.log.2.gz", "access.3.log.bz2", "access.log-20261201",
          "access.log.2026-12-02.gz", "access-20261203.log", "access.log.bak", "error.log.1", "access.log.4.zip",
          "old/access.log.5.gz", "old/error.log.1", "b/access.log", "b/access.log.1", "b/old/access.log.1"})
        ASSERT_TRUE(nvltest::WriteFileBytes(d + name, "x\n"));
    // A folder named as a rotation is none.
    ASSERT_TRUE(CreateFolderPath(d + "access.log.9"));

    auto paths = [](const std::vector<LogFileRef>& refs) {
        std::vector<std::string> out;
        for (const LogFileRef& ref : refs)
            out.push_back(ref.path);
        return out;
    };
    // The order is by byte within a folder, then the folder below: '-' sorts before '.', so
    // access-20261203.log leads, and access.log.2.gz precedes access.log.2026-12-02.gz because '.'
    // sorts before '0'. A mask without a wildcard finds rotations even when its log is gone, as
    // error.log shows; `error.log*` finds only a rotation, so it adds nothing.
    const struct {
        LogMask mask;
        std::vector<std::string> found;
    } cases[] = {
        {{d + "access.log", false, 3},
         {d + "access-20261203.log", d + "access.3.log.bz2", d + "access.log-20261201", d + "access.log.1",
          d + "access.log.2.gz", d + "access.log.2026-12-02.gz", d + "old/access.log.5.gz"}},
        {{d + "b/access.log", false, 0}, {d + "b/access.log.1", d + "b/old/access.log.1"}},
        {{d + "error.log", false, 0}, {d + "error.log.1", d + "old/error.log.1"}},
        // A mask with a wildcard: the rotations of the live logs it finds
        // that it does not find itself; none of a rotation it finds alone.
        {{d + "access.log*", false, 2}, {d + "access-20261203.log", d + "access.3.log.bz2", d + "old/access.log.5.gz"}},
        {{d + "error.log*", false, 0}, {}},
        // Not a mask searching sub-folders.
        {{d + "access.log", true, 0}, {}},
        {{d + "missing/access.log", false, 0}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<LogFileRef> found = FindRotationsOf(c.mask);
        EXPECT_EQ(paths(found), c.found) << c.mask.mask;
        // A rotation takes over the source of the mask it was found for; the rows with 3 and 2
        // would show a source left at 0.
        for (const LogFileRef& ref : found)
            EXPECT_EQ(ref.source, c.mask.source);
    }
}

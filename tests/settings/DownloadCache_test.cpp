/*
 * Checks an index that ties local copies of downloaded logs to their remote addresses and
 * signatures. The fixture points a cache at a temporary folder and creates the directories; tests
 * then write copies or raw index bytes there before they load, save or purge. Entries and files
 * are kept in step: loading skips records without a copy, and saving also removes files that no
 * entry names. A successful Save clears the changed flag, which AddEntry and a purge that drops an
 * entry set.
 */
#include <gtest/gtest.h>

#include "settings/DownloadCache.h"
#include "util/TempDir.h"

#include <string>
#include <sys/stat.h>

namespace {

// Writes a two-byte length, low byte first, and then the characters: "sa" becomes 02 00 's' 'a'.
// Texts can have up to 65535 characters.
std::string Text(const std::string& text)
{
    std::string out;
    out += static_cast<char>(text.size() & 0xFF);
    out += static_cast<char>((text.size() >> 8) & 0xFF);
    return out + text;
}

// Nothing separates the fields or the records, so a reader finds the next one only through the
// lengths, and one bad length makes the rest unreadable.
std::string Record(const std::string& local, const std::string& remote, const std::string& signature)
{
    return Text(local) + Text(remote) + Text(signature);
}

} // namespace

class DownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is given without a closing slash here and with one in a later test; both must
        // lead to the same place. LogCache is created before its subfolder because mkdir makes no
        // missing parents.
        cache.SetLogCacheFolder(dir.Path() + "LogCache");
        ::mkdir((dir.Path() + "LogCache").c_str(), 0700);
        ::mkdir(cache.GetFolder().c_str(), 0700);
    }
    // A failed ASSERT_TRUE leaves only this helper; the calling test is marked as failed but runs
    // on.
    void Copy(const std::string& name, const std::string& bytes = "log line\n")
    {
        ASSERT_TRUE(nvltest::WriteFileBytes(cache.GetFolder() + name, bytes));
    }
    // True for folders as well as files, which the purge test relies on.
    bool Exists(const std::string& name)
    {
        struct stat st {};
        return ::stat((cache.GetFolder() + name).c_str(), &st) == 0;
    }

    // Declared before the cache and therefore destroyed after it.
    nvltest::TempDir dir;
    DownloadCache cache;
};

TEST_F(DownloadCacheTest, LoadKeepsRecordsWithCopies)
{
    Copy("copy.log", "12345");
    Copy("other.log");
    // Two of the five records may stay. "gone.log" has no copy on disk, and "../escape.log" and
    // "sub/inner.log" are not plain names inside the folder.
    const std::string index = Record("copy.log", "ftp://server/logs/access.log", "sig-1") +
                              Record("gone.log", "ftp://server/logs/gone.log", "sig-2") +
                              Record("../escape.log", "ftp://server/escape", "sig-3") +
                              Record("sub/inner.log", "ftp://server/inner", "sig-4") +
                              Record("other.log", "http://server/other.log", "");
    ASSERT_TRUE(nvltest::WriteFileBytes(cache.GetIndexPath(), index));
    // On a cache that has loaded nothing yet this reads the file. Skipping three records does not
    // count as a change.
    cache.LoadIfChanged();
    EXPECT_FALSE(cache.IsChanged());
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(cache.GetLocalName("ftp://server/logs/access.log"), "copy.log");
    EXPECT_EQ(cache.GetLocalName("ftp://server/logs/gone.log"), "");
    EXPECT_EQ(cache.GetLocalName("ftp://server/escape"), "");
    EXPECT_EQ(cache.GetLocalName("ftp://server/inner"), "");
    // An empty signature no longer ends the reading.
    EXPECT_EQ(cache.GetLocalName("http://server/other.log"), "other.log");

    EXPECT_EQ(cache.GetLocalSize("ftp://server/logs/access.log"), 5);
    // An unknown address gives -1 because 0 can be the size of an empty copy; for the time below,
    // 0 serves as the missing value.
    EXPECT_EQ(cache.GetLocalSize("nothing"), -1);
    EXPECT_GT(cache.GetLocalTime("ftp://server/logs/access.log"), 116444736000000000LL);
    EXPECT_EQ(cache.GetLocalTime("nothing"), 0);
    EXPECT_EQ(cache.GetSignature("ftp://server/logs/access.log", false), "sig-1");
    // With true, a byte 1 and the size of the local copy follow the signature. The literal is
    // split so that the '5' is not taken as part of the hex escape.
    EXPECT_EQ(cache.GetSignature("ftp://server/logs/access.log", true), "sig-1\x01" "5");
    EXPECT_EQ(cache.GetSignature("nothing", false), "");
    // Only the last part of the path counts, whichever slash precedes it, and case is ignored.
    EXPECT_EQ(cache.GetRemoteName("/any/where/Copy.LOG"), "ftp://server/logs/access.log");
    EXPECT_EQ(cache.GetRemoteName("C:\\any\\Copy.LOG"), "ftp://server/logs/access.log");
    EXPECT_EQ(cache.GetRemoteName("/any/where/none.log"), "");
    EXPECT_EQ(cache.GetFolder(), dir.Path() + "LogCache/DownloadCache/");
}

TEST_F(DownloadCacheTest, SaveRoundTripsPurgesAndSkipsLongNames)
{
    Copy("a.log");
    Copy("b.log");
    Copy("stray.log");
    ::mkdir((cache.GetFolder() + "folder").c_str(), 0700);
    ASSERT_TRUE(cache.AddEntry("a.log", "ftp://x/a.log", "sa"));
    ASSERT_TRUE(cache.AddEntry("b.log", "ftp://x/b.log", "sb"));
    // AddEntry checks the form of the name, not whether the copy exists; the entry is gone after
    // the save and reload below.
    ASSERT_TRUE(cache.AddEntry("missing.log", "ftp://x/missing.log", "sm"));
    EXPECT_FALSE(cache.AddEntry("../x.log", "ftp://x/evil", "s"));
    EXPECT_FALSE(cache.AddEntry("dir/x.log", "ftp://x/evil", "s"));
    // 4000 characters of names together: kept in memory, not written.
    Copy("c.log");
    ASSERT_TRUE(cache.AddEntry("c.log", "ftp://" + std::string(3989, 'r'), "sc"));
    EXPECT_TRUE(cache.IsChanged());
    ASSERT_TRUE(cache.Save());
    EXPECT_FALSE(cache.IsChanged());

    EXPECT_FALSE(Exists("stray.log"));  // no entry names it
    EXPECT_TRUE(Exists("folder"));      // folders stay
    EXPECT_TRUE(Exists("a.log"));
    // The entry is missing from the index but still in memory, so its copy is not treated as a
    // stray file.
    EXPECT_TRUE(Exists("c.log"));

    DownloadCache loaded;
    loaded.SetLogCacheFolder(dir.Path() + "LogCache/");
    loaded.Load();
    EXPECT_EQ(loaded.GetCount(), 2u);
    EXPECT_EQ(loaded.GetSignature("ftp://x/a.log", false), "sa");
    EXPECT_EQ(loaded.GetSignature("ftp://x/b.log", false), "sb");
    EXPECT_EQ(loaded.GetLocalName("ftp://x/missing.log"), "");

    // A truncated index loads the records before the cut, at every cut.
    const std::string bytes = nvltest::ReadFileBytes(loaded.GetIndexPath());
    ASSERT_EQ(bytes, Record("a.log", "ftp://x/a.log", "sa") + Record("b.log", "ftp://x/b.log", "sb"));
    // The full size is left out because both records would load there; at any shorter length the
    // second is incomplete.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_TRUE(nvltest::WriteFileBytes(loaded.GetIndexPath(), bytes.substr(0, cut)));
        loaded.Load();
        EXPECT_LE(loaded.GetCount(), 1u) << cut;
    }
    // A bad length ends the reading.
    ASSERT_TRUE(nvltest::WriteFileBytes(loaded.GetIndexPath(),
                                        Record("a.log", "ftp://x/a.log", "sa") + std::string("\xff\xff", 2) + "x"));
    // The two ff bytes announce 65535 characters where one is left, so only the record before them
    // loads.
    loaded.Load();
    EXPECT_EQ(loaded.GetCount(), 1u);
}

TEST_F(DownloadCacheTest, PurgeDropsEntriesWhoseCopyVanished)
{
    Copy("a.log");
    ASSERT_TRUE(cache.AddEntry("a.log", "ftp://x/a.log", "sa"));
    ASSERT_TRUE(cache.Save());
    ASSERT_EQ(::unlink((cache.GetFolder() + "a.log").c_str()), 0);
    // Here the entry follows its lost file, the reverse of the stray file removed above. The flag
    // is set because the saved index still lists the entry.
    cache.PurgeFolder();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_TRUE(cache.IsChanged());
}

TEST_F(DownloadCacheTest, FailedSaveKeepsTheChangedFlag)
{
    Copy("a.log");
    ASSERT_TRUE(cache.AddEntry("a.log", "ftp://x/a.log", "sa"));
    // A folder where the index should be: it cannot be replaced.
    ASSERT_EQ(::mkdir(cache.GetIndexPath().c_str(), 0700), 0);
    // The file inside keeps the folder from being removed as an empty one.
    ASSERT_TRUE(nvltest::WriteFileBytes(cache.GetIndexPath() + "/inside", "x"));
    EXPECT_FALSE(cache.Save());
    EXPECT_TRUE(cache.IsChanged());
}

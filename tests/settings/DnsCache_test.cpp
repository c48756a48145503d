/*
 * Exercises a cache from IPv4 addresses, held as 32-bit numbers, to host names, both in memory and
 * through its binary file. Add sets the changed flag, a successful Save clears it, and Load
 * replaces what is in memory with the records that pass the age and length limits. Record builds
 * file bytes by hand, so reading is checked independently of Save. Tests that use files call
 * SetFilePath first, because the default path points into the user's data folder.
 */
#include <gtest/gtest.h>

#include "settings/DnsCache.h"
#include "util/TempDir.h"

#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

// Packs address and time as four bytes each, lowest byte first, then one length byte and the name
// without a terminator. "old.example" has 11 characters and gives 4 + 4 + 1 + 11 = 20 bytes. The
// single length byte limits a name to 255 characters.
std::string Record(uint32_t address, int32_t time, const std::string& name)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((address >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<uint32_t>(time) >> (8 * i)) & 0xFF);
    out += static_cast<char>(name.size());
    out += name;
    return out;
}

int32_t Now()
{
    return static_cast<int32_t>(std::time(nullptr));
}

} // namespace

TEST(DNSCache, AddLookupContains)
{
    DNSCache cache;
    EXPECT_FALSE(cache.IsChanged());
    EXPECT_TRUE(cache.Add(0x0100007F, "localhost"));
    EXPECT_TRUE(cache.IsChanged());
    EXPECT_TRUE(cache.Add(0x04030201, ""));
    EXPECT_FALSE(cache.Add(0x04030201, "other"));  // nothing changes, not even an empty name
    // Lookup gives the same empty text for a stored empty name and for an unknown address;
    // Contains tells the two apart.
    EXPECT_EQ(cache.Lookup(0x04030201), "");
    EXPECT_TRUE(cache.Contains(0x04030201));
    EXPECT_EQ(cache.Lookup(0x0100007F), "localhost");
    EXPECT_FALSE(cache.Contains(0));
    EXPECT_EQ(cache.Lookup(0), "");
    EXPECT_TRUE(cache.Add(0, "zero"));
    EXPECT_FALSE(cache.Contains(0));  // address 0 is never found
}

TEST(DNSCache, SaveAndLoadRoundTrip)
{
    nvltest::TempDir dir;
    DNSCache cache;
    cache.SetFilePath(dir / "Config/DNSCache.dat");
    const std::string name189(189, 'a');
    const std::string name190(190, 'b');
    ASSERT_TRUE(cache.Add(3, "three.example", Now() - 100));
    ASSERT_TRUE(cache.Add(1, "", Now()));
    ASSERT_TRUE(cache.Add(2, name189, Now()));
    ASSERT_TRUE(cache.Add(4, name190, Now()));
    ASSERT_TRUE(cache.Save());
    EXPECT_FALSE(cache.IsChanged());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Config/DNSCache.dat").c_str(), &st), 0);
    // Three records with 9 bytes of header each and names of 13, 0 and 189 characters make 229
    // bytes. The 190-character name is not written, so 189 is the longest that reaches the file.
    EXPECT_EQ(st.st_size, 9 * 3 + 13 + 0 + 189);

    DNSCache loaded;
    loaded.SetFilePath(dir / "Config/DNSCache.dat");
    loaded.Load();
    EXPECT_EQ(loaded.GetCount(), 3u);
    EXPECT_EQ(loaded.Lookup(3), "three.example");
    EXPECT_TRUE(loaded.Contains(1));  // an empty name (no zero-length stop) survives
    EXPECT_EQ(loaded.Lookup(2), name189);
    EXPECT_FALSE(loaded.Contains(4));  // 190 characters: memory only
    EXPECT_FALSE(loaded.IsChanged());

    // Not reloaded while the file is unchanged; reloaded once it changes.
    loaded.Add(9, "nine");
    // Address 9 exists only in memory, so a real reload would have dropped it.
    loaded.ReloadIfChanged();
    EXPECT_TRUE(loaded.Contains(9));
    // The single "x" after the record is too short to form another one and is ignored. The new
    // file has 23 bytes against 229 before.
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "Config/DNSCache.dat", Record(7, Now(), "seven.example") + "x"));
    loaded.ReloadIfChanged();
    EXPECT_FALSE(loaded.Contains(9));
    EXPECT_EQ(loaded.Lookup(7), "seven.example");
}

TEST(DNSCache, LoadSkipsOldAndLongRecordsAndStopsAtATruncatedOne)
{
    nvltest::TempDir dir;
    const int32_t now = Now();
    // Eight days exceeds the default age limit, which counts in both directions: a record dated
    // that far in the future is dropped like an old one.
    const int32_t eightDays = 8 * 86400;
    std::string bytes = Record(1, now - eightDays, "old.example") + Record(2, now, "fresh.example") +
                        Record(3, now + eightDays, "future.example") + Record(4, now, std::string(200, 'x')) +
                        Record(5, now, "after.example");
    const std::string truncated = Record(6, now, "cut.example");
    // The length byte still promises 11 characters, but only 8 follow.
    bytes += truncated.substr(0, truncated.size() - 3);
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "DNSCache.dat", bytes));

    DNSCache cache;
    cache.SetFilePath(dir / "DNSCache.dat");
    cache.Load();
    EXPECT_FALSE(cache.Contains(1));
    EXPECT_EQ(cache.Lookup(2), "fresh.example");
    EXPECT_FALSE(cache.Contains(3));
    EXPECT_FALSE(cache.Contains(4));
    EXPECT_EQ(cache.Lookup(5), "after.example");
    EXPECT_FALSE(cache.Contains(6));

    // With expiry switched off, the same file yields the two records that were dropped for their
    // date.
    cache.SetExpiry(false, 7);
    cache.Load();
    EXPECT_EQ(cache.Lookup(1), "old.example");
    EXPECT_EQ(cache.Lookup(3), "future.example");

    // Every cut of the file loads what it can and never reads past its end.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        ASSERT_TRUE(nvltest::WriteFileBytes(dir / "DNSCache.dat", bytes.substr(0, cut)));
        cache.Load();
        // The bytes hold six records and the last is incomplete at every cut, so five is the most
        // that could load.
        EXPECT_LE(cache.GetCount(), 5u);
    }
}

TEST(DNSCache, MissingFileAndFailedSave)
{
    nvltest::TempDir dir;
    DNSCache cache;
    cache.SetFilePath(dir / "missing/DNSCache.dat");
    cache.Add(1, "one");
    // Loading from a missing file still empties the cache: the unsaved entry is lost and the
    // changed flag is cleared.
    cache.Load();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_FALSE(cache.IsChanged());

    // A path that cannot be written: the flag stays set for the next attempt
    // and the file in the way is untouched.
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "blocker", "keep"));
    // The blocker is a regular file, so no folder of that name can be created and no file can be
    // opened below it.
    cache.SetFilePath(dir / "blocker/DNSCache.dat");
    cache.Add(2, "two");
    EXPECT_FALSE(cache.Save());
    EXPECT_TRUE(cache.IsChanged());
    EXPECT_EQ(nvltest::ReadFileBytes(dir / "blocker"), "keep");
}

TEST(DNSCache, DefaultPathIsInTheDataFolder)
{
    DNSCache cache;
    const std::string path = cache.GetFilePath();
    EXPECT_NE(path.find("/Norvale Lite/Config/DNSCache.dat"), std::string::npos) << path;
}

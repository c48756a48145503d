/*
 * Checks CAnalysisCache, which keeps streams of length-prefixed records in one storage file, in
 * folders numbered by a tree of keys. Open takes mode 0 to build the file anew, 1 to extend it and
 * 2 to read it; a successful Close makes a writing session permanent as a whole. Timed records
 * gather in a stream per month ("201301XX.dat") that is split into day streams once it has grown.
 * The tests reopen the file to see what was kept, plant damaged bytes through StorageContainer or
 * SQLite, and use child processes for locking, killed writers and failing writes.
 */
#include "processors/AnalysisCache.h"
#include "platform/StorageContainer.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Keys = CAnalysisCache::KeyList;

// 2013-01-05 00:00:00 UTC and friends.
constexpr uint32_t kJan5 = 1357344000;
// Days have a fixed length in UTC, so kJan5 + n * kDay is a midnight: kJan5 + 30 * kDay is
// 2013-02-04.
constexpr uint32_t kDay = 86400;

// Bytes that depend on both position and seed. The i * 31 part alone repeats after 256 bytes; the
// i >> 11 part shifts it every 2048 bytes, so data put at a wrong offset is more likely to show.
std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + seed * 17 + (i >> 11)) & 0xFF);
    return s;
}

// Four bytes with the lowest first, as the cache stores record lengths, depths and times: U32(40)
// is 28 00 00 00 in hex.
std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Undoes U32 on the first four bytes, starting at the highest; a record too short to hold a time
// gives 0.
uint32_t TimeOf(const std::string& record)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0 && record.size() >= 4; --i)
        v = v << 8 | static_cast<uint8_t>(record[i]);
    return v;
}

// The length in front does not count its own four bytes: Record("first") is 05 00 00 00 and the
// five letters, nine bytes in all.
std::string Record(const std::string& payload)
{
    return U32(static_cast<uint32_t>(payload.size())) + payload;
}

// Every record of a stream; `error` tells whether the reading ended in a failure.
std::vector<std::string> ReadRecords(CAnalysisCache& cache, const std::string& path, bool* error = nullptr)
{
    std::vector<std::string> out;
    EXPECT_TRUE(cache.OpenStream(path, false)) << path << ": " << cache.GetLastErrorText();
    uint32_t length = 0;
    // The bytes are copied at once because the record buffer is reused. Null comes both at the end
    // and on a failure, so HadReadError has to tell the two apart.
    while (const uint8_t* p = cache.ReadRecord(length))
        out.emplace_back(reinterpret_cast<const char*>(p), length);
    // A caller that passes no pointer expects a whole stream, so an error then fails the test
    // here.
    if (error)
        *error = cache.HadReadError();
    else
        EXPECT_FALSE(cache.HadReadError()) << path;
    EXPECT_TRUE(cache.CloseReadStream());
    return out;
}

// The key tree as "depth:name=id" lines in pre-order.
std::string DumpTree(const CAnalysisCacheNode& node, int depth = 0)
{
    // The root is not listed, and an entry ends in a blank: A with a child y gives "1:A=1 2:y=1 ".
    // The recursion goes one call deep per level, so the test with a very deep tree does not use
    // it.
    std::string out;
    for (CAnalysisCacheNode* child : node.GetChildren()) {
        out += std::to_string(depth + 1) + ":" + child->GetName() + "=" + child->GetId() + " ";
        out += DumpTree(*child, depth + 1);
    }
    return out;
}

class AnalysisCacheTest : public ::testing::Test {
protected:
    // Declared before path, whose initialiser uses it; members are initialised in this order.
    nvltest::TempDir dir;
    std::string path = dir / "Profile.db";

    // Replaces (or creates) one stream of the storage with raw bytes, behind the
    // cache's back.
    void PutRawStream(const std::string& name, const std::string& bytes, const std::vector<std::string>& folders = {})
    {
        StorageContainer st;
        StorageContainer::Settings settings;
        settings.logo = "Norvale Database";
        st.Open(path, StorageContainer::Mode::OpenOrCreate, settings);
        for (const std::string& f : folders)
            if (!st.Exists(f))
                st.CreateFolder(f);
        // A stream of that name is removed first, so the new one holds just the given bytes and no
        // rest of the old.
        if (st.Exists(name))
            st.DeleteStream(name);
        auto s = st.CreateStream(name);
        s->Write(bytes.data(), bytes.size());
        s->Close();
        st.Commit();
    }

    // Reads the stored bytes without the cache, which shows whether a failed open has changed
    // them; read-only mode keeps the check itself from writing.
    std::string RawStream(const std::string& name)
    {
        StorageContainer st;
        st.Open(path, StorageContainer::Mode::ReadOnly, {});
        auto s = st.OpenStream(name, false);
        std::string out(static_cast<size_t>(s->Size()), '\0');
        EXPECT_EQ(s->Read(out.data(), out.size()), out.size());
        return out;
    }

    static std::string KeyRecord(uint32_t depth, const std::string& name, const std::string& id)
    {
        // The payload is the depth, then name and id with a zero byte after each. KeyRecord(1,
        // "A", "1") has a payload of 8 bytes and takes 12 with its length.
        return Record(U32(depth) + name + std::string(1, '\0') + id + std::string(1, '\0'));
    }
};

TEST(AnalysisCacheNodeTest, IdsAreTheSmallestFreeNumbers)
{
    CAnalysisCacheNode root;
    // An empty name gets no node even when creating is allowed.
    EXPECT_EQ(root.GetChild("", true), nullptr);
    EXPECT_EQ(root.GetChild("a", false), nullptr);
    EXPECT_EQ(root.GetChild("a", true)->GetId(), "1");
    EXPECT_EQ(root.GetChild("b", true)->GetId(), "2");
    EXPECT_EQ(root.GetChild("a", true)->GetId(), "1");
    EXPECT_EQ(root.GetChild("c", true)->GetId(), "3");

    CAnalysisCacheNode loaded;
    // Loading sets ids first and names afterwards. With 1 and 3 taken, the next new names get the
    // gap 2 and then 4.
    loaded.GetChildById("1", true)->SetName("p");
    loaded.GetChildById("3", true)->SetName("q");
    EXPECT_EQ(loaded.GetChild("r", true)->GetId(), "2");
    EXPECT_EQ(loaded.GetChild("s", true)->GetId(), "4");
    CAnalysisCacheNode* q = loaded.GetChild("q", false);
    ASSERT_NE(q, nullptr);
    // Renaming must keep the lookup by name in step: the old name finds nothing, the new one finds
    // the same node.
    q->SetName("q2");
    EXPECT_EQ(loaded.GetChild("q", false), nullptr);
    EXPECT_EQ(loaded.GetChild("q2", false), q);
    EXPECT_EQ(q->GetParent(), &loaded);
    loaded.Clear();
    EXPECT_TRUE(loaded.GetChildren().empty());
}

// Under "Cannot open cache file <path>" the storage's error names the path
// no second time.
TEST(AnalysisCacheNodeTest, TheCauseUnderAMessageNamingTheCacheSaysThePathOnce)
{
    const std::string path = "/data/Site.db";
    // The leading "Cannot ... storage file" text is dropped when it names this very path, and a
    // cause that begins with the path says "It" instead. "/data/Site.db-wal" merely begins with
    // the same characters and must not be shortened.
    const struct {
        std::string text;
        std::string cause;
    } cases[] = {
        {"Cannot open storage file /data/Site.db: Is a directory", "Is a directory"},
        {"Cannot save storage file /data/Site.db: File too large", "File too large"},
        {"Cannot open storage file /data/Site.db: /data/Site.db is a symbolic link", "It is a symbolic link"},
        // Another file named stays named.
        {"Cannot open storage file /data/Site.db: /data/Site.db-wal is a symbolic link",
         "/data/Site.db-wal is a symbolic link"},
        {"Cannot open storage file /data/Other.db: Is a directory",
         "Cannot open storage file /data/Other.db: Is a directory"},
        {"Storage file corrupted", "Storage file corrupted"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAnalysisCache::CauseFor(c.text, path), c.cause) << c.text;
}

TEST_F(AnalysisCacheTest, KeyFoldersAndTheirTreeSurviveReopening)
{
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0)) << cache.GetLastErrorText();
    EXPECT_EQ(cache.GetKeyFolder({"A"}), "1");
    // GetKeyFolder creates missing keys on the way. B is the second key of the root and x the
    // first below it, hence 2\1.
    EXPECT_EQ(cache.GetKeyFolder({"B", "x"}), "2\\1");
    EXPECT_EQ(cache.GetKeyFolder({"A", "y"}), "1\\1");
    EXPECT_EQ(cache.GetKeyFolder({"A", "z", "deep"}), "1\\2\\1");
    EXPECT_EQ(cache.GetKeyFolder({"A", "", "q"}), "") << "an empty key has no folder";
    // Under A, y took id 1 and z took id 2; a third folder would mean that the refused empty key
    // had left something behind.
    EXPECT_FALSE(cache.StreamExists("1\\3"));
    EXPECT_TRUE(cache.StreamExists("1\\2\\1"));
    std::string tree = DumpTree(cache.GetKeyTree());
    ASSERT_TRUE(cache.Close());

    ASSERT_TRUE(cache.Open(path, 1));
    EXPECT_EQ(DumpTree(cache.GetKeyTree()), tree);
    // Known keys lead to their old folders after a reopen, and a new key continues the numbering.
    // Were ids handed out afresh, streams already stored would belong to other keys.
    EXPECT_EQ(cache.GetKeyFolder({"A", "z", "deep"}), "1\\2\\1");
    EXPECT_EQ(cache.GetKeyFolder({"C"}), "3");
    ASSERT_TRUE(cache.Close());
    EXPECT_TRUE(cache.Close()) << "closing a closed cache is harmless";

    ASSERT_TRUE(cache.Open(path, 2));
    EXPECT_EQ(DumpTree(cache.GetKeyTree()), tree + "1:C=3 ");
}

TEST_F(AnalysisCacheTest, BadKeyTreesAreCorruptedAndStayUntouched)
{
    // A tree that loads without fault; two cases below add a cut-off record to it, and the end of
    // the test loads it alone.
    const std::string good = KeyRecord(1, "A", "1") + KeyRecord(2, "x", "1") + KeyRecord(1, "B", "2");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"first record at depth 2", KeyRecord(2, "A", "1")},
        {"depth jumps two levels", KeyRecord(1, "A", "1") + KeyRecord(3, "x", "1")},
        {"depth 0", KeyRecord(0, "A", "1")},
        {"duplicate sibling ids", KeyRecord(1, "A", "1") + KeyRecord(1, "B", "1")},
        {"duplicate sibling names", KeyRecord(1, "A", "1") + KeyRecord(1, "A", "2")},
        {"id with a letter", KeyRecord(1, "A", "1a")},
        {"id 0", KeyRecord(1, "A", "0")},
        {"id with leading zero", KeyRecord(1, "A", "01")},
        {"empty id", KeyRecord(1, "A", "")},
        {"record shorter than 6 bytes", Record(U32(1) + "A")},
        {"name fills the record", Record(U32(1) + "ABCDEF")},
        {"record cut short", good + U32(40) + U32(1) + "A"},
        {"length cut short", good + "\x05\x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        PutRawStream("IDs.info", c.bytes);
        // Writing and reading modes must both refuse the tree, and closing after the refusal still
        // succeeds.
        for (int mode : {1, 2}) {
            CAnalysisCache cache;
            EXPECT_FALSE(cache.Open(path, mode));
            EXPECT_EQ(cache.GetLastErrorText(), "Storage file corrupted");
            EXPECT_TRUE(cache.Close());
        }
        // A failed open writes no half-loaded tree back.
        EXPECT_EQ(RawStream("IDs.info"), c.bytes);
    }

    // The same records without the fault load, and the same nodes come back.
    ::unlink(path.c_str());
    PutRawStream("IDs.info", good);
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 2)) << cache.GetLastErrorText();
    // x stands between A and B because a record of depth 2 belongs to the last record of depth 1
    // before it.
    EXPECT_EQ(DumpTree(cache.GetKeyTree()), "1:A=1 2:x=1 1:B=2 ");
}

TEST_F(AnalysisCacheTest, ListDayFilesTakesOnlyDatedStreamsOfTheRange)
{
    // Key "t" has id 1; its sub-key has the id 20130102, so a folder there shares
    // a day stream's prefix.
    PutRawStream("IDs.info", KeyRecord(1, "t", "1") + KeyRecord(2, "sub", "20130102"));
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 1)) << cache.GetLastErrorText();
    EXPECT_EQ(cache.GetKeyFolder({"t", "sub"}), "1\\20130102");
    for (const char* name : {"20130101.dat", "20130102.dat", "20130103.dat", "201301XX.dat", "201212XX.dat",
                             "201302XX.dat", "2013.dat", "20130102-1.dat", "1.dat"}) {
        ASSERT_TRUE(cache.CreateStream(std::string("1\\") + name));
        ASSERT_TRUE(cache.CloseWriteStream());
    }
    // Joins the found paths into one line, so a comparison covers their order as well.
    auto list = [&](time_t from, time_t to) {
        std::vector<std::string> out;
        cache.ListDayFiles({"t"}, out, from, to);
        std::string s;
        for (const std::string& p : out)
            s += p + " ";
        return s;
    };
    // Noon of 2 January. A range that begins and ends at this moment still takes the whole day's
    // stream, so times are compared by day, and the month stream because it may hold that day.
    const time_t jan2noon = kJan5 - 3 * kDay + 43200;
    EXPECT_EQ(list(jan2noon, jan2noon), "1\\20130102.dat 1\\201301XX.dat ");
    EXPECT_EQ(list(kJan5 - 4 * kDay, kJan5 - 3 * kDay), "1\\20130101.dat 1\\20130102.dat 1\\201301XX.dat ");
    // The range runs from 26 November 2012 to 14 February 2013, so all three month streams touch
    // it. Names that are no date, such as "2013.dat" and "20130102-1.dat", are left out.
    EXPECT_EQ(list(kJan5 - 40 * kDay, kJan5 + 40 * kDay),
              "1\\201212XX.dat 1\\20130101.dat 1\\20130102.dat 1\\20130103.dat 1\\201301XX.dat 1\\201302XX.dat ");
    // Two zeros mean no range: everything in the folder is listed, undated names and the sub-key's
    // folder 1\20130102 included.
    EXPECT_EQ(list(0, 0), "1\\1.dat 1\\201212XX.dat 1\\2013.dat 1\\20130101.dat 1\\20130102 1\\20130102-1.dat "
                          "1\\20130102.dat 1\\20130103.dat 1\\201301XX.dat 1\\201302XX.dat ");
    EXPECT_EQ(list(0, jan2noon), list(0, 0)) << "one time alone is no range";
    // The entry already in the list must be cleared even when the key is unknown, or a caller
    // would go on to open a stream that was never found.
    std::vector<std::string> none{"stale"};
    cache.ListDayFiles({"unknown"}, none, 0, 0);
    EXPECT_TRUE(none.empty());
    cache.ListDayFiles({"t", "unknown"}, none, 0, 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(AnalysisCacheTest, NumberedStreams)
{
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    EXPECT_EQ(cache.FindFirstNumberedStream({"n"}), "");
    std::string folder = cache.GetKeyFolder({"n"}) + "\\";
    // Created in this order because "10.dat" also sorts before "2.dat" as text; only a comparison
    // by number finds 2 first.
    for (const char* name : {"10.dat", "2.dat"}) {
        ASSERT_TRUE(cache.CreateStream(folder + name));
        ASSERT_TRUE(cache.CloseStreams());
    }
    EXPECT_EQ(cache.FindFirstNumberedStream({"n"}), folder + "2.dat");

    // Without replace-first a numbered stream takes the first free number; with
    // it, stream 1 is made anew.
    ASSERT_TRUE(cache.CreateNumberedStream({"h"}, false));
    ASSERT_TRUE(cache.WriteRecord("one", 3));
    ASSERT_TRUE(cache.CloseStreams());
    ASSERT_TRUE(cache.CreateNumberedStream({"h"}, false));
    ASSERT_TRUE(cache.CloseStreams());
    // The key h is the second one of the root, after n, so its folder is 2.
    EXPECT_TRUE(cache.StreamExists("2\\2.dat"));
    ASSERT_TRUE(cache.CreateNumberedStream({"h"}, true));
    ASSERT_TRUE(cache.WriteRecord("new", 3));
    ASSERT_TRUE(cache.CloseStreams());
    // The earlier record "one" is gone, so stream 1 was replaced and not appended to.
    EXPECT_EQ(ReadRecords(cache, cache.FindFirstNumberedStream({"h"})), std::vector<std::string>{"new"});
    EXPECT_FALSE(cache.CreateNumberedStream({}, true)) << "an empty key list has no folder";
}

TEST_F(AnalysisCacheTest, MonthStagingCollectsThenSplitsIntoDays)
{
    const Keys keys{"table"};
    // Entries of equal time keep their order of insertion, and comparing two multimaps goes entry
    // by entry. The checks against this map therefore also show that records of one time come back
    // in the order written.
    std::multimap<uint32_t, std::string> written;  // time -> payload
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    auto writeDay = [&](uint32_t t, size_t records, size_t size) {
        ASSERT_TRUE(cache.OpenWriteStreamForTime(keys, t)) << cache.GetLastErrorText();
        for (size_t i = 0; i < records; ++i) {
            std::string p = Pattern(size, unsigned(t / kDay + i + written.size()));
            // The cache puts the time in front of the payload as four bytes, which everything()
            // takes off again with substr(4).
            ASSERT_TRUE(cache.WriteTimedRecordParts(t, p.data(), p.size(), nullptr, 0, nullptr, 0));
            written.emplace(t, p);
        }
        ASSERT_TRUE(cache.CloseWriteStream()) << cache.GetLastErrorText();
        ASSERT_FALSE(cache.CloseReadStream()) << "no read stream is open";
    };
    auto everything = [&]() {
        std::multimap<uint32_t, std::string> found;
        std::vector<std::string> paths;
        cache.ListDayFiles(keys, paths, 0, 0);
        // Month and day streams are read alike, so the result must be the same before and after a
        // split.
        for (const std::string& p : paths)
            for (const std::string& r : ReadRecords(cache, p))
                found.emplace(TimeOf(r), r.substr(4));
        return found;
    };
    auto streams = [&]() {
        std::vector<std::string> paths;
        cache.ListDayFiles(keys, paths, 0, 0);
        std::string s;
        // Cuts off the folder "1\", the first key's id and the separator.
        for (const std::string& p : paths)
            s += p.substr(2) + " ";
        return s;
    };

    // February: created, then reopened while still small: appended, not split.
    writeDay(kJan5 + 30 * kDay, 2, 10);
    writeDay(kJan5 + 31 * kDay, 1, 10);
    EXPECT_EQ(streams(), "201302XX.dat ");
    // A new staging stream is never split at its first close, however large.
    ASSERT_TRUE(cache.OpenWriteStreamForTime(keys, kJan5));
    // Twenty records of 2000 bytes take 2008 each with length and time, and "mid" takes 11: 40171
    // bytes in all, well past 0x8000 (32768). The stream is large enough for a split, yet stays
    // whole because it is new.
    for (int i = 0; i < 10; ++i) {
        std::string p = Pattern(2000, unsigned(i + 100));
        ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5, p.data(), p.size(), nullptr, 0, nullptr, 0));
        written.emplace(kJan5, p);
    }
    for (int i = 0; i < 10; ++i) {
        std::string p = Pattern(2000, unsigned(i));
        // The payload is passed in two halves and has to come back as one record.
        ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5 + kDay + 5, p.data(), 1000, p.data() + 1000, 1000, nullptr, 0));
        written.emplace(kJan5 + kDay + 5, p);
        // Records of other days may stand between those of one day.
        if (i == 4) {
            ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5 + 2 * kDay, "mid", 3, nullptr, 0, nullptr, 0));
            written.emplace(kJan5 + 2 * kDay, "mid");
        }
    }
    ASSERT_TRUE(cache.CloseWriteStream());
    EXPECT_EQ(streams(), "201301XX.dat 201302XX.dat ");
    ASSERT_TRUE(cache.Close());

    ASSERT_TRUE(cache.Open(path, 1));
    EXPECT_EQ(everything(), written);
    // Reopened past 0x8000 bytes: the month moves into day streams, a record that
    // holds only its time included.
    ASSERT_TRUE(cache.OpenWriteStreamForTime(keys, kJan5 + 3 * kDay));
    ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5 + 3 * kDay, nullptr, 0, nullptr, 0, nullptr, 0));
    written.emplace(kJan5 + 3 * kDay, "");
    ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5 + 5, "late", 4, nullptr, 0, nullptr, 0));
    written.emplace(kJan5 + 5, "late");
    ASSERT_TRUE(cache.CloseWriteStream()) << cache.GetLastErrorText();
    EXPECT_EQ(streams(), "20130105.dat 20130106.dat 20130107.dat 20130108.dat 201302XX.dat ");
    EXPECT_EQ(everything(), written);
    // Records of one day keep their order in the day stream.
    std::vector<std::string> jan5 = ReadRecords(cache, "1\\20130105.dat");
    // Ten records from the first session and "late", which was written last and so must stand
    // last.
    ASSERT_EQ(jan5.size(), 11u);
    EXPECT_EQ(jan5.back(), U32(kJan5 + 5) + "late");

    // Once split, the month's data go straight to day streams.
    writeDay(kJan5 + 20 * kDay, 1, 10);
    EXPECT_EQ(streams(), "20130105.dat 20130106.dat 20130107.dat 20130108.dat 20130125.dat 201302XX.dat ");
    EXPECT_EQ(ReadRecords(cache, "1\\20130107.dat"), std::vector<std::string>{U32(kJan5 + 2 * kDay) + "mid"});
    ASSERT_TRUE(cache.Close());

    ASSERT_TRUE(cache.Open(path, 2));
    EXPECT_EQ(everything(), written);
}

TEST_F(AnalysisCacheTest, FailedSplitKeepsTheStagingStream)
{
    const Keys keys{"table"};
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    ASSERT_TRUE(cache.OpenWriteStreamForTime(keys, kJan5));
    ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5, "a", 1, nullptr, 0, nullptr, 0));
    // The first close creates the month stream; only a stream that is opened again can be split,
    // so a second session follows.
    ASSERT_TRUE(cache.CloseWriteStream());
    ASSERT_TRUE(cache.OpenWriteStreamForTime(keys, kJan5 + kDay));
    // 0x9000 is 36864 bytes, enough to pass the limit of 0x8000 with this one record.
    std::string big = Pattern(0x9000, 1);
    ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5 + kDay, big.data(), big.size(), nullptr, 0, nullptr, 0));
    // A record without its time cannot be put in any day.
    ASSERT_TRUE(cache.WriteRecord("xy", 2));
    // The split runs inside this close, so the close reports its failure.
    EXPECT_FALSE(cache.CloseWriteStream());
    EXPECT_EQ(cache.GetLastErrorText(), "Storage file corrupted");

    std::vector<std::string> paths;
    cache.ListDayFiles(keys, paths, 0, 0);
    EXPECT_EQ(paths, std::vector<std::string>{"1\\201301XX.dat"}) << "no day stream was kept";
    std::vector<std::string> records = ReadRecords(cache, "1\\201301XX.dat");
    // All three records are still in the month stream: what was written before the failed split is
    // not lost with it.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], U32(kJan5) + "a");
    EXPECT_EQ(records[1], U32(kJan5 + kDay) + big);
    EXPECT_EQ(records[2], "xy");
}

TEST_F(AnalysisCacheTest, ASplitThatCannotStartLeavesLaterSplitsWorking)
{
    const Keys keys{"table"};
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    // A split that fails this early must leave no state behind, or the real one at the end of the
    // second session below could not run.
    EXPECT_FALSE(cache.SplitMonthStream("9\\201301XX.dat")) << "there is no such staging stream";
    ASSERT_TRUE(cache.OpenWriteStreamForTime(keys, kJan5));
    ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5, "a", 1, nullptr, 0, nullptr, 0));
    ASSERT_TRUE(cache.CloseWriteStream());
    ASSERT_TRUE(cache.OpenWriteStreamForTime(keys, kJan5 + kDay));
    std::string big = Pattern(0x9000, 1);
    ASSERT_TRUE(cache.WriteTimedRecordParts(kJan5 + kDay, big.data(), big.size(), nullptr, 0, nullptr, 0));
    EXPECT_TRUE(cache.CloseWriteStream()) << cache.GetLastErrorText();
    std::vector<std::string> paths;
    cache.ListDayFiles(keys, paths, 0, 0);
    // Both days have their stream and the month stream is gone, so no record is listed twice.
    EXPECT_EQ(paths, (std::vector<std::string>{"1\\20130105.dat", "1\\20130106.dat"}));
    EXPECT_TRUE(cache.Close()) << cache.GetLastErrorText();
}

TEST_F(AnalysisCacheTest, RecordLengthsAtTheBufferLimits)
{
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    ASSERT_TRUE(cache.CreateNumberedStream({"r"}, true));
    std::vector<std::string> expected;
    // Only accepted records enter the expected list, so a refused one that still left bytes in the
    // stream would show when it is read back.
    auto write = [&](size_t size) {
        std::string p = Pattern(size, unsigned(expected.size()));
        bool ok = cache.WriteRecord(p.data(), p.size());
        if (ok)
            expected.push_back(p);
        return ok;
    };
    // 0x1FFFC bytes and their length of 4 fill the buffer of 0x20000 exactly.
    ASSERT_TRUE(write(0x1FFFC));
    EXPECT_EQ(cache.GetWriteFill(), 0x20000u) << "4 + L = 0x20000 is buffered";
    // The record before is still in the buffer and has to reach the stream first, or the two would
    // change places; afterwards the buffer is empty.
    ASSERT_TRUE(write(0x1FFFD));
    EXPECT_EQ(cache.GetWriteFill(), 0u) << "one byte more goes straight to the stream";
    ASSERT_TRUE(write(0));
    EXPECT_EQ(cache.GetWriteFill(), 4u);
    // 0x2000000 bytes is the largest record accepted; one byte more is refused.
    ASSERT_TRUE(write(0x2000000));
    EXPECT_FALSE(write(0x2000001));
    std::string half(0x1000000, 'h');
    // The limit holds for the sum of the parts: twice 0x1000000 and one more byte is 0x2000001.
    EXPECT_FALSE(cache.WriteRecordParts(half.data(), half.size(), half.data(), half.size(), "z", 1));
    // The four bytes of the time count as well: 4 + 0x1000000 + 0x1000000 - 3 is one too many,
    // while with - 4 below the sum is exactly 0x2000000.
    EXPECT_FALSE(cache.WriteTimedRecordParts(1, half.data(), half.size(), half.data(), half.size() - 3, nullptr, 0));
    ASSERT_TRUE(cache.WriteTimedRecordParts(7, half.data(), half.size(), half.data(), half.size() - 4, nullptr, 0));
    // The text is a single repeated letter, so dropping the first four bytes equals dropping the
    // last four, as the call above does.
    expected.push_back(U32(7) + half + half.substr(4));
    // Many odd-sized records so that records straddle the read chunks.
    for (size_t i = 0; i < 300; ++i)
        ASSERT_TRUE(write(997 * i % 5003));
    // A part without data is skipped and adds nothing between the others.
    ASSERT_TRUE(cache.WriteRecordParts("ab", 2, nullptr, 0, "cd", 2));
    expected.push_back("abcd");
    ASSERT_TRUE(cache.Close()) << cache.GetLastErrorText();

    ASSERT_TRUE(cache.Open(path, 2));
    std::vector<std::string> got = ReadRecords(cache, cache.FindFirstNumberedStream({"r"}));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(got[i] == expected[i]) << "record " << i;
}

TEST_F(AnalysisCacheTest, RecordBufferGrowsAndShrinks)
{
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    ASSERT_TRUE(cache.CreateNumberedStream({"r"}, true));
    std::string big(0x30000, 'b'), small(0x8000, 's');
    ASSERT_TRUE(cache.WriteRecord(big.data(), big.size()));
    ASSERT_TRUE(cache.WriteRecord(small.data(), small.size()));
    ASSERT_TRUE(cache.CloseStreams());
    ASSERT_TRUE(cache.OpenStream("1\\1.dat", false));
    // The capacity starts at 0x10000, before any record is read.
    EXPECT_EQ(cache.GetRecordCapacity(), 0x10000u);
    uint32_t length = 0;
    ASSERT_NE(cache.ReadRecord(length), nullptr);
    EXPECT_EQ(length, 0x30000u);
    // 0x3C000 is the record's 0x30000 and a quarter more.
    EXPECT_EQ(cache.GetRecordCapacity(), 0x3C000u);
    ASSERT_NE(cache.ReadRecord(length), nullptr);
    EXPECT_EQ(length, 0x8000u);
    // A small record after a large one brings the buffer back to its starting size, so one large
    // record does not hold its memory for the rest of the stream.
    EXPECT_EQ(cache.GetRecordCapacity(), 0x10000u);
    EXPECT_EQ(cache.ReadRecord(length), nullptr);
    EXPECT_FALSE(cache.HadReadError());
}

TEST_F(AnalysisCacheTest, ShortReadsAreErrorsNotEnds)
{
    struct Case {
        const char* name;
        // Raw bytes put behind two whole records. 0x2000001 is one more than the largest length
        // the writer accepts, and 0xFFFFFFFF would wrap round if four were added to it in 32 bits.
        std::string tail;
        bool error;
    } cases[] = {
        {"clean end", "", false},
        {"payload cut short", U32(100) + std::string(50, 'p'), true},
        {"length cut short", std::string("\x07\x00", 2), true},
        {"impossible length", U32(0x2000001) + "x", true},
        {"the largest length a damaged file can hold", U32(0xFFFFFFFF) + "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        PutRawStream("s", Record("first") + Record("") + c.tail);
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 2)) << cache.GetLastErrorText();
        bool error = false;
        // The whole records before the damage are still delivered, and the empty one is not taken
        // for the end: its length is 0 but its pointer is not null.
        EXPECT_EQ(ReadRecords(cache, "s", &error), (std::vector<std::string>{"first", ""}));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(cache.GetLastErrorText(), c.error ? "Storage file corrupted" : "");
        // A damaged length never makes the record buffer grow toward it.
        EXPECT_LE(cache.GetRecordCapacity(), CAnalysisCache::kMinRecordCapacity);
    }
}

// Damage met at the open or in the middle of a stream is "Storage file
// corrupted", and a reader never takes it for the end of the stream.
TEST_F(AnalysisCacheTest, DamagedFilesAreCorruptedWhereverItIsMet)
{
    // Two hundred records of 3000 bytes with their lengths come to 600800 bytes, which is why the
    // file must be larger than 600000 below.
    auto makeCache = [&] {
        ::unlink(path.c_str());
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 0));
        ASSERT_TRUE(cache.CreateNumberedStream({"big"}, true));
        for (int i = 0; i < 200; ++i) {
            std::string p = Pattern(3000, unsigned(i));
            ASSERT_TRUE(cache.WriteRecord(p.data(), p.size()));
        }
        ASSERT_TRUE(cache.Close());
    };
    // Damage may be met at the open or while reading. In the second case the records stop short of
    // 200 and HadReadError must say so; a plain null would look like the end.
    auto readAll = [&](bool mayFailAtOpen) {
        CAnalysisCache cache;
        if (!cache.Open(path, 2)) {
            EXPECT_TRUE(mayFailAtOpen);
            EXPECT_EQ(cache.GetLastErrorText(), "Storage file corrupted");
            return;
        }
        ASSERT_TRUE(cache.OpenStream("1\\1.dat", false)) << cache.GetLastErrorText();
        uint32_t length = 0;
        int records = 0;
        while (cache.ReadRecord(length))
            ++records;
        EXPECT_LT(records, 200);
        EXPECT_TRUE(cache.HadReadError());
        EXPECT_EQ(cache.GetLastErrorText(), "Storage file corrupted");
    };

    // The stream's recorded size no longer matches its data.
    makeCache();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Changes the recorded size through SQLite, behind the storage's back, so whatever the
        // storage keeps to verify its entries is not brought up to date.
        EXPECT_EQ(sqlite3_exec(db, "UPDATE entries SET size=size+1 WHERE name='1.dat'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The entry table's check sum finds it as the file opens.
    readAll(true);

    // Pages in the middle of the file are overwritten.
    makeCache();
    std::string bytes = nvltest::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 600000u);
    // Overwrites the file from one fifth to three fifths of its length and leaves the header at
    // the start alone, so it still looks like a database.
    for (size_t i = bytes.size() / 5; i < bytes.size() * 3 / 5; ++i)
        bytes[i] = static_cast<char>(0xA5 ^ (i >> 10));
    ASSERT_TRUE(nvltest::WriteFileBytes(path, bytes));
    readAll(true);
}

TEST_F(AnalysisCacheTest, OpenModesAndTheirFailures)
{
    CAnalysisCache cache;
    EXPECT_FALSE(cache.Open(path, 2));
    EXPECT_EQ(cache.GetLastErrorText(), "Storage file does not exist.");
    // A mode other than 0, 1 and 2 is refused, and the cache stays closed.
    EXPECT_FALSE(cache.Open(path, 3));
    EXPECT_FALSE(cache.IsOpen());

    nvltest::WriteFileBytes(path, "this is no storage file, just text that is long enough" + std::string(2000, '.'));
    for (int mode : {1, 2}) {
        EXPECT_FALSE(cache.Open(path, mode));
        EXPECT_EQ(cache.GetLastErrorText(), "Storage file corrupted");
    }

    // Mode 0 replaces whatever was there, a damaged file included.
    ASSERT_TRUE(cache.Open(path, 0)) << cache.GetLastErrorText();
    ASSERT_TRUE(cache.CreateNumberedStream({"old"}, true));
    ASSERT_TRUE(cache.Close());
    ASSERT_TRUE(cache.Open(path, 0));
    EXPECT_EQ(DumpTree(cache.GetKeyTree()), "");
    // Folder 1 belonged to the key "old"; mode 0 starts from an empty tree and empty storage.
    EXPECT_FALSE(cache.StreamExists("1"));
    ASSERT_TRUE(cache.Close());

    // Read-only: nothing can be written, and the key tree is not saved.
    ASSERT_TRUE(cache.Open(path, 2));
    EXPECT_FALSE(cache.CreateStream("x"));
    EXPECT_FALSE(cache.CreateNumberedStream({"k"}, true));
    EXPECT_FALSE(cache.WriteRecord("a", 1));
    EXPECT_TRUE(cache.Close());
    EXPECT_EQ(CAnalysisCache::GetLockFileName(path), path + ".lock");
}

TEST_F(AnalysisCacheTest, AFailedSessionKeepsNothing)
{
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    ASSERT_TRUE(cache.CreateNumberedStream({"kept"}, true));
    ASSERT_TRUE(cache.Close());

    ASSERT_TRUE(cache.Open(path, 1));
    // This stream is complete and closed before anything goes wrong, yet it must disappear with
    // its session.
    ASSERT_TRUE(cache.CreateNumberedStream({"lost"}, true));
    ASSERT_TRUE(cache.CloseStreams());
    // A failing split makes the close fail, and the whole session goes.
    ASSERT_TRUE(cache.OpenWriteStreamForTime({"t"}, kJan5));
    ASSERT_TRUE(cache.CloseWriteStream());
    ASSERT_TRUE(cache.OpenWriteStreamForTime({"t"}, kJan5));
    std::string big(0x9000, 'x');
    // Two bytes cannot hold a time, which makes the split fail; the large record after it takes
    // the stream past the limit so that a split is tried.
    ASSERT_TRUE(cache.WriteRecord(big.data(), 2));
    ASSERT_TRUE(cache.WriteRecord(big.data(), big.size()));
    // The write stream is still open, so Close has to close it first and meets the failing split
    // there.
    EXPECT_FALSE(cache.Close());

    ASSERT_TRUE(cache.Open(path, 2));
    EXPECT_EQ(DumpTree(cache.GetKeyTree()), "1:kept=1 ");
    EXPECT_FALSE(cache.StreamExists("2"));
}

// A child process opens the cache and waits until the parent lets it go.
TEST_F(AnalysisCacheTest, ASecondOpenerMeetsASharingViolation)
{
    {
        // The file must exist before the child opens it, since modes 1 and 2 do not replace it.
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 0));
        ASSERT_TRUE(cache.Close());
    }
    for (int holderMode : {1, 2}) {
        SCOPED_TRACE(holderMode);
        // One pipe tells the parent that the child holds the cache, the other tells the child to
        // let go.
        int ready[2], release[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            // The child must drop its own copy of this end. Otherwise its read below would never
            // see the end of the pipe when the parent closes the other copy.
            close(release[1]);
            CAnalysisCache holder;
            char c = holder.Open(path, holderMode) ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1)
                _exit(3);
            ssize_t ignored = read(release[0], &c, 1);
            (void)ignored;
            // _exit runs no destructors, so the cache is closed explicitly; it also keeps the
            // child from going on with the parent's tests.
            _exit(holder.Close() ? 0 : 4);
        }
        close(ready[1]);
        close(release[0]);
        char c = 0;
        // Waits until the child has opened the cache; without this the parent might get there
        // first.
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        CAnalysisCache cache;
        EXPECT_FALSE(cache.Open(path, 1));
        EXPECT_EQ(cache.GetLastErrorText(), "Sharing violation");
        EXPECT_EQ(cache.GetLastErrorCode(), kStorageSharingViolation) << "the code reaches the caller as a code";
        // Replacing the file is refused as well, although mode 0 does not need its old contents.
        EXPECT_FALSE(cache.Open(path, 0));
        EXPECT_EQ(cache.GetLastErrorText(), "Sharing violation");
        EXPECT_EQ(cache.GetLastErrorCode(), kStorageSharingViolation);
        // A writer shuts out readers; a reader shuts out writers but lets other readers in.
        if (holderMode == 1) {
            EXPECT_FALSE(cache.Open(path, 2));
            EXPECT_EQ(cache.GetLastErrorText(), "Sharing violation");
        } else {
            EXPECT_TRUE(cache.Open(path, 2)) << "readers share";
            EXPECT_EQ(cache.GetLastErrorCode(), 0) << "a successful open leaves no code";
            EXPECT_TRUE(cache.Close());
        }
        // Closing this end finishes the child's read; no byte needs to be sent.
        close(release[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        close(ready[0]);
        // Once the holder has closed and ended, writing must be possible again.
        ASSERT_TRUE(cache.Open(path, 1)) << cache.GetLastErrorText();
        EXPECT_TRUE(cache.Close());
    }
}

// A child writes session after session (alternating replacing and appending
// opens) and reports every successful close; it is killed at some point inside
// a session. The cache must then hold exactly the sessions that were closed.
TEST_F(AnalysisCacheTest, AKilledWriterLeavesTheLastClosedState)
{
    const Keys state{"state"}, filler{"filler"};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ::unlink(path.c_str());
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipefd[0]);
            std::string fill(1500, 'f');
            // Session 0 writes 0, session 1 adds a stream with 1, session 2 rebuilds the file with
            // 0, 1, 2, and so on. After any closed session n the state therefore holds exactly 0
            // to n.
            for (uint32_t session = 0;; ++session) {
                CAnalysisCache cache;
                bool replace = session % 2 == 0;
                if (!cache.Open(path, replace ? 0 : 1))
                    _exit(2);
                bool ok = cache.CreateNumberedStream(state, false);
                // A replacing session writes the whole list, an appending one its
                // own number as one more stream.
                for (uint32_t i = replace ? 0 : session; ok && i <= session; ++i)
                    ok = cache.WriteRecord(&i, 4);
                ok = ok && cache.CloseStreams();
                // Forty days from 5 January reach into February, so a session touches two months
                // and gives the kill a long stretch to fall into.
                for (uint32_t day = 0; ok && day < 40; ++day) {
                    ok = cache.OpenWriteStreamForTime(filler, kJan5 + day * kDay);
                    for (int r = 0; ok && r < 20; ++r)
                        ok = cache.WriteTimedRecordParts(kJan5 + day * kDay, fill.data(), fill.size(), &session, 4,
                                                         nullptr, 0);
                    ok = ok && cache.CloseWriteStream();
                }
                if (!ok || !cache.Close())
                    _exit(3);
                // Sent only after a successful close, so a number the parent has read stands for a
                // session that must survive.
                if (write(pipefd[1], &session, 4) != 4)
                    _exit(4);
            }
        }
        close(pipefd[1]);
        uint32_t last = 0;
        int reports = 0;
        // Lets two to four sessions finish, depending on the round, before the kill.
        while (reports < 2 + round % 3 && read(pipefd[0], &last, 4) == 4)
            ++reports;
        ASSERT_GT(reports, 0);
        // Waits 0, 7919, 15838 and so on up to 39595 microseconds, so the kill falls at a
        // different point of a session in each round.
        usleep(static_cast<useconds_t>(round * 7919 % 40000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        // Takes in reports sent between the last read and the kill. The loop ends because the
        // child is dead and the parent has closed its own writing end.
        while (read(pipefd[0], &last, 4) == 4)
        {
        }
        close(pipefd[0]);

        // A reader, or a writer, must cope with whatever the killed writer left.
        for (int mode : round % 2 ? std::vector<int>{2, 1} : std::vector<int>{1, 2}) {
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(path, mode)) << cache.GetLastErrorText();
            std::vector<std::string> paths;
            cache.ListDayFiles(state, paths, 0, 0);
            std::vector<uint32_t> sessions;
            for (const std::string& p : paths)
                for (const std::string& r : ReadRecords(cache, p)) {
                    uint32_t v = 0;
                    ASSERT_EQ(r.size(), 4u);
                    std::memcpy(&v, r.data(), 4);
                    sessions.push_back(v);
                }
            std::sort(sessions.begin(), sessions.end());
            ASSERT_FALSE(sessions.empty());
            uint32_t top = sessions.back();
            // One more than the last report is right too: the child may have been killed after its
            // close and before it wrote to the pipe.
            EXPECT_TRUE(top == last || top == last + 1) << "last reported " << last << ", found " << top;
            for (uint32_t i = 0; i < sessions.size(); ++i)
                ASSERT_EQ(sessions[i], i) << "sessions are whole or absent";
            // The filler of the newest session is complete as well.
            std::vector<std::string> days;
            cache.ListDayFiles(filler, days, 0, 0);
            // Counts filler records that end in the newest session number. It follows the 4 bytes
            // of the time and 1500 of filling, hence offset 1504; 40 days of 20 records make 800.
            size_t newest = 0;
            for (const std::string& p : days)
                for (const std::string& r : ReadRecords(cache, p))
                    if (r.size() == 4 + 1500 + 4 && std::memcmp(r.data() + 1504, &top, 4) == 0)
                        ++newest;
            EXPECT_EQ(newest, 40u * 20u);
            ASSERT_TRUE(cache.Close());
        }
    }
}

// A writer killed in the middle of a session leaves its journal. When the cache
// file is then deleted and built anew, that journal must not be played back
// into the new file.
TEST_F(AnalysisCacheTest, AJournalLeftBehindNeverReachesANewFile)
{
    // The old file goes once by a plain unlink, which leaves the journal lying there, and once by
    // DeleteCacheFile, which must clear the side files too.
    for (bool useDelete : {false, true}) {
        SCOPED_TRACE(useDelete);
        {
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(path, 0));
            ASSERT_TRUE(cache.CreateNumberedStream({"base"}, true));
            std::string p = Pattern(500000, 1);
            ASSERT_TRUE(cache.WriteRecord(p.data(), p.size()));
            ASSERT_TRUE(cache.Close());
        }
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CAnalysisCache cache;
            if (!cache.Open(path, 1))
                _exit(2);
            // Rewrites the existing pages (the old stream goes) and more, until
            // the page cache spills into the file.
            if (!cache.CreateNumberedStream({"base"}, true))
                _exit(3);
            // Writes 400 times 100000 bytes, 40 MB in all, so that the changes do not fit in
            // memory and the journal is in use when the kill comes.
            std::string p = Pattern(100000, 2);
            for (int i = 0; i < 400; ++i)
                if (!cache.WriteRecord(p.data(), p.size()))
                    _exit(4);
            if (!cache.CloseStreams())
                _exit(5);
            char c = 'y';
            if (write(ready[1], &c, 1) != 1)
                _exit(6);
            // Stays alive with the session open; the parent's SIGKILL then leaves no chance for a
            // close or a clean-up.
            for (;;)
                pause();
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
        ASSERT_EQ(access((path + "-journal").c_str(), F_OK), 0) << "the killed writer left its journal";

        if (useDelete) {
            // A new file left by a replacing writer that died goes as well.
            ASSERT_TRUE(nvltest::WriteFileBytes(path + ".new", "half-built"));
            // So do the side files that SQLite makes for a damaged header
            // claiming write-ahead logging.
            ASSERT_TRUE(nvltest::WriteFileBytes(path + "-wal", ""));
            ASSERT_TRUE(nvltest::WriteFileBytes(path + "-shm", ""));
            EXPECT_TRUE(CAnalysisCache::DeleteCacheFile(path));
            for (const char* side : {".new", "-journal", "-wal", "-shm"})
                EXPECT_NE(access((path + side).c_str(), F_OK), 0) << side;
        }
        else
            ASSERT_EQ(::unlink(path.c_str()), 0);
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 0));
        ASSERT_TRUE(cache.CreateNumberedStream({"fresh"}, true));
        std::string p = Pattern(300000, 3);
        ASSERT_TRUE(cache.WriteRecord(p.data(), p.size()));
        ASSERT_TRUE(cache.Close());
        // The new session must end without a journal under that name, be it its own or the old
        // one.
        EXPECT_NE(access((path + "-journal").c_str(), F_OK), 0);

        for (int mode : {2, 1}) {
            ASSERT_TRUE(cache.Open(path, mode)) << cache.GetLastErrorText();
            EXPECT_EQ(DumpTree(cache.GetKeyTree()), "1:fresh=1 ");
            // The comparison is wrapped in a condition so that a failure does not print 300000
            // bytes.
            EXPECT_TRUE(ReadRecords(cache, "1\\1.dat") == std::vector<std::string>{p});
            ASSERT_TRUE(cache.Close());
        }
    }
}

// A writer whose storage fails (here: the file may not grow past a limit) gets
// a failing close, and the file keeps what the last successful close left.
TEST_F(AnalysisCacheTest, AWriteFailureKeepsTheLastClosedState)
{
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 0));
        ASSERT_TRUE(cache.CreateNumberedStream({"kept"}, true));
        ASSERT_TRUE(cache.WriteRecord("old", 3));
        ASSERT_TRUE(cache.Close());
    }
    const off_t before = static_cast<off_t>(nvltest::ReadFileBytes(path).size());
    // Mode 1 changes the existing file and mode 0 builds a new one beside it; the old contents
    // must survive both.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Going past the file size limit raises SIGXFSZ, which would end the child by default.
            // When it is ignored the write fails with an error, and that is what the cache has to
            // handle.
            signal(SIGXFSZ, SIG_IGN);
            // Allows 200000 bytes more than the present file, while the loop below tries to write
            // 100 times 100000. The limit applies to the child alone.
            struct rlimit limit{static_cast<rlim_t>(before + 200000), static_cast<rlim_t>(before + 200000)};
            setrlimit(RLIMIT_FSIZE, &limit);
            CAnalysisCache cache;
            if (!cache.Open(path, mode))
                _exit(2);
            // This record is written and its stream closed before the limit is reached, yet
            // readers must still find "old" afterwards.
            bool ok = cache.CreateNumberedStream({"kept"}, true) && cache.WriteRecord("new", 3) &&
                      cache.CloseStreams();
            std::string p = Pattern(100000, 5);
            for (int i = 0; ok && i < 100; ++i)
                ok = cache.OpenWriteStreamForTime({"bulk"}, kJan5 + uint32_t(i) * kDay) &&
                     cache.WriteTimedRecordParts(kJan5, p.data(), p.size(), nullptr, 0, nullptr, 0) &&
                     cache.CloseWriteStream();
            // Close is called even when a write has already failed, and it must not report
            // success; the exit code turns this round, so 0 means that the close failed as
            // expected.
            bool closed = cache.Close();
            _exit(closed ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the close should have failed";

        for (int readMode : {2, 1}) {
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(path, readMode)) << cache.GetLastErrorText();
            EXPECT_EQ(DumpTree(cache.GetKeyTree()), "1:kept=1 ");
            EXPECT_EQ(ReadRecords(cache, "1\\1.dat"), std::vector<std::string>{"old"});
            ASSERT_TRUE(cache.Close());
        }
        EXPECT_NE(access((path + ".new").c_str(), F_OK), 0) << "no half-built file stays";
    }
}

// Random bytes as the key tree: the open either succeeds with a consistent tree
// or reports a corrupted file; either way nothing crashes.
TEST_F(AnalysisCacheTest, RandomKeyTreesNeverCrash)
{
    // The fixed seed gives the same trees in every run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 150; ++round) {
        std::string bytes;
        int records = int(rng() % 6);
        for (int r = 0; r < records; ++r) {
            // Depths of 0 to 3, names of up to two letters, ids of 0 to 3 and zero bytes that are
            // missing about half the time give a mix of good and bad records.
            std::string payload = U32(rng() % 4) + std::string(rng() % 3, char('a' + rng() % 3)) +
                                  std::string(rng() % 2, '\0') + std::to_string(rng() % 4) + std::string(rng() % 2, '\0');
            // Cuts about one payload in five at a random point; the length in front still fits it.
            // The cut further down shortens the whole stream instead and so can break a record.
            if (rng() % 5 == 0)
                payload.resize(rng() % (payload.size() + 1));
            bytes += Record(payload);
        }
        if (rng() % 4 == 0)
            bytes.resize(rng() % (bytes.size() + 1));
        ::unlink(path.c_str());
        PutRawStream("IDs.info", bytes);
        CAnalysisCache cache;
        if (!cache.Open(path, 1)) {
            EXPECT_EQ(cache.GetLastErrorText(), "Storage file corrupted");
            continue;
        }
        // A loaded tree hands out folders that do not collide, and keeps them.
        std::string a = cache.GetKeyFolder({"x", "y"});
        std::string b = cache.GetKeyFolder({"x", "z"});
        EXPECT_FALSE(a.empty());
        EXPECT_NE(a, b);
        std::string tree = DumpTree(cache.GetKeyTree());
        ASSERT_TRUE(cache.Close());
        ASSERT_TRUE(cache.Open(path, 2)) << cache.GetLastErrorText();
        // Ids that had to be fitted between loaded ones must be saved and loaded again unchanged.
        EXPECT_EQ(DumpTree(cache.GetKeyTree()), tree);
    }
}

} // namespace

namespace {

TEST_F(AnalysisCacheTest, AVeryDeepKeyTreeLoadsAndFreesWithoutExhaustingTheStack)
{
    // Each node the only child of the one before: as deep as a damaged or
    // crafted file can make it.
    constexpr uint32_t kDepth = 300000;
    std::string bytes;
    // A record takes 12 bytes: length, depth, and a name and id of one letter with a zero byte
    // each. That makes 3.6 million bytes in all, reserved at once.
    bytes.reserve(kDepth * 12);
    for (uint32_t d = 1; d <= kDepth; ++d)
        bytes += KeyRecord(d, "k", "1");
    PutRawStream("IDs.info", bytes);
    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 2)) << cache.GetLastErrorText();
    // Freeing counts as much as loading: a call per level would need 300000 nested frames here, so
    // a change to the node's clean-up must not bring in such recursion.
    EXPECT_TRUE(cache.Close());
}

} // namespace

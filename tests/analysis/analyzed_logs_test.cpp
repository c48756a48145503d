#include "analysis/AnalyzedLogs.h"
#include "processors/AnalysisCache.h"
#include "foundation/FileUtils.h"
#include "foundation/Sha1.h"
#include "platform/StorageContainer.h"

#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

AnalyzedLogFields Fields(int64_t resume, int64_t size, bool complete, int64_t writeTime, uint8_t seed = 1)
{
    AnalyzedLogFields f;
    f.resumeLine = resume;
    f.fileSize = size;
    f.complete = complete;
    f.writeTime = writeTime;
    f.fingerprintLength = 2048;
    for (size_t i = 0; i < f.fingerprint.size(); ++i)
        f.fingerprint[i] = static_cast<uint8_t>(seed * 13 + i);
    return f;
}

bool SameFields(const AnalyzedLogFields& a, const AnalyzedLogFields& b)
{
    return a.resumeLine == b.resumeLine && a.fileSize == b.fileSize && a.fingerprint == b.fingerprint &&
           a.fingerprintLength == b.fingerprintLength && a.downloaded == b.downloaded && a.complete == b.complete &&
           a.noHit == b.noHit && a.writeTime == b.writeTime && a.resumeOffset == b.resumeOffset &&
           a.readerState == b.readerState && a.resumeCheck == b.resumeCheck &&
           a.resumeCheckLength == b.resumeCheckLength && a.retired == b.retired &&
           a.unpackedLength == b.unpackedLength && a.unpackedFingerprint == b.unpackedFingerprint &&
           a.head == b.head && a.followingAt == b.followingAt && a.following == b.following &&
           a.firstHitTime == b.firstHitTime && a.lastHitTime == b.lastHitTime && a.tail == b.tail &&
           a.copy == b.copy && a.heldEdited == b.heldEdited && a.packedEnd == b.packedEnd;
}

std::vector<std::string> Names(const AnalyzedLogList& list)
{
    std::vector<std::string> out;
    for (const AnalyzedLogEntry* e = list.First(); e; e = e->next)
        out.push_back(e->name);
    return out;
}

std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

TEST(AnalyzedLogListTest, OneEntryPerNameInBytewiseOrder)
{
    AnalyzedLogList list;
    AnalyzedLogFields out;
    SetAnalyzedLogEntry(list, nullptr, Fields(1, 1, false, 1));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(GetAnalyzedLogEntry(list, nullptr, out));
    EXPECT_FALSE(GetAnalyzedLogEntry(list, "/logs/a.log", out));

    SetAnalyzedLogEntry(list, "/logs/b.log", Fields(10, 100, false, 5));
    SetAnalyzedLogEntry(list, "/logs/B.log", Fields(1, 1, false, 1));
    SetAnalyzedLogEntry(list, "/logs/\xC3\xA9.log", Fields(1, 1, false, 1));
    SetAnalyzedLogEntry(list, "/logs/a.zip\x01member.log", Fields(1, 1, false, 1));
    // Recording a log again overwrites its entry in place.
    SetAnalyzedLogEntry(list, "/logs/b.log", Fields(20, 200, true, 6, 9));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/logs/B.log", "/logs/a.zip\x01member.log", "/logs/b.log",
                                                     "/logs/\xC3\xA9.log"}));
    ASSERT_TRUE(GetAnalyzedLogEntry(list, "/logs/b.log", out));
    EXPECT_TRUE(SameFields(out, Fields(20, 200, true, 6, 9)));
    ClearAnalyzedLogList(list);
    EXPECT_TRUE(list.IsEmpty());
}

class AnalyzedLogStoreTest : public ::testing::Test {
protected:
    nvltest::TempDir dir;
    std::string path = dir / "Profile.db";
};

TEST_F(AnalyzedLogStoreTest, ListRoundTrip)
{
    AnalyzedLogList list;
    AnalyzedLogFields odd = Fields(INT64_MAX, -1, true, INT64_MIN, 7);
    odd.downloaded = true;
    odd.noHit = true;
    odd.fingerprintLength = -5;
    SetAnalyzedLogEntry(list, "/var/log/access.log", Fields(1234567, 99999999999, false, 133000000000000000));
    SetAnalyzedLogEntry(list, "/var/log/old.zip\x01" "2013/ex130101.log", Fields(0, 0, true, 0, 3));
    SetAnalyzedLogEntry(list, "http://host/remote.log", odd);
    SetAnalyzedLogEntry(list, "", Fields(2, 3, false, 4, 5));
    // A plain log's entry with the offset of its resume line and a reader
    // state that holds every byte value.
    AnalyzedLogFields seekable = Fields(300, 40000, false, 133000000000000001);
    seekable.resumeOffset = 0x123456789A;
    seekable.readerState = std::string("\x01\x02\x00\xFF", 4);
    SetAnalyzedLogEntry(list, "/var/log/w3c.log", seekable);
    // With the check of the bytes before the offset, and a retired entry.
    AnalyzedLogFields checked = seekable;
    checked.resumeCheckLength = 1024;
    checked.resumeCheck.fill(0xC5);
    SetAnalyzedLogEntry(list, "/var/log/x.log", checked);
    AnalyzedLogFields retired = Fields(500, 60000, true, 133000000000000002, 9);
    retired.retired = true;
    SetAnalyzedLogEntry(list, "/var/log/x.log\x03" "1", retired);
    // A packed log's unpacked first bytes, on a live and on a retired entry.
    AnalyzedLogFields packed = Fields(700, 800, true, 133000000000000003, 11);
    packed.unpackedLength = 2048;
    packed.unpackedFingerprint.fill(0x3A);
    SetAnalyzedLogEntry(list, "/var/log/y.log.gz", packed);
    packed.retired = true;
    packed.unpackedLength = 17;
    SetAnalyzedLogEntry(list, "/var/log/z.log.bz2\x03" "1", packed);
    // The first bytes of its content, and what followed them in a longer log.
    AnalyzedLogFields copy = checked;
    copy.head = std::string("1.2.3.4 - - [x]\n\0\xFF", 18);
    SetAnalyzedLogEntry(list, "/var/log/zz-head.log", copy);
    copy.followingAt = 0x123456789A;
    copy.following = std::string("5.6.7.8 - - [y]\n\0", 17);
    SetAnalyzedLogEntry(list, "/var/log/zz-copy.log", copy);
    // The times of its hits, with and without the following bytes.
    copy.firstHitTime = 1431857103;
    copy.lastHitTime = 2147483647;
    SetAnalyzedLogEntry(list, "/var/log/zz-times-copy.log", copy);
    copy.following.clear();
    copy.followingAt = 0;
    SetAnalyzedLogEntry(list, "/var/log/zz-times.log", copy);
    // The bytes before its resume point, with and without the times; a copy.
    copy.tail = std::string(1024, '\0') + "";
    copy.tail[5] = '\xFF';
    copy.copy = true;
    SetAnalyzedLogEntry(list, "/var/log/zz-tail-times.log", copy);
    copy.firstHitTime = copy.lastHitTime = 0;
    copy.copy = false;
    copy.retired = copy.heldEdited = true;
    SetAnalyzedLogEntry(list, "/var/log/zz-tail.log", copy);
    // A packed file's last bytes, with and without the bytes before its
    // resume point.
    copy.packedEnd = std::string("\x1F\0\x8B\xFF" "crc-size" "\0\0\1\2", 16);
    SetAnalyzedLogEntry(list, "/var/log/zz-tail-end.log.gz", copy);
    copy.tail.clear();
    copy.retired = copy.heldEdited = false;
    SetAnalyzedLogEntry(list, "/var/log/zz-end.log.gz", copy);

    CAnalysisCache cache;
    ASSERT_TRUE(cache.Open(path, 0));
    {
        // A cache without the list gives an empty list.
        AnalyzedLogList loaded;
        SetAnalyzedLogEntry(loaded, "stale", Fields(1, 1, false, 1));
        EXPECT_TRUE(LoadAnalyzedLogList(loaded, cache));
        EXPECT_TRUE(loaded.IsEmpty());
    }
    ASSERT_TRUE(SaveAnalyzedLogList(list, cache));
    // Saving again replaces the stream.
    ASSERT_TRUE(SaveAnalyzedLogList(list, cache));
    ASSERT_TRUE(cache.Close());

    ASSERT_TRUE(cache.Open(path, 2));
    AnalyzedLogList loaded;
    ASSERT_TRUE(LoadAnalyzedLogList(loaded, cache));
    ASSERT_EQ(Names(loaded), Names(list));
    for (const AnalyzedLogEntry* e = list.First(); e; e = e->next) {
        AnalyzedLogFields out;
        ASSERT_TRUE(GetAnalyzedLogEntry(loaded, e->name.c_str(), out));
        EXPECT_TRUE(SameFields(out, *e)) << e->name;
    }
    // The stored record: name, NUL, 56 bytes of fields, 20 of digest.
    std::string first = cache.FindFirstNumberedStream({kAnalyzedLogListKey});
    ASSERT_TRUE(cache.OpenStream(first, false));
    uint32_t length = 0;
    ASSERT_NE(cache.ReadRecord(length), nullptr);
    EXPECT_EQ(length, 1u + 76u) << "the empty name sorts first";
    const uint8_t* p = cache.ReadRecord(length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), "/var/log/access.log");
    EXPECT_EQ(length, 20u + 76u);
    EXPECT_EQ(p[20 + 8], 0xFF) << "the file size is a little-endian int64";
    EXPECT_EQ(p[20 + 7], 0x00);
    // With an offset: the offset, the state's length and the state follow.
    ASSERT_NE(cache.ReadRecord(length), nullptr);
    EXPECT_EQ(length, 35u + 76u) << "the ZIP member's entry has no offset";
    p = cache.ReadRecord(length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), "/var/log/w3c.log");
    ASSERT_EQ(length, 17u + 76u + 8u + 4u + 4u);
    const uint8_t* extra = p + 17 + 76;
    EXPECT_EQ(extra[0], 0x9A) << "the offset is a little-endian int64";
    EXPECT_EQ(extra[4], 0x12);
    EXPECT_EQ(extra[8], 4) << "the state's length is a little-endian uint32";
    EXPECT_EQ(extra[12 + 3], 0xFF);
    // The extension: its length, the flags, the check's length and digest.
    p = cache.ReadRecord(length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), "/var/log/x.log");
    ASSERT_EQ(length, 15u + 76u + 12u + 4u + 4u + 28u);
    extra = p + 15 + 76 + 12 + 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra), 12), U32(28) + U32(0) + U32(1024));
    EXPECT_EQ(extra[12], 0xC5);
    p = cache.ReadRecord(length);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(length, 17u + 76u + 12u + 4u + 28u) << "a retired entry without offset: offset 0, no state";
    extra = p + 17 + 76;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra), 16 + 8),
              std::string(12, '\0') + U32(28) + U32(1) + U32(0));
    // A packed log's extension goes on with its unpacked fingerprint.
    p = cache.ReadRecord(length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), "/var/log/y.log.gz");
    ASSERT_EQ(length, 18u + 76u + 12u + 4u + 52u);
    extra = p + 18 + 76 + 12;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra), 12), U32(52) + U32(0) + U32(0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra) + 4 + 28, 4), U32(2048));
    EXPECT_EQ(extra[4 + 28 + 4], 0x3A);
    ASSERT_TRUE(cache.Close());

    // An empty list is an empty stream and loads back empty.
    ASSERT_TRUE(cache.Open(path, 1));
    AnalyzedLogList empty;
    ASSERT_TRUE(SaveAnalyzedLogList(empty, cache));
    ASSERT_TRUE(cache.Close());
    ASSERT_TRUE(cache.Open(path, 2));
    EXPECT_TRUE(LoadAnalyzedLogList(loaded, cache));
    EXPECT_TRUE(loaded.IsEmpty());
}

TEST_F(AnalyzedLogStoreTest, MalformedListsFailToLoad)
{
    const std::string good = std::string("log.txt") + '\0' + std::string(76, '\0');
    struct Case {
        const char* name;
        std::vector<std::string> payloads;
        std::string rawTail;
    } cases[] = {
        {"75 bytes after the name", {good, std::string("x") + '\0' + std::string(75, '\1')}, ""},
        {"77 bytes after the name", {good, std::string("x") + '\0' + std::string(77, '\1')}, ""},
        {"empty record", {good, ""}, ""},
        {"no NUL", {good, std::string(90, 'n')}, ""},
        {"cut short", {good}, U32(84) + "y" + std::string(10, '\0')},
        {"offset without the state's length", {good, std::string("x") + '\0' + std::string(84, '\1')}, ""},
        {"state longer than announced",
         {good, std::string("x") + '\0' + std::string(84, '\0') + U32(2) + "abc"}, ""},
        {"state shorter than announced",
         {good, std::string("x") + '\0' + std::string(84, '\0') + U32(4) + "abc"}, ""},
        {"extension shorter than announced",
         {good, std::string("x") + '\0' + std::string(84, '\0') + U32(0) + U32(28) + std::string(27, '\0')}, ""},
        {"extension too short to hold its fields",
         {good, std::string("x") + '\0' + std::string(84, '\0') + U32(0) + U32(4) + std::string(4, '\0')}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 0));
        ASSERT_TRUE(cache.CreateNumberedStream({kAnalyzedLogListKey}, true));
        for (const std::string& p : c.payloads)
            ASSERT_TRUE(cache.WriteRecord(p.data(), p.size()));
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.Close());
        if (!c.rawTail.empty()) {
            // Bytes that are no whole record, appended behind the cache's back.
            StorageContainer st;
            st.Open(path, StorageContainer::Mode::OpenOrCreate, {});
            auto stream = st.OpenStream("1\\1.dat", true);
            stream->Write(c.rawTail.data(), c.rawTail.size());
            stream->Close();
            st.Commit();
        }
        ASSERT_TRUE(cache.Open(path, 2));
        AnalyzedLogList list;
        EXPECT_FALSE(LoadAnalyzedLogList(list, cache));
        EXPECT_EQ(Names(list), std::vector<std::string>{"log.txt"}) << "entries before the bad one stay";
    }
}

} // namespace

namespace {

// Sets a file's modification time to a fixed second.
void SetMTime(const std::string& path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The entry that the reading would record for a log as it is now.
AnalyzedLogFields Recorded(const std::string& path, bool noHit = false)
{
    AnalyzedLogFields f;
    f.resumeLine = 42;
    f.fileSize = GetFileSize64(path);
    f.writeTime = GetFileWriteTime64(path);
    Sha1Digest digest{};
    int count = 0;
    EXPECT_TRUE(GetFileFingerprint(2048, count, digest, path, IsCompressedLogFile(path)));
    f.fingerprint = digest;
    f.fingerprintLength = count;
    f.complete = true;
    f.noHit = noHit;
    return f;
}

struct CheckCase {
    const char* name;
    const char* file;  // log file name; the entry's name unless `entry` is set
    std::function<void(const std::string&)> change;
    bool noHit;
    // False: its bytes no longer show which of its lines were counted; the
    // entry is retired (what it counted stays) and the log is judged by its
    // lines' times.
    bool continued;
    bool complete;     // the complete flag afterwards (when continued)
    int64_t resume;    // the resume line afterwards (when continued)
    const char* entry = nullptr;  // entry name relative to the folder, e.g. a ZIP member
    bool resumeChecked = false;   // the entry holds a resume offset at the old end, with its check
    bool replaced = false;        // the entry was retired: a new log is at its path
    bool gone = false;            // the entry was retired: its log is gone
};

TEST(CheckAnalyzedLogsTest, DecidesHowEachLogIsContinued)
{
    const std::string body = [] {
        std::string s;
        for (int i = 0; s.size() < 200000; ++i)
            s += "10.0.0." + std::to_string(i % 250) + " - - [05/Jan/2013:10:00:00 +0000] \"GET /p" +
                 std::to_string(i) + " HTTP/1.1\" 200 512\n";
        return s;
    }();
    auto rewrite = [](std::string content) {
        return [content](const std::string& p) { nvltest::WriteFileBytes(p, content); };
    };
    auto touch = [](const std::string& p) { SetMTime(p, 1500000000); };
    const std::string other = "X" + body.substr(1);
    std::vector<CheckCase> cases = {
        {"unchanged", "a.log", nullptr, false, true, true, 42},
        {"grew", "a.log", rewrite(body + "one more line\n"), false, true, false, 42},
        {"only touched", "a.log", touch, false, true, false, 42},
        // Cut back, first bytes kept: lines already counted are gone, and
        // lines written after the cut could not be told from them.
        {"shrank by 65536", "a.log", rewrite(body.substr(0, body.size() - 65536)), false, false, false, 0},
        {"shrank by 65537", "a.log", rewrite(body.substr(0, body.size() - 65537)), false, false, false, 0},
        {"shrank by 65537, no hit counted", "a.log", rewrite(body.substr(0, body.size() - 65537)), true, true, false,
         0},
        {"rewritten from scratch", "a.log", rewrite(other), false, true, false, 0, nullptr, false, true},
        // Cut back by less than the allowance and written on past the old
        // end: only the bytes before the resume point tell.
        {"cut back and written on", "a.log", rewrite(body.substr(0, body.size() - 1000) + std::string(3000, 'n')),
         false, false, false, 0, nullptr, true},
        {"cut back and written on, an older entry without the check", "a.log",
         rewrite(body.substr(0, body.size() - 1000) + std::string(3000, 'n')), false, true, false, 42},
        {"cut back and written on, no hit counted", "a.log",
         rewrite(body.substr(0, body.size() - 1000) + std::string(3000, 'n')), true, true, false, 0, nullptr, true},
        {"grew, resume point checked", "a.log", rewrite(body + "one more line\n"), false, true, false, 42, nullptr,
         true},
        {"only touched, resume point checked", "a.log", touch, false, true, false, 42, nullptr, true},
        // Cut short: it ends before its resume point.
        {"shrank by 10 bytes, resume point checked", "a.log", rewrite(body.substr(0, body.size() - 10)), false, false,
         false, 0, nullptr, true},
        {"rewritten, no hit counted", "a.log", rewrite(other), true, true, false, 0},
        // Gone (the oldest rotated log, deleted): what it counted stays.
        {"deleted", "a.log", [](const std::string& p) { ::unlink(p.c_str()); }, false, true, false, 0, nullptr, false,
         false, true},
        // Never opened: reading a FIFO's first bytes would block the run.
        {"a FIFO in its place", "a.log",
         [](const std::string& p) {
             ::unlink(p.c_str());
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         false, true, false, 0, nullptr, false, false, true},
        {"deleted, no hit counted", "a.log", [](const std::string& p) { ::unlink(p.c_str()); }, true, true, true, 42},
        {"gzip one byte longer", "a.log.gz", rewrite(body + "x"), false, false, false, 0},
        {"gzip one byte longer, no hit counted", "a.log.gz", rewrite(body + "x"), true, true, false, 0},
        {"gzip touched", "a.log.gz", touch, false, true, false, 42},
        {"bzip2 one byte shorter", "a.log.bz2", rewrite(body.substr(0, body.size() - 1)), false, false, false, 0},
        {"bzip2 of other first bytes", "a.log.bz2", rewrite(body.substr(1)), false, true, false, 0, nullptr, false,
         true},
        {"zip member, archive grew", "a.zip", rewrite(body + "x"), false, false, false, 0, "a.zip\x01" "ex1.log"},
        {"zip member, archive kept", "a.zip", nullptr, false, true, true, 42, "a.zip\x01" "ex1.log"},
        {"zip member, archive gone", "a.zip", [](const std::string& p) { ::unlink(p.c_str()); }, false, true, false,
         0, "a.zip\x01" "ex1.log", false, false, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        nvltest::TempDir dir;
        std::string file = dir / c.file;
        ASSERT_TRUE(nvltest::WriteFileBytes(file, body));
        SetMTime(file, 1400000000);
        AnalyzedLogFields before = Recorded(file, c.noHit);
        if (c.resumeChecked) {
            before.resumeOffset = before.fileSize;
            TakeResumeCheck(file, before);
            ASSERT_EQ(before.resumeCheckLength, kResumeCheckBytes);
        }
        if (c.change)
            c.change(file);
        std::string name = dir / (c.entry ? c.entry : c.file);
        AnalyzedLogList list;
        SetAnalyzedLogEntry(list, name.c_str(), before);
        std::vector<std::string> replaced, gone;
        std::string edited;
        std::vector<std::pair<std::string, std::string>> judged;
        // No change of a log refuses the cache: what was counted stays.
        EXPECT_TRUE(CheckAnalyzedLogs(list, nullptr, &replaced, &gone, &edited, &judged));
        EXPECT_EQ(edited, "");
        if (!c.continued) {
            EXPECT_EQ(judged, (std::vector<std::pair<std::string, std::string>>{{name, name + "\x03" "1"}}));
            EXPECT_EQ(Names(list), std::vector<std::string>{name + "\x03" "1"});
            EXPECT_TRUE(replaced.empty());
            EXPECT_TRUE(gone.empty());
            continue;
        }
        EXPECT_TRUE(judged.empty());
        if (c.replaced || c.gone) {
            // What the old log counted stays, under a name no log has.
            EXPECT_EQ(replaced, c.replaced ? std::vector<std::string>{name} : std::vector<std::string>{});
            EXPECT_EQ(gone, c.gone ? std::vector<std::string>{name + "\x03" "1"} : std::vector<std::string>{});
            EXPECT_EQ(Names(list), std::vector<std::string>{name + "\x03" "1"});
            ASSERT_NE(list.First(), nullptr);
            EXPECT_TRUE(list.First()->retired);
            EXPECT_EQ(list.First()->resumeLine, 42);
            continue;
        }
        EXPECT_TRUE(replaced.empty());
        EXPECT_TRUE(gone.empty());
        AnalyzedLogFields after;
        ASSERT_TRUE(GetAnalyzedLogEntry(list, name.c_str(), after));
        EXPECT_EQ(after.complete, c.complete);
        EXPECT_EQ(after.resumeLine, c.resume);
        EXPECT_EQ(after.fileSize, before.fileSize) << "the check changes no recorded size";
    }
}

// What a present log does with the retired entry of the log that was at
// another path: takes it over when it holds what was counted, takes all its
// lines for counted when it holds a beginning of it, is judged by its lines'
// times when it holds an edited copy of it (Judged), else leaves it.
enum class Taken { Adopted, Counted, Left, Judged };

// The entry of a log recorded as read to its end, knowing its content.
AnalyzedLogFields RecordedWithContent(const std::string& path, const std::string& content)
{
    AnalyzedLogFields f = Recorded(path);
    f.head = content.substr(0, static_cast<size_t>(kMaxFingerprintBytes));
    f.resumeOffset = static_cast<int64_t>(content.size());
    const auto length = static_cast<int32_t>(std::min<size_t>(content.size(), kResumeCheckBytes));
    f.resumeCheck = Sha1Of(std::string_view(content).substr(content.size() - static_cast<size_t>(length)));
    f.resumeCheckLength = length;
    return f;
}

TEST(CheckAnalyzedLogsTest, ARetiredEntryIsTakenOverByItsLogOnly)
{
    std::string body;
    for (int i = 0; body.size() < 10000; ++i)
        body += "10.0.0.1 - - [05/Jan/2013:10:00:00 +0000] \"GET /p" + std::to_string(i) + " HTTP/1.1\" 200 5\n";
    std::string other;
    for (int i = 0; other.size() < 10000; ++i)
        other += "10.0.0.2 - - [06/Jan/2013:10:00:00 +0000] \"GET /q" + std::to_string(i) + " HTTP/1.1\" 200 5\n";
    std::string firstLineEdited = body;
    firstLineEdited.replace(firstLineEdited.find("GET"), 3, "PUT");
    nvltest::TempDir dir;
    const std::string live = dir / "access.log";
    const struct {
        const char* name;
        const char* file;         // where the old log went
        std::string rotatedText;  // what it holds there
        Taken taken;
        bool complete;
    } cases[] = {
        {"the old log, renamed", "access.log.1", body, Taken::Adopted, true},
        {"the old log with lines written after the run", "access.log.1", body + "one more\n", Taken::Adopted, false},
        {"the old log, packed", "access.log.1.gz", logtest::Gzip(body), Taken::Adopted, true},
        {"the old log, packed, with more lines", "access.log.1.gz", logtest::Gzip(body + "one more\n"),
         Taken::Adopted, false},
        {"the old log, packed with bzip2", "access.log.1.bz2", logtest::Bzip2(body), Taken::Adopted, true},
        {"its first lines", "access.log.1", body.substr(0, 1000), Taken::Counted, false},
        {"its first lines, packed", "access.log.1.gz", logtest::Gzip(body.substr(0, 1000)), Taken::Counted, false},
        // Beyond the first bytes kept, a shorter copy is no different from
        // one with a line made shorter.
        {"an older copy of the old log", "access.log.1", body.substr(0, body.size() - 100), Taken::Judged, false},
        {"another log", "access.log.1", other, Taken::Left, false},
        {"its first line edited", "access.log.1", firstLineEdited, Taken::Judged, false},
        {"same first bytes, other lines before the resume point", "access.log.1",
         body.substr(0, body.size() - 2000) + std::string(2000, 'z'), Taken::Judged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rotated = dir / c.file;
        ASSERT_TRUE(nvltest::WriteFileBytes(live, body));
        SetMTime(live, 1400000000);
        AnalyzedLogList list;
        SetAnalyzedLogEntry(list, live.c_str(), RecordedWithContent(live, body));
        // Rotated: a new log at the path, the old one under another name.
        ASSERT_TRUE(nvltest::WriteFileBytes(rotated, c.rotatedText));
        SetMTime(rotated, 1400000000);
        ASSERT_TRUE(nvltest::WriteFileBytes(live, "new\n"));
        std::vector<std::string> replaced;
        ASSERT_TRUE(CheckAnalyzedLogs(list, nullptr, &replaced));
        EXPECT_EQ(replaced, std::vector<std::string>{live});
        std::string edited;
        const std::vector<PresentLog> present = {{live, "", live}, {rotated, "", rotated}};
        EXPECT_TRUE(MatchPresentLogs(list, present, &edited));
        AnalyzedLogFields after;
        EXPECT_FALSE(GetAnalyzedLogEntry(list, live.c_str(), after)) << "not by the new log at its path";
        EXPECT_EQ(GetAnalyzedLogEntry(list, rotated.c_str(), after),
                  c.taken == Taken::Adopted || c.taken == Taken::Counted);
        if (c.taken == Taken::Adopted) {
            EXPECT_FALSE(after.retired);
            EXPECT_EQ(after.resumeLine, 42);
            EXPECT_EQ(after.complete, c.complete);
            EXPECT_EQ(Names(list), std::vector<std::string>{rotated});
        }
        if (c.taken == Taken::Counted) {
            // Read to count its lines, none of them a hit; the old log keeps
            // what it counted.
            EXPECT_EQ(after.resumeLine, kAllLinesCounted);
            EXPECT_FALSE(after.noHit);
            EXPECT_FALSE(after.complete);
            EXPECT_EQ(Names(list).size(), 2u);
        }
        ::unlink(rotated.c_str());
    }
}

// A log found again at a path whose own entry counted nothing (emptied, then
// given its lines back), a ZIP archive deleted and put back, a member moved
// into another archive: the retired entry is taken over, so nothing is
// counted twice; a copy of a log that is still there gets a copy of its entry.
TEST(CheckAnalyzedLogsTest, ARetiredEntryIsTakenOverAtItsOwnPathAndInARestoredArchive)
{
    std::string body;
    for (int i = 0; body.size() < 10000; ++i)
        body += "10.0.0.1 - - [05/Jan/2013:10:00:00 +0000] \"GET /p" + std::to_string(i) + " HTTP/1.1\" 200 5\n";
    std::string other = body;
    std::replace(other.begin(), other.end(), '1', '7');
    nvltest::TempDir dir;
    const std::string live = dir / "access.log";
    const std::string archive = dir / "logs.zip";
    const std::string member = "ex1.log";
    const std::string memberEntry = archive + '\x01' + member;
    const struct {
        const char* name;
        std::string liveText;      // what access.log holds when it is found
        bool ownHits;              // its own entry counted hits
        std::string memberText;    // what the member holds when the archive is found again
        std::string memberName;    // under which name
        bool liveAdopted, memberAdopted;
    } cases[] = {
        {"given its lines back, and more", body + "one more\n", false, body, member, true, true},
        {"given its lines back, its own hits counted", body + "one more\n", true, body, member, false, true},
        {"other lines", other, false, other, member, false, false},
        {"another member name", body, false, body, "ex2.log", true, true},
        {"a member grown", body, false, body + "x\n", member, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalyzedLogList list;
        // Both were read and then vanished from their paths.
        ASSERT_TRUE(nvltest::WriteFileBytes(live, body));
        SetAnalyzedLogEntry(list, live.c_str(), RecordedWithContent(live, body));
        logtest::WriteZip(archive, {{member, body}});
        SetAnalyzedLogEntry(list, memberEntry.c_str(), RecordedWithContent(archive, body));
        ::unlink(live.c_str());
        ::unlink(archive.c_str());
        std::vector<std::string> gone;
        ASSERT_TRUE(CheckAnalyzedLogs(list, nullptr, nullptr, &gone));
        EXPECT_EQ(gone.size(), 2u);
        ASSERT_TRUE(nvltest::WriteFileBytes(live, c.liveText));
        logtest::WriteZip(archive, {{c.memberName, c.memberText}});
        // The run recorded the path's log as it found it before.
        AnalyzedLogFields own;
        own.noHit = !c.ownHits;
        own.resumeLine = c.ownHits ? 3 : 0;
        SetAnalyzedLogEntry(list, live.c_str(), own);
        const std::string memberNow = archive + '\x01' + c.memberName;
        ASSERT_TRUE(MatchPresentLogs(list, {{live, "", live}, {archive, c.memberName, memberNow}}));
        AnalyzedLogFields after;
        ASSERT_TRUE(GetAnalyzedLogEntry(list, live.c_str(), after));
        EXPECT_EQ(after.resumeLine, c.liveAdopted ? 42 : own.resumeLine);
        EXPECT_EQ(after.retired, false);
        EXPECT_EQ(GetAnalyzedLogEntry(list, memberNow.c_str(), after), c.memberAdopted);
        if (c.memberAdopted) {
            EXPECT_EQ(after.resumeLine, 42);
        }
    }
    // A log that holds all a counted log still there holds, and more where
    // that log has nothing more, or just as much: a copy of it when named
    // after it; under another name or in another folder another server's
    // log that began with the same lines (a balancer's checks), all of whose
    // lines count.
    ::mkdir((dir / "web2").c_str(), 0755);
    for (const bool more : {true, false})
    for (const auto& [name, isCopy] : {std::pair<const char*, bool>{"access.log.bak", true},
                                       {"access.log.1", true},
                                       {"web2/access.log", false},
                                       {"other-access.log", false}}) {
        SCOPED_TRACE(std::string(name) + (more ? ", more" : ", as much"));
        AnalyzedLogList list;
        ASSERT_TRUE(nvltest::WriteFileBytes(live, body));
        SetAnalyzedLogEntry(list, live.c_str(), RecordedWithContent(live, body));
        const std::string copy = dir / name;
        ASSERT_TRUE(nvltest::WriteFileBytes(copy, more ? body + "one more\n" : body));
        std::vector<std::pair<std::string, std::string>> copies;
        ASSERT_TRUE(MatchPresentLogs(list, {{live, "", live}, {copy, "", copy}}, nullptr, &copies));
        EXPECT_EQ(copies.size(), isCopy ? 1u : 0u);
        AnalyzedLogFields after;
        EXPECT_EQ(GetAnalyzedLogEntry(list, copy.c_str(), after), isCopy);
        if (isCopy) {
            EXPECT_EQ(copies[0], std::make_pair(copy, live));
            EXPECT_EQ(after.resumeLine, 42);
            EXPECT_EQ(after.complete, !more);
        }
        ::unlink(copy.c_str());
    }
}

TEST(CheckAnalyzedLogsTest, EmptyFingerprintsAndDownloadedCopies)
{
    nvltest::TempDir dir;
    std::string empty = dir / "empty.log";
    ASSERT_TRUE(nvltest::WriteFileBytes(empty, ""));
    SetMTime(empty, 1400000000);
    AnalyzedLogFields f = Recorded(empty);
    EXPECT_EQ(f.fingerprintLength, 0);
    AnalyzedLogList list;
    SetAnalyzedLogEntry(list, empty.c_str(), f);
    EXPECT_TRUE(CheckAnalyzedLogs(list, nullptr)) << "untouched";
    // Once its write time changed no fingerprint can be taken: a new log.
    SetMTime(empty, 1400000001);
    EXPECT_TRUE(CheckAnalyzedLogs(list, nullptr));
    EXPECT_EQ(Names(list), std::vector<std::string>{empty + "\x03" "1"});
    // An empty log that a rotation created holds no counted hit: when it grows
    // it is read from its first line and the cache of the older logs stays.
    ASSERT_TRUE(nvltest::WriteFileBytes(empty, "first line\n"));
    f.noHit = true;
    SetAnalyzedLogEntry(list, empty.c_str(), f);
    EXPECT_TRUE(CheckAnalyzedLogs(list, nullptr));
    AnalyzedLogFields grown;
    ASSERT_TRUE(GetAnalyzedLogEntry(list, empty.c_str(), grown));
    EXPECT_EQ(grown.resumeLine, 0);
    EXPECT_FALSE(grown.complete);

    // A downloaded log is tested on its local copy; one whose copy the download
    // cache no longer knows counts as missing.
    std::string copy = dir / "copy-1.log";
    ASSERT_TRUE(nvltest::WriteFileBytes(copy, "line\n"));
    AnalyzedLogFields d = Recorded(copy);
    d.downloaded = true;
    ClearAnalyzedLogList(list);
    SetAnalyzedLogEntry(list, "ftp://host/logs/access.log", d);
    std::string seen;
    auto known = [&](const std::string& remote) {
        seen = remote;
        return copy;
    };
    EXPECT_TRUE(CheckAnalyzedLogs(list, known));
    EXPECT_EQ(seen, "ftp://host/logs/access.log");
    EXPECT_FALSE(CheckAnalyzedLogs(list, [](const std::string&) { return std::string(); }));
    EXPECT_FALSE(CheckAnalyzedLogs(list, nullptr));
    // The first refusal ends the check; an empty list passes.
    ClearAnalyzedLogList(list);
    EXPECT_TRUE(CheckAnalyzedLogs(list, nullptr));
}

} // namespace

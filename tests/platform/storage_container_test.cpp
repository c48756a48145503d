#include "platform/StorageContainer.h"

#include "util/ChildProcess.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Mode = StorageContainer::Mode;

StorageContainer::Settings TestSettings()
{
    StorageContainer::Settings s;
    s.pageSize = 1024;
    s.logo = "Test Logo";
    return s;
}

std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return s;
}

std::string ReadAll(StorageStream& stream, size_t step)
{
    std::string out;
    std::vector<char> buf(step);
    for (;;) {
        size_t n = stream.Read(buf.data(), buf.size());
        if (n == 0)
            break;
        out.append(buf.data(), n);
    }
    return out;
}

int ErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StorageError& e) {
        return e.Code();
    }
    return 0;
}

bool FileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Runs SQL on a storage file behind the container's back.
void Tamper(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

class StorageTest : public ::testing::Test {
protected:
    nvltest::TempDir dir;
    std::string path = dir / "cache.db";

    // Appends bytes to the stream a\s1 in a writer's session of its own.
    void AppendToS1(const std::string& bytes)
    {
        StorageContainer st;
        st.Open(path, Mode::OpenOrCreate, TestSettings());
        auto s = st.OpenStream("a\\s1", true);
        s->Write(bytes.data(), bytes.size());
        s->Close();
        st.Commit();
    }

    // A file with folders a, a\b and the streams a\s1 (given bytes) and top.
    void MakeSample(const std::string& bytes)
    {
        StorageContainer st;
        st.Open(path, Mode::Create, TestSettings());
        st.CreateFolder("a");
        st.CreateFolder("a\\b");
        auto s = st.CreateStream("a\\s1");
        s->Write(bytes.data(), bytes.size());
        s->Close();
        auto t = st.CreateStream("top");
        t->Write("x", 1);
        t->Close();
        st.Commit();
    }
};

TEST_F(StorageTest, StreamsRoundTripAcrossChunksAndAppends)
{
    // Sizes around the chunk size, written in uneven pieces and read in others.
    const size_t chunk = StorageContainer::kChunkSize;
    for (size_t size : {size_t(0), size_t(1), chunk - 1, chunk, chunk + 1, 3 * chunk + 17}) {
        SCOPED_TRACE(size);
        std::string data = Pattern(size, static_cast<unsigned>(size));
        MakeSample(data.substr(0, size / 2));
        {
            StorageContainer st;
            st.Open(path, Mode::OpenOrCreate, TestSettings());
            auto s = st.OpenStream("a\\s1", true);
            EXPECT_EQ(s->Size(), int64_t(size / 2));
            std::string rest = data.substr(size / 2);
            for (size_t pos = 0; pos < rest.size(); pos += 7777)
                s->Write(rest.data() + pos, std::min<size_t>(7777, rest.size() - pos));
            s->Close();
            st.Commit();
        }
        StorageContainer st;
        st.Open(path, Mode::ReadOnly, TestSettings());
        EXPECT_EQ(st.GetLogo(), "Test Logo");
        auto s = st.OpenStream("a\\s1", false);
        EXPECT_EQ(s->Size(), int64_t(size));
        EXPECT_EQ(ReadAll(*s, 5000), data);
        EXPECT_EQ(s->Read(nullptr, 0), 0u);
    }
}

TEST_F(StorageTest, FoldersListingAndDeletion)
{
    MakeSample("abc");
    StorageContainer st;
    st.Open(path, Mode::OpenOrCreate, TestSettings());
    for (const char* name : {"a\\201301XX.dat", "a\\20130102.dat", "a\\2.dat", "a\\10.dat"})
        st.CreateStream(name)->Close();

    EXPECT_TRUE(st.Exists("a"));
    EXPECT_TRUE(st.IsFolder("a\\b"));
    EXPECT_FALSE(st.IsFolder("a\\s1"));
    EXPECT_TRUE(st.Exists("a\\s1"));
    EXPECT_FALSE(st.Exists("a\\S1")) << "names are exact";
    EXPECT_FALSE(st.Exists("a\\s1\\x"));
    EXPECT_FALSE(st.Exists(""));

    auto names = [&](const std::string& mask) {
        std::string out;
        for (const StorageEntry& e : st.List(mask))
            out += e.name + (e.isFolder ? "/ " : " ");
        return out;
    };
    EXPECT_EQ(names("a\\*"), "10.dat 2.dat 20130102.dat 201301XX.dat b/ s1 ");
    EXPECT_EQ(names("a\\201301*.dat"), "20130102.dat 201301XX.dat ");
    EXPECT_EQ(names("a\\*.dat"), "10.dat 2.dat 20130102.dat 201301XX.dat ");
    EXPECT_EQ(names("*"), "a/ top ");
    EXPECT_EQ(names("a\\b\\*"), "");
    EXPECT_EQ(ErrorCode([&] { st.List("nope\\*"); }), kStorageEntryNotFound);

    st.DeleteStream("a\\2.dat");
    EXPECT_FALSE(st.Exists("a\\2.dat"));
    EXPECT_EQ(ErrorCode([&] { st.DeleteStream("a\\b"); }), kStorageNotAStream);
    EXPECT_EQ(ErrorCode([&] { st.CreateStream("a\\s1"); }), kStorageEntryExists);
    EXPECT_EQ(ErrorCode([&] { st.CreateStream("x\\s1"); }), kStorageEntryNotFound);
    EXPECT_EQ(ErrorCode([&] { st.OpenStream("a\\missing", false); }), kStorageEntryNotFound);
    EXPECT_EQ(ErrorCode([&] { st.OpenStream("a\\b", false); }), kStorageNotAStream);
    // A re-created stream starts empty.
    st.DeleteStream("a\\s1");
    st.CreateStream("a\\s1")->Close();
    EXPECT_EQ(st.OpenStream("a\\s1", false)->Size(), 0);
    st.Commit();
}

TEST_F(StorageTest, AbandonedSessionLeavesLastCommittedState)
{
    MakeSample("first");
    {
        StorageContainer st;
        st.Open(path, Mode::OpenOrCreate, TestSettings());
        auto s = st.OpenStream("a\\s1", true);
        s->Write("-more", 5);
        s->Close();
        st.CreateFolder("c");
        // destroyed without Commit
    }
    {
        StorageContainer st;
        st.Open(path, Mode::Create, TestSettings());
        st.CreateFolder("z");
        EXPECT_TRUE(FileExists(path + ".new"));
        st.Abandon();
        EXPECT_FALSE(FileExists(path + ".new")) << "the unfinished new file is removed";
    }
    StorageContainer st;
    st.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_FALSE(st.Exists("c"));
    EXPECT_FALSE(st.Exists("z"));
    EXPECT_EQ(ReadAll(*st.OpenStream("a\\s1", false), 100), "first");
}

TEST_F(StorageTest, CreateReplacesTheFileOnlyAtCommit)
{
    MakeSample("old");
    StorageContainer st;
    st.Open(path, Mode::Create, TestSettings());
    st.CreateStream("fresh")->Close();
    {
        // Until the commit the old file is what another opener would find; here
        // the writer's lock keeps it out.
        StorageContainer other;
        EXPECT_EQ(ErrorCode([&] { other.Open(path, Mode::ReadOnly, TestSettings()); }), kStorageSharingViolation);
    }
    st.Commit();
    EXPECT_FALSE(FileExists(path + ".new"));
    st.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_TRUE(st.Exists("fresh"));
    EXPECT_FALSE(st.Exists("a"));
}

TEST_F(StorageTest, OpenModesAndMissingFiles)
{
    StorageContainer st;
    try {
        st.Open(path, Mode::ReadOnly, TestSettings());
        FAIL() << "opened a missing file";
    } catch (const StorageError& e) {
        EXPECT_EQ(e.Code(), kStorageFileNotFound);
        EXPECT_STREQ(e.what(), "Storage file does not exist.");
    }
    EXPECT_FALSE(st.IsOpen());
    EXPECT_FALSE(FileExists(path));

    // A missing file opened for writing appears only at the commit.
    st.Open(path, Mode::OpenOrCreate, TestSettings());
    EXPECT_FALSE(FileExists(path));
    st.CreateFolder("k");
    st.Commit();
    EXPECT_TRUE(FileExists(path));

    st.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_TRUE(st.IsReadOnly());
    EXPECT_EQ(ErrorCode([&] { st.CreateFolder("x"); }), kStorageReadOnly);
    EXPECT_EQ(ErrorCode([&] { st.OpenStream("k", true); }), kStorageReadOnly);
    st.Commit();
}

TEST_F(StorageTest, ForeignOrDamagedFilesAreCorrupted)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    std::vector<Case> cases = {
        {"garbage", [](const std::string& p) { nvltest::WriteFileBytes(p, std::string(3000, 'g')); }},
        {"empty file", [](const std::string& p) { nvltest::WriteFileBytes(p, ""); }},
        {"other database", [](const std::string& p) { Tamper(p, "CREATE TABLE t(x)"); }},
        {"wrong version", [&](const std::string& p) {
             MakeSample("x");
             Tamper(p, "PRAGMA user_version=3");
         }},
        {"missing table", [&](const std::string& p) {
             MakeSample("x");
             Tamper(p, "DROP TABLE chunks");
         }},
        {"header page damaged", [&](const std::string& p) {
             MakeSample("x");
             std::string bytes = nvltest::ReadFileBytes(p);
             for (size_t i = 100; i < 1024; ++i)
                 bytes[i] = char(0xA5);
             nvltest::WriteFileBytes(p, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        c.make(path);
        for (Mode mode : {Mode::ReadOnly, Mode::OpenOrCreate}) {
            StorageContainer st;
            try {
                st.Open(path, mode, TestSettings());
                FAIL() << "opened";
            } catch (const StorageError& e) {
                EXPECT_EQ(e.Code(), kStorageCorrupted) << e.what();
                EXPECT_STREQ(e.what(), "Storage file corrupted");
            }
            EXPECT_FALSE(st.IsOpen());
        }
    }
}

TEST_F(StorageTest, StreamWhosePiecesDoNotAddUpIsAReadError)
{
    std::string data = Pattern(StorageContainer::kChunkSize * 2 + 5, 3);
    for (const char* sql : {"UPDATE entries SET size=size+1 WHERE name='s1'",
                            "UPDATE entries SET size=size-1 WHERE name='s1'",
                            "DELETE FROM chunks WHERE seq=1"}) {
        SCOPED_TRACE(sql);
        MakeSample(data);
        Tamper(path, sql);
        // Found by the entry table's check sum when it opens, at the latest
        // by the reading.
        StorageContainer st;
        EXPECT_EQ(ErrorCode([&] {
                      st.Open(path, Mode::ReadOnly, TestSettings());
                      auto s = st.OpenStream("a\\s1", false);
                      ReadAll(*s, 4096);
                  }),
                  kStorageCorrupted);
    }
}

TEST_F(StorageTest, DamageBehindTheContainersBackIsFoundByItsCheckSums)
{
    // Changes that SQLite's own checks cannot see: valid rows with wrong values.
    const std::string data = Pattern(StorageContainer::kChunkSize + 100, 9);
    const struct {
        const char* what;
        const char* sql;
    } cases[] = {
        {"a byte of a chunk", "UPDATE chunks SET data=zeroblob(length(data)) WHERE seq=1"},
        {"a chunk's sum", "UPDATE chunks SET sum=sum+1 WHERE seq=0"},
        {"a chunk moved to another place", "UPDATE chunks SET seq=5 WHERE seq=1"},
        {"two chunks swapped", "UPDATE chunks SET seq=seq+10 WHERE entry=(SELECT id FROM entries WHERE name='s1');"
                                "UPDATE chunks SET seq=11-seq WHERE seq>=10"},
        {"a folder detached", "UPDATE entries SET parent=parent+7 WHERE name='b'"},
        {"a stream renamed", "UPDATE entries SET name='s2' WHERE name='s1'"},
        {"a stream removed", "DELETE FROM entries WHERE name='top'"},
        {"the stored table sum", "UPDATE meta SET value=value+1 WHERE key='entries'"},
        {"the stored table sum removed", "DELETE FROM meta WHERE key='entries'"},
        // The old format's marker must not switch the sums off.
        {"a byte of a chunk under the old version marker",
         "PRAGMA user_version=1; UPDATE chunks SET data=zeroblob(length(data)) WHERE seq=1"},
        {"a stream renamed under the old version marker",
         "PRAGMA user_version=1; UPDATE entries SET name='s2' WHERE name='s1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSample(data);
        Tamper(path, c.sql);
        for (Mode mode : {Mode::ReadOnly, Mode::OpenOrCreate}) {
            StorageContainer st;
            EXPECT_EQ(ErrorCode([&] {
                          st.Open(path, mode, TestSettings());
                          auto s = st.OpenStream("a\\s1", false);
                          ReadAll(*s, 4096);
                          auto t = st.OpenStream("top", false);
                          ReadAll(*t, 4096);
                      }),
                      kStorageCorrupted);
        }
    }
}

TEST_F(StorageTest, FilesWithoutCheckSumsStayReadableAndGainThemWhenWritten)
{
    // A file of the first format: no sums at all.
    const std::string data = Pattern(StorageContainer::kChunkSize + 10, 4);
    MakeSample(data);
    Tamper(path, "CREATE TABLE old(entry INTEGER NOT NULL, seq INTEGER NOT NULL, data BLOB NOT NULL,"
                 " PRIMARY KEY(entry, seq)) WITHOUT ROWID;"
                 "INSERT INTO old SELECT entry, seq, data FROM chunks; DROP TABLE chunks;"
                 "ALTER TABLE old RENAME TO chunks; DELETE FROM meta WHERE key='entries';"
                 "PRAGMA user_version=1");
    {
        StorageContainer st;
        st.Open(path, Mode::ReadOnly, TestSettings());
        auto s = st.OpenStream("a\\s1", false);
        EXPECT_EQ(ReadAll(*s, 5000), data);
    }
    AppendToS1("tail");
    {
        StorageContainer st;
        st.Open(path, Mode::ReadOnly, TestSettings());
        auto s = st.OpenStream("a\\s1", false);
        EXPECT_EQ(ReadAll(*s, 5000), data + "tail");
    }
    // Now checked like any other file.
    Tamper(path, "UPDATE chunks SET data=zeroblob(length(data)) WHERE seq=0");
    StorageContainer st;
    st.Open(path, Mode::ReadOnly, TestSettings());
    auto s = st.OpenStream("a\\s1", false);
    EXPECT_EQ(ErrorCode([&] { ReadAll(*s, 5000); }), kStorageCorrupted);
}

TEST_F(StorageTest, AnOldVersionMarkerOnAFileWithCheckSumsIsPutRightByAWriter)
{
    const std::string data = Pattern(StorageContainer::kChunkSize + 10, 5);
    MakeSample(data);
    Tamper(path, "PRAGMA user_version=1");
    {
        StorageContainer st;
        st.Open(path, Mode::ReadOnly, TestSettings());
        EXPECT_EQ(ReadAll(*st.OpenStream("a\\s1", false), 5000), data);
    }
    AppendToS1("tail");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), 2);
    sqlite3_finalize(version);
    sqlite3_close(db);
    StorageContainer st;
    st.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_EQ(ReadAll(*st.OpenStream("a\\s1", false), 5000), data + "tail");
}

// Links above the file's own folder are the user's layout (a home folder
// reached through a link, a folder moved to another disk): every mode works
// through them, a journal left by a writer that died is played back, and
// the file is kept in the link's target.
TEST_F(StorageTest, LinksAboveTheFilesFolderAreFollowed)
{
    nvltest::TempDir disk;
    ASSERT_EQ(::mkdir((disk / "cache").c_str(), 0700), 0);
    const std::string link = dir / "moved";
    ASSERT_EQ(::symlink(disk.Path().c_str(), link.c_str()), 0);
    const std::string viaLink = link + "/cache/x.db";
    const std::string data = Pattern(3 * StorageContainer::kChunkSize + 77, 3);
    {
        StorageContainer st;
        st.Open(viaLink, Mode::Create, TestSettings());
        st.CreateFolder("a");
        auto stream = st.CreateStream("a\\s");
        stream->Write(data.data(), data.size());
        stream->Close();
        st.Commit();
    }
    EXPECT_TRUE(FileExists(disk / "cache/x.db"));
    {
        StorageContainer st;
        st.Open(viaLink, Mode::OpenOrCreate, TestSettings());
        auto stream = st.OpenStream("a\\s", true);
        stream->Write("tail", 4);
        stream->Close();
        st.Commit();
    }
    // A writer that dies in the middle of its save leaves its journal in
    // the target; the next reader through the link plays it back.
    const int code = nvltest::RunInChild([&] {
        StorageContainer st;
        st.Open(viaLink, Mode::OpenOrCreate, TestSettings());
        auto stream = st.OpenStream("a\\s", true);
        stream->Write(data.data(), data.size());
        stream->Close();
        st.DeleteStream("a\\s");
        std::_Exit(7);
        return 0;
    });
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(FileExists(disk / "cache/x.db-journal"));
    for (const Mode mode : {Mode::ReadOnly, Mode::OpenOrCreate}) {
        StorageContainer st;
        st.Open(viaLink, mode, TestSettings());
        const std::string back = ReadAll(*st.OpenStream("a\\s", false), 5000);
        EXPECT_EQ(back.size(), data.size() + 4);
        EXPECT_TRUE(back == data + "tail");
        st.Commit();
    }
    EXPECT_TRUE(StorageContainer::Remove(viaLink));
    EXPECT_FALSE(FileExists(disk / "cache/x.db"));
}

TEST_F(StorageTest, AFolderThatIsALinkIsRefusedAndNothingIsDeletedThroughIt)
{
    nvltest::TempDir outside;
    const std::string link = dir / "linked";
    ASSERT_EQ(::symlink(outside.Path().c_str(), link.c_str()), 0);
    for (const char* name : {"cache.db", "cache.db.new", "cache.db-journal"})
        ASSERT_TRUE(nvltest::WriteFileBytes(outside / name, "precious"));
    for (Mode mode : {Mode::ReadOnly, Mode::OpenOrCreate, Mode::Create}) {
        StorageContainer st;
        try {
            st.Open(link + "/cache.db", mode, TestSettings());
            FAIL() << "opened";
        } catch (const StorageError& e) {
            EXPECT_NE(std::string(e.what()).find(link + " is a symbolic link"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(StorageContainer::Remove(link + "/cache.db"));
    for (const char* name : {"cache.db", "cache.db.new", "cache.db-journal"})
        EXPECT_EQ(nvltest::ReadFileBytes(outside / name), "precious") << name;
}

// A link at the file's own name or at a name beside it that SQLite uses is
// refused in every mode with a message that names it (a loop of links said
// to be one), and nothing is followed, created or deleted for it: a file
// behind a link at the cache's name is not taken for a missing one and
// replaced, which would lose what it holds.
TEST_F(StorageTest, LinksAtTheFileOrBesideItAreRefusedByName)
{
    const std::string real = dir / "real.db";
    {
        StorageContainer st;
        st.Open(real, Mode::Create, TestSettings());
        st.CreateStream("kept")->Close();
        st.Commit();
    }
    const std::string realBytes = nvltest::ReadFileBytes(real);
    const std::string victim = dir / "victim";
    ASSERT_TRUE(nvltest::WriteFileBytes(victim, "precious"));
    const std::string loopText = "is a symbolic link that cannot be followed (a loop of links";
    enum class Kind { ToAFile, Dangling, Loop };
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        for (const Kind kind : {Kind::ToAFile, Kind::Dangling, Kind::Loop}) {
            const std::string link = path + suffix;
            // The cache itself behind a link leads to a whole storage file;
            // the others stand beside a whole file.
            const bool atTheFile = *suffix == '\0';
            std::string target = kind == Kind::Dangling ? dir / "nothing" : kind == Kind::Loop ? link : victim;
            if (atTheFile && kind == Kind::ToAFile)
                target = real;
            ::unlink(path.c_str());
            if (!atTheFile)
                MakeSample("whole");
            const std::string sampleBytes = atTheFile ? std::string() : nvltest::ReadFileBytes(path);
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
            for (const Mode mode : {Mode::ReadOnly, Mode::OpenOrCreate, Mode::Create}) {
                SCOPED_TRACE(link + " kind " + std::to_string(int(kind)) + " mode " + std::to_string(int(mode)));
                StorageContainer st;
                try {
                    st.Open(path, mode, TestSettings());
                    FAIL() << "opened";
                } catch (const StorageError& e) {
                    EXPECT_EQ(e.Code(), kStorageIoError);
                    const std::string text = e.what();
                    EXPECT_EQ(text.rfind("Cannot open storage file " + path + ": " + link + " is a symbolic link", 0),
                              0u)
                        << text;
                    EXPECT_EQ(text.find(loopText) != std::string::npos, kind == Kind::Loop) << text;
                }
                EXPECT_FALSE(st.IsOpen());
                char back[4096] = {};
                ASSERT_GT(::readlink(link.c_str(), back, sizeof back - 1), 0) << "the link stays";
                EXPECT_EQ(std::string(back), target);
                EXPECT_FALSE(FileExists(path + ".new"));
                EXPECT_EQ(nvltest::ReadFileBytes(victim), "precious");
                EXPECT_EQ(nvltest::ReadFileBytes(real), realBytes);
                if (!atTheFile) {
                    EXPECT_EQ(nvltest::ReadFileBytes(path), sampleBytes);
                }
            }
            ASSERT_EQ(::unlink(link.c_str()), 0);
            if (!atTheFile) {
                // Without the link the file opens as it was.
                StorageContainer st;
                st.Open(path, Mode::OpenOrCreate, TestSettings());
                EXPECT_EQ(ReadAll(*st.OpenStream("a\\s1", false), 100), "whole");
                st.Commit();
            }
        }
    }
}

// A stream appended to in many small sessions keeps few pieces, and the file
// grows by little more than the bytes added; every session's bytes read back
// in order whatever sizes meet at the pieces' bounds.
TEST_F(StorageTest, SmallAppendsGoIntoTheStreamsLastShortPiece)
{
    auto chunks = [&](const char* stream) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        const std::string sql = std::string("SELECT count(*) FROM chunks WHERE entry=(SELECT id FROM entries WHERE "
                                            "name='") + stream + "')";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(q), SQLITE_ROW);
        const int n = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
        sqlite3_close(db);
        return n;
    };
    // Two streams grow in every session, as a save adds to many: the one
    // whose pieces lie between the other's and the end of the table would
    // split pages in the middle of the table with every piece of its own.
    MakeSample("");
    std::string expected[2] = {"", "x"};
    const char* const names[2] = {"a\\s1", "top"};
    for (int session = 0; session < 300; ++session) {
        StorageContainer st;
        st.Open(path, Mode::OpenOrCreate, TestSettings());
        for (int i = 0; i < 2; ++i) {
            const std::string bytes = Pattern(100, static_cast<unsigned>(session * 2 + i));
            auto s = st.OpenStream(names[i], true);
            s->Write(bytes.data(), bytes.size());
            s->Close();
            expected[i] += bytes;
        }
        st.Commit();
    }
    {
        StorageContainer st;
        st.Open(path, Mode::ReadOnly, TestSettings());
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(ReadAll(*st.OpenStream(names[i], false), 777) == expected[i]) << names[i];
    }
    // 30000 bytes each: one piece taken to just past the bound, then a second one.
    EXPECT_EQ(chunks("s1"), 2);
    EXPECT_EQ(chunks("top"), 2);
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LT(info.st_size, 60000 + 8 * 1024) << "a row and its slack per session would make it far larger";

    // Sizes that meet the bounds of a piece: the bound of taking over, a
    // session that no longer fits into the last piece, one of more than a
    // whole piece, and one that writes nothing.
    const size_t below = StorageContainer::kTakeOverBelow;
    const size_t whole = StorageContainer::kChunkSize;
    const struct {
        const char* what;
        size_t first;
        size_t then;
        int pieces;
    } cases[] = {
        {"fills to the bound", below - 1, 1, 1},
        {"at the bound", below, 1, 2},
        {"does not fit", below - 1, whole - below + 2, 2},
        {"fits exactly", below - 1, whole - below + 1, 1},
        {"more than a piece", 10, whole + 5, 3},
        {"nothing", 10, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSample(Pattern(c.first, 1));
        AppendToS1(Pattern(c.then, 2));
        StorageContainer st;
        st.Open(path, Mode::ReadOnly, TestSettings());
        EXPECT_TRUE(ReadAll(*st.OpenStream("a\\s1", false), 5000) == Pattern(c.first, 1) + Pattern(c.then, 2));
        st.Commit();
        EXPECT_EQ(chunks("s1"), c.pieces);
    }
}

// Bytes added to the last piece are part of the session like any other: a
// rollback to a savepoint or a writer killed before its commit leaves the
// piece as it was. A damaged piece is not taken over (it would get a new,
// matching check sum): the bytes go into a piece of their own and a reader
// still finds the damage.
TEST_F(StorageTest, ThePieceTakenOverIsKeptOnlyWithTheSession)
{
    MakeSample("first");
    {
        StorageContainer st;
        st.Open(path, Mode::OpenOrCreate, TestSettings());
        st.BeginSavepoint();
        auto s = st.OpenStream("a\\s1", true);
        s->Write("-undone", 7);
        s->Close();
        st.RollbackToSavepoint();
        auto t = st.OpenStream("a\\s1", true);
        t->Write("-kept", 5);
        t->Close();
        st.Commit();
    }
    const int code = nvltest::RunInChild([&] {
        StorageContainer st;
        st.Open(path, Mode::OpenOrCreate, TestSettings());
        auto s = st.OpenStream("a\\s1", true);
        // Enough to leave the writer's memory, so the file and its journal
        // are written before the kill.
        const std::string big = Pattern(3 * StorageContainer::kChunkSize, 5);
        s->Write("-lost", 5);
        s->Close();
        auto t = st.CreateStream("filler");
        for (int i = 0; i < 120; ++i)
            t->Write(big.data(), big.size());
        t->Close();
        ::kill(::getpid(), SIGKILL);
        return 0;
    });
    EXPECT_EQ(code, -1);
    {
        StorageContainer st;
        st.Open(path, Mode::ReadOnly, TestSettings());
        EXPECT_EQ(ReadAll(*st.OpenStream("a\\s1", false), 100), "first-kept");
        EXPECT_FALSE(st.Exists("filler"));
    }
    Tamper(path, "UPDATE chunks SET sum=sum+1 WHERE entry=(SELECT id FROM entries WHERE name='s1')");
    {
        StorageContainer st;
        st.Open(path, Mode::OpenOrCreate, TestSettings());
        auto s = st.OpenStream("a\\s1", true);
        s->Write("-more", 5);
        s->Close();
        st.Commit();
    }
    StorageContainer st;
    st.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_EQ(ErrorCode([&] { ReadAll(*st.OpenStream("a\\s1", false), 100); }), kStorageCorrupted);
}

// After a write fails as on a full disk, every later refusal of the doomed
// session repeats what the system said, not only that the session is lost.
TEST_F(StorageTest, RefusalsAfterAFailedWriteRepeatItsCause)
{
    MakeSample("x");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const int code = nvltest::RunInChild(
        [&] {
            StorageContainer st;
            st.Open(path, Mode::OpenOrCreate, TestSettings());
            std::vector<std::string> texts;
            st.BeginSavepoint();
            try {
                // More than the page cache holds, so pages reach the file.
                auto s = st.CreateStream("big");
                const std::string piece = Pattern(StorageContainer::kChunkSize, 1);
                for (int i = 0; i < 400; ++i)
                    s->Write(piece.data(), piece.size());
                s->Close();
                return 1;
            } catch (const StorageError& e) {
                texts.push_back(e.what());
            }
            for (const std::function<void()>& step : std::vector<std::function<void()>>{
                     [&] { st.RollbackToSavepoint(); }, [&] { st.CreateFolder("after"); }, [&] { st.Commit(); }}) {
                try {
                    step();
                } catch (const StorageError& e) {
                    texts.push_back(e.what());
                }
            }
            if (texts.size() < 3)
                return 2;
            for (const std::string& text : texts)
                if (text.find("File too large") == std::string::npos)
                    return 3;
            return 0;
        },
        static_cast<long>(info.st_size) + 8192);
    EXPECT_EQ(code, 0);
    StorageContainer after;
    after.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_FALSE(after.Exists("big"));
    EXPECT_TRUE(after.Exists("top"));
}

TEST_F(StorageTest, ANewFileWhoseLastWritesFailIsNeverPutInPlace)
{
    MakeSample("old");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // A new file small enough that the whole of it reaches the system only
    // as the commit ends; the file may not grow past the old one's size.
    const int code = nvltest::RunInChild(
        [&] {
            StorageContainer st;
            st.Open(path, Mode::Create, TestSettings());
            auto s = st.CreateStream("new");
            const std::string piece = Pattern(static_cast<size_t>(info.st_size) + 8192, 2);
            s->Write(piece.data(), piece.size());
            s->Close();
            try {
                st.Commit();
            } catch (const StorageError& e) {
                return std::string(e.what()).find("File too large") != std::string::npos ? 0 : 2;
            }
            return 1;
        },
        static_cast<long>(info.st_size));
    EXPECT_EQ(code, 0);
    StorageContainer after;
    after.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_FALSE(after.Exists("new"));
    EXPECT_EQ(ReadAll(*after.OpenStream("a\\s1", false), 10), "old");
}

TEST_F(StorageTest, PagesThatLeaveAWritersMemoryAreReadBackAsWritten)
{
    // More than the writer's page cache holds, so that pages go to the file
    // and come back from it while others are written, and a rollback puts
    // old pages back over ones read before: every read sees the last bytes
    // written there, in the session and after it.
    MakeSample("base");
    const size_t streamSize = 2u << 20;
    const int streams = 12;
    StorageContainer st;
    st.Open(path, Mode::OpenOrCreate, TestSettings());
    for (int i = 0; i < streams; ++i) {
        SCOPED_TRACE(i);
        auto s = st.CreateStream("s" + std::to_string(i));
        const std::string data = Pattern(streamSize, static_cast<unsigned>(i));
        s->Write(data.data(), data.size());
        s->Close();
        ASSERT_EQ(ReadAll(*st.OpenStream("s0", false), 65536), Pattern(streamSize, 0));
        if (i > 0) {
            ASSERT_EQ(ReadAll(*st.OpenStream("s" + std::to_string(i - 1), false), 65536),
                      Pattern(streamSize, static_cast<unsigned>(i - 1)));
        }
    }
    st.BeginSavepoint();
    for (int i = 0; i < streams; ++i) {
        auto s = st.OpenStream("s" + std::to_string(i), true);
        const std::string more = Pattern(streamSize / 2, 99);
        s->Write(more.data(), more.size());
        s->Close();
    }
    st.RollbackToSavepoint();
    for (int i = 0; i < streams; ++i)
        ASSERT_EQ(ReadAll(*st.OpenStream("s" + std::to_string(i), false), 65536),
                  Pattern(streamSize, static_cast<unsigned>(i)))
            << i;
    st.Commit();

    st.Open(path, Mode::ReadOnly, TestSettings());
    for (int i = 0; i < streams; ++i)
        ASSERT_EQ(ReadAll(*st.OpenStream("s" + std::to_string(i), false), 65536),
                  Pattern(streamSize, static_cast<unsigned>(i)))
            << i;
    EXPECT_EQ(ReadAll(*st.OpenStream("a\\s1", false), 10), "base");
}

TEST_F(StorageTest, TheFileLayerServesEveryPageAsLastWritten)
{
    // The container's file layer (which it sets up on its first open, as
    // "nvl-gathering") under SQLite itself with a page cache of a few pages:
    // rows grown, shrunk and moved over and over make SQLite write pages out,
    // free and reuse them and read them back, gathered writes and read
    // windows overlapping every way. Every row reads back as last written,
    // in the session and from the file after it.
    MakeSample("x");
    const std::string rawPath = dir / "raw.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(rawPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "nvl-gathering"),
              SQLITE_OK);
    const auto exec = [&](const std::string& sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    };
    exec("PRAGMA page_size=1024; PRAGMA cache_size=8; PRAGMA journal_mode=MEMORY;"
         "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); BEGIN");
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* get = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t(k, v) VALUES(?1, ?2)", -1, &put, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k=?1", -1, &get, nullptr), SQLITE_OK);
    std::vector<std::string> rows(400);
    const auto check = [&](std::size_t k) {
        sqlite3_bind_int64(get, 1, static_cast<sqlite3_int64>(k));
        ASSERT_EQ(sqlite3_step(get), SQLITE_ROW) << k;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(get, 0));
        EXPECT_EQ(std::string(bytes, bytes + sqlite3_column_bytes(get, 0)), rows[k]) << k;
        sqlite3_reset(get);
    };
    unsigned seed = 1;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int step = 0; step < 6000; ++step) {
        const std::size_t k = next() % rows.size();
        rows[k] = Pattern(1 + next() % 6000, static_cast<unsigned>(step));
        sqlite3_bind_int64(put, 1, static_cast<sqlite3_int64>(k));
        sqlite3_bind_blob(put, 2, rows[k].data(), static_cast<int>(rows[k].size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(put), SQLITE_DONE);
        sqlite3_reset(put);
        const std::size_t other = next() % rows.size();
        if (!rows[other].empty())
            check(other);
    }
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (!rows[k].empty())
            check(k);
    sqlite3_finalize(put);
    sqlite3_finalize(get);
    exec("COMMIT");
    sqlite3_close(db);

    ASSERT_EQ(sqlite3_open_v2(rawPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k=?1", -1, &get, nullptr), SQLITE_OK);
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (!rows[k].empty())
            check(k);
    sqlite3_finalize(get);
    sqlite3_stmt* integrity = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &integrity, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(integrity), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(integrity, 0)), "ok");
    sqlite3_finalize(integrity);
    sqlite3_close(db);
}

TEST_F(StorageTest, SavepointRollbackUndoesOnlyWhatFollowedIt)
{
    MakeSample("base");
    StorageContainer st;
    st.Open(path, Mode::OpenOrCreate, TestSettings());
    st.CreateStream("before")->Close();
    st.BeginSavepoint();
    st.CreateStream("inside")->Close();
    auto s = st.OpenStream("a\\s1", true);
    s->Write("+x", 2);
    s->Close();
    st.RollbackToSavepoint();
    EXPECT_FALSE(st.Exists("inside"));
    EXPECT_TRUE(st.Exists("before"));
    EXPECT_EQ(ReadAll(*st.OpenStream("a\\s1", false), 10), "base");
    st.BeginSavepoint();
    st.CreateStream("kept")->Close();
    st.ReleaseSavepoint();
    st.Commit();

    st.Open(path, Mode::ReadOnly, TestSettings());
    EXPECT_TRUE(st.Exists("before"));
    EXPECT_TRUE(st.Exists("kept"));
    EXPECT_FALSE(st.Exists("inside"));
}

TEST_F(StorageTest, WritersExcludeEveryoneReadersShare)
{
    MakeSample("x");
    StorageContainer reader1, reader2;
    reader1.Open(path, Mode::ReadOnly, TestSettings());
    reader2.Open(path, Mode::ReadOnly, TestSettings());
    StorageContainer writer;
    EXPECT_EQ(ErrorCode([&] { writer.Open(path, Mode::OpenOrCreate, TestSettings()); }), kStorageSharingViolation);
    EXPECT_EQ(ErrorCode([&] { writer.Open(path, Mode::Create, TestSettings()); }), kStorageSharingViolation);
    reader1.Commit();
    reader2.Abandon();
    writer.Open(path, Mode::OpenOrCreate, TestSettings());
    StorageContainer other;
    EXPECT_EQ(ErrorCode([&] { other.Open(path, Mode::ReadOnly, TestSettings()); }), kStorageSharingViolation);
    EXPECT_EQ(ErrorCode([&] { other.Open(path, Mode::OpenOrCreate, TestSettings()); }), kStorageSharingViolation);
    writer.Commit();
    other.Open(path, Mode::ReadOnly, TestSettings());
}

} // namespace

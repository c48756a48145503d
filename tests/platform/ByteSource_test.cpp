#include "platform/ByteSource.h"
#include "platform/ZipArchive.h"
#include "../analysis/LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <zlib.h>

using nvltest::TempDir;
using nvltest::WriteFileBytes;

namespace {

// Reads a source to its end in small pieces: the bytes, and whether it
// ended in an error.
std::pair<std::string, bool> Drain(ByteSource& source)
{
    std::string out;
    char buffer[777];
    for (;;) {
        const int64_t n = source.Read(buffer, sizeof buffer);
        if (n < 0)
            return {out, true};
        if (n == 0)
            return {out, false};
        out.append(buffer, static_cast<size_t>(n));
    }
}

std::string Text(size_t size)
{
    std::string text;
    for (size_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i) + " of the source\n";
    return text;
}

} // namespace

TEST(ByteSource, EachKindReadsItsDataAndReportsProgress)
{
    TempDir dir;
    const std::string text = Text(100000);
    ASSERT_TRUE(WriteFileBytes(dir / "p.log", text));
    ASSERT_TRUE(WriteFileBytes(dir / "g.gz", logtest::Gzip(text)));
    ASSERT_TRUE(WriteFileBytes(dir / "b.bz2", logtest::Bzip2(text)));
    // Streams after the last one that are no bzip2 data are ignored, as the
    // bzip2 tool does.
    ASSERT_TRUE(WriteFileBytes(dir / "tail.bz2", logtest::Bzip2(text) + "garbage"));

    struct Case {
        std::unique_ptr<ByteSource> source;
        int64_t endPosition;
    } cases[] = {
        {OpenPlainSource(dir / "p.log"), static_cast<int64_t>(text.size())},
        {OpenGzipSource(dir / "g.gz"), static_cast<int64_t>(logtest::Gzip(text).size())},
        {OpenBzip2Source(dir / "b.bz2"), static_cast<int64_t>(logtest::Bzip2(text).size())},
        {OpenBzip2Source(dir / "tail.bz2"), static_cast<int64_t>(logtest::Bzip2(text).size()) + 7},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.source, nullptr);
        const auto [bytes, failed] = Drain(*c.source);
        EXPECT_FALSE(failed) << c.source->ErrorText();
        EXPECT_EQ(bytes, text);
        EXPECT_EQ(c.source->Position(), c.endPosition);
        EXPECT_EQ(c.source->Read(nullptr, 0) <= 0, true);
        EXPECT_TRUE(c.source->Close());
        EXPECT_TRUE(c.source->Close());  // twice is harmless
    }
    EXPECT_EQ(OpenPlainSource(dir / "none.log"), nullptr);
    EXPECT_EQ(OpenBzip2Source(dir / "none.bz2"), nullptr);

    // A packed file of no byte at all holds no data: it ends, it does not fail.
    ASSERT_TRUE(WriteFileBytes(dir / "empty.gz", ""));
    ASSERT_TRUE(WriteFileBytes(dir / "empty.bz2", ""));
    for (const char* name : {"empty.gz", "empty.bz2"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<ByteSource> source =
            std::string(name).ends_with(".gz") ? OpenGzipSource(dir / name) : OpenBzip2Source(dir / name);
        ASSERT_NE(source, nullptr);
        const auto [bytes, failed] = Drain(*source);
        EXPECT_FALSE(failed) << source->ErrorText();
        EXPECT_EQ(bytes, "");
    }
}

TEST(ByteSource, ZipMemberWithAChecksumErrorFailsItsRead)
{
    TempDir dir;
    const std::string text = Text(5000);
    logtest::WriteZip(dir / "a.zip", {{"dir/", ""}, {"x.log", text}}, true);
    std::string bytes = nvltest::ReadFileBytes(dir / "a.zip");
    bytes[bytes.find("line 7 ")] = 'L';
    ASSERT_TRUE(WriteFileBytes(dir / "bad.zip", bytes));

    auto good = std::make_unique<ZipArchive>();
    ASSERT_TRUE(good->Open(dir / "a.zip"));
    EXPECT_EQ(good->EntryCount(), 2);
    EXPECT_EQ(good->CountFileMembers(), 1);
    EXPECT_EQ(good->FindFileMember(""), 1);
    EXPECT_EQ(good->FindFileMember("X.log"), -1);
    EXPECT_EQ(good->EntrySize(1), static_cast<int64_t>(text.size()));
    ASSERT_TRUE(good->OpenMember(1));
    auto source = MakeZipMemberSource(std::move(good));
    EXPECT_EQ(Drain(*source), std::make_pair(text, false));
    EXPECT_EQ(source->Position(), static_cast<int64_t>(text.size()));
    EXPECT_TRUE(source->Close());

    auto bad = std::make_unique<ZipArchive>();
    ASSERT_TRUE(bad->Open(dir / "bad.zip"));
    ASSERT_TRUE(bad->OpenMember(bad->FindFileMember("x.log")));
    source = MakeZipMemberSource(std::move(bad));
    EXPECT_TRUE(Drain(*source).second);
    EXPECT_FALSE(source->Close());
}

// Damaged gzip data end in an error, but only after the data before the
// damage: zlib's own reading drops what it decoded ahead of it.
TEST(ByteSource, DamagedGzipDataGiveWhatComesBeforeTheDamage)
{
    TempDir dir;
    const std::string text = Text(1500000);
    const std::string gz = logtest::Gzip(text);
    std::string badTrailer = gz;
    badTrailer[badTrailer.size() - 8] ^= 0x5A;  // the CRC-32
    badTrailer[badTrailer.size() - 1] ^= 0x5A;  // the size
    std::string badBlock = gz;
    for (size_t i = gz.size() / 2; i < gz.size() / 2 + 64; ++i)
        badBlock[i] = '\x55';
    const std::string cut = gz.substr(0, gz.size() / 2);
    // Two members: the second one's trailer is damaged.
    const std::string members = logtest::Gzip(text.substr(0, 1000)) + badTrailer;
    const struct {
        const char* name;
        std::string bytes;
        std::string before;  // all the data handed out; empty: a first part of the text
        const char* cause;
    } cases[] = {
        {"trailer.gz", badTrailer, text, "incorrect data check"},
        {"block.gz", badBlock, "", nullptr},
        {"cut.gz", cut, "", "unexpected end of file"},
        {"members.gz", members, text.substr(0, 1000) + text, "incorrect data check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir / c.name, c.bytes));
        std::unique_ptr<ByteSource> source = OpenGzipSource(dir / c.name);
        ASSERT_NE(source, nullptr);
        const auto [bytes, failed] = Drain(*source);
        EXPECT_TRUE(failed);
        if (c.cause) {
            EXPECT_EQ(source->ErrorText(), c.cause);
        }
        if (!c.before.empty()) {
            EXPECT_EQ(bytes.size(), c.before.size());
            EXPECT_TRUE(bytes == c.before);
        } else {
            // Data damaged inside a block may decode to some bytes of
            // garbage before the damage shows; those before it are whole.
            EXPECT_GT(bytes.size(), text.size() / 4);
            EXPECT_TRUE(bytes.compare(0, text.size() / 4, text, 0, text.size() / 4) == 0);
        }
        EXPECT_EQ(source->Read(nullptr, 0), -1);  // stays at the error
        EXPECT_TRUE(source->Close());
    }
}

// A changed byte that clears the mark of a gzip file's last block makes
// zlib decode the trailer as more data and end "unexpected end of file":
// the data up to the size the trailer gives, which have its CRC-32, are
// handed out whole and end there; no byte decoded from the trailer is.
TEST(ByteSource, GzipDataWhoseLastBlockMarkWasChangedEndAtTheirTrailersSize)
{
    TempDir dir;
    const std::string text = Text(3000);
    const std::string gz = logtest::Gzip(text);
    int found = 0;
    for (size_t at = 10; at + 8 < gz.size(); ++at) {
        std::string damaged = gz;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        // How zlib alone reads it: the data it gives before it runs out of
        // input without the stream's end.
        z_stream zs{};
        ASSERT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
        std::string out(text.size() * 4, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(damaged.data());
        zs.avail_in = static_cast<uInt>(damaged.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&zs, Z_FINISH);
        out.resize(out.size() - zs.avail_out);
        inflateEnd(&zs);
        if (rc != Z_BUF_ERROR || zs.avail_in != 0 || out.size() <= text.size() || out.compare(0, text.size(), text) != 0)
            continue;
        ++found;
        SCOPED_TRACE(at);
        ASSERT_TRUE(WriteFileBytes(dir / "g.gz", damaged));
        std::unique_ptr<ByteSource> source = OpenGzipSource(dir / "g.gz");
        ASSERT_NE(source, nullptr);
        const auto [bytes, failed] = Drain(*source);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(bytes == text);
        EXPECT_TRUE(source->Close());
    }
    EXPECT_GT(found, 0);
}

// Data that run out before their end are a cut only when the bytes handed
// out are what was packed: for every changed byte of a small file the
// source gives the whole text, or fails, and fails as cut short only after
// a first part of the text; a file cut at any length fails as cut short
// after a first part of the text.
TEST(ByteSource, GzipDataThatRunOutReadAsCutOnlyWhenTheyAre)
{
    TempDir dir;
    const std::string text = Text(5000);
    const std::string gz = logtest::Gzip(text);
    const auto isFirstPart = [&](const std::string& bytes) {
        return bytes.size() <= text.size() && text.compare(0, bytes.size(), bytes) == 0;
    };
    int damagedAsWhole = 0;
    for (size_t at = 10; at < gz.size(); ++at) {
        for (const int change : {0x01, 0x10, 0x5A, 0xFF}) {
            std::string damaged = gz;
            damaged[at] = static_cast<char>(damaged[at] ^ change);
            ASSERT_TRUE(WriteFileBytes(dir / "g.gz", damaged));
            std::unique_ptr<ByteSource> source = OpenGzipSource(dir / "g.gz");
            ASSERT_NE(source, nullptr);
            const auto [bytes, failed] = Drain(*source);
            SCOPED_TRACE(std::to_string(at) + " ^ " + std::to_string(change) + ": " + source->ErrorText());
            if (!failed) {
                EXPECT_TRUE(bytes == text);
            } else if (source->ErrorText() == "unexpected end of file") {
                EXPECT_TRUE(isFirstPart(bytes));
            } else if (source->ErrorText().rfind("damaged data", 0) == 0) {
                ++damagedAsWhole;
            }
        }
    }
    // The fixture holds changes that make zlib run out of data after
    // garbage, the case this is about.
    EXPECT_GT(damagedAsWhole, 0);
    // (One byte is no gzip header: zlib hands it out as it stands.)
    for (size_t size = 2; size < gz.size(); ++size) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteFileBytes(dir / "g.gz", gz.substr(0, size)));
        std::unique_ptr<ByteSource> source = OpenGzipSource(dir / "g.gz");
        ASSERT_NE(source, nullptr);
        const auto [bytes, failed] = Drain(*source);
        EXPECT_TRUE(failed);
        EXPECT_EQ(source->ErrorText(), "unexpected end of file");
        EXPECT_TRUE(isFirstPart(bytes));
    }
}

// A damaged bzip2 block fails its CRC only after libbzip2 has put out all
// of it: the source hands out the blocks before it and no byte of it, then
// the error. Whole data, several streams and bytes after the last stream
// read back exactly.
TEST(ByteSource, DamagedBzip2DataGiveTheBlocksBeforeTheDamagedOne)
{
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < 350000; ++i)
        text += logtest::NcsaLineAt(i, 1796083200 + int64_t{i} * 61);
    // Lines of long runs of one byte: a block of 100 kB holds some MB of
    // them, more than the source first makes room for.
    std::string runs;
    for (int i = 0; i < 27000; ++i)
        runs += std::string(250, static_cast<char>('a' + i % 26)) + std::to_string(i) + "\n";

    // Packed in blocks of 100 kB, and with a byte changed in the middle of
    // block `index`'s data.
    struct Packed {
        std::string bytes;
        std::vector<size_t> starts;  // of the blocks, in bits
        explicit Packed(const std::string& data)
            : bytes(logtest::Bzip2(data, 1)), starts(logtest::Bzip2BlockStarts(bytes)) {}
        std::string Damaged(size_t index) const
        {
            std::string damaged = bytes;
            damaged[(starts.at(index) + starts.at(index + 1)) / 16] ^= 0x24;
            return damaged;
        }
        // All the blocks before block `index`.
        std::string Before(size_t index) const
        {
            return logtest::Bzip2Decoded(logtest::Bzip2BeforeBlock(bytes, index));
        }
    };
    const Packed packed(text), packedRuns(runs);
    ASSERT_EQ(packed.starts.size(), 4u);
    ASSERT_EQ(packedRuns.starts.size(), 3u);
    const std::string half = text.substr(0, text.size() / 2);
    const std::string first = logtest::Bzip2(half, 1);
    const struct {
        const char* name;
        std::string bytes;
        std::string whole;  // the data packed
        std::string read;   // all the data handed out: the whole, or a first part ending with a block
        const char* cause;  // null: no error
        bool garbled;       // libbzip2 itself puts out garbled bytes before the error
    } cases[] = {
        {"whole.bz2", packed.bytes, text, text, nullptr, false},
        {"streams.bz2", first + logtest::Bzip2(text.substr(half.size()), 1), text, text, nullptr, false},
        {"tail.bz2", packed.bytes + "BZ garbage", text, text, nullptr, false},
        {"runs.bz2", packedRuns.bytes, runs, runs, nullptr, false},
        {"block1.bz2", packed.Damaged(1), text, packed.Before(1), "corrupt bzip2 data", true},
        {"block2.bz2", packed.Damaged(2), text, packed.Before(2), "corrupt bzip2 data", true},
        {"runs1.bz2", packedRuns.Damaged(1), runs, packedRuns.Before(1), "corrupt bzip2 data", true},
        // The second stream's third block is damaged.
        {"stream2.bz2", first + packed.Damaged(2), half + text, half + packed.Before(2), "corrupt bzip2 data",
         false},
        {"cut.bz2", packed.bytes.substr(0, (packed.starts[2] + packed.starts[3]) / 16), text, packed.Before(2),
         "unexpected end of bzip2 data", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.read.size() > 50000 && c.whole.starts_with(c.read));
        if (c.garbled) {
            const std::string decoded = logtest::Bzip2Decoded(c.bytes);
            ASSERT_GT(decoded.size(), c.read.size());
            ASSERT_FALSE(c.whole.starts_with(decoded));
        }
        ASSERT_TRUE(WriteFileBytes(dir / c.name, c.bytes));
        std::unique_ptr<ByteSource> source = OpenBzip2Source(dir / c.name);
        ASSERT_NE(source, nullptr);
        const auto [bytes, failed] = Drain(*source);
        EXPECT_EQ(failed, c.cause != nullptr);
        EXPECT_EQ(source->ErrorText(), c.cause ? c.cause : "");
        EXPECT_EQ(bytes.size(), c.read.size());
        EXPECT_TRUE(bytes == c.read);
        if (!c.cause) {
            EXPECT_EQ(source->Position(), static_cast<int64_t>(c.bytes.size()));
        }
        EXPECT_EQ(source->Read(nullptr, 0), c.cause ? -1 : 0);  // stays where it ended
        EXPECT_TRUE(source->Close());
    }
}

// What a path that is no readable regular file is, as the warnings about
// skipped logs say it: a loop of links is not called a missing file.
TEST(ByteSource, NonRegularFileKindNamesWhatStandsAtThePath)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "plain.log", "x\n"));
    ASSERT_EQ(::mkfifo((dir / "pipe.log").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("plain.log", (dir / "good.log").c_str()), 0);
    ASSERT_EQ(::symlink("gone.log", (dir / "dangling.log").c_str()), 0);
    ASSERT_EQ(::symlink("loop.log", (dir / "loop.log").c_str()), 0);
    ASSERT_EQ(::symlink("pair2.log", (dir / "pair1.log").c_str()), 0);
    ASSERT_EQ(::symlink("pair1.log", (dir / "pair2.log").c_str()), 0);
    const std::string loop = "a symbolic link that cannot be followed (a loop of links, or too many links in a row)";
    const struct {
        const char* name;
        std::string kind;
        bool dangling;
    } cases[] = {
        {"plain.log", "", false},
        {"good.log", "", false},
        {"missing.log", "", false},
        {"pipe.log", "a named pipe (FIFO)", false},
        {"dangling.log", "", true},
        {"loop.log", loop, true},
        {"pair1.log", loop, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NonRegularFileKind(dir / c.name), c.kind);
        EXPECT_EQ(IsDanglingLink(dir / c.name), c.dangling);
    }
    EXPECT_EQ(DescribeOpenFailure(dir / "pair2.log", ELOOP), "It is " + loop + ", not a regular file.");
}

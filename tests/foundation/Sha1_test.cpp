/*
 * Checks SHA-1 from known digests upwards: Sha1Of is compared with fixed hex strings, and then
 * serves as the reference for the Init, Update, Final sequence and for GetFileFingerprint, which
 * hashes the start of a file. The file tests share a fixture holding a temporary folder and the
 * two output variables. A fingerprint call reports both how many bytes it hashed and their digest,
 * so the tests compare the two together.
 */
#include "foundation/Sha1.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

// Byte i is (i * multiplier + offset) mod 256, so 7 and 3 give 3, 10, 17 and so on. With the odd
// multipliers used here neighbouring 64-byte blocks differ, so a skipped or repeated block changes
// the message.
std::string PatternBytes(std::size_t count, unsigned multiplier, unsigned offset)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += char((i * multiplier + offset) & 0xFF);
    return bytes;
}

TEST(Sha1, MatchesStandardTestVectors)
{
    EXPECT_EQ(Sha1ToHex(Sha1Of("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1ToHex(Sha1Of("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1ToHex(Sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes are exactly 15625 blocks of 64, so the padding has to fill a block of its
    // own.
    EXPECT_EQ(Sha1ToHex(Sha1Of(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Messages whose lengths sit at the edges of the padding (one or two final blocks).
TEST(Sha1, PaddingBoundaries)
{
    // Padding adds one marker byte and eight length bytes. 55 + 9 = 64 still fits one block, while
    // 56 + 9 = 65 needs a second; 119 and 120 repeat that step one block later.
    const struct {
        std::size_t length;
        const char* digest;
    } cases[] = {
        {55, "ddf57317ef34bfee3b6df83d359098930eb278bc"}, {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
        {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132"}, {64, "bede92be29c3874e1b54ddc77988d606fc857a8e"},
        {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f"}, {119, "504e27376a6e0f0dba8295b85cb25dc4dfa17d23"},
        {120, "82134b02fb3f702491be9bed581eeab59334acb2"}, {128, "a09133e6730ffe899efb70204cb5646cd5dc24ee"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha1ToHex(Sha1Of(PatternBytes(c.length, 7, 3))), c.digest) << c.length;
}

TEST(Sha1, PiecewiseUpdatesGiveTheSameDigest)
{
    const std::string message = PatternBytes(1000, 31, 5);
    const Sha1Digest whole = Sha1Of(message);
    // 63 and 65 move the cut by one byte against the 64-byte block on each call, 64 stays aligned,
    // and 999 leaves a last piece of a single byte.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 999u}) {
        Sha1Context context;
        Sha1Init(context);
        for (std::size_t at = 0; at < message.size(); at += piece)
            Sha1Update(std::min(piece, message.size() - at), context, message.data() + at);
        // An empty update with a null pointer must be accepted and leave the digest unchanged.
        Sha1Update(0, context, nullptr);
        Sha1Final(context);
        EXPECT_EQ(context.digest, whole) << piece;
        // Everything but the digest is cleared.
        EXPECT_EQ(context.bitCount, 0u);
        for (std::uint32_t word : context.state)
            EXPECT_EQ(word, 0u);
    }
}

class FileFingerprint : public ::testing::Test {
protected:
    nvltest::TempDir dir;
    // Outputs of GetFileFingerprint. The framework builds a new fixture for each test, so no
    // result carries over.
    int count = 0;
    Sha1Digest digest{};
};

TEST_F(FileFingerprint, EmptyFileIsTheEmptyMessage)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "empty.log", ""));
    ASSERT_TRUE(GetFileFingerprint(2048, count, digest, dir / "empty.log", false));
    // Zero with a true result means an empty message; a failed call gives -1 instead.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Sha1ToHex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(FileFingerprint, ShortFileCountsAllItsBytes)
{
    const std::string text = "127.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 2326\n";
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "short.log", text));
    ASSERT_TRUE(GetFileFingerprint(2048, count, digest, dir / "short.log", false));
    EXPECT_EQ(count, int(text.size()));
    EXPECT_EQ(digest, Sha1Of(text));
}

TEST_F(FileFingerprint, TrailingNulBytesCountOnlyWhenKept)
{
    // The values 1 to 90 contain no zero, so the ten bytes added below are the only ones trimming
    // can remove: 100 bytes become 90.
    std::string bytes;
    for (int i = 1; i <= 90; ++i)
        bytes += char(i);
    bytes += std::string(10, '\0');
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "zeros.log", bytes));

    ASSERT_TRUE(GetFileFingerprint(2048, count, digest, dir / "zeros.log", false));
    EXPECT_EQ(count, 90);
    EXPECT_EQ(Sha1ToHex(digest), "d6c716756c1eee1a627a614d410ff07ab46879d2");

    ASSERT_TRUE(GetFileFingerprint(2048, count, digest, dir / "zeros.log", true));
    EXPECT_EQ(count, 100);
    EXPECT_EQ(digest, Sha1Of(bytes));

    // A file of nothing but zeros fingerprints as the empty message.
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "allzero.log", std::string(50, '\0')));
    ASSERT_TRUE(GetFileFingerprint(2048, count, digest, dir / "allzero.log", false));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(digest, Sha1Of(""));
}

TEST_F(FileFingerprint, ReadsAtMostTheAskedCountAndNeverMoreThan2048)
{
    const std::string bytes = PatternBytes(3000, 13, 1);
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "long.log", bytes));
    const struct {
        // 1 << 40 has only zeros in its low 32 bits. Narrowed before being capped it would become
        // 0, which is a refused count.
        std::int64_t asked;
        int expected;
    } cases[] = {{1, 1}, {100, 100}, {2048, 2048}, {5000, 2048}, {std::int64_t(1) << 40, 2048}};
    for (const auto& c : cases) {
        ASSERT_TRUE(GetFileFingerprint(c.asked, count, digest, dir / "long.log", true)) << c.asked;
        EXPECT_EQ(count, c.expected) << c.asked;
        EXPECT_EQ(digest, Sha1Of(std::string_view(bytes).substr(0, std::size_t(c.expected)))) << c.asked;
    }
    ASSERT_TRUE(GetFileFingerprint(2048, count, digest, dir / "long.log", true));
    EXPECT_EQ(Sha1ToHex(digest), "6072a0ce0a4a76dc325a777b8189d1bab93635c0");
}

TEST_F(FileFingerprint, FailuresLeaveNoCountAndAZeroDigest)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "a.log", "abc"));
    const Sha1Digest zero{};
    const struct {
        std::int64_t asked;
        std::string path;
    } cases[] = {{0, dir / "a.log"}, {-5, dir / "a.log"}, {2048, dir / "missing.log"}, {2048, dir.Path()}};
    for (const auto& c : cases) {
        // Junk goes in first, so the -1 and the zero digest must have been written by the failing
        // call itself.
        digest.fill(0xAB);
        count = 7;
        EXPECT_FALSE(GetFileFingerprint(c.asked, count, digest, c.path, false)) << c.path;
        EXPECT_EQ(count, -1);
        EXPECT_EQ(digest, zero);
    }
}

// A source that hands its bytes over in pieces (a pipe here, a network file
// system in practice) still gives the fingerprint of all the bytes asked for.
TEST_F(FileFingerprint, ReadsOnUntilItHasItsBytes)
{
    const std::string path = dir / "fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string bytes = PatternBytes(2048, 5, 9);
    // Opening a pipe blocks until its other end is opened too, so the writer needs its own thread.
    // It sends 1000, 1000 and 48 bytes.
    std::thread writer([&] {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr)
            return;
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {
            std::fwrite(bytes.data() + at, 1, std::min<std::size_t>(1000, bytes.size() - at), out);
            // The flush and the pause make short reads likely; without them the bytes could arrive
            // all at once.
            std::fflush(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::fclose(out);
    });
    // The result is asserted only after the join: an early return with the thread still joinable
    // would end the process.
    const bool ok = GetFileFingerprint(2048, count, digest, path, true);
    writer.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(count, 2048);
    EXPECT_EQ(digest, Sha1Of(bytes));
}

} // namespace

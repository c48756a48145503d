/*
 * Checks the reversible scrambling of stored passwords and the file that holds its key. A password
 * becomes a text of base-19 digit pairs, one pair per byte and one more, and a check sum makes
 * damaged text or text read with a wrong key come back empty in the cases tried here. The key file
 * tests then cover creating, reading, rejecting and replacing the file, including its permissions.
 * Scrambling and unscrambling must be given the same key, so a changed key file makes older texts
 * unreadable.
 */
#include "foundation/Scramble.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The digits are 0 to 9 and A to I, high digit first: 225 is 11 * 19 + 16, written BG, and 255 is
// 13 * 19 + 8, written D8.
TEST(Scramble, Base19Digits)
{
    const struct {
        int value;
        const char* text;
    } cases[] = {{0, "00"}, {18, "0I"}, {19, "10"}, {225, "BG"}, {255, "D8"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ByteToBase19(std::uint8_t(c.value)), c.text);
        EXPECT_EQ(Base19ToByte(c.text), c.value);
    }
    // Other characters are skipped; the value is reduced to 8 bits; only the
    // first two characters count.
    EXPECT_EQ(Base19ToByte("Z5"), 5);
    EXPECT_EQ(Base19ToByte("5Z"), 5);
    // Two digits can reach 18 * 19 + 18 = 360, more than a byte holds, so II reads as 360 - 256 =
    // 104.
    EXPECT_EQ(Base19ToByte("II"), (18 * 19 + 18) & 0xFF);
    EXPECT_EQ(Base19ToByte("1234"), 19 + 2);
    EXPECT_EQ(Base19ToByte("7"), 7);
    EXPECT_EQ(Base19ToByte(""), 0);
}

TEST(Scramble, KnownScrambledForms)
{
    // Fixed results pin down the stored format. A round trip alone would still pass if both
    // directions changed together, but texts saved earlier would no longer be readable.
    EXPECT_EQ(ScramblePassword("a", "q7mv2xk9rd"), "BG46");
    EXPECT_EQ(ScramblePassword("ab", "k"), "A64042");
    EXPECT_EQ(UnscramblePassword("A64042", "k"), "ab");
    EXPECT_EQ(ScramblePassword("", "k"), "");
    EXPECT_EQ(UnscramblePassword("", "k"), "");
    EXPECT_EQ(UnscramblePassword(" \t ", "k"), "");
}

TEST(Scramble, RoundTrips)
{
    // Holds all 256 byte values, so zero bytes, line ends and bytes above 127 have to survive as
    // well.
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    const std::string passwords[] = {
        "x", "abc", "pa ss word", "p\xC3\xA4ssw\xC3\xB6rd", std::string("nul\0inside", 10), everyByte,
        std::string(600, 'z'),   // positions past 255 wrap
    };
    const std::string keys[] = {kDefaultPasswordScrambleKey, "k", "a-much-longer-key-than-usual!"};
    for (const auto& key : keys) {
        for (const auto& password : passwords) {
            const std::string scrambled = ScramblePassword(password, key);
            // An assertion that ends the test, since the checks below make no sense for a text of
            // the wrong length.
            ASSERT_EQ(scrambled.size(), 2 + 2 * password.size());
            EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEFGHI"), std::string::npos);
            EXPECT_EQ(UnscramblePassword(scrambled, key), password) << key;
            // White space around the stored text is ignored, as is left when a line is read from a
            // settings file.
            EXPECT_EQ(UnscramblePassword("  " + scrambled + "\r\n", key), password) << key;
            if (password != everyByte) {
                EXPECT_EQ(scrambled.find(password), std::string::npos);
            }
        }
    }
}

TEST(Scramble, ThreeCharacterPasswordGivesEightCharacters)
{
    const std::string scrambled = ScramblePassword("abc", kDefaultPasswordScrambleKey);
    EXPECT_EQ(scrambled.size(), 8u);
    EXPECT_EQ(UnscramblePassword(scrambled, kDefaultPasswordScrambleKey), "abc");
}

// Changing any one character of the scrambled text to another digit breaks
// the check sum, so the text reads back as empty rather than as a wrong password.
TEST(Scramble, TamperedTextReadsBackEmpty)
{
    const std::string scrambled = ScramblePassword("secret-42", kDefaultPasswordScrambleKey);
    const std::string digits = "0123456789ABCDEFGHI";
    // The nine characters give 20 digits, and each is replaced by the 18 other digits in turn,
    // which makes 360 altered texts.
    for (std::size_t at = 0; at < scrambled.size(); ++at) {
        for (char digit : digits) {
            if (digit == scrambled[at])
                continue;
            std::string tampered = scrambled;
            tampered[at] = digit;
            EXPECT_EQ(UnscramblePassword(tampered, kDefaultPasswordScrambleKey), "") << tampered;
        }
    }
    // A pair more or less shifts every position.
    EXPECT_EQ(UnscramblePassword(scrambled.substr(0, scrambled.size() - 2), kDefaultPasswordScrambleKey), "");
    // Another key does not give the password back.
    EXPECT_NE(UnscramblePassword(scrambled, "otherkey00"), "secret-42");
}

TEST(Scramble, TextsWithoutPairsReadBackEmpty)
{
    // None of these holds two full pairs, the least that a password of one character needs.
    for (const char* text : {"00", "D8", "5", "007", "I"})
        EXPECT_EQ(UnscramblePassword(text, "k"), "") << text;
    // A text of one character is read without going past its end.
    std::unique_ptr<char[]> one(new char[1]{'0'});
    // The view covers a one-byte heap block without a terminating zero, so reading a second digit
    // would leave the block and show up under a memory checker.
    EXPECT_EQ(UnscramblePassword(std::string_view(one.get(), 1), "k"), "");
}

TEST(Scramble, EmptyKeyStillRoundTrips)
{
    // The scrambling functions accept the empty key, although IsValidPasswordScrambleKey refuses
    // it for a key file.
    EXPECT_EQ(UnscramblePassword(ScramblePassword("abc", ""), ""), "abc");
}

TEST(Scramble, ValidKeys)
{
    // A key has 1 to 256 characters; blanks, tabs, zero bytes and non-ASCII bytes are refused. The
    // lengths 256 and 257 test both sides of the limit.
    EXPECT_TRUE(IsValidPasswordScrambleKey(kDefaultPasswordScrambleKey));
    EXPECT_TRUE(IsValidPasswordScrambleKey("K!~#"));
    EXPECT_TRUE(IsValidPasswordScrambleKey(std::string(256, 'k')));
    for (const std::string& key : {std::string(), std::string("with blank"), std::string("tab\t"),
                                  std::string(257, 'k'), std::string("\xC3\xA4"), std::string("a\0b", 3)})
        EXPECT_FALSE(IsValidPasswordScrambleKey(key)) << key;
}

class PasswordKeyFile : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer uses it; members are initialized in the
    // order of their declaration.
    nvltest::TempDir dir;
    std::string path = dir / "PasswordKey.cfg";
    std::string key;
    std::string error;

    static unsigned Mode(const std::string& file)
    {
        struct stat info{};
        // 0xFFFF cannot be mistaken for a real mode, because the mask below leaves at most 07777.
        if (::stat(file.c_str(), &info) != 0)
            return 0xFFFF;
        return info.st_mode & 07777;
    }
};

TEST_F(PasswordKeyFile, MissingFileIsCreatedWithTheDefaultKeyForItsOwnerOnly)
{
    ASSERT_TRUE(LoadOrCreatePasswordScrambleKey(path, key, error)) << error;
    EXPECT_EQ(key, kDefaultPasswordScrambleKey);
    EXPECT_EQ(nvltest::ReadFileBytes(path), std::string(kDefaultPasswordScrambleKey) + "\n");
    EXPECT_EQ(Mode(path), 0600u);

    // The next start reads the same key back.
    key.clear();
    // The key was cleared first, so its value now can come only from this second call, which finds
    // the file in place.
    ASSERT_TRUE(LoadOrCreatePasswordScrambleKey(path, key, error));
    EXPECT_EQ(key, kDefaultPasswordScrambleKey);
}

TEST_F(PasswordKeyFile, KeyOfTheFileIsUsedAndProfilesReadBackWithIt)
{
    // Blanks and the line end around the key are dropped, while a blank inside it makes the file
    // invalid, as the next test shows.
    ASSERT_TRUE(nvltest::WriteFileBytes(path, "  mysecretk1 \r\n"));
    ASSERT_TRUE(LoadOrCreatePasswordScrambleKey(path, key, error)) << error;
    EXPECT_EQ(key, "mysecretk1");
    const std::string stored = ScramblePassword("ftp-pass", key);

    std::string again;
    ASSERT_TRUE(ReadPasswordScrambleKey(path, again, error));
    EXPECT_EQ(UnscramblePassword(stored, again), "ftp-pass");
    // With the built-in key the check sum does not match, so the result is empty and not a wrong
    // password.
    EXPECT_EQ(UnscramblePassword(stored, kDefaultPasswordScrambleKey), "");
}

TEST_F(PasswordKeyFile, InvalidFileIsReportedAndKeptAsItIs)
{
    const std::string contents[] = {"", "  \n", "two words\n", std::string("bin\0ary", 7), std::string(5000, 'k')};
    for (const auto& content : contents) {
        ASSERT_TRUE(nvltest::WriteFileBytes(path, content));
        // A marker value shows that a failed load sets the key to the default instead of leaving
        // the argument as it was.
        key = "unchanged";
        EXPECT_FALSE(LoadOrCreatePasswordScrambleKey(path, key, error));
        EXPECT_EQ(key, kDefaultPasswordScrambleKey);
        EXPECT_EQ(error, "Invalid password key in file " + path);
        // Unlike a missing file, an invalid one is not replaced with the default key.
        EXPECT_EQ(nvltest::ReadFileBytes(path), content);
    }
}

TEST_F(PasswordKeyFile, UnreadableOrUncreatableFileFails)
{
    // A folder where the file should be cannot be read as a key.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(LoadOrCreatePasswordScrambleKey(path, key, error));
    EXPECT_EQ(key, kDefaultPasswordScrambleKey);
    EXPECT_EQ(error, "Cannot read file " + path);

    // The folder itself is missing, and it is not created along with the file. The caller still
    // gets the default key, but with a message about creating instead of reading.
    const std::string inMissingFolder = dir / "NoConfig/PasswordKey.cfg";
    EXPECT_FALSE(LoadOrCreatePasswordScrambleKey(inMissingFolder, key, error));
    EXPECT_EQ(key, kDefaultPasswordScrambleKey);
    EXPECT_EQ(error, "Cannot create file " + inMissingFolder);
}

TEST_F(PasswordKeyFile, WriteReplacesTheFileAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(nvltest::WriteFileBytes(path, "oldkey0001\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(WritePasswordScrambleKey(path, "newkey0002", error)) << error;
    EXPECT_EQ(nvltest::ReadFileBytes(path), "newkey0002\n");
    // The file was set to 0644 above, so 0600 here proves that writing narrows the permissions of
    // an existing file.
    EXPECT_EQ(Mode(path), 0600u);

    // An invalid key is refused and the earlier content stays in place.
    EXPECT_FALSE(WritePasswordScrambleKey(path, "bad key", error));
    EXPECT_EQ(nvltest::ReadFileBytes(path), "newkey0002\n");

    // Names that start with a dot are left out, among them the entries for the folder and its
    // parent, so the key file should be the one entry counted.
    int entries = 0;
    if (DIR* folder = ::opendir(dir.Path().c_str())) {
        while (dirent* entry = ::readdir(folder))
            entries += entry->d_name[0] != '.';
        ::closedir(folder);
    }
    EXPECT_EQ(entries, 1);
}

} // namespace

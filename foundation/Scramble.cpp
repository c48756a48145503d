/*
 * Turns passwords into base-19 text and back with a repeating key, and keeps that key in a small
 * file. Scrambling adds key byte and position to each password byte and puts a check sum in front;
 * unscrambling subtracts them again and compares the sum. On the file side, a key is validated
 * both after reading and before writing, and it reaches its final name only through a finished
 * temporary file. Start-up combines both: read first, create with the default only if the file is
 * missing, and read again if another process was faster.
 */
#include "foundation/Scramble.h"

#include "foundation/TextUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxKeyLength = 256;
// A key file larger than this is not a key file.
constexpr std::size_t kMaxKeyFileSize = 4096;

int Base19Digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'I')
        return c - 'A' + 10;
    return -1;
}

// Key byte of position i; an empty key counts as a key of one NUL byte.
std::uint8_t KeyByte(std::string_view key, std::size_t i)
{
    return key.empty() ? 0 : std::uint8_t(key[i % key.size()]);
}

// Repeats write() until every byte is out, because one call may take only part of the data; a call
// interrupted by a signal is tried again.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= std::size_t(done);
    }
    return true;
}

// Missing is kept apart from Failed because only a missing file may be created with the default
// key.
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadKeyFile(const std::string& path, std::string& key, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open file " + path;
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    std::string content;
    char buffer[1024];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, std::size_t(got));
            // Stops early on an oversized file: content holds at most 4096 bytes before an append
            // of up to 1024, so it never grows beyond 5120.
            if (content.size() > kMaxKeyFileSize)
                break;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed) {
        error = "Cannot read file " + path;
        return ReadResult::Failed;
    }
    const std::string text = TrimCopy(content);
    // The size is tested on the untrimmed content, so a short key followed by thousands of blanks
    // is refused too. The caller's key is assigned only after both tests pass.
    if (content.size() > kMaxKeyFileSize || !IsValidPasswordScrambleKey(text)) {
        error = "Invalid password key in file " + path;
        return ReadResult::Failed;
    }
    key.assign(text);
    return ReadResult::Ok;
}

enum class WriteMode { Replace, CreateOnly };
enum class WriteResult { Ok, Exists, Failed };

WriteResult WriteKeyFile(const std::string& path, std::string_view key, WriteMode mode, std::string& error)
{
    if (!IsValidPasswordScrambleKey(key)) {
        error = "Invalid password key";
        return WriteResult::Failed;
    }
    // mkostemp writes the chosen name into its argument, hence a writable buffer. Placing the file
    // beside the target keeps link() and rename() within one directory.
    std::vector<char> temp(path.begin(), path.end());
    static const char suffix[] = ".tmpXXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);   // with the NUL
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot create file " + path;
        return WriteResult::Failed;
    }
    std::string content(key);
    content += '\n';
    // The && chain stops at the first failure. Flushing comes before the file gets its final name,
    // so that name is not given to data still waiting to be written.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, content.data(), content.size()) &&
              ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when an earlier step failed;
    // its own error counts as a failed write.
    ok = (::close(fd) == 0) && ok;
    WriteResult result = WriteResult::Ok;
    if (ok) {
        if (mode == WriteMode::CreateOnly) {
            // link() fails when the name exists: a key that another process
            // created in the meantime is kept, never replaced.
            if (::link(temp.data(), path.c_str()) != 0) {
                // An existing name is an outcome of its own, not an error: the caller then reads
                // the key that is there.
                if (errno == EEXIST)
                    result = WriteResult::Exists;
                else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
                    // File systems without hard links.
                    struct stat info;
                    if (::lstat(path.c_str(), &info) == 0)
                        result = WriteResult::Exists;
                    else if (::rename(temp.data(), path.c_str()) != 0)
                        result = WriteResult::Failed;
                } else {
                    result = WriteResult::Failed;
                }
            }
        } else if (::rename(temp.data(), path.c_str()) != 0) {
            result = WriteResult::Failed;
        }
    } else {
        result = WriteResult::Failed;
    }
    ::unlink(temp.data());   // gone already after a rename
    if (result == WriteResult::Failed)
        error = "Cannot write file " + path;
    return result;
}

} // namespace

// Two digits reach 19 x 19 = 361 values, enough for a byte: 255 is 13 x 19 + 8 and gives "D8".
std::string ByteToBase19(std::uint8_t value)
{
    static const char digits[] = "0123456789ABCDEFGHI";
    return std::string{digits[value / 19], digits[value % 19]};
}

std::uint8_t Base19ToByte(std::string_view text)
{
    unsigned value = 0;
    for (std::size_t i = 0; i < 2 && i < text.size(); ++i) {
        const int digit = Base19Digit(text[i]);
        if (digit >= 0)
            value = value * 19 + unsigned(digit);
    }
    // Two digits can exceed a byte: "II" is 18 x 19 + 18 = 360, which is reduced to 104.
    return std::uint8_t(value & 0xFF);
}

std::string ScramblePassword(std::string_view password, std::string_view key)
{
    if (password.empty())
        return std::string();
    std::string pairs;
    pairs.reserve(2 * password.size());
    unsigned sum = 0;
    for (std::size_t i = 0; i < password.size(); ++i) {
        // Example with password "a" (97) and key "k" (107): c is 225 and so is the sum, giving
        // "BG"; the pair is (107 + 225) & 0xFF = 76, giving "40". The result is "BG40".
        const unsigned c = (std::uint8_t(password[i]) + 128u) & 0xFF;
        const unsigned position = unsigned(i & 0xFF);
        sum = (sum + c + position) & 0xFF;
        pairs += ByteToBase19(std::uint8_t((KeyByte(key, i) + c + position) & 0xFF));
    }
    return ByteToBase19(std::uint8_t(sum)) + pairs;
}

std::string UnscramblePassword(std::string_view scrambled, std::string_view key)
{
    const std::string text = TrimCopy(scrambled);
    if (text.empty())
        return std::string();
    std::string password;
    // The first pair is the check sum and not a password byte. An odd last character is dropped: 7
    // characters make 3 pairs, so 2 password bytes.
    const std::size_t pairCount = text.size() / 2 >= 1 ? text.size() / 2 - 1 : 0;
    password.reserve(pairCount);
    unsigned sum = 0;
    for (std::size_t i = 0; i < pairCount; ++i) {
        const unsigned d = Base19ToByte(std::string_view(text).substr(2 + 2 * i, 2));
        const unsigned position = unsigned(i & 0xFF);
        // Key byte and position take away at most 255 + 255 = 510, so adding 512 keeps the
        // unsigned value from wrapping. For "BG40" with key "k": (76 + 512 - 107) & 0xFF = 225,
        // and adding 128 gives 97, "a".
        const unsigned c = (d + 512u - KeyByte(key, i) - position) & 0xFF;
        password += char((c + 128u) & 0xFF);
        sum = (sum + c + position) & 0xFF;
    }
    // The sum is built from the decoded values, so it can be compared only after the last pair.
    if (Base19ToByte(text) != sum)
        return std::string();
    return password;
}

bool IsValidPasswordScrambleKey(std::string_view key)
{
    if (key.empty() || key.size() > kMaxKeyLength)
        return false;
    for (char c : key) {
        // Bytes from 0x80 up fail in either case: they are negative where char is signed and above
        // '~' where it is unsigned.
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

bool ReadPasswordScrambleKey(const std::string& path, std::string& key, std::string& error)
{
    return ReadKeyFile(path, key, error) == ReadResult::Ok;
}

bool WritePasswordScrambleKey(const std::string& path, std::string_view key, std::string& error)
{
    return WriteKeyFile(path, key, WriteMode::Replace, error) == WriteResult::Ok;
}

bool LoadOrCreatePasswordScrambleKey(const std::string& path, std::string& key, std::string& error)
{
    // Read into a local string, so key changes only once the outcome is known.
    std::string loaded;
    ReadResult read = ReadKeyFile(path, loaded, error);
    if (read == ReadResult::Missing) {
        switch (WriteKeyFile(path, kDefaultPasswordScrambleKey, WriteMode::CreateOnly, error)) {
        case WriteResult::Ok:
            key = kDefaultPasswordScrambleKey;
            error.clear();
            return true;
        case WriteResult::Exists:
            // Created by another process a moment ago: use its key.
            read = ReadKeyFile(path, loaded, error);
            break;
        // read is still Missing here, so control falls through to the default key and false, with
        // the error text left by the write.
        case WriteResult::Failed:
            break;
        }
    }
    if (read == ReadResult::Ok) {
        key = loaded;
        // Clears the text that the first, failed read left when the second one succeeded.
        error.clear();
        return true;
    }
    key = kDefaultPasswordScrambleKey;
    return false;
}

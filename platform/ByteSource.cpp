#include "platform/ByteSource.h"

#include "platform/ZipArchive.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <bzlib.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

std::atomic<int64_t> g_unpacked{0};

// Counts bytes a packed source hands out.
int64_t Unpacked(int64_t n)
{
    if (n > 0)
        g_unpacked.fetch_add(n, std::memory_order_relaxed);
    return n;
}

int OpenReadOnly(const std::string& path)
{
    return OpenRegularFileForReading(path);
}

ssize_t ReadFd(int fd, char* buffer, size_t size)
{
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t PreadFd(int fd, char* buffer, size_t size, int64_t offset)
{
    ssize_t n;
    do {
        n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

class PlainSource final : public ByteSource {
public:
    explicit PlainSource(int fd) : m_fd(fd)
    {
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~PlainSource() override { Close(); }

    int64_t Read(char* buffer, size_t size) override
    {
        if (m_failed || m_fd < 0)
            return -1;
        const ssize_t n = ReadFd(m_fd, buffer, size);
        if (n < 0) {
            m_failed = true;
            m_error = std::strerror(errno);
            return -1;
        }
        m_position += n;
        return n;
    }
    int64_t Position() const override { return m_position; }
    bool Seek(int64_t offset) override
    {
        if (m_failed || m_fd < 0 || offset < 0 || ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
            return false;
        m_position = offset;
        return true;
    }
    bool Close() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        return true;
    }

private:
    int m_fd;
    int64_t m_position = 0;
    bool m_failed = false;
};

// zlib puts the name of the file before its messages, and for a file opened
// by its descriptor that name is the descriptor ("<fd:5>: "): the caller
// names the file by its path instead.
std::string WithoutHandleName(const char* text)
{
    std::string message = text ? text : "";
    if (message.rfind("<fd:", 0) == 0) {
        const size_t at = message.find(">: ");
        if (at != std::string::npos)
            message.erase(0, at + 3);
    }
    return message;
}

constexpr const char* kBrokenOffData =
    "damaged data: the file ends as a whole gzip file does, but its data break off before their end";

class GzipSource final : public ByteSource {
public:
    // `copy` is a second descriptor of the file, for the data before damage.
    GzipSource(gzFile file, int copy) : m_file(file), m_copy(copy)
    {
        gzbuffer(m_file, 0x40000);
        TakeTrailer();
    }
    ~GzipSource() override { Close(); }

    int64_t Read(char* buffer, size_t size) override
    {
        if (m_salvaging)
            return Unpacked(ReadSalvaged(buffer, size));
        if (m_endAtTrailer)
            return 0;
        if (m_failed || !m_file)
            return -1;
        if (size > 0x40000000)
            size = 0x40000000;
        int n = gzread(m_file, buffer, static_cast<unsigned>(size));
        // Data going on past the size the file's trailer gives, where the
        // data up to it have the trailer's CRC-32: a changed byte cleared the
        // mark of the last block, and what follows is the trailer decoded as
        // data (ending "unexpected end of file"). The data end there, whole.
        if (n > 0 && m_trailerKnown && !m_trailerTried && m_delivered < m_trailerSize &&
            m_delivered + n > m_trailerSize) {
            m_trailerTried = true;
            if (DataUpToTrailerHoldTheirCheck()) {
                n = static_cast<int>(m_trailerSize - m_delivered);
                m_endAtTrailer = true;
            }
        }
        int errnum = Z_OK;
        const char* text = gzerror(m_file, &errnum);
        // zlib keeps "unexpected end of file" (Z_BUF_ERROR) as a soft error and
        // hands out what it decoded; a truncated file is an error all the same.
        if (n < 0 || (n == 0 && errnum != Z_OK)) {
            m_failed = true;
            m_error = (errnum == Z_ERRNO) ? std::strerror(errno) : WithoutHandleName(text);
            if (errnum == Z_BUF_ERROR && EndsAsAWholeFileDoes())
                m_error = kBrokenOffData;
            // Damaged data (a bad block, a trailer whose CRC-32 or size does
            // not fit) make zlib drop all it had decoded ahead, up to twice
            // its buffer: the data are decoded again from the start, and
            // those before the damage are handed out before the error.
            if (errnum == Z_DATA_ERROR && StartSalvage())
                return Unpacked(ReadSalvaged(buffer, size));
            return -1;
        }
        m_delivered += n;
        return Unpacked(n);
    }
    int64_t Position() const override
    {
        if (m_salvaging)
            return m_salvageRead;
        return m_file ? gzoffset(m_file) : 0;
    }
    bool Close() override
    {
        if (m_file) {
            gzclose(m_file);
            m_file = nullptr;
        }
        if (m_salvaging) {
            inflateEnd(&m_stream);
            m_salvaging = false;
            m_salvageEnded = true;
        }
        if (m_copy >= 0) {
            ::close(m_copy);
            m_copy = -1;
        }
        return true;
    }

private:
    // The CRC-32 and size (modulo 2^32) of the data that a gzip file's last
    // eight bytes give.
    void TakeTrailer()
    {
        struct stat st {};
        unsigned char bytes[8];
        if (m_copy < 0 || ::fstat(m_copy, &st) != 0 || st.st_size < 26 ||
            PreadFd(m_copy, reinterpret_cast<char*>(bytes), sizeof bytes, st.st_size - 8) != 8)
            return;
        const auto le32 = [](const unsigned char* b) {
            return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
                   static_cast<uint32_t>(b[3]) << 24;
        };
        m_trailerCrc = le32(bytes);
        m_trailerSize = le32(bytes + 4);
        m_trailerKnown = true;
    }
    // Data that run out before their end are those of a file cut short, or
    // of one whose changed byte made the rest decode as something else that
    // never ends (only a change near the end gets that far without an
    // error). A cut file's last eight bytes are packed data, whose size
    // field is any number; a damaged file keeps its trailer, whose size lies
    // near what was decoded: the garbage decoded from the bytes after the
    // change is about as long as the data they held. Within that window a
    // cut file is taken for a damaged one about once in 2 000 cuts at most
    // (once in 30 000 for a small one); its lines then wait until it reads
    // whole, where a damaged one read as cut would hand out garbled lines.
    bool EndsAsAWholeFileDoes() const
    {
        if (!m_trailerKnown)
            return false;
        const auto decoded = static_cast<uint32_t>(m_delivered);
        const auto off = static_cast<int32_t>(decoded - static_cast<uint32_t>(m_trailerSize));
        const int64_t window = std::min<int64_t>(m_delivered / 2 + 0x10000, 0x100000);
        return std::abs(static_cast<int64_t>(off)) <= window;
    }
    // Decodes the file again from its start, as far as the trailer's size,
    // and compares the CRC-32 of those data with the trailer's. Only a file
    // whose data run past that size gets here (a damaged last block; else
    // several members, or data beyond 4 GB, whose CRC does not fit).
    bool DataUpToTrailerHoldTheirCheck()
    {
        z_stream stream{};
        if (inflateInit2(&stream, 15 + 16) != Z_OK)
            return false;
        std::vector<char> in(0x10000), out(0x10000);
        int64_t read = 0, left = m_trailerSize;
        uLong crc = crc32(0L, Z_NULL, 0);
        bool ok = true;
        while (ok && left > 0) {
            if (stream.avail_in == 0) {
                const ssize_t n = PreadFd(m_copy, in.data(), in.size(), read);
                if (n <= 0)
                    break;
                read += n;
                stream.next_in = reinterpret_cast<Bytef*>(in.data());
                stream.avail_in = static_cast<uInt>(n);
            }
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&stream, Z_NO_FLUSH);
            const auto produced = static_cast<int64_t>(out.size() - stream.avail_out);
            const auto taken = std::min(produced, left);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(taken));
            left -= taken;
            ok = rc == Z_OK || (rc == Z_BUF_ERROR && stream.avail_in == 0);
        }
        inflateEnd(&stream);
        return left == 0 && crc == m_trailerCrc;
    }
    bool StartSalvage()
    {
        if (m_copy < 0)
            return false;
        std::memset(&m_stream, 0, sizeof m_stream);
        if (inflateInit2(&m_stream, 15 + 16) != Z_OK)
            return false;
        m_in.resize(0x10000);
        m_salvaging = true;
        m_skip = m_delivered;
        return true;
    }
    // The data of the file decoded again, without the bytes handed out
    // before; -1 (with the first error's text) once the damage is reached.
    int64_t ReadSalvaged(char* buffer, size_t size)
    {
        while (!m_salvageEnded) {
            if (m_stream.avail_in == 0) {
                const ssize_t n = PreadFd(m_copy, m_in.data(), m_in.size(), m_salvageRead);
                if (n <= 0) {
                    m_salvageEnded = true;
                    break;
                }
                m_salvageRead += n;
                m_stream.next_in = reinterpret_cast<Bytef*>(m_in.data());
                m_stream.avail_in = static_cast<uInt>(n);
            }
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = static_cast<uInt>(std::min<size_t>(size, 0x40000000));
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            size_t produced = std::min<size_t>(size, 0x40000000) - m_stream.avail_out;
            if (rc == Z_STREAM_END) {
                // Another member may follow, as gzip writes them.
                if (inflateReset(&m_stream) != Z_OK)
                    m_salvageEnded = true;
            } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && m_stream.avail_in == 0)) {
                m_salvageEnded = true;
            }
            if (m_skip > 0) {
                const auto dropped = static_cast<size_t>(std::min<int64_t>(m_skip, static_cast<int64_t>(produced)));
                std::memmove(buffer, buffer + dropped, produced - dropped);
                produced -= dropped;
                m_skip -= static_cast<int64_t>(dropped);
            }
            if (produced > 0)
                return static_cast<int64_t>(produced);
        }
        return -1;
    }

    gzFile m_file;
    int m_copy;
    bool m_failed = false;
    int64_t m_delivered = 0;  // bytes handed out by zlib's reading
    bool m_trailerKnown = false;
    bool m_trailerTried = false;
    bool m_endAtTrailer = false;
    uint32_t m_trailerCrc = 0;
    int64_t m_trailerSize = 0;
    // Decoding again after damage.
    bool m_salvaging = false;
    bool m_salvageEnded = false;
    z_stream m_stream{};
    std::vector<char> m_in;
    int64_t m_salvageRead = 0;
    int64_t m_skip = 0;
};

// The patterns that open a bzip2 block and end a stream, 48 bits each. The
// compressed data are a string of bits (each byte's highest bit first), so
// a pattern may begin at any bit of a byte.
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr uint64_t kMagicMask = 0xFFFFFFFFFFFF;

// For each value of the last but one byte read, where a pattern could end
// in the last byte: bit j (block pattern) or 8 + j (end of stream) when a
// pattern whose last bit lies j bits before the last byte's end holds that
// value there. A pattern ending in the last byte always covers the one
// before it whole, so only about one byte in 16 needs a closer look.
struct MagicFilter {
    uint16_t shifts[256] = {};
    constexpr MagicFilter()
    {
        for (unsigned j = 0; j < 8; ++j) {
            shifts[((kBlockMagic << j) >> 8) & 0xFF] |= static_cast<uint16_t>(1u << j);
            shifts[((kEndMagic << j) >> 8) & 0xFF] |= static_cast<uint16_t>(1u << (8 + j));
        }
    }
};
constexpr MagicFilter kMagicFilter;

// bzip2 data decoded, handed out only once their check passed. libbzip2
// checks a block's CRC only after it has put out the whole block, so the
// bytes of a damaged block would reach the reader as lines before the
// error. They are decoded into a buffer instead, and handed out once the
// decoder waits for input: it reads nothing while it puts out a block and
// goes on reading only after the block's CRC passed, and it puts out
// nothing of a block before it has read all of it. So when it waits for
// input, every block it put out passed its check.
// Each piece of input it is given ends with the last byte of the next
// pattern that opens a block or ends a stream: between two waits it puts
// out one block at most. The buffer holds about one block: up to 900 kB of
// most data, up to some 46 MB of long runs of one byte. A pattern found in
// a block's data by chance only makes a piece shorter.
class Bzip2Source final : public ByteSource {
public:
    explicit Bzip2Source(int fd) : m_fd(fd), m_in(kInSize)
    {
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~Bzip2Source() override { Close(); }

    int64_t Read(char* buffer, size_t size) override
    {
        if (m_fd < 0)
            return -1;
        // Checked bytes before an error are handed out before it.
        while (m_handed == m_checked) {
            if (m_failed)
                return -1;
            if (m_ended)
                return 0;
            Decode();
        }
        const size_t n = std::min<uint64_t>(size, m_checked - m_handed);
        for (size_t done = 0; done < n;) {
            const size_t at = static_cast<size_t>(m_handed - m_base);
            const size_t piece = std::min(n - done, kChunkSize - at);
            std::memcpy(buffer + done, m_chunks.front().get() + at, piece);
            done += piece;
            m_handed += piece;
            if (at + piece == kChunkSize) {
                m_spare.push_back(std::move(m_chunks.front()));
                m_chunks.pop_front();
                m_base += kChunkSize;
            }
        }
        return Unpacked(static_cast<int64_t>(n));
    }
    int64_t Position() const override { return m_position; }
    bool Close() override
    {
        if (m_streamOpen) {
            BZ2_bzDecompressEnd(&m_stream);
            m_streamOpen = false;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_chunks.clear();
        m_spare.clear();
        return true;
    }

private:
    static constexpr size_t kInSize = 0x40000;
    static constexpr size_t kChunkSize = 0x40000;

    void Fail(const char* text)
    {
        m_failed = true;
        m_error = text;
    }
    // Decodes until there are checked bytes to hand out, the data end or an
    // error is met.
    void Decode()
    {
        while (m_handed == m_checked && !m_failed && !m_ended) {
            // Once the room for output ran out the decoder is asked again,
            // without new input, whether it was putting out a block or
            // waits for input.
            if (!m_roomRanOut) {
                if (m_inPos == m_inEnd && !Refill())
                    return;
                if (!m_streamOpen) {
                    if (m_inPos == m_inEnd) {
                        // No further stream: the regular end. A file of no
                        // byte at all is an empty log, as a gzip file of
                        // none is.
                        m_ended = true;
                        return;
                    }
                    std::memset(&m_stream, 0, sizeof m_stream);
                    if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
                        return Fail("out of memory");
                    m_streamOpen = true;
                }
                if (m_inPos == m_inEnd)
                    return Fail("unexpected end of bzip2 data");
            }
            Step();
        }
    }
    // Gives the decoder the input up to the next pattern's last byte, or
    // all there is, and room for its output.
    void Step()
    {
        const int64_t at = m_inOffset + static_cast<int64_t>(m_inPos);
        while (!m_stops.empty() && m_stops.front() < at)
            m_stops.pop_front();
        size_t limit = m_inEnd;
        if (!m_stops.empty() && m_stops.front() < m_inOffset + static_cast<int64_t>(m_inEnd))
            limit = static_cast<size_t>(m_stops.front() - m_inOffset) + 1;
        const size_t used = static_cast<size_t>(m_decoded - m_base);
        if (used == m_chunks.size() * kChunkSize) {
            if (m_spare.empty()) {
                m_chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
            } else {
                m_chunks.push_back(std::move(m_spare.back()));
                m_spare.pop_back();
            }
        }
        char* const room = m_chunks.back().get() + used % kChunkSize;
        m_stream.next_in = m_in.data() + m_inPos;
        m_stream.avail_in = static_cast<unsigned>(limit - m_inPos);
        m_stream.next_out = room;
        m_stream.avail_out = static_cast<unsigned>(kChunkSize - used % kChunkSize);
        const int rc = BZ2_bzDecompress(&m_stream);
        m_inPos = static_cast<size_t>(m_stream.next_in - m_in.data());
        m_decoded += static_cast<uint64_t>(m_stream.next_out - room);
        m_roomRanOut = rc == BZ_OK && m_stream.avail_out == 0;
        switch (rc) {
        case BZ_OK:
            // It returns with room left for output only when it waits for
            // input (it stops putting out a block only when the room is
            // full): all it put out has passed its check.
            if (!m_roomRanOut && m_stream.avail_in == 0)
                m_checked = m_decoded;
            return;
        case BZ_STREAM_END:
            // The stream's blocks and its combined CRC passed. Several
            // streams may follow one another (parallel compressors write
            // them); what is left of the input goes to the next.
            m_checked = m_decoded;
            BZ2_bzDecompressEnd(&m_stream);
            m_streamOpen = false;
            m_anyStream = true;
            return;
        case BZ_DATA_ERROR_MAGIC:
            if (m_anyStream) {
                // Bytes after the last stream that are no stream are
                // ignored, as the bzip2 tool does.
                BZ2_bzDecompressEnd(&m_stream);
                m_streamOpen = false;
                m_ended = true;
                return;
            }
            return Fail("corrupt bzip2 data");
        case BZ_MEM_ERROR:
            return Fail("out of memory");
        default:
            // What the damaged block put out is not checked: it is dropped.
            return Fail("corrupt bzip2 data");
        }
    }
    // Reads the next piece of the file once all input was used, noting
    // where each pattern in it ends. False on a read error.
    bool Refill()
    {
        m_inOffset += static_cast<int64_t>(m_inEnd);
        m_inPos = m_inEnd = 0;
        const ssize_t n = ReadFd(m_fd, m_in.data(), m_in.size());
        if (n < 0) {
            Fail(std::strerror(errno));
            return false;
        }
        m_position += n;
        m_inEnd = static_cast<size_t>(n);
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_in.data());
        uint64_t bits = m_bits;
        for (size_t i = 0; i < m_inEnd; ++i) {
            bits = (bits << 8) | bytes[i];
            for (unsigned shifts = kMagicFilter.shifts[(bits >> 8) & 0xFF]; shifts; shifts &= shifts - 1) {
                const auto shift = static_cast<unsigned>(std::countr_zero(shifts));
                if (((bits >> (shift & 7)) & kMagicMask) == (shift < 8 ? kBlockMagic : kEndMagic)) {
                    m_stops.push_back(m_inOffset + static_cast<int64_t>(i));
                    break;
                }
            }
        }
        m_bits = bits;
        return true;
    }

    int m_fd;
    // The compressed input read from the file: m_inOffset is the file
    // offset of its first byte, m_inPos the decoder's next byte.
    std::vector<char> m_in;
    size_t m_inPos = 0;
    size_t m_inEnd = 0;
    int64_t m_inOffset = 0;
    // The last 64 bits read, kept from one piece of the file to the next.
    uint64_t m_bits = 0;
    // File offsets of the last bytes of the patterns the decoder has not
    // reached, in order.
    std::deque<int64_t> m_stops;
    // The decoded bytes, in chunks (the first begins with byte m_base of
    // the data), counted from the data's start: handed out up to m_handed,
    // checked up to m_checked, decoded up to m_decoded. Chunks handed out
    // are kept for reuse: a file whose blocks need many keeps needing them.
    std::deque<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::unique_ptr<char[]>> m_spare;
    uint64_t m_base = 0;
    uint64_t m_handed = 0;
    uint64_t m_checked = 0;
    uint64_t m_decoded = 0;
    bz_stream m_stream{};
    bool m_streamOpen = false;
    bool m_roomRanOut = false;
    bool m_anyStream = false;
    bool m_ended = false;
    bool m_failed = false;
    int64_t m_position = 0;
};

class ZipMemberSource final : public ByteSource {
public:
    explicit ZipMemberSource(std::shared_ptr<ZipArchive> archive) : m_archive(std::move(archive)) {}
    ~ZipMemberSource() override { Close(); }

    int64_t Read(char* buffer, size_t size) override
    {
        if (m_failed || !m_archive)
            return -1;
        const int64_t n = m_archive->ReadMember(buffer, size);
        if (n < 0) {
            m_failed = true;
            m_error = m_archive->LastError();
        }
        return Unpacked(n);
    }
    int64_t Position() const override { return m_archive ? m_archive->MemberBytesRead() : m_position; }
    bool Close() override
    {
        if (!m_archive)
            return !m_crcError;
        m_position = m_archive->MemberBytesRead();
        m_crcError = !m_archive->CloseMember();
        if (m_archive.use_count() == 1)
            m_archive->Close();
        m_archive.reset();
        return !m_crcError;
    }

private:
    std::shared_ptr<ZipArchive> m_archive;
    bool m_failed = false;
    bool m_crcError = false;
    int64_t m_position = 0;
};

} // namespace

bool IsRegularFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string NonRegularFileKind(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // A link that leads round in a loop is there, but "does not exist"
        // would send the user looking for a file rather than at the link.
        const bool loop = errno == ELOOP;
        if (loop && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return "a symbolic link that cannot be followed (a loop of links, or too many links in a row)";
        return {};
    }
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISFIFO(st.st_mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(st.st_mode))
        return "a character device";
    if (S_ISBLK(st.st_mode))
        return "a block device";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISDIR(st.st_mode))
        return "a folder";
    return "a special file";
}

bool IsDanglingLink(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ELOOP || errno == ENOTDIR);
}

std::string DescribeOpenFailure(const std::string& path, int error)
{
    const std::string kind = NonRegularFileKind(path);
    if (!kind.empty())
        return "It is " + kind + ", not a regular file.";
    return std::string(std::strerror(error)) + ".";
}

int OpenRegularFileForReading(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::unique_ptr<ByteSource> OpenPlainSource(const std::string& path)
{
    const int fd = OpenReadOnly(path);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PlainSource>(fd);
}

std::unique_ptr<ByteSource> OpenGzipSource(const std::string& path)
{
    const int fd = OpenReadOnly(path);
    if (fd < 0)
        return nullptr;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        if (copy >= 0)
            ::close(copy);
        return nullptr;
    }
    return std::make_unique<GzipSource>(file, copy);
}

std::unique_ptr<ByteSource> OpenBzip2Source(const std::string& path)
{
    const int fd = OpenReadOnly(path);
    if (fd < 0)
        return nullptr;
    return std::make_unique<Bzip2Source>(fd);
}

std::unique_ptr<ByteSource> MakeZipMemberSource(std::shared_ptr<ZipArchive> archive)
{
    return std::make_unique<ZipMemberSource>(std::move(archive));
}

int64_t UnpackedByteCount()
{
    return g_unpacked.load(std::memory_order_relaxed);
}

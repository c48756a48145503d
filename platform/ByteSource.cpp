#include "platform/ByteSource.h"

#include "platform/ZipArchive.h"

#include <algorithm>
#include <bzlib.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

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

class GzipSource final : public ByteSource {
public:
    // `copy` is a second descriptor of the file, for the data before damage.
    GzipSource(gzFile file, int copy) : m_file(file), m_copy(copy) { gzbuffer(m_file, 0x40000); }
    ~GzipSource() override { Close(); }

    int64_t Read(char* buffer, size_t size) override
    {
        if (m_salvaging)
            return ReadSalvaged(buffer, size);
        if (m_failed || !m_file)
            return -1;
        if (size > 0x40000000)
            size = 0x40000000;
        const int n = gzread(m_file, buffer, static_cast<unsigned>(size));
        int errnum = Z_OK;
        const char* text = gzerror(m_file, &errnum);
        // zlib keeps "unexpected end of file" (Z_BUF_ERROR) as a soft error and
        // hands out what it decoded; a truncated file is an error all the same.
        if (n < 0 || (n == 0 && errnum != Z_OK)) {
            m_failed = true;
            m_error = (errnum == Z_ERRNO) ? std::strerror(errno) : WithoutHandleName(text);
            // Damaged data (a bad block, a trailer whose CRC-32 or size does
            // not fit) make zlib drop all it had decoded ahead, up to twice
            // its buffer: the data are decoded again from the start, and
            // those before the damage are handed out before the error.
            if (errnum == Z_DATA_ERROR && StartSalvage())
                return ReadSalvaged(buffer, size);
            return -1;
        }
        m_delivered += n;
        return n;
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
                ssize_t n;
                do {
                    n = ::pread(m_copy, m_in.data(), m_in.size(), static_cast<off_t>(m_salvageRead));
                } while (n < 0 && errno == EINTR);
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
    // Decoding again after damage.
    bool m_salvaging = false;
    bool m_salvageEnded = false;
    z_stream m_stream{};
    std::vector<char> m_in;
    int64_t m_salvageRead = 0;
    int64_t m_skip = 0;
};

class Bzip2Source final : public ByteSource {
public:
    explicit Bzip2Source(int fd) : m_fd(fd), m_in(0x40000)
    {
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~Bzip2Source() override { Close(); }

    int64_t Read(char* buffer, size_t size) override
    {
        if (m_failed || m_fd < 0)
            return -1;
        if (m_ended)
            return 0;
        if (size > 0x40000000)
            size = 0x40000000;
        size_t produced = 0;
        while (produced == 0) {
            if (!m_streamOpen) {
                if (!Fill())
                    return -1;
                if (m_pendingSize == 0) {
                    // No further stream: the regular end. A file of no byte
                    // at all is an empty log, as a gzip file of none is.
                    m_ended = true;
                    return 0;
                }
                std::memset(&m_stream, 0, sizeof m_stream);
                m_stream.next_in = m_pending;
                m_stream.avail_in = m_pendingSize;
                if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
                    return Fail("out of memory");
                m_streamOpen = true;
            }
            if (m_stream.avail_in == 0) {
                if (!Fill())
                    return -1;
                if (m_stream.avail_in == 0)
                    return Fail("unexpected end of bzip2 data");
            }
            m_stream.next_out = buffer + produced;
            m_stream.avail_out = static_cast<unsigned>(size - produced);
            const int rc = BZ2_bzDecompress(&m_stream);
            produced = size - m_stream.avail_out;
            if (rc == BZ_STREAM_END) {
                // Several streams may follow one another (parallel
                // compressors write them); keep what is left for the next.
                m_pending = m_stream.next_in;
                m_pendingSize = m_stream.avail_in;
                BZ2_bzDecompressEnd(&m_stream);
                m_streamOpen = false;
                m_anyStream = true;
            } else if (rc == BZ_DATA_ERROR_MAGIC && m_anyStream && produced == 0) {
                // Bytes after the last stream that are no stream are ignored,
                // as the bzip2 tool does.
                BZ2_bzDecompressEnd(&m_stream);
                m_streamOpen = false;
                m_ended = true;
                return 0;
            } else if (rc != BZ_OK) {
                return Fail("corrupt bzip2 data");
            }
        }
        return static_cast<int64_t>(produced);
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
        return true;
    }

private:
    int64_t Fail(const char* text)
    {
        m_failed = true;
        m_error = text;
        return -1;
    }
    // Makes input available: refills the buffer when every byte was used.
    bool Fill()
    {
        unsigned* avail = m_streamOpen ? &m_stream.avail_in : &m_pendingSize;
        if (*avail > 0)
            return true;
        const ssize_t n = ReadFd(m_fd, m_in.data(), m_in.size());
        if (n < 0) {
            Fail(std::strerror(errno));
            return false;
        }
        m_position += n;
        if (m_streamOpen) {
            m_stream.next_in = m_in.data();
            m_stream.avail_in = static_cast<unsigned>(n);
        } else {
            m_pending = m_in.data();
            m_pendingSize = static_cast<unsigned>(n);
        }
        return true;
    }

    int m_fd;
    std::vector<char> m_in;
    bz_stream m_stream{};
    char* m_pending = nullptr;
    unsigned m_pendingSize = 0;
    bool m_streamOpen = false;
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
        return n;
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

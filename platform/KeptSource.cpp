#include "platform/KeptSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::atomic<int64_t> g_memoryBound{int64_t{32} << 20};
// The memory of all kept data's blocks: those in use and those pooled.
std::atomic<int64_t> g_inMemory{0};

constexpr size_t kBlockSize = size_t{1} << 20;
using Block = std::unique_ptr<char[]>;

// Blocks that no kept data hold any more, for the next data: memory asked
// of the system anew costs a fault for each page, more than the bytes
// copied into it (many times more on some virtual machines), and the
// packed logs of a run are kept one after the other.
std::mutex g_poolLock;
std::vector<Block> g_pool;

// A block from the pool, or a new one when the bound leaves room for it;
// null when it does not.
Block TakeBlock()
{
    {
        std::lock_guard<std::mutex> lock(g_poolLock);
        if (!g_pool.empty()) {
            Block block = std::move(g_pool.back());
            g_pool.pop_back();
            return block;
        }
    }
    const auto size = static_cast<int64_t>(kBlockSize);
    if (g_inMemory.fetch_add(size) + size > g_memoryBound.load()) {
        g_inMemory.fetch_sub(size);
        return nullptr;
    }
    return std::make_unique_for_overwrite<char[]>(kBlockSize);
}

void GiveBackBlocks(std::vector<Block>& blocks)
{
    std::lock_guard<std::mutex> lock(g_poolLock);
    for (Block& block : blocks) {
        // Within a bound made smaller since, the block is freed.
        if (g_inMemory.load() > g_memoryBound.load()) {
            g_inMemory.fetch_sub(static_cast<int64_t>(kBlockSize));
            block.reset();
        } else {
            g_pool.push_back(std::move(block));
        }
    }
    blocks.clear();
}

// A file of no name in the system's temp folder, read and written: made
// without a name where the file system can, else under a new name (never a
// file or link found there) removed at once. -1 when none can be made.
int MakeNamelessFile()
{
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty())
        return -1;
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return fd;
    std::string name = folder + "/kept-data.XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::unlink(name.c_str());
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

class KeptBytes {
public:
    KeptBytes() = default;
    ~KeptBytes() { Drop(); }
    KeptBytes(const KeptBytes&) = delete;
    KeptBytes& operator=(const KeptBytes&) = delete;

    // False once the bytes cannot be kept: all of them are dropped then.
    bool Append(const char* data, size_t size)
    {
        if (m_fd < 0) {
            while (m_blocks.size() * kBlockSize < static_cast<size_t>(m_size) + size) {
                Block block = TakeBlock();
                if (!block)
                    break;
                m_blocks.push_back(std::move(block));
            }
            if (m_blocks.size() * kBlockSize >= static_cast<size_t>(m_size) + size) {
                for (size_t done = 0; done < size;) {
                    const auto at = static_cast<size_t>(m_size) + done;
                    const size_t piece = std::min(size - done, kBlockSize - at % kBlockSize);
                    std::memcpy(m_blocks[at / kBlockSize].get() + at % kBlockSize, data + done, piece);
                    done += piece;
                }
                m_size += static_cast<int64_t>(size);
                return true;
            }
            if (!Spill()) {
                Drop();
                return false;
            }
        }
        if (!WriteAll(m_fd, data, size)) {
            Drop();
            return false;
        }
        m_size += static_cast<int64_t>(size);
        return true;
    }

    // Up to `size` bytes from `offset`: their count, 0 past the end, -1 (with
    // errno) when the file cannot be read.
    int64_t ReadAt(int64_t offset, char* buffer, size_t size) const
    {
        if (offset >= m_size)
            return 0;
        size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), m_size - offset));
        if (m_fd < 0) {
            for (size_t done = 0; done < size;) {
                const auto at = static_cast<size_t>(offset) + done;
                const size_t piece = std::min(size - done, kBlockSize - at % kBlockSize);
                std::memcpy(buffer + done, m_blocks[at / kBlockSize].get() + at % kBlockSize, piece);
                done += piece;
            }
            return static_cast<int64_t>(size);
        }
        ssize_t n;
        do {
            n = ::pread(m_fd, buffer, size, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n == 0) {
            // Shorter than what was written to it.
            errno = EIO;
            return -1;
        }
        return n;
    }

    int64_t Size() const { return m_size; }

    // Where the reading stood after `dataEnd` bytes.
    struct Mark {
        int64_t dataEnd;
        int64_t position;
    };
    std::vector<Mark> marks;
    // How the data ended, and the Close after.
    bool endedInError = false;
    std::string endError;
    int64_t endPosition = 0;
    bool closeOk = true;

private:
    // Moves the bytes held in memory into a file of no name.
    bool Spill()
    {
        m_fd = MakeNamelessFile();
        if (m_fd < 0)
            return false;
        const auto size = static_cast<size_t>(m_size);
        for (size_t done = 0; done < size; done += kBlockSize)
            if (!WriteAll(m_fd, m_blocks[done / kBlockSize].get(), std::min(size - done, kBlockSize)))
                return false;
        ReleaseMemory();
        return true;
    }
    void ReleaseMemory() { GiveBackBlocks(m_blocks); }
    void Drop()
    {
        ReleaseMemory();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_size = 0;
    }

    std::vector<Block> m_blocks;
    int m_fd = -1;
    int64_t m_size = 0;
};

KeepingSource::KeepingSource(std::unique_ptr<ByteSource> inner)
    : m_inner(std::move(inner)), m_kept(std::make_shared<KeptBytes>())
{
}

KeepingSource::~KeepingSource()
{
    Close();
}

int64_t KeepingSource::Read(char* buffer, size_t size)
{
    if (!m_inner)
        return -1;
    const int64_t n = m_inner->Read(buffer, size);
    if (n < 0)
        m_error = m_inner->ErrorText();
    if (!m_kept || m_ended)
        return n;
    if (n > 0) {
        if (m_kept->Append(buffer, static_cast<size_t>(n)))
            m_kept->marks.push_back({m_kept->Size(), m_inner->Position()});
        else
            m_kept.reset();
    } else {
        m_ended = true;
        m_kept->endedInError = n < 0;
        m_kept->endError = m_error;
        m_kept->endPosition = m_inner->Position();
    }
    return n;
}

int64_t KeepingSource::Position() const
{
    return m_inner ? m_inner->Position() : 0;
}

int64_t KeepingSource::EndPosition() const
{
    return m_inner ? m_inner->EndPosition() : -1;
}

bool KeepingSource::Close()
{
    if (!m_inner)
        return false;
    const bool ok = m_inner->Close();
    if (!m_closed) {
        m_closed = true;
        if (!m_inner->ErrorText().empty())
            m_error = m_inner->ErrorText();
        if (m_kept)
            m_kept->closeOk = ok;
    }
    return ok;
}

std::shared_ptr<const KeptBytes> KeepingSource::Kept() const
{
    return m_closed && m_ended ? m_kept : nullptr;
}

namespace {

class KeptSource final : public ByteSource {
public:
    explicit KeptSource(std::shared_ptr<const KeptBytes> kept) : m_kept(std::move(kept)) {}

    int64_t Read(char* buffer, size_t size) override
    {
        if (m_failed)
            return -1;
        if (m_read >= m_kept->Size()) {
            m_ended = true;
            if (!m_kept->endedInError)
                return 0;
            m_failed = true;
            m_error = m_kept->endError;
            return -1;
        }
        const int64_t n = m_kept->ReadAt(m_read, buffer, size);
        if (n < 0) {
            m_failed = true;
            m_error = std::string("The data unpacked before cannot be read again: ") + std::strerror(errno);
            return -1;
        }
        m_read += n;
        while (m_mark < m_kept->marks.size() && m_kept->marks[m_mark].dataEnd <= m_read)
            m_position = m_kept->marks[m_mark++].position;
        return n;
    }
    int64_t Position() const override { return m_ended ? m_kept->endPosition : m_position; }
    int64_t EndPosition() const override { return m_kept->endPosition; }
    bool Close() override { return m_kept->closeOk; }

private:
    std::shared_ptr<const KeptBytes> m_kept;
    int64_t m_read = 0;
    size_t m_mark = 0;
    int64_t m_position = 0;
    bool m_ended = false;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<ByteSource> OpenKept(std::shared_ptr<const KeptBytes> kept)
{
    if (!kept)
        return nullptr;
    return std::make_unique<KeptSource>(std::move(kept));
}

int64_t SetKeptMemoryBound(int64_t bytes)
{
    const int64_t before = g_memoryBound.exchange(bytes);
    ReleaseKeptMemory();
    return before;
}

void ReleaseKeptMemory()
{
    std::lock_guard<std::mutex> lock(g_poolLock);
    g_inMemory.fetch_sub(static_cast<int64_t>(g_pool.size() * kBlockSize));
    g_pool.clear();
}

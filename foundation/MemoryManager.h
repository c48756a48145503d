#pragma once

// The arena of the statistics: nodes, their key texts and their per-day
// entries are taken from large blocks by bumping a pointer and all die
// together when the arena is freed. Nothing is ever freed one by one.
//
// A process-wide total of the bytes held by all arenas lets the analysis
// decide when to save intermediate data and start over with empty arenas.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

// Bytes of the blocks of all arenas; read and written only under
// g_memoryTotalLock (use AnalyzerMemoryTotal() to read it).
extern std::uint64_t g_analyzerMemoryTotal;
extern std::mutex g_memoryTotalLock;

std::uint64_t AnalyzerMemoryTotal();

class CAnalyzerMemoryManager
{
public:
    static constexpr std::uint32_t kDefaultBlockSize = 0x40000;
    static constexpr std::uint32_t kDefaultMinimumFree = 32;
    // Every block's data area starts at this alignment, and no allocation
    // may ask for more.
    static constexpr std::size_t kMaxAlignment = alignof(std::max_align_t);

    // Header in front of every block's data area. A block describes at most
    // 4 GiB; larger requests are refused.
    struct Block
    {
        Block* next;
        std::uint32_t used;
        std::uint32_t capacity;
    };
    static constexpr std::size_t kBlockHeaderSize = (sizeof(Block) + kMaxAlignment - 1) / kMaxAlignment * kMaxAlignment;

    explicit CAnalyzerMemoryManager(std::uint32_t blockSize = kDefaultBlockSize,
                                    std::uint32_t minimumFree = kDefaultMinimumFree);
    virtual ~CAnalyzerMemoryManager();
    CAnalyzerMemoryManager(const CAnalyzerMemoryManager&) = delete;
    CAnalyzerMemoryManager& operator=(const CAnalyzerMemoryManager&) = delete;

    // `size` bytes of arena memory, not zeroed, aligned to `alignment` (a power
    // of two up to kMaxAlignment; 1 for texts, which then follow each other
    // byte for byte). Throws std::bad_alloc when the memory cannot be had or
    // the size is beyond what a block can describe; the arena is unchanged then.
    void* Alloc(std::size_t size, std::size_t alignment = kMaxAlignment);

    // The same without throwing: null on failure.
    void* TryAlloc(std::size_t size, std::size_t alignment = kMaxAlignment) noexcept;

    // Room for `count` objects of type T (not constructed), suitably aligned.
    template <class T>
    T* AllocArray(std::size_t count)
    {
        static_assert(alignof(T) <= kMaxAlignment, "over-aligned types do not fit the arena");
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(Alloc(count * sizeof(T), alignof(T)));
    }

    // Constructs a T in the arena. Its destructor must be run in place by
    // whoever holds it (lists of arena nodes do that); the memory goes back
    // only with the arena.
    template <class T, class... Args>
    T* New(Args&&... args)
    {
        static_assert(alignof(T) <= kMaxAlignment, "over-aligned types do not fit the arena");
        void* memory = Alloc(sizeof(T), alignof(T));
        return ::new (memory) T(std::forward<Args>(args)...);
    }

    // A copy of the text with its NUL (a null text copies as empty).
    char* CopyText(const char* text);
    char* CopyText(const char* text, std::size_t length);

    // Frees every block, lowers the process-wide total by this arena's
    // allocated bytes and leaves the arena empty and usable again.
    void FreeAll();

    // Sum of the sizes asked for since the last FreeAll.
    std::uint64_t GetRequestedBytes() const { return m_requested; }
    // Sum of the sizes of all blocks held, headers included.
    std::uint64_t GetAllocatedBytes() const { return m_allocated; }
    std::uint32_t GetBlockSize() const { return m_blockSize; }
    std::uint32_t GetMinimumFree() const { return m_minimumFree; }
    std::size_t GetBlockCount() const;
    const Block* GetFirstBlock() const { return m_first; }
    const Block* GetCurrentBlock() const { return m_current; }

private:
    Block* NewBlock(std::size_t dataSize) noexcept;

    std::uint64_t m_requested = 0;
    std::uint64_t m_allocated = 0;
    std::uint32_t m_blockSize;
    std::uint32_t m_minimumFree;
    Block* m_first = nullptr;
    Block* m_current = nullptr;
};

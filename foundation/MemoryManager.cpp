/*
 * Hands out memory by moving a fill mark through a chain of malloc'ed blocks and gives it back
 * only when the whole chain is freed. A request tries the blocks from the current one to the tail,
 * and a new block is appended when none has room. The throwing entry points and the text copies
 * end up in TryAlloc, which reports failure as null. An arena's block bytes also count in a
 * process-wide total, raised as a block joins the chain and lowered by FreeAll.
 */
#include "foundation/MemoryManager.h"

#include <cstdlib>
#include <stdexcept>

std::uint64_t g_analyzerMemoryTotal = 0;
// std::mutex has a constant constructor: no dynamic initialisation before main().
std::mutex g_memoryTotalLock;

std::uint64_t AnalyzerMemoryTotal()
{
    std::lock_guard<std::mutex> lock(g_memoryTotalLock);
    return g_analyzerMemoryTotal;
}

namespace {

char* DataOf(CAnalyzerMemoryManager::Block* block)
{
    return reinterpret_cast<char*>(block) + CAnalyzerMemoryManager::kBlockHeaderSize;
}

bool IsValidAlignment(std::size_t alignment)
{
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8. Zero
    // would pass that test too, so it is ruled out first.
    return alignment != 0 && (alignment & (alignment - 1)) == 0 &&
           alignment <= CAnalyzerMemoryManager::kMaxAlignment;
}

}  // namespace

CAnalyzerMemoryManager::CAnalyzerMemoryManager(std::uint32_t blockSize, std::uint32_t minimumFree)
    : m_blockSize(blockSize), m_minimumFree(minimumFree)
{
}

CAnalyzerMemoryManager::~CAnalyzerMemoryManager()
{
    FreeAll();
}

CAnalyzerMemoryManager::Block* CAnalyzerMemoryManager::NewBlock(std::size_t dataSize) noexcept
{
    void* memory = std::malloc(kBlockHeaderSize + dataSize);
    if (!memory)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->used = 0;
    block->capacity = static_cast<std::uint32_t>(dataSize);
    return block;
}

void* CAnalyzerMemoryManager::TryAlloc(std::size_t size, std::size_t alignment) noexcept
{
    // Fill mark and capacity are 32-bit fields, so a larger size is refused before a cast could
    // cut it short.
    if (!IsValidAlignment(alignment) || size > UINT32_MAX)
        return nullptr;

    // Look for room from the current block on.
    Block* last = nullptr;
    for (Block* block = m_current; block; block = block->next) {
        last = block;
        // Rounds the fill mark up to the alignment: with used 13 and alignment 8, (13 + 7) & ~7
        // gives 16.
        const std::size_t offset = (std::size_t(block->used) + alignment - 1) & ~(alignment - 1);
        // Rounding may pass the capacity, so that is tested first; the subtraction then cannot go
        // below zero.
        if (offset <= block->capacity && size <= block->capacity - offset) {
            block->used = static_cast<std::uint32_t>(offset + size);
            m_requested += size;
            // A nearly full block is left behind so that later searches start further on; its
            // remaining bytes stay unused until FreeAll.
            if (block == m_current && block->next && block->capacity - block->used < m_minimumFree)
                m_current = block->next;
            return DataOf(block) + offset;
        }
    }

    // No room anywhere: a new block, exactly as large as the request when
    // that is larger than the block size. The data area starts at the
    // largest alignment, so the request sits at its start.
    const std::size_t dataSize = size > m_blockSize ? size : m_blockSize;
    Block* block = NewBlock(dataSize);
    if (!block)
        return nullptr;
    block->used = static_cast<std::uint32_t>(size);
    if (!m_first) {
        m_first = block;
        m_current = block;
    } else {
        // The search ran to the end of the chain, so last is the tail here.
        last->next = block;
        if (m_current == last && last->capacity - last->used < m_minimumFree)
            m_current = block;
    }

    const std::uint64_t full = kBlockHeaderSize + dataSize;
    m_requested += size;
    m_allocated += full;
    {
        // The lock covers just the shared total. The arena's own fields have no guard, so threads
        // sharing one arena must synchronise outside.
        std::lock_guard<std::mutex> lock(g_memoryTotalLock);
        g_analyzerMemoryTotal += full;
    }
    return DataOf(block);
}

void* CAnalyzerMemoryManager::Alloc(std::size_t size, std::size_t alignment)
{
    if (!IsValidAlignment(alignment))
        throw std::invalid_argument("arena alignment must be a power of two up to that of std::max_align_t");
    void* memory = TryAlloc(size, alignment);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

char* CAnalyzerMemoryManager::CopyText(const char* text, std::size_t length)
{
    if (length >= SIZE_MAX)
        throw std::bad_alloc();
    char* copy = static_cast<char*>(Alloc(length + 1, 1));
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* CAnalyzerMemoryManager::CopyText(const char* text)
{
    return CopyText(text ? text : "", text ? std::strlen(text) : 0);
}

void CAnalyzerMemoryManager::FreeAll()
{
    Block* block = m_first;
    while (block) {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    if (m_allocated) {
        std::lock_guard<std::mutex> lock(g_memoryTotalLock);
        g_analyzerMemoryTotal -= m_allocated;
    }
    m_first = nullptr;
    m_current = nullptr;
    m_requested = 0;
    m_allocated = 0;
}

std::size_t CAnalyzerMemoryManager::GetBlockCount() const
{
    std::size_t count = 0;
    for (const Block* block = m_first; block; block = block->next)
        ++count;
    return count;
}

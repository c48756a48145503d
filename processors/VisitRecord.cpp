/*
 * Hands out visit records, takes them back, and supplies the memory their hits are packed into.
 * DeleteVisit empties a record and puts it on a list of the calling thread, and NewVisitRecord
 * takes the latest one from that thread's list, so no lock is needed. Hits fill the buffer inside
 * the record first, then malloc blocks, which are freed together when the record is emptied.
 */
#include "processors/VisitRecord.h"

#include <cstdlib>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define NVL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define NVL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define NVL_POISON(address, size) ((void)(address), (void)(size))
#define NVL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

void* VisitHitSlab::Allocate(std::size_t bytes)
{
    bytes = (bytes + 7) & ~static_cast<std::size_t>(7);
    // What is left of the current area is given up when a request does not fit. A new block grows
    // to hold a large request: 9000 bytes behind a 16-byte header take 9016 bytes instead of 8192.
    if (static_cast<std::size_t>(m_end - m_free) < bytes) {
        const std::size_t header = (sizeof(Block) + 7) & ~static_cast<std::size_t>(7);
        const std::size_t size = bytes + header > kBlockSize ? bytes + header : kBlockSize;
        auto* block = static_cast<Block*>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        block->next = m_blocks;
        block->size = size;
        m_blocks = block;
        m_free = reinterpret_cast<unsigned char*>(block) + header;
        m_end = reinterpret_cast<unsigned char*>(block) + size;
    }
    void* room = m_free;
    m_free += bytes;
    return room;
}

void VisitHitSlab::Clear()
{
    while (m_blocks) {
        Block* next = m_blocks->next;
        std::free(m_blocks);
        m_blocks = next;
    }
    m_free = m_inline;
    m_end = m_inline + kInlineSize;
}

void VisitRecord::Reset()
{
    // The list goes before the slab, since its hits may lie in the blocks that Clear frees.
    FreeHitList(hits);
    hits.owns = true;
    slab.Clear();
    firstTime = lastTime = 0;
    clientIPv4 = 0;
    memorySize = 0;
    hitCount = 0;
    spiderVisit = 0;
    textRound = 0;
    referrerId = 0;
    key[0] = referrer[0] = trackerState[0] = 0;
}

namespace {

// The records a thread gave back, kept for its next visits: a busy log opens
// and closes a visit on nearly every line, and a warm record costs far less
// than a fresh 4 KB allocation. Bounded; freed when the thread ends.
class VisitRecordPool {
public:
    ~VisitRecordPool()
    {
        for (VisitRecord* visit : m_free) {
            // The destructor reads the record, so the address sanitizer must allow access again
            // first.
            NVL_UNPOISON(visit, sizeof *visit);
            delete visit;
        }
    }
    VisitRecord* Take()
    {
        if (m_free.empty())
            return new VisitRecord();
        VisitRecord* visit = m_free.back();
        m_free.pop_back();
        NVL_UNPOISON(visit, sizeof *visit);
        return visit;
    }
    void Give(VisitRecord* visit)
    {
        visit->Reset();
        if (m_free.size() >= kLimit) {
            delete visit;
            return;
        }
        try {
            m_free.push_back(visit);
        } catch (...) {
            // Growing the list may throw; the record is then deleted instead of leaked, and the
            // failure goes no further.
            delete visit;
            return;
        }
        NVL_POISON(visit, sizeof *visit);
    }

private:
    static constexpr std::size_t kLimit = 1024;
    std::vector<VisitRecord*> m_free;
};

VisitRecordPool& Pool()
{
    static thread_local VisitRecordPool pool;
    return pool;
}

} // namespace

VisitRecord* NewVisitRecord()
{
    return Pool().Take();
}

void DeleteVisit(VisitRecord* visit)
{
    if (!visit)
        return;
    Pool().Give(visit);
}

PackedHit* AppendHitToSlab(VisitRecord* visit, const LogHit& hit)
{
    // Measured once, so that the room asked for and the packing agree. If Allocate throws, the
    // list is still untouched.
    const PackedHitLengths lengths = MeasureHit(hit);
    PackedHit* packed = PackHitInto(visit->slab.Allocate(PackedHitBlockSize(lengths)), hit, lengths);
    visit->hits.Append(packed);
    return packed;
}

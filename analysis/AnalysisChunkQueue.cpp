/*
 * Passes visits from one producing thread to several consuming threads in chunks, linked in a list
 * where each chunk counts the consumers still on it. AddVisit fills a private chunk without the
 * lock and PushChunk links it at the tail; consumers follow the links with FetchChunk, which
 * lowers the count of the chunk they leave. Chunks whose count is zero come off the head during a
 * later push and are freed outside the lock. The queue may be destroyed only when no thread uses
 * it any more.
 */
#include "analysis/AnalysisChunkQueue.h"

#include "processors/VisitRecord.h"

void FreeChunkVisits(VisitChunk* chunk)
{
    for (int32_t i = 0; i < chunk->count; ++i) {
        DeleteVisit(chunk->visits[i]);
        chunk->visits[i] = nullptr;
    }
    chunk->count = 0;
    chunk->bytes = 0;
}

namespace {

void FreeChunk(VisitChunk* chunk)
{
    FreeChunkVisits(chunk);
    delete chunk;
}

void FreeChunkChain(VisitChunk* chunk)
{
    while (chunk) {
        VisitChunk* next = chunk->next;
        FreeChunk(chunk);
        chunk = next;
    }
}

} // namespace

CAnalysisChunkQueue::CAnalysisChunkQueue(int32_t consumers, int32_t limit)
    : m_limit(limit < 1 ? 1 : limit), m_consumers(consumers < 0 ? 0 : consumers)
{
}

CAnalysisChunkQueue::~CAnalysisChunkQueue()
{
    // No lock is taken and holder counts are ignored here, so the consumers must have stopped
    // before.
    while (m_head) {
        VisitChunk* chunk = m_head;
        m_head = chunk->next;
        FreeChunk(chunk);
    }
    m_tail = nullptr;
    if (m_current)
        FreeChunk(m_current);
    m_current = nullptr;
}

bool CAnalysisChunkQueue::AddVisit(VisitRecord* visit)
{
    if (!m_current)
        m_current = new VisitChunk();
    // The test precedes the add: visit 1,025 finds 1,024 in the chunk and pushes it first. If that
    // push fails, the full chunk stays current and a retry with the same visit comes here again.
    if (m_current->IsFull()) {
        if (!PushChunk(m_current))
            return false;
        // Queued: it is the consumers' now, whatever happens below.
        m_current = nullptr;
        m_current = new VisitChunk();
    }
    m_current->visits[m_current->count++] = visit;
    m_current->bytes += visit->memorySize;
    return true;
}

bool CAnalysisChunkQueue::HasSpace() const
{
    // A queue at its limit still has space when its head is consumed, because the push itself
    // unlinks that head. Consumers never unlink, so without this test the producer would wait for
    // a place that only it can make.
    return m_finished || m_queued < m_limit || !m_head || m_head->holders == 0;
}

bool CAnalysisChunkQueue::PushChunk(VisitChunk* chunk)
{
    VisitChunk* consumed = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_queued >= m_limit && !m_finished) {
            if (m_head && m_head->holders > 0)
                return false;
            consumed = UnlinkConsumed();
        }
        consumed = LinkChunk(chunk, consumed);
    }
    FreeChunkChain(consumed);
    m_data.notify_all();
    return true;
}

VisitChunk* CAnalysisChunkQueue::LinkChunk(VisitChunk* chunk, VisitChunk* consumed)
{
    // Set under the lock before the chunk is linked, so no consumer can count down an unset value.
    chunk->holders = m_consumers;
    chunk->next = nullptr;
    if (m_tail)
        m_tail->next = chunk;
    else
        m_head = chunk;
    m_tail = chunk;
    ++m_queued;
    ++m_pushed;
    // A queue without consumers frees the chunk at once.
    if (m_head->holders == 0) {
        // This also runs with consumers, when all of them have left the head since the last push.
        // Both chains may hold chunks, so the older one is hung behind the new one.
        VisitChunk* more = UnlinkConsumed();
        if (more) {
            VisitChunk* last = more;
            while (last->next)
                last = last->next;
            last->next = consumed;
            consumed = more;
        }
    }
    return consumed;
}

bool CAnalysisChunkQueue::PushCurrent()
{
    if (!m_current || m_current->count == 0)
        return true;
    if (!PushChunk(m_current))
        return false;
    m_current = nullptr;
    return true;
}

void CAnalysisChunkQueue::Finish()
{
    // The last chunk is linked in the same step that marks the queue
    // finished: a consumer waiting at the tail must never see "finished"
    // before that chunk is there, or its visits would go uncounted.
    VisitChunk* consumed = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_finished = true;
        if (m_current)
            consumed = LinkChunk(m_current, nullptr);
        m_current = nullptr;
    }
    FreeChunkChain(consumed);
    m_data.notify_all();
}

VisitChunk* CAnalysisChunkQueue::UnlinkConsumed()
{
    VisitChunk* first = nullptr;
    VisitChunk* last = nullptr;
    // Consumers leave chunks in queue order, so nothing behind the first held chunk can be free.
    while (m_head && m_head->holders == 0) {
        VisitChunk* chunk = m_head;
        m_head = chunk->next;
        chunk->next = nullptr;
        if (last)
            last->next = chunk;
        else
            first = chunk;
        last = chunk;
        --m_queued;
    }
    if (!m_head)
        m_tail = nullptr;
    if (first)
        m_space.notify_all();
    return first;
}

VisitChunk* CAnalysisChunkQueue::FetchChunk(VisitChunk* previous, bool& finished)
{
    finished = false;
    VisitChunk* next = nullptr;
    bool released = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (previous) {
            next = previous->next;
            // The hold is given up only when a next chunk exists; otherwise the consumer would
            // lose the link it needs later. Once a next chunk is returned, the producer may free
            // `previous`, so the caller must not touch it again.
            if (next && previous->holders > 0) {
                --previous->holders;
                released = previous->holders == 0;
            }
        } else {
            next = m_head;
        }
        if (!next && m_finished)
            finished = true;
    }
    if (released)
        m_space.notify_all();
    return next;
}

void CAnalysisChunkQueue::ChunkProcessed()
{
    bool all = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_processed;
        // Each consumer reports each chunk once: 5 chunks and 3 consumers make 15 calls.
        all = m_processed >= m_pushed * m_consumers;
    }
    if (all)
        m_space.notify_all();
}

void CAnalysisChunkQueue::WaitForSpace(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_space.wait_for(lock, timeout, [this] { return HasSpace(); });
}

bool CAnalysisChunkQueue::WaitUntilProcessed(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Shares m_space with the wait for space, which is why that condition is signalled with
    // notify_all.
    return m_space.wait_for(lock, timeout, [this] { return m_processed >= m_pushed * m_consumers; });
}

void CAnalysisChunkQueue::WaitForData(const VisitChunk* previous, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The previous chunk stays valid: this consumer still holds it.
    m_data.wait_for(lock, timeout,
                    [&] { return m_finished || (previous ? previous->next : m_head) != nullptr; });
}

int32_t CAnalysisChunkQueue::GetQueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queued;
}

#pragma once

// The bounded queue of the multithreaded analysis: the analysis thread packs
// finished visits into chunks and queues them; every worker thread reads
// every chunk, in queue order, and feeds its own processor set. A chunk and
// its visits are freed only after every worker has moved past it.
//
// Waits are timed and only shorten polling: the state under the queue lock
// decides, so a wake-up that comes too early or not at all costs at most one
// time-out and never loses a chunk.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct VisitRecord;

struct VisitChunk {
    static constexpr int32_t kCapacity = 1024;
    // A chunk is full at this many bytes of visit memory; the test is made
    // before a visit is added, so the last visit may take it beyond.
    static constexpr int32_t kByteLimit = 0x80000;

    VisitRecord* visits[kCapacity] = {};
    int32_t count = 0;
    int32_t bytes = 0;
    // Consumers that have not moved past the chunk yet; set when it is queued.
    int32_t holders = 0;
    VisitChunk* next = nullptr;

    bool IsFull() const { return count >= kCapacity || bytes >= kByteLimit; }
};

// Frees every visit of the chunk with its hits (the chunk itself stays).
void FreeChunkVisits(VisitChunk* chunk);

class CAnalysisChunkQueue {
public:
    static constexpr int32_t kDefaultLimit = 32;

    // consumers: the number of workers that read every chunk (0: chunks are
    // freed as they are queued).
    explicit CAnalysisChunkQueue(int32_t consumers, int32_t limit = kDefaultLimit);
    // Frees every chunk still queued and the one being filled, with their visits.
    ~CAnalysisChunkQueue();
    CAnalysisChunkQueue(const CAnalysisChunkQueue&) = delete;
    CAnalysisChunkQueue& operator=(const CAnalysisChunkQueue&) = delete;

    // ---- producer (the analysis thread) ----
    // Adds a visit to the chunk being filled, queueing that chunk first when
    // it is full. True: the queue owns the visit. False: the queue is full
    // and nothing changed; the visit stays the caller's.
    bool AddVisit(VisitRecord* visit);
    // Queues a chunk; false when the queue is full (never once it is finished).
    bool PushChunk(VisitChunk* chunk);
    // Queues the chunk being filled, however few visits it holds. False when
    // the queue is full (try again after WaitForSpace).
    bool PushCurrent();
    // No chunk follows: the chunk being filled is queued.
    void Finish();
    // Waits at most `timeout` until a push could succeed.
    void WaitForSpace(std::chrono::milliseconds timeout);
    // Waits at most `timeout` until every consumer has processed every
    // queued chunk; true when they have.
    bool WaitUntilProcessed(std::chrono::milliseconds timeout);

    // ---- consumers (the workers) ----
    // The step from the chunk a consumer has processed (null before its
    // first) to the next one; null when there is none yet, with `finished`
    // set when none will follow. A consumer keeps holding its last chunk
    // until a next one exists.
    VisitChunk* FetchChunk(VisitChunk* previous, bool& finished);
    // A consumer has processed every visit of its current chunk.
    void ChunkProcessed();
    // Waits at most `timeout` until a chunk follows `previous` (the head
    // when null) or the queue is finished.
    void WaitForData(const VisitChunk* previous, std::chrono::milliseconds timeout);

    // ---- state, for tests ----
    int32_t GetQueuedCount() const;
    const VisitChunk* GetCurrentChunk() const { return m_current; }

private:
    // Unlinks the chunks at the head that nobody holds and returns them as a
    // chain for the caller to free once the lock is released (freeing their
    // visits under the lock would hold up the workers); the lock is held.
    VisitChunk* UnlinkConsumed();
    // Links a chunk at the tail (the lock is held) and returns `consumed`
    // with any chunks that became free prepended, for the caller to free.
    VisitChunk* LinkChunk(VisitChunk* chunk, VisitChunk* consumed);
    bool HasSpace() const;

    VisitChunk* m_current = nullptr;  // the producer's alone
    bool m_finished = false;
    VisitChunk* m_head = nullptr;
    VisitChunk* m_tail = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_space;
    std::condition_variable m_data;
    int32_t m_queued = 0;
    int32_t m_limit;
    int32_t m_consumers;
    // Chunks queued, and chunks processed summed over the consumers.
    int64_t m_pushed = 0;
    int64_t m_processed = 0;
};

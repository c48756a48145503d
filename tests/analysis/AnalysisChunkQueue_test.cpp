// The chunk queue of the multithreaded analysis: chunk filling, the holders
// that keep a chunk until every consumer has passed it, the last partial
// chunk, a queue without consumers, and consumers on threads of their own.

#include "analysis/AnalysisChunkQueue.h"

#include "processors/VisitRecord.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A visit without hits; its memory size carries a number to tell it by.
VisitRecord* NewVisit(int32_t size)
{
    auto* visit = new VisitRecord();
    visit->memorySize = size;
    return visit;
}

VisitChunk* ChunkOf(int32_t size)
{
    auto* chunk = new VisitChunk();
    chunk->visits[chunk->count++] = NewVisit(size);
    chunk->bytes = size;
    return chunk;
}

// Reads every chunk as a worker does and notes the visits' numbers.
std::vector<int32_t> Consume(CAnalysisChunkQueue& queue)
{
    std::vector<int32_t> seen;
    VisitChunk* previous = nullptr;
    for (;;) {
        bool finished = false;
        VisitChunk* chunk = queue.FetchChunk(previous, finished);
        if (finished)
            break;
        if (!chunk) {
            queue.WaitForData(previous, std::chrono::milliseconds(100));
            continue;
        }
        for (int32_t i = 0; i < chunk->count; ++i)
            seen.push_back(chunk->visits[i]->memorySize);
        previous = chunk;
        queue.ChunkProcessed();
    }
    return seen;
}

void Produce(CAnalysisChunkQueue& queue, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        VisitRecord* visit = NewVisit(i);
        while (!queue.AddVisit(visit))
            queue.WaitForSpace(std::chrono::milliseconds(100));
    }
    queue.Finish();
}

} // namespace

TEST(AnalysisChunkQueue, ThousandTwentyFourVisitsFillAChunk)
{
    CAnalysisChunkQueue queue(1);
    for (int32_t i = 0; i < VisitChunk::kCapacity; ++i)
        ASSERT_TRUE(queue.AddVisit(NewVisit(1)));
    EXPECT_EQ(queue.GetQueuedCount(), 0);
    ASSERT_NE(queue.GetCurrentChunk(), nullptr);
    EXPECT_EQ(queue.GetCurrentChunk()->count, 1024);
    // The 1025th visit queues the full chunk and opens the next one.
    ASSERT_TRUE(queue.AddVisit(NewVisit(1)));
    EXPECT_EQ(queue.GetQueuedCount(), 1);
    EXPECT_EQ(queue.GetCurrentChunk()->count, 1);
}

TEST(AnalysisChunkQueue, AChunkIsFullAtHalfAMebibyteButNeverRefusesAVisitForItsSize)
{
    struct Case {
        std::vector<int32_t> sizes;  // visits added before the probe
        int32_t countInChunk;        // visits of the current chunk after the probe
        int32_t queued;
    } cases[] = {
        {{0x7FFFF}, 2, 0},              // just below: the probe still goes in
        {{0x80000}, 1, 1},              // at the limit: the probe opens a new chunk
        {{0x40000, 0x40000}, 1, 1},     // reached by two visits
        {{100, 0x1000000}, 1, 1},       // a huge visit is taken, and the chunk is full after it
        {{0x1000000}, 1, 1},            // also as the first visit
    };
    for (const Case& c : cases) {
        CAnalysisChunkQueue queue(1);
        for (int32_t size : c.sizes)
            ASSERT_TRUE(queue.AddVisit(NewVisit(size)));
        ASSERT_TRUE(queue.AddVisit(NewVisit(1)));
        EXPECT_EQ(queue.GetCurrentChunk()->count, c.countInChunk) << c.sizes.front();
        EXPECT_EQ(queue.GetQueuedCount(), c.queued) << c.sizes.front();
    }
}

TEST(AnalysisChunkQueue, AChunkIsFreedOnlyAfterEveryConsumerHasMovedPastIt)
{
    CAnalysisChunkQueue queue(2, 2);
    ASSERT_TRUE(queue.PushChunk(ChunkOf(1)));
    ASSERT_TRUE(queue.PushChunk(ChunkOf(2)));
    VisitChunk* third = ChunkOf(3);
    EXPECT_FALSE(queue.PushChunk(third)) << "full while the head chunk is held";

    bool finished = false;
    VisitChunk* first = queue.FetchChunk(nullptr, finished);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->visits[0]->memorySize, 1);
    ASSERT_NE(queue.FetchChunk(first, finished), nullptr);
    EXPECT_FALSE(queue.PushChunk(third)) << "the other consumer still holds the head";

    VisitChunk* other = queue.FetchChunk(nullptr, finished);
    ASSERT_EQ(other, first);
    VisitChunk* second = queue.FetchChunk(other, finished);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->visits[0]->memorySize, 2);
    EXPECT_TRUE(queue.PushChunk(third)) << "both moved past the head: it is freed";
    EXPECT_EQ(queue.GetQueuedCount(), 2);

    // A consumer keeps its last chunk until a next one exists.
    EXPECT_EQ(queue.FetchChunk(third, finished), nullptr);
    EXPECT_FALSE(finished);
    queue.Finish();
    EXPECT_EQ(queue.FetchChunk(third, finished), nullptr);
    EXPECT_TRUE(finished);
}

TEST(AnalysisChunkQueue, FinishQueuesTheLastPartialChunk)
{
    CAnalysisChunkQueue queue(1);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.AddVisit(NewVisit(i)));
    bool finished = false;
    EXPECT_EQ(queue.FetchChunk(nullptr, finished), nullptr);
    EXPECT_FALSE(finished);
    queue.Finish();
    EXPECT_EQ(queue.GetCurrentChunk(), nullptr);
    EXPECT_EQ(Consume(queue), (std::vector<int32_t>{0, 1, 2}));
}

TEST(AnalysisChunkQueue, WithoutConsumersEveryChunkIsFreedAsItIsQueued)
{
    CAnalysisChunkQueue queue(0);
    for (int32_t i = 0; i < 5 * VisitChunk::kCapacity; ++i) {
        ASSERT_TRUE(queue.AddVisit(NewVisit(i)));
        ASSERT_EQ(queue.GetQueuedCount(), 0);
    }
    queue.Finish();
    EXPECT_EQ(queue.GetQueuedCount(), 0);
    EXPECT_TRUE(queue.WaitUntilProcessed(std::chrono::milliseconds(0)));
}

TEST(AnalysisChunkQueue, ConsumersOnThreadsSeeEveryVisitOnceInOrder)
{
    constexpr int32_t kVisits = 40 * VisitChunk::kCapacity + 17;  // more than the queue holds at once
    std::vector<int32_t> expected(kVisits);
    for (int32_t i = 0; i < kVisits; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    for (int32_t consumers : {1, 2, 3}) {
        CAnalysisChunkQueue queue(consumers);
        std::vector<std::vector<int32_t>> seen(static_cast<std::size_t>(consumers));
        std::vector<std::thread> threads;
        for (auto& list : seen)
            threads.emplace_back([&queue, &list] { list = Consume(queue); });
        Produce(queue, kVisits);
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& list : seen)
            EXPECT_EQ(list, expected) << consumers << " consumers";
        EXPECT_TRUE(queue.WaitUntilProcessed(std::chrono::milliseconds(0)));
    }
}

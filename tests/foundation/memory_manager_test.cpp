/*
 * These tests pin down how the arena hands out memory and how its bookkeeping moves with it.
 * Requests are carved from a chain of blocks, and each test compares the block count, the
 * requested bytes and the allocated bytes with hand-computed figures. AnalyzerMemoryTotal is
 * shared by every arena in the process, so tests that check it read it first and compare against
 * that start rather than against zero. Once an arena is freed or destroyed, the total must be back
 * at that start.
 */
#include "foundation/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Each block costs its capacity plus this header, both in GetAllocatedBytes and in the
// process-wide total, so the expectations add it once per block.
constexpr std::uint64_t kHeader = CAnalyzerMemoryManager::kBlockHeaderSize;

bool IsAligned(const void* p, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

TEST(AnalyzerMemoryManager, FirstAllocationObtainsOneNormalBlock)
{
    const std::uint64_t start = AnalyzerMemoryTotal();
    CAnalyzerMemoryManager arena;
    EXPECT_EQ(arena.GetBlockSize(), 0x40000u);
    EXPECT_EQ(arena.GetMinimumFree(), 32u);
    // Construction takes no memory; the first request brings the first block.
    EXPECT_EQ(arena.GetBlockCount(), 0u);

    void* p = arena.Alloc(10, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    // Requested bytes count what callers asked for, while allocated bytes count whole blocks with
    // their headers, so 10 stands against 0x40000 plus the header.
    EXPECT_EQ(arena.GetRequestedBytes(), 10u);
    EXPECT_EQ(arena.GetAllocatedBytes(), 0x40000u + kHeader);
    EXPECT_EQ(AnalyzerMemoryTotal(), start + 0x40000u + kHeader);

    // Following requests come from the same block, byte for byte for texts.
    char* q = static_cast<char*>(arena.Alloc(5, 1));
    EXPECT_EQ(q, static_cast<char*>(p) + 10);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetRequestedBytes(), 15u);

    arena.FreeAll();
    EXPECT_EQ(arena.GetAllocatedBytes(), 0u);
    EXPECT_EQ(arena.GetRequestedBytes(), 0u);
    EXPECT_EQ(AnalyzerMemoryTotal(), start);

    // Usable again after FreeAll.
    EXPECT_NE(arena.Alloc(1), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
}

TEST(AnalyzerMemoryManager, LargeRequestGetsABlockOfExactlyItsSize)
{
    const std::uint64_t start = AnalyzerMemoryTotal();
    CAnalyzerMemoryManager arena;
    arena.Alloc(16);
    // 0x50000 exceeds the default block size of 0x40000, so this request gets a block of its own,
    // linked behind the first and full from the start.
    arena.Alloc(0x50000);
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(arena.GetAllocatedBytes(), 0x40000u + kHeader + 0x50000u + kHeader);
    const auto* big = arena.GetFirstBlock()->next;
    EXPECT_EQ(big->capacity, 0x50000u);
    EXPECT_EQ(big->used, 0x50000u);
    // The old block keeps serving small requests.
    EXPECT_EQ(arena.GetCurrentBlock(), arena.GetFirstBlock());
    // Only 32 bytes of the first block are used after this, so no third block is needed.
    arena.Alloc(16);
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(AnalyzerMemoryTotal(), start + arena.GetAllocatedBytes());
}

TEST(AnalyzerMemoryManager, AlmostFullBlockStaysCurrentUntilANextBlockExists)
{
    CAnalyzerMemoryManager arena(1000, 32);
    arena.Alloc(980, 1);  // 20 bytes left, below the minimum free space
    EXPECT_EQ(arena.GetCurrentBlock(), arena.GetFirstBlock());
    // The minimum free space does not refuse requests that fit; it only decides when the current
    // block may be given up.
    arena.Alloc(8, 1);  // still served from the first block: 12 left
    EXPECT_EQ(arena.GetBlockCount(), 1u);

    // A request that does not fit opens a second block, which becomes current
    // because the first one has less than the minimum free space left.
    arena.Alloc(100, 1);
    ASSERT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(arena.GetCurrentBlock(), arena.GetFirstBlock()->next);

    // With room to spare the current block stays where it is.
    CAnalyzerMemoryManager roomy(1000, 32);
    roomy.Alloc(900, 1);  // 100 left
    roomy.Alloc(200, 1);  // does not fit: second block, first stays current
    EXPECT_EQ(roomy.GetCurrentBlock(), roomy.GetFirstBlock());
    char* rest = static_cast<char*>(roomy.Alloc(90, 1));
    // The payload starts directly behind the header, so the 90 bytes lie at offset 900, right
    // after the first request, although a second block was opened in between.
    EXPECT_EQ(rest, reinterpret_cast<const char*>(roomy.GetFirstBlock()) + kHeader + 900);
    // 10 left and a next block exists: the current block moves on.
    EXPECT_EQ(roomy.GetCurrentBlock(), roomy.GetFirstBlock()->next);
}

TEST(AnalyzerMemoryManager, AllocationsAreAlignedForTheirType)
{
    // Small blocks make the rounds cross block borders, so alignment is also checked at the start
    // of fresh blocks. Without Wide, a round asks for 4 + 24 + 1 + 3 + 24 = 56 bytes, so 500
    // rounds need at least 28000 bytes and cannot fit into one block of 4096.
    CAnalyzerMemoryManager arena(4096, 32);
    struct Wide
    {
        void* p;
        std::int64_t v;
        long double d;
    };
    for (int round = 0; round < 500; ++round) {
        arena.CopyText("odd", 3);  // texts stay unaligned and packed
        auto* numbers = arena.AllocArray<std::int64_t>(3);
        EXPECT_TRUE(IsAligned(numbers, alignof(std::int64_t)));
        arena.Alloc(1, 1);
        auto* wide = arena.New<Wide>();
        EXPECT_TRUE(IsAligned(wide, alignof(Wide)));
        arena.Alloc(3, 1);
        EXPECT_TRUE(IsAligned(arena.Alloc(24), alignof(std::max_align_t)));
    }
    EXPECT_GT(arena.GetBlockCount(), 1u);
}

TEST(AnalyzerMemoryManager, RefusesSizesItCannotDescribeWithoutChangingAnything)
{
    const std::uint64_t start = AnalyzerMemoryTotal();
    CAnalyzerMemoryManager arena;
    arena.Alloc(10);
    const std::uint64_t requested = arena.GetRequestedBytes();
    const std::uint64_t allocated = arena.GetAllocatedBytes();

    EXPECT_THROW(arena.Alloc(SIZE_MAX), std::bad_alloc);
    // One more than 32 bits can hold is refused even where size_t is wider.
    EXPECT_THROW(arena.Alloc(std::size_t(UINT32_MAX) + 1), std::bad_alloc);
    // The element count alone fits into size_t, but multiplied by 8 bytes it does not, so the
    // refusal has to come before a wrapped product is used as a size.
    EXPECT_THROW(arena.AllocArray<std::int64_t>(SIZE_MAX / 4), std::bad_alloc);
    // Room for the closing NUL would make this length wrap round to 0.
    EXPECT_THROW(arena.CopyText("x", SIZE_MAX), std::bad_alloc);
    // TryAlloc reports the same refusal by a null pointer instead of an exception.
    EXPECT_EQ(arena.TryAlloc(SIZE_MAX), nullptr);
    // A bad alignment is a different error from a bad size: 3 is no power of two, and twice
    // alignof(std::max_align_t) is one but exceeds the largest alignment accepted.
    EXPECT_THROW(arena.Alloc(8, 3), std::invalid_argument);
    EXPECT_THROW(arena.Alloc(8, 2 * alignof(std::max_align_t)), std::invalid_argument);

    EXPECT_EQ(arena.GetRequestedBytes(), requested);
    EXPECT_EQ(arena.GetAllocatedBytes(), allocated);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(AnalyzerMemoryTotal(), start + allocated);
}

TEST(AnalyzerMemoryManager, CopyTextKeepsTheNul)
{
    CAnalyzerMemoryManager arena;
    const char* copy = arena.CopyText("abc");
    EXPECT_STREQ(copy, "abc");
    EXPECT_STREQ(arena.CopyText(nullptr), "");
    EXPECT_STREQ(arena.CopyText("abcdef", 2), "ab");
    // The NUL is counted each time: "abc" takes 4 bytes, the null pointer is stored as an empty
    // text of 1 byte, and "abcdef" cut to 2 characters takes 3.
    EXPECT_EQ(arena.GetRequestedBytes(), 4u + 1u + 3u);
}

TEST(AnalyzerMemoryManager, TotalReturnsToItsStartWhateverTheOrderOfFreeing)
{
    const std::uint64_t start = AnalyzerMemoryTotal();
    for (bool firstFirst : {true, false}) {
        auto a = std::make_unique<CAnalyzerMemoryManager>();
        auto b = std::make_unique<CAnalyzerMemoryManager>(0x1000, 32);
        // 333000 bytes exceed one block of 0x40000 and 77000 exceed one of 0x1000, so both arenas
        // hold several blocks when they are freed.
        for (int i = 0; i < 1000; ++i) {
            a->Alloc(333);
            b->Alloc(77, 1);
        }
        EXPECT_EQ(AnalyzerMemoryTotal(), start + a->GetAllocatedBytes() + b->GetAllocatedBytes());
        // Each pass frees one arena by destruction and the other by FreeAll, with the roles
        // swapped in the second pass. The emptied arena is destroyed at the end of the pass and
        // must not be subtracted again.
        if (firstFirst) {
            a.reset();
            b->FreeAll();
        } else {
            b.reset();
            a->FreeAll();
        }
        EXPECT_EQ(AnalyzerMemoryTotal(), start);
    }
}

TEST(AnalyzerMemoryManager, ArenasOnSeveralThreadsKeepTheTotalExact)
{
    const std::uint64_t start = AnalyzerMemoryTotal();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. Each thread
        // uses only its own arenas, so the process-wide total is the one thing they update
        // together.
        threads.emplace_back([t] {
            for (int round = 0; round < 20; ++round) {
                // The arena dies at the end of each round, so blocks are added to and taken from
                // the total while other threads do the same. Even the smallest sizes, 64 to 263
                // bytes, sum to 32700 per round and need several blocks of 0x2000.
                CAnalyzerMemoryManager arena(0x2000, 32);
                for (int i = 0; i < 200; ++i)
                    arena.Alloc(std::size_t(64 + t * 13 + i));
            }
        });
    }
    // The total is exact only after all threads have finished, so they are joined before it is
    // read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(AnalyzerMemoryTotal(), start);
}

}  // namespace

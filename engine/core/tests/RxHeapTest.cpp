// The pipeline heap: block layout, splitting, merging, growth and reset.
#include <cstdint>

#include "EngineFixture.h"

namespace {

// Exercises a fresh 4096-byte heap in each test and inspects its bookkeeping directly. Header
// steps back from a returned pointer to its block header, and the tests compare those headers with
// the heap's table of free blocks. The expected sizes rest on 32-byte headers and requests rounded
// up to 32 bytes. The heap is created after the engine starts and destroyed before it stops.
class HeapTest : public StartedEngine {
protected:
    void SetUp() override
    {
        StartedEngine::SetUp();
        heap = RxHeapCreate(4096);
        ASSERT_NE(heap, nullptr);
    }
    void TearDown() override
    {
        RxHeapDestroy(heap);
        StartedEngine::TearDown();
    }
    // The header lies immediately before the data, so p must be a pointer returned by the heap.
    static rxHeapBlockHeader *Header(void *p) { return (rxHeapBlockHeader *)p - 1; }
    RxHeap *heap = nullptr;
};

TEST_F(HeapTest, NewHeapIsOneFreeBlockBetweenTwoEmptyHeaders)
{
    EXPECT_EQ(heap->superBlockSize, 4096u);
    EXPECT_EQ((uintptr_t)heap->head->start % 128, 0u);
    ASSERT_EQ(heap->entriesUsed, 1u);
    // The 96 bytes are three 32-byte headers: the empty one at each end and that of the free block
    // itself.
    EXPECT_EQ(heap->freeBlocks[0].size, 4096u - 96u);
    EXPECT_EQ(heap->headBlock->size, 0u);
    EXPECT_EQ(heap->headBlock->next, heap->freeBlocks[0].ptr);

    RxHeap *tiny = RxHeapCreate(1);
    ASSERT_NE(tiny, nullptr);
    // 128 bytes is the three headers plus a single 32-byte unit.
    EXPECT_EQ(tiny->superBlockSize, 128u);
    RxHeapDestroy(tiny);
}

TEST_F(HeapTest, AllocationsAreRoundedAlignedAndSplitOnlyForLargeRemainders)
{
    void *a = RxHeapAlloc(heap, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((uintptr_t)a % 32, 0u);
    EXPECT_EQ(Header(a)->size, 32u);
    // A null freeEntry marks a block that is in use.
    EXPECT_EQ(Header(a)->freeEntry, nullptr);
    // The split costs 32 bytes for the allocation and 32 for the header of the remainder, leaving
    // 3936.
    EXPECT_EQ(heap->freeBlocks[0].size, 4000u - 32u - 32u);

    // A remainder below 256 bytes stays with the block.
    void *b = RxHeapAlloc(heap, heap->freeBlocks[0].size - 224);
    // The request is 3936 - 224 = 3712 bytes. The 224 left over are not split off, so no free
    // block remains.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap->entriesUsed, 0u);
    EXPECT_EQ(Header(b)->next->size, 0u); // reaches the trailing header
}

TEST_F(HeapTest, FreeingMergesWithBothNeighbours)
{
    void *a = RxHeapAlloc(heap, 256);
    void *b = RxHeapAlloc(heap, 256);
    void *c = RxHeapAlloc(heap, 256);
    ASSERT_TRUE(a && b && c);
    RxHeapFree(heap, a);
    // The two entries are a and the tail; b still separates them.
    EXPECT_EQ(heap->entriesUsed, 2u);
    RxHeapFree(heap, c); // merges with the free tail
    EXPECT_EQ(heap->entriesUsed, 2u);
    RxHeapFree(heap, b); // joins a, b and the tail into one
    ASSERT_EQ(heap->entriesUsed, 1u);
    // Merging also gives back the headers between the blocks: 3 * 256 + 3136 + 3 * 32 = 4000.
    EXPECT_EQ(heap->freeBlocks[0].size, 4096u - 96u);
    // The link from block to table entry has to follow when merging rearranges the table.
    EXPECT_EQ(heap->freeBlocks[0].ptr->freeEntry, &heap->freeBlocks[0]);
}

TEST_F(HeapTest, ReallocGrowsInPlaceShrinksAndMoves)
{
    void *a = RxHeapAlloc(heap, 64);
    auto *bytes = (RwUInt8 *)a;
    for (int i = 0; i < 64; ++i) bytes[i] = (RwUInt8)i;
    EXPECT_EQ(RxHeapRealloc(heap, a, 1024, TRUE), a); // the free block after it gives way
    EXPECT_EQ(Header(a)->size, 1024u);
    EXPECT_EQ(RxHeapRealloc(heap, a, 512, TRUE), a);
    EXPECT_EQ(Header(a)->size, 512u);
    // The 480 bytes stay separate from the free block behind them.
    EXPECT_EQ(Header(a)->next->size, 512u - 32u); // the tail became a block of its own
    // Takes 2016 bytes from the large free block, since the 480-byte one is too small. It then
    // limits a to 1024 bytes in place, so growing to 3000 must move it.
    void *blocker = RxHeapAlloc(heap, 2000);
    ASSERT_NE(blocker, nullptr);
    void *moved = RxHeapRealloc(heap, a, 3000, TRUE);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(((RwUInt8 *)moved)[i], i);
}

TEST_F(HeapTest, GrowsBySuperblocksAndResetFreesEverything)
{
    void *big = RxHeapAlloc(heap, 10000);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(heap->head->next, nullptr);
    // The new superblock becomes the head of the chain, with the first one behind it.
    EXPECT_EQ(heap->head->size, 10016u + 96u); // the request rounded up to 32
    void *more = RxHeapAlloc(heap, 3000);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(RxHeapReset(heap), TRUE);
    // Reset keeps both superblocks, each as a single free block, so both sizes can be allocated
    // again.
    EXPECT_EQ(heap->entriesUsed, 2u);
    // The older superblock comes first in the chain after a reset.
    EXPECT_EQ(heap->headBlock, (rxHeapBlockHeader *)heap->head->next->start);
    EXPECT_NE(RxHeapAlloc(heap, 10000), nullptr);
    EXPECT_NE(RxHeapAlloc(heap, 3000), nullptr);
}

TEST_F(HeapTest, NullHeapReportsAnError)
{
    // Discards any earlier error, so the next check sees the one raised by this call.
    TakeError();
    EXPECT_EQ(RxHeapAlloc(nullptr, 32), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
}

TEST_F(HeapTest, SizesThatWouldWrapAreRefused)
{
    void *small = RxHeapAlloc(heap, 64);
    ASSERT_NE(small, nullptr);
    // The first two sizes wrap when rounded up to 32. The third rounds to 0xFFFFFFC0 and wraps
    // once the 96 header bytes are added.
    for (RwUInt32 size : {UINT32_MAX, UINT32_MAX - 16, UINT32_MAX - 64}) {
        TakeError();
        EXPECT_EQ(RxHeapAlloc(heap, size), nullptr) << size;
        EXPECT_EQ(TakeError().errorCode, E_RW_NOMEM) << size;
        EXPECT_EQ(RxHeapRealloc(heap, small, size, TRUE), nullptr) << size;
    }
    // A refused realloc leaves the old block and its size as they were.
    EXPECT_EQ(Header(small)->size, 64u);
    EXPECT_EQ(heap->head->next, nullptr);  // nothing grew
}

TEST_F(HeapTest, ClusterDataWhoseByteCountWouldWrapIsRefused)
{
    RxCluster cluster{};
    TakeError();
    EXPECT_EQ(RxClusterInitializeData(&cluster, 0x08000000, 36), nullptr);  // 4.5 GiB, not 512 MiB
    EXPECT_EQ(TakeError().errorCode, E_RW_NOMEM);
    EXPECT_EQ(cluster.data, nullptr);
    ASSERT_NE(RxClusterInitializeData(&cluster, 4, 36), nullptr);
    // Resize takes just a count; the 36-byte element size comes from the cluster, so the product
    // is the same 4.5 GiB.
    EXPECT_EQ(RxClusterResizeData(&cluster, 0x08000000), nullptr);
    EXPECT_EQ(cluster.numAlloced, 4u);
    RxClusterDestroyData(&cluster);
}

}  // namespace

/*
 * Exercises the fixed-size block allocator: entries are carved from blocks, a new block is added
 * when none is free, and a purge returns blocks that hold no used entry. The tests compare raw
 * addresses and the totalEntries counter, which counts whole blocks and not the entries handed
 * out. The last test starts the engine with free lists turned off.
 */
#include <cstdint>
#include <vector>

#include "EngineFixture.h"

using FreeLists = StartedEngine;

namespace {
RwBool CountUsed(void *, void *data)
{
    ++*(int *)data;
    return TRUE;
}
}  // namespace

TEST_F(FreeLists, HandsOutABlockLowestEntryFirstAndReusesReleasedOnes)
{
    RwFreeList *fl = RwFreeListCreate(24, 4, 8);
    ASSERT_NE(fl, nullptr);
    std::vector<RwUInt8 *> entries;
    for (int i = 0; i < 4; ++i) entries.push_back((RwUInt8 *)RwFreeListAlloc(fl));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(entries[i], entries[i - 1] + 24);
    EXPECT_EQ((uintptr_t)entries[0] % 8, 0u);
    EXPECT_EQ(fl->totalEntries, 4u);

    RwFreeListFree(fl, entries[2]);
    // The released entry is the only free one in the block, so it has to come back.
    EXPECT_EQ(RwFreeListAlloc(fl), entries[2]);
    RwUInt8 *fifth = (RwUInt8 *)RwFreeListAlloc(fl);  // a second block
    EXPECT_EQ(fl->totalEntries, 8u);
    EXPECT_TRUE(fifth < entries[0] || fifth > entries[3]);
    RwFreeListDestroy(fl);
}

TEST_F(FreeLists, RoundsEntriesToTheAlignment)
{
    RwFreeList *fl = RwFreeListCreate(6, 10, 4);
    // 6 bytes rounded up to a multiple of 4.
    EXPECT_EQ(fl->entrySize, 8u);
    RwUInt8 *a = (RwUInt8 *)RwFreeListAlloc(fl);
    EXPECT_EQ((RwUInt8 *)RwFreeListAlloc(fl), a + 8);
    RwFreeListDestroy(fl);
}

TEST_F(FreeLists, PurgeGivesBackOnlyWhollyFreeBlocks)
{
    RwFreeList *fl = RwFreeListCreate(16, 4, 0);
    std::vector<void *> entries;
    // Twelve entries at four to a block fill exactly three blocks.
    for (int i = 0; i < 12; ++i) entries.push_back(RwFreeListAlloc(fl));
    int used = 0;
    RwFreeListForEachUsed(fl, CountUsed, &used);
    EXPECT_EQ(used, 12);

    // Keep one entry of the first block; free everything else.
    for (int i = 1; i < 12; ++i) RwFreeListFree(fl, entries[i]);
    // The purge reports bytes. Entry 0 pins its block, so two of the three go.
    EXPECT_EQ(RwFreeListPurge(fl), (RwInt32)(2 * fl->blockSize));
    EXPECT_EQ(fl->totalEntries, 4u);
    used = 0;
    RwFreeListForEachUsed(fl, CountUsed, &used);
    EXPECT_EQ(used, 1);
    // The remaining free entries still come out of the kept block.
    for (int i = 0; i < 3; ++i) {
        RwUInt8 *e = (RwUInt8 *)RwFreeListAlloc(fl);
        // Where entry 0 sits in its block is not assumed, so its neighbours may lie up to three
        // entries to either side.
        EXPECT_GE(e, (RwUInt8 *)entries[0] - 3 * 16);
        EXPECT_LE(e, (RwUInt8 *)entries[0] + 3 * 16);
    }
    RwFreeListFree(fl, entries[0]);
    RwFreeListDestroy(fl);
}

TEST_F(FreeLists, PurgeOfAnAllFreeListEmptiesIt)
{
    RwFreeList *fl = RwFreeListCreate(16, 4, 0);
    std::vector<void *> entries;
    for (int i = 0; i < 9; ++i) entries.push_back(RwFreeListAlloc(fl));
    for (void *e : entries) RwFreeListFree(fl, e);
    int used = 0;
    RwFreeListForEachUsed(fl, CountUsed, &used);
    EXPECT_EQ(used, 0);
    // Nine entries took three blocks. The call covers other free lists too, so the total may be
    // larger.
    EXPECT_GE(RwFreeListPurgeAllFreeLists(), (RwInt32)(3 * fl->blockSize));
    EXPECT_EQ(fl->totalEntries, 0u);
    EXPECT_EQ(fl->firstBlock, nullptr);
    // An emptied list remains usable and fetches a new block.
    EXPECT_NE(RwFreeListAlloc(fl), nullptr);
    RwFreeListDestroy(fl);
}

TEST(FreeListsPlain, FlagBitZeroAllocatesEachEntry)
{
    ResetEngine();
    static int window;
    RwEngineOpenParams params{&window};
    ASSERT_TRUE(RwEngineInit(nullptr, 1));
    ASSERT_TRUE(RwEngineOpen(&params));
    ASSERT_TRUE(RwEngineStart());
    EXPECT_EQ(RWSRCGLOBAL(memoryAlloc), RwEngineFreeListAllocPlain);
    RwFrame *frame = RwFrameCreate();
    ASSERT_NE(frame, nullptr);
    RwFrameDestroy(frame);
    ResetEngine();
}

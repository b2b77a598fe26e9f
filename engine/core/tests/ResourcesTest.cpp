/*
 * Checks two allocators down to exact addresses and byte counts. The ResHeap tests lay a heap out
 * in a local buffer and predict where blocks land. The Resources tests run on a started engine
 * whose arena is cut to three entries, so a fourth allocation has to throw one out; the destroy
 * callback then appends the owner's name to a shared list, whose order shows the eviction order.
 * The last test starts the engine itself, because it sets the arena size between init and open.
 */
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// Entries whose header and data take 256 bytes of heap data (288 with the block
// header): an arena of 896 bytes holds exactly three.
constexpr RwInt32 kEntryData = 256 - (RwInt32)sizeof(RwResEntry);
// One granule of 32 for the heap record plus three blocks of 288 gives 64 + 864 - 32 = 896, which
// leaves nothing for a fourth block.
constexpr RwUInt32 kThreeEntryArena = 64 + 3 * 288 - 32;

std::vector<std::string> gDestroyed;

// An entry points back at its owner, and the owner's entry field is cleared when the entry goes,
// so an Owner has to outlive its entries.
struct Owner {
    std::string name;
    RwResEntry *entry = nullptr;
};

void Destroyed(RwResEntry *entry) { gDestroyed.push_back(((Owner *)entry->owner)->name); }

class Resources : public StartedEngine {
protected:
    void SetUp() override
    {
        StartedEngine::SetUp();
        // The list is global and would otherwise carry names over from an earlier test.
        gDestroyed.clear();
        ASSERT_TRUE(RwResourcesSetArenaSize(kThreeEntryArena));
    }
    RwResEntry *Allocate(Owner &owner)
    {
        return RwResourcesAllocateEntry(&owner, &owner.entry, kEntryData, TRUE, Destroyed);
    }
};

// A heap laid out in a local 32-byte aligned buffer.
struct LocalHeap {
    alignas(32) RwUInt8 block[1024];
    RwResHeap *heap() { return (RwResHeap *)block; }
    RwUInt32 FreeTotal()
    {
        RwUInt32 used, free, largestUsed, largestFree, smallestUsed, smallestFree;
        RwResHeapGetStatistics(heap(), &used, &free, &largestUsed, &largestFree, &smallestUsed, &smallestFree);
        return free;
    }
};

}  // namespace

TEST(ResHeap, PlacesBlocksInGranulesBestFitLowestFirst)
{
    LocalHeap h;
    ASSERT_TRUE(RwResHeapInit(h.block, sizeof h.block));
    const RwUInt32 all = h.FreeTotal();
    EXPECT_EQ(all, 1024u - 32 - 32);  // heap record rounded to a granule, one header

    RwUInt8 *a = (RwUInt8 *)RwResHeapAlloc(h.heap(), 1);
    EXPECT_EQ(a, h.block + 64);  // one granule after the first block header
    RwUInt8 *b = (RwUInt8 *)RwResHeapAlloc(h.heap(), 100);  // 128 bytes
    EXPECT_EQ(b, a + 32 + 32);
    RwUInt8 *c = (RwUInt8 *)RwResHeapAlloc(h.heap(), 32);
    RwUInt8 *d = (RwUInt8 *)RwResHeapAlloc(h.heap(), 128);
    RwUInt8 *e = (RwUInt8 *)RwResHeapAlloc(h.heap(), 32);
    // Counted from the buffer's start, b's data begins at byte 128, d's at 352 and e's at 512. The
    // blocks c and e stay in use, so the holes cannot merge with each other or with the free tail.
    ASSERT_NE(e, nullptr);
    RwResHeapFree(d);
    RwResHeapFree(b);  // two equal 128-byte holes: the lower one is taken
    EXPECT_EQ(RwResHeapAlloc(h.heap(), 128), b);

    // Neighbouring frees merge into one block covering both headers.
    RwResHeapFree(c);
    RwResHeapFree(b);
    RwResHeapFree(a);
    RwResHeapFree(e);
    EXPECT_EQ(h.FreeTotal(), all);
    // Asks for all 960 bytes in one piece, which fails if a single header was left between the
    // freed blocks.
    EXPECT_EQ(RwResHeapAlloc(h.heap(), all), h.block + 64);
    EXPECT_EQ(RwResHeapAlloc(h.heap(), 1), nullptr);
    // 64 bytes hold the heap record and one header, but no granule of data.
    EXPECT_FALSE(RwResHeapInit(h.block, 64));
}

TEST(ResHeap, ReallocGrowsInPlaceOrMoves)
{
    LocalHeap h;
    ASSERT_TRUE(RwResHeapInit(h.block, sizeof h.block));
    RwUInt8 *x = (RwUInt8 *)RwResHeapAlloc(h.heap(), 64);
    RwUInt8 *y = (RwUInt8 *)RwResHeapAlloc(h.heap(), 64);
    ASSERT_EQ(y, x + 96);
    std::memset(x, 0x5A, 64);
    // Hemmed in by y: moves, keeping its data.
    RwUInt8 *z = (RwUInt8 *)RwResHeapRealloc(h.heap(), x, 128);
    ASSERT_EQ(z, y + 96);
    EXPECT_EQ(z[63], 0x5A);
    // Followed by free space: grows in place, then shrinks in place.
    EXPECT_EQ(RwResHeapRealloc(h.heap(), z, 256), z);
    EXPECT_EQ(RwResHeapAlloc(h.heap(), 64), x);  // best fit: the hole x left
    EXPECT_EQ(RwResHeapAlloc(h.heap(), 32), z + 256 + 32);
    EXPECT_EQ(RwResHeapRealloc(h.heap(), z, 32), z);
    // Cutting z from 256 to 32 bytes frees 224, of which a header takes 32. The 192 bytes left fit
    // 160 more closely than the larger free space at the end.
    EXPECT_EQ(RwResHeapAlloc(h.heap(), 160), z + 64);  // the split-off tail
    RwUInt8 *zeros = (RwUInt8 *)RwResHeapCalloc(h.heap(), 4, 8);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros[31], 0);
}

TEST_F(Resources, EvictsLeastRecentlyUsedOlderEntriesFirst)
{
    Owner e1{"e1"}, e2{"e2"}, e3{"e3"}, e4{"e4"}, e5{"e5"}, e6{"e6"};
    for (Owner *o : {&e1, &e2, &e3}) ASSERT_NE(Allocate(*o), nullptr) << o->name;
    EXPECT_TRUE(gDestroyed.empty());
    RwResourcesAdvanceFrame();
    // Moves e2 into the new frame, which leaves e1 and e3 as the older entries.
    RwResourcesUseEntry(e2.entry);

    ASSERT_NE(Allocate(e4), nullptr);
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"e1"}));
    EXPECT_EQ(e1.entry, nullptr);
    ASSERT_NE(Allocate(e5), nullptr);
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"e1", "e3"}));
    EXPECT_EQ(RwResourcesGetArenaUsage(), 3u * kEntryData);

    // Nothing older is left: this frame's least recently used entry goes.
    ASSERT_NE(Allocate(e6), nullptr);
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"e1", "e3", "e2"}));
    // Usage adds up what the frame has used, so e2 still counts after its eviction: four entries
    // in an arena that holds three.
    EXPECT_EQ(RwResourcesGetArenaUsage(), 4u * kEntryData);
    RwResourcesAdvanceFrame();
    EXPECT_EQ(RwResourcesGetArenaUsage(), 0u);
    RwResourcesEmptyArena();  // before the owners go
}

TEST_F(Resources, TooLargeEntriesFailAfterEmptyingTheArena)
{
    Owner small{"small"}, huge{"huge"};
    ASSERT_NE(Allocate(small), nullptr);
    // A non-null start value, so that the null checked below shows the failed call cleared the
    // pointer.
    huge.entry = (RwResEntry *)&huge;
    EXPECT_EQ(RwResourcesAllocateEntry(&huge, &huge.entry, 4096, TRUE, Destroyed), nullptr);
    EXPECT_EQ(huge.entry, nullptr);
    EXPECT_EQ(small.entry, nullptr);
    const RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, E_RW_RESOURCESARENA);
}

TEST_F(Resources, EntriesOutsideTheArenaAreNeverThrownAway)
{
    Owner plain{"plain"}, a{"a"}, b{"b"}, c{"c"}, d{"d"};
    ASSERT_NE(RwResourcesAllocateEntry(&plain, &plain.entry, 1000, FALSE, Destroyed), nullptr);
    EXPECT_EQ(plain.entry->link.next, nullptr);
    RwResourcesUseEntry(plain.entry);
    for (Owner *o : {&a, &b, &c, &d}) Allocate(*o);
    EXPECT_NE(plain.entry, nullptr);
    // The fourth arena entry forced an eviction; the block outside must still be there to write
    // to.
    std::memset(RwResEntryGetData(plain.entry), 1, 1000);
    RwResourcesEmptyArena();
    EXPECT_NE(plain.entry, nullptr);
    EXPECT_EQ(d.entry, nullptr);
    RwResourcesFreeEntry(plain.entry);
    EXPECT_EQ(plain.entry, nullptr);
    EXPECT_EQ(gDestroyed.back(), "plain");
}

TEST_F(Resources, ResizingFreesEveryEntry)
{
    Owner a{"a"};
    Allocate(a);
    ASSERT_TRUE(RwResourcesSetArenaSize(0x10000));
    EXPECT_EQ(a.entry, nullptr);
    EXPECT_EQ(RwResourcesGetArenaSize(), 0x10000u);
    EXPECT_FALSE(RwResourcesSetArenaSize(32));
    // The old arena is already gone when the new size is refused, so the size reads 0 and not
    // 0x10000.
    EXPECT_EQ(RwResourcesGetArenaSize(), 0u);
    EXPECT_EQ(TakeError().errorCode, E_RW_RESOURCESARENA);
    EXPECT_EQ(Allocate(a), nullptr);  // no arena: nothing fits
}

TEST(ResourcesSize, SetBeforeStartIsTheArenaItOpensWith)
{
    ResetEngine();
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    EXPECT_EQ(RwResourcesGetArenaSize(), 0x200000u);
    ASSERT_TRUE(RwResourcesSetArenaSize(0xA00000));
    // Its address serves as a non-null window handle.
    static int window;
    RwEngineOpenParams params{&window};
    ASSERT_TRUE(RwEngineOpen(&params));
    ASSERT_TRUE(RwEngineStart());
    EXPECT_EQ(RwResourcesGetArenaSize(), 0xA00000u);
    ResetEngine();
}

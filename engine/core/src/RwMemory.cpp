/*
 * Routes allocation through a replaceable set of memory functions and builds fixed-size entry
 * pools on top of them. A pool owns a chain of blocks and a separate stack of pointers to its free
 * entries: allocating pops, freeing pushes, and an empty stack brings in a new block. Purging
 * sorts stack and chain by address to find blocks with no entry in use. The pools are linked in
 * one global list, which installing the memory functions resets, so that has to come before any
 * pool is created.
 */
#include "RwMemory.h"

#include <cstdlib>
#include <cstring>

#include "RwEngine.h"

namespace {

// Every free list created since the memory functions were installed.
RwLinkList gFreeLists = {{&gFreeLists.link, &gFreeLists.link}};

// Each block starts with a pointer to the next block; entries lie above it.
constexpr RwUInt32 kLinkSize = sizeof(void *);

RwUInt8 *RoundDown(RwUInt8 *p, RwUInt32 alignment)
{
    return p - ((uintptr_t)p % alignment);
}

RwUInt8 *FirstEntry(const RwFreeList *fl, void *block)
{
    // Adding the mask before rounding down leaves room for the link. With 8-byte pointers,
    // alignment 16 and a block at 1000, 1023 rounds down to 1008.
    return RoundDown((RwUInt8 *)block + fl->alignmentMask + kLinkSize, fl->alignmentMask + 1);
}

RwUInt8 *LastEntry(const RwFreeList *fl, void *block)
{
    // This lands exactly entriesPerBlock - 1 entries above FirstEntry, because entrySize is a
    // multiple of the alignment. With four 32-byte entries in that block, blockSize is 151 and
    // 1119 rounds down to 1104, which is 1008 + 96.
    return RoundDown((RwUInt8 *)block + fl->blockSize - fl->entrySize, fl->alignmentMask + 1);
}

void *&NextBlock(void *block) { return *(void **)block; }

}  // namespace

void *RwMemoryAllocZeroedDefault(size_t count, size_t size)
{
    void *block = std::malloc(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

RwBool RwMemoryFunctionsInstall(const RwMemoryFunctions *functions)
{
    RwLinkListInitialize(&gFreeLists);
    RwMemoryFunctions &mine = RWSRCGLOBAL(memoryFuncs);
    if (functions) {
        // The table is copied, so the caller's struct need not outlive the call.
        mine = *functions;
    } else {
        mine.rwmalloc = std::malloc;
        mine.rwfree = std::free;
        mine.rwrealloc = std::realloc;
        mine.rwcalloc = RwMemoryAllocZeroedDefault;
    }
    return TRUE;
}

RwBool RwMemoryFunctionsClose(void) { return TRUE; }

RwMemoryFunctions *RwEngineGetMemoryFunctions(void) { return &RWSRCGLOBAL(memoryFuncs); }

void *RwMalloc(size_t size) { return RWSRCGLOBAL(memoryFuncs).rwmalloc(size); }
void RwFree(void *block) { RWSRCGLOBAL(memoryFuncs).rwfree(block); }
void *RwRealloc(void *block, size_t size) { return RWSRCGLOBAL(memoryFuncs).rwrealloc(block, size); }
void *RwCalloc(size_t count, size_t size) { return RWSRCGLOBAL(memoryFuncs).rwcalloc(count, size); }

RwFreeList *RwFreeListCreate(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment)
{
    RwFreeList *fl = (RwFreeList *)RwMalloc(sizeof(RwFreeList));
    if (fl == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwInt32)sizeof(RwFreeList));
        return nullptr;
    }
    const RwUInt32 align = alignment <= 1 ? 1u : (RwUInt32)alignment;
    // Sizes round up to the alignment: 10 with alignment 4 becomes 12.
    fl->entrySize = ((RwUInt32)entrySize + align - 1) / align * align;
    fl->alignmentMask = align - 1;
    fl->entriesPerBlock = (RwUInt32)entriesPerBlock;
    // Besides the entries, a block holds the link and up to align - 1 bytes lost to rounding.
    fl->blockSize = fl->entriesPerBlock * fl->entrySize + align + kLinkSize - 1;
    fl->freeStack = (void **)RwMalloc(sizeof(void *));
    if (fl->freeStack == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwInt32)sizeof(void *));
        RwFree(fl);
        return nullptr;
    }
    // freeTop points at the topmost free entry, so one below freeStack means empty. No block
    // exists until the first allocation.
    fl->freeTop = fl->freeStack - 1;
    fl->firstBlock = nullptr;
    fl->totalEntries = 0;
    RwLinkListAddLLLink(&gFreeLists, &fl->link);
    return fl;
}

RwBool RwFreeListDestroy(RwFreeList *fl)
{
    // Entries still in use go away with their blocks, so no pointer to them may be used
    // afterwards.
    RwFree(fl->freeStack);
    for (void *block = fl->firstBlock; block;) {
        void *next = NextBlock(block);
        RwFree(block);
        block = next;
    }
    RwLLLinkRemove(&fl->link);
    RwFree(fl);
    return TRUE;
}

void *RwFreeListAlloc(RwFreeList *fl)
{
    if (fl->freeTop < fl->freeStack) {
        void *block = RwMalloc(fl->blockSize);
        if (block == nullptr) {
            RwErrorReport(E_RW_NOMEM, fl->blockSize);
            return nullptr;
        }
        // The new stack has a slot for every entry of every block, so freeing each entry once
        // cannot overflow it.
        const size_t stackBytes = (size_t)(fl->totalEntries + fl->entriesPerBlock) * sizeof(void *);
        void **stack = (void **)RwMalloc(stackBytes);
        if (stack == nullptr) {
            RwErrorReport(E_RW_NOMEM, (RwInt32)stackBytes);
            RwFree(block);
            return nullptr;
        }
        // Both allocations have succeeded by now, so a failure leaves the pool as it was. The old
        // stack is empty and needs no copying.
        RwFree(fl->freeStack);
        fl->freeStack = stack;
        NextBlock(block) = fl->firstBlock;
        fl->firstBlock = block;
        fl->totalEntries += fl->entriesPerBlock;
        // Highest entry at the bottom, so the lowest is handed out first.
        RwUInt8 *entry = LastEntry(fl, block);
        for (RwUInt32 i = 0; i < fl->entriesPerBlock; ++i, entry -= fl->entrySize) stack[i] = entry;
        fl->freeTop = stack + fl->entriesPerBlock - 1;
    }
    return *fl->freeTop--;
}

// The entry must come from this pool and be freed once; nothing here checks that.
RwFreeList *RwFreeListFree(RwFreeList *fl, void *entry)
{
    *++fl->freeTop = entry;
    return fl;
}

RwFreeList *RwFreeListForEachUsed(RwFreeList *fl, RwFreeListCallBack callBack, void *data)
{
    for (void *block = fl->firstBlock; block; block = NextBlock(block)) {
        RwUInt8 *entry = FirstEntry(fl, block);
        for (RwUInt32 i = 0; i < fl->entriesPerBlock; ++i, entry += fl->entrySize) {
            bool isFree = false;
            // An entry is in use if it is not on the free stack. The search is linear for each
            // entry, so this is slow on large pools.
            for (void **slot = fl->freeStack; slot <= fl->freeTop; ++slot) {
                if (*slot == entry) {
                    isFree = true;
                    break;
                }
            }
            if (!isFree) callBack(entry, data);
        }
    }
    return fl;
}

int RwFreeListCompareEntries(const void *a, const void *b)
{
    // The arguments point at stack slots, so the pointers inside them are compared. Their
    // difference might not fit an int.
    const uintptr_t pa = (uintptr_t) * (void *const *)a;
    const uintptr_t pb = (uintptr_t) * (void *const *)b;
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

RwInt32 RwFreeListPurge(RwFreeList *fl)
{
    if (fl->freeTop < fl->freeStack) return 0;
    size_t freeCount = (size_t)(fl->freeTop - fl->freeStack) + 1;
    std::qsort(fl->freeStack, freeCount, sizeof(void *), RwFreeListCompareEntries);

    // Sort the chain by address: swap out-of-order neighbours until a pass swaps none.
    for (bool swapped = true; swapped;) {
        swapped = false;
        void **link = &fl->firstBlock;
        while (*link && NextBlock(*link)) {
            void *a = *link;
            void *b = NextBlock(a);
            if ((uintptr_t)b < (uintptr_t)a) {
                NextBlock(a) = NextBlock(b);
                NextBlock(b) = a;
                *link = b;
                swapped = true;
            }
            // After a swap this steps to b's link, which now holds a, so a can keep moving along
            // in the same pass.
            link = &NextBlock(*link);
        }
    }

    RwInt32 released = 0;
    size_t cursor = 0;
    // Stack and chain are both in address order, so cursor never has to move back.
    for (void **link = &fl->firstBlock; *link;) {
        void *block = *link;
        RwUInt8 *first = FirstEntry(fl, block);
        RwUInt8 *last = LastEntry(fl, block);
        while (cursor < freeCount && (uintptr_t)fl->freeStack[cursor] < (uintptr_t)first) ++cursor;
        // If the first entry is at cursor and the last exactly entriesPerBlock - 1 slots later,
        // all entries between them are free too. With four entries and cursor 8, slots 8 and 11
        // must match.
        const size_t lastSlot = cursor + fl->entriesPerBlock - 1;
        if (cursor < freeCount && fl->freeStack[cursor] == first && lastSlot < freeCount &&
            fl->freeStack[lastSlot] == last) {
            *link = NextBlock(block);
            RwFree(block);
            // Closing the gap puts the next free entry at cursor, and *link already names the next
            // block, so neither advances.
            std::memmove(fl->freeStack + cursor, fl->freeStack + lastSlot + 1,
                         (freeCount - lastSlot - 1) * sizeof(void *));
            freeCount -= fl->entriesPerBlock;
            fl->totalEntries -= fl->entriesPerBlock;
            fl->freeTop -= fl->entriesPerBlock;
            released += (RwInt32)fl->blockSize;
            continue;
        }
        link = &NextBlock(block);
    }
    return released;
}

RwInt32 RwFreeListPurgeAllFreeLists(void)
{
    RwInt32 released = 0;
    for (RwLLLink *l = gFreeLists.link.next; l != &gFreeLists.link; l = l->next)
        released += RwFreeListPurge(rwLLLinkGetData(l, RwFreeList, link));
    return released;
}

RwInt32 RwFreeListPurgeAll(void) { return RwFreeListPurgeAllFreeLists(); }

// Plain entries come straight from RwMalloc and never enter the pool, so RwFreeListForEachUsed and
// purging do not see them.
void *RwEngineFreeListAllocPlain(RwFreeList *fl) { return RwMalloc(fl->entrySize); }

RwFreeList *RwEngineFreeListFreePlain(RwFreeList *fl, void *entry)
{
    RwFree(entry);
    return fl;
}

// Allocation and release go through separate engine hooks, which must be a matching pair: a plain
// entry must not be pushed on a pool's stack.
void *RwFreeListAllocEntry(RwFreeList *fl) { return RWSRCGLOBAL(memoryAlloc)(fl); }
void RwFreeListFreeEntry(RwFreeList *fl, void *entry) { RWSRCGLOBAL(memoryFree)(fl, entry); }

/*
 * Carves one caller-supplied memory block into a best-fit heap. The RwResHeap record sits at the
 * start, followed by a chain of blocks in address order, each a one-granule header with its data
 * behind it. Allocation splits a free block, freeing merges it with free neighbours, and resizing
 * tries to work in place before it moves the data. These operations keep freeHint on the lowest
 * free block, or null when there is none, so a search can start there. RwResHeapInit must succeed
 * before the heap is used.
 */
#include <cstring>

#include "RwResources.h"

namespace {

using Block = RwResHeapBlockHeader;
static_assert(sizeof(Block) == rwRESHEAPGRANULE, "a block header is one granule");

constexpr RwUInt32 kHeader = rwRESHEAPGRANULE;
constexpr RwUInt32 kInUse = 1;
// A split leaves no free block behind an allocation unless it exceeds this.
constexpr RwUInt32 kSplitSlack = 64;

// The mask works only while the granule is a power of two. Callers first reject sizes above
// UINT32_MAX - kHeader, where the addition would wrap.
RwUInt32 RoundUp(RwUInt32 size) { return (size + kHeader - 1) & ~(kHeader - 1); }
RwUInt8 *Data(Block *b) { return (RwUInt8 *)b + kHeader; }
Block *BlockOf(void *data) { return (Block *)(void *)((RwUInt8 *)data - kHeader); }
bool IsFree(const Block *b) { return b && !(b->flags & kInUse); }

// `b` takes in its free successor, header included.
void Absorb(Block *b)
{
    Block *n = b->next;
    b->size += n->size + kHeader;
    b->next = n->next;
    if (n->next) n->next->prev = b;
    // The header of `n` is dead from here on, so a hint that pointed at it has to move to `b`.
    if (b->heap->freeHint == n) b->heap->freeHint = b;
}

// Makes a free block of the bytes of `b` beyond `keep`, merged with a free successor.
Block *SplitAfter(Block *b, RwUInt32 keep)
{
    // `b` must hold at least `keep` plus one header, or the size of `rest` wraps. With 256 bytes
    // and a `keep` of 96, `rest` gets 160 less its header.
    Block *rest = (Block *)(void *)(Data(b) + keep);
    rest->heap = b->heap;
    rest->size = b->size - keep - kHeader;
    rest->flags = 0;
    rest->prev = b;
    rest->next = b->next;
    if (b->next) b->next->prev = rest;
    b->next = rest;
    b->size = keep;
    // A shrinking realloc can split a used block that has a free one behind it; merging keeps two
    // free blocks from lying side by side.
    if (IsFree(rest->next)) Absorb(rest);
    return rest;
}

Block *NextFree(Block *b)
{
    while (b && (b->flags & kInUse)) b = b->next;
    return b;
}

Block *BestFit(RwResHeap *heap, RwUInt32 size)
{
    Block *best = nullptr;
    // The strict comparison keeps the lowest address among blocks of equal size.
    for (Block *b = heap->freeHint; b; b = b->next)
        if (IsFree(b) && b->size >= size && (best == nullptr || b->size < best->size)) best = b;
    return best;
}

}  // namespace

RwBool RwResHeapInit(void *block, RwUInt32 size)
{
    RwResHeap *heap = (RwResHeap *)block;
    const uintptr_t start = (uintptr_t)block;
    // The first header is rounded up and the end rounded down to the granule, which keeps block
    // sizes multiples of it and later headers aligned.
    const uintptr_t first = (start + sizeof(RwResHeap) + kHeader - 1) & ~(uintptr_t)(kHeader - 1);
    const uintptr_t end = (start + size) & ~(uintptr_t)(kHeader - 1);
    if (end < first + kHeader + kHeader) return FALSE;
    Block *b = (Block *)first;
    b->heap = heap;
    b->next = nullptr;
    b->prev = nullptr;
    b->size = (RwUInt32)(end - first - kHeader);
    b->flags = 0;
    heap->firstBlock = b;
    heap->freeHint = b;
    return TRUE;
}

void *RwResHeapAlloc(RwResHeap *heap, RwUInt32 size)
{
    if (size > UINT32_MAX - kHeader) return nullptr;
    size = RoundUp(size);
    Block *b = BestFit(heap, size);
    if (b == nullptr) return nullptr;
    // Up to 64 spare bytes stay with the allocation: a request for 128 takes a 192-byte block
    // whole.
    if (b->size > size + kSplitSlack) SplitAfter(b, size);
    // This follows the split because `b->next` may now be the remainder, which is then the lowest
    // free block.
    if (heap->freeHint == b) heap->freeHint = NextFree(b->next);
    b->flags |= kInUse;
    return Data(b);
}

void *RwResHeapCalloc(RwResHeap *heap, RwUInt32 count, RwUInt32 size)
{
    // The product is formed in 64 bits: 65536 times 65536 would wrap to 0 in 32 bits and pass as a
    // tiny request.
    const uint64_t bytes = (uint64_t)count * size;
    if (bytes > UINT32_MAX) return nullptr;
    void *data = RwResHeapAlloc(heap, (RwUInt32)bytes);
    if (data) std::memset(data, 0, (size_t)bytes);
    return data;
}

void RwResHeapFree(void *data)
{
    Block *b = BlockOf(data);
    RwResHeap *heap = b->heap;
    b->flags &= ~kInUse;
    if (heap->freeHint == nullptr || heap->freeHint > b) heap->freeHint = b;
    // The predecessor is merged first, so that the joined block can then take in the successor and
    // three free pieces become one.
    if (IsFree(b->prev)) {
        Block *p = b->prev;
        Absorb(p);
        b = p;
    }
    if (IsFree(b->next)) Absorb(b);
}

// `data` must be a live allocation of this heap; null is not treated as a new request. On failure
// the old allocation stays as it was.
void *RwResHeapRealloc(RwResHeap *heap, void *data, RwUInt32 size)
{
    if (size > UINT32_MAX - kHeader) return nullptr;
    size = RoundUp(size);
    Block *b = BlockOf(data);
    if (size <= b->size) {
        if (b->size > size + kSplitSlack) {
            Block *rest = SplitAfter(b, size);
            if (heap->freeHint == nullptr || heap->freeHint > rest) heap->freeHint = rest;
        }
        return data;
    }
    const RwUInt32 growth = size - b->size;
    Block *n = b->next;
    if (IsFree(n) && n->size + kHeader >= growth) {
        // Too little would remain for a block of its own, so `b` takes its successor whole.
        if (n->size + kHeader <= growth + kSplitSlack) {
            const bool hinted = heap->freeHint == n;
            b->size += n->size + kHeader;
            b->next = n->next;
            if (n->next) n->next->prev = b;
            if (hinted) heap->freeHint = NextFree(b->next);
        } else {
            const bool hinted = heap->freeHint == n;
            Block moved = *n;
            Block *rest = (Block *)(void *)(Data(b) + size);
            rest->heap = heap;
            rest->next = moved.next;
            rest->prev = b;
            // Growing from 64 to 128 beside a free block of 256 gives a growth of 64 and leaves
            // 192 here.
            rest->size = moved.size + kHeader - growth - kHeader;
            rest->flags = 0;
            if (moved.next) moved.next->prev = rest;
            b->next = rest;
            b->size = size;
            if (hinted) heap->freeHint = rest;
        }
        return data;
    }
    void *fresh = RwResHeapAlloc(heap, size);
    if (fresh == nullptr) return nullptr;
    // Only a growing request gets this far, so the old size fits in the new block.
    std::memcpy(fresh, data, b->size);
    RwResHeapFree(data);
    return fresh;
}

// The heap lies wholly inside the caller's block, so there is nothing to release.
RwBool RwResHeapDestroy(RwResHeap *) { return TRUE; }

// Sizes leave out the headers. If no block is used, or none free, that kind's largest stays 0 and
// its smallest 0xFFFFFFFF.
RwBool RwResHeapGetStatistics(RwResHeap *heap, RwUInt32 *usedTotal, RwUInt32 *freeTotal,
                              RwUInt32 *largestUsed, RwUInt32 *largestFree, RwUInt32 *smallestUsed,
                              RwUInt32 *smallestFree)
{
    *usedTotal = *freeTotal = *largestUsed = *largestFree = 0;
    *smallestUsed = *smallestFree = 0xFFFFFFFFu;
    for (Block *b = heap->firstBlock; b; b = b->next) {
        if (b->flags & kInUse) {
            *usedTotal += b->size;
            if (b->size > *largestUsed) *largestUsed = b->size;
            if (b->size < *smallestUsed) *smallestUsed = b->size;
        } else {
            *freeTotal += b->size;
            if (b->size > *largestFree) *largestFree = b->size;
            if (b->size < *smallestFree) *smallestFree = b->size;
        }
    }
    return TRUE;
}

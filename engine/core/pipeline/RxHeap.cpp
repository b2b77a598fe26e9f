// First fit over an unordered array of free entries; neighbours merge on free.
#include "RxHeap.h"

#include <cstring>

#include "RwError.h"
#include "RwMemory.h"

// Serves 32-byte aligned blocks out of large superblocks. Each block has a header linked to its
// neighbours in memory, and a separate array lists the free ones; a header's freeEntry points to
// its array entry and is null while the block is in use. That array can move or be reordered, so
// the helpers that do so also repair the back pointers. Allocation takes a listed entry or one
// from a new superblock, freeing merges neighbours, and a reset rebuilds every superblock as one
// free block.
static_assert(sizeof(rxHeapBlockHeader) == 32, "payloads must stay 32-byte aligned");

namespace {

constexpr RwUInt32 kHeader = 32;
constexpr RwUInt32 kSplitMinimum = 256; // smaller remainders stay with the block
constexpr RwUInt32 kEntryGrowth = 32;
// The superblock starts at the first 128-byte boundary after its descriptor.
constexpr size_t kSuperBlockSlack = 127 + sizeof(rxHeapSuperBlockDescriptor);

// Rounds up to a multiple of 32: 33 becomes 64, 64 stays 64 and 0 stays 0.
RwUInt32 RoundUp32(RwUInt32 size) { return (size + 31u) & ~31u; }

// A request so large that rounding it, or adding a superblock's headers to
// it, would wrap the 32-bit size can never be met.
bool TooLarge(RwUInt32 size) { return size > UINT32_MAX - 3 * kHeader; }

rxHeapBlockHeader *HeaderAt(void *base, RwUInt32 offset)
{
    return (rxHeapBlockHeader *)(void *)((RwUInt8 *)base + offset);
}
void *Payload(rxHeapBlockHeader *header) { return header + 1; }

// Makes sure one more entry fits. Entry pointers held by a caller may be stale afterwards, since
// the array can move.
RwBool EnsureEntryRoom(RxHeap *heap)
{
    if (heap->entriesUsed < heap->entriesAlloced) return TRUE;
    RwUInt32 count = heap->entriesAlloced + kEntryGrowth;
    auto *grown = (rxHeapFreeBlock *)RwRealloc(heap->freeBlocks, count * sizeof(rxHeapFreeBlock));
    if (grown == nullptr) return FALSE;
    heap->freeBlocks = grown;
    heap->entriesAlloced = count;
    // The array may have a new address, so each free header must be pointed at its entry again.
    for (RwUInt32 i = 0; i < heap->entriesUsed; ++i) grown[i].ptr->freeEntry = &grown[i];
    return TRUE;
}

rxHeapFreeBlock *AddEntry(RxHeap *heap, rxHeapBlockHeader *header)
{
    if (!EnsureEntryRoom(heap)) return nullptr;
    rxHeapFreeBlock *entry = &heap->freeBlocks[heap->entriesUsed++];
    entry->size = header->size;
    entry->ptr = header;
    header->freeEntry = entry;
    return entry;
}

// Fills the gap with the last entry, so removal takes constant time but can move another block's
// entry. Read freeEntry again from the header after calling this.
void RemoveEntry(RxHeap *heap, rxHeapFreeBlock *entry)
{
    rxHeapFreeBlock *last = &heap->freeBlocks[heap->entriesUsed - 1];
    if (entry != last) {
        *entry = *last;
        entry->ptr->freeEntry = entry;
    }
    --heap->entriesUsed;
}

// Lays a superblock out as leading header, one free block and trailing header,
// chained after `before`. Returns false when its free entry cannot be added.
RwBool SetUpSuperBlock(RxHeap *heap, rxHeapSuperBlockDescriptor *desc, rxHeapBlockHeader *before)
{
    // The two outer headers have size 0 and no free entry, so merging stops at them and every real
    // block has a neighbour on both sides. A superblock of 128 bytes leaves 128 - 96 = 32 usable
    // bytes.
    rxHeapBlockHeader *lead = HeaderAt(desc->start, 0);
    rxHeapBlockHeader *block = HeaderAt(desc->start, kHeader);
    rxHeapBlockHeader *trail = HeaderAt(desc->start, desc->size - kHeader);
    *lead = rxHeapBlockHeader{before, block, 0, nullptr};
    *block = rxHeapBlockHeader{lead, trail, desc->size - 3 * kHeader, nullptr};
    *trail = rxHeapBlockHeader{block, nullptr, 0, nullptr};
    if (before != nullptr) before->next = lead;
    return AddEntry(heap, block) != nullptr;
}

// The descriptor sits at the very start of the allocation, so freeing the descriptor releases the
// whole superblock.
rxHeapSuperBlockDescriptor *NewSuperBlock(RwUInt32 size)
{
    void *mem = RwMalloc(size + kSuperBlockSlack);
    if (mem == nullptr) return nullptr;
    auto *desc = (rxHeapSuperBlockDescriptor *)mem;
    // Adding the slack and masking gives a 128-byte boundary that lies past the descriptor and
    // still leaves size bytes before the end of the allocation.
    uintptr_t start = ((uintptr_t)mem + kSuperBlockSlack) & ~(uintptr_t)127;
    desc->start = (void *)start;
    desc->size = size;
    desc->next = nullptr;
    return desc;
}

rxHeapBlockHeader *Trailer(rxHeapSuperBlockDescriptor *desc) { return HeaderAt(desc->start, desc->size - kHeader); }

void ReportAllocFailure(RwUInt32 size)
{
    RwErrorReport(E_RW_NOMEM, size);
    RwErrorReport(E_RW_NULLP);
}

// Gives the request from the block of `entry`, splitting off a large remainder.
void *TakeFromEntry(RxHeap *heap, rxHeapFreeBlock *entry, RwUInt32 size)
{
    rxHeapBlockHeader *block = entry->ptr;
    // The entry must be at least as large as the request. Taking 128 from 512 leaves 384, of which
    // 32 become a header and 352 stay free; taking 320 leaves only 192, so the whole block is
    // given.
    if (entry->size - size < kSplitMinimum) {
        RemoveEntry(heap, entry);
    } else {
        rxHeapBlockHeader *rest = HeaderAt(Payload(block), size);
        rest->prev = block;
        rest->next = block->next;
        rest->size = block->size - size - kHeader;
        // The remainder takes over the existing entry, so a split never needs to grow the array
        // and cannot fail.
        rest->freeEntry = entry;
        block->next->prev = rest;
        block->next = rest;
        block->size = size;
        entry->ptr = rest;
        entry->size = rest->size;
    }
    block->freeEntry = nullptr;
    return Payload(block);
}

rxHeapFreeBlock *FindOrGrow(RxHeap *heap, RwUInt32 size)
{
    // Searches from the end, so the most recently added entries are tried first.
    for (RwUInt32 i = heap->entriesUsed; i-- > 0;) {
        if (heap->freeBlocks[i].size >= size) return &heap->freeBlocks[i];
    }
    // A request that does not fit the usual superblock together with its three headers gets a
    // superblock of its own size.
    RwUInt32 want = size + 3 * kHeader > heap->superBlockSize ? size + 3 * kHeader : heap->superBlockSize;
    rxHeapSuperBlockDescriptor *desc = NewSuperBlock(want);
    if (desc == nullptr) return nullptr;
    if (!SetUpSuperBlock(heap, desc, Trailer(heap->head))) {
        // The old trailer was already linked to the new superblock, so that link must be cut
        // before the memory is freed.
        Trailer(heap->head)->next = nullptr;
        RwFree(desc);
        return nullptr;
    }
    desc->next = heap->head;
    heap->head = desc;
    // Setting up the superblock appended its free block, so that block is the last entry.
    return &heap->freeBlocks[heap->entriesUsed - 1];
}

}  // namespace

RxHeap *RxHeapCreate(RwUInt32 size)
{
    auto *heap = (RxHeap *)RwMalloc(sizeof(RxHeap));
    if (heap == nullptr) return nullptr;
    *heap = RxHeap{};
    // The minimum of 128 covers the three 32-byte headers and one 32-byte payload.
    heap->superBlockSize = RoundUp32(size) < 128 ? 128 : RoundUp32(size);
    heap->head = NewSuperBlock(heap->superBlockSize);
    if (heap->head == nullptr || !SetUpSuperBlock(heap, heap->head, nullptr)) {
        RwFree(heap->head);
        RwFree(heap);
        return nullptr;
    }
    heap->headBlock = HeaderAt(heap->head->start, 0);
    return heap;
}

void RxHeapDestroy(RxHeap *heap)
{
    if (heap == nullptr) return;
    RwFree(heap->freeBlocks);
    for (rxHeapSuperBlockDescriptor *desc = heap->head; desc != nullptr;) {
        rxHeapSuperBlockDescriptor *next = desc->next;
        RwFree(desc);
        desc = next;
    }
    RwFree(heap);
}

void *RxHeapAlloc(RxHeap *heap, RwUInt32 size)
{
    if (heap == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    if (TooLarge(size)) {
        ReportAllocFailure(size);
        return nullptr;
    }
    size = RoundUp32(size);
    rxHeapFreeBlock *entry = heap->entriesUsed == 0 ? nullptr : FindOrGrow(heap, size);
    if (entry == nullptr) {
        ReportAllocFailure(size);
        return nullptr;
    }
    return TakeFromEntry(heap, entry, size);
}

// The block must be a payload from this heap that is still in use, as its header is read from the
// 32 bytes before it. Freed space joins a free neighbour on either side, and each header swallowed
// by a merge adds 32 bytes to the size.
void RxHeapFree(RxHeap *heap, void *block)
{
    rxHeapBlockHeader *h = (rxHeapBlockHeader *)block - 1;
    rxHeapBlockHeader *p = h->prev;
    rxHeapBlockHeader *n = h->next;
    bool prevFree = p != nullptr && p->freeEntry != nullptr;
    bool nextFree = n != nullptr && n->freeEntry != nullptr;
    if (prevFree && nextFree) {
        // This comes first because it may move the entry of p; p->freeEntry is read only after it
        // has been repaired.
        RemoveEntry(heap, n->freeEntry);
        p->size += h->size + n->size + 2 * kHeader;
        p->freeEntry->size = p->size;
        p->next = n->next;
        n->next->prev = p;
    } else if (prevFree) {
        p->size += h->size + kHeader;
        p->freeEntry->size = p->size;
        p->next = n;
        n->prev = p;
    } else if (nextFree) {
        h->size += n->size + kHeader;
        // The entry of the next block is taken over and redirected to this header, so the array
        // does not change length.
        h->freeEntry = n->freeEntry;
        h->freeEntry->ptr = h;
        h->freeEntry->size = h->size;
        h->next = n->next;
        n->next->prev = h;
    } else {
        AddEntry(heap, h); // when the array cannot grow the block waits for the next reset
    }
}

// Resizes in place where possible and otherwise moves the data. On failure it returns null and the
// old block stays valid. The last parameter is ignored.
void *RxHeapRealloc(RxHeap *heap, void *block, RwUInt32 newSize, RwBool)
{
    rxHeapBlockHeader *h = (rxHeapBlockHeader *)block - 1;
    if (TooLarge(newSize)) {
        ReportAllocFailure(newSize);
        return nullptr;
    }
    newSize = RoundUp32(newSize);
    RwUInt32 oldSize = h->size;
    if (newSize <= oldSize) {
        RwUInt32 shrink = oldSize - newSize;
        // Room for the entry is secured before any header changes, so adding the tail below cannot
        // fail halfway. Without room the block simply keeps its size.
        if (shrink < kSplitMinimum || !EnsureEntryRoom(heap)) return block;
        rxHeapBlockHeader *tail = HeaderAt(Payload(h), newSize);
        tail->prev = h;
        tail->next = h->next;
        tail->size = shrink - kHeader;
        h->next->prev = tail;
        h->next = tail;
        h->size = newSize;
        AddEntry(heap, tail);
        return block;
    }
    RwUInt32 grow = newSize - oldSize;
    rxHeapBlockHeader *n = h->next;
    // Absorbing the next block also gains its header. Growing from 64 to 128 needs 64 more bytes,
    // so a free neighbour of 32 bytes is enough.
    if (n->freeEntry != nullptr && n->size + kHeader >= grow) {
        rxHeapFreeBlock *entry = n->freeEntry;
        rxHeapBlockHeader *after = n->next;
        RwUInt32 nextSize = n->size;
        if (oldSize + nextSize + kHeader - newSize < kSplitMinimum) {
            RemoveEntry(heap, entry);
            h->size = oldSize + nextSize + kHeader;
            h->next = after;
            after->prev = h;
        } else {
            rxHeapBlockHeader *rest = HeaderAt(Payload(h), newSize);
            rest->prev = h;
            rest->next = after;
            // The old and new headers cancel out, so only the growth is lost. With 512 free and a
            // growth of 64, 448 remain.
            rest->size = nextSize - grow;
            rest->freeEntry = entry;
            after->prev = rest;
            h->next = rest;
            h->size = newSize;
            entry->ptr = rest;
            entry->size = rest->size;
        }
        return block;
    }
    void *moved = RxHeapAlloc(heap, newSize);
    if (moved == nullptr) {
        RwErrorReport(E_RW_NOMEM, newSize);
        return nullptr;
    }
    // Only the old size is copied, so the added part of the new block is uninitialised.
    memcpy(moved, block, oldSize);
    RxHeapFree(heap, block);
    return moved;
}

// Makes every block handed out before the call invalid, but keeps the superblocks and the entry
// array for reuse.
RwBool RxHeapReset(RxHeap *heap)
{
    heap->entriesUsed = 0;
    rxHeapBlockHeader *before = nullptr;
    // The head superblock is left for last so that its trailer ends the chain, because FindOrGrow
    // links new superblocks after the trailer of the head.
    for (rxHeapSuperBlockDescriptor *desc = heap->head->next; desc != nullptr; desc = desc->next) {
        if (!SetUpSuperBlock(heap, desc, before)) return FALSE;
        if (before == nullptr) heap->headBlock = HeaderAt(desc->start, 0);
        before = Trailer(desc);
    }
    if (!SetUpSuperBlock(heap, heap->head, before)) return FALSE;
    if (before == nullptr) heap->headBlock = HeaderAt(heap->head->start, 0);
    return TRUE;
}

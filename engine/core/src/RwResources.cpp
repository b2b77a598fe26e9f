/*
 * Caches resource entries in a fixed-size arena and evicts old ones when room runs out. Arena
 * entries sit on one of two lists, those touched this frame and those from earlier frames, with
 * the most recently used in front. Allocating or using an entry puts it on this frame's list, and
 * RwResourcesAdvanceFrame turns that list into the older one. An entry may vanish during a later
 * allocation, so the owner's reference is cleared and its callback run when that happens. Entries
 * can also live outside the arena, where they are on no list and stay until freed explicitly.
 */
#include "RwResources.h"

#include <initializer_list>

#include "RwEngine.h"

namespace {

RwInt32 gResourcesOffset = 0;
RwInt32 gResourcesOpenCount = 0;
// The arena size for the module's next open; 0 until set before it.
RwUInt32 gNextArenaSize = 0;

constexpr RwUInt32 kEntryHeader = sizeof(RwResEntry);

RwResourcesModuleData &Data() { return *RWENGINEMODULE(gResourcesOffset, RwResourcesModuleData); }
RwResHeap *Heap() { return (RwResHeap *)Data().arenaBlock; }
// Entries outside the arena get null links at allocation, while a listed entry has a neighbour or
// the list head in `next`. The link therefore tells which allocator owns the memory.
bool InArena(const RwResEntry *e) { return e->link.next != nullptr; }

RwResEntry *LastEntry(RwLinkList *list)
{
    // The list must not be empty, or the list head itself would be taken for an entry.
    return rwLLLinkGetData(list->link.prev, RwResEntry, link);
}

void FreeAll(RwResourcesModuleData &d)
{
    // RwResourcesFreeEntry unlinks the entry, which is what moves this loop forward.
    for (RwLinkList *list : {d.thisFrameList, d.olderList})
        while (!RwLinkListEmpty(list)) RwResourcesFreeEntry(LastEntry(list));
    d.bytesDroppedThisFrame = 0;
}

// A new arena block of `size` bytes with its heap laid out; false with the error recorded.
bool CreateArena(RwResourcesModuleData &d, RwUInt32 size)
{
    d.arenaSize = size;
    d.arenaBlock = RwMalloc(size);
    if (d.arenaBlock == nullptr) {
        RwErrorReport(E_RW_NOMEM, size);
        // Both failure paths leave a null block and a size of 0, which RwResourcesAllocateEntry
        // copes with by reporting an error.
        d.arenaSize = 0;
        return false;
    }
    if (!RwResHeapInit(d.arenaBlock, size)) {
        RwFree(d.arenaBlock);
        d.arenaBlock = nullptr;
        d.arenaSize = 0;
        RwErrorReport(E_RW_RESOURCESARENA, size);
        return false;
    }
    return true;
}

void DestroyArena(RwResourcesModuleData &d)
{
    if (d.arenaBlock) {
        RwResHeapDestroy((RwResHeap *)d.arenaBlock);
        RwFree(d.arenaBlock);
    }
    d.arenaBlock = nullptr;
}

}  // namespace

void *RwResourcesModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    // Data() finds the module's state through this offset, so it is stored before anything else
    // runs.
    gResourcesOffset = offset;
    RwResourcesModuleData &d = *(RwResourcesModuleData *)(void *)((RwUInt8 *)instance + offset);
    if (!CreateArena(d, gNextArenaSize ? gNextArenaSize : rwRESOURCESDEFAULTARENASIZE)) return nullptr;
    RwLinkListInitialize(&d.entryLists[0]);
    RwLinkListInitialize(&d.entryLists[1]);
    d.olderList = &d.entryLists[0];
    d.thisFrameList = &d.entryLists[1];
    d.bytesInUse = 0;
    d.bytesDroppedThisFrame = 0;
    ++gResourcesOpenCount;
    return instance;
}

void *RwResourcesModuleClose(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RwResourcesModuleData &d = Data();
    // Entries go before the arena, because their callbacks and headers still need its memory.
    FreeAll(d);
    DestroyArena(d);
    --gResourcesOpenCount;
    return instance;
}

// While the module is closed this only records the size, and 0 selects the default again. While it
// is open, the arena is rebuilt at once and its entries are lost; if that fails, the module is
// left without an arena.
RwBool RwResourcesSetArenaSize(RwUInt32 bytes)
{
    if (gResourcesOpenCount == 0) {
        gNextArenaSize = bytes;
        return TRUE;
    }
    RwResourcesModuleData &d = Data();
    FreeAll(d);
    DestroyArena(d);
    return CreateArena(d, bytes);
}

RwUInt32 RwResourcesGetArenaSize(void)
{
    if (gResourcesOpenCount == 0) return gNextArenaSize ? gNextArenaSize : rwRESOURCESDEFAULTARENASIZE;
    return Data().arenaSize;
}

// Measures what the current frame has asked for, including entries already evicted in it. Live
// entries of 1000 and 500 bytes plus 200 dropped give 1700. Entry headers are not counted.
RwUInt32 RwResourcesGetArenaUsage(void)
{
    RwResourcesModuleData &d = Data();
    RwUInt32 usage = d.bytesDroppedThisFrame;
    for (RwLLLink *l = d.thisFrameList->link.next; l != &d.thisFrameList->link; l = l->next)
        usage += rwLLLinkGetData(l, RwResEntry, link)->size;
    return usage;
}

RwResEntry *RwResourcesAllocateEntry(void *owner, RwResEntry **ownerRef, RwInt32 size, RwBool inArena,
                                     RwResEntryDestroyNotify destroyNotify)
{
    RwResEntry *entry = nullptr;
    // The heap and the allocator are asked for the data plus the entry header, and that sum must
    // fit in 32 bits.
    if (size < 0 || (RwUInt32)size > UINT32_MAX - kEntryHeader) {
        if (ownerRef) *ownerRef = nullptr;
        RwErrorReport(E_RW_RESOURCESARENA, size);
        return nullptr;
    }
    if (!inArena) {
        entry = (RwResEntry *)RwMalloc((size_t)size + kEntryHeader);
        if (entry == nullptr) return nullptr;
        entry->link.next = entry->link.prev = nullptr;
    } else {
        RwResourcesModuleData &d = Data();
        // Each pass either allocates, frees one entry or gives up, so the loop ends. Several
        // evictions may be needed before the heap has a large enough gap.
        for (;;) {
            if (d.arenaBlock) entry = (RwResEntry *)RwResHeapAlloc(Heap(), (RwUInt32)size + kEntryHeader);
            if (entry) break;
            // Make room: the least recently used entry of earlier frames first,
            // this frame's only when nothing older is left.
            if (!RwLinkListEmpty(d.olderList)) {
                RwResourcesFreeEntry(LastEntry(d.olderList));
            } else if (!RwLinkListEmpty(d.thisFrameList)) {
                RwResEntry *victim = LastEntry(d.thisFrameList);
                // The victim's size is counted before the free, after which its header can no
                // longer be read.
                d.bytesDroppedThisFrame += victim->size;
                RwResourcesFreeEntry(victim);
            } else {
                if (ownerRef) *ownerRef = nullptr;
                RwErrorReport(E_RW_RESOURCESARENA, size);
                return nullptr;
            }
        }
        RwLinkListAddLLLink(d.thisFrameList, &entry->link);
        // `bytesInUse` covers arena entries only and counts data without headers, matching the
        // subtraction in RwResourcesFreeEntry.
        d.bytesInUse += (RwUInt32)size;
    }
    entry->size = (RwUInt32)size;
    entry->owner = owner;
    entry->ownerRef = ownerRef;
    entry->destroyNotify = destroyNotify;
    if (ownerRef) *ownerRef = entry;
    return entry;
}

// Moves an arena entry to this frame's list, which shields it from eviction until the older list
// is empty. Call it whenever a cached entry is used again.
RwResEntry *RwResourcesUseEntry(RwResEntry *entry)
{
    if (InArena(entry)) {
        RwLLLinkRemove(&entry->link);
        RwLinkListAddLLLink(Data().thisFrameList, &entry->link);
    }
    return entry;
}

RwBool RwResourcesFreeEntry(RwResEntry *entry)
{
    // The callback runs first, while the entry is still linked and the owner's reference still
    // points to it.
    if (entry->destroyNotify) entry->destroyNotify(entry);
    if (entry->ownerRef) *entry->ownerRef = nullptr;
    if (InArena(entry)) {
        RwLLLinkRemove(&entry->link);
        Data().bytesInUse -= entry->size;
        RwResHeapFree(entry);
    } else {
        RwFree(entry);
    }
    return TRUE;
}

RwBool RwResourcesEmptyArena(void)
{
    FreeAll(Data());
    return TRUE;
}

void RwResourcesAdvanceFrame(void)
{
    RwResourcesModuleData &d = Data();
    RwLinkList *older = d.olderList;
    RwLinkList *current = d.thisFrameList;
    // Last frame's entries go in front of the older ones.
    if (!RwLinkListEmpty(older)) {
        // Both lists are rings through their heads, so the splice also holds when this frame's
        // list is empty. With C, D from this frame and A, B older, the result is C, D, A, B, and B
        // is evicted first.
        RwLLLink *first = older->link.next;
        RwLLLink *last = older->link.prev;
        first->prev = current->link.prev;
        current->link.prev->next = first;
        last->next = &current->link;
        current->link.prev = last;
        RwLinkListInitialize(older);
    }
    // The two list heads swap roles, leaving the emptied one to collect the new frame's entries.
    d.olderList = current;
    d.thisFrameList = older;
    d.bytesDroppedThisFrame = 0;
}

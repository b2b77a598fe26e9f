#pragma once
// The resources arena: a fixed block holding rebuildable data (instanced
// geometry), placed by a best-fit heap of 32-byte granules and emptied least
// recently used first when full.
#include "RwTypes.h"

// Heap record at the start of the arena block.
typedef struct RwResHeap {
    struct RwResHeapBlockHeader *firstBlock;
    struct RwResHeapBlockHeader *freeHint; // lowest free block, or an earlier one
} RwResHeap;

// The 32-byte header before every block's data.
typedef struct RwResHeapBlockHeader {
    RwResHeap *heap;
    struct RwResHeapBlockHeader *next;
    struct RwResHeapBlockHeader *prev;
    RwUInt32 size;  // data bytes after the header, a multiple of 32
    RwUInt32 flags; // bit 0: in use
} RwResHeapBlockHeader;

#define rwRESHEAPGRANULE 32

typedef struct RwResEntry RwResEntry;
typedef void (*RwResEntryDestroyNotify)(RwResEntry *entry);

// An entry's header; its data follows (RwResEntryGetData).
struct RwResEntry {
    RwLLLink link; // both null for an entry outside the arena
    RwUInt32 size;
    void *owner;
    RwResEntry **ownerRef;
    RwResEntryDestroyNotify destroyNotify;
};

inline void *RwResEntryGetData(RwResEntry *entry) { return entry + 1; }

typedef struct RwResourcesModuleData {
    RwUInt32 arenaSize;
    RwUInt32 bytesInUse;
    RwUInt32 bytesDroppedThisFrame;
    void *arenaBlock;
    RwLinkList entryLists[2];
    RwLinkList *olderList;     // most to least recently used
    RwLinkList *thisFrameList; // allocated or used since the last frame boundary
} RwResourcesModuleData;

#define rwRESOURCESMODULESIZE ((RwInt32)sizeof(RwResourcesModuleData))
#define rwRESOURCESDEFAULTARENASIZE 0x200000u

RwBool RwResourcesSetArenaSize(RwUInt32 bytes);
RwUInt32 RwResourcesGetArenaSize(void);
RwUInt32 RwResourcesGetArenaUsage(void);
RwResEntry *RwResourcesAllocateEntry(void *owner, RwResEntry **ownerRef, RwInt32 size, RwBool inArena,
                                     RwResEntryDestroyNotify destroyNotify);
RwResEntry *RwResourcesUseEntry(RwResEntry *entry);
RwBool RwResourcesFreeEntry(RwResEntry *entry);
RwBool RwResourcesEmptyArena(void);
void RwResourcesAdvanceFrame(void);

RwBool RwResHeapInit(void *block, RwUInt32 size);
void *RwResHeapAlloc(RwResHeap *heap, RwUInt32 size);
void *RwResHeapCalloc(RwResHeap *heap, RwUInt32 count, RwUInt32 size);
void *RwResHeapRealloc(RwResHeap *heap, void *data, RwUInt32 size);
void RwResHeapFree(void *data);
RwBool RwResHeapDestroy(RwResHeap *heap);
RwBool RwResHeapGetStatistics(RwResHeap *heap, RwUInt32 *usedTotal, RwUInt32 *freeTotal,
                              RwUInt32 *largestUsed, RwUInt32 *largestFree, RwUInt32 *smallestUsed,
                              RwUInt32 *smallestFree);

void *RwResourcesModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwResourcesModuleClose(void *instance, RwInt32 offset, RwInt32 size);

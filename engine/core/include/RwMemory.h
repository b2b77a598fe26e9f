#pragma once
// The engine's memory functions and its pools of fixed-size records.
#include "RwTypes.h"

typedef struct RwMemoryFunctions {
    void *(*rwmalloc)(size_t size);
    void (*rwfree)(void *block);
    void *(*rwrealloc)(void *block, size_t newSize);
    void *(*rwcalloc)(size_t count, size_t size);
} RwMemoryFunctions;

// A pool that grows by blocks and hands entries out from a stack of free ones.
typedef struct RwFreeList {
    void **freeStack;       // pointers to the free entries
    void **freeTop;         // top slot; one before freeStack when nothing is free
    void *firstBlock;       // newest block first; each block's first word links on
    RwUInt32 blockSize;     // entriesPerBlock * entrySize + alignment + link word - 1
    RwUInt32 entrySize;     // rounded up to the alignment
    RwUInt32 alignmentMask; // alignment - 1
    RwUInt32 entriesPerBlock;
    RwUInt32 totalEntries;  // the free stack has room for this many
    RwLLLink link;          // in the engine's list of free lists
} RwFreeList;

typedef RwBool (*RwFreeListCallBack)(void *entry, void *data);

RwBool RwMemoryFunctionsInstall(const RwMemoryFunctions *functions);
RwBool RwMemoryFunctionsClose(void);
RwMemoryFunctions *RwEngineGetMemoryFunctions(void);
void *RwMemoryAllocZeroedDefault(size_t count, size_t size);

// Allocation through the current engine instance's memory functions.
void *RwMalloc(size_t size);
void RwFree(void *block);
void *RwRealloc(void *block, size_t size);
void *RwCalloc(size_t count, size_t size);

RwFreeList *RwFreeListCreate(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment);
RwBool RwFreeListDestroy(RwFreeList *freeList);
void *RwFreeListAlloc(RwFreeList *freeList);
RwFreeList *RwFreeListFree(RwFreeList *freeList, void *entry);
RwFreeList *RwFreeListForEachUsed(RwFreeList *freeList, RwFreeListCallBack callBack, void *data);
RwInt32 RwFreeListPurge(RwFreeList *freeList);
RwInt32 RwFreeListPurgeAllFreeLists(void);
RwInt32 RwFreeListPurgeAll(void);
int RwFreeListCompareEntries(const void *a, const void *b);

// The instance's free-list slots as set by RwEngineInit flag bit 0.
void *RwEngineFreeListAllocPlain(RwFreeList *freeList);
RwFreeList *RwEngineFreeListFreePlain(RwFreeList *freeList, void *entry);

// Allocation through the current instance's free-list slots.
void *RwFreeListAllocEntry(RwFreeList *freeList);
void RwFreeListFreeEntry(RwFreeList *freeList, void *entry);

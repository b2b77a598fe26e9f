#pragma once
// The pipeline heap: superblocks from the engine's memory functions carved into
// 32-byte-aligned blocks, so per-frame cluster data never reaches the system
// allocator once the heap has grown to its working size.
#include "RwTypes.h"

struct rxHeapFreeBlock;

// 32 bytes; the payload follows it.
typedef struct rxHeapBlockHeader {
    struct rxHeapBlockHeader *prev;
    struct rxHeapBlockHeader *next;
    RwUInt32 size;               // payload bytes up to the next header
    struct rxHeapFreeBlock *freeEntry; // null while allocated
} rxHeapBlockHeader;

typedef struct rxHeapFreeBlock {
    RwUInt32 size;
    rxHeapBlockHeader *ptr;
} rxHeapFreeBlock;

typedef struct rxHeapSuperBlockDescriptor {
    void *start;
    RwUInt32 size;
    struct rxHeapSuperBlockDescriptor *next; // the next older superblock
} rxHeapSuperBlockDescriptor;

typedef struct RxHeap {
    RwUInt32 superBlockSize;
    rxHeapSuperBlockDescriptor *head; // newest superblock
    rxHeapBlockHeader *headBlock;
    rxHeapFreeBlock *freeBlocks;
    RwUInt32 entriesAlloced;
    RwUInt32 entriesUsed;
} RxHeap;

RxHeap *RxHeapCreate(RwUInt32 size);
void RxHeapDestroy(RxHeap *heap);
void *RxHeapAlloc(RxHeap *heap, RwUInt32 size);
void RxHeapFree(RxHeap *heap, void *block);
void *RxHeapRealloc(RxHeap *heap, void *block, RwUInt32 newSize, RwBool allowCopy);
RwBool RxHeapReset(RxHeap *heap);

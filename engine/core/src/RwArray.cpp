/*
 * Keeps fixed-size, untyped elements in one contiguous heap block behind a separately allocated
 * header. Adding reserves room and returns a pointer for the caller to fill, while removing lowers
 * the count and leaves the capacity alone. Growth can move the block, so pointers handed out
 * earlier must not be kept across an add.
 */
#include "RwArray.h"

#include <cstring>

#include "RwEngine.h"

namespace {
constexpr RwInt32 kInitialCapacity = 20;

bool Grow(RwArray *a, RwInt32 capacity)
{
    const size_t bytes = (size_t)capacity * (size_t)a->elementSize;
    RwUInt8 *data = (RwUInt8 *)RwRealloc(a->data, bytes);
    if (data == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwInt32)bytes);
        return false;
    }
    // Stored only after success, so a failed grow leaves the old block and capacity in use.
    a->data = data;
    a->numAllocated = capacity;
    return true;
}
}  // namespace

RwArray *RwArrayCreate(RwInt32 elementSize)
{
    RwArray *a = (RwArray *)RwMalloc(sizeof(RwArray));
    if (a == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwInt32)sizeof(RwArray));
        return nullptr;
    }
    const size_t bytes = (size_t)kInitialCapacity * (size_t)elementSize;
    a->data = (RwUInt8 *)RwMalloc(bytes);
    if (a->data == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwInt32)bytes);
        RwFree(a);
        return nullptr;
    }
    a->numElements = 0;
    a->numAllocated = kInitialCapacity;
    a->elementSize = elementSize;
    return a;
}

RwArray *RwArrayEmpty(RwArray *a)
{
    a->numElements = 0;
    return a;
}

void *RwArrayAddEntry(RwArray *a)
{
    // Grows by a quarter: 20 slots become 25, then 31.
    if (a->numElements >= a->numAllocated && !Grow(a, a->numAllocated + a->numAllocated / 4)) return nullptr;
    return a->data + (size_t)a->numElements++ * a->elementSize;
}

void *RwArrayAddEntries(RwArray *a, RwInt32 count)
{
    // An exact fit grows too: 15 used plus 5 new in 20 slots gives 20 + 5 + 5 = 30.
    if (a->numElements + count >= a->numAllocated &&
        !Grow(a, a->numAllocated + count + a->numAllocated / 4))
        return nullptr;
    void *first = a->data + (size_t)a->numElements * a->elementSize;
    a->numElements += count;
    return first;
}

RwBool RwArrayRemoveEntry(RwArray *a, RwInt32 index)
{
    const size_t size = (size_t)a->elementSize;
    // Keeps the order: removing index 1 of 5 moves 3 elements down. The ranges overlap, hence
    // memmove.
    std::memmove(a->data + index * size, a->data + (index + 1) * size,
                 (size_t)(a->numElements - index - 1) * size);
    --a->numElements;
    return TRUE;
}

RwArray *RwArrayRemoveLastEntries(RwArray *a, RwInt32 count)
{
    a->numElements -= count;
    return a;
}

void *RwArrayGetData(const RwArray *a) { return a->numElements ? a->data : nullptr; }
void *RwArrayGetEntry(const RwArray *a, RwInt32 index) { return a->data + (size_t)index * a->elementSize; }
RwInt32 RwArrayGetCount(const RwArray *a) { return a->numElements; }

RwBool RwArrayDestroy(RwArray *a)
{
    if (a->data) RwFree(a->data);
    RwFree(a);
    return TRUE;
}

void *RwArrayDetachData(RwArray *a)
{
    void *data = a->data;
    // An empty array yields null and its block is freed here; otherwise the caller takes over the
    // block.
    if (a->numElements == 0) {
        if (data) RwFree(data);
        data = nullptr;
    }
    RwFree(a);
    return data;
}

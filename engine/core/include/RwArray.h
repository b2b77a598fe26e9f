/*
 * Keeps equally sized entries as raw bytes, with the entry size given at creation and the number
 * in use held apart from the number allocated; entries are handed out as void pointers, so callers
 * supply the type.
 */
#pragma once
// A growable array of fixed-size entries (the world builders' scratch data).
#include "RwTypes.h"

typedef struct RwArray {
    RwUInt8 *data;
    RwInt32 numElements;
    RwInt32 numAllocated;
    RwInt32 elementSize;
} RwArray;

RwArray *RwArrayCreate(RwInt32 elementSize);
RwArray *RwArrayEmpty(RwArray *array);
void *RwArrayAddEntry(RwArray *array);
void *RwArrayAddEntries(RwArray *array, RwInt32 count);
RwBool RwArrayRemoveEntry(RwArray *array, RwInt32 index);
RwArray *RwArrayRemoveLastEntries(RwArray *array, RwInt32 count);
void *RwArrayGetData(const RwArray *array);
void *RwArrayGetEntry(const RwArray *array, RwInt32 index);
RwInt32 RwArrayGetCount(const RwArray *array);
RwBool RwArrayDestroy(RwArray *array);
void *RwArrayDetachData(RwArray *array);

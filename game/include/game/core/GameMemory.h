#pragma once
// Allocation wrappers for the game's plain buffers.
#include <cstddef>

void* MemAlloc(size_t size);
void MemFree(void* block);

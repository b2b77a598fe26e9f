/*
 * Passes straight to malloc and free: failure gives null.
 */
#include "game/core/GameMemory.h"

#include <cstdlib>

void* MemAlloc(size_t size) { return std::malloc(size); }
void MemFree(void* block) { std::free(block); }

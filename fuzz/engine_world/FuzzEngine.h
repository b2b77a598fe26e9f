#pragma once
// A started engine for the fuzz targets, whose allocations are capped so that
// sizes read from the input fail as allocation failures instead of exhausting
// the fuzzer's memory limit.
#include <cstdlib>

#include "rwcore.h"

namespace fuzzengine {

constexpr size_t kMaxBlock = 64u << 20;

inline void *CappedMalloc(size_t size) { return size > kMaxBlock ? nullptr : std::malloc(size); }
inline void *CappedRealloc(void *block, size_t size) { return size > kMaxBlock ? nullptr : std::realloc(block, size); }
inline void *CappedCalloc(size_t count, size_t size)
{
    return size && count > kMaxBlock / size ? nullptr : std::calloc(count, size);
}

// `attach` registers plugins between the engine's initialisation and its opening.
inline bool Start(RwDeviceGetFunction device = RwNullGetDevice, RwBool (*attach)() = nullptr)
{
    static const RwMemoryFunctions memory = {CappedMalloc, std::free, CappedRealloc, CappedCalloc};
    static int window = 0;
    RwEngineOpenParams params{device == RwNullGetDevice ? &window : nullptr};
    RwEngineSetDeviceGetFunction(device);
    return RwEngineInit(&memory, 0) && (attach == nullptr || attach()) && RwEngineOpen(&params) && RwEngineStart();
}

}  // namespace fuzzengine

#pragma once
// A started engine for the fuzz targets. Its allocations are checked against
// the input's allocation bound before they are made, so that a size read from
// the input and trusted is reported at once rather than first allocated.
#include <cstdint>
#include <cstdlib>

#include "AllocationBound.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "rwcore.h"

namespace fuzzengine {

inline void *CappedMalloc(size_t size)
{
    fuzzbound::Check(size);
    return std::malloc(size);
}
inline void *CappedRealloc(void *block, size_t size)
{
    fuzzbound::Check(size);
    return std::realloc(block, size);
}
inline void *CappedCalloc(size_t count, size_t size)
{
    fuzzbound::Check(size && count > SIZE_MAX / size ? SIZE_MAX : count * size);
    return std::calloc(count, size);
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

// The engine on the Direct3D 8 driver's recording back end. Small textures
// keep each run quick; sizes beyond them are refused or fitted.
inline bool StartRecordedSmallTextures()
{
    D3D8SelectBackend(D3D8Backend::Recording);
    D3D8FakeAdapter adapter = d3d8rec::defaultAdapter();
    adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = 256;
    d3d8rec::setAdapters({adapter});
    return Start(RwD3D8GetDevice);
}

}  // namespace fuzzengine

// The clump frame as the script side calls it: the engine world has it only
// inline, and the script side's seam takes it as a function.
#include "script/calls/EngineWorld.h"

// A clump begins with its object header, whose parent is the clump's frame.
RwFrame* RpClumpGetFrame(const RpClump* clump)
{
    return clump ? static_cast<RwFrame*>(reinterpret_cast<const RwObject*>(clump)->parent) : nullptr;
}

// The game's per-atomic extension before the presentation has it, registered
// for real: the sorted rendering reads and writes its records.
#include "RpClump.h"
#include "game/calls/Presentation.h"

namespace {
RwInt32 gExtInfosOffset = -1;

void* ConstructExtInfos(void* object, RwInt32 offset, RwInt32)
{
    *reinterpret_cast<RpAtomicExtInfos*>(static_cast<RwUInt8*>(object) + offset) = RpAtomicExtInfos{};
    return object;
}
}  // namespace

RwBool RpAtomicExtInfosPluginAttach(void)
{
    gExtInfosOffset = RpAtomicRegisterPlugin(sizeof(RpAtomicExtInfos), 0x102, ConstructExtInfos, nullptr, nullptr);
    return gExtInfosOffset >= 0;
}

RpAtomicExtInfos* RpAtomicGetExtInfos(const RpAtomic* atomic)
{
    if (!atomic || gExtInfosOffset < 0) return nullptr;
    return reinterpret_cast<RpAtomicExtInfos*>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(atomic)) +
                                               gExtInfosOffset);
}

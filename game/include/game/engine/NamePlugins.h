#pragma once
// The game's atomic-name (256) and material-name (257) engine plugins: an
// optional name per atomic and material that travels in the binary streams.
#include "RpClump.h"
#include "RpMaterial.h"

#define rwID_ATOMICNAMEPLUGIN 0x100
#define rwID_MATERIALNAMEPLUGIN 0x101

// Where each object's name pointer lies in its plugin data (not positive
// before the attach).
extern RwInt32 gAtomicNameOffset;
extern RwInt32 gMaterialNameOffset;

RwBool RpAtomicNamePluginAttach(void);
RwBool RpMaterialNamePluginAttach(void);

// The name held through an offset, or null.
inline const char *GetPluginName(const void *object, RwInt32 offset)
{
    return offset > 0 ? *(char *const *)(const void *)((const RwUInt8 *)object + offset) : nullptr;
}
inline const char *RpAtomicGetName(const RpAtomic *atomic) { return GetPluginName(atomic, gAtomicNameOffset); }
inline const char *RpMaterialGetName(const RpMaterial *material) { return GetPluginName(material, gMaterialNameOffset); }

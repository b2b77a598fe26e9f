#pragma once
// Shared by the material effects modules: where the plugin's data lives in
// materials, atomics and sectors, the records' free list, the device data the
// drawing code reads, and the combined bump texture.
#include "RpMatFX.h"

extern RwInt32 gMatFXMaterialOffset;
extern RwInt32 gMatFXAtomicOffset;
extern RwInt32 gMatFXSectorOffset;
extern RwFreeList *gMatFXFreeList;

// Indices of the four pixel shaders, in creation order.
enum RpMatFXShader {
    rpMATFXSHADERBUMP = 0,
    rpMATFXSHADERENVWITHBASE = 1,
    rpMATFXSHADERENVALONE = 2,
    rpMATFXSHADERBUMPENV = 3,
    rpMATFXSHADERCOUNT = 4,
};

// What RpMatFXPipelinesOpen reads from the device, and the pipelines it builds.
typedef struct RpMatFXDeviceData {
    RxPipeline *atomicPipeline;
    RxPipeline *sectorPipeline;
    RwUInt32 numBlendStages;
    RwBool multiTexture;
    RwUInt32 multiplyAdd; // the multiply-add operation bit of the caps, or 0
    RwUInt32 pixelShaders[rpMATFXSHADERCOUNT];
} RpMatFXDeviceData;

extern RpMatFXDeviceData gMatFXDevice;

inline RpMatFXMaterialData *&rpMatFXMaterialData(const RpMaterial *material)
{
    return *(RpMatFXMaterialData **)(void *)((RwUInt8 *)const_cast<RpMaterial *>(material) + gMatFXMaterialOffset);
}
inline RwUInt32 &rpMatFXObjectFlag(void *object, RwInt32 offset)
{
    return *(RwUInt32 *)(void *)((RwUInt8 *)object + offset);
}

// The slot of `type`: slot 0 when it has that type, else slot 1 when it has;
// null without a record or without such a slot.
inline RpMatFXEffectSlot *rpMatFXFindSlot(const RpMaterial *material, RwUInt32 type)
{
    RpMatFXMaterialData *data = material != nullptr ? rpMatFXMaterialData(material) : nullptr;
    if (data == nullptr) return nullptr;
    if (data->data[0].effectType == type) return &data->data[0];
    if (data->data[1].effectType == type) return &data->data[1];
    return nullptr;
}

// The material's record, taken from the free list and zeroed when it has none.
RpMatFXMaterialData *rpMatFXMaterialGetData(RpMaterial *material);

// The texel step of a bump slot: 1 / the width of the texture's raster, 0
// without a texture or raster.
RwReal rpMatFXTexelStep(const RwTexture *texture);

// The combined bump texture of a material texture (may be null) and a bump
// texture: the material's colours with the bump heights as alpha. One
// reference, or null when a step fails.
RwTexture *rpMatFXBumpedTextureCreate(RwTexture *materialTexture, RwTexture *bumpTexture);

// Stream callbacks.
RwStream *rpMatFXMaterialStreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwInt32 size);
RwStream *rpMatFXMaterialStreamWrite(RwStream *stream, RwInt32 length, const void *object, RwInt32 offset,
                                     RwInt32 size);
RwInt32 rpMatFXMaterialStreamGetSize(const void *object, RwInt32 offset, RwInt32 size);

// The material effects plugin: its attachment and engine life, the effect
// records of materials with their setters, getters and copies, and the
// enabled flag of atomics and world sectors.
#include "MatFXInternal.h"
#include "WorldInternal.h"

// The offsets stay -1 until RpMatFXPluginAttach fills them. The accessors add them to object
// addresses without a check, so attaching has to come before any other use.
RwInt32 gMatFXMaterialOffset = -1;
RwInt32 gMatFXAtomicOffset = -1;
RwInt32 gMatFXSectorOffset = -1;
RwFreeList *gMatFXFreeList = nullptr;

namespace {

constexpr RwInt32 kRecordsPerBlock = 50;
// Engine instances now open. The free list and the pipelines exist while this is above 0.
RwUInt32 gOpenCount = 0;

void AddRef(RwTexture *texture) { ++texture->refCount; }

// Takes the pointer by reference and nulls it, so releasing the same field again does nothing.
void Release(RwTexture *&texture)
{
    if (texture != nullptr) RwTextureDestroy(texture);
    texture = nullptr;
}

// Gives back the textures a slot holds.
void ReleaseSlot(RpMatFXEffectSlot &slot)
{
    // effectType tells which member of `data` is in use. The slot keeps its type and its other
    // fields, so callers go on to clear or free the whole record. Frames are not touched, as the
    // slots hold no reference to them.
    switch (slot.effectType) {
    case rpMATFXSLOTBUMPMAP:
        Release(slot.data.bumpMap.bumpedTexture);
        Release(slot.data.bumpMap.texture);
        break;
    case rpMATFXSLOTENVMAP: Release(slot.data.envMap.texture); break;
    case rpMATFXSLOTDUAL: Release(slot.data.dual.texture); break;
    default: break;
    }
}

// Holds `texture` in `stored`: the new one gains a reference before the old
// one is given back, so storing the same texture again keeps it alive.
void Hold(RwTexture *&stored, RwTexture *texture)
{
    if (texture != nullptr) AddRef(texture);
    Release(stored);
    stored = texture;
}

// The first open builds the shared free list and pipelines; later ones just raise the count. After
// a failure everything is taken down again and the count is still 0, so another open starts from
// the beginning.
void *EngineOpen(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    if (gOpenCount == 0) {
        gMatFXFreeList =
            RwFreeListCreate((RwInt32)sizeof(RpMatFXMaterialData), kRecordsPerBlock, (RwInt32)alignof(RpMatFXMaterialData));
        if (gMatFXFreeList == nullptr) return nullptr;
        if (!RpMatFXPipelinesOpen()) {
            // Called even though the open failed, to take down whatever it had built before
            // stopping.
            RpMatFXPipelinesClose();
            RwFreeListDestroy(gMatFXFreeList);
            gMatFXFreeList = nullptr;
            return nullptr;
        }
    }
    ++gOpenCount;
    return instance;
}

void *EngineClose(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    // The test for a count above 0 keeps an extra close from wrapping the unsigned counter.
    // Teardown happens at the last close, pipelines first, in the reverse order of opening.
    if (gOpenCount > 0 && --gOpenCount == 0) {
        RpMatFXPipelinesClose();
        RwFreeListDestroy(gMatFXFreeList);
        gMatFXFreeList = nullptr;
    }
    return instance;
}

// Reserves no record. rpMatFXMaterialGetData allocates one on first need, so a material without
// effects costs one pointer.
void *MaterialConstruct(void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    rpMatFXMaterialData((RpMaterial *)object) = nullptr;
    return object;
}

// The textures are released before the record returns to the free list, since the record holds the
// last pointers to them.
void *MaterialDestruct(void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RpMatFXMaterialData *&data = rpMatFXMaterialData((RpMaterial *)object);
    if (data != nullptr) {
        ReleaseSlot(data->data[0]);
        ReleaseSlot(data->data[1]);
        RwFreeListFreeEntry(gMatFXFreeList, data);
        data = nullptr;
    }
    return object;
}

// Rebuilds the effects on the destination mostly through the public setters, which keep the
// reference counts right. When the source has no record, the test stops before
// rpMatFXMaterialGetData, so none is allocated for the destination either.
void *MaterialCopy(void *dstObject, const void *srcObject, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    auto *dst = (RpMaterial *)dstObject;
    const RpMatFXMaterialData *src = rpMatFXMaterialData((const RpMaterial *)srcObject);
    if (src == nullptr || rpMatFXMaterialGetData(dst) == nullptr) return nullptr;
    // Has to come before the setters below: it gives the destination's slots their types, and a
    // setter that finds no slot of its type does nothing.
    if (RpMatFXMaterialSetEffects(dst, src->flags) == nullptr) return nullptr;
    for (const RpMatFXEffectSlot &from : src->data) {
        switch (from.effectType) {
        case rpMATFXSLOTBUMPMAP: {
            const RpMatFXBumpMapData &b = from.data.bumpMap;
            RpMatFXMaterialSetBumpMapFrame(dst, b.frame);
            // The slot stores the coefficient negated and the setter negates it again, hence the
            // minus. A stored -0.5 is passed as 0.5 and stored as -0.5.
            RpMatFXMaterialSetBumpMapCoefficient(dst, -b.coef);
            RpMatFXEffectSlot *to = rpMatFXFindSlot(dst, rpMATFXSLOTBUMPMAP);
            if (to == nullptr) break;
            RpMatFXBumpMapData &d = to->data.bumpMap;
            // Both textures are shared directly instead of going through
            // RpMatFXMaterialSetBumpMapTexture, which would build a second combined texture and
            // add it to the current dictionary.
            Hold(d.bumpedTexture, b.bumpedTexture);
            Hold(d.texture, b.texture);
            // The step follows the combined texture, as the texture setter's does.
            d.invBumpWidth = rpMatFXTexelStep(d.bumpedTexture);
            break;
        }
        case rpMATFXSLOTENVMAP: {
            const RpMatFXEnvMapData &e = from.data.envMap;
            // A source without a texture leaves the destination's as it is; frame, alpha use and
            // coefficient are copied regardless.
            if (e.texture != nullptr) RpMatFXMaterialSetEnvMapTexture(dst, e.texture);
            RpMatFXMaterialSetEnvMapFrame(dst, e.frame);
            RpMatFXMaterialSetEnvMapFrameBufferAlpha(dst, (RwBool)e.useFrameBufferAlpha);
            RpMatFXMaterialSetEnvMapCoefficient(dst, e.coef);
            break;
        }
        case rpMATFXSLOTDUAL: {
            const RpMatFXDualData &d = from.data.dual;
            if (d.texture != nullptr) RpMatFXMaterialSetDualTexture(dst, d.texture);
            RpMatFXMaterialSetDualBlendModes(dst, d.srcBlendMode, d.dstBlendMode);
            break;
        }
        default: break;
        }
    }
    return dstObject;
}

// Also registered as the destructor of atomics and sectors, because the flag owns nothing and
// clearing it is enough.
void *FlagConstruct(void *object, RwInt32 offset, RwInt32 /*size*/)
{
    rpMatFXObjectFlag(object, offset) = 0;
    return object;
}

void *AtomicCopy(void *dst, const void *src, RwInt32 offset, RwInt32 /*size*/)
{
    // Enables the copy instead of copying the number, because the object needs its effects
    // pipeline set along with the flag.
    if (rpMatFXObjectFlag(const_cast<void *>(src), offset) != 0) RpMatFXAtomicEnable((RpAtomic *)dst);
    return dst;
}

void *SectorCopy(void *dst, const void *src, RwInt32 offset, RwInt32 /*size*/)
{
    if (rpMatFXObjectFlag(const_cast<void *>(src), offset) != 0) RpMatFXWorldSectorEnable((RpWorldSector *)dst);
    return dst;
}

RwStream *FlagWrite(RwStream *stream, RwInt32 /*length*/, const void *object, RwInt32 offset, RwInt32 /*size*/)
{
    return rpWriteInt32(stream, (RwInt32)rpMatFXObjectFlag(const_cast<void *>(object), offset)) ? stream : nullptr;
}

// Has to equal the one 32-bit value that FlagWrite puts out.
RwInt32 FlagSize(const void * /*object*/, RwInt32 /*offset*/, RwInt32 /*size*/) { return 4; }

// Leaves `flag` untouched when the read fails.
bool ReadFlag(RwStream *stream, RwUInt32 *flag)
{
    RwInt32 value = 0;
    if (RwStreamReadInt32(stream, &value, 4) == nullptr) return false;
    *flag = (RwUInt32)value;
    return true;
}

RwStream *AtomicRead(RwStream *stream, RwInt32 /*length*/, void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RwUInt32 flag = 0;
    if (!ReadFlag(stream, &flag)) return nullptr;
    // A nonzero value of any size counts as enabled: a stored 7 ends up as 1, the value
    // RpMatFXAtomicEnable sets. A failure to set the pipeline fails the read.
    if (flag != 0 && RpMatFXAtomicEnable((RpAtomic *)object) == nullptr) return nullptr;
    return stream;
}

RwStream *SectorRead(RwStream *stream, RwInt32 /*length*/, void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RwUInt32 flag = 0;
    if (!ReadFlag(stream, &flag)) return nullptr;
    // Follows the same rule as AtomicRead, but through the sector's enable function, which sets a
    // different pipeline.
    if (flag != 0 && RpMatFXWorldSectorEnable((RpWorldSector *)object) == nullptr) return nullptr;
    return stream;
}

}  // namespace

RpMatFXMaterialData *rpMatFXMaterialGetData(RpMaterial *material)
{
    // A reference to the pointer inside the material, so the assignment below attaches the new
    // record. Before the engine is open there is no free list and the result is null.
    RpMatFXMaterialData *&data = rpMatFXMaterialData(material);
    if (data != nullptr || gMatFXFreeList == nullptr) return data;
    data = (RpMatFXMaterialData *)RwFreeListAllocEntry(gMatFXFreeList);
    // A free list entry may hold data of an earlier record. The setters release the texture
    // already stored, so stale pointers here would lead to a release of textures this material
    // does not own.
    if (data != nullptr) *data = RpMatFXMaterialData{};
    return data;
}

RwReal rpMatFXTexelStep(const RwTexture *texture)
{
    // The width test avoids a division by zero. A raster 256 wide gives 1 / 256 = 0.00390625.
    if (texture == nullptr || texture->raster == nullptr || texture->raster->width <= 0) return 0.0f;
    return 1.0f / (RwReal)texture->raster->width;
}

// Has to run before the engine opens, as the registrations reserve room in objects allocated
// later. It stops at the first failure and does not undo the registrations already made.
RwBool RpMatFXPluginAttach(void)
{
    const RwUInt32 id = rwID_MATERIALEFFECTSPLUGIN;
    // Asks for no space in the engine instance; the registration serves to have EngineOpen and
    // EngineClose called.
    if (RwEngineRegisterPlugin(0, id, EngineOpen, EngineClose) < 0) return FALSE;
    gMatFXMaterialOffset =
        RpMaterialRegisterPlugin((RwInt32)sizeof(RpMatFXMaterialData *), id, MaterialConstruct, MaterialDestruct, MaterialCopy);
    if (gMatFXMaterialOffset < 0 ||
        RpMaterialRegisterPluginStream(id, rpMatFXMaterialStreamRead, rpMatFXMaterialStreamWrite,
                                       rpMatFXMaterialStreamGetSize) < 0)
        return FALSE;
    gMatFXAtomicOffset = RpAtomicRegisterPlugin(4, id, FlagConstruct, FlagConstruct, AtomicCopy);
    if (gMatFXAtomicOffset < 0 || RpAtomicRegisterPluginStream(id, AtomicRead, FlagWrite, FlagSize) < 0) return FALSE;
    gMatFXSectorOffset = RpWorldSectorRegisterPlugin(4, id, FlagConstruct, FlagConstruct, SectorCopy);
    return gMatFXSectorOffset >= 0 && RpWorldSectorRegisterPluginStream(id, SectorRead, FlagWrite, FlagSize) >= 0;
}

// A flag of 1 means the pipeline is already set, so repeated calls do nothing. The flag is raised
// after the pipeline succeeds, so a failed call leaves the atomic disabled and can be repeated.
RpAtomic *RpMatFXAtomicEnable(RpAtomic *atomic)
{
    RwUInt32 &flag = rpMatFXObjectFlag(atomic, gMatFXAtomicOffset);
    if (flag == 1) return atomic;
    if (RpMatFXAtomicSetPipeline(atomic) == nullptr) return nullptr;
    flag = 1;
    return atomic;
}

RpWorldSector *RpMatFXWorldSectorEnable(RpWorldSector *sector)
{
    RwUInt32 &flag = rpMatFXObjectFlag(sector, gMatFXSectorOffset);
    if (flag == 1) return sector;
    if (RpMatFXWorldSectorSetPipeline(sector) == nullptr) return nullptr;
    flag = 1;
    return sector;
}

// Chooses the effect and gives the slots their types, so it has to precede the setters of that
// effect. A record is allocated even for rpMATFXEFFECTNULL; null is returned when that fails.
RpMaterial *RpMatFXMaterialSetEffects(RpMaterial *material, RwUInt32 flags)
{
    RpMatFXMaterialData *data = rpMatFXMaterialGetData(material);
    if (data == nullptr) return nullptr;
    // Setting the same effect again keeps textures, frames and coefficients. Changing it clears
    // everything, even where the two overlap: going from bump to bump with environment drops the
    // bump texture, which must then be set again.
    if (flags == rpMATFXEFFECTNULL || (data->flags != rpMATFXEFFECTNULL && data->flags != flags)) {
        ReleaseSlot(data->data[0]);
        ReleaseSlot(data->data[1]);
        *data = RpMatFXMaterialData{};
    }
    data->flags = flags;
    switch (flags) {
    case rpMATFXEFFECTBUMPMAP: data->data[0].effectType = rpMATFXSLOTBUMPMAP; break;
    case rpMATFXEFFECTENVMAP: data->data[0].effectType = rpMATFXSLOTENVMAP; break;
    case rpMATFXEFFECTBUMPENVMAP:
        // The combined effect uses both slots, bump in 0 and environment in 1. The setters find
        // either by type through rpMatFXFindSlot, so they work the same for single and combined
        // effects.
        data->data[0].effectType = rpMATFXSLOTBUMPMAP;
        data->data[1].effectType = rpMATFXSLOTENVMAP;
        break;
    case rpMATFXEFFECTDUAL:
        data->data[0].effectType = rpMATFXSLOTDUAL;
        // Ordinary alpha blending is the starting point. These two are written on each call for
        // the dual effect, even an unchanged one, so own blend modes have to be set afterwards.
        data->data[0].data.dual.srcBlendMode = D3DBLEND_SRCALPHA;
        data->data[0].data.dual.dstBlendMode = D3DBLEND_INVSRCALPHA;
        break;
    default: break;
    }
    return material;
}

RwUInt32 RpMatFXMaterialGetEffects(const RpMaterial *material)
{
    // Reads the pointer directly, so asking does not allocate a record.
    const RpMatFXMaterialData *data = rpMatFXMaterialData(material);
    return data != nullptr ? data->flags : rpMATFXEFFECTNULL;
}

// ---------------------------------------------------------------------------
// Bump map

RpMaterial *RpMatFXMaterialSetupBumpMap(RpMaterial *material, RwTexture *texture, RwFrame *frame, RwReal coef)
{
    // Stops at the first setter that fails and leaves the earlier changes in place. It fails at
    // once when the material has no bump slot, so RpMatFXMaterialSetEffects comes first.
    if (RpMatFXMaterialSetBumpMapTexture(material, texture) == nullptr ||
        RpMatFXMaterialSetBumpMapFrame(material, frame) == nullptr)
        return nullptr;
    return RpMatFXMaterialSetBumpMapCoefficient(material, coef);
}

// The combined texture is built from the material's texture as it is now. RpMaterialSetTexture
// does not rebuild it, so this has to be called again after the base texture changes.
RpMaterial *RpMatFXMaterialSetBumpMapTexture(RpMaterial *material, RwTexture *texture)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTBUMPMAP);
    if (slot == nullptr) return nullptr;
    RpMatFXBumpMapData &b = slot->data.bumpMap;
    // The new texture is held across the rebuild, even when it is the one stored.
    if (texture != nullptr) AddRef(texture);
    // The old pair goes before the new one is built, so if building fails the slot holds no
    // textures and a step of 0.
    Release(b.texture);
    Release(b.bumpedTexture);
    b.invBumpWidth = 0.0f;
    if (texture == nullptr) {
        // The step of the material's own texture; none (0) on an untextured material.
        b.invBumpWidth = rpMatFXTexelStep(material->texture);
        return material;
    }
    b.bumpedTexture = rpMatFXBumpedTextureCreate(material->texture, texture);
    if (b.bumpedTexture == nullptr) {
        // Gives back the reference taken at the top, as the slot will not hold the texture.
        RwTextureDestroy(texture);
        return nullptr;
    }
    // The reference taken at the top passes to the slot, so none is added here.
    b.texture = texture;
    if (RwTextureDictionary *dict = RwTextureDictionaryGetCurrent()) {
        // The dictionary keeps a reference of its own: destroying it then
        // never frees the texture the slot still draws with.
        RwTextureDictionaryAddTexture(dict, b.bumpedTexture);
        // The combined texture starts with one reference. This makes it 2: one for the slot and
        // one for the dictionary.
        AddRef(b.bumpedTexture);
    }
    b.invBumpWidth = rpMatFXTexelStep(b.bumpedTexture);
    return material;
}

RpMaterial *RpMatFXMaterialSetBumpMapFrame(RpMaterial *material, RwFrame *frame)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTBUMPMAP);
    if (slot == nullptr) return nullptr;
    // Kept as a plain pointer without a reference, so the frame has to outlive its use here or be
    // replaced first.
    slot->data.bumpMap.frame = frame;
    return material;
}

RpMaterial *RpMatFXMaterialSetBumpMapCoefficient(RpMaterial *material, RwReal coef)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTBUMPMAP);
    if (slot == nullptr) return nullptr;
    // Stored with the sign turned: 0.5 is kept as -0.5, and the getter turns it back. Code that
    // reads the slot directly sees the negative value.
    slot->data.bumpMap.coef = -coef;
    return material;
}

// Returns the texture passed to the setter, not the combined one, and adds no reference. Null
// means either no bump slot or no texture set.
RwTexture *RpMatFXMaterialGetBumpMapTexture(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTBUMPMAP);
    return slot != nullptr ? slot->data.bumpMap.texture : nullptr;
}

// The combined texture is borrowed from the slot; a caller that keeps it needs a reference of its
// own.
RwTexture *RpMatFXMaterialGetBumpMapBumpedTexture(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTBUMPMAP);
    return slot != nullptr ? slot->data.bumpMap.bumpedTexture : nullptr;
}

RwFrame *RpMatFXMaterialGetBumpMapFrame(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTBUMPMAP);
    return slot != nullptr ? slot->data.bumpMap.frame : nullptr;
}

RwReal RpMatFXMaterialGetBumpMapCoefficient(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTBUMPMAP);
    // Undoes the setter's negation. Without a bump slot the result is 0, which a coefficient of 0
    // gives too.
    return slot != nullptr ? -slot->data.bumpMap.coef : 0.0f;
}

// ---------------------------------------------------------------------------
// Environment map

RpMaterial *RpMatFXMaterialSetupEnvMap(RpMaterial *material, RwTexture *texture, RwFrame *frame,
                                       RwBool useFrameBufferAlpha, RwReal coef)
{
    // Needs an environment slot from RpMatFXMaterialSetEffects. A failing setter ends the chain,
    // and values set before it stay.
    if (RpMatFXMaterialSetEnvMapTexture(material, texture) == nullptr ||
        RpMatFXMaterialSetEnvMapFrame(material, frame) == nullptr ||
        RpMatFXMaterialSetEnvMapFrameBufferAlpha(material, useFrameBufferAlpha) == nullptr)
        return nullptr;
    return RpMatFXMaterialSetEnvMapCoefficient(material, coef);
}

RpMaterial *RpMatFXMaterialSetEnvMapTexture(RpMaterial *material, RwTexture *texture)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    if (slot == nullptr) return nullptr;
    // Null is accepted and just releases the old texture. Unlike the bump setter, nothing is
    // derived from the texture, so a later change of the material's base texture has no effect
    // here.
    Hold(slot->data.envMap.texture, texture);
    return material;
}

RpMaterial *RpMatFXMaterialSetEnvMapFrame(RpMaterial *material, RwFrame *frame)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    if (slot == nullptr) return nullptr;
    slot->data.envMap.frame = frame;
    return material;
}

RpMaterial *RpMatFXMaterialSetEnvMapFrameBufferAlpha(RpMaterial *material, RwBool useFrameBufferAlpha)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    if (slot == nullptr) return nullptr;
    slot->data.envMap.useFrameBufferAlpha = (RwUInt32)useFrameBufferAlpha;
    return material;
}

RpMaterial *RpMatFXMaterialSetEnvMapCoefficient(RpMaterial *material, RwReal coef)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    if (slot == nullptr) return nullptr;
    // Stored as given, without the sign change of the bump coefficient.
    slot->data.envMap.coef = coef;
    return material;
}

RwTexture *RpMatFXMaterialGetEnvMapTexture(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    return slot != nullptr ? slot->data.envMap.texture : nullptr;
}

RwFrame *RpMatFXMaterialGetEnvMapFrame(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    return slot != nullptr ? slot->data.envMap.frame : nullptr;
}

RwBool RpMatFXMaterialGetEnvMapFrameBufferAlpha(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    // FALSE stands both for the option being off and for no environment slot;
    // RpMatFXMaterialGetEffects tells the two apart.
    return slot != nullptr ? (RwBool)slot->data.envMap.useFrameBufferAlpha : FALSE;
}

RwReal RpMatFXMaterialGetEnvMapCoefficient(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTENVMAP);
    return slot != nullptr ? slot->data.envMap.coef : 0.0f;
}

// ---------------------------------------------------------------------------
// Dual texture

RpMaterial *RpMatFXMaterialSetupDualTexture(RpMaterial *material, RwTexture *texture, RwUInt32 srcBlendMode,
                                            RwUInt32 dstBlendMode)
{
    // The texture goes first and the blend modes replace the defaults that
    // RpMatFXMaterialSetEffects put in. That call has to have chosen the dual effect, or null is
    // returned here.
    if (RpMatFXMaterialSetDualTexture(material, texture) == nullptr) return nullptr;
    return RpMatFXMaterialSetDualBlendModes(material, srcBlendMode, dstBlendMode);
}

RpMaterial *RpMatFXMaterialSetDualTexture(RpMaterial *material, RwTexture *texture)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTDUAL);
    if (slot == nullptr) return nullptr;
    // The slot holds its own reference, so the caller may give theirs back after this.
    Hold(slot->data.dual.texture, texture);
    return material;
}

RpMaterial *RpMatFXMaterialSetDualBlendModes(RpMaterial *material, RwUInt32 srcBlendMode, RwUInt32 dstBlendMode)
{
    RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTDUAL);
    if (slot == nullptr) return nullptr;
    // The values are stored without a check, in the D3DBLEND numbering the defaults use.
    slot->data.dual.srcBlendMode = srcBlendMode;
    slot->data.dual.dstBlendMode = dstBlendMode;
    return material;
}

RwTexture *RpMatFXMaterialGetDualTexture(const RpMaterial *material)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTDUAL);
    return slot != nullptr ? slot->data.dual.texture : nullptr;
}

const RpMaterial *RpMatFXMaterialGetDualBlendModes(const RpMaterial *material, RwUInt32 *srcBlendMode,
                                                   RwUInt32 *dstBlendMode)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(material, rpMATFXSLOTDUAL);
    // Without a dual slot the two outputs are left unwritten, so the caller has to test the result
    // before using them.
    if (slot == nullptr) return nullptr;
    *srcBlendMode = slot->data.dual.srcBlendMode;
    *dstBlendMode = slot->data.dual.dstBlendMode;
    return material;
}

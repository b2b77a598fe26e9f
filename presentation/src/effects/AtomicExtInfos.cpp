// The game's atomic extension: an 11-word drawing record in every atomic,
// reached at a fixed offset so that the render call-back needs no lookup.
// The record is never streamed.
#include "presentation/effects/AtomicExtInfos.h"

#include <cmath>

#include "RpClump.h"

namespace {

// Distance in bytes from the start of an atomic to its record. It stays -1 until the plugin is
// attached, and the accessors answer null for that value.
RwInt32 gExtInfosOffset = -1;

// Plain byte arithmetic with no checks, so callers must have a real atomic and an offset that
// registration gave out.
RpAtomicExtInfos* RecordAt(void* atomic, RwInt32 offset)
{
    return reinterpret_cast<RpAtomicExtInfos*>(static_cast<RwUInt8*>(atomic) + offset);
}

// Runs for each new atomic, whose plugin bytes hold no usable values until the defaults are
// written.
void* AtomicExtInfosConstructor(void* atomic, RwInt32 offset, RwInt32)
{
    *RecordAt(atomic, offset) = AtomicExtInfosInitial();
    return atomic;
}

// The effect and call-back pointers in the record are not released here; the record does not own
// them.
void* AtomicExtInfosDestructor(void* atomic, RwInt32, RwInt32) { return atomic; }

// A cloned atomic gets the whole record, pointers included, so it names the same owner effect and
// saved render call-back as its source.
void* AtomicExtInfosCopier(void* destination, const void* source, RwInt32 offset, RwInt32)
{
    *RecordAt(destination, offset) = *RecordAt(const_cast<void*>(source), offset);
    return destination;
}

void* NoEngineData(void* instance, RwInt32, RwInt32) { return instance; }

// The record, or null while the plugin is not attached.
RpAtomicExtInfos* Attached(RpAtomic* atomic) { return atomic && gExtInfosOffset > 0 ? RecordAt(atomic, gExtInfosOffset) : nullptr; }

}  // namespace

RpAtomicExtInfos AtomicExtInfosInitial()
{
    // The braces zero every field first; only flag bit 0, the one RpAtomicSetExtInfosRender
    // switches, and the unit scale differ from zero.
    RpAtomicExtInfos record{};
    record.flags = 1;
    record.scale = RwVector3{1, 1, 1};
    return record;
}

RwBool RpAtomicExtInfosPluginAttach(void)
{
    if (RwEngineRegisterPlugin(0, kAtomicExtInfosPluginId, NoEngineData, NoEngineData) < 0) return FALSE;
    // Registration enlarges atomics, so it must come before the first one is created.
    gExtInfosOffset = RpAtomicRegisterPlugin(sizeof(RpAtomicExtInfos), kAtomicExtInfosPluginId,
                                             AtomicExtInfosConstructor, AtomicExtInfosDestructor,
                                             AtomicExtInfosCopier);
    return TRUE;
}

RpAtomicExtInfos* RpAtomicGetExtInfos(const RpAtomic* atomic)
{
    if (!atomic || gExtInfosOffset < 0) return nullptr;
    return RecordAt(const_cast<RpAtomic*>(atomic), gExtInfosOffset);
}

RpAtomicExtInfos* RpAtomicSetExtInfos(RpAtomic* atomic, const RpAtomicExtInfos* record)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    // A null record changes nothing but still returns the atomic's current record.
    if (ext && record) *ext = *record;
    return ext;
}

RpAtomicExtInfos* RpAtomicSetExtInfosScale(RpAtomic* atomic, float x, float y, float z)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    if (!ext) return nullptr;
    ext->scale = RwVector3{x, y, z};
    // Bit 1 marks that a scale was given; setting 1, 1, 1 later leaves it on.
    ext->flags |= 1u << 1;
    return ext;
}

// Writing through this pointer changes the scale without setting flag bit 1.
RwVector3* RpAtomicGetExtInfosScale(RpAtomic* atomic)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    return ext ? &ext->scale : nullptr;
}

RpAtomicExtInfos* RpAtomicSetExtInfosBlendMode(RpAtomic* atomic, uint8_t mode)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    if (ext) ext->blendKind = mode;
    return ext;
}

RpAtomicExtInfos* RpAtomicSetExtInfosSprite(RpAtomic* atomic, int32_t value)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    if (ext) ext->facing = value;
    return ext;
}

RpAtomicExtInfos* RpAtomicSetExtInfosRenderCallBack(RpAtomic* atomic, RpAtomic* (*callback)(RpAtomic*))
{
    RpAtomicExtInfos* ext = Attached(atomic);
    if (ext) ext->savedRender = callback;
    return ext;
}

RpAtomicExtInfos* RpAtomicSetExtInfosEffect(RpAtomic* atomic, TSFX* effect)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    if (ext) ext->owner = effect;
    return ext;
}

RpAtomicExtInfos* RpAtomicAddExtInfosUVOffset(RpAtomic* atomic, float du, float dv)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    if (!ext) return nullptr;
    // Only the fraction is kept, with its sign, so endless scrolling never loses precision: 0.75 +
    // 0.5 gives 0.25, and -0.75 - 0.5 gives -0.25.
    const float u = ext->uvOffset.x + du, v = ext->uvOffset.y + dv;
    ext->uvOffset = RwVector2{u - std::trunc(u), v - std::trunc(v)};
    return ext;
}

uint32_t RpAtomicGetExtInfosFlags(RpAtomic* atomic)
{
    RpAtomicExtInfos* ext = Attached(atomic);
    // Zero can mean either no record or a record with no flag set.
    return ext ? ext->flags : 0;
}

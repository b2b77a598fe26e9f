// Level-of-detail atomics: the record of ten geometries behind each atomic's
// slot, the render callback that switches geometry before drawing, and the
// record's stream form (a struct chunk and the geometries of the other levels).
#include "RpLODAtomic.h"

#include <cmath>
#include <cstdint>

#include "WorldInternal.h"

namespace {

// Six words of fields and one for each of the ten levels: 24 + 40 = 64 bytes.
constexpr RwUInt32 kStructBytes = 64;
constexpr RwInt32 kEntriesPerBlock = 64;
constexpr RwInt32 kMaxIndex = RPLODATOMICMAXLOD - 1;

// Where the record pointer lies inside each atomic, as given by plugin registration; Slot() must
// not be used while this is still -1.
RwInt32 gAtomicOffset = -1;
RwFreeList *gRecords = nullptr;
RwCamera *gCamera = nullptr;

RpLODAtomicData *&Slot(const RpAtomic *atomic)
{
    return *(RpLODAtomicData **)(void *)((RwUInt8 *)atomic + gAtomicOffset);
}

// Overwrites the geometry pointers without releasing them, so a record that holds references has
// to pass through ReleaseGeometries first. A current level of -1 means that none has been chosen
// yet.
void Reset(RpLODAtomicData *lod)
{
    lod->hooked = 0;
    lod->savedRenderCallBack = nullptr;
    lod->selectLOD = RpLODAtomicDefaultSelectLOD;
    lod->range = -1.0f;
    lod->indexScale = -1.0f;
    lod->currentLOD = -1;
    for (RpGeometry *&g : lod->geometry) g = nullptr;
}

RpLODAtomicData *NewRecord()
{
    // The list exists only between Open and Close; outside that span the result is null, as it is
    // when allocation fails.
    auto *lod = gRecords != nullptr ? (RpLODAtomicData *)RwFreeListAllocEntry(gRecords) : nullptr;
    if (lod != nullptr) Reset(lod);
    return lod;
}

// The atomic's record, made when it has none with its current geometry as LOD 0.
RpLODAtomicData *Record(RpAtomic *atomic)
{
    RpLODAtomicData *&slot = Slot(atomic);
    if (slot != nullptr) return slot;
    slot = NewRecord();
    if (slot != nullptr && atomic->geometry != nullptr) {
        // The record holds a reference of its own beside the atomic's, so LOD 0 survives when the
        // atomic switches to another geometry.
        RpGeometryAddRef(atomic->geometry);
        slot->geometry[0] = atomic->geometry;
    }
    return slot;
}

void ReleaseGeometries(RpLODAtomicData *lod)
{
    for (RpGeometry *&g : lod->geometry) {
        if (g != nullptr) RpGeometryDestroy(g);
        g = nullptr;
    }
}

// Puts the level-switching callback in front of the atomic's own, which is saved to do the
// drawing. A second call changes nothing, so setters can call it freely.
void Hook(RpAtomic *atomic, RpLODAtomicData *lod)
{
    if (lod->hooked) return;
    // Never saved as itself: the render would call itself for ever.
    lod->savedRenderCallBack =
        atomic->renderCallBack != RpLODAtomicRenderCallBack ? atomic->renderCallBack : RpAtomicRenderDefault;
    atomic->renderCallBack = RpLODAtomicRenderCallBack;
    lod->hooked = 1;
}

void Unhook(RpAtomic *atomic, RpLODAtomicData *lod)
{
    if (!lod->hooked) return;
    if (lod->savedRenderCallBack != nullptr) atomic->renderCallBack = lod->savedRenderCallBack;
    lod->hooked = 0;
    lod->savedRenderCallBack = nullptr;
}

// Does nothing without a record. Otherwise the atomic gets its own callback back before the record
// goes, since the level-switching callback draws nothing once the slot is empty.
void DestroyRecord(RpAtomic *atomic)
{
    RpLODAtomicData *&slot = Slot(atomic);
    if (slot == nullptr) return;
    Unhook(atomic, slot);
    ReleaseGeometries(slot);
    Reset(slot);
    RwFreeListFreeEntry(gRecords, slot);
    slot = nullptr;
}

void *Open(void *instance, RwInt32, RwInt32)
{
    gRecords = RwFreeListCreate((RwInt32)sizeof(RpLODAtomicData), kEntriesPerBlock, 0);
    return gRecords != nullptr ? instance : nullptr;
}

void *Close(void *instance, RwInt32, RwInt32)
{
    if (gRecords != nullptr) RwFreeListDestroy(gRecords);
    gRecords = nullptr;
    return instance;
}

void *Construct(void *atomic, RwInt32, RwInt32)
{
    // Record() and DestroyRecord() take a non-null slot for a live record, so it must be cleared
    // before either sees the atomic.
    Slot((RpAtomic *)atomic) = nullptr;
    return atomic;
}

void *Destruct(void *atomic, RwInt32, RwInt32)
{
    DestroyRecord((RpAtomic *)atomic);
    return atomic;
}

// Gives the destination a record of its own that shares the geometries, each with an added
// reference. The atomic's renderCallBack is not touched here, only the record's hook state.
void *Copy(void *dst, const void *src, RwInt32, RwInt32)
{
    const RpLODAtomicData *from = Slot((const RpAtomic *)src);
    if (from == nullptr) return dst;
    RpLODAtomicData *&to = Slot((RpAtomic *)dst);
    if (to == nullptr) to = NewRecord();
    if (to == nullptr) return dst;
    // Drops what an existing destination record held before its pointers are overwritten;
    // otherwise those references would be lost.
    ReleaseGeometries(to);
    to->hooked = from->hooked;
    to->savedRenderCallBack = from->savedRenderCallBack;
    to->selectLOD = from->selectLOD;
    to->range = from->range;
    to->indexScale = from->indexScale;
    to->currentLOD = from->currentLOD;
    for (RwInt32 i = 0; i < RPLODATOMICMAXLOD; ++i) {
        to->geometry[i] = from->geometry[i];
        if (to->geometry[i] != nullptr) RpGeometryAddRef(to->geometry[i]);
    }
    return dst;
}

// The levels stored as geometry chunks: those with a geometry other than the current one.
bool Stored(const RpLODAtomicData *lod, RwInt32 i) { return lod->geometry[i] != nullptr && i != lod->currentLOD; }

// A result of 0 stands for an atomic without a record. The sum must match what Write puts out, so
// both choose levels through Stored().
RwInt32 Size(const void *atomic, RwInt32, RwInt32)
{
    const RpLODAtomicData *lod = Slot((const RpAtomic *)atomic);
    if (lod == nullptr) return 0;
    RwInt32 size = rwCHUNKHEADERSIZE + (RwInt32)kStructBytes;
    for (RwInt32 i = 0; i < RPLODATOMICMAXLOD; ++i)
        if (Stored(lod, i)) size += (RwInt32)RpGeometryStreamGetSize(lod->geometry[i]) + rwCHUNKHEADERSIZE;
    return size;
}

// The record's words in field order; callbacks are memory values and are
// stored as 0, a level's geometry as 1 when present.
RwStream *Write(RwStream *stream, RwInt32, const void *atomic, RwInt32, RwInt32)
{
    // The record is used without a null check, so Write may be called only for an atomic that has
    // one, which is where Size gives more than 0.
    const RpLODAtomicData *lod = Slot((const RpAtomic *)atomic);
    RwUInt8 b[kStructBytes];
    rpPutLE32(b, lod->hooked);
    rpPutLE32(b + 4, 0);
    rpPutLE32(b + 8, 0);
    rpPutLEReal(b + 12, lod->range);
    rpPutLEReal(b + 16, lod->indexScale);
    rpPutLE32(b + 20, (RwUInt32)lod->currentLOD);
    // The current level is marked present too, although its geometry chunk is left out: that
    // geometry is the atomic's own, and Read takes it from there.
    for (RwInt32 i = 0; i < RPLODATOMICMAXLOD; ++i) rpPutLE32(b + 24 + 4 * i, lod->geometry[i] != nullptr ? 1 : 0);
    if (!rpWriteHeader(stream, rwID_STRUCT, kStructBytes) || !RwStreamWrite(stream, b, kStructBytes)) return nullptr;
    for (RwInt32 i = 0; i < RPLODATOMICMAXLOD; ++i)
        if (Stored(lod, i) && !RpGeometryStreamWrite(lod->geometry[i], stream)) return nullptr;
    return stream;
}

// Finds the next chunk of `type` without leaving the sub-chunk: `left`
// counts down what remains of it.
bool FindChunkWithin(RwStream *stream, RwUInt32 type, RwUInt32 &left, RwUInt32 &length)
{
    for (;;) {
        RwUInt32 t = 0, version = 0;
        if (left < rwCHUNKHEADERSIZE || !RwStreamReadChunkHeader(stream, &t, &length, &version)) break;
        left -= rwCHUNKHEADERSIZE;
        // On success `left` no longer includes the header but still includes the body, which the
        // caller subtracts after reading it. This check keeps that subtraction from wrapping below
        // zero.
        if (length > left) break;
        if (t == type) {
            if (version >= rwLIBRARYOLDESTVERSION && version <= rwLIBRARYVERSION) return true;
            RwErrorReport(E_RW_BADVERSION);
            return false;
        }
        if (!RwStreamSkip(stream, length)) return false;
        left -= length;
    }
    rpWorldReport(E_RW_READ);
    return false;
}

RwStream *Read(RwStream *stream, RwInt32 length, void *object, RwInt32, RwInt32)
{
    auto *atomic = (RpAtomic *)object;
    // An atomic that already has a record loses it first, which also restores its callback, so
    // Hook below starts from the real one.
    DestroyRecord(atomic);
    RwUInt32 left = length > 0 ? (RwUInt32)length : 0u, structLength = 0;
    if (!FindChunkWithin(stream, rwID_STRUCT, left, structLength)) return nullptr;
    RwUInt8 b[kStructBytes];
    if (structLength != kStructBytes || RwStreamRead(stream, b, kStructBytes) != kStructBytes) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    left -= kStructBytes;
    const RwInt32 current = rpLEInt32(b + 20);
    // The value indexes the geometry array below, so it is checked before use; -1 is valid and
    // means no level was chosen.
    if (current < -1 || current > kMaxIndex) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    // A new record carries the default selection callback; a custom one is not in the stream and
    // has to be set again after loading.
    RpLODAtomicData *lod = NewRecord();
    if (lod == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    // In the slot from here on, so that a failed read leaves it to the destructor.
    Slot(atomic) = lod;
    lod->range = rpLEReal(b + 12);
    lod->indexScale = rpLEReal(b + 16);
    lod->currentLOD = current;
    for (RwInt32 i = 0; i < RPLODATOMICMAXLOD; ++i) {
        if (rpLE32(b + 24 + 4 * i) == 0 || i == current) continue;
        RwUInt32 chunk = 0;
        if (!FindChunkWithin(stream, rwID_GEOMETRY, left, chunk)) return nullptr;
        // The level holds the one reference the read gives.
        lod->geometry[i] = RpGeometryReadFromStream(stream);
        if (lod->geometry[i] == nullptr) return nullptr;
        left -= chunk;
    }
    if (current >= 0 && atomic->geometry != nullptr) {
        // The current level shares the atomic's geometry, so it needs a reference beyond the
        // atomic's own.
        RpGeometryAddRef(atomic->geometry);
        lod->geometry[current] = atomic->geometry;
    }
    // Hooks the atomic whatever the stored hooked word says.
    Hook(atomic, lod);
    // Skips what remains of the plugin's data so that the stream stands at its end for the next
    // reader.
    return left == 0 || RwStreamSkip(stream, left) ? stream : nullptr;
}

}  // namespace

// Has to run before atomics are created, because registration reserves the pointer's room inside
// each one. The free list is built later, when the engine calls Open.
RwBool RpLODAtomicPluginAttach(void)
{
    gRecords = nullptr;
    gCamera = nullptr;
    RwEngineRegisterPlugin(0, rwID_LODATMPLUGIN, Open, Close);
    gAtomicOffset = RpAtomicRegisterPlugin((RwInt32)sizeof(RpLODAtomicData *), rwID_LODATMPLUGIN, Construct,
                                           Destruct, Copy);
    RpAtomicRegisterPluginStream(rwID_LODATMPLUGIN, Read, Write, Size);
    return gAtomicOffset >= 0;
}

RpAtomic *RpLODAtomicSetGeometry(RpAtomic *atomic, RwInt32 lodIndex, RpGeometry *geometry)
{
    if (lodIndex < 0 || lodIndex > kMaxIndex) return nullptr;
    RpLODAtomicData *lod = Record(atomic);
    if (lod == nullptr) return nullptr;
    // The new reference is taken before the old one is dropped, so setting the geometry a level
    // already holds cannot free it in between.
    if (geometry != nullptr) RpGeometryAddRef(geometry);
    if (lod->geometry[lodIndex] != nullptr) RpGeometryDestroy(lod->geometry[lodIndex]);
    // The atomic keeps its present geometry until the next update, which compares geometry
    // pointers and so notices a replacement even at the same level.
    lod->geometry[lodIndex] = geometry;
    Hook(atomic, lod);
    return atomic;
}

RpGeometry *RpLODAtomicGetGeometry(RpAtomic *atomic, RwInt32 lodIndex)
{
    const RpLODAtomicData *lod = Slot(atomic);
    if (lod == nullptr || lodIndex < 0 || lodIndex > kMaxIndex) return nullptr;
    return lod->geometry[lodIndex];
}

// A null callback is allowed: RpLODAtomicUpdateGeometry then uses the default choice.
RpAtomic *RpLODAtomicSetLODCallBack(RpAtomic *atomic, RpLODAtomicLODCallBack callBack)
{
    RpLODAtomicData *lod = Record(atomic);
    if (lod == nullptr) return nullptr;
    lod->selectLOD = callBack;
    Hook(atomic, lod);
    return atomic;
}

RpAtomic *RpLODAtomicSetRange(RpAtomic *atomic, RwReal range)
{
    RpLODAtomicData *lod = Record(atomic);
    if (lod == nullptr) return nullptr;
    lod->range = range;
    // A range of 0 puts everything in front of the camera at the coarsest level.
    lod->indexScale = range != 0.0f ? 10.0f / range : INFINITY;
    Hook(atomic, lod);
    return atomic;
}

RwReal RpLODAtomicGetRange(RpAtomic *atomic)
{
    const RpLODAtomicData *lod = Slot(atomic);
    return lod != nullptr ? lod->range : -1.0f;
}

RwInt32 RpLODAtomicGetCurrentLOD(RpAtomic *atomic)
{
    const RpLODAtomicData *lod = Slot(atomic);
    return lod != nullptr ? lod->currentLOD : -1;
}

// Fixes the level by taking the hook off, so rendering no longer selects one. RpLODAtomicEnable
// and the setters for geometry, range and callback hook it again. It makes no record of its own
// and fails without one.
RpAtomic *RpLODAtomicSetCurrentLOD(RpAtomic *atomic, RwInt32 lodIndex)
{
    RpLODAtomicData *lod = Slot(atomic);
    if (lod == nullptr || lodIndex < 0 || lodIndex > kMaxIndex) return nullptr;
    if (lodIndex != lod->currentLOD) RpAtomicSetGeometry(atomic, lod->geometry[lodIndex], 0);
    lod->currentLOD = lodIndex;
    atomic->renderCallBack = lod->savedRenderCallBack != nullptr ? lod->savedRenderCallBack : RpAtomicRenderDefault;
    lod->hooked = 0;
    lod->savedRenderCallBack = nullptr;
    return atomic;
}

// Chooses and installs a level without drawing; null also comes back when the chosen level has no
// geometry.
RpAtomic *RpLODAtomicSelectLOD(RpAtomic *atomic)
{
    RpLODAtomicData *lod = Slot(atomic);
    return lod != nullptr ? RpLODAtomicUpdateGeometry(atomic, lod) : nullptr;
}

RpAtomic *RpLODAtomicEnable(RpAtomic *atomic)
{
    RpLODAtomicData *lod = Slot(atomic);
    if (lod == nullptr) return nullptr;
    Hook(atomic, lod);
    return atomic;
}

RpAtomic *RpLODAtomicDisable(RpAtomic *atomic)
{
    RpLODAtomicData *lod = Slot(atomic);
    if (lod == nullptr) return nullptr;
    Unhook(atomic, lod);
    return atomic;
}

RpAtomic *RpLODAtomicForEachLODGeometry(RpAtomic *atomic, RpLODAtomicGeometryCallBack callBack, void *data)
{
    const RpLODAtomicData *lod = Slot(atomic);
    if (lod == nullptr) return nullptr;
    // Visits levels from finest index to last, so a geometry used by two levels is passed twice. A
    // null from the callback ends the walk, yet the atomic is still returned.
    for (RpGeometry *g : lod->geometry)
        if (g != nullptr && callBack(g, data) == nullptr) break;
    return atomic;
}

void RpLODAtomicSetCamera(RwCamera *camera) { gCamera = camera; }

RwInt32 RpLODAtomicDefaultSelectLOD(RpAtomic *atomic)
{
    const RpLODAtomicData *lod = Slot(atomic);
    if (lod == nullptr) return -1;
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    RwFrame *frame = RpAtomicGetFrame(atomic);
    RwFrame *cameraFrame = camera != nullptr ? RwCameraGetFrame(camera) : nullptr;
    if (frame == nullptr || cameraFrame == nullptr) return -1; // nothing to measure: keep the level
    const RwMatrix *m = RwFrameGetWorldMatrix(frame), *c = RwFrameGetWorldMatrix(cameraFrame);
    // Depth along the camera's viewing direction, not straight-line distance, so turning the
    // camera can change the level.
    const RwReal d = (m->pos.x - c->pos.x) * c->at.x + (m->pos.y - c->pos.y) * c->at.y + (m->pos.z - c->pos.z) * c->at.z;
    const RwReal index = d * lod->indexScale;
    // Clamped before the conversion (also catching NaN and the infinite scale).
    if (!(index > 0.0f)) return 0;
    if (index >= (RwReal)kMaxIndex) return kMaxIndex;
    // Truncates: a depth of 25 at a scale of 0.1 gives 2.5 and so level 2.
    return (RwInt32)index;
}

RpAtomic *RpLODAtomicUpdateGeometry(RpAtomic *atomic, RpLODAtomicData *lod)
{
    RwInt32 i = lod->selectLOD != nullptr ? lod->selectLOD(atomic) : RpLODAtomicDefaultSelectLOD(atomic);
    // A negative choice keeps the level; before any was chosen it takes LOD 0.
    if (i < 0)
        i = lod->currentLOD >= 0 ? lod->currentLOD : 0;
    else if (i > kMaxIndex)
        i = kMaxIndex;
    RpGeometry *geometry = lod->geometry[i];
    // Swaps only on a real change. A level without geometry is installed as well, leaving the
    // atomic with none, and the null result tells the render callback to draw nothing.
    if (geometry != atomic->geometry) RpAtomicSetGeometry(atomic, geometry, 0);
    lod->currentLOD = i;
    return geometry != nullptr ? atomic : nullptr;
}

RpAtomic *RpLODAtomicRenderCallBack(RpAtomic *atomic)
{
    RpLODAtomicData *lod = Slot(atomic);
    if (lod == nullptr || RpLODAtomicUpdateGeometry(atomic, lod) == nullptr) return nullptr;
    // Hook() never saves this function itself, so the call goes on to the atomic's own callback
    // with the chosen geometry in place.
    return (lod->savedRenderCallBack != nullptr ? lod->savedRenderCallBack : RpAtomicRenderDefault)(atomic);
}

// The clump chunk (0x10) with its frame list, geometry list (0x1A) and atomic
// chunks (0x14), read and written.
#include <cstring>

#include "ClumpInternal.h"
#include "WorldInternal.h"

namespace {

// Turns a clump into a tree of chunks and back. Reading makes the clump, gives it the frame
// hierarchy, loads the geometries into a temporary list, and lets each atomic pick its frame and
// geometry by index. Writing gathers the frames and the distinct geometries into the same kinds of
// list and stores their indices. Headers go out before their bodies, so the size functions must
// agree with the writers byte for byte. The geometry list holds references of its own, which are
// dropped once the atomics have theirs.
constexpr RwUInt32 kGeometryListVersion = 0x304; // from here on geometries are listed once
// Four 32-bit words: frame index, geometry index, flags and a zero. The older layout has no
// geometry index, so its flags sit at byte 4 instead of 8.
constexpr RwUInt32 kAtomicStructSize = 16;
constexpr RwUInt32 kOldAtomicStructSize = 12;

// Reads the count of a struct chunk (its excess skipped).
bool ReadCount(RwStream *stream, RwInt32 *count, RwUInt32 *version)
{
    RwUInt32 length = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length, version)) return false;
    RwUInt8 b[4];
    // A body under 4 bytes can't hold the count and is treated as a read error.
    if (!rpReadStructBody(stream, length, b, 4) || length < 4) {
        rpWorldReport(E_RW_READ);
        return false;
    }
    *count = rpLEInt32(b);
    return true;
}

RwBool ReadGeometryList(RwStream *stream, RpGeometryList *list)
{
    // Emptied before anything can fail, so the caller can deinitialise the list whatever the
    // outcome.
    list->geometries = nullptr;
    list->numGeoms = 0;
    RwInt32 count = 0;
    if (!rpFindChunk(stream, rwID_GEOMETRYLIST, nullptr) || !ReadCount(stream, &count, nullptr)) return FALSE;
    // Each geometry takes at least its chunk header in the stream.
    if (count < 0 || !rpCanSupply(stream, rwCHUNKHEADERSIZE * (uint64_t)count)) {
        // This bounds the allocation below by what the stream can hold: a count of 1000 needs at
        // least 12000 bytes. The product is formed in 64 bits, so a large count can't wrap.
        rpWorldReport(E_RW_READ);
        return FALSE;
    }
    // An empty list is valid; the atomics then carry their geometry inline.
    if (count < 1) return TRUE;
    list->geometries = (RpGeometry **)RwMalloc(sizeof(RpGeometry *) * (size_t)count);
    if (list->geometries == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return FALSE;
    }
    for (RwInt32 i = 0; i < count; ++i) {
        RpGeometry *g = rpFindChunk(stream, rwID_GEOMETRY, nullptr) ? RpGeometryReadFromStream(stream) : nullptr;
        if (g == nullptr) return FALSE;
        // The count rises only after a geometry has been read, so after a failure the list covers
        // just the valid entries and the caller can release them.
        list->geometries[list->numGeoms++] = g;
    }
    return TRUE;
}

RwUInt32 GeometryListBodySize(const RpGeometryList &list)
{
    // The struct header and the 4-byte count, without the list's own header: an empty list gives
    // 12 + 4 = 16.
    RwUInt32 size = rwCHUNKHEADERSIZE + 4;
    for (RwInt32 i = 0; i < list.numGeoms; ++i) size += rwCHUNKHEADERSIZE + RpGeometryStreamGetSize(list.geometries[i]);
    return size;
}

// Whether every frame of the list hangs below its first one.
bool SingleRoot(const RwFrameList &frames)
{
    // Starts at 1 because the first frame is the root itself and has no parent.
    for (RwInt32 i = 1; i < frames.numFrames; ++i)
        if (frames.frames[i]->object.parent == nullptr) return false;
    return true;
}

}  // namespace

RpGeometryList *RpGeometryListInitializeFromClump(RpGeometryList *list, const RpClump *clump)
{
    list->geometries = nullptr;
    list->numGeoms = 0;
    // The number of atomics is the upper limit for distinct geometries, so one allocation is
    // enough.
    RwInt32 atomics = 0;
    const RwLLLink *head = &clump->atomicList.link;
    for (const RwLLLink *l = head->next; l != head; l = l->next) ++atomics;
    if (atomics == 0) return list;
    list->geometries = (RpGeometry **)RwMalloc(sizeof(RpGeometry *) * (size_t)atomics);
    if (list->geometries == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    for (const RwLLLink *l = head->next; l != head; l = l->next) {
        RpGeometry *g = rwLLLinkGetData(l, RpAtomic, inClumpLink)->geometry;
        // An atomic without geometry counts as seen and adds nothing. Atomics using geometries A,
        // B, A give the list A, B, in order of first use.
        bool seen = g == nullptr;
        for (RwInt32 i = 0; !seen && i < list->numGeoms; ++i) seen = list->geometries[i] == g;
        if (seen) continue;
        // The list's own reference, given back by RpGeometryListDeinitialize.
        RpGeometryAddRef(g);
        list->geometries[list->numGeoms++] = g;
    }
    return list;
}

RpGeometryList *RpGeometryListDeinitialize(RpGeometryList *list)
{
    for (RwInt32 i = 0; i < list->numGeoms; ++i) RpGeometryDestroy(list->geometries[i]);
    // Tests the pointer and not the count, because a clump whose atomics have no geometry yields
    // an array with no entries. After the reset below a second call does nothing.
    if (list->geometries != nullptr) RwFree(list->geometries);
    list->geometries = nullptr;
    list->numGeoms = 0;
    return list;
}

RpAtomic *RpAtomicStreamReadChunk(RwStream *stream, const RwFrameList *frameList, const RpGeometryList *geomList)
{
    RwUInt32 length = 0, version = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length, &version)) return nullptr;
    // The version on the struct chunk decides both the record layout and where the geometry is
    // found.
    const bool listed = version >= kGeometryListVersion;
    const RwUInt32 size = listed ? kAtomicStructSize : kOldAtomicStructSize;
    RwUInt8 b[kAtomicStructSize];
    if (length < size || !rpReadStructBody(stream, length, b, size)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    const RwInt32 frameIndex = rpLEInt32(b);
    const RwInt32 geometryIndex = listed ? rpLEInt32(b + 4) : 0;
    const RwUInt32 flags = rpLE32(b + (listed ? 8 : 4));
    RpAtomic *atomic = RpAtomicCreate();
    if (atomic == nullptr) return nullptr;
    // The stream holds 32 bits of flags, but the object keeps the low 8.
    atomic->object.object.flags = (RwUInt8)flags;
    bool ok = true;
    // With an empty frame list the index is ignored and the atomic stays without a frame.
    if (frameList->numFrames > 0) {
        // An index must name a frame of the list.
        ok = frameIndex >= 0 && frameIndex < frameList->numFrames;
        if (ok) RpAtomicSetFrame(atomic, frameList->frames[frameIndex]);
    }
    // The index counts only if the version uses lists and the list has entries. Otherwise a
    // geometry chunk must follow inside the atomic.
    if (ok && listed && geomList->numGeoms > 0) {
        ok = geometryIndex >= 0 && geometryIndex < geomList->numGeoms;
        if (ok) RpAtomicSetGeometry(atomic, geomList->geometries[geometryIndex], 0);
    } else if (ok) {
        RpGeometry *g = rpFindChunk(stream, rwID_GEOMETRY, nullptr) ? RpGeometryReadFromStream(stream) : nullptr;
        if (g == nullptr) {
            RpAtomicDestroy(atomic);
            return nullptr;
        }
        RpAtomicSetGeometry(atomic, g, 0);
        // The atomic took its own reference, so the one from reading is dropped.
        RpGeometryDestroy(g);
    }
    if (!ok) {
        rpWorldReport(E_RW_READ);
        RpAtomicDestroy(atomic);
        return nullptr;
    }
    // Held by reference: it is cleared before the plugin chunks are read and looked at again
    // afterwards, so an ID left from an earlier atomic can't be used here.
    RwUInt32 &owner = rpRenderOwnerPending(rpRENDEROWNERATOMIC);
    owner = 0;
    if (!RwPluginRegistryReadDataChunks(RpAtomicGetPluginRegistry(), stream, atomic)) {
        rpWorldReport(E_RW_READ);
        RpAtomicDestroy(atomic);
        return nullptr;
    }
    // Called after the plugin chunks, so the callback finds the atomic's plugin data already read.
    if (owner != 0) RwPluginRegistryInvokeRenderOwnerCallBack(RpAtomicGetPluginRegistry(), owner, atomic);
    return atomic;
}

RpAtomic *RpAtomicStreamRead(RwStream *stream)
{
    if (!RwStreamFindChunk(stream, rwID_ATOMIC, nullptr, nullptr)) return nullptr;
    // Empty lists make the reader leave the frame unset and take the geometry from inside the
    // atomic.
    const RwFrameList frames{nullptr, 0};
    const RpGeometryList geometries{nullptr, 0};
    return RpAtomicStreamReadChunk(stream, &frames, &geometries);
}

// The clump's own header must already be consumed, since the first thing looked for is the struct
// inside it.
RpClump *RpClumpReadFromStream(RwStream *stream)
{
    RwInt32 numAtomics = 0;
    RwUInt32 version = 0;
    if (!ReadCount(stream, &numAtomics, &version)) return nullptr;
    // Each atomic takes at least its chunk header in the stream.
    if (numAtomics < 0 || !rpCanSupply(stream, rwCHUNKHEADERSIZE * (uint64_t)numAtomics)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    RpClump *clump = RpClumpCreate();
    if (clump == nullptr) return nullptr;
    RwFrameList frames{nullptr, 0};
    RpGeometryList geometries{nullptr, 0};
    bool ok = rpFindChunk(stream, rwID_FRAMELIST, nullptr) && RwFrameListStreamRead(stream, &frames) != nullptr;
    if (!ok) rpWorldReport(E_RW_READ);
    // The clump's frame is the first of the list, and every frame must hang
    // below it so that destroying the clump frees them all.
    if (ok && (frames.numFrames < 1 || !SingleRoot(frames))) {
        // The clump doesn't own these frames yet, so they are freed here. Just the roots are
        // destroyed, as each takes its children along.
        for (RwInt32 i = 0; i < frames.numFrames; ++i)
            if (frames.frames[i]->object.parent == nullptr) RwFrameDestroyHierarchy(frames.frames[i]);
        // An empty list read still holds an array, which deinitialising leaves.
        if (frames.numFrames == 0 && frames.frames != nullptr) {
            RwFree(frames.frames);
            frames.frames = nullptr;
        }
        RwFrameListDeinitialize(&frames);
        rpWorldReport(E_RW_READ);
        ok = false;
    }
    // From here the clump owns the hierarchy, and RpClumpDestroy frees it if a later step fails.
    if (ok) RpClumpSetFrame(clump, frames.frames[0]);
    // Older streams have no geometry list; their atomics bring their own.
    if (ok && version >= kGeometryListVersion) ok = ReadGeometryList(stream, &geometries);
    for (RwInt32 i = 0; ok && i < numAtomics; ++i) {
        RpAtomic *atomic = rpFindChunk(stream, rwID_ATOMIC, nullptr)
                               ? RpAtomicStreamReadChunk(stream, &frames, &geometries)
                               : nullptr;
        if (atomic == nullptr) {
            rpWorldReport(E_RW_READ);
            ok = false;
            break;
        }
        RpClumpAddAtomic(clump, atomic);
    }
    // Runs on success and failure alike. Geometries used by an atomic live on through its
    // reference; the others are freed here.
    RpGeometryListDeinitialize(&geometries);
    RwFrameListDeinitialize(&frames);
    // Read last, when the frames and atomics are in place.
    if (ok && !RwPluginRegistryReadDataChunks(rpClumpRegistry(), stream, clump)) {
        rpWorldReport(E_RW_READ);
        ok = false;
    }
    if (!ok) {
        RpClumpDestroy(clump);
        return nullptr;
    }
    return clump;
}

// Reads the atomic count without building a clump. The byte count takes in the header and the
// whole struct body, so a 4-byte body gives 16.
RpClumpChunkInfo *RpClumpChunkInfoRead(RwStream *stream, RpClumpChunkInfo *info, RwInt32 *bytesRead)
{
    RwUInt32 length = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length)) return nullptr;
    RwUInt8 b[4];
    if (!rpReadStructBody(stream, length, b, 4)) return nullptr;
    info->numAtomics = rpLEInt32(b);
    *bytesRead = (RwInt32)(length + rwCHUNKHEADERSIZE);
    return info;
}

RwUInt32 RpAtomicStreamGetSize(const RpAtomic *atomic)
{
    const RwUInt32 geometry = atomic->geometry ? RpGeometryStreamGetSize(atomic->geometry) : 0;
    // The 52 bytes are the struct header (12), its record (16), the geometry header (12) and the
    // plugin data header (12). The atomic's own header is left to the caller.
    return 52 + geometry + (RwUInt32)RwPluginRegistryGetStreamSize(RpAtomicGetPluginRegistry(), atomic);
}

RwUInt32 RpAtomicStreamGetSizeNoGeometry(const RpAtomic *atomic)
{
    // 52 less the 12 bytes of the geometry header, for an atomic that names its geometry by index.
    return 40 + (RwUInt32)RwPluginRegistryGetStreamSize(RpAtomicGetPluginRegistry(), atomic);
}

const RpAtomic *RpAtomicStreamWriteChunk(const RpAtomic *atomic, RpAtomicStreamWriteContext *context)
{
    RwStream *stream = context->stream;
    const bool listed = context->geomList != nullptr && context->geomList->numGeoms > 0;
    const bool framed = context->frameList != nullptr && context->frameList->numFrames > 0;
    RwInt32 frameIndex = 0, geometryIndex = 0;
    bool ok = true;
    // The atomic's frame must be in the list, or the write fails. Without a frame list the index
    // stays 0.
    if (framed) ok = RwFrameListFindFrame(context->frameList, RpAtomicGetFrame(atomic), &frameIndex);
    if (ok && listed) {
        // Stays -1 if the geometry isn't listed, which fails the write. That includes an atomic
        // without geometry, as null is not put in the list.
        geometryIndex = -1;
        for (RwInt32 i = 0; i < context->geomList->numGeoms; ++i)
            if (context->geomList->geometries[i] == atomic->geometry) geometryIndex = i;
        ok = geometryIndex >= 0;
    }
    // Without a list the geometry goes inline: an atomic needs one.
    ok = ok && (listed || atomic->geometry != nullptr);
    const RwInt32 record[4] = {frameIndex, geometryIndex, atomic->object.object.flags, 0};
    // The chain stops at the first failure, but what was written before it remains in the stream.
    ok = ok &&
         rpWriteHeader(stream, rwID_ATOMIC, listed ? RpAtomicStreamGetSizeNoGeometry(atomic) : RpAtomicStreamGetSize(atomic)) &&
         rpWriteHeader(stream, rwID_STRUCT, kAtomicStructSize) && RwStreamWriteInt32(stream, record, sizeof record) &&
         (listed || RpGeometryStreamWrite(atomic->geometry, stream)) &&
         RwPluginRegistryWriteDataChunks(RpAtomicGetPluginRegistry(), stream, atomic);
    if (!ok) {
        // The failure is kept in the context as well as returned, so a caller that drops the
        // result can still see it.
        context->status = FALSE;
        return nullptr;
    }
    return atomic;
}

const RpAtomic *RpAtomicStreamWrite(const RpAtomic *atomic, RwStream *stream)
{
    RpAtomicStreamWriteContext context{stream, nullptr, nullptr, TRUE};
    return RpAtomicStreamWriteChunk(atomic, &context);
}

// Gives the body size without the clump's own header. A result of 0 means that the clump has no
// frame or that a list couldn't be built.
RwUInt32 RpClumpStreamGetSize(const RpClump *clump)
{
    RwFrameList frames{nullptr, 0};
    RpGeometryList geometries{nullptr, 0};
    RwFrame *root = RpClumpGetFrame(clump);
    if (root == nullptr || !RwFrameListInitialize(&frames, root)) return 0;
    if (!RpGeometryListInitializeFromClump(&geometries, clump)) {
        RwFrameListDeinitialize(&frames);
        return 0;
    }
    RwUInt32 size = rwCHUNKHEADERSIZE + 4 + rwCHUNKHEADERSIZE + RwFrameListStreamGetSize(&frames) + rwCHUNKHEADERSIZE +
                    GeometryListBodySize(geometries);
    const RwLLLink *head = &clump->atomicList.link;
    for (const RwLLLink *l = head->next; l != head; l = l->next) {
        const RpAtomic *atomic = rwLLLinkGetData(l, RpAtomic, inClumpLink);
        // The same choice as in RpAtomicStreamWriteChunk: once a geometry is listed, the atomics
        // carry just an index.
        size += rwCHUNKHEADERSIZE +
                (geometries.numGeoms > 0 ? RpAtomicStreamGetSizeNoGeometry(atomic) : RpAtomicStreamGetSize(atomic));
    }
    size += rwCHUNKHEADERSIZE + (RwUInt32)RwPluginRegistryGetStreamSize(rpClumpRegistry(), clump);
    RpGeometryListDeinitialize(&geometries);
    RwFrameListDeinitialize(&frames);
    return size;
}

const RpClump *RpClumpStreamWrite(const RpClump *clump, RwStream *stream)
{
    RwFrame *root = RpClumpGetFrame(clump);
    if (root == nullptr) {
        rpWorldReport(E_RW_NULLP);
        return nullptr;
    }
    RwFrameList frames{nullptr, 0};
    RpGeometryList geometries{nullptr, 0};
    if (!RwFrameListInitialize(&frames, root)) return nullptr;
    if (!RpGeometryListInitializeFromClump(&geometries, clump)) {
        RwFrameListDeinitialize(&frames);
        return nullptr;
    }
    RwInt32 numAtomics = 0;
    const RwLLLink *head = &clump->atomicList.link;
    for (const RwLLLink *l = head->next; l != head; l = l->next) ++numAtomics;
    // The order matches RpClumpReadFromStream: count, frames, geometry list, atomics, plugin data.
    // The geometry list is written even when it is empty, because the reader expects one from this
    // version on.
    bool ok = rpWriteHeader(stream, rwID_CLUMP, RpClumpStreamGetSize(clump)) && rpWriteHeader(stream, rwID_STRUCT, 4) &&
              rpWriteInt32(stream, numAtomics) && RwFrameListStreamWrite(&frames, stream) &&
              rpWriteHeader(stream, rwID_GEOMETRYLIST, GeometryListBodySize(geometries)) &&
              rpWriteHeader(stream, rwID_STRUCT, 4) && rpWriteInt32(stream, geometries.numGeoms);
    for (RwInt32 i = 0; ok && i < geometries.numGeoms; ++i) ok = RpGeometryStreamWrite(geometries.geometries[i], stream);
    RpAtomicStreamWriteContext context{stream, &frames, &geometries, TRUE};
    for (const RwLLLink *l = head->next; ok && l != head; l = l->next)
        ok = RpAtomicStreamWriteChunk(rwLLLinkGetData(l, RpAtomic, inClumpLink), &context) != nullptr;
    ok = ok && RwPluginRegistryWriteDataChunks(rpClumpRegistry(), stream, clump);
    // Both lists are released whether or not the write succeeded; the clump keeps its frames and
    // geometries.
    RpGeometryListDeinitialize(&geometries);
    RwFrameListDeinitialize(&frames);
    return ok ? clump : nullptr;
}

#pragma once
// Helpers shared by the world library's modules: error reports under the
// library's id, chunk lookup, little-endian field decoding and bounded reads.
#include <cstring>

#include "RwStreamBounds.h"
#include "RpWorldTypes.h"

// Records an error of the world library (codes common to the engine are
// stored with id 0 by the error module itself).
inline void rpWorldReport(RwInt32 code)
{
    RwError e{rwID_WORLDPLUGIN, RwErrorCode(code)};
    RwErrorSet(&e);
}

// Finds a chunk of `type` (its version checked by the stream layer); a chunk
// that is missing records a short read.
inline bool rpFindChunk(RwStream *stream, RwUInt32 type, RwUInt32 *length, RwUInt32 *version = nullptr)
{
    if (RwStreamFindChunk(stream, type, length, version)) return true;
    rpWorldReport(E_RW_READ);
    return false;
}

inline RwUInt32 rpLE32(const RwUInt8 *p)
{
    return (RwUInt32)p[0] | (RwUInt32)p[1] << 8 | (RwUInt32)p[2] << 16 | (RwUInt32)p[3] << 24;
}
inline RwInt32 rpLEInt32(const RwUInt8 *p) { return (RwInt32)rpLE32(p); }
inline RwReal rpLEReal(const RwUInt8 *p)
{
    const RwUInt32 bits = rpLE32(p);
    RwReal r;
    std::memcpy(&r, &bits, 4);
    return r;
}
inline void rpPutLE32(RwUInt8 *p, RwUInt32 v)
{
    p[0] = (RwUInt8)v;
    p[1] = (RwUInt8)(v >> 8);
    p[2] = (RwUInt8)(v >> 16);
    p[3] = (RwUInt8)(v >> 24);
}
inline void rpPutLEReal(RwUInt8 *p, RwReal r)
{
    RwUInt32 bits;
    std::memcpy(&bits, &r, 4);
    rpPutLE32(p, bits);
}

// Reads a struct body of `length` bytes into a zeroed record of `size`
// bytes: a shorter body leaves the rest zero, a longer one has its excess
// skipped. False on a short read.
inline bool rpReadStructBody(RwStream *stream, RwUInt32 length, RwUInt8 *record, RwUInt32 size)
{
    std::memset(record, 0, size);
    const RwUInt32 take = length < size ? length : size;
    if (RwStreamRead(stream, record, take) != take) {
        rpWorldReport(E_RW_READ);
        return false;
    }
    if (length > size && !RwStreamSkip(stream, length - size)) return false;
    return true;
}

// Whether the stream can still supply `bytes`; records a short read when not.
inline bool rpCanSupply(RwStream *stream, uint64_t bytes)
{
    if (RwStreamCanSupply(stream, bytes)) return true;
    rpWorldReport(E_RW_READ);
    return false;
}

// Writes a run of 32-bit words (already in machine order) little-endian.
inline bool rpWriteInt32(RwStream *stream, RwInt32 value) { return RwStreamWriteInt32(stream, &value, 4) != nullptr; }
inline bool rpWriteHeader(RwStream *stream, RwUInt32 type, RwUInt32 length)
{
    return RwStreamWriteChunkHeader(stream, type, length, rwLIBRARYVERSION) != nullptr;
}

// The first and second 16-bit visit tags of the engine instance.
inline RwUInt16 rpRenderFrame() { return (RwUInt16)RWSRCGLOBAL(renderFrame); }
inline RwUInt16 rpLightFrame() { return (RwUInt16)RWSRCGLOBAL(lightFrame); }

// The render-owner id the right-to-render stream data of an object being read
// carries, one per class; 0 when its extension named none.
enum RpRenderOwnerClass { rpRENDEROWNERATOMIC = 0, rpRENDEROWNERWORLD = 1, rpRENDEROWNERSECTOR = 2 };
RwUInt32 &rpRenderOwnerPending(RpRenderOwnerClass kind);

// The world read from a stream whose one block holds `at`, or null. Mesh
// headers in such a block are freed with it, never on their own.
RpWorld *rpWorldBlockHolding(const void *at);
// Room for a mesh header of `owner` taken from the block of the world being
// read, when `owner` lies in that block and the room set aside for meshes
// still holds `bytes`; null otherwise, and the header takes its own allocation.
void *rpWorldReadTakeMesh(const void *owner, size_t bytes);

// One of the world library's nine pipeline slots.
#include "RpWorldPipelines.h"
inline RxPipeline *&rpPipelineSlot(RpWorldPipelineSlot slot)
{
    return RxPipelineModuleGetData()->defaultPipelines[slot];
}

// The geometry chunk (0xF): the struct with the per-vertex arrays, triangles
// and morph targets, then the material list and the plugin data.
#include <algorithm>
#include <bit>
#include <cstring>

#include "GeometryInternal.h"
#include "RecordLanes.h"
#include "WorldInternal.h"

namespace {

constexpr RwUInt32 kHeaderSize = 28;
constexpr RwUInt32 kTargetRecordSize = 24;

void DecodeHeader(const RwUInt8 *b, RpGeometryChunkInfo *info)
{
    info->format = rpLEInt32(b);
    info->numTriangles = rpLEInt32(b + 4);
    info->numVertices = rpLEInt32(b + 8);
    info->numMorphTargets = rpLEInt32(b + 12);
    info->surfaceProps = RwSurfaceProperties{rpLEReal(b + 16), rpLEReal(b + 20), rpLEReal(b + 24)};
}

uint64_t ArrayBytes(const RpGeometry *g)
{
    if (g->numVertices == 0) return 0;
    const uint64_t v = (uint64_t)g->numVertices;
    uint64_t bytes = 8 * v * (uint64_t)g->numTexCoordSets + 8 * (uint64_t)g->numTriangles;
    if (g->preLitLum != nullptr) bytes += 4 * v;
    return bytes;
}

RwUInt32 StructSize(const RpGeometry *g)
{
    uint64_t size = kHeaderSize + ArrayBytes(g);
    for (RwInt32 i = 0; i < g->numMorphTargets; ++i) {
        const RpMorphTarget &t = g->morphTarget[i];
        size += kTargetRecordSize;
        if (t.verts) size += 12 * (uint64_t)g->numVertices;
        if (t.normals) size += 12 * (uint64_t)g->numVertices;
    }
    return (RwUInt32)size;
}

// Reads the vertex arrays and triangles; `materials` is then one above the
// highest material index the triangles name (0 when they name none).
bool ReadArrays(RwStream *stream, RpGeometry *g, RwUInt32 &materials)
{
    // The prelit colours and the texture-coordinate sets follow one another
    // in the stream as in the geometry's block: they are read in one piece.
    const RwUInt32 v = (RwUInt32)g->numVertices;
    const RwUInt32 prelit = g->preLitLum != nullptr ? 4 * v : 0, bytes = prelit + 8 * v * (RwUInt32)g->numTexCoordSets;
    auto *arrays = g->preLitLum != nullptr ? (RwUInt8 *)g->preLitLum : (RwUInt8 *)g->texCoords[0];
    if (bytes > 0 && RwStreamRead(stream, arrays, bytes) != bytes) {
        rpWorldReport(E_RW_READ);
        return false;
    }
    if (bytes > prelit) RwMemFloat32ToReal(arrays + prelit, bytes - prelit);
    // A triangle is stored as two words, a << 16 | b and c << 16 | material:
    // in machine order on a little-endian machine each word turned by 16
    // bits is the record itself. Triangles are taken in runs, from where they
    // lie in a memory stream or read into the records, and each run is
    // checked while it is in cache: every corner must name a vertex, every
    // material lie in -1 ... 32767 (the material lane is checked plus one, so
    // that -1 is its least value).
    constexpr RwUInt32 kRun = 512;
    static constexpr RwUInt16 kMaterialPlusOne[4] = {0, 0, 0, 1};
    RwUInt16 highest[4] = {0, 0, 0, 0};
    const auto total = (RwUInt32)g->numTriangles;
    for (RwUInt32 first = 0; first < total; first += kRun) {
        const RwUInt32 n = std::min(kRun, total - first);
        auto *run = (RwUInt8 *)(void *)(g->triangles + first);
        const RwUInt8 *words = nullptr;
        if constexpr (std::endian::native == std::endian::little) words = RwStreamTakeInPlace(stream, 8 * n);
        if (words == nullptr) {
            if (RwStreamRead(stream, run, 8 * n) != 8 * n) {
                rpWorldReport(E_RW_READ);
                return false;
            }
            RwMemNative32(run, 8 * n);
            words = run;
        }
        RwUInt16 top[4];
        rpCopyRecords(words, run, n, std::endian::native == std::endian::little, kMaterialPlusOne, top);
        for (int k = 0; k < 4; ++k) highest[k] = std::max(highest[k], top[k]);
    }
    // The highest material plus one, so that no triangle names a material
    // beyond it; above 32768 it wrapped from a value below -1.
    materials = highest[3];
    if (total > 0 && (std::max({highest[0], highest[1], highest[2]}) >= v || highest[3] > 0x8000)) {
        rpWorldReport(E_RW_READ);
        return false;
    }
    return true;
}

// The morph-target records and arrays; `left` counts down the struct body.
bool ReadTargets(RwStream *stream, RpGeometry *g, uint64_t &left)
{
    const uint64_t array = 12 * (uint64_t)g->numVertices;
    for (RwInt32 i = 0; i < g->numMorphTargets; ++i) {
        RpMorphTarget &t = g->morphTarget[i];
        RwUInt8 b[kTargetRecordSize];
        if (left < kTargetRecordSize || RwStreamRead(stream, b, kTargetRecordSize) != kTargetRecordSize) {
            rpWorldReport(E_RW_READ);
            return false;
        }
        left -= kTargetRecordSize;
        t.boundingSphere = RwSphere{{rpLEReal(b), rpLEReal(b + 4), rpLEReal(b + 8)}, rpLEReal(b + 12)};
        const bool positions = rpLE32(b + 16) != 0, normals = rpLE32(b + 20) != 0;
        // Normals are kept only for a geometry that says it has them.
        if (normals && t.normals == nullptr && g->numVertices > 0) {
            rpWorldReport(E_RW_READ);
            return false;
        }
        // A target's arrays the stream does not hold are zero.
        if (!positions && t.verts != nullptr) std::memset(t.verts, 0, (size_t)array);
        if (!normals && t.normals != nullptr) std::memset(t.normals, 0, (size_t)array);
        // Positions then normals, as the stream and the target's block hold
        // them one after the other: read in one piece.
        const bool readPositions = positions && t.verts != nullptr, readNormals = normals && t.normals != nullptr;
        const uint64_t bytes = (readPositions ? array : 0) + (readNormals ? array : 0);
        auto *to = readPositions ? &t.verts[0].x : readNormals ? &t.normals[0].x : nullptr;
        if (bytes > 0) {
            if (left < bytes || RwStreamRead(stream, to, (RwUInt32)bytes) != bytes) {
                rpWorldReport(E_RW_READ);
                return false;
            }
            RwMemFloat32ToReal(to, (RwUInt32)bytes);
            left -= bytes;
        }
    }
    return true;
}

}  // namespace

RpGeometry *RpGeometryReadFromStream(RwStream *stream)
{
    RwUInt32 length = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length)) return nullptr;
    RwUInt8 b[kHeaderSize];
    if (length < kHeaderSize || RwStreamRead(stream, b, kHeaderSize) != kHeaderSize) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    RpGeometryChunkInfo info;
    DecodeHeader(b, &info);
    const RwInt32 sets = RpFormatNumTexCoordSets((RwUInt32)info.format);
    const RwInt32 targets = info.numMorphTargets > 1 ? info.numMorphTargets : 1;
    const uint64_t v = (uint64_t)info.numVertices;
    // Everything the geometry allocates for its counts must be in the struct,
    // so that no count asks for more memory than the chunk's own bytes: the
    // vertex arrays and triangles, and each target's record, positions and
    // (with the flag) normals. At most two sets are kept.
    uint64_t least = kHeaderSize + kTargetRecordSize * (uint64_t)targets;
    if (info.numVertices > 0) {
        least += 8 * v * (uint64_t)(sets > 0 ? sets : 0) + 8 * (uint64_t)info.numTriangles;
        if (info.format & rpGEOMETRYPRELIT) least += 4 * v;
        least += 12 * v * (uint64_t)targets * (info.format & rpGEOMETRYNORMALS ? 2 : 1);
    }
    if (info.numVertices < 0 || info.numTriangles < 0 || info.numMorphTargets < 0 || sets > rpMAXTEXCOORDSETS ||
        least > length || !rpCanSupply(stream, length - kHeaderSize)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    // Without vertices no triangle data follows, whatever the count says: the
    // geometry has no triangles.
    const RwInt32 triangles = info.numVertices > 0 ? info.numTriangles : 0;
    RpGeometry *g = rpGeometryCreateUncleared(info.numVertices, triangles, (RwUInt32)info.format, targets);
    if (g == nullptr) return nullptr;
    g->surfaceProps = info.surfaceProps;
    bool ok = true;
    uint64_t left = length - kHeaderSize;
    RwUInt32 materials = 0;
    if (ok && g->numVertices > 0) {
        ok = ReadArrays(stream, g, materials);
        left -= ArrayBytes(g);
    }
    ok = ok && ReadTargets(stream, g, left) && (left == 0 || RwStreamSkip(stream, (RwUInt32)left));
    if (ok) {
        RwUInt32 listLength = 0;
        ok = RwStreamFindChunk(stream, rwID_MATLIST, &listLength, nullptr);
        if (ok) {
            // Materials whose chunk carries no surface properties take the geometry's.
            RpMaterialSetDefaultSurfaceProperties(&g->surfaceProps);
            ok = RpMaterialListReadFromStream(stream, &g->matList) != nullptr;
            RpMaterialSetDefaultSurfaceProperties(nullptr);
        }
    }
    // A triangle names no material (-1) or an entry of the list.
    if (ok && g->numTriangles > 0) {
        if (materials > (RwUInt32)g->matList.numMaterials) {
            rpWorldReport(E_RW_READ);
            ok = false;
        }
    }
    ok = ok && RwPluginRegistryReadDataChunks(rpGeometryRegistry(), stream, g) != nullptr;
    ok = ok && rpGeometryBuildMeshes(g) != nullptr;
    // What the lock word would ask of the instancing nodes is all new data.
    if (!ok) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

RwUInt32 RpGeometryStreamGetSize(const RpGeometry *geometry)
{
    return rwCHUNKHEADERSIZE + StructSize(geometry) + rwCHUNKHEADERSIZE + RpMaterialListStreamGetSize(&geometry->matList) +
           rwCHUNKHEADERSIZE + (RwUInt32)RwPluginRegistryGetStreamSize(rpGeometryRegistry(), geometry);
}

const RpGeometry *RpGeometryStreamWrite(const RpGeometry *geometry, RwStream *stream)
{
    const RpGeometry *g = geometry;
    RwUInt8 b[kHeaderSize];
    rpPutLE32(b, (RwUInt32)g->object.flags | (RwUInt32)g->numTexCoordSets << 16);
    rpPutLE32(b + 4, (RwUInt32)g->numTriangles);
    rpPutLE32(b + 8, (RwUInt32)g->numVertices);
    rpPutLE32(b + 12, (RwUInt32)g->numMorphTargets);
    rpPutLEReal(b + 16, g->surfaceProps.ambient);
    rpPutLEReal(b + 20, g->surfaceProps.specular);
    rpPutLEReal(b + 24, g->surfaceProps.diffuse);
    if (!rpWriteHeader(stream, rwID_GEOMETRY, RpGeometryStreamGetSize(g)) ||
        !rpWriteHeader(stream, rwID_STRUCT, StructSize(g)) || !RwStreamWrite(stream, b, kHeaderSize))
        return nullptr;
    const RwUInt32 v = (RwUInt32)g->numVertices;
    if (v > 0) {
        if (g->preLitLum != nullptr && !RwStreamWrite(stream, g->preLitLum, 4 * v)) return nullptr;
        for (RwInt32 s = 0; s < g->numTexCoordSets; ++s)
            if (!RwStreamWriteReal(stream, (const RwReal *)g->texCoords[s], 8 * v)) return nullptr;
        for (RwInt32 t = 0; t < g->numTriangles; ++t) {
            const RpGeometryTriangle &tri = g->triangles[t];
            const RwInt32 words[2] = {(RwInt32)((RwUInt32)tri.vertIndex[0] << 16 | tri.vertIndex[1]),
                                      (RwInt32)((RwUInt32)tri.vertIndex[2] << 16 | (RwUInt16)tri.matIndex)};
            if (!RwStreamWriteInt32(stream, words, sizeof words)) return nullptr;
        }
    }
    for (RwInt32 i = 0; i < g->numMorphTargets; ++i) {
        const RpMorphTarget &t = g->morphTarget[i];
        RwUInt8 r[kTargetRecordSize];
        rpPutLEReal(r, t.boundingSphere.center.x);
        rpPutLEReal(r + 4, t.boundingSphere.center.y);
        rpPutLEReal(r + 8, t.boundingSphere.center.z);
        rpPutLEReal(r + 12, t.boundingSphere.radius);
        rpPutLE32(r + 16, t.verts != nullptr);
        rpPutLE32(r + 20, t.normals != nullptr);
        if (!RwStreamWrite(stream, r, kTargetRecordSize)) return nullptr;
        if (t.verts && !RwStreamWriteReal(stream, &t.verts[0].x, 12 * v)) return nullptr;
        if (t.normals && !RwStreamWriteReal(stream, &t.normals[0].x, 12 * v)) return nullptr;
    }
    if (!RpMaterialListStreamWrite(&g->matList, stream) ||
        !RwPluginRegistryWriteDataChunks(rpGeometryRegistry(), stream, g))
        return nullptr;
    return geometry;
}

RpGeometryChunkInfo *RpGeometryChunkInfoRead(RwStream *stream, RpGeometryChunkInfo *info, RwInt32 *bytesRead)
{
    RwUInt32 length = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length)) return nullptr;
    RwUInt8 b[kHeaderSize];
    if (!rpReadStructBody(stream, length, b, kHeaderSize)) return nullptr;
    DecodeHeader(b, info);
    *bytesRead = (RwInt32)(length + rwCHUNKHEADERSIZE);
    return info;
}

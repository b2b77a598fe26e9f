// The bin-mesh stream (plugin 0x50E): a geometry's or world sector's meshes as
// 32-bit words, materials named by their index in the owner's material table.
#include <algorithm>
#include <bit>
#include <cstring>

#include "RecordLanes.h"
#include "RpGeometry.h"
#include "RpMesh.h"
#include "RpWorld.h"
#include "WorldInternal.h"

namespace {

constexpr RwUInt32 kBlock = 256;

// The vertex count of the geometry or world sector that owns a header.
RwInt32 OwnerVertexCount(const void *object)
{
    const auto *o = (const RwObject *)object;
    if (o->type == rpGEOMETRY) return ((const RpGeometry *)object)->numVertices;
    return ((const RpWorldSector *)object)->numVertices;
}

// The next stored words in machine order, at most `n` (lowered to what was
// delivered): all `n` where they lie in a memory stream on a little-endian
// machine, else a block read into `block`. Null on a short read.
const RwUInt8 *NextWords(RwStream *stream, RwUInt32 &n, RwUInt8 *block)
{
    if constexpr (std::endian::native == std::endian::little)
        if (const RwUInt8 *words = RwStreamTakeInPlace(stream, 4 * n)) return words;
    n = std::min(n, kBlock);
    if (RwStreamRead(stream, block, 4 * n) != 4 * n) return nullptr;
    RwMemNative32(block, 4 * n);
    return block;
}

}  // namespace

RwInt32 RpBinMeshStreamGetSize(const RpMeshHeader *header)
{
    return (RwInt32)(12 + 8 * (RwUInt32)header->numMeshes + 4 * header->totalIndicesInMesh);
}

RwStream *RpBinMeshStreamWrite(const RpMeshHeader *header, const void *, RwStream *stream,
                               const RpMaterialTable *matList)
{
    const RwInt32 words[3] = {(RwInt32)header->flags, header->numMeshes, (RwInt32)header->totalIndicesInMesh};
    if (!RwStreamWriteInt32(stream, words, sizeof words)) return nullptr;
    const RpMeshEntry *meshes = RpMeshHeaderGetMeshes(header);
    RwInt32 block[kBlock];
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        const RpMeshEntry &mesh = meshes[m];
        const RwInt32 index = RpMaterialListFindMaterial(matList, mesh.material);
        const RwInt32 record[2] = {(RwInt32)mesh.numIndices, index < 0 ? 0 : index};
        if (!RwStreamWriteInt32(stream, record, sizeof record)) return nullptr;
        for (RwUInt32 i = 0; i < mesh.numIndices; i += kBlock) {
            const RwUInt32 n = mesh.numIndices - i < kBlock ? mesh.numIndices - i : kBlock;
            for (RwUInt32 k = 0; k < n; ++k) block[k] = mesh.indices[i + k];
            if (!RwStreamWriteInt32(stream, block, 4 * n)) return nullptr;
        }
    }
    return stream;
}

RpMeshHeader *RpBinMeshReadFromStream(RwStream *stream, const void *object, const RpMaterialTable *matList)
{
    RwInt32 words[3];
    if (!RwStreamReadInt32(stream, words, sizeof words)) return nullptr;
    const RwUInt32 numMeshes = (RwUInt32)words[1], total = (RwUInt32)words[2];
    // Each mesh and each index take stored bytes: counts the stream cannot
    // hold are refused before the header is allocated.
    if (numMeshes > 0xFFFF || !RwStreamCanSupply(stream, 8 * (uint64_t)numMeshes + 4 * (uint64_t)total)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    const size_t bytes = sizeof(RpMeshHeader) + sizeof(RpMeshEntry) * numMeshes + sizeof(RxVertexIndex) * (size_t)total;
    auto *header = (RpMeshHeader *)rpWorldReadTakeMesh(object, bytes);
    if (header == nullptr) header = (RpMeshHeader *)RwMalloc(bytes);
    if (header == nullptr) return nullptr;
    header->flags = (RwUInt32)words[0];
    header->numMeshes = (RwUInt16)numMeshes;
    header->serialNum = RpMeshNextSerialNumber();
    header->totalIndicesInMesh = total;
    header->firstMeshOffset = 0;
    RpMeshEntry *meshes = RpMeshHeaderGetMeshes(header);
    auto *next = (RxVertexIndex *)(void *)(meshes + numMeshes);
    const RwUInt32 vertices = (RwUInt32)OwnerVertexCount(object);
    RwUInt32 used = 0;
    RwUInt8 block[4 * kBlock];
    bool ok = true;
    for (RwUInt32 m = 0; ok && m < numMeshes; ++m) {
        RwInt32 record[2];
        ok = RwStreamReadInt32(stream, record, sizeof record) != nullptr;
        if (!ok) break;
        const RwUInt32 count = (RwUInt32)record[0];
        // Material 0 of an empty list is what the writer gives a mesh without
        // a material; any other index must name an entry.
        const bool none = record[1] == 0 && matList->numMaterials == 0;
        if (count > total - used || record[1] < 0 || (!none && record[1] >= matList->numMaterials)) {
            rpWorldReport(E_RW_READ);
            ok = false;
            break;
        }
        meshes[m] = RpMeshEntry{next, count, none ? nullptr : RpMaterialListGetMaterial(matList, record[1])};
        for (RwUInt32 i = 0, n = 0; ok && i < count; i += n) {
            n = count - i;
            const RwUInt8 *words = NextWords(stream, n, block);
            if (words == nullptr) {
                rpWorldReport(E_RW_READ);
                ok = false;
                break;
            }
            // Indices are kept in 16 bits: an index above them, or one that
            // names no vertex of the owner, refuses the mesh.
            if (!rpNarrowIndices(words, next + i, n, vertices)) {
                rpWorldReport(E_RW_READ);
                ok = false;
            }
        }
        next += count;
        used += count;
    }
    // The meshes must hold exactly the announced indices, or the header would
    // not write back as it was read.
    if (ok && used != total) {
        rpWorldReport(E_RW_READ);
        ok = false;
    }
    if (!ok) {
        RpMeshHeaderDestroy(header);
        return nullptr;
    }
    return header;
}

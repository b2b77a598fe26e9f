// The native-data stream (plugin 0x510): a pre-instanced geometry's Direct3D 8
// instance data with its indices and vertices, so that it can be drawn without
// its arrays. Everything read is checked before a buffer is filled from it.
#include <cstring>

#include "RpD3D8World.h"
#include "RwD3D8.h"
#include "RwD3D8Draw.h"
#include "WorldInternal.h"

namespace {

// Saves an instanced geometry to a stream and rebuilds it from one. The writer sends one struct
// chunk: platform and block size, serial number and mesh count, a 48-byte record for each mesh,
// then each non-empty mesh's indices followed by its vertices. The reader checks the records and
// the total of buffer bytes they announce before it makes a buffer, then fills the buffers in the
// same order. The size function has to agree with the writer byte for byte, so both use the same
// two helpers.
constexpr RwInt32 kPlatform = 8;
constexpr RwUInt32 kStoredMesh = 48;
constexpr RwUInt32 kAcceptedFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEXCOUNT_MASK;

// In memory the mesh records begin one pointer's size into the block, which leaves room for the
// serial number and count and keeps the pointers in the records aligned.
size_t InstanceBytes(RwUInt32 meshes) { return sizeof(void *) + sizeof(RpD3D8MeshInstance) * meshes; }

RwUInt32 StoredSize(const RpD3D8InstanceData *data) { return 4 + kStoredMesh * data->numMeshes; }

// An index takes two bytes: a mesh with 300 indices and 100 vertices of 36 bytes adds 600 + 3600 =
// 4200.
RwUInt32 BufferBytes(const RpD3D8InstanceData *data)
{
    RwUInt32 bytes = 0;
    const RpD3D8MeshInstance *inst = RpD3D8InstanceDataGetMeshes(const_cast<RpD3D8InstanceData *>(data));
    for (RwUInt32 m = 0; m < data->numMeshes; ++m) bytes += 2 * inst[m].numIndices + inst[m].stride * inst[m].numVertices;
    return bytes;
}

const RpD3D8InstanceData *NativeData(const RpGeometry *g)
{
    // Without the flag or the entry the result is null, on which the size is 0 and the writer
    // leaves the stream as it was.
    if (!(g->nativeFlags & rpGEOMETRYNATIVE) || g->repEntry == nullptr) return nullptr;
    return (const RpD3D8InstanceData *)RwResEntryGetData(g->repEntry);
}

bool Fail()
{
    rpWorldReport(E_RW_READ);
    return false;
}

// Checks one stored mesh against what the geometry and the formats allow.
bool Plausible(const RpD3D8MeshInstance &m, RwUInt32 materialIndex, const RpGeometry *g)
{
    const RwUInt32 fvf = m.vertexShader;
    // The accepted mask has no texture-size bits, so each coordinate set is two floats, and XYZ is
    // the one position type that passes.
    const bool format = (fvf & ~kAcceptedFormat) == 0 && (fvf & D3DFVF_XYZ) &&
                        ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) <= rpMAXTEXCOORDSETS;
    // The limits also keep 32-bit sizes from overflowing: 16-bit indices reach 65536 vertices, and
    // 0x1000000 indices take 32 MB. Indices and vertices must both be present or both absent,
    // because a mesh without indices is skipped whole.
    return format && m.stride == RpD3D8VertexSize(fvf) &&
           (m.primType == D3DPT_TRIANGLELIST || m.primType == D3DPT_TRIANGLESTRIP) &&
           materialIndex < (RwUInt32)g->matList.numMaterials && m.vertexAlpha <= 1 &&
           (m.numIndices == 0) == (m.numVertices == 0) && m.numVertices <= 0x10000 && m.numIndices <= 0x1000000;
}

bool ReadMeshBuffers(RwStream *stream, RpD3D8MeshInstance &m, bool own)
{
    if (m.numIndices == 0) return true;
    BYTE *out = nullptr;
    if (!RwD3D8CreateIndexBuffer(m.numIndices, &m.indexBuffer)) {
        m.indexBuffer = nullptr;
        return false;
    }
    if (FAILED(m.indexBuffer->Lock(0, 2 * m.numIndices, &out, 0))) return false;
    auto *indices = (RwInt16 *)(void *)out;
    bool ok = RwStreamReadInt16(stream, indices, 2 * m.numIndices) != nullptr;
    // The array is signed, so the cast matters: index 40000 is held as -25536 and without the cast
    // would compare as a huge unsigned value and be refused.
    for (RwUInt32 k = 0; ok && k < m.numIndices; ++k) ok = (RwUInt16)indices[k] < m.numVertices;
    m.indexBuffer->Unlock();
    if (!ok) return Fail();
    const RwUInt32 bytes = m.stride * m.numVertices;
    if (own) {
        m.managed = 0;
        m.baseIndex = 0;
        if (!RwD3D8CreateVertexBuffer(m.vertexShader, bytes, &m.vertexBuffer)) {
            m.vertexBuffer = nullptr;
            return false;
        }
    } else {
        m.managed = 1;
        if (!RpD3D8VertexBufferPoolAllocate(m.vertexShader, bytes, &m.vertexBuffer, &m.baseIndex)) {
            m.vertexBuffer = nullptr;
            return false;
        }
    }
    // A buffer of the mesh's own is overwritten whole, so its old contents can be discarded. In a
    // pooled buffer that would throw away the vertices of other meshes.
    const DWORD flags = own ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK : D3DLOCK_NOSYSLOCK;
    if (FAILED(m.vertexBuffer->Lock(m.baseIndex * m.stride, bytes, &out, flags))) return false;
    ok = RwStreamRead(stream, out, bytes) == bytes;
    m.vertexBuffer->Unlock();
    return ok || Fail();
}

}  // namespace

RwInt32 RpD3D8NativeDataStreamGetSize(const RpGeometry *geometry)
{
    const RpD3D8InstanceData *data = NativeData(geometry);
    if (data == nullptr) return 0;
    // With one mesh of 4200 buffer bytes the struct holds 8 + 52 + 4200 = 4260 bytes, plus its
    // chunk header.
    return (RwInt32)(rwCHUNKHEADERSIZE + 8 + StoredSize(data) + BufferBytes(data));
}

RwStream *RpD3D8NativeDataStreamWrite(RwStream *stream, const RpGeometry *geometry)
{
    const RpD3D8InstanceData *data = NativeData(geometry);
    if (data == nullptr) return stream;
    const RwUInt32 stored = StoredSize(data);
    auto *block = (RwUInt8 *)RwMalloc(stored);
    if (block == nullptr) return nullptr;
    block[0] = (RwUInt8)data->serialNumber;
    block[1] = (RwUInt8)(data->serialNumber >> 8);
    block[2] = (RwUInt8)data->numMeshes;
    block[3] = (RwUInt8)(data->numMeshes >> 8);
    const RpD3D8MeshInstance *inst = RpD3D8InstanceDataGetMeshes(const_cast<RpD3D8InstanceData *>(data));
    for (RwUInt32 m = 0; m < data->numMeshes; ++m) {
        const RpD3D8MeshInstance &i = inst[m];
        // Materials travel as their index in the geometry's list; buffers as
        // present or not, and where they lie in a buffer not at all.
        const RwUInt32 words[12] = {i.minVert, i.stride, i.numVertices, i.numIndices,
                                    (RwUInt32)RpMaterialListFindMaterial(&geometry->matList, i.material),
                                    i.vertexShader, i.primType, i.indexBuffer != nullptr, i.vertexBuffer != nullptr,
                                    0, 0, i.vertexAlpha};
        for (int w = 0; w < 12; ++w) rpPutLE32(block + 4 + kStoredMesh * m + 4 * (RwUInt32)w, words[w]);
    }
    // The header's length covers the buffers too, although they are written later, mesh by mesh.
    // The chain stops at the first failure, and the block is freed either way.
    bool ok = rpWriteHeader(stream, rwID_STRUCT, 8 + stored + BufferBytes(data)) && rpWriteInt32(stream, kPlatform) &&
              rpWriteInt32(stream, (RwInt32)stored) && RwStreamWrite(stream, block, stored);
    RwFree(block);
    for (RwUInt32 m = 0; ok && m < data->numMeshes; ++m) {
        const RpD3D8MeshInstance &i = inst[m];
        if (i.numIndices == 0) continue;
        BYTE *p = nullptr;
        ok = SUCCEEDED(i.indexBuffer->Lock(0, 2 * i.numIndices, &p, D3DLOCK_READONLY));
        if (!ok) break;
        ok = RwStreamWriteInt16(stream, (const RwInt16 *)(const void *)p, 2 * i.numIndices) != nullptr;
        i.indexBuffer->Unlock();
        const RwUInt32 bytes = i.stride * i.numVertices;
        // Pooled vertices start baseIndex vertices into a shared buffer, while the indices above
        // start at 0 of the mesh's own buffer.
        ok = ok && SUCCEEDED(i.vertexBuffer->Lock(i.baseIndex * i.stride, bytes, &p, D3DLOCK_READONLY));
        if (!ok) break;
        ok = RwStreamWrite(stream, p, bytes) != nullptr;
        i.vertexBuffer->Unlock();
    }
    return ok ? stream : nullptr;
}

RpGeometry *RpD3D8NativeDataReadFromStream(RwStream *stream, RpGeometry *geometry)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    RwInt32 head[2];
    if (length < 8 || !RwStreamReadInt32(stream, head, sizeof head)) return nullptr;
    if (head[0] != kPlatform) return nullptr;
    const RwUInt32 stored = (RwUInt32)head[1];
    RwUInt8 counts[4];
    // The length is at least 8 here, so the subtraction can't wrap.
    if (stored < 4 || stored > length - 8 || !rpCanSupply(stream, length - 8) || RwStreamRead(stream, counts, 4) != 4) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    const RwUInt32 meshes = (RwUInt32)counts[2] | (RwUInt32)counts[3] << 8;
    // The count has 16 bits, so this equality also bounds the allocation below to about 3 MB.
    if (stored != 4 + kStoredMesh * meshes) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    auto *records = (RwUInt8 *)RwMalloc(stored);
    if (records == nullptr || RwStreamRead(stream, records, stored - 4) != stored - 4) {
        if (records) RwFree(records);
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    if (geometry->repEntry != nullptr) RwResourcesFreeEntry(geometry->repEntry);
    if (RwResourcesAllocateEntry(geometry, &geometry->repEntry, (RwInt32)InstanceBytes(meshes), FALSE,
                                 RpD3D8InstanceDataDestroy) == nullptr) {
        RwFree(records);
        return nullptr;
    }
    auto *data = (RpD3D8InstanceData *)RwResEntryGetData(geometry->repEntry);
    // Zeroing first means that meshes not reached before a failure hold null buffers when the
    // entry is destroyed.
    std::memset(data, 0, InstanceBytes(meshes));
    data->serialNumber = (RwUInt16)(counts[0] | counts[1] << 8);
    data->numMeshes = (RwUInt16)meshes;
    RpD3D8MeshInstance *inst = RpD3D8InstanceDataGetMeshes(data);
    // The records are checked and the buffer bytes they announce must be
    // exactly what the struct holds before any buffer is made.
    uint64_t buffers = 0;
    bool ok = true;
    for (RwUInt32 m = 0; ok && m < meshes; ++m) {
        const RwUInt8 *w = records + kStoredMesh * m;
        RpD3D8MeshInstance &i = inst[m];
        i.minVert = rpLE32(w);
        i.stride = rpLE32(w + 4);
        i.numVertices = rpLE32(w + 8);
        i.numIndices = rpLE32(w + 12);
        const RwUInt32 material = rpLE32(w + 16);
        i.vertexShader = rpLE32(w + 20);
        i.primType = rpLE32(w + 24);
        i.baseIndex = 0;
        // Words 7 to 10 of the record are passed over: the buffers are made afresh from the
        // counts.
        i.vertexAlpha = rpLE32(w + 44);
        ok = Plausible(i, material, geometry);
        if (ok) {
            i.material = geometry->matList.materials[material];
            // Summed in 64 bits, since many meshes that each pass the check could together exceed
            // 32.
            buffers += 2 * (uint64_t)i.numIndices + (uint64_t)i.stride * i.numVertices;
        }
    }
    RwFree(records);
    ok = ok && buffers == (uint64_t)(length - 8 - stored);
    if (!ok) rpWorldReport(E_RW_READ);
    // A geometry with two or more morph targets gets vertex buffers of its own; others share the
    // pools.
    const bool own = geometry->numMorphTargets >= 2;
    for (RwUInt32 m = 0; ok && m < meshes; ++m) ok = ReadMeshBuffers(stream, inst[m], own);
    if (!ok) {
        RwResourcesFreeEntry(geometry->repEntry);
        return nullptr;
    }
    // Set last, so a failed read doesn't mark the geometry as native.
    geometry->nativeFlags = rpGEOMETRYNATIVE;
    return geometry;
}

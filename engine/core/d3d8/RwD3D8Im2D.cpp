// Screen-space drawing: pre-transformed vertices through the dynamic vertex
// buffer, indices through the shared screen-space index ring.
#include <cstring>

#include "RwD3D8Draw.h"
#include "RwD3D8Driver.h"
#include "RwD3D8RenderState.h"
#include "RxPipeline.h"

namespace {

// Draws lines, triangles and primitives whose vertices are already in screen space. Upload copies
// the vertices into a dynamic buffer and leaves that buffer and its base vertex in two file
// variables, which RwD3D8Imm2DDraw then reads. A draw must therefore follow its own upload, with
// no other upload in between. Indexed primitives are either unrolled into plain vertices or sent
// with their indices through a ring buffer.
constexpr RwUInt32 kFvf2D = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x144
constexpr RwUInt32 kStride = sizeof(RwImm2DVertex);
// The ring's size in 16-bit indices, 10000, not in bytes.
constexpr RwUInt32 kIndexRing = rwD3D8IMMINDEXBUFFERSIZE / 2;

IDirect3DVertexBuffer8 *gLastBuffer = nullptr;
RwUInt32 gBaseVertex = 0;

// Engine primitive type -> Direct3D type; the point list draws no primitives.
RwUInt32 D3DTypeOf(RwInt32 primType)
{
    switch (primType) {
    case 1: return D3DPT_LINELIST;
    case 2: return D3DPT_LINESTRIP;
    case 3: return D3DPT_TRIANGLELIST;
    case 4: return D3DPT_TRIANGLESTRIP;
    case 5: return D3DPT_TRIANGLEFAN;
    case 6: return D3DPT_POINTLIST;
    // An unknown type becomes 0, for which RwD3D8PrimitiveCount gives 0 primitives, so nothing is
    // drawn.
    default: return 0;
    }
}

// Copies vertices (all, or those at `indices` in order) into the dynamic buffer.
bool Upload(const RwImm2DVertex *vertices, RwUInt32 count, const RwUInt16 *indices = nullptr)
{
    void *data = nullptr;
    // Locking with kStride makes the base vertex count in whole RwImm2DVertex units, the same
    // stride the draw binds.
    if (!RwD3D8DynamicVertexBufferLock(kStride, count, &gLastBuffer, &data, &gBaseVertex)) return false;
    auto *out = (RwImm2DVertex *)data;
    for (RwUInt32 i = 0; i < count; ++i) out[i] = vertices[indices != nullptr ? indices[i] : i];
    return RwD3D8DynamicVertexBufferUnlock(gLastBuffer);
}

}  // namespace

RwBool RwD3D8Imm2DDraw(RwInt32 primType, RwUInt32 numVertices, RwInt32 numPrimitives, RwBool indexed)
{
    // Zero primitives count as success and leave the bindings and states alone.
    if (numPrimitives == 0) return TRUE;
    RwD3D8SetVertexShader(kFvf2D);
    RwD3D8SetPixelShader(0);
    // The positions are already transformed, so clipping and lighting are turned off. Both must be
    // set before the flush below, as the draw goes straight to the device.
    RwD3D8SetRenderState(D3DRS_CLIPPING, 0);
    RwD3D8SetRenderState(D3DRS_LIGHTING, 0);
    RwD3D8SetStreamSource(0, gLastBuffer, kStride);
    RwD3D8RenderStateFlush();
    auto type = (D3DPRIMITIVETYPE)D3DTypeOf(primType);
    HRESULT hr;
    if (indexed) {
        // Indices count from the first uploaded vertex; the base shifts them, so index 3 with base
        // 40 reads vertex 43.
        RwD3D8SetIndices(gD3D8.imm2DIndexBuffer, gBaseVertex);
        hr = gD3D8.device->DrawIndexedPrimitive(type, 0, numVertices, gD3D8.imm2DIndexPosition, (UINT)numPrimitives);
    } else {
        hr = gD3D8.device->DrawPrimitive(type, gBaseVertex, (UINT)numPrimitives);
    }
    return SUCCEEDED(hr);
}

RwBool RwD3D8Imm2DRenderLine(RwImm2DVertex *vertices, RwInt32, RwInt32 vert1, RwInt32 vert2)
{
    // The chosen vertices are uploaded side by side, so the draw needs no index buffer. Vertex
    // numbers are cut to 16 bits.
    const RwUInt16 pick[2] = {(RwUInt16)vert1, (RwUInt16)vert2};
    return Upload(vertices, 2, pick) && RwD3D8Imm2DDraw(1, 2, 1, FALSE);
}

RwBool RwD3D8Imm2DRenderTriangle(RwImm2DVertex *vertices, RwInt32, RwInt32 vert1, RwInt32 vert2, RwInt32 vert3)
{
    const RwUInt16 pick[3] = {(RwUInt16)vert1, (RwUInt16)vert2, (RwUInt16)vert3};
    return Upload(vertices, 3, pick) && RwD3D8Imm2DDraw(3, 3, 1, FALSE);
}

RwBool RwD3D8Imm2DRenderPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices)
{
    if (numVertices <= 0) return FALSE;
    RwInt32 count = RwD3D8PrimitiveCount(D3DTypeOf(primType), (RwUInt32)numVertices);
    if (count < 0) return FALSE;
    return Upload(vertices, (RwUInt32)numVertices) && RwD3D8Imm2DDraw(primType, (RwUInt32)numVertices, count, FALSE);
}

RwBool RwD3D8Imm2DRenderIndexedPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices,
                                         RwUInt16 *indices, RwInt32 numIndices)
{
    if (numVertices <= 0 || numIndices <= 0) return FALSE;
    auto n = (RwUInt32)numIndices, v = (RwUInt32)numVertices;
    RwInt32 count = RwD3D8PrimitiveCount(D3DTypeOf(primType), n);
    if (count < 0) return FALSE;
    // With no more indices than vertices, the indexed vertices are copied out in order and drawn
    // unindexed: 6 indices into 100 vertices upload 6. A quad with 4 vertices and 6 indices takes
    // the ring instead.
    if (n <= v) return Upload(vertices, n, indices) && RwD3D8Imm2DDraw(primType, n, count, FALSE);

    if (!Upload(vertices, v) || gD3D8.imm2DIndexBuffer == nullptr || n > kIndexRing) return FALSE;
    DWORD flags = D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE;
    // Indices that do not fit before the end restart the ring: 9990 + 12 exceeds 10000. Discarding
    // then leaves earlier draws their old contents, while appending relies on never overwriting
    // used entries.
    if (gD3D8.imm2DIndexPosition + n > kIndexRing) {
        gD3D8.imm2DIndexPosition = 0;
        flags = D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD;
    }
    BYTE *data = nullptr;
    if (FAILED(gD3D8.imm2DIndexBuffer->Lock(gD3D8.imm2DIndexPosition * 2, n * 2, &data, flags))) return FALSE;
    std::memcpy(data, indices, n * 2);
    gD3D8.imm2DIndexBuffer->Unlock();
    RwBool ok = RwD3D8Imm2DDraw(primType, v, count, TRUE);
    // Advanced only after the draw, which uses the position as its start index.
    gD3D8.imm2DIndexPosition += n;
    return ok;
}

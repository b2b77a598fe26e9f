// Cached bindings, the shared dynamic vertex buffers and the draw calls: every
// draw flushes the pending render states first.
#include "RwD3D8Draw.h"

#include "RwD3D8Driver.h"
#include "RwD3D8RenderState.h"

namespace {

// Wraps the device's bind, lock, shader and draw calls, and skips a bind that repeats the current
// one. The last shaders, vertex stream and index buffer are remembered in gD3D8, so a bind made on
// the device directly would leave those words stale. Short-lived vertices go through shared
// dynamic buffers: lock, write, unlock, then draw from the returned base vertex. The draw
// functions turn a vertex or index count into a primitive count and flush the render states before
// they call the device.
constexpr RwUInt32 kDynamicSize = rwD3D8DYNAMICBUFFERSIZE;

// Locks `size` bytes of dynamic slot `slot` from `start`.
RwBool LockSlot(RwInt32 slot, RwUInt32 start, RwUInt32 size, RwUInt32 stride, IDirect3DVertexBuffer8 **buffer,
                void **data, RwUInt32 *base)
{
    IDirect3DVertexBuffer8 *vb = gD3D8.dynamicBuffers[slot];
    if (vb == nullptr) return FALSE;
    // A start above 0 appends behind data the device may still be reading, so the lock promises
    // not to touch it. A start of 0 discards the old contents, which lets the buffer be refilled
    // without waiting for earlier draws.
    DWORD flags = D3DLOCK_NOSYSLOCK | (start > 0 ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD);
    BYTE *bytes = nullptr;
    HRESULT hr = vb->Lock(start, size, &bytes, flags);
    // The next lock of this slot starts behind these bytes. After a lock at 0 this also rewinds
    // the offset.
    gD3D8.dynamicOffsets[slot] = start + size;
    *base = start / stride;
    *buffer = vb;
    *data = bytes;
    return SUCCEEDED(hr);
}

RwUInt32 StartOf(RwInt32 slot, RwUInt32 stride)
{
    // Rounds the slot's fill offset up to a whole number of vertices, so that start / stride is an
    // exact base vertex. With offset 100 and stride 28 the start is 112 and the base vertex 4.
    return (gD3D8.dynamicOffsets[slot] + stride - 1) / stride * stride;
}

}  // namespace

RwBool RwD3D8SetVertexShader(RwUInt32 handle)
{
    if (gD3D8.vertexShader == handle) return TRUE;
    if (FAILED(gD3D8.device->SetVertexShader(handle))) {
        // After a failure the bound shader is unknown, so the cache is set to match no handle and
        // the next call reaches the device again.
        gD3D8.vertexShader = rwD3D8CACHEINVALID;
        return FALSE;
    }
    gD3D8.vertexShader = handle;
    return TRUE;
}

RwBool RwD3D8SetPixelShader(RwUInt32 handle)
{
    if (gD3D8.pixelShader == handle) return TRUE;
    if (FAILED(gD3D8.device->SetPixelShader(handle))) {
        gD3D8.pixelShader = rwD3D8CACHEINVALID;
        return FALSE;
    }
    gD3D8.pixelShader = handle;
    return TRUE;
}

RwBool RwD3D8SetStreamSource(RwUInt32 stream, IDirect3DVertexBuffer8 *buffer, RwUInt32 stride)
{
    if (gD3D8.streamBuffer == (uintptr_t)buffer && gD3D8.streamStride == stride) return TRUE;
    gD3D8.streamBuffer = (uintptr_t)buffer;
    gD3D8.streamStride = stride;
    return SUCCEEDED(gD3D8.device->SetStreamSource(stream, buffer, stride));
}

RwBool RwD3D8SetIndices(IDirect3DIndexBuffer8 *buffer, RwUInt32 baseVertexIndex)
{
    // In Direct3D 8 the base vertex is part of the index binding and not of the draw call, so the
    // same buffer with another base must be bound again.
    if (gD3D8.indexBuffer == (uintptr_t)buffer && gD3D8.baseVertexIndex == baseVertexIndex) return TRUE;
    gD3D8.indexBuffer = (uintptr_t)buffer;
    gD3D8.baseVertexIndex = baseVertexIndex;
    return SUCCEEDED(gD3D8.device->SetIndices(buffer, baseVertexIndex));
}

RwBool RwD3D8CreateIndexBuffer(RwUInt32 count, IDirect3DIndexBuffer8 **buffer)
{
    // Indices are 16 bits wide, hence two bytes for each. The managed pool lets the buffer survive
    // a device reset.
    return SUCCEEDED(gD3D8.device->CreateIndexBuffer(2 * count, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                                     buffer));
}

// Finds room for count vertices and returns the buffer, the write pointer and the base vertex to
// draw from. The caller fills the memory, unlocks the buffer and draws before a later lock can
// discard it. The request must fit in one buffer, since it is never split.
RwBool RwD3D8DynamicVertexBufferLock(RwUInt32 stride, RwUInt32 count, IDirect3DVertexBuffer8 **buffer, void **data,
                                     RwUInt32 *baseVertexIndex)
{
    RwUInt32 size = count * stride;
    if (stride == 0 || size > kDynamicSize) return FALSE;
    RwInt32 current = gD3D8.currentDynamicBuffer;
    // The usual case appends to the current slot. With 0x40000 bytes, a start of 0x3FF00 leaves
    // room for 0x100 bytes and no more.
    if (StartOf(current, stride) + size <= kDynamicSize)
        return LockSlot(current, StartOf(current, stride), size, stride, buffer, data, baseVertexIndex);
    // With hardware transform the driver moves on to another slot that still has room. Without it
    // the current slot is simply discarded and refilled from 0.
    if (RwD3D8HardwareTL()) {
        for (RwInt32 slot = 0; slot < rwD3D8DYNAMICBUFFERS; ++slot) {
            if (slot == current || gD3D8.dynamicBuffers[slot] == nullptr) continue;
            if (StartOf(slot, stride) + size <= kDynamicSize) {
                gD3D8.currentDynamicBuffer = slot;
                return LockSlot(slot, StartOf(slot, stride), size, stride, buffer, data, baseVertexIndex);
            }
        }
        // No slot has room, so the next one in turn is taken and restarted. A slot that was not
        // created sends the choice back to slot 0.
        current = (current + 1) % rwD3D8DYNAMICBUFFERS;
        if (gD3D8.dynamicBuffers[current] == nullptr) current = 0;
        gD3D8.currentDynamicBuffer = current;
    }
    return LockSlot(current, 0, size, stride, buffer, data, baseVertexIndex);
}

RwBool RwD3D8DynamicVertexBufferUnlock(IDirect3DVertexBuffer8 *buffer) { return SUCCEEDED(buffer->Unlock()); }

RwBool RwD3D8CreateVertexShader(const RwUInt32 *declaration, const RwUInt32 *function, RwUInt32 *handle,
                                RwUInt32 usage)
{
    // The handle is received in a local, so the caller's variable keeps its value when creation
    // fails.
    DWORD h = 0;
    bool ok = SUCCEEDED(gD3D8.device->CreateVertexShader(declaration, function, &h, usage));
    if (ok) {
        *handle = h;
        gD3D8.vertexShader = rwD3D8CACHEINVALID; // creating a shader can change the bound one
    }
    return ok;
}

void RwD3D8DeleteVertexShader(RwUInt32 handle) { gD3D8.device->DeleteVertexShader(handle); }

RwBool RwD3D8SetVertexShaderConstant(RwUInt32 reg, const void *data, RwUInt32 count)
{
    return SUCCEEDED(gD3D8.device->SetVertexShaderConstant(reg, data, count));
}

RwBool RwD3D8CreatePixelShader(const RwUInt32 *function, RwUInt32 *handle)
{
    DWORD h = 0;
    bool ok = SUCCEEDED(gD3D8.device->CreatePixelShader(function, &h));
    if (ok) *handle = h;
    return ok;
}

void RwD3D8DeletePixelShader(RwUInt32 handle) { gD3D8.device->DeletePixelShader(handle); }

RwBool RwD3D8SetPixelShaderConstant(RwUInt32 reg, const void *data, RwUInt32 count)
{
    return SUCCEEDED(gD3D8.device->SetPixelShaderConstant(reg, data, count));
}

RwInt32 RwD3D8PrimitiveCount(RwUInt32 d3dType, RwUInt32 n)
{
    // Lists drop an incomplete last primitive: 7 indices make 2 triangles. Strips and fans share
    // vertices, so 7 make 5, and 2 make 0. A strip or fan too short even for that gives -1, which
    // callers must test before casting to unsigned. Types not listed here, the point list among
    // them, give 0.
    switch (d3dType) {
    case D3DPT_LINELIST: return (RwInt32)(n / 2);
    case D3DPT_LINESTRIP: return n >= 1 ? (RwInt32)(n - 1) : -1;
    case D3DPT_TRIANGLELIST: return (RwInt32)(n / 3);
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n >= 2 ? (RwInt32)(n - 2) : -1;
    default: return 0;
    }
}

// A count below the type's minimum draws nothing and answers 0, rather than
// asking the device for some four thousand million primitives.
RwBool RwD3D8DrawIndexedPrimitive(RwUInt32 type, RwUInt32 minIndex, RwUInt32 numVertices, RwUInt32 startIndex,
                                  RwUInt32 numIndices)
{
    RwInt32 count = RwD3D8PrimitiveCount(type, numIndices);
    if (count < 0) return FALSE;
    RwD3D8RenderStateFlush();
    return SUCCEEDED(gD3D8.device->DrawIndexedPrimitive((D3DPRIMITIVETYPE)type, minIndex, numVertices, startIndex,
                                                        (UINT)count));
}

RwBool RwD3D8DrawPrimitive(RwUInt32 type, RwUInt32 startVertex, RwUInt32 numVertices)
{
    RwInt32 count = RwD3D8PrimitiveCount(type, numVertices);
    if (count < 0) return FALSE;
    RwD3D8RenderStateFlush();
    return SUCCEEDED(gD3D8.device->DrawPrimitive((D3DPRIMITIVETYPE)type, startVertex, (UINT)count));
}

RwBool RwD3D8DrawIndexedPrimitiveUP(RwUInt32 type, RwUInt32 minIndex, RwUInt32 numVertices, RwUInt32 numIndices,
                                    const void *indices, const void *vertices, RwUInt32 stride)
{
    RwInt32 count = RwD3D8PrimitiveCount(type, numIndices);
    if (count < 0) return FALSE;
    // The device drops its stream 0 and index bindings in a draw from user memory. Clearing them
    // through the cached setters first keeps the cache in step, so the next buffer draw binds
    // again.
    RwD3D8SetStreamSource(0, nullptr, 0);
    RwD3D8SetIndices(nullptr, 0);
    RwD3D8RenderStateFlush();
    return SUCCEEDED(gD3D8.device->DrawIndexedPrimitiveUP((D3DPRIMITIVETYPE)type, minIndex, numVertices, (UINT)count,
                                                          indices, D3DFMT_INDEX16, vertices, stride));
}

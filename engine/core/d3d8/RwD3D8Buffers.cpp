// The vertex-buffer pool, the shared dynamic vertex buffers and the
// screen-space index buffers that device start and reset manage.
#include "RwD3D8Driver.h"

namespace {

// Lends out vertex buffers from a linked list of records in gD3D8: a request takes a free record
// of the same format and size before the device makes a new buffer, and giving one back just marks
// its record free. The dynamic vertex buffers are borrowed from that pool, while the
// immediate-mode index buffers are made and released directly. With hardware transform and
// lighting the buffers live in default memory, which has to be emptied before a device reset,
// otherwise in system memory.
D3DPOOL BufferPool(void) { return RwD3D8HardwareTL() ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM; }

RwBool CreateIndexBuffer(IDirect3DIndexBuffer8 *&buffer, RwUInt32 &position, DWORD usage)
{
    position = 0;
    if (FAILED(gD3D8.device->CreateIndexBuffer(rwD3D8IMMINDEXBUFFERSIZE, usage, D3DFMT_INDEX16, BufferPool(),
                                               &buffer))) {
        buffer = nullptr;
        return FALSE;
    }
    return TRUE;
}

void ReleaseIndexBuffer(IDirect3DIndexBuffer8 *&buffer)
{
    if (buffer) buffer->Release();
    buffer = nullptr;
}

}  // namespace

// The address of the caller's variable is kept as well as the buffer: a pool release writes null
// through it and the restore after a reset writes the new buffer. The variable must therefore stay
// valid until the buffer is given back.
RwBool RwD3D8CreateVertexBuffer(RwUInt32 fvf, RwUInt32 size, IDirect3DVertexBuffer8 **variable)
{
    for (RwD3D8VertexBufferRecord *r = gD3D8.pool; r; r = r->next) {
        // Format and size must match exactly; a larger free buffer is passed over.
        if (r->inUse || r->fvf != fvf || r->size != size) continue;
        r->inUse = TRUE;
        r->owner = variable;
        *variable = r->buffer;
        return TRUE;
    }
    IDirect3DVertexBuffer8 *buffer = nullptr;
    if (FAILED(gD3D8.device->CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvf, BufferPool(),
                                                &buffer)))
        return FALSE;
    auto *record = (RwD3D8VertexBufferRecord *)RwMalloc(sizeof(RwD3D8VertexBufferRecord));
    if (record == nullptr) {
        // No record to keep it in: the buffer goes back rather than leak.
        buffer->Release();
        return FALSE;
    }
    *record = RwD3D8VertexBufferRecord{fvf, size, TRUE, buffer, variable, gD3D8.pool};
    gD3D8.pool = record;
    *variable = buffer;
    return TRUE;
}

void RwD3D8DestroyVertexBuffer(IDirect3DVertexBuffer8 *buffer)
{
    for (RwD3D8VertexBufferRecord *r = gD3D8.pool; r; r = r->next)
        if (r->buffer == buffer) {
            r->inUse = FALSE;
            // With the owner cleared, a later reset no longer writes into the former borrower's
            // variable.
            r->owner = nullptr;
            return;
        }
}

void RwD3D8DynamicVertexBuffersCreate(void)
{
    // Software processing fills slot 0 alone, so the release below has to step over null slots.
    const RwInt32 count = RwD3D8HardwareTL() ? rwD3D8DYNAMICBUFFERS : 1;
    for (RwInt32 i = 0; i < count; ++i) {
        gD3D8.dynamicOffsets[i] = 0;
        if (!RwD3D8CreateVertexBuffer(0, rwD3D8DYNAMICBUFFERSIZE, &gD3D8.dynamicBuffers[i]))
            gD3D8.dynamicBuffers[i] = nullptr;
    }
}

void RwD3D8DynamicVertexBuffersRelease(void)
{
    gD3D8.currentDynamicBuffer = 0;
    for (RwInt32 i = 0; i < rwD3D8DYNAMICBUFFERS; ++i) {
        gD3D8.dynamicOffsets[i] = 0;
        if (gD3D8.dynamicBuffers[i] == nullptr) continue;
        RwD3D8DestroyVertexBuffer(gD3D8.dynamicBuffers[i]);
        gD3D8.dynamicBuffers[i] = nullptr;
    }
}

RwBool RwD3D8Imm2DCreateIndexBuffer(void)
{
    return CreateIndexBuffer(gD3D8.imm2DIndexBuffer, gD3D8.imm2DIndexPosition,
                             D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP);
}

void RwD3D8Imm2DReleaseIndexBuffer(void) { ReleaseIndexBuffer(gD3D8.imm2DIndexBuffer); }

RwBool RwD3D8Imm3DCreateIndexBuffer(void)
{
    return CreateIndexBuffer(gD3D8.imm3DIndexBuffer, gD3D8.imm3DIndexPosition,
                             D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
}

void RwD3D8Imm3DReleaseIndexBuffer(void) { ReleaseIndexBuffer(gD3D8.imm3DIndexBuffer); }

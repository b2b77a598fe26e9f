// The Direct3D 8 world pipelines, the shared vertex-buffer pools their nodes
// take vertex space from, and the table that turns engine lights into the
// device's eight hardware lights.
#include <cmath>
#include <cstring>

#include "RpD3D8World.h"
#include "RwD3D8.h"
#include "RwD3D8RenderState.h"
#include "RwD3D8Transform.h"
#include "WorldInternal.h"

namespace {

// Builds the one-node pipelines for atomics and world sectors, hands out vertex ranges from shared
// buffers and maps engine lights to device slots. Each vertex format has a pool with a list of
// free ranges and a list of the buffers it owns; allocation cuts from a free range, and freeing
// puts the range back and joins it to its neighbours. Lights are gathered into a table of eight
// records, with the caller's count as the fill level, and then applied to the device. Creating the
// atomic pipeline also resets the pools and the table, and destroying it clears them.
constexpr RwUInt32 kPoolBufferBytes = 131072;
constexpr RwInt32 kLights = 8;

// A free range inside one buffer. The start is counted in vertices and the length in bytes, so
// code that compares ranges first turns the start into bytes.
struct FreeBlock {
    RwUInt32 firstVertex;
    RwUInt32 freeBytes;
    IDirect3DVertexBuffer8 *buffer;
    FreeBlock *next, *prev;
};

// Keeps a buffer reachable for release even when no free range of it is left.
struct BufferRecord {
    IDirect3DVertexBuffer8 *buffer;
    BufferRecord *next;
};

// Pools are keyed by vertex format, so a buffer holds vertices of one size and a range can be
// addressed by its first vertex.
struct RpD3D8VertexBufferPool {
    RwUInt32 format;
    FreeBlock *freeBlocks;
    BufferRecord *buffers;
    RpD3D8VertexBufferPool *next;
};

RpD3D8VertexBufferPool *gPools = nullptr;
D3DLIGHT8 gLights[kLights] = {};

RxPipeline *BuildOneNode(RxNodeDefinition *node)
{
    RxPipeline *pipeline = RxPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    RxPipeline *locked = RxPipelineLock(pipeline);
    // The pipeline takes its node while locked, and unlocking can fail as well; on any failure the
    // half-built pipeline is destroyed. The last null ends the node list.
    if (locked == nullptr || RxPipelineAddFragment(locked, nullptr, node, nullptr) == nullptr ||
        RxPipelineUnlock(locked) == nullptr) {
        RxPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

RpD3D8VertexBufferPool *FindPool(RwUInt32 fvf)
{
    for (RpD3D8VertexBufferPool *p = gPools; p; p = p->next)
        if (p->format == fvf) return p;
    return nullptr;
}

void Unlink(RpD3D8VertexBufferPool *pool, FreeBlock *b)
{
    // A block without a predecessor is the head, so the pool's own pointer has to move on.
    if (b->prev) b->prev->next = b->next;
    else pool->freeBlocks = b->next;
    if (b->next) b->next->prev = b->prev;
}

void LinkHead(RpD3D8VertexBufferPool *pool, FreeBlock *b)
{
    b->prev = nullptr;
    b->next = pool->freeBlocks;
    if (b->next) b->next->prev = b;
    pool->freeBlocks = b;
}

// A free block of the same buffer that touches [start, end) in bytes.
FreeBlock *Adjacent(RpD3D8VertexBufferPool *pool, IDirect3DVertexBuffer8 *buffer, RwUInt32 start, RwUInt32 end,
                    RwUInt32 vertexSize, const FreeBlock *except)
{
    // With 36-byte vertices, a block at vertex 10 with 360 free bytes covers [360, 720) and
    // touches a range that ends at 360 or starts at 720. The excepted block is the one being
    // grown.
    for (FreeBlock *b = pool->freeBlocks; b; b = b->next) {
        if (b == except || b->buffer != buffer) continue;
        const RwUInt32 bStart = b->firstVertex * vertexSize, bEnd = bStart + b->freeBytes;
        if (bEnd == start || bStart == end) return b;
    }
    return nullptr;
}

// Grows block b by the byte range [start, end) that touches it.
void Merge(FreeBlock *b, RwUInt32 start, RwUInt32 end, RwUInt32 vertexSize)
{
    // The start moves just when the range lies below the block; a range above it adds length
    // alone.
    if (b->firstVertex * vertexSize == end) b->firstVertex = start / vertexSize;
    b->freeBytes += end - start;
}

}  // namespace

RwBool RpD3D8AtomicPipelineCreate(void)
{
    RxPipeline *pipeline = BuildOneNode(RxNodeDefinitionGetD3D8AtomicAllInOne());
    if (pipeline == nullptr) return FALSE;
    rpPipelineSlot(rpPIPESLOTDRIVERATOMIC) = pipeline;
    RpAtomicSetDefaultPipeline(pipeline);
    // Done after the pipeline exists, so a failed creation leaves the pools and light table as
    // they were.
    RpD3D8VertexBufferPoolsReset();
    RpD3D8LightTableOpen();
    return TRUE;
}

RwBool RpD3D8WorldSectorPipelineCreate(void)
{
    RxPipeline *pipeline = BuildOneNode(RxNodeDefinitionGetD3D8WorldSectorAllInOne());
    if (pipeline == nullptr) return FALSE;
    rpPipelineSlot(rpPIPESLOTDRIVERSECTOR) = pipeline;
    RpWorldSectorSetDefaultPipeline(pipeline);
    return TRUE;
}

void RpD3D8AtomicPipelineDestroy(void)
{
    RpD3D8LightTableClose();
    RpD3D8VertexBufferPoolsRelease();
    // A reference to the slot itself, so that the null below is stored in the table and a second
    // call finds nothing to destroy.
    RxPipeline *&slot = rpPipelineSlot(rpPIPESLOTDRIVERATOMIC);
    if (slot != nullptr) RxPipelineDestroy(slot);
    slot = nullptr;
    RpAtomicSetDefaultPipeline(nullptr);
}

void RpD3D8WorldSectorPipelineDestroy(void)
{
    RxPipeline *&slot = rpPipelineSlot(rpPIPESLOTDRIVERSECTOR);
    if (slot != nullptr) RxPipelineDestroy(slot);
    slot = nullptr;
    RpWorldSectorSetDefaultPipeline(nullptr);
}

RwUInt32 RpD3D8VertexSize(RwUInt32 fvf)
{
    RwUInt32 size = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    const RwUInt32 sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Indexed by the two-bit size code that each coordinate set has from bit 16 up: code 0 means
    // two floats, 1 three, 2 four and 3 one. Position, normal, diffuse and one two-float set give
    // 12 + 12 + 4 + 8 = 36 bytes.
    static constexpr RwUInt32 kSetSize[4] = {8, 12, 16, 4};
    for (RwUInt32 s = 0; s < sets; ++s) size += kSetSize[(fvf >> (16 + 2 * s)) & 3];
    return size;
}

RwBool RpD3D8VertexBufferPoolAllocate(RwUInt32 fvf, RwUInt32 size, IDirect3DVertexBuffer8 **buffer,
                                      RwUInt32 *firstVertex)
{
    // First fit: the first free range that is long enough is cut from its front. The size must be
    // a whole number of vertices, or the start and the remaining bytes would drift apart.
    RpD3D8VertexBufferPool *pool = FindPool(fvf);
    if (pool == nullptr) {
        pool = (RpD3D8VertexBufferPool *)RwMalloc(sizeof(RpD3D8VertexBufferPool));
        if (pool == nullptr) return FALSE;
        *pool = RpD3D8VertexBufferPool{fvf, nullptr, nullptr, gPools};
        gPools = pool;
    }
    const RwUInt32 vertexSize = RpD3D8VertexSize(fvf);
    FreeBlock *block = pool->freeBlocks;
    while (block != nullptr && block->freeBytes < size) block = block->next;
    if (block == nullptr) {
        // Rounded down to whole vertices: at 36 bytes each, 3640 fit and the buffer takes 131040.
        // A request at least that large gets a buffer of exactly its own size.
        RwUInt32 bytes = kPoolBufferBytes / vertexSize * vertexSize;
        if (bytes <= size) bytes = size;
        block = (FreeBlock *)RwMalloc(sizeof(FreeBlock));
        auto *record = (BufferRecord *)RwMalloc(sizeof(BufferRecord));
        IDirect3DVertexBuffer8 *vb = nullptr;
        // Both records are allocated before the buffer, so nothing is linked into the pool until
        // all three exist.
        if (block == nullptr || record == nullptr ||
            FAILED(RwD3D8GetCurrentD3DDevice()->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb))) {
            if (block) RwFree(block);
            if (record) RwFree(record);
            return FALSE;
        }
        *block = FreeBlock{0, bytes, vb, nullptr, nullptr};
        LinkHead(pool, block);
        *record = BufferRecord{vb, pool->buffers};
        pool->buffers = record;
    }
    *buffer = block->buffer;
    *firstVertex = block->firstVertex;
    // Taking 3600 bytes of 36-byte vertices moves the start on by 100 and leaves 127440 of 131040.
    block->firstVertex += size / vertexSize;
    block->freeBytes -= size;
    if (block->freeBytes == 0) {
        Unlink(pool, block);
        RwFree(block);
    }
    return TRUE;
}

void RpD3D8VertexBufferPoolFree(RwUInt32 fvf, RwUInt32 size, IDirect3DVertexBuffer8 *buffer, RwUInt32 firstVertex)
{
    RpD3D8VertexBufferPool *pool = FindPool(fvf);
    if (pool == nullptr || size == 0) return;
    const RwUInt32 vertexSize = RpD3D8VertexSize(fvf);
    const RwUInt32 start = firstVertex * vertexSize, end = start + size;
    // Format, size and start must be those of the allocation, since the pool doesn't record the
    // ranges it has handed out.
    FreeBlock *merged = Adjacent(pool, buffer, start, end, vertexSize, nullptr);
    if (merged == nullptr) {
        auto *block = (FreeBlock *)RwMalloc(sizeof(FreeBlock));
        // Without memory for a block the range stays out of use until a reset releases its buffer
        // through the buffer's record.
        if (block == nullptr) return;
        *block = FreeBlock{firstVertex, size, buffer, nullptr, nullptr};
        LinkHead(pool, block);
        return;
    }
    Merge(merged, start, end, vertexSize);
    // The merged block may now touch another block of the buffer: join them.
    for (;;) {
        // If [0, 360) and [720, 1080) are free and [360, 720) comes back, one neighbour has just
        // grown to 720 bytes; this pass finds the other and joins them into [0, 1080). The bounds
        // are copied because the grown block is freed before the merge uses them.
        const RwUInt32 mStart = merged->firstVertex * vertexSize, mEnd = mStart + merged->freeBytes;
        FreeBlock *other = Adjacent(pool, buffer, mStart, mEnd, vertexSize, merged);
        if (other == nullptr) return;
        Unlink(pool, merged);
        RwFree(merged);
        Merge(other, mStart, mEnd, vertexSize);
        merged = other;
    }
}

RwBool RpD3D8VertexBufferPoolsReset(void)
{
    // Ranges handed out earlier aren't tracked, so their holders must have given them up before
    // the buffers are released here.
    while (gPools != nullptr) {
        RpD3D8VertexBufferPool *pool = gPools;
        gPools = pool->next;
        for (FreeBlock *b = pool->freeBlocks; b;) {
            FreeBlock *next = b->next;
            RwFree(b);
            b = next;
        }
        for (BufferRecord *r = pool->buffers; r;) {
            BufferRecord *next = r->next;
            r->buffer->Release();
            RwFree(r);
            r = next;
        }
        RwFree(pool);
    }
    return TRUE;
}

void RpD3D8VertexBufferPoolsRelease(void) { RpD3D8VertexBufferPoolsReset(); }

RwBool RpD3D8LightTableOpen(void)
{
    std::memset(gLights, 0, sizeof gLights);
    *RwD3D8GetAmbientColour() = D3DCOLORVALUE{0, 0, 0, 1.0f};
    return TRUE;
}

void RpD3D8LightTableClose(void) { std::memset(gLights, 0, sizeof gLights); }

const D3DLIGHT8 *RpD3D8LightTableGetRecord(RwInt32 index) { return index >= 0 && index < kLights ? &gLights[index] : nullptr; }

RwBool RpD3D8LightTableAddWorldLights(RwInt32 *count, RwUInt32 mask)
{
    // A full table returns before the ambient colour and render state are touched.
    if (*count >= kLights) return TRUE;
    D3DCOLORVALUE &ambient = *RwD3D8GetAmbientColour();
    ambient = D3DCOLORVALUE{0, 0, 0, 1.0f};
    bool used = false;
    if (RpWorld *world = RpWorldGetCurrent()) {
        // The list is circular and ends at its own header. The walk also stops once the table is
        // full, so ambient lights further on are not added.
        RwLinkList &list = world->directionalLightList;
        for (RwLLLink *l = list.link.next; l != &list.link && *count < kLights; l = l->next) {
            const RpLight *light = rwLLLinkGetData(l, RpLight, inWorld);
            if (!(light->object.object.flags & mask)) continue;
            if (RpLightGetType(light) == rpLIGHTAMBIENT) {
                // Ambient lights are summed into one colour and take none of the eight records.
                ambient.r += light->color.red;
                ambient.g += light->color.green;
                ambient.b += light->color.blue;
                used = true;
            } else if (RpLightGetType(light) == rpLIGHTDIRECTIONAL && RpLightGetFrame(light) != nullptr) {
                const RwVector3 &at = RwFrameGetWorldMatrix(RpLightGetFrame(light))->at;
                D3DLIGHT8 &r = gLights[(*count)++];
                std::memset(&r, 0, sizeof r);
                r.Type = D3DLIGHT_DIRECTIONAL;
                r.Diffuse = D3DCOLORVALUE{light->color.red, light->color.green, light->color.blue, 1.0f};
                r.Specular = r.Ambient = D3DCOLORVALUE{0, 0, 0, 1.0f};
                r.Direction = D3DVECTOR{at.x, at.y, at.z};
                used = true;
            }
        }
    }
    // White leaves the material's ambient colour unscaled, and black removes its effect when no
    // light was used.
    RwD3D8SetRenderState(D3DRS_AMBIENT, used ? 0xFFFFFFFFu : 0u);
    return used ? TRUE : FALSE;
}

RwBool RpD3D8LightTableAddLocalLight(const RpLight *light, RwInt32 *count)
{
    // A full table drops the light but still reports TRUE; FALSE means the type is not a local
    // light.
    if (*count >= kLights) return TRUE;
    const RpLightType type = RpLightGetType(light);
    if (type != rpLIGHTPOINT && type != rpLIGHTSPOT && type != rpLIGHTSPOTSOFT) return FALSE;
    D3DLIGHT8 &r = gLights[*count];
    std::memset(&r, 0, sizeof r);
    r.Diffuse = D3DCOLORVALUE{light->color.red, light->color.green, light->color.blue, 1.0f};
    const RwMatrix *m = RpLightGetFrame(light) != nullptr ? RwFrameGetWorldMatrix(RpLightGetFrame(light)) : nullptr;
    if (m != nullptr) r.Position = D3DVECTOR{m->pos.x, m->pos.y, m->pos.z};
    // For radius 10 the range is 50 and the quadratic factor 0.04, so with the constant term of 1
    // the light falls to 1/5 at distance 10 and to about 1/101 at the edge of its range.
    r.Range = 5.0f * light->radius;
    r.Attenuation2 = 4.0f / (light->radius * light->radius);
    if (type == rpLIGHTPOINT) {
        r.Type = D3DLIGHT_POINT;
    } else {
        r.Type = D3DLIGHT_SPOT;
        if (m != nullptr) r.Direction = D3DVECTOR{m->at.x, m->at.y, m->at.z};
        r.Phi = 2.0f * RpLightGetConeAngle(light);
        // An inner cone as wide as the outer gives a hard edge, held just below the outer one from
        // pi up. The soft type starts its falloff at the axis.
        if (type == rpLIGHTSPOT) r.Theta = r.Phi >= 3.14159265f ? r.Phi - 0.001f : r.Phi;
        else r.Theta = 0.0f;
    }
    r.Falloff = 1.0f;
    r.Attenuation0 = 1.0f;
    r.Attenuation1 = 0.0f;
    r.Specular = r.Ambient = D3DCOLORVALUE{0, 0, 0, 1.0f};
    // Raised after the record is filled; a refused light leaves the count unchanged.
    ++*count;
    return TRUE;
}

void RpD3D8LightTableApply(RwInt32 count, RwBool lighting)
{
    if (!lighting) {
        RwD3D8SetRenderState(D3DRS_LIGHTING, 0);
        return;
    }
    // Lighting stays on with no light enabled, so ambient and emissive colour still show.
    if (count == 0) {
        for (RwInt32 i = 0; i < kLights; ++i) RwD3D8EnableLight(i, FALSE);
        RwD3D8SetRenderState(D3DRS_LIGHTING, 1);
        return;
    }
    const RwInt32 n = count < kLights ? count : kLights;
    // Marks slots that are taken, so two equal records can't claim the same slot.
    bool used[kLights] = {};
    bool placed[kLights] = {};
    // Records the device already holds keep their slots.
    for (RwInt32 i = 0; i < n; ++i) {
        for (RwInt32 slot = 0; slot < kLights; ++slot) {
            if (used[slot]) continue;
            D3DLIGHT8 cached;
            RwD3D8GetLight(slot, &cached);
            // All matches are found before any record is set, or a new record could overwrite a
            // slot that a later one would have kept. If slot 0 holds B and slot 1 holds A, the
            // table A, B needs no set call.
            if (cached.Type != 0 && RwD3D8LightsEqual(&cached, &gLights[i])) {
                used[slot] = placed[i] = true;
                break;
            }
        }
    }
    for (RwInt32 i = 0; i < n; ++i) {
        if (placed[i]) continue;
        // A free slot exists, because at most eight records are placed and each takes one.
        RwInt32 slot = 0;
        while (used[slot]) ++slot;
        RwD3D8SetLight(slot, &gLights[i]);
        used[slot] = true;
    }
    for (RwInt32 slot = 0; slot < kLights; ++slot) RwD3D8EnableLight(slot, used[slot] ? TRUE : FALSE);
    RwD3D8SetRenderState(D3DRS_LIGHTING, 1);
}

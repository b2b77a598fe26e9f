// Immediate mode 3D on the device: the transform pipeline only keeps the
// caller's vertices; the render pipeline submits them untransformed.
#include "RwD3D8ImmPipelines.h"

#include <cstring>
#include <initializer_list>

#include "RwD3D8.h"
#include "RwD3D8Draw.h"
#include "RwD3D8Driver.h"
#include "RwD3D8RenderState.h"
#include "RwD3D8Transform.h"
#include "RwIm3D.h"
#include "RxGenericNodes.h"

namespace {

// Builds, installs and destroys the immediate mode pipelines and supplies their two custom nodes.
// StashBody ends the transform pipeline: it keeps pointers to the cluster data in the immediate
// mode state and lets the packet go. SubmitBody works on the render side: it sets device state,
// then draws from the dynamic vertex buffer, with or without indices, and falls back to
// DrawFromMemory when that fails. The five primitive types share one render pipeline. The write
// position of the index ring lives in gD3D8 and carries over from batch to batch.
constexpr auto V = rxCLVALID_VALID;
constexpr auto P = rxCLVALID_NOCHANGE;
constexpr auto R = rxCLREQ_REQUIRED;
constexpr auto O = rxCLREQ_OPTIONAL;
constexpr RwUInt32 kSubmitFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;                    // 0x142
// The caller's layout has a normal between position and colour, which Upload leaves out: 12 + 12 +
// 4 + 8 = 36 bytes shrink to 24.
constexpr RwUInt32 kCallerFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;   // 0x152
// Counted in 16-bit indices, like gD3D8.imm3DIndexPosition, so lock offsets are doubled to get
// bytes.
constexpr RwUInt32 kIndexRing = rwD3D8IMMINDEXBUFFERSIZE / 2;
constexpr RwUInt32 kDeindexLimit = 8;

struct SubmitVertex {
    // The order is the one Direct3D fixes for kSubmitFvf: position, diffuse colour, texture
    // coordinates. Moving a field would make the device misread the stream.
    RwReal x, y, z;
    RwUInt32 colour;
    RwReal u, v;
};
static_assert(sizeof(SubmitVertex) == 24, "submit vertices are 24 bytes");

RwUInt32 D3DTypeOf(RwInt32 primType)
{
    switch (primType) {
    case rwPRIMTYPELINELIST: return D3DPT_LINELIST;
    case rwPRIMTYPEPOLYLINE: return D3DPT_LINESTRIP;
    case rwPRIMTYPETRILIST: return D3DPT_TRIANGLELIST;
    case rwPRIMTYPETRISTRIP: return D3DPT_TRIANGLESTRIP;
    case rwPRIMTYPETRIFAN: return D3DPT_TRIANGLEFAN;
    default: return 0;
    }
}

// Transforms nothing and copies no vertices: the state's pointers are set to the cluster data
// itself. The node has no outputs, so the pipeline ends here and the packet is destroyed instead
// of dispatched.
RwBool StashBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *batch = (RwImm3DState *)params->data;
    RxPacket *packet = RxPacketFetch(self);
    // Saved because the memset clears flags; of the old flags just the no-clip bit survives, the
    // one SubmitBody tests for D3DRS_CLIPPING.
    RwUInt32 noClip = batch->flags & rwIM3D_NOCLIP;
    // Clears from flags to the end of the structure, so members declared before flags keep their
    // values. Reordering RwImm3DState changes what is reset.
    std::memset(&batch->flags, 0, sizeof(RwImm3DState) - offsetof(RwImm3DState, flags));
    batch->flags = noClip;
    // Entry i receives the data of cluster i, so this order must match gStashClusters.
    void **kept[] = {(void **)&batch->objVerts, (void **)&batch->camVerts, (void **)&batch->scrVerts,
                     (void **)&batch->meshState, (void **)&batch->renderState};
    for (RwUInt32 i = 0; i < 5; ++i) {
        RxCluster *cluster = RxPacketGetNodeCluster(packet, i);
        if (cluster == nullptr) continue;
        // Marks the data as not owned by the cluster, so that destroying the packet leaves the
        // memory the state now points to.
        cluster->flags |= rxCLFLAGS_EXTERNAL;
        *kept[i] = cluster->data;
    }
    if (batch->meshState != nullptr) batch->numTransformed = batch->meshState->numVertices;
    packet->pipeline->packetState = rxPKST_INUSE;
    RxPacketDestroy(packet);
    return TRUE;
}

// Copies vertices (all, or those at `indices` in order) into the dynamic
// buffer as submit vertices; false when the buffer cannot be had.
bool Upload(const RwImm3DVertex *in, RwUInt32 count, const RxVertexIndex *indices, IDirect3DVertexBuffer8 **vb,
            RwUInt32 *base)
{
    void *data = nullptr;
    if (!RwD3D8DynamicVertexBufferLock(sizeof(SubmitVertex), count, vb, &data, base)) return false;
    auto *out = (SubmitVertex *)data;
    for (RwUInt32 i = 0; i < count; ++i) {
        // With indices there is one output vertex per index, repeats included: indices 2, 0, 2
        // write three vertices, the first and last alike.
        const RwImm3DVertex &v = in[indices != nullptr ? indices[i] : i];
        out[i] = SubmitVertex{v.objVertex.x, v.objVertex.y, v.objVertex.z, v.color, v.u, v.v};
    }
    return RwD3D8DynamicVertexBufferUnlock(*vb);
}

// Draws from the caller's own vertices when the shared buffers cannot serve.
void DrawFromMemory(RwUInt32 type, const RwImm3DVertex *vertices, RwUInt32 numVertices, const RxVertexIndex *indices,
                    RwUInt32 count)
{
    RwD3D8SetStreamSource(0, nullptr, 0);
    RwD3D8SetIndices(nullptr, 0);
    // The vertices go out unconverted here, normals included, so both the vertex format and the
    // stride must be the caller's.
    RwD3D8SetVertexShader(kCallerFvf);
    RwD3D8RenderStateFlush();
    if (indices != nullptr)
        gD3D8.device->DrawIndexedPrimitiveUP((D3DPRIMITIVETYPE)type, 0, numVertices, count, indices, D3DFMT_INDEX16,
                                             vertices, sizeof(RwImm3DVertex));
    else
        gD3D8.device->DrawPrimitiveUP((D3DPRIMITIVETYPE)type, count, vertices, sizeof(RwImm3DVertex));
}

// Draws one batch and passes the packet on. Device state is set first, even for a batch that turns
// out empty. The draw takes one of three routes: plain vertices, indices through the ring, or a
// short index list expanded into vertices. A route sets drawn only if its draw call succeeds;
// otherwise DrawFromMemory takes over.
RwBool SubmitBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RwImm3DState *batch = RwImm3DStateFromRenderData(params->data);
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *obj = RxPacketGetNodeCluster(packet, 0);
    RxCluster *idx = RxPacketGetNodeCluster(packet, 1);
    auto *mesh = (const RxMeshState *)RxPacketGetNodeCluster(packet, 2)->data;
    RxCluster *rsCluster = RxPacketGetNodeCluster(packet, 3);
    const RxRenderStateVector *rs = rsCluster != nullptr && rsCluster->data != nullptr && rsCluster->numUsed > 0
                                        ? (const RxRenderStateVector *)rsCluster->data
                                        : &RxPipelineModuleGetData()->defaultRenderStateVector;
    RwD3D8SetTransformWorld(&mesh->obj2World);
    if ((mesh->flags & rxGEOMETRY_TEXTURED) && rs->textureRaster != nullptr) {
        RwD3D8SetStageRaster(rs->textureRaster, 0);
        RwD3D8RenderStateSetTextureFilter(rs->filterMode);
        if (rs->addressModeU == rs->addressModeV) {
            RwD3D8RenderStateSetTextureAddress(rs->addressModeU);
        } else {
            RwD3D8RenderStateSetTextureAddressU(rs->addressModeU);
            RwD3D8RenderStateSetTextureAddressV(rs->addressModeV);
        }
    } else {
        // Without this, an untextured batch would be drawn with whatever raster an earlier draw
        // left on stage 0.
        RwD3D8SetStageRaster(nullptr, 0);
    }
    RwD3D8RenderStateSetVertexAlphaEnable((rs->flags & rxRENDERSTATEFLAG_VERTEXALPHA) != 0);
    RwD3D8SetRenderState(D3DRS_LIGHTING, 0);
    RwD3D8SetRenderState(D3DRS_NORMALIZENORMALS, 0);
    RwD3D8SetRenderState(D3DRS_CLIPPING, (batch->flags & rwIM3D_NOCLIP) ? 0 : 1);
    RwD3D8SetPixelShader(0);
    RwD3D8SetVertexShader(kSubmitFvf);

    RwUInt32 type = D3DTypeOf(mesh->primType), count = mesh->numElements, v = mesh->numVertices;
    const auto *vertices = (const RwImm3DVertex *)obj->data;
    if (v > 0 && count > 0 && type != 0) {
        RwUInt32 n = idx != nullptr && idx->data != nullptr ? idx->numUsed : 0;
        const auto *indices = n > 0 ? (const RxVertexIndex *)idx->data : nullptr;
        IDirect3DVertexBuffer8 *vb = nullptr;
        RwUInt32 base = 0;
        bool drawn = false;
        if (indices == nullptr) {
            drawn = Upload(vertices, v, nullptr, &vb, &base) && RwD3D8SetStreamSource(0, vb, sizeof(SubmitVertex)) &&
                    (RwD3D8RenderStateFlush(), true) &&
                    SUCCEEDED(gD3D8.device->DrawPrimitive((D3DPRIMITIVETYPE)type, base, count));
        } else if (v < n || n > kDeindexLimit) {
            // Indices are used when the list is longer than kDeindexLimit or than the vertex
            // array. A quad of 4 vertices and 6 indices comes here because 4 < 6, while 3 indices
            // into 50 vertices go to the last branch, which uploads 3 vertices instead of 50.
            IDirect3DIndexBuffer8 *ib = gD3D8.imm3DIndexBuffer;
            if (Upload(vertices, v, nullptr, &vb, &base) && ib != nullptr && n <= kIndexRing) {
                DWORD flags = D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE;
                // D3DLOCK_NOOVERWRITE promises that indices already written stay untouched. When
                // the rest of the ring is too short, that cannot hold, so the ring restarts with
                // D3DLOCK_DISCARD, which gives fresh memory in place of indices the device may
                // still be reading.
                if (gD3D8.imm3DIndexPosition + n > kIndexRing) {
                    gD3D8.imm3DIndexPosition = 0;
                    flags = D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD;
                }
                BYTE *data = nullptr;
                if (SUCCEEDED(ib->Lock(gD3D8.imm3DIndexPosition * 2, n * 2, &data, flags))) {
                    std::memcpy(data, indices, n * 2);
                    ib->Unlock();
                    RwD3D8SetStreamSource(0, vb, sizeof(SubmitVertex));
                    // The base shifts each index to where the upload landed, so the caller's
                    // zero-based indices are copied unchanged.
                    RwD3D8SetIndices(ib, base);
                    RwD3D8RenderStateFlush();
                    drawn = SUCCEEDED(gD3D8.device->DrawIndexedPrimitive((D3DPRIMITIVETYPE)type, 0, v,
                                                                         gD3D8.imm3DIndexPosition, count));
                    // Advanced after the draw, which needs the old position as its start index.
                    gD3D8.imm3DIndexPosition += n;
                }
            }
        } else {
            drawn = Upload(vertices, n, indices, &vb, &base) && RwD3D8SetStreamSource(0, vb, sizeof(SubmitVertex)) &&
                    (RwD3D8RenderStateFlush(), true) &&
                    SUCCEEDED(gD3D8.device->DrawPrimitive((D3DPRIMITIVETYPE)type, base, count));
        }
        if (!drawn) DrawFromMemory(type, vertices, v, indices, count);
    }
    RxPacketDispatchAndRun(self, params, 0);
    return TRUE;
}

RxClusterRef gStashClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClCamSpace3DVertices, 0, 0},
                                 {&RxClScrSpace2DVertices, 0, 0}, {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}};
// All are optional, which is why StashBody skips null clusters.
RxClusterRequirement gStashReqs[] = {O, O, O, O, O};
RxNodeDefinition gStash = {"nodeD3D8ImmStash.csl", StashBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           5, gStashClusters, gStashReqs, 0, nullptr, 0, 0, 0};

RxClusterRef gSubmitClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0},
                                  {&RxClRenderState, 0, 0}};
// Vertices and mesh state are required, indices and render state may be missing; SubmitBody
// handles the last two accordingly.
RxClusterRequirement gSubmitReqs[] = {R, O, R, O};
RxClusterOutputState gSubmitStates[] = {V, V, V, P};
RxNodeOutput gSubmitOuts[] = {{"_rxD3D8SubmitNodeOut", gSubmitStates, P}};
RxNodeDefinition gSubmit = {"nodeD3D8SubmitNoLight.csl", SubmitBody, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 4, gSubmitClusters, gSubmitReqs, 1, gSubmitOuts, 0, 0, 0};

constexpr RwPrimitiveType kRenderTypes[] = {rwPRIMTYPETRILIST, rwPRIMTYPETRIFAN, rwPRIMTYPETRISTRIP,
                                            rwPRIMTYPELINELIST, rwPRIMTYPEPOLYLINE};

}  // namespace

RxNodeDefinition *RxNodeDefinitionGetD3D8ImmStash(void) { return &gStash; }
RxNodeDefinition *RxNodeDefinitionGetD3D8SubmitNoLight(void) { return &gSubmit; }

RwBool RwD3D8DriverInUse(void) { return RWSRCGLOBAL(dOpenDevice).system == RwD3D8System; }

// Chains the engine's instance node to the stash node and installs the result as the transform
// pipeline. Nodes and cluster requests belong between lock and unlock, so the unlock comes last.
// On failure the pipeline is destroyed and slot is not written.
RwBool RwD3D8ImmCreateTransformPipeline(RxPipeline **slot)
{
    RxPipeline *p = RxPipelineCreate();
    if (p == nullptr) return FALSE;
    bool ok = RxPipelineLock(p) != nullptr &&
              RxPipelineAddFragment(p, nullptr, RxNodeDefinitionGetImmInstance(), &gStash, nullptr) != nullptr;
    RxPipelineNode *stash = ok ? RxPipelineFindNodeByName(p, gStash.name, nullptr, nullptr) : nullptr;
    // The stash lists all but the indices already; those requests are refused.
    for (RxClusterDefinition *c : {&RxClObjSpace3DVertices, &RxClMeshState, &RxClRenderState})
        if (stash != nullptr) RxPipelineNodeRequestCluster(p, stash, c);
    ok = stash != nullptr && RxPipelineNodeRequestCluster(p, stash, &RxClIndices) != nullptr &&
         RxPipelineUnlock(p) != nullptr;
    if (!ok) {
        RxPipelineDestroy(p);
        return FALSE;
    }
    *slot = p;
    RwImm3DSetTransformPipeline(p);
    return TRUE;
}

// The registration is cleared first, so the library does not keep a pointer to a destroyed
// pipeline.
void RwD3D8ImmDestroyTransformPipeline(RxPipeline **slot)
{
    RwImm3DSetTransformPipeline(nullptr);
    RxPipelineDestroy(*slot);
    *slot = nullptr;
}

// One pipeline can serve the five types because SubmitBody picks the device primitive from the
// mesh state at draw time.
RwBool RwD3D8ImmCreateRenderPipelines(RxPipeline **slots)
{
    RxPipeline *p = RxPipelineCreate();
    if (p == nullptr) return FALSE;
    // nodes[0] and nodes[1] are the fragment's nodes in the order given. The setup node's
    // unindexed output is joined separately, so unindexed batches reach SubmitBody too.
    bool ok = RxPipelineLock(p) != nullptr &&
              RxPipelineAddFragment(p, nullptr, RxNodeDefinitionGetImmRenderSetup(), &gSubmit, nullptr) != nullptr &&
              RxPipelineConnectOutputToInput(p, RxPipelineNodeFindOutputByName(&p->nodes[0], "ImmRenderSetupOutUnindexed"),
                                             &p->nodes[1]) != nullptr &&
              RxPipelineUnlock(p) != nullptr;
    if (!ok) {
        RxPipelineDestroy(p);
        return FALSE;
    }
    for (int i = 0; i < 5; ++i) slots[i] = p;
    for (RwPrimitiveType type : kRenderTypes) RwImm3DSetRenderPipeline(p, type);
    return RwD3D8Imm3DCreateIndexBuffer();
}

// The slots share one pipeline, so it is destroyed once, after the slots and registrations are
// cleared.
void RwD3D8ImmDestroyRenderPipelines(RxPipeline **slots)
{
    RwD3D8Imm3DReleaseIndexBuffer();
    RxPipeline *p = slots[0];
    for (int i = 0; i < 5; ++i) slots[i] = nullptr;
    for (RwPrimitiveType type : kRenderTypes) RwImm3DSetRenderPipeline(nullptr, type);
    RxPipelineDestroy(p);
}

// Nodes of the immediate-mode pipelines: the transform pipeline's instance and
// stash, and the render pipelines' setup, index mangling and line back end.
#include <cstring>

#include "RwCamera.h"
#include "RwEngine.h"
#include "RwIm3D.h"
#include "RxClip.h"
#include "RxPipelineInternal.h"
#include "RxGenericNodes.h"

namespace {

// One-letter forms for the tables at the end of the namespace, where each entry belongs to the
// cluster at the same position in the matching cluster array.
constexpr auto V = rxCLVALID_VALID;
constexpr auto I = rxCLVALID_INVALID;
constexpr auto P = rxCLVALID_NOCHANGE;
constexpr auto N = rxCLREQ_DONTWANT;
constexpr auto R = rxCLREQ_REQUIRED;
constexpr auto O = rxCLREQ_OPTIONAL;

// Builds the packet for the transform pipeline from a batch. The vertex cluster points at the
// batch's own array, while mesh state and render state get fresh one-element clusters. The slot
// numbers 0, 1 and 2 are positions in gInstanceClusters.
RwBool ImmInstanceBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *batch = (RwImm3DState *)params->data;
    RxPacket *packet = RxPacketCreate(self);
    RxCluster *obj = RxPacketOpenClusterForWrite(packet, 0, self);
    RxCluster *meshCluster = RxPacketOpenClusterForWrite(packet, 1, self);
    RxCluster *rsCluster = RxPacketOpenClusterForWrite(packet, 2, self);
    // Storage for both one-element clusters is obtained before anything is filled in, so a failure
    // returns with nothing dispatched.
    if (RxClusterInitializeData(meshCluster, 1, sizeof(RxMeshState)) == nullptr ||
        RxClusterInitializeData(rsCluster, 1, sizeof(RxRenderStateVector)) == nullptr)
        return FALSE;
    // The stride is narrowed to 16 bits here, so the batch's stride has to fit in that range.
    RxClusterSetExternalData(obj, batch->vertices, (RwUInt16)batch->stride, batch->numVertices);

    auto *mesh = (RxMeshState *)meshCluster->data;
    // Zeroing matters because numElements and primType are not known at this stage.
    // ImmRenderSetupBody fills them in for each draw.
    std::memset(mesh, 0, sizeof *mesh);
    mesh->flags = rxGEOMETRY_VERTEXCOLORS | ((batch->flags & rwIM3D_VERTEXUV) ? (RwUInt32)rxGEOMETRY_TEXTURED : 0u);
    mesh->sourceObject = batch;
    const RwMatrix &view = RWSRCGLOBAL(curCamera)->viewMatrix;
    // With a batch matrix, vertices go from object to world to camera space, so the view matrix is
    // concatenated after the batch matrix. Without one the vertices count as world-space already:
    // the view matrix alone is enough and obj2World is the identity.
    if (batch->matrix != nullptr) {
        mesh->obj2Cam = *batch->matrix;
        RwMatrixTransform(&mesh->obj2Cam, &view, rwCOMBINEPOSTCONCAT);
        mesh->obj2World = *batch->matrix;
    } else {
        mesh->obj2Cam = view;
        RwMatrixSetIdentity(&mesh->obj2World);
    }
    mesh->surfaceProperties = RwSurfaceProperties{1.0f, 1.0f, 1.0f};
    mesh->matCol = RwRGBA{255, 255, 255, 255};
    mesh->numVertices = batch->numVertices;
    // Initialising the cluster only makes room for the element. The used count has to be raised by
    // hand once the element is filled in, here and for the render state below.
    meshCluster->numUsed = 1;

    auto *rs = (RxRenderStateVector *)rsCluster->data;
    *rs = RxPipelineModuleGetData()->defaultRenderStateVector;
    // The flag is only ever added here, never cleared. ImmRenderSetupBody later reads it back from
    // the kept state to tell whether the batch was declared opaque.
    if (!(batch->flags & rwIM3D_ALLOPAQUE)) rs->flags |= rxRENDERSTATEFLAG_VERTEXALPHA;
    rsCluster->numUsed = 1;
    return RxPacketDispatchAndRun(self, params, 0);
}

// Keeps the transformed clusters in the batch after the packet is gone; the
// data lives in the pipeline heap until its next reset.
RwBool ImmStashBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    // This node has no outputs: it ends the transform pipeline by moving the cluster pointers into
    // the batch, where ImmRenderSetupBody picks them up.
    auto *batch = (RwImm3DState *)params->data;
    RxPacket *packet = RxPacketFetch(self);
    // Wipes the batch from its flags member to the end, and members declared before flags keep
    // their values. This has to precede the loop, which stores the new results in the batch.
    std::memset(&batch->flags, 0, sizeof(RwImm3DState) - offsetof(RwImm3DState, flags));
    // The order must match gStashClusters, because the loop uses the position in this list as the
    // cluster slot.
    void **kept[] = {(void **)&batch->objVerts, (void **)&batch->camVerts, (void **)&batch->scrVerts,
                     (void **)&batch->meshState, (void **)&batch->renderState};
    for (RwUInt32 i = 0; i < 5; ++i) {
        RxCluster *cluster = RxPacketGetNodeCluster(packet, i);
        cluster->currentData = cluster->data;
        *kept[i] = cluster->data;
        // Marks the data as not belonging to the cluster, so that destroying the packet below
        // leaves alone what the batch now points at.
        cluster->flags |= rxCLFLAGS_EXTERNAL;
    }
    // Taken from the mesh state as it stands at the end of the pipeline. Render setup uses it as
    // the length of all three kept vertex arrays.
    batch->numTransformed = batch->meshState->numVertices;
    packet->pipeline->packetState = rxPKST_INUSE;
    RxPacketDestroy(packet);
    return TRUE;
}

// Primitives described by n indices of a type; a count below the type's
// minimum describes none rather than wrapping round. -1: not a known type.
RwInt32 PrimitiveCount(RwInt32 type, RwUInt32 n)
{
    // Left-over indices are dropped by the integer division. Seven indices give 3 lines, 6 poly
    // line segments, 2 list triangles, or 5 triangles as a strip or fan.
    switch (type) {
    case rwPRIMTYPELINELIST: return (RwInt32)(n / 2);
    case rwPRIMTYPEPOLYLINE: return n >= 1 ? (RwInt32)(n - 1) : 0;
    case rwPRIMTYPETRILIST: return (RwInt32)(n / 3);
    case rwPRIMTYPETRISTRIP:
    case rwPRIMTYPETRIFAN: return n >= 2 ? (RwInt32)(n - 2) : 0;
    case rwPRIMTYPEPOINTLIST: return (RwInt32)n;
    default: return -1;
    }
}

// Rebuilds a packet from what ImmStashBody kept, so one transform can serve several draws. Output
// 0 is for indexed batches and output 1 for unindexed ones.
RwBool ImmRenderSetupBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RwImm3DState *batch = RwImm3DStateFromRenderData(params->data);
    // A batch without kept object-space vertices has nothing to draw, which counts as success and
    // not as an error.
    if (batch->objVerts == nullptr) return TRUE;
    // This vector is a temporary owned by this function, so each return between here and its
    // release below must destroy it first.
    RxRenderStateVector *current = RxRenderStateVectorCreate(TRUE);
    if (current == nullptr) return FALSE;
    RxPacket *packet = RxPacketCreate(self);
    if (RxCluster *obj = RxPacketOpenClusterForWrite(packet, 0, self))
        RxClusterSetExternalData(obj, batch->objVerts, sizeof(RxObjSpace3DVertex), batch->numTransformed);
    // Camera-space and screen-space vertices are attached only if the batch has them; otherwise
    // their clusters are not opened at all.
    if (batch->camVerts != nullptr)
        RxClusterSetExternalData(RxPacketOpenClusterForWrite(packet, 1, self), batch->camVerts,
                                 sizeof(RxCamSpace3DVertex), batch->numTransformed);
    if (batch->scrVerts != nullptr)
        RxClusterSetExternalData(RxPacketOpenClusterForWrite(packet, 2, self), batch->scrVerts,
                                 sizeof(RxScrSpace2DVertex), batch->numTransformed);
    RxCluster *meshCluster = RxPacketOpenClusterForWrite(packet, 3, self);
    // The kept mesh state has to be attached before the cluster is opened a second time below,
    // since that second open starts from its contents.
    RxClusterSetExternalData(meshCluster, batch->meshState, sizeof(RxMeshState), 1);
    // numIndices sets the primitive count even when the batch has no index array, so an unindexed
    // batch must hold its vertex count there.
    RwInt32 count = PrimitiveCount(batch->primType, batch->numIndices);
    if (count < 0) {
        RxRenderStateVectorDestroy(current);
        return FALSE;
    }
    meshCluster = RxPacketOpenClusterForWrite(packet, 3, self); // our own copy: the kept state stays as it was
    if (meshCluster == nullptr) {
        RxRenderStateVectorDestroy(current);
        return FALSE;
    }
    auto *mesh = (RxMeshState *)meshCluster->data;
    // Counts primitives, not indices: a triangle list of 12 indices stores 4.
    mesh->numElements = (RwUInt32)count;
    mesh->primType = batch->primType;

    RxCluster *rsCluster = RxPacketOpenClusterForWrite(packet, 4, self);
    if (batch->renderState == nullptr) {
        if (RxClusterInitializeData(rsCluster, 1, sizeof(RxRenderStateVector)) == nullptr) {
            RxRenderStateVectorDestroy(current);
            return FALSE;
        }
        *(RxRenderStateVector *)rsCluster->data = *current;
        rsCluster->numUsed = 1;
    } else {
        RxClusterSetExternalData(rsCluster, batch->renderState, sizeof(RxRenderStateVector), 1);
        // Read before the assignment below overwrites the kept flags. The outcome has vertex alpha
        // only if both the kept state and the current one have it: kept off with current on gives
        // off, and kept on with current off gives off as well.
        bool alphaOff = !(batch->renderState->flags & rxRENDERSTATEFLAG_VERTEXALPHA);
        *batch->renderState = *current;
        if (alphaOff) batch->renderState->flags &= ~(RwUInt32)rxRENDERSTATEFLAG_VERTEXALPHA;
    }
    RxRenderStateVectorDestroy(current);
    // The index cluster stays unopened on this path, which is why gSetupUnindexedStates marks it
    // invalid for output 1.
    if (batch->indices == nullptr) return RxPacketDispatchAndRun(self, params, 1);
    RxClusterSetExternalData(RxPacketOpenClusterForWrite(packet, 5, self), batch->indices, sizeof(RxVertexIndex),
                             batch->numIndices);
    return RxPacketDispatchAndRun(self, params, 0);
}

// Turns strips, fans and poly lines into plain lists. An index array of the
// caller is never written: a new one comes from the pipeline heap.
RwBool MangleBody(RxPipelineNode *self, const RxExecutionParams *params, bool lines)
{
    // Works in two modes. With m indices present it expands them into a new array; with none it
    // generates indices from vertex positions, using the primitive count from the mesh state.
    RxPacket *packet = RxPacketFetch(self);
    auto *mesh = (RxMeshState *)RxPacketOpenClusterForWrite(packet, 0, self)->data;
    RxCluster *idx = RxPacketGetNodeCluster(packet, 1);
    RwUInt32 m = idx != nullptr && idx->data != nullptr ? idx->numUsed : 0;
    RwUInt32 n = mesh->numElements;
    RwInt32 type = mesh->primType;
    bool known = lines ? (type == rwPRIMTYPELINELIST || type == rwPRIMTYPEPOLYLINE)
                       : (type == rwPRIMTYPETRILIST || type == rwPRIMTYPETRISTRIP || type == rwPRIMTYPETRIFAN);
    if (!known) {
        RxPacketDispatchAndRun(self, params, 0);
        return FALSE;
    }
    RwUInt32 per = lines ? 2 : 3;
    bool list = type == (lines ? rwPRIMTYPELINELIST : rwPRIMTYPETRILIST);
    // An indexed list already has the wanted form. An unindexed list goes on and gets indices 0,
    // 1, 2 and so forth, because ClipLine requires an index cluster.
    if (m > 0 && list) return RxPacketDispatchAndRun(self, params, 0);

    const RxVertexIndex *from = m > 0 ? (const RxVertexIndex *)idx->data : nullptr;
    // Only strips, fans and poly lines reach the indexed case, and there each primitive after the
    // first adds one index. A strip of 6 indices gives 4 triangles, a poly line of 5 gives 4
    // lines, and a strip of 1 gives none.
    RwUInt32 prims = m > 0 ? (m >= per - 1 ? m - (per - 1) : 0) : n;
    RxVertexIndex *out;
    if (m > 0) {
        out = (RxVertexIndex *)RxHeapAlloc(params->heap, prims * per * sizeof(RxVertexIndex));
        if (out == nullptr) return FALSE;
    } else {
        // idx may have been null or empty until now. From here it refers to the opened cluster,
        // which the code after the loop relies on.
        idx = RxPacketOpenClusterForWrite(packet, 1, self);
        if (idx == nullptr || RxClusterInitializeData(idx, prims * per, sizeof(RxVertexIndex)) == nullptr) return FALSE;
        out = (RxVertexIndex *)idx->data;
    }
    // Lets one loop serve both modes: it reads the caller's k-th index, or yields k itself if
    // there are no indices.
    auto at = [&](RwUInt32 k) { return from != nullptr ? from[k] : (RxVertexIndex)k; };
    for (RwUInt32 k = 0; k < prims; ++k) {
        RxVertexIndex *p = out + per * k;
        if (lines) {
            p[0] = list ? at(2 * k) : at(k);
            p[1] = list ? at(2 * k + 1) : at(k + 1);
        } else if (list) {
            p[0] = at(3 * k), p[1] = at(3 * k + 1), p[2] = at(3 * k + 2);
        } else if (type == rwPRIMTYPETRIFAN) {
            // All fan triangles share the first vertex: 0 1 2, then 0 2 3, then 0 3 4.
            p[0] = at(0), p[1] = at(k + 1), p[2] = at(k + 2);
        } else if (k % 2 == 0) {
            p[0] = at(k), p[1] = at(k + 1), p[2] = at(k + 2);
        } else {
            // Odd strip triangles swap their first two corners so that all triangles keep the same
            // winding. Triangle 0 is 0 1 2, triangle 1 is 2 1 3, triangle 2 is 2 3 4.
            p[0] = at(k + 1), p[1] = at(k), p[2] = at(k + 2);
        }
    }
    // An indexed cluster still refers to the caller's array and has to be pointed at the new one.
    // In the other mode the data was written in place, so only the count is missing.
    if (m > 0) RxClusterSetData(idx, out, sizeof(RxVertexIndex), prims * per);
    else idx->numUsed = prims * per;
    // Later nodes must see the list type that now matches the indices. numElements needs no
    // update, since the conversion changes the layout and not the number of primitives.
    mesh->primType = lines ? rwPRIMTYPELINELIST : rwPRIMTYPETRILIST;
    return RxPacketDispatchAndRun(self, params, 0);
}

RwBool MangleTrianglesBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    return MangleBody(self, params, false);
}
RwBool MangleLinesBody(RxPipelineNode *self, const RxExecutionParams *params) { return MangleBody(self, params, true); }

RwBool ClipLineBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    // The clip context is loaded from the current camera before the clipper runs. The projection
    // type is passed on separately.
    RxClipContextFromCamera(TRUE);
    return RxClipLines(self, params, RWSRCGLOBAL(curCamera)->projectionType == rwPERSPECTIVE);
}

// RwRenderStateSet takes its value as a pointer, so plain numbers are cast in this one place.
void SetState(RwRenderState state, uintptr_t value) { RwRenderStateSet(state, (void *)value); }

// Sets the render state and then draws the screen-space vertices through the 2D immediate mode.
// The states are not restored afterwards.
RwBool SubmitLineBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *scr = RxPacketGetNodeCluster(packet, 0);
    RxCluster *idx = RxPacketGetNodeCluster(packet, 1);
    auto *mesh = (const RxMeshState *)RxPacketGetNodeCluster(packet, 2)->data;
    const RxRenderStateVector *rs = rxPacketRenderStateVector(packet);
    rxRenderStateVectorSubmitTexture(rs);
    SetState(rwRENDERSTATESHADEMODE, (uintptr_t)rs->shadeMode);
    SetState(rwRENDERSTATEVERTEXALPHAENABLE, (rs->flags & rxRENDERSTATEFLAG_VERTEXALPHA) ? 1 : 0);
    SetState(rwRENDERSTATESRCBLEND, (uintptr_t)rs->srcBlend);
    SetState(rwRENDERSTATEDESTBLEND, (uintptr_t)rs->destBlend);
    SetState(rwRENDERSTATEZTESTENABLE, (rs->flags & rxRENDERSTATEFLAG_ZTEST) ? 1 : 0);
    SetState(rwRENDERSTATEZWRITEENABLE, (rs->flags & rxRENDERSTATEFLAG_ZWRITE) ? 1 : 0);
    auto *verts = (RwImm2DVertex *)scr->data;
    // Without indices the vertices are drawn in pairs as they lie. With indices numElements must
    // count lines, each using two entries, so 3 lines submit 6 indices.
    if (idx == nullptr || idx->numUsed == 0)
        RwImm2DRenderPrimitive(rwPRIMTYPELINELIST, verts, (RwInt32)mesh->numVertices);
    else
        RwImm2DRenderIndexedPrimitive(rwPRIMTYPELINELIST, verts, (RwInt32)mesh->numVertices, (RwUInt16 *)idx->data,
                                      (RwInt32)(2 * mesh->numElements));
    return RxPacketDispatchAndRun(self, params, 0);
}

// Array order is a contract with the node body, which addresses clusters by position. Reordering
// an entry here means changing the slot numbers in the body and the entries of the parallel
// arrays.
RxClusterRef gInstanceClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}};
// Nothing is asked of the input because the body creates the packet itself.
RxClusterRequirement gInstanceReqs[] = {N, N, N};
RxClusterOutputState gInstanceStates[] = {V, V, V};
RxNodeOutput gInstanceOuts[] = {{"ImmInstanceOut", gInstanceStates, P}};
RxNodeDefinition gImmInstance = {"ImmInstance.csl", ImmInstanceBody, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 3, gInstanceClusters, gInstanceReqs, 1, gInstanceOuts, 0, 0, 0};

RxClusterRef gStashClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClCamSpace3DVertices, 0, 0},
                                 {&RxClScrSpace2DVertices, 0, 0}, {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}};
RxClusterRequirement gStashReqs[] = {O, O, O, O, O};
RxNodeDefinition gImmStash = {"ImmStash.csl", ImmStashBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              5, gStashClusters, gStashReqs, 0, nullptr, 0, 0, 0};

RxClusterRef gSetupClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClCamSpace3DVertices, 0, 0},
                                 {&RxClScrSpace2DVertices, 0, 0}, {&RxClMeshState, 0, 0},
                                 {&RxClRenderState, 0, 0},        {&RxClIndices, 0, 0}};
RxClusterRequirement gSetupReqs[] = {N, N, N, N, N, N};
RxClusterOutputState gSetupOutStates[] = {V, V, V, V, V, V};
// Differs from the indexed states only in the last entry, which belongs to RxClIndices.
RxClusterOutputState gSetupUnindexedStates[] = {V, V, V, V, V, I};
RxNodeOutput gSetupOuts[] = {{"ImmRenderSetupOut", gSetupOutStates, I},
                             {"ImmRenderSetupOutUnindexed", gSetupUnindexedStates, I}};
RxNodeDefinition gImmRenderSetup = {"ImmRenderSetup.csl", ImmRenderSetupBody, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 6, gSetupClusters, gSetupReqs, 2, gSetupOuts, 0, 0, 0};

RxClusterRef gMangleClusters[] = {{&RxClMeshState, 0, 0}, {&RxClIndices, 0, 0}};
// Indices are optional because MangleBody generates them if they are absent.
RxClusterRequirement gMangleReqs[] = {R, O};
RxClusterOutputState gMangleStates[] = {V, V};
RxNodeOutput gMangleOuts[] = {{"ImmRenderSetupOut", gMangleStates, P}, {"ImmRenderSetupInvalidOut", gMangleStates, P}};
RxNodeDefinition gMangleTriangles = {"ImmMangleTriangleIndices.csl", MangleTrianglesBody, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 2, gMangleClusters, gMangleReqs, 2, gMangleOuts, 0, 0, 0};
RxNodeDefinition gMangleLines = {"ImmMangleLineIndices.csl", MangleLinesBody, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 2, gMangleClusters, gMangleReqs, 2, gMangleOuts, 0, 0, 0};

RxClusterRef gClipLineClusters[] = {{&RxClCamSpace3DVertices, 0, 0}, {&RxClScrSpace2DVertices, 0, 0},
                                    {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}};
RxClusterRequirement gClipLineReqs[] = {R, R, R, R, O};
RxClusterOutputState gClipLineOutStates[] = {V, V, V, V, P};
// Here the index cluster is marked invalid, unlike in the ClipOut states.
RxClusterOutputState gClipLineAllStates[] = {V, V, I, V, P};
RxNodeOutput gClipLineOuts[] = {{"ClipOut", gClipLineOutStates, P}, {"ClipAllClipped", gClipLineAllStates, P}};
RxNodeDefinition gClipLine = {"ClipLine.csl", ClipLineBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              5, gClipLineClusters, gClipLineReqs, 2, gClipLineOuts, 0, 0, 0};

RxClusterRef gSubmitLineClusters[] = {{&RxClScrSpace2DVertices, 0, 0}, {&RxClIndices, 0, 0},
                                      {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}};
RxClusterRequirement gSubmitLineReqs[] = {R, O, R, O};
RxClusterOutputState gSubmitLineStates[] = {V, V, P, P};
RxNodeOutput gSubmitLineOuts[] = {{"SubmitOut", gSubmitLineStates, P}};
RxNodeDefinition gSubmitLine = {"SubmitLine.csl", SubmitLineBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                4, gSubmitLineClusters, gSubmitLineReqs, 1, gSubmitLineOuts, 0, 0, 0};

}  // namespace

// Each getter hands out the address of one static definition, shared by all pipelines that use it.
// Edits to a single node therefore go through a copy made in RxPipeline.cpp.
RxNodeDefinition *RxNodeDefinitionGetImmInstance(void) { return &gImmInstance; }
RxNodeDefinition *RxNodeDefinitionGetImmStash(void) { return &gImmStash; }
RxNodeDefinition *RxNodeDefinitionGetImmRenderSetup(void) { return &gImmRenderSetup; }
RxNodeDefinition *RxNodeDefinitionGetImmMangleTriangleIndices(void) { return &gMangleTriangles; }
RxNodeDefinition *RxNodeDefinitionGetImmMangleLineIndices(void) { return &gMangleLines; }
RxNodeDefinition *RxNodeDefinitionGetClipLine(void) { return &gClipLine; }
RxNodeDefinition *RxNodeDefinitionGetSubmitLine(void) { return &gSubmitLine; }

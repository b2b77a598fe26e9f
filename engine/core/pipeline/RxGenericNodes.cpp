// Transform, cull, clip and submit nodes shared by the world library's and the
// immediate-mode module's triangle pipelines.
#include "RxGenericNodes.h"

#include <cmath>
#include <cstring>

#include "RwCamera.h"
#include "RwEngine.h"
#include "RwRaster.h"
#include "RxClip.h"
#include "RxPipelineInternal.h"

namespace {

// Implements four nodes that carry a packet of triangles from object space to the 2D renderer.
// Transform fills the camera-space and screen-space clusters and records clip flags; cull uses
// those flags to choose a facing test and compacts the index list; clip hands over to
// RxClipTriangles; submit draws the result. Each body is tied to a table of clusters, and the
// numbers it passes to RxPacketGetNodeCluster are positions in that table. The first three read
// the current camera, and transform and clip refresh the shared clip context from it.
constexpr auto V = rxCLVALID_VALID;
constexpr auto I = rxCLVALID_INVALID;
constexpr auto P = rxCLVALID_NOCHANGE;

bool Perspective() { return RWSRCGLOBAL(curCamera)->projectionType == rwPERSPECTIVE; }

// Sets at most one bit per axis, and a point exactly on a plane counts as inside. In perspective
// the caller passes z as both edges, so at z = 4 an x of 5 sets rxCLIPXHI while an x of 4 sets
// nothing.
RwUInt8 FlagsOf(const RwVector3 &p, RwReal edgeX, RwReal edgeY, const RxClipContext &ctx)
{
    return (p.x < 0 ? rxCLIPXLO : p.x > edgeX ? rxCLIPXHI : 0) | (p.y < 0 ? rxCLIPYLO : p.y > edgeY ? rxCLIPYHI : 0) |
           (p.z < ctx.nearClip ? rxCLIPZLO : p.z > ctx.farClip ? rxCLIPZHI : 0);
}

// Ends the packet when vertex memory cannot be had. The packet is destroyed here, so the caller
// must return at once and not touch its clusters again.
RwBool Fail(RxPacket *packet)
{
    packet->pipeline->packetState = rxPKST_INUSE;
    RxPacketDestroy(packet);
    return FALSE;
}

RwBool TransformBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxClipContextFromCamera(FALSE);
    const RxClipContext &ctx = *RxClipGetContext();
    bool perspective = Perspective();
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *obj = RxPacketGetNodeCluster(packet, 0);
    obj->currentData = obj->data;
    RxCluster *cam = RxPacketOpenClusterForWrite(packet, 1, self);
    RxCluster *scr = RxPacketOpenClusterForWrite(packet, 2, self);
    auto *mesh = (RxMeshState *)RxPacketOpenClusterForWrite(packet, 3, self)->data;
    RwUInt32 n = mesh->numVertices;
    if (n == 0) return TRUE;
    if (RxClusterInitializeData(cam, n, sizeof(RxCamSpace3DVertex)) == nullptr ||
        RxClusterInitializeData(scr, n, sizeof(RxScrSpace2DVertex)) == nullptr)
        return Fail(packet);

    bool ownColour = mesh->flags & (rxGEOMETRY_VERTEXCOLORS | rxGEOMETRY_PRELIT);
    bool textured = mesh->flags & rxGEOMETRY_TEXTURED;
    const RwRGBA mat = mesh->matCol;
    // Alpha goes in the top byte, then red, green and blue, matching how vertex colours are
    // unpacked below. Opaque pure red gives 0xFFFF0000.
    const RwUInt32 matColour = (RwUInt32)mat.alpha << 24 | (RwUInt32)mat.red << 16 | (RwUInt32)mat.green << 8 | mat.blue;
    const RwMatrix &m = mesh->obj2Cam;
    // The OR stays 0 only if every vertex is inside. The AND starts with all bits set and ends
    // non-zero only if all vertices lie outside one common plane.
    RwInt32 flagsOr = 0, flagsAnd = 0xFF;
    auto *in = (const RwUInt8 *)obj->data;
    auto *c = (RxCamSpace3DVertex *)cam->data;
    auto *s = (RxScrSpace2DVertex *)scr->data;
    // The source advances by the stride of its cluster, so object vertices may sit inside larger
    // records, while both outputs are written as packed arrays.
    for (RwUInt32 i = 0; i < n; ++i, in += obj->stride, ++c, ++s) {
        const auto *v = (const RxObjSpace3DVertex *)(const void *)in;
        const RwVector3 &p = v->objVertex;
        c->cameraVertex = {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
                           p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
                           p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
        RwUInt32 colour = ownColour ? v->color : matColour;
        if (ownColour) {
            c->col[0] = (RwReal)((colour >> 16) & 0xFF);
            c->col[1] = (RwReal)((colour >> 8) & 0xFF);
            c->col[2] = (RwReal)(colour & 0xFF);
            c->col[3] = (RwReal)(colour >> 24);
        } else {
            c->col[0] = c->col[1] = c->col[2] = 0;
            c->col[3] = 255;
        }
        s->emissiveColor = colour;
        const RwVector3 &q = c->cameraVertex;
        RwReal edge = perspective ? q.z : 1.0f;
        c->clipFlags = FlagsOf(q, edge, edge, ctx);
        flagsOr |= c->clipFlags;
        flagsAnd &= c->clipFlags;
        // Only vertices inside all planes are projected, which keeps the division away from depths
        // in front of the near plane. With z = 4, x = 2 and a width of 640, recipZ is 0.25 and the
        // screen x is xOffset + 320.
        if (c->clipFlags == 0) {
            RwReal recipZ = perspective ? 1.0f / q.z : 1.0f;
            s->recipZ = recipZ;
            s->x = ctx.xOffset + q.x * recipZ * ctx.width;
            s->y = ctx.yOffset + q.y * recipZ * ctx.height;
            s->z = (perspective ? recipZ : q.z) * ctx.zScale + ctx.zShift;
            if (textured) c->u = s->u = v->u, c->v = s->v = v->v;
        } else {
            // The screen x and y are not written for a clipped vertex, so later steps must look at
            // clipFlags before using its screen position, as CullBody does.
            s->recipZ = 0;
            s->z = 0;
            if (textured) c->u = v->u, c->v = v->v;
        }
    }
    cam->numUsed = scr->numUsed = n;
    mesh->clipFlagsOr = flagsOr;
    mesh->clipFlagsAnd = flagsAnd;
    // Output 1 is for a mesh wholly beyond one plane. Flags XLO and XLO|YLO leave XLO in the AND
    // and go there; XLO and XHI leave 0 and go to output 0, since the mesh may cross the view.
    return RxPacketDispatchAndRun(self, params, flagsAnd == 0 ? 0 : 1);
}

// Back-facing when d is zero or negative (as a signed integer below 1).
bool FacesAway(RwReal d)
{
    RwInt32 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits < 1;
}

// Cross product of the edges from p1 to p0 and from p1 to p2, which is twice the signed area. The
// points (0,0), (0,10), (10,10) give 100 and are kept by FacesAway; in the order (0,0), (10,0),
// (10,10) they give -100 and are dropped.
RwReal ScreenArea(const RxScrSpace2DVertex &p0, const RxScrSpace2DVertex &p1, const RxScrSpace2DVertex &p2)
{
    return (p0.x - p1.x) * (p2.y - p1.y) - (p0.y - p1.y) * (p2.x - p1.x);
}

// Removes triangles in place from the index list and leaves the vertices alone. Triangle order is
// not preserved, because gaps are filled from the end.
RwBool CullBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    bool perspective = Perspective();
    RxPacket *packet = RxPacketFetch(self);
    auto *cam = (const RxCamSpace3DVertex *)RxPacketGetNodeCluster(packet, 0)->data;
    auto *scr = (const RxScrSpace2DVertex *)RxPacketGetNodeCluster(packet, 1)->data;
    RxCluster *idx = RxPacketOpenClusterForWrite(packet, 2, self);
    auto *mesh = (RxMeshState *)RxPacketOpenClusterForWrite(packet, 3, self)->data;
    auto *tri = (RxVertexIndex *)idx->data;
    RwUInt32 count = mesh->numElements;
    for (RwUInt32 t = 0; t < count;) {
        RxVertexIndex *k = tri + 3 * t;
        const RwVector3 &p0 = cam[k[0]].cameraVertex, &p1 = cam[k[1]].cameraVertex, &p2 = cam[k[2]].cameraVertex;
        bool away;
        // Parallel projection only scales and shifts x and y, so camera coordinates give the same
        // sign as screen ones and work for clipped vertices too. Only the sign bit counts here, so
        // a positive zero area is kept.
        if (!perspective) {
            RwReal d = (p0.x - p1.x) * (p2.y - p1.y) - (p0.y - p1.y) * (p2.x - p1.x);
            away = std::signbit(d);
        } else if (mesh->clipFlagsOr == 0) {
            // No vertex of the mesh is clipped, so every screen position is valid and the flags of
            // the single vertices need not be read.
            away = FacesAway(ScreenArea(scr[k[0]], scr[k[1]], scr[k[2]]));
        } else {
            RwUInt8 f0 = cam[k[0]].clipFlags, f1 = cam[k[1]].clipFlags, f2 = cam[k[2]].clipFlags;
            // All three vertices are outside the same plane, so the triangle cannot be visible
            // whichever way it faces.
            if (f0 & f1 & f2) {
                away = true;
            } else if ((f0 | f1 | f2) == 0) {
                away = FacesAway(ScreenArea(scr[k[0]], scr[k[1]], scr[k[2]]));
            } else {
                // Some vertex has no screen position yet: the triple product
                // p2 . (a x b), which for vertices in front of the camera has
                // the sign of the screen-space test (z = 1 makes them equal).
                RwVector3 a{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z}, b{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
                RwVector3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
                away = FacesAway(p2.x * n.x + p2.y * n.y + p2.z * n.z);
            }
        }
        if (away) {
            // The last triangle fills the gap and t stays put, so the moved triangle is tested
            // next. With three triangles and the first one culled, triangle 2 lands in slot 0 and
            // count drops to 2.
            std::memcpy(k, tri + 3 * (count - 1), 3 * sizeof(RxVertexIndex));
            --count;
        } else {
            ++t;
            // Kept triangles are contiguous from the start, so this ends up just past the last
            // kept index.
            idx->currentData = k + 3;
        }
    }
    // numUsed counts indices while numElements counts triangles; both must follow the new count,
    // because submit draws numUsed indices.
    idx->numUsed = 3 * count;
    mesh->numElements = count;
    return RxPacketDispatchAndRun(self, params, count == 0 ? 1 : 0);
}

// Asks for the screen Z limits as well, which the transform node leaves out of the clip context.
RwBool ClipTriangleBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxClipContextFromCamera(TRUE);
    return RxClipTriangles(self, params, Perspective());
}

void SetState(RwRenderState state, uintptr_t value) { RwRenderStateSet(state, (void *)value); }

RwBool SubmitTriangleBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *scr = RxPacketGetNodeCluster(packet, 0);
    RxCluster *idx = RxPacketGetNodeCluster(packet, 1);
    auto *mesh = (const RxMeshState *)RxPacketGetNodeCluster(packet, 2)->data;
    const RxRenderStateVector *rs = rxPacketRenderStateVector(packet);
    // Texture and alpha state must be in place before the draw call below, which uses whatever
    // state is current.
    rxRenderStateVectorSubmitTexture(rs);
    SetState(rwRENDERSTATEVERTEXALPHAENABLE, (rs->flags & rxRENDERSTATEFLAG_VERTEXALPHA) ? 1 : 0);
    auto *verts = (RwImm2DVertex *)scr->data;
    // The index cluster is optional. When it is absent or holds no storage, the vertices are drawn
    // in their stored order.
    if (idx == nullptr || idx->numAlloced == 0)
        RwImm2DRenderPrimitive(3, verts, (RwInt32)mesh->numVertices);
    else
        RwImm2DRenderIndexedPrimitive(3, verts, (RwInt32)mesh->numVertices, (RwUInt16 *)idx->data,
                                      (RwInt32)idx->numUsed);
    return RxPacketDispatchAndRun(self, params, 0);
}

// The order here fixes the indices 0 to 3 used in TransformBody, and the requirement and output
// state arrays run parallel to it. Reordering one means changing them all.
RxClusterRef gTransformClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClCamSpace3DVertices, 0, 0},
                                     {&RxClScrSpace2DVertices, 0, 0}, {&RxClMeshState, 0, 0}};
RxClusterRequirement gTransformReqs[] = {rxCLREQ_REQUIRED, rxCLREQ_DONTWANT, rxCLREQ_DONTWANT, rxCLREQ_REQUIRED};
RxClusterOutputState gTransformOutStates[] = {P, V, V, V};
// Both outputs share one state table, because the body fills the camera, screen and mesh clusters
// before it chooses an output.
RxNodeOutput gTransformOuts[] = {{"TransformOut", gTransformOutStates, P}, {"TransformOut2", gTransformOutStates, P}};
RxNodeDefinition gTransform = {"Transform.csl", TransformBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               4, gTransformClusters, gTransformReqs, 2, gTransformOuts, 0, 0, 0};

RxClusterRef gCullClusters[] = {{&RxClCamSpace3DVertices, 0, 0}, {&RxClScrSpace2DVertices, 0, 0},
                                {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0}};
RxClusterRequirement gCullReqs[] = {rxCLREQ_REQUIRED, rxCLREQ_REQUIRED, rxCLREQ_REQUIRED, rxCLREQ_REQUIRED};
RxClusterOutputState gCullOutStates[] = {P, P, V, V};
// With every triangle culled there are no indices left to pass on, so the index cluster is marked
// invalid on this output only.
RxClusterOutputState gCullAllStates[] = {P, P, I, V};
RxNodeOutput gCullOuts[] = {{"CullTriangleOut", gCullOutStates, P}, {"CullTriangleAllCulled", gCullAllStates, P}};
RxNodeDefinition gCull = {"CullTriangle.csl", CullBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          4, gCullClusters, gCullReqs, 2, gCullOuts, 0, 0, 0};

RxClusterRef gClipClusters[] = {{&RxClCamSpace3DVertices, 0, 0}, {&RxClScrSpace2DVertices, 0, 0},
                                {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0},
                                {&RxClInterpolants, 0, 0}};
// The render state may be missing on input. Interpolants are not wanted on input but are declared
// valid on the normal output.
RxClusterRequirement gClipReqs[] = {rxCLREQ_REQUIRED, rxCLREQ_REQUIRED, rxCLREQ_REQUIRED,
                                    rxCLREQ_REQUIRED, rxCLREQ_OPTIONAL, rxCLREQ_DONTWANT};
RxClusterOutputState gClipOutStates[] = {V, V, V, V, P, V};
// When everything is clipped away, neither indices nor interpolants are valid for the next node.
RxClusterOutputState gClipAllStates[] = {V, V, I, V, P, I};
RxNodeOutput gClipOuts[] = {{"ClipOut", gClipOutStates, P}, {"ClipAllClipped", gClipAllStates, P}};
RxNodeDefinition gClipTriangle = {"ClipTriangle.csl", ClipTriangleBody, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 6, gClipClusters, gClipReqs, 2, gClipOuts, 0, 0, 0};

RxClusterRef gSubmitClusters[] = {{&RxClScrSpace2DVertices, 0, 0}, {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0},
                                  {&RxClRenderState, 0, 0}};
RxClusterRequirement gSubmitReqs[] = {rxCLREQ_REQUIRED, rxCLREQ_OPTIONAL, rxCLREQ_REQUIRED, rxCLREQ_OPTIONAL};
RxClusterOutputState gSubmitOutStates[] = {V, P, V, P};
RxNodeOutput gSubmitOuts[] = {{"SubmitOut", gSubmitOutStates, P}};
RxNodeDefinition gSubmitTriangle = {"SubmitTriangle.csl", SubmitTriangleBody, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 4, gSubmitClusters, gSubmitReqs, 1, gSubmitOuts, 0, 0, 0};

}  // namespace

// Maps a position in the node's cluster table to the packet's slot. The result is null when the
// cluster has no slot, so callers must check it for optional clusters such as the indices in
// SubmitTriangleBody.
RxCluster *RxPacketGetNodeCluster(RxPacket *packet, RwUInt32 index)
{
    RwUInt32 slot = packet->inputToClusterSlot[index];
    return slot == RXNOSLOT ? nullptr : RxPacketGetCluster(packet, slot);
}

// Needs a current camera with a frame buffer. The context is shared, so each node that depends on
// it refreshes it first; without withScreenZ the two screen Z limits keep their earlier values.
void RxClipContextFromCamera(RwBool withScreenZ)
{
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    RxClipContext &ctx = *RxClipGetContext();
    ctx.zScale = camera->zScale;
    ctx.zShift = camera->zShift;
    ctx.nearClip = camera->nearPlane;
    ctx.farClip = camera->farPlane;
    const RwRaster *raster = camera->frameBuffer;
    ctx.width = (RwReal)raster->width;
    ctx.height = (RwReal)raster->height;
    ctx.xOffset = (RwReal)raster->nOffsetX;
    ctx.yOffset = (RwReal)raster->nOffsetY;
    if (withScreenZ) {
        ctx.nearScreenZ = RwEngineGetZBufferNear();
        ctx.farScreenZ = RwEngineGetZBufferFar();
    }
}

RxNodeDefinition *RxNodeDefinitionGetTransform(void) { return &gTransform; }
RxNodeDefinition *RxNodeDefinitionGetCullTriangle(void) { return &gCull; }
RxNodeDefinition *RxNodeDefinitionGetClipTriangle(void) { return &gClipTriangle; }
RxNodeDefinition *RxNodeDefinitionGetSubmitTriangle(void) { return &gSubmitTriangle; }

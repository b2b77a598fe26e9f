// The lighting nodes of the generic material pipeline: vertex colours seeded
// from the stored colours, each light of the packet's list added with the
// material's coefficients, then modulated by the material colour, clamped and
// packed into the screen vertices. Colours run 0 to 255 as floats between them.
#include <cmath>
#include <cstring>

#include "RpLight.h"
#include "RpWorldPipelines.h"
#include "WorldInternal.h"

namespace {

// Three nodes share one packet: the first writes each processed vertex's camera-space colour, the
// second adds to it, and the last scales, clamps and packs it, so they have to run in that order.
// Each node passes the packet on even when it has no work, and a nonzero clipFlagsAnd in the mesh
// state makes it skip the colours. LightNode builds one LightContext in object space and hands it
// to a routine chosen by light type. The cluster tables at the end fix the slot numbers used in
// the node bodies.
constexpr auto V = rxCLVALID_VALID;
constexpr auto P = rxCLVALID_NOCHANGE;
constexpr auto R = rxCLREQ_REQUIRED;
constexpr auto O = rxCLREQ_OPTIONAL;

// Calls f(index) for every vertex the packet asks to process: all of them, or
// those the vertex-steps cluster names when it is present and valid.
template <class F> void ForEachVertex(RxPacket *packet, RwUInt32 stepsSlot, RwUInt32 numVertices, F f)
{
    RxCluster *steps = RxPacketGetNodeCluster(packet, stepsSlot);
    if (steps == nullptr || !(steps->flags & rxCLFLAGS_CLUSTERVALID) || steps->data == nullptr) {
        for (RwUInt32 i = 0; i < numVertices; ++i) f(i);
        return;
    }
    const auto *b = (const RwUInt8 *)steps->data;
    // The first byte is a start index and each later byte is the step to the next vertex: bytes 2,
    // 3, 1 visit vertices 2, 5 and 6. The walk ends at the first index that reaches numVertices.
    RwUInt32 at = b[0];
    for (RwUInt32 i = 0; i < steps->numUsed && at < numVertices; ++i) {
        f(at);
        // The last visit has no byte after it, so a step of 1 stands in and nothing is read past
        // numUsed.
        at += i + 1 < steps->numUsed ? b[i + 1] : 1;
    }
}

// Slot 0 has to be the mesh state in all three nodes' cluster tables; it is a required cluster
// there, so the pointer is not tested.
const RxMeshState *MeshStateOf(RxPacket *packet) { return (const RxMeshState *)RxPacketGetNodeCluster(packet, 0)->data; }

RwBool PreLightNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    const RxMeshState *state = MeshStateOf(packet);
    if (state->clipFlagsAnd == 0) {
        const auto *obj = RxPacketGetNodeCluster(packet, 1);
        RxCluster *cam = RxPacketOpenClusterForWrite(packet, 2, self);
        auto *c = (RxCamSpace3DVertex *)cam->data;
        ForEachVertex(packet, 3, state->numVertices, [&](RwUInt32 i) {
            const auto *v = (const RxObjSpace3DVertex *)(const void *)((const RwUInt8 *)obj->data + i * obj->stride);
            // Assigned rather than added, so the lights start from a known colour. The order is
            // alpha, red, green, blue from the top byte: 0x80FF4000 gives 255, 64, 0 and 128 in
            // col[0] to col[3].
            c[i].col[0] = (RwReal)((v->color >> 16) & 0xFF);
            c[i].col[1] = (RwReal)((v->color >> 8) & 0xFF);
            c[i].col[2] = (RwReal)(v->color & 0xFF);
            c[i].col[3] = (RwReal)(v->color >> 24);
        });
    }
    return RxPacketDispatchAndRun(self, params, 0);
}

RwVector3 Sub(const RwVector3 &a, const RwVector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwReal Dot(const RwVector3 &a, const RwVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// What one light needs: the packet's vertices and the light in object space.
struct LightContext {
    RxPacket *packet;
    const RxCluster *obj;
    RxCamSpace3DVertex *cam;
    RwUInt32 numVertices;
    // Null means light positions and directions are used as they stand, in world space; otherwise
    // LightNode owns the matrix and frees it after the last light.
    const RwMatrix *inverse;
    // Length of the inverse's at vector, used to bring a light's radius into object space; one
    // factor serves all axes, which fits a uniform scale.
    RwReal scale;
    const RwSurfaceProperties *surface;

    const RxObjSpace3DVertex &Vertex(RwUInt32 i) const
    {
        return *(const RxObjSpace3DVertex *)(const void *)((const RwUInt8 *)obj->data + i * obj->stride);
    }
    // Adds `amount` times the light's colour (or its red to all three).
    void Add(RwUInt32 i, const RpLight *light, RwReal amount) const
    {
        RwReal *col = cam[i].col;
        if (light->object.object.privateFlags & rpLIGHTPRIVATENOCHROMA) {
            const RwReal v = amount * light->color.red;
            col[0] += v;
            col[1] += v;
            col[2] += v;
        } else {
            col[0] += amount * light->color.red;
            col[1] += amount * light->color.green;
            col[2] += amount * light->color.blue;
        }
        col[3] += 0.0f;
    }
    RwVector3 Direction(const RwVector3 &world) const
    {
        if (inverse == nullptr) return world;
        RwVector3 d;
        RwVector3TransformVectors(&d, &world, 1, inverse);
        // The inverse may carry a scale, and the dot products that use this direction expect unit
        // length.
        RwVector3NormalizeUnchecked(&d, &d);
        return d;
    }
};

void LightNodeApplyAmbient(const LightContext &ctx, const RpLight *light)
{
    // Light colours are multiplied up to the 0 to 255 range here: ambient 0.5 and a light red of
    // 0.4 add 0.5 * 255 * 0.4 = 51. Normals play no part.
    const RwReal k = ctx.surface->ambient * 255.0f;
    ForEachVertex(ctx.packet, 4, ctx.numVertices, [&](RwUInt32 i) { ctx.Add(i, light, k); });
}

void LightNodeApplyDirectional(const LightContext &ctx, const RpLight *light)
{
    RwFrame *frame = RpLightGetFrame(light);
    if (frame == nullptr) return;
    const RwVector3 a = ctx.Direction(RwFrameGetWorldMatrix(frame)->at);
    // The frame's at vector is the way the light travels, so it is negated to give a positive dot
    // product for normals that face the light.
    const RwVector3 d{-a.x, -a.y, -a.z};
    const RwReal k = ctx.surface->diffuse * 255.0f;
    ForEachVertex(ctx.packet, 4, ctx.numVertices, [&](RwUInt32 i) {
        const RwReal s = Dot(ctx.Vertex(i).objNormal, d);
        if (s > 0) ctx.Add(i, light, s * k);
    });
}

// Point, spot and soft-spot lights: falloff to zero at the radius, spots cut
// at the cone and soft spots faded towards its edge.
void LightNodeApplyPositioned(const LightContext &ctx, const RpLight *light)
{
    // A light without a frame has no position and adds nothing. Otherwise position, radius and
    // axis are all brought into object space once, so the vertices and normals need no transform
    // of their own.
    RwFrame *frame = RpLightGetFrame(light);
    if (frame == nullptr) return;
    const RwMatrix *m = RwFrameGetWorldMatrix(frame);
    RwVector3 position = m->pos;
    RwReal radius = light->radius;
    if (ctx.inverse != nullptr) {
        RwVector3TransformPoints(&position, &m->pos, 1, ctx.inverse);
        // With an object scaled by 2 the inverse's scale is 0.5, so a world radius of 10 becomes 5
        // in object space.
        radius = ctx.scale * light->radius;
    }
    const RpLightType type = RpLightGetType(light);
    const RwVector3 axis = type == rpLIGHTPOINT ? RwVector3{0, 0, 0} : ctx.Direction(m->at);
    const RwReal c = light->minusCosAngle;
    const RwReal k = ctx.surface->diffuse * 255.0f;
    const RwReal r2 = radius * radius;
    ForEachVertex(ctx.packet, 4, ctx.numVertices, [&](RwUInt32 i) {
        const RxObjSpace3DVertex &v = ctx.Vertex(i);
        const RwVector3 D = Sub(position, v.objVertex);
        const RwReal s = Dot(v.objNormal, D);
        const RwReal d2 = Dot(D, D);
        // This also keeps the division by e below from meeting zero: a vertex at the light's own
        // position has D zero, hence s zero, and leaves here.
        if (s <= 0 || d2 >= r2) return;
        const RwReal e = RwSqrt(d2);
        // s still holds the distance, since D is not normalized, and 1/e removes it. With e = 5,
        // radius 10, a normal facing the light (s = 5) and k = 255, the term is (0.2 - 0.1) * 5 *
        // 255 = 127.5.
        RwReal term = (1.0f / e - 1.0f / radius) * s * k;
        if (type != rpLIGHTPOINT) {
            const RwReal along = Dot(D, axis);
            // D runs from the vertex to the light, against the axis, so along is negative inside
            // the cone. With c = -0.5 and e = 2 a vertex is lit when along is below -1; on the
            // axis it is -2.
            if (!(along < e * c)) return;
            if (type == rpLIGHTSPOTSOFT && e * c + e > 0) {
                // t is 0 on the axis and 1 at the cone's edge. With c = -0.5, e = 2 and along =
                // -1.5, t is 0.5 / 1 and the term keeps 1 - 0.25 = 0.75 of its value.
                const RwReal t = (along + e) / (e * c + e);
                term *= 1.0f - t * t;
            }
        }
        ctx.Add(i, light, term);
    });
}

void LightNodeApplyLight(const LightContext &ctx, const RpLight *light)
{
    switch (RpLightGetType(light)) {
    case rpLIGHTAMBIENT: LightNodeApplyAmbient(ctx, light); break;
    case rpLIGHTDIRECTIONAL: LightNodeApplyDirectional(ctx, light); break;
    case rpLIGHTPOINT:
    case rpLIGHTSPOT:
    case rpLIGHTSPOTSOFT: LightNodeApplyPositioned(ctx, light); break;
    default: break;
    }
}

RwBool LightNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    const RxMeshState *state = MeshStateOf(packet);
    RxCluster *lights = RxPacketGetNodeCluster(packet, 3);
    // The lights cluster is optional, so a missing or empty list is normal and leaves the seeded
    // colours as the result.
    if (state->clipFlagsAnd != 0 || lights == nullptr || lights->data == nullptr || lights->numUsed == 0)
        return RxPacketDispatchAndRun(self, params, 0);
    RwMatrix *inverse = nullptr;
    RwReal scale = 1.0f;
    // An identity transform makes object space and world space the same, so the inverse stays null
    // and the scale stays 1.
    if (!(state->obj2World.flags & rwMATRIXINTERNALIDENTITY)) {
        inverse = RwMatrixCreate();
        if (inverse != nullptr) {
            RwMatrixInvert(inverse, &state->obj2World);
            scale = RwSqrt(Dot(inverse->at, inverse->at));
        }
    }
    RxCluster *cam = RxPacketOpenClusterForWrite(packet, 2, self);
    const LightContext ctx{packet, RxPacketGetNodeCluster(packet, 1), (RxCamSpace3DVertex *)cam->data,
                           state->numVertices, inverse, scale, &state->surfaceProperties};
    auto *const *list = (RpLight *const *)lights->data;
    for (RwUInt32 i = 0; i < lights->numUsed; ++i) LightNodeApplyLight(ctx, list[i]);
    // The context only borrows this matrix, so it may be destroyed only once the loop over the
    // lights has ended.
    if (inverse != nullptr) RwMatrixDestroy(inverse);
    return RxPacketDispatchAndRun(self, params, 0);
}

// Clamps to 0..255 by the float's bit pattern: anything above 255.0 as an
// unsigned pattern is 0 when negative and 255 otherwise.
RwReal Clamp(RwReal x)
{
    constexpr RwReal kMax = 255.0f;
    RwUInt32 bits, maxBits;
    std::memcpy(&bits, &x, 4);
    std::memcpy(&maxBits, &kMax, 4);
    // Positive floats sort in the same order as their bit patterns, and the sign bit makes each
    // negative one larger still: 300 gives 255, -3 gives 0. The result is in range for the integer
    // cast in Round.
    if (bits > maxBits) return (bits & 0x80000000u) ? 0.0f : kMax;
    return x;
}

// Adding a half before the cast rounds to nearest, so 127.5 becomes 128. It expects 0 to 255; the
// mask keeps the value within its byte when the caller shifts it.
RwUInt32 Round(RwReal x) { return (RwUInt32)(x + 0.5f) & 0xFF; }

RwBool PostLightNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    const RxMeshState *state = MeshStateOf(packet);
    if (state->clipFlagsAnd == 0) {
        auto *cam = (RxCamSpace3DVertex *)RxPacketOpenClusterForWrite(packet, 1, self)->data;
        auto *scr = (RxScrSpace2DVertex *)RxPacketOpenClusterForWrite(packet, 2, self)->data;
        const RwRGBA m = state->matCol;
        // A white material would multiply by one, so it takes the shorter branch.
        const bool modulate = (state->flags & rpGEOMETRYMODULATEMATERIALCOLOR) &&
                              !(m.red == 255 && m.green == 255 && m.blue == 255 && m.alpha == 255);
        constexpr RwReal kInv255 = 0.003921569f;
        const RwReal f[4] = {m.red * kInv255, m.green * kInv255, m.blue * kInv255, m.alpha * kInv255};
        ForEachVertex(packet, 3, state->numVertices, [&](RwUInt32 i) {
            RwReal *col = cam[i].col;
            if (modulate) {
                // Modulating before clamping keeps light above the range useful: 400 times 0.5
                // gives 200, where clamping first would give 127.5.
                for (int c = 0; c < 4; ++c) col[c] = Clamp(col[c] * f[c]);
            } else {
                // Alpha is not clamped here: PreLightNode seeds it from a byte and the lights add
                // zero to it.
                for (int c = 0; c < 3; ++c) col[c] = Clamp(col[c]);
            }
            scr[i].emissiveColor = Round(col[3]) << 24 | Round(col[0]) << 16 | Round(col[1]) << 8 | Round(col[2]);
        });
    }
    return RxPacketDispatchAndRun(self, params, 0);
}

RxClusterRef gPreClusters[] = {{&RxClMeshState, 0, 0}, {&RxClObjSpace3DVertices, 0, 0},
                               {&RxClCamSpace3DVertices, 0, 0}, {&RxClVSteps, 0, 0}};
RxClusterRequirement gPreReqs[] = {R, R, R, O};
RxClusterOutputState gPreOutStates[] = {V, V, V, P};
RxNodeOutput gPreOuts[] = {{"Output", gPreOutStates, P}};
RxNodeDefinition gPreLight = {"PreLight.csl", PreLightNode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              4, gPreClusters, gPreReqs, 1, gPreOuts, 0, 0, 0};

// Here the lights take slot 3 and the vertex steps slot 4, while the other two nodes keep the
// steps in slot 3; the ForEachVertex calls have to match.
RxClusterRef gLightClusters[] = {{&RxClMeshState, 0, 0}, {&RxClObjSpace3DVertices, 0, 0},
                                 {&RxClCamSpace3DVertices, 0, 0}, {&RxClLights, 0, 0}, {&RxClVSteps, 0, 0}};
RxClusterRequirement gLightReqs[] = {R, R, R, O, O};
RxClusterOutputState gLightOutStates[] = {P, P, V, P, P};
RxNodeOutput gLightOuts[] = {{"Output", gLightOutStates, P}};
RxNodeDefinition gLight = {"Light.csl", LightNode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           5, gLightClusters, gLightReqs, 1, gLightOuts, 0, 0, 0};

RxClusterRef gPostClusters[] = {{&RxClMeshState, 0, 0}, {&RxClCamSpace3DVertices, 0, 0},
                                {&RxClScrSpace2DVertices, 0, 0}, {&RxClVSteps, 0, 0}};
RxClusterRequirement gPostReqs[] = {R, R, R, O};
// The camera-space colours are marked valid as well as the screen vertices, since the clamped
// values are written back to them.
RxClusterOutputState gPostOutStates[] = {P, V, V, P};
RxNodeOutput gPostOuts[] = {{"Output", gPostOutStates, P}};
RxNodeDefinition gPostLight = {"PostLight.csl", PostLightNode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               4, gPostClusters, gPostReqs, 1, gPostOuts, 0, 0, 0};

}  // namespace

RxNodeDefinition *RxNodeDefinitionGetPreLight(void) { return &gPreLight; }
RxNodeDefinition *RxNodeDefinitionGetLight(void) { return &gLight; }
RxNodeDefinition *RxNodeDefinitionGetPostLight(void) { return &gPostLight; }

// Clipping against the view volume, checked against intersections computed here.
#include <cmath>
#include <cstring>
#include <vector>

#include "RxClip.h"
#include "RxTestNodes.h"

namespace {

// Sends small hand-made scenes through a three-node pipeline and compares the clipped result with
// intersections worked out by Lerp. FeedBody copies a Scene into packet clusters, ClipBody calls
// the line or triangle clipper on them, and CaptureBody copies the surviving clusters back into
// the same Scene, which reaches all three through the execution parameters. A test adds vertices
// and sets indices before calling Run. When everything is clipped away the packet leaves by an
// unconnected output, so the capture node does not run and the output fields keep their initial
// values.
constexpr RwReal kNear = 1, kFar = 100, kWidth = 640, kHeight = 480;

// Holds both the input and the captured output of one run. Run does not clear the output half, so
// a second run needs a fresh Scene.
struct Scene {
    std::vector<RxCamSpace3DVertex> cam;
    std::vector<RxScrSpace2DVertex> scr;
    std::vector<RxVertexIndex> indices;
    RwShadeMode shade = rwSHADEMODEGOURAUD;
    bool lines = false;
    // Filled by the capture node.
    bool reached = false;
    std::vector<RxCamSpace3DVertex> outCam;
    std::vector<RxScrSpace2DVertex> outScr;
    std::vector<RxVertexIndex> outIndices;
    std::vector<RxInterpolant> outInterp;
    RwUInt32 primitives = 0;

    // Appends to cam and scr together, so the returned index names the same vertex in both arrays.
    RxVertexIndex Add(RwReal x, RwReal y, RwReal z, RwUInt32 colour = 0xFF808080u)
    {
        RxCamSpace3DVertex c{};
        c.cameraVertex = {x, y, z};
        // A point is inside when 0 <= x <= z, 0 <= y <= z and kNear <= z <= kFar. Each conditional
        // chain sets at most one bit of its pair, while bits of different pairs combine: (-1, 3,
        // 2) gives 0x01 | 0x08 = 0x09.
        c.clipFlags = (x < 0 ? 0x01 : x > z ? 0x02 : 0) | (y < 0 ? 0x04 : y > z ? 0x08 : 0) |
                      (z < kNear ? 0x10 : z > kFar ? 0x20 : 0);
        cam.push_back(c);
        RxScrSpace2DVertex s{};
        s.emissiveColor = colour;
        // The comma keeps both assignments under the if. Outside vertices stay at 0, which also
        // avoids dividing by z when it is 0. The inside point (2, 1, 4) lands on (320, 120).
        if (c.clipFlags == 0) s.x = kWidth * x / z, s.y = kHeight * y / z;
        scr.push_back(s);
        return (RxVertexIndex)(cam.size() - 1);
    }
};

// The index is the position in the node's own cluster list, not a packet slot. Elements are copied
// bytewise, so T must be trivially copyable.
template <class T>
void Fill(RxPacket *packet, RxPipelineNode *self, RwUInt32 index, const T *data, RwUInt32 count)
{
    RxCluster *c = RxPacketOpenClusterForWrite(packet, index, self);
    // A failure here returns from Fill alone; FeedBody carries on with the next cluster.
    ASSERT_NE(c, nullptr);
    RxClusterInitializeData(c, count, sizeof(T));
    std::memcpy(c->data, data, count * sizeof(T));
    // Take copies numUsed elements, so the count has to match what was written.
    c->numUsed = count;
}

RwBool FeedBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *scene = (Scene *)params->data;
    RxPacket *packet = RxPacketCreate(self);
    Fill(packet, self, 0, scene->cam.data(), (RwUInt32)scene->cam.size());
    Fill(packet, self, 1, scene->scr.data(), (RwUInt32)scene->scr.size());
    Fill(packet, self, 2, scene->indices.data(), (RwUInt32)scene->indices.size());
    RxMeshState mesh{};
    // Nine triangle indices give 3 elements, and four line indices give 2.
    mesh.numElements = (RwUInt32)scene->indices.size() / (scene->lines ? 2 : 3);
    mesh.numVertices = (RwUInt32)scene->cam.size();
    // The OR is zero just when all vertices lie inside the view volume.
    for (const RxCamSpace3DVertex &v : scene->cam) mesh.clipFlagsOr |= v.clipFlags;
    Fill(packet, self, 3, &mesh, 1);
    // Works on a copy, so a scene's shade mode does not leak into the shared default vector.
    RxRenderStateVector rs = *RxRenderStateVectorGetDefaultRenderStateVector();
    rs.shadeMode = scene->shade;
    Fill(packet, self, 4, &rs, 1);
    return RxPacketDispatchAndRun(self, params, 0);
}

// Serves both clip nodes. The lines flag read here is the one Run uses to choose the pipeline, so
// body and node definition agree.
RwBool ClipBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    return ((Scene *)params->data)->lines ? RxClipLines(self, params, TRUE) : RxClipTriangles(self, params, TRUE);
}

// Returns an owned copy that the test can read after the run, or an empty vector when the cluster
// or its data is absent.
template <class T>
std::vector<T> Take(RxPacket *packet, RxPipelineNode *self, RwUInt32 index)
{
    RxCluster *c = RxPacketOpenClusterForWrite(packet, index, self);
    if (c == nullptr || c->data == nullptr) return {};
    return std::vector<T>((T *)c->data, (T *)c->data + c->numUsed);
}

RwBool CaptureBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *scene = (Scene *)params->data;
    RxPacket *packet = RxPacketFetch(self);
    scene->reached = true;
    scene->outCam = Take<RxCamSpace3DVertex>(packet, self, 0);
    scene->outScr = Take<RxScrSpace2DVertex>(packet, self, 1);
    scene->outIndices = Take<RxVertexIndex>(packet, self, 2);
    scene->primitives = ((RxMeshState *)RxPacketOpenClusterForWrite(packet, 3, self)->data)->numElements;
    // The triangle capture node lists interpolants as its fifth cluster. The line one stops at
    // four, so index 4 would be out of range there and outInterp stays empty.
    if (self->nodeDef->numClustersOfInterest > 4) scene->outInterp = Take<RxInterpolant>(packet, self, 4);
    return RxPacketDispatchAndRun(self, params, 0);
}

// Short names that let the validity lists below be read against their cluster lists, entry by
// entry.
constexpr auto V = rxCLVALID_VALID;
constexpr auto I = rxCLVALID_INVALID;
constexpr auto P = rxCLVALID_NOCHANGE;
constexpr auto R = rxCLREQ_REQUIRED;
constexpr auto O = rxCLREQ_OPTIONAL;
constexpr auto N = rxCLREQ_DONTWANT;

// Builds a triangle and a line pipeline for each test. The pipelines refer to the node members,
// which are constructed before SetUp and destroyed after TearDown, so they outlive both pipelines.
class ClipTest : public StartedEngine {
protected:
    void SetUp() override
    {
        // The whole clip context is then assigned afresh, so no test sees values left by another.
        // Its near and far screen depths are 0 and 1, while computed depths follow 2 / z - 1; the
        // two give different results on either plane, which the depth checks rely on.
        StartedEngine::SetUp();
        *RxClipGetContext() = RxClipContext{2.0f, -1.0f, kNear, kFar, kWidth, kHeight, 0, 0, 0.0f, 1.0f};
        triangles = Make(false);
        lines = Make(true);
    }
    void TearDown() override
    {
        // Both pipelines go before the base fixture shuts the engine down.
        RxPipelineDestroy(triangles);
        RxPipelineDestroy(lines);
        StartedEngine::TearDown();
    }
    // Adding the three nodes as one fragment links each one's output 0 to the next. The clipper's
    // output 1, for the all-clipped case, stays unconnected.
    RxPipeline *Make(bool line)
    {
        RxPipeline *p = RxPipelineLock(RxPipelineCreate());
        RxPipelineAddFragment(p, nullptr, line ? &feedLine : &feed, line ? &clipLine : &clipTri,
                              line ? &captureLine : &captureTri, nullptr);
        // EXPECT is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_EQ(RxPipelineUnlock(p), p);
        return p;
    }
    void Run(Scene &scene)
    {
        // Execute returns the pipeline itself on success. The scene's address becomes params->data
        // in each body.
        ASSERT_EQ(RxPipelineExecute(scene.lines ? lines : triangles, &scene, TRUE), scene.lines ? lines : triangles);
    }

    // Fixes the order that the cluster indices 0 to 3 stand for in all the nodes, and index 4 for
    // feed and clip. Render state has its own argument because the clip nodes treat it as
    // optional.
    std::vector<TestCluster> Five(RxClusterRequirement req, RxClusterRequirement rs)
    {
        return {{&RxClCamSpace3DVertices, req}, {&RxClScrSpace2DVertices, req}, {&RxClIndices, req},
                {&RxClMeshState, req}, {&RxClRenderState, rs}};
    }
    TestNode feed{"Feed", FeedBody, Five(N, N), {{"Out", {V, V, V, V, V}, I}}};
    TestNode feedLine{"Feed", FeedBody, Five(N, N), {{"Out", {V, V, V, V, V}, I}}};
    TestNode clipTri{"ClipTriangle.csl", ClipBody,
                     [this] {
                         // Appends interpolants as index 5. The clipper creates them, so they are
                         // not wanted as input; they are valid on ClipOut and invalid on
                         // ClipAllClipped.
                         auto c = Five(R, O);
                         c.push_back({&RxClInterpolants, N});
                         return c;
                     }(),
                     {{"ClipOut", {V, V, V, V, P, V}, P}, {"ClipAllClipped", {V, V, I, V, P, I}, P}}};
    TestNode clipLine{"ClipLine.csl", ClipBody, Five(R, O),
                      {{"ClipOut", {V, V, V, V, P}, P}, {"ClipAllClipped", {V, V, I, V, P}, P}}};
    // Render state is left out, so interpolants sit at index 4 here although they are index 5 in
    // the clip node.
    TestNode captureTri{"Capture", CaptureBody,
                        {{&RxClCamSpace3DVertices, R}, {&RxClScrSpace2DVertices, R}, {&RxClIndices, R},
                         {&RxClMeshState, R}, {&RxClInterpolants, O}},
                        {}};
    TestNode captureLine{"Capture", CaptureBody,
                         {{&RxClCamSpace3DVertices, R}, {&RxClScrSpace2DVertices, R}, {&RxClIndices, R},
                          {&RxClMeshState, R}},
                         {}};
    RxPipeline *triangles = nullptr;
    RxPipeline *lines = nullptr;
};

// Gives a at t = 0 and b at t = 1. The tests pass the outside end first, matching the direction of
// the expected parameter.
RwVector3 Lerp(const RwVector3 &a, const RwVector3 &b, RwReal t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void ExpectNear(const RwVector3 &got, const RwVector3 &want)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST_F(ClipTest, TriangleWithTwoVerticesBehindTheNearPlane)
{
    Scene s;
    // Just a is inside; b and c both carry flag 0x10. Declarators are evaluated in order, so the
    // indices are 0, 1 and 2.
    RxVertexIndex a = s.Add(2.5f, 2.5f, 5), b = s.Add(0.25f, 0.25f, 0.5f), c = s.Add(0.4f, 0.1f, 0.5f);
    s.indices = {a, b, c};
    Run(s);
    ASSERT_TRUE(s.reached);
    ASSERT_EQ(s.primitives, 1u);
    ASSERT_EQ(s.outCam.size(), 5u);
    // The near pass walks c->a (new 3) then a->b (new 4): the fan is (3, a, 4).
    EXPECT_EQ(s.outIndices, (std::vector<RxVertexIndex>{3, a, 4}));
    // The fraction runs from the outside end: 0.5 / 4.5 = 1/9. For b->a that gives (0.5, 0.5, 1),
    // which projects to (320, 240).
    RwReal t = (kNear - 0.5f) / (5 - 0.5f);
    ExpectNear(s.outCam[3].cameraVertex, Lerp(s.cam[c].cameraVertex, s.cam[a].cameraVertex, t));
    ExpectNear(s.outCam[4].cameraVertex, Lerp(s.cam[b].cameraVertex, s.cam[a].cameraVertex, t));
    for (int n : {3, 4}) {
        // A new vertex is flagged with the plane it was made on, although it counts as visible.
        EXPECT_EQ(s.outCam[n].clipFlags, 0x10);
        EXPECT_FLOAT_EQ(s.outScr[n].z, 0.0f); // near screen z
        const RwVector3 &p = s.outCam[n].cameraVertex;
        EXPECT_NEAR(s.outScr[n].x, kWidth * p.x / p.z, 1e-3f);
        EXPECT_NEAR(s.outScr[n].y, kHeight * p.y / p.z, 1e-3f);
        EXPECT_FLOAT_EQ(s.outScr[n].recipZ, 1.0f / p.z);
    }
    ASSERT_EQ(s.outInterp.size(), 2u);
    // One record per new vertex: its own index, then the outside parent, the inside parent and the
    // fraction between them.
    EXPECT_EQ(s.outInterp[0].originalVert, 3);
    EXPECT_EQ(s.outInterp[0].parentVert1, c);
    EXPECT_EQ(s.outInterp[0].parentVert2, a);
    EXPECT_FLOAT_EQ(s.outInterp[0].interp, t);
}

TEST_F(ClipTest, TriangleCrossingNearAndLeftBecomesAFan)
{
    Scene s;
    RxVertexIndex a = s.Add(2, 2, 4), b = s.Add(0.3f, 0.3f, 0.5f), c = s.Add(-2, 2, 4);
    s.indices = {a, b, c};
    Run(s);
    ASSERT_TRUE(s.reached);
    // Near: (c, a, n3 on b->a, n4 on b->c); left: (n5 on c->a, a, n3, n6 on n4->n3).
    ASSERT_EQ(s.primitives, 2u);
    EXPECT_EQ(s.outIndices, (std::vector<RxVertexIndex>{5, a, 3, 5, 3, 6}));
    const RwVector3 A = s.cam[a].cameraVertex, B = s.cam[b].cameraVertex, C = s.cam[c].cameraVertex;
    // tn is 0.5 / 3.5 = 1/7, which puts n4 at x = -0.029. It is still left of the view, so the
    // left pass has to cut the edge n4->n3 again.
    RwReal tn = (kNear - B.z) / (A.z - B.z);
    RwVector3 n3 = Lerp(B, A, tn), n4 = Lerp(B, C, tn);
    RwVector3 n5 = Lerp(C, A, C.x / (C.x - A.x)), n6 = Lerp(n4, n3, n4.x / (n4.x - n3.x));
    ExpectNear(s.outCam[3].cameraVertex, n3);
    ExpectNear(s.outCam[5].cameraVertex, n5);
    ExpectNear(s.outCam[6].cameraVertex, n6);
    EXPECT_EQ(s.outCam[6].clipFlags, 0x11); // near kept from the outer end, plus left
    EXPECT_FLOAT_EQ(s.outScr[6].x, 0.0f);
    // n6 has z = 1, so the formula gives 1, whereas the stored near depth would be 0.
    EXPECT_NEAR(s.outScr[6].z, 2.0f / n6.z - 1.0f, 1e-4f); // not exactly near-flagged: depth computed
    // n4 is missing from the final fan but keeps its record, because n6 is interpolated from it.
    EXPECT_EQ(s.outInterp.size(), 4u);
}

TEST_F(ClipTest, TrianglesWhollyOutsideOrClippedAwayAreRemoved)
{
    Scene s;
    RxVertexIndex r0 = s.Add(5, 1, 2), r1 = s.Add(6, 1, 3), r2 = s.Add(7, 2, 3); // beyond the right edge
    RxVertexIndex i0 = s.Add(1, 1, 4), i1 = s.Add(2, 1, 4), i2 = s.Add(1, 2, 4);
    // Left, bottom and both: no common flag, yet nothing of it is inside.
    RxVertexIndex o0 = s.Add(-1, 0.5f, 2), o1 = s.Add(0.5f, 3, 2), o2 = s.Add(-1, 3, 2);
    // The edge o0->o1 meets x = 0 at y = 2.17, beyond z = 2, so clipping leaves nothing. The kept
    // triangle comes last and has to move to the front of the output.
    s.indices = {r0, r1, r2, o0, o1, o2, i0, i1, i2};
    Run(s);
    ASSERT_TRUE(s.reached);
    EXPECT_EQ(s.primitives, 1u);
    EXPECT_EQ(s.outIndices, (std::vector<RxVertexIndex>{i0, i1, i2}));
    EXPECT_EQ(s.outCam.size(), 9u); // the vertices made for the removed one are discarded
    EXPECT_TRUE(s.outInterp.empty());

    Scene gone;
    gone.Add(5, 1, 2), gone.Add(6, 1, 3), gone.Add(7, 2, 3);
    gone.indices = {0, 1, 2};
    // Run still succeeds: dispatching to an unconnected output is not an error.
    Run(gone);
    EXPECT_FALSE(gone.reached); // dispatched through the all-clipped output
}

TEST_F(ClipTest, NewColoursInterpolateEachChannelOnItsOwn)
{
    Scene s;
    // Alpha falls while the colour channels rise, so a carry or borrow between channels would show
    // up in the result.
    RxVertexIndex a = s.Add(0, 0, 0, 0xFF000000u), b = s.Add(1, 1, 2, 0x00FFFFFFu), c = s.Add(1.5f, 0.5f, 2, 0x00FFFFFFu);
    s.indices = {a, b, c};
    Run(s);
    ASSERT_EQ(s.outScr.size(), 5u);
    // With weight 127 of 256, a rising channel gives 126.5 and alpha gives 128.5; rounded down
    // these are 0x7E and 0x80.
    EXPECT_EQ(s.outScr[3].emissiveColor, 0x807E7E7Eu); // t = 0.5: w = 127
    EXPECT_EQ(s.outScr[4].emissiveColor, 0x807E7E7Eu);
}

TEST_F(ClipTest, FlatShadingKeepsTheFirstVertexColour)
{
    Scene s;
    s.shade = rwSHADEMODEFLAT;
    RxVertexIndex a = s.Add(0.25f, 0.25f, 0.5f, 0xFF0000FFu), b = s.Add(2, 1, 4, 0xFF00FF00u),
                  c = s.Add(1, 2, 4, 0xFFFF0000u);
    s.indices = {a, b, c};
    Run(s);
    ASSERT_EQ(s.primitives, 2u);
    // The ring (c, n on a->c, n on a->b, b) keeps its order; its leader takes a's colour.
    EXPECT_EQ(s.outIndices, (std::vector<RxVertexIndex>{c, 3, 4, c, 4, b}));
    // Both triangles of the fan start with c, so the flat colour of the original first vertex has
    // to move there, replacing c's own.
    EXPECT_EQ(s.outScr[c].emissiveColor, 0xFF0000FFu);
    EXPECT_EQ(s.outScr[b].emissiveColor, 0xFF00FF00u);
}

TEST_F(ClipTest, LineBeyondTheFarPlaneKeepsItsInsideEndFirst)
{
    Scene s;
    s.lines = true;
    s.shade = rwSHADEMODEFLAT;
    RxVertexIndex a = s.Add(10, 10, 50), b = s.Add(20, 20, 150), c = s.Add(-5, 1, 10), d = s.Add(-4, 1, 12);
    s.indices = {a, b, c, d};
    Run(s);
    ASSERT_TRUE(s.reached);
    ASSERT_EQ(s.primitives, 1u); // c-d lies wholly left of the view
    EXPECT_EQ(s.outIndices, (std::vector<RxVertexIndex>{a, 4}));
    // The fraction is -50 / -100 = 0.5, which puts the new end at (15, 15, 100).
    ExpectNear(s.outCam[4].cameraVertex, Lerp(s.cam[b].cameraVertex, s.cam[a].cameraVertex, (kFar - 150) / (50.0f - 150)));
    EXPECT_EQ(s.outCam[4].clipFlags, 0x20);
    // The formula would give 2 / 100 - 1 = -0.98 here, so 1 shows that the stored far depth was
    // used.
    EXPECT_FLOAT_EQ(s.outScr[4].z, 1.0f); // far screen z
}

}  // namespace

// The lighting nodes of the generic material pipeline, fed by a node that
// makes one packet of chosen vertices and lights.
#include <cmath>

#include "WorldFixture.h"

namespace {

using namespace wt;

// Runs the three lighting nodes between a source node and a capture node and compares the
// resulting vertex colours. A test fills the global gInput, partly through Light, and calls Lit,
// which executes the pipeline. SourceNode turns gInput into one packet, the lighting nodes work on
// it, and CaptureNode copies the colours to gColours, which Lit returns. Both globals outlive a
// single test, so SetUp resets gInput and CaptureNode clears gColours before filling it.
struct Input {
    std::vector<RxObjSpace3DVertex> vertices;
    std::vector<RpLight *> lights;
    RwMatrix obj2World;
    RwRGBA matCol{255, 255, 255, 255};
    RwUInt32 flags = 0;
} gInput;
std::vector<RwUInt32> gColours;

RwBool SourceNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    const RwUInt32 n = (RwUInt32)gInput.vertices.size();
    RxPacket *packet = RxPacketCreate(self);
    // The cluster points straight at the vector's storage, so gInput.vertices must not be resized
    // while the pipeline runs.
    RxClusterSetExternalData(RxPacketOpenClusterForWrite(packet, 0, self), gInput.vertices.data(),
                             sizeof(RxObjSpace3DVertex), n);
    // The cluster numbers 0 to 4 are positions in gSourceClusters, so the two must change
    // together.
    RxCluster *mesh = RxPacketOpenClusterForWrite(packet, 1, self);
    RxCluster *cam = RxPacketOpenClusterForWrite(packet, 2, self);
    RxCluster *scr = RxPacketOpenClusterForWrite(packet, 3, self);
    RxCluster *lights = RxPacketOpenClusterForWrite(packet, 4, self);
    RxClusterInitializeData(mesh, 1, sizeof(RxMeshState));
    RxClusterInitializeData(cam, n, sizeof(RxCamSpace3DVertex));
    RxClusterInitializeData(scr, n, sizeof(RxScrSpace2DVertex));
    // One slot more than there are lights, so that an empty list still asks for a cluster of one
    // element.
    RxClusterInitializeData(lights, (RwUInt32)gInput.lights.size() + 1, sizeof(RpLight *));
    auto *state = (RxMeshState *)mesh->data;
    // Clears the fields that are not set below, so it has to come before the assignments.
    std::memset(state, 0, sizeof *state);
    state->flags = gInput.flags;
    state->obj2World = gInput.obj2World;
    state->surfaceProperties = RwSurfaceProperties{1.0f, 1.0f, 1.0f};
    state->matCol = gInput.matCol;
    state->numVertices = n;
    mesh->numUsed = 1;
    // Only the counts are set. The camera and screen vertices themselves are not filled in here.
    cam->numUsed = scr->numUsed = n;
    for (RpLight *l : gInput.lights) ((RpLight **)lights->data)[lights->numUsed++] = l;
    return RxPacketDispatchAndRun(self, params, 0);
}

RwBool CaptureNode(RxPipelineNode *self, const RxExecutionParams *)
{
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *scr = RxPacketGetNodeCluster(packet, 0);
    gColours.clear();
    // Copies the colours out, because the cluster data goes away with the packet below.
    for (RwUInt32 i = 0; i < scr->numUsed; ++i) gColours.push_back(((RxScrSpace2DVertex *)scr->data)[i].emissiveColor);
    packet->pipeline->packetState = rxPKST_INUSE;
    RxPacketDestroy(packet);
    return TRUE;
}

// The source needs no cluster from an earlier node, since it makes all five itself.
constexpr auto N = rxCLREQ_DONTWANT;
RxClusterRef gSourceClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClMeshState, 0, 0},
                                  {&RxClCamSpace3DVertices, 0, 0}, {&RxClScrSpace2DVertices, 0, 0}, {&RxClLights, 0, 0}};
RxClusterRequirement gSourceReqs[] = {N, N, N, N, N};
RxClusterOutputState gSourceStates[] = {rxCLVALID_VALID, rxCLVALID_VALID, rxCLVALID_VALID, rxCLVALID_VALID,
                                        rxCLVALID_VALID};
RxNodeOutput gSourceOuts[] = {{"Out", gSourceStates, rxCLVALID_NOCHANGE}};
// The 5 and the 1 are the lengths of the cluster and output arrays and must follow them.
RxNodeDefinition gSource = {"Source.csl", SourceNode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5,
                            gSourceClusters, gSourceReqs, 1, gSourceOuts, 0, 0, 0};
RxClusterRef gCaptureClusters[] = {{&RxClScrSpace2DVertices, 0, 0}};
RxClusterRequirement gCaptureReqs[] = {rxCLREQ_REQUIRED};
// With no outputs this node ends the pipeline, which is why CaptureNode destroys the packet
// instead of dispatching it.
RxNodeDefinition gCapture = {"Capture.csl", CaptureNode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                             gCaptureClusters, gCaptureReqs, 0, nullptr, 0, 0, 0};

class LightingNodes : public WorldEngine {
protected:
    void SetUp() override
    {
        WorldEngine::SetUp();
        pipeline = RxPipelineCreate();
        RxPipeline *locked = RxPipelineLock(pipeline);
        // The nodes are chained in the order given, and the last nullptr ends the argument list.
        ASSERT_NE(RxPipelineAddFragment(locked, nullptr, &gSource, RxNodeDefinitionGetPreLight(),
                                        RxNodeDefinitionGetLight(), RxNodeDefinitionGetPostLight(), &gCapture, nullptr),
                  nullptr);
        ASSERT_NE(RxPipelineUnlock(locked), nullptr);
        gInput = Input{};
        // Input{} leaves the matrix all zero, which would collapse the vertices to one point.
        RwMatrixSetIdentity(&gInput.obj2World);
    }
    void TearDown() override
    {
        for (RpLight *l : gInput.lights) {
            // The frame has to be fetched while the light still exists.
            RwFrame *f = RpLightGetFrame(l);
            RpLightDestroy(l);
            if (f) RwFrameDestroy(f);
        }
        gInput.lights.clear();
        RxPipelineDestroy(pipeline);
        WorldEngine::TearDown();
    }
    // Makes a light with a frame of its own and adds it to gInput, from where TearDown frees both.
    // The cone is an angle in radians, stored as its negated cosine.
    RpLight *Light(RpLightType type, RwRGBAReal colour, RwVector3 position = {}, RwReal radius = 0, RwReal cone = 0)
    {
        RpLight *l = RpLightCreate(type);
        RpLightSetColor(l, &colour);
        RwFrame *f = RwFrameCreate(); // at +z
        RwFrameTranslate(f, &position, rwCOMBINEREPLACE);
        RwObjectSetFrame(&l->object, f);
        l->radius = radius;
        l->minusCosAngle = -std::cos(cone);
        gInput.lights.push_back(l);
        return l;
    }
    // Runs the pipeline on vertices at the positions, normals along -z.
    std::vector<RwUInt32> Lit(std::initializer_list<RwVector3> positions, RwVector3 normal = {0, 0, -1})
    {
        gInput.vertices.clear();
        // Every vertex starts opaque black, so the colours returned show what the lights add.
        for (const RwVector3 &p : positions) gInput.vertices.push_back(RxObjSpace3DVertex{p, normal, 0xFF000000u, 0, 0});
        RxPipelineExecute(pipeline, nullptr, TRUE);
        return gColours;
    }
    RxPipeline *pipeline = nullptr;
};

TEST_F(LightingNodes, ChannelsClampAtTheEndsOfTheirRange)
{
    // In 255ths the channels are 255, 300 and -3, which end as FF, FF and 00.
    Light(rpLIGHTAMBIENT, {1.0f, 300.0f / 255, -3.0f / 255, 1});
    EXPECT_EQ(Lit({{0, 0, 0}}), (std::vector<RwUInt32>{0xFFFFFF00u}));
}

TEST_F(LightingNodes, DirectionalLightsGrazingTheSurfaceAddNothing)
{
    Light(rpLIGHTDIRECTIONAL, {0.5f, 0.5f, 0.5f, 1});
    // 0.5 * 255 = 127.5 is rounded up to 0x80.
    EXPECT_EQ(Lit({{0, 0, 0}}), (std::vector<RwUInt32>{0xFF808080u})); // shining along +z onto a -z normal
    EXPECT_EQ(Lit({{0, 0, 0}}, RwVector3{1, 0, 0}), (std::vector<RwUInt32>{0xFF000000u}));
}

TEST_F(LightingNodes, PointLightsFallToNothingAtTheirRadiusWhereverTheObjectIs)
{
    Light(rpLIGHTPOINT, {1, 1, 1, 1}, RwVector3{0, 0, -5}, 10.0f);
    // At distance 5 of a radius 10: (1/5 - 1/10) * 5 * 255 = 127.5.
    const std::vector<RwUInt32> atOrigin = Lit({{0, 0, 0}, {0, 0, 5}});
    EXPECT_EQ(atOrigin[0], 0xFF808080u);
    EXPECT_EQ(atOrigin[1], 0xFF000000u); // exactly at the radius
    // The same vertex of an object moved by (3, 4, 0) is lit as before.
    const RwVector3 move{3, 4, 0};
    RwMatrixTranslate(&gInput.obj2World, &move, rwCOMBINEREPLACE);
    RwMatrixUpdateFlags(&gInput.obj2World, 0.001f);
    // (-3, -4, 0) moved by (3, 4, 0) lands on the origin, again at distance 5 from the light.
    EXPECT_EQ(Lit({{-3, -4, 0}})[0], atOrigin[0]);
}

TEST_F(LightingNodes, SoftSpotsLightTheirAxisFullyAndTheirEdgeNotAtAll)
{
    Light(rpLIGHTSPOTSOFT, {1, 1, 1, 1}, RwVector3{0, 0, -5}, 10.0f, 0.5f);
    // At distance 5 this offset, about 2.73, lies exactly 0.5 radians off the axis. The vertex is
    // about 5.7 from the light, well inside the radius, so only the cone can darken it.
    const RwReal edge = 5 * std::tan(0.5f);
    const std::vector<RwUInt32> c = Lit({{0, 0, 0}, {edge, 0, 0}});
    EXPECT_EQ(c[0], 0xFF808080u);
    // The signed cast keeps the comparison with 0 free of unsigned wrap, and one level is allowed
    // for rounding.
    EXPECT_NEAR((RwInt32)(c[1] & 0xFF), 0, 1);
}

TEST_F(LightingNodes, OnlyAMaterialColourOtherThanOpaqueWhiteModulates)
{
    Light(rpLIGHTAMBIENT, {1, 1, 1, 1});
    gInput.flags = rpGEOMETRYMODULATEMATERIALCOLOR;
    EXPECT_EQ(Lit({{0, 0, 0}})[0], 0xFFFFFFFFu);
    // One step below opaque in alpha alone is enough to modulate, and it shows as FE in the top
    // byte.
    gInput.matCol = RwRGBA{255, 255, 255, 254};
    EXPECT_EQ(Lit({{0, 0, 0}})[0], 0xFEFFFFFFu);
    gInput.matCol = RwRGBA{128, 255, 255, 255};
    EXPECT_EQ(Lit({{0, 0, 0}})[0], 0xFF80FFFFu);
}

}  // namespace

// The generic instancing and light-list nodes, seen through a node that
// captures the packets they send.
#include "WorldBuild.h"
#include "WorldFixture.h"

namespace {

using namespace wt;

// Copies of one packet's clusters, taken because CaptureNode destroys the packet before any test
// looks at it. The lights are copied as pointers only, so they can be followed only while the
// lights themselves live.
struct Captured {
    std::vector<RxObjSpace3DVertex> vertices;
    std::vector<RxVertexIndex> indices;
    std::vector<RpLight *> lights;
    RxMeshState state;
    RxRenderStateVector render;
};
// Grows by one entry for each packet captured, in the order of the runs. SetUp empties it, since
// it outlives the single test.
std::vector<Captured> gPackets;

// Takes one packet from the node's input, copies its clusters into gPackets and destroys the
// packet. The cluster numbers 0 to 4 are positions in gCaptureClusters, so reordering that array
// means changing the fetches here too.
RwBool CaptureNode(RxPipelineNode *self, const RxExecutionParams *)
{
    RxPacket *packet = RxPacketFetch(self);
    Captured c;
    RxCluster *v = RxPacketGetNodeCluster(packet, 0), *i = RxPacketGetNodeCluster(packet, 1),
              *m = RxPacketGetNodeCluster(packet, 2), *l = RxPacketGetNodeCluster(packet, 3),
              *r = RxPacketGetNodeCluster(packet, 4);
    const auto *verts = (const RxObjSpace3DVertex *)v->data;
    c.vertices.assign(verts, verts + v->numUsed);
    const auto *idx = (const RxVertexIndex *)i->data;
    c.indices.assign(idx, idx + i->numUsed);
    c.state = *(const RxMeshState *)m->data;
    c.render = *(const RxRenderStateVector *)r->data;
    // The lights cluster is optional: when it is absent or has no data, the list stays empty,
    // which is what the unlit case checks.
    if (l != nullptr && l->data != nullptr) c.lights.assign((RpLight **)l->data, (RpLight **)l->data + l->numUsed);
    gPackets.push_back(c);
    packet->pipeline->packetState = rxPKST_INUSE;
    RxPacketDestroy(packet);
    return TRUE;
}

RxClusterRef gCaptureClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0},
                                   {&RxClLights, 0, 0}, {&RxClRenderState, 0, 0}};
// Runs parallel to gCaptureClusters, entry by entry. Only the lights may be missing, because an
// atomic can reach this node without any.
RxClusterRequirement gCaptureReqs[] = {rxCLREQ_REQUIRED, rxCLREQ_REQUIRED, rxCLREQ_REQUIRED, rxCLREQ_OPTIONAL,
                                       rxCLREQ_REQUIRED};
// The 5 is the length of both arrays above and must change with them. The node has no outputs, so
// it ends the pipeline and has to dispose of the packet itself.
RxNodeDefinition gCapture = {"Capture.csl", CaptureNode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5,
                             gCaptureClusters, gCaptureReqs, 0, nullptr, 0, 0, 0};

class GenericNodes : public WorldEngine {
protected:
    void SetUp() override
    {
        WorldEngine::SetUp();
        pipeline = RxPipelineCreate();
        RxPipeline *locked = RxPipelineLock(pipeline);
        // The nodes are chained in argument order up to the closing nullptr: instancing makes the
        // packet, the light node adds its list, and the capture node sees the result of both.
        ASSERT_NE(RxPipelineAddFragment(locked, nullptr, RxNodeDefinitionGetAtomicInstance(),
                                        RxNodeDefinitionGetAtomicEnumerateLights(), &gCapture, nullptr),
                  nullptr);
        ASSERT_NE(RxPipelineUnlock(locked), nullptr);
        material = RpMaterialCreate();
        // Two sectors split at x = 1.
        WorldBuildInput in;
        in.flags = rpWORLDLIGHT;
        // Positions are numbered 2x + z, so vertex 3 is (1, 0, 1). The first two triangles cover x
        // from 0 to 1 and the last two x from 1 to 2, and the limit of two triangles per sector
        // forces the split between them.
        for (RwReal x : {0.0f, 1.0f, 2.0f})
            for (RwReal z : {0.0f, 1.0f}) in.positions.push_back(RwVector3{x, 0, z});
        in.triangles = {{{0, 1, 3}, 0}, {{0, 3, 2}, 0}, {{2, 3, 5}, 0}, {{2, 5, 4}, 0}};
        in.materials = {material};
        in.maxSectorTriangles = 2;
        world = WorldBuildCreate(in);
        camera = RwCameraCreate();
        RwObjectSetFrame(&camera->object, cameraFrame = RwFrameCreate());
        RpWorldAddCamera(world, camera);
        gPackets.clear();
    }
    void TearDown() override
    {
        // Each light leaves the world before it is destroyed, and its frame is fetched first
        // because the light can't be asked for it afterwards. The world, material and pipeline go
        // before the base class shuts the engine down.
        for (RpLight *l : lights) {
            RpWorldRemoveLight(world, l);
            RwFrame *f = RpLightGetFrame(l);
            RpLightDestroy(l);
            if (f) RwFrameDestroy(f);
        }
        RpWorldRemoveCamera(world, camera);
        RwCameraDestroy(camera);
        RwFrameDestroy(cameraFrame);
        RpWorldDestroy(world);
        RpMaterialDestroy(material);
        RxPipelineDestroy(pipeline);
        WorldEngine::TearDown();
    }
    // Executes the test pipeline directly on the atomic instead of going through its render
    // callback. The atomic therefore needs no place in the world unless lights have to find it,
    // and the camera update around the call makes the camera current.
    void Run(RpAtomic *a)
    {
        RwCameraBeginUpdate(camera);
        RxPipelineExecute(pipeline, a, TRUE);
        RwCameraEndUpdate(camera);
    }
    // The fixture keeps the light and its frame and frees both in TearDown, so a test must not
    // destroy what it gets back.
    RpLight *AddLight(RpLightType type, RwVector3 at, RwReal radius)
    {
        RpLight *l = RpLightCreate(type);
        RwFrame *f = RwFrameCreate();
        RwFrameTranslate(f, &at, rwCOMBINEREPLACE);
        RwObjectSetFrame(&l->object, f);
        RpLightSetRadius(l, radius);
        RpWorldAddLight(world, l);
        lights.push_back(l);
        return l;
    }
    RxPipeline *pipeline = nullptr;
    RpMaterial *material = nullptr;
    RpWorld *world = nullptr;
    RwCamera *camera = nullptr;
    RwFrame *cameraFrame = nullptr;
    std::vector<RpLight *> lights;
};

TEST_F(GenericNodes, ALightReachingTwoSectorsIsListedOnceAndUnlitAtomicsGetNone)
{
    RpGeometry *g = MakeGrid(1, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS | rpGEOMETRYPRELIT, material);
    RpAtomic *a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    RwFrame *f = RwFrameCreate();
    const RwVector3 at{1.0f, 0.0f, 0.5f}; // straddles the split
    RwFrameTranslate(f, &at, rwCOMBINEREPLACE);
    RpAtomicSetFrame(a, f);
    RpWorldAddAtomic(world, a);
    // With radius 3 this light reaches the sectors on both sides of x = 1, and the atomic lies in
    // both, so a search by sector could meet it twice.
    AddLight(rpLIGHTPOINT, RwVector3{1.0f, 1.0f, 0.5f}, 3.0f);
    AddLight(rpLIGHTAMBIENT, RwVector3{0, 0, 0}, 0);
    RpLight *sectorsOnly = AddLight(rpLIGHTPOINT, RwVector3{1.0f, 1.0f, 0.5f}, 3.0f);
    // Replacing the whole flag word drops the bit for lighting atomics, so this light must not be
    // listed although it stands where the first one does. That leaves two: the point light and the
    // ambient one.
    sectorsOnly->object.object.flags = rpLIGHTLIGHTWORLD;
    Run(a);
    ASSERT_EQ(gPackets.size(), 1u);
    EXPECT_EQ(gPackets[0].lights.size(), 2u);
    EXPECT_EQ(gPackets[0].state.flags & 0xFF, g->object.flags);
    EXPECT_EQ(RxMeshStateGetDataObject(&gPackets[0].state), a);

    // The same atomic and lights again, but the geometry lacks rpGEOMETRYLIGHT, so the list must
    // come out empty.
    RpGeometry *unlit = MakeGrid(1, rpGEOMETRYNORMALS, material);
    RpAtomicSetGeometry(a, unlit, 0);
    gPackets.clear();
    Run(a);
    ASSERT_EQ(gPackets.size(), 1u);
    EXPECT_TRUE(gPackets[0].lights.empty());
    RpWorldRemoveAtomic(world, a);
    RpAtomicDestroy(a);
    RwFrameDestroy(f);
    RpGeometryDestroy(g);
    RpGeometryDestroy(unlit);
}

TEST_F(GenericNodes, LockWordsRewriteWhatTheyName)
{
    RpGeometry *g = MakeGrid(1, rpGEOMETRYNORMALS | rpGEOMETRYPRELIT, material);
    RpAtomic *a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    Run(a);
    ASSERT_EQ(gPackets.size(), 1u);
    EXPECT_EQ(gPackets[0].vertices[0].color, 0xFF0000C8u);
    g->preLitLum[0] = RwRGBA{1, 2, 3, 4};
    g->morphTarget[0].verts[0].z = 7.0f;
    // The lock word is set by hand, without RpGeometryLock, to choose exactly what the next run
    // refreshes. Both the colour and the position were changed above, but only the position is
    // named.
    g->lockedSinceLastInst = rpGEOMETRYLOCKVERTICES | rpGEOMETRYLOCKNORMALS;
    Run(a);
    EXPECT_EQ(gPackets[1].vertices[0].objVertex.z, 7.0f);
    EXPECT_EQ(gPackets[1].vertices[0].color, 0xFF0000C8u); // colours were not named
    g->lockedSinceLastInst = rpGEOMETRYLOCKPRELIGHT;
    Run(a);
    // Colours are packed with alpha on top: red 1, green 2, blue 3, alpha 4 give 0x04010203.
    EXPECT_EQ(gPackets[2].vertices[0].color, 0x04010203u);
    // Instancing clears the word once it has used it, so a later run does not rewrite the same
    // arrays again.
    EXPECT_EQ(g->lockedSinceLastInst, 0);
    RpAtomicDestroy(a);
    RpGeometryDestroy(g);
}

TEST_F(GenericNodes, StripsBecomeTrianglesWithoutTheirDegenerateOnes)
{
    RpGeometry *g = RpGeometryCreate(8, 0, 0);
    // One below opaque is enough to make the packet ask for vertex alpha, which the render flags
    // show further down.
    material->color.alpha = 254;
    // Four strip indices make two triangles. The first, (5, 5, 6), repeats a corner and is
    // dropped; the second uses vertices 5 to 7, so only three of the geometry's eight vertices are
    // instanced.
    RxVertexIndex strip[4] = {5, 5, 6, 7};
    // The mesh entry has to follow its header directly in one allocation, and that comes from
    // RwMalloc because the engine frees it along with the geometry's meshes.
    struct {
        RpMeshHeader h;
        RpMeshEntry m;
    } *block = (decltype(block))RwMalloc(sizeof *block);
    *block = {{rpMESHHEADERTRISTRIP, 1, 77, 4, 0}, {strip, 4, material}};
    g->mesh = &block->h;
    RpAtomic *a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    Run(a);
    ASSERT_EQ(gPackets.size(), 1u);
    // Triangle 1 of the strip, (6, 5, 7) as odd triangles turn, less the first vertex.
    EXPECT_EQ(gPackets[0].indices, (std::vector<RxVertexIndex>{1, 0, 2}));
    EXPECT_EQ(gPackets[0].vertices.size(), 3u);
    EXPECT_EQ(gPackets[0].render.flags & rxRENDERSTATEFLAG_VERTEXALPHA, rxRENDERSTATEFLAG_VERTEXALPHA);
    RpAtomicDestroy(a);
    RpGeometryLock(g, rpGEOMETRYLOCKPOLYGONS); // the header is freed with the block
    RpGeometryDestroy(g);
}

}  // namespace

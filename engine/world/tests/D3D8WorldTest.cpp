// The Direct3D 8 side of the world library on the recording back end: the
// shared vertex-buffer pools, the hardware light table, the all-in-one nodes
// and the native-data stream.
#include <cmath>

#include "RwD3D8.h"
#include "RwD3D8RenderState.h"
#include "ViewCamera.h"
#include "WorldFixture.h"
#include "d3d8/D3D8Backend.h"

namespace {

using namespace wt;

// Vertex size is the sum of the parts: position 12, normal 12, colour 4 and one texture coordinate
// pair 8 make 36 bytes.
constexpr RwUInt32 kFormat36 = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Position 12 and one texture coordinate pair 8 make 20 bytes.
constexpr RwUInt32 kFormat20 = D3DFVF_XYZ | D3DFVF_TEX1;

// Runs a whole engine, camera and lit world on the back end that logs device calls, so the tests
// can check what reached the device as well as what the library returns. Atomics and lights made
// through the helpers belong to the fixture and are released in TearDown.
class D3D8World : public ::testing::Test, protected ViewCamera {
protected:
    void SetUp() override
    {
        // Chosen before the engine starts, so that the device is opened on the recording back end.
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        ASSERT_TRUE(StartWorldEngine(RwD3D8GetDevice));
        CreateCamera(320, 240);
        // The camera is moved back 20 units, so an object placed at the origin lies about 20 ahead
        // and well inside the far plane at 100.
        const RwVector3 back{0, 0, -20};
        RwFrameTranslate(frame, &back, rwCOMBINEREPLACE);
        RwCameraSetFarClipPlane(camera, 100.0f);
        const RwBBox box{{50, 50, 50}, {-50, -50, -50}};
        world = RpWorldCreate(&box);
        RpWorldSetFlags(world, rpWORLDLIGHT);
        RpWorldAddCamera(world, camera);
        material = RpMaterialCreate();
        TakeError();
    }
    // Takes things down in reverse: atomics and lights leave the world before they are destroyed,
    // their frames go after them, and the world goes once it is empty. The engine must stop before
    // the back end is switched back for other tests.
    void TearDown() override
    {
        for (auto [atomic, frame] : atomics) {
            RpWorldRemoveAtomic(world, atomic);
            RpAtomicDestroy(atomic);
            RwFrameDestroy(frame);
        }
        for (RpLight *l : lights) {
            RpWorldRemoveLight(world, l);
            RwFrame *f = RpLightGetFrame(l);
            RpLightDestroy(l);
            // Ambient lights were given no frame, so there may be nothing to destroy.
            if (f) RwFrameDestroy(f);
        }
        RpMaterialDestroy(material);
        RpWorldRemoveCamera(world, camera);
        RpWorldDestroy(world);
        DestroyCamera();
        StopWorldEngine();
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    // Puts a geometry into the world on an atomic with its own frame. The atomic holds a reference
    // to the geometry, so a test may destroy its own right afterwards and still read the geometry
    // until TearDown.
    RpAtomic *Place(RpGeometry *g, const RwMatrix *matrix = nullptr)
    {
        RpAtomic *a = RpAtomicCreate();
        RpAtomicSetGeometry(a, g, 0);
        RwFrame *f = RwFrameCreate();
        if (matrix != nullptr) RwFrameTransform(f, matrix, rwCOMBINEREPLACE);
        RpAtomicSetFrame(a, f);
        RpWorldAddAtomic(world, a);
        atomics.emplace_back(a, f);
        return a;
    }
    // A light shines along the at vector of its frame. Ambient lights have no direction and get no
    // frame.
    RpLight *AddLight(RpLightType type, const RwVector3 &at = {0, 0, 1})
    {
        RpLight *l = RpLightCreate(type);
        if (type != rpLIGHTAMBIENT) {
            RwFrame *f = RwFrameCreate();
            f->modelling.at = at;
            // Only at was overwritten, and the value passed need be neither of unit length nor at
            // right angles to the other axes, so the matrix flags are worked out again. Marking
            // the frame dirty then lets the next synchronisation pick up the change.
            RwMatrixUpdateFlags(&f->modelling, 0.001f);
            RwFrameMarkDirty(f);
            RwObjectSetFrame(&l->object, f);
        }
        RpWorldAddLight(world, l);
        lights.push_back(l);
        return l;
    }
    // Draws atomics inside a camera update; answers the draw calls made.
    size_t Draw(std::initializer_list<RpAtomic *> list)
    {
        // Emptied first, so the counts a test reads after Draw cover this one update only.
        d3d8rec::clearCalls();
        EXPECT_EQ(RwCameraBeginUpdate(camera), camera);
        for (RpAtomic *a : list) EXPECT_EQ(a->renderCallBack(a), a);
        RwCameraEndUpdate(camera);
        return d3d8rec::count("DrawIndexedPrimitive");
    }
    // The entry is the geometry's own for plain geometry and the atomic's for morphing geometry,
    // so the caller passes the right one.
    static RpD3D8MeshInstance *Meshes(RwResEntry *entry)
    {
        return RpD3D8InstanceDataGetMeshes((RpD3D8InstanceData *)RwResEntryGetData(entry));
    }
    template <class T> static T *Locked(RpD3D8MeshInstance &m)
    {
        BYTE *p = nullptr;
        // Meshes share pool buffers, so a mesh starts at some vertex inside one. Its base index is
        // counted in vertices and becomes a byte offset when multiplied by the stride.
        m.vertexBuffer->Lock(m.baseIndex * m.stride, m.numVertices * m.stride, &p, D3DLOCK_READONLY);
        m.vertexBuffer->Unlock();
        return (T *)(void *)p;
    }
    RpWorld *world = nullptr;
    RpMaterial *material = nullptr;
    std::vector<std::pair<RpAtomic *, RwFrame *>> atomics;
    std::vector<RpLight *> lights;
};

// A request too large for a shared buffer gets one of exactly its own size, while a small one
// opens a shared buffer of 131040 bytes, which is 3640 whole vertices of 36 bytes. Later requests
// are cut from what remains there.
TEST_F(D3D8World, PoolsHandOutSpaceInLargeManagedBuffers)
{
    EXPECT_EQ(RpD3D8VertexSize(kFormat36), 36u);
    IDirect3DVertexBuffer8 *big = nullptr, *small = nullptr, *rest = nullptr;
    RwUInt32 first = 99;
    ASSERT_TRUE(RpD3D8VertexBufferPoolAllocate(kFormat36, 200000, &big, &first));
    std::vector<uint64_t> args = d3d8rec::callsOf("CreateVertexBuffer").back().args;
    // Keeps length, usage, format and pool, and drops the remaining argument, which is where the
    // new buffer's address is stored.
    args.resize(4);
    EXPECT_EQ(args, (std::vector<uint64_t>{200000, D3DUSAGE_WRITEONLY, kFormat36, D3DPOOL_MANAGED}));
    EXPECT_EQ(first, 0u);
    ASSERT_TRUE(RpD3D8VertexBufferPoolAllocate(kFormat36, 36, &small, &first));
    EXPECT_EQ(d3d8rec::callsOf("CreateVertexBuffer").back().args[0], 131040u);
    d3d8rec::clearCalls();
    // What is left of that buffer is 131004 bytes, taken without a new buffer.
    ASSERT_TRUE(RpD3D8VertexBufferPoolAllocate(kFormat36, 131004, &rest, &first));
    EXPECT_EQ(rest, small);
    // The position is counted in vertices: the 36 bytes taken before are one vertex.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(d3d8rec::count("CreateVertexBuffer"), 0u);

    // The buffers so far are used up, as 36 + 131004 = 131040, so even one more vertex needs a new
    // buffer and runs into the failure.
    d3d8rec::failNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(RpD3D8VertexBufferPoolAllocate(kFormat36, 36, &rest, &first));
}

TEST_F(D3D8World, FreedNeighboursMergeInEitherOrder)
{
    for (bool reverse : {false, true}) {
        // Each pass starts from empty pools, so that the first block again lies at vertex 0.
        RpD3D8VertexBufferPoolsReset();
        IDirect3DVertexBuffer8 *a, *b, *c, *merged;
        RwUInt32 fa, fb, fc, fm;
        ASSERT_TRUE(RpD3D8VertexBufferPoolAllocate(kFormat20, 200, &a, &fa));
        ASSERT_TRUE(RpD3D8VertexBufferPoolAllocate(kFormat20, 200, &b, &fb));
        ASSERT_TRUE(RpD3D8VertexBufferPoolAllocate(kFormat20, 200, &c, &fc));
        // 200 bytes are ten vertices of 20, so the blocks start at 0, 10 and 20 and the first two
        // are neighbours.
        EXPECT_EQ(fc, 20u);
        RpD3D8VertexBufferPoolFree(kFormat20, 200, reverse ? b : a, reverse ? fb : fa);
        RpD3D8VertexBufferPoolFree(kFormat20, 200, reverse ? a : b, reverse ? fa : fb);
        // Only one block covering both ranges can hold 400 bytes below the third.
        ASSERT_TRUE(RpD3D8VertexBufferPoolAllocate(kFormat20, 400, &merged, &fm));
        // The pointer alone would not prove the merge, because space behind the third block is in
        // the same buffer; the position 0 does.
        EXPECT_EQ(merged, a);
        EXPECT_EQ(fm, 0u) << reverse;
    }
}

// Nine lights are offered and eight are kept; the ninth is dropped without turning the result into
// a failure. The second half fills the table again from a count of 0 with a local light.
TEST_F(D3D8World, TheLightTableKeepsEightRecordsAndReusesDeviceSlots)
{
    for (int i = 0; i < 9; ++i) AddLight(rpLIGHTDIRECTIONAL);
    // No camera update runs in this test, so the frames are synchronised and the current world is
    // set by hand.
    RwFrameSyncDirty();
    RWSRCGLOBAL(curWorld) = world;
    RwInt32 count = 0;
    EXPECT_TRUE(RpD3D8LightTableAddWorldLights(&count, rpLIGHTLIGHTATOMICS));
    EXPECT_EQ(count, 8);
    RwUInt32 ambient = 0;
    RwD3D8GetRenderState(D3DRS_AMBIENT, &ambient);
    // White is expected although no ambient light was added.
    EXPECT_EQ(ambient, 0xFFFFFFFFu);

    RpLight *spot = AddLight(rpLIGHTSPOT);
    // The light stores the negated cosine of its half angle: for 100 degrees the cosine is about
    // -0.174, so the field is about 0.174.
    spot->minusCosAngle = -std::cos(100.0f * 0.01745329f);
    RpLightSetRadius(spot, 2.0f);
    RwFrameSyncDirty();
    count = 0;
    EXPECT_TRUE(RpD3D8LightTableAddLocalLight(spot, &count));
    const D3DLIGHT8 &r = *RpD3D8LightTableGetRecord(0);
    EXPECT_EQ(r.Type, D3DLIGHT_SPOT);
    // Phi is the full cone, twice the half angle of 100 degrees. Theta, the inner cone, is kept
    // just 0.001 smaller.
    EXPECT_NEAR(r.Phi, 200.0f * 0.01745329f, 1e-4f);
    EXPECT_NEAR(r.Theta, r.Phi - 0.001f, 1e-6f);
    EXPECT_EQ(r.Range, 10.0f);
    EXPECT_EQ(r.Attenuation2, 1.0f);
    EXPECT_FALSE(RpD3D8LightTableAddLocalLight(lights[0], &count)); // a directional light is no local one
    // The refused light leaves the count as it was after the spot light.
    EXPECT_EQ(count, 1);
    RWSRCGLOBAL(curWorld) = nullptr;
}

// Both atomics share geometry and lights, so the second draw finds the device already lit as
// needed. The first sends three lights and not four, because the ambient one takes no device
// light.
TEST_F(D3D8World, ObjectsLitAsThePreviousOneSendNoLightAgain)
{
    // The directions differ in y by a third, so the three lights are not duplicates of each other.
    for (int i = 0; i < 3; ++i) AddLight(rpLIGHTDIRECTIONAL, RwVector3{0, (RwReal)i / 3, 1});
    AddLight(rpLIGHTAMBIENT);
    RpGeometry *g = MakeGrid(1, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS, material);
    RpAtomic *one = Place(g), *two = Place(g);
    RpGeometryDestroy(g);
    EXPECT_EQ(Draw({one}), 1u);
    EXPECT_EQ(d3d8rec::count("SetLight"), 3u);
    EXPECT_EQ(d3d8rec::count("LightEnable"), 3u);
    EXPECT_EQ(Draw({two}), 1u);
    EXPECT_EQ(d3d8rec::count("SetLight"), 0u);
    EXPECT_EQ(d3d8rec::count("LightEnable"), 0u);
}

// Four vertices but no triangles: the callback still returns its atomic, which Draw checks, and no
// instance data is built.
TEST_F(D3D8World, AnEmptyMeshHeaderDrawsNothingAndSucceeds)
{
    RpGeometry *g = RpGeometryCreate(4, 0, 0);
    RpGeometryUnlock(g);
    RpAtomic *a = Place(g);
    RpGeometryDestroy(g);
    EXPECT_EQ(Draw({a}), 0u);
    EXPECT_EQ(g->repEntry, nullptr);
}

// The triangles use vertices 10 to 20 out of 21. The mesh stores only those eleven and subtracts
// 10 from its indices, so they run from 0 to 10.
TEST_F(D3D8World, MeshesAreRebasedToTheirSmallestIndex)
{
    RpGeometry *g = RpGeometryCreate(21, 3, 0);
    const RwUInt16 tris[3][3] = {{10, 15, 20}, {11, 12, 13}, {14, 16, 17}};
    for (int t = 0; t < 3; ++t) {
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], tris[t][0], tris[t][1], tris[t][2]);
        RpGeometryTriangleSetMaterial(g, &g->triangles[t], material);
    }
    // Each vertex carries its own number in x, so a value read from the buffer tells which vertex
    // it came from.
    for (int i = 0; i < 21; ++i) g->morphTarget[0].verts[i] = RwVector3{(RwReal)i, 0, 0};
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    // Unlocking builds the meshes from the triangles, so indices and materials have to be set
    // before it.
    RpGeometryUnlock(g);
    RpAtomic *a = Place(g);
    RpGeometryDestroy(g);
    EXPECT_EQ(Draw({a}), 1u);
    ASSERT_NE(g->repEntry, nullptr);
    RpD3D8MeshInstance &m = Meshes(g->repEntry)[0];
    EXPECT_EQ(m.minVert, 10u);
    EXPECT_EQ(m.numVertices, 11u);
    BYTE *p = nullptr;
    // Nine indices of two bytes each.
    m.indexBuffer->Lock(0, 18, &p, D3DLOCK_READONLY);
    const auto *indices = (const RwUInt16 *)(void *)p;
    RwUInt16 lo = 0xFFFF, hi = 0;
    for (int i = 0; i < 9; ++i) lo = std::min(lo, indices[i]), hi = std::max(hi, indices[i]);
    m.indexBuffer->Unlock();
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(Locked<RwReal>(m)[0], 10.0f); // the first vertex in the buffer is vertex 10
}

TEST_F(D3D8World, AMorphStateOutOfRangeDrawsTheFirstTarget)
{
    RpGeometry *g = MakeGrid(1, 0, material);
    RpGeometryAddMorphTarget(g);
    // The second target is a copy of the first raised to z = 5, so one z value shows which target
    // was drawn.
    for (RwInt32 i = 0; i < g->numVertices; ++i) {
        g->morphTarget[1].verts[i] = g->morphTarget[0].verts[i];
        g->morphTarget[1].verts[i].z = 5.0f;
    }
    RpAtomic *a = Place(g);
    RpGeometryDestroy(g);
    // With two targets, 0 and 1 are the valid numbers; 3 must fall back to target 0, whose vertex
    // 2 has z = 0.
    a->interpolator.startMorphTarget = 3;
    a->interpolator.endMorphTarget = 1;
    EXPECT_EQ(Draw({a}), 1u);
    ASSERT_NE(a->repEntry, nullptr); // morphing data is the atomic's own
    RpD3D8MeshInstance &m = Meshes(a->repEntry)[0];
    EXPECT_EQ(m.managed, 0u);
    EXPECT_EQ(Locked<RwVector3>(m)[2].z, 0.0f);
    a->interpolator.startMorphTarget = 1;
    // Without this flag the atomic would have no sign that its instanced vertices are out of date.
    a->interpolator.flags |= rpINTERPOLATORDIRTYINSTANCE;
    Draw({a});
    // The meshes are fetched again through the atomic, since the draw may have rebuilt its data.
    EXPECT_EQ(Locked<RwVector3>(Meshes(a->repEntry)[0])[2].z, 5.0f);
}

// The limit applies to the squared length of a matrix axis: 0.91 and 1.09 are within 0.1 of 1 and
// need no work, while 1.2 switches the device's normalising on.
TEST_F(D3D8World, NormalsAreRenormalisedOnlyBeyondATenthOfUnitLength)
{
    AddLight(rpLIGHTAMBIENT);
    RpGeometry *g = MakeGrid(1, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS, material);
    const struct {
        RwReal squared;
        RwUInt32 normalise;
    } cases[] = {{0.91f, 0}, {1.09f, 0}, {1.2f, 1}};
    for (const auto &c : cases) {
        RwMatrix m;
        RwMatrixSetIdentity(&m);
        // The root is used as the scale so that the squared length of the x axis comes out as the
        // value in the case.
        const RwVector3 s{std::sqrt(c.squared), 1, 1};
        RwMatrixScale(&m, &s, rwCOMBINEREPLACE);
        RpAtomic *a = Place(g, &m);
        Draw({a});
        // A value no state takes, so a read that stored nothing would fail the comparison.
        RwUInt32 normalise = 99;
        RwD3D8GetRenderState(D3DRS_NORMALIZENORMALS, &normalise);
        EXPECT_EQ(normalise, c.normalise) << c.squared;
    }
    RpGeometryDestroy(g);
}

TEST_F(D3D8World, ObjectsWhollyNearerThanTheLinearFogStartAreDrawnWithoutFog)
{
    // The grid lies about 20 ahead of the camera, within a unit.
    RpGeometry *g = MakeGrid(1, rpGEOMETRYPRELIT, material);
    RpAtomic *a = Place(g);
    RpGeometryDestroy(g);
    const struct {
        RwReal fogPlane;
        RwInt32 type; // 1 linear, 2 exponential
        uint64_t fogged;
    } cases[] = {{50, 1, 0}, {20, 1, 1}, {10, 1, 1}, {50, 2, 1}};
    // A linear start at 50 is beyond the whole grid, so fog is left off. At 20 the start falls
    // within the grid's depth and at 10 in front of it, so fog stays on. Exponential fog has no
    // start distance and keeps it on even at 50.
    for (const auto &c : cases) {
        camera->fogPlane = c.fogPlane;
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        RwRenderStateSet(rwRENDERSTATEFOGTYPE, (void *)(uintptr_t)c.type);
        RwRenderStateSet(rwRENDERSTATEFOGENABLE, (void *)1);
        a->renderCallBack(a);
        // Switched off again so that each pass begins from the same state.
        RwRenderStateSet(rwRENDERSTATEFOGENABLE, (void *)0);
        RwCameraEndUpdate(camera);
        // The fog switch as the device saw it at the last draw (the log holds
        // every call since the engine started).
        uint64_t fog = 99, atDraw = 99;
        // Replays the log, carrying the last fog value forward and copying it at each draw. The
        // last draw wins, and a value sent in an earlier pass still counts if it was not sent
        // again.
        for (const D3D8Call &call : d3d8rec::calls()) {
            if (call.method == "SetRenderState" && call.args[0] == D3DRS_FOGENABLE) fog = call.args[1];
            if (call.method == "DrawIndexedPrimitive") atDraw = fog;
        }
        EXPECT_EQ(atDraw, c.fogged) << c.fogPlane << " " << c.type;
    }
}

TEST_F(D3D8World, MaterialColourModulatesPreLightColoursAndSetsVertexAlpha)
{
    RpGeometry *g = MakeGrid(1, rpGEOMETRYPRELIT | rpGEOMETRYMODULATEMATERIALCOLOR, material);
    RpAtomic *a = Place(g);
    RpGeometryDestroy(g);
    Draw({a});
    RwInt32 alpha = 99;
    RwCameraBeginUpdate(camera);
    RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &alpha);
    RwCameraEndUpdate(camera);
    EXPECT_EQ(alpha, 0); // opaque material, opaque colours
    // The colour is stored as alpha, red, green, blue, so this is opaque with blue 200. The
    // position fills the first three 4-byte words and the colour is word 3.
    EXPECT_EQ(Locked<RwUInt32>(Meshes(g->repEntry)[0])[3], 0xFF0000C8u); // stride 16: the colour of vertex 0

    material->color = RwRGBA{255, 255, 255, 128};
    // Marks the colours as changed, so the next draw writes them again with the new material. Its
    // alpha of 128 times an opaque 255 gives 0x80 in the top byte.
    RpGeometryLock(g, rpGEOMETRYLOCKPRELIGHT);
    Draw({a});
    RpD3D8MeshInstance &m = Meshes(g->repEntry)[0];
    EXPECT_EQ(Locked<RwUInt32>(m)[3], 0x800000C8u);
    EXPECT_EQ(m.vertexAlpha, 1u);
    RwCameraBeginUpdate(camera);
    RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &alpha);
    RwCameraEndUpdate(camera);
    EXPECT_EQ(alpha, 1);

    // A re-instance that leaves the colours alone keeps the flag.
    RpGeometryLock(g, rpGEOMETRYLOCKVERTICES);
    Draw({a});
    EXPECT_EQ(Meshes(g->repEntry)[0].vertexAlpha, 1u);
}

// An opaque mesh turns vertex alpha off, and with it blending, only where the
// blend in force would draw it unchanged: an added or multiplied one stays.
TEST_F(D3D8World, AnOpaqueMeshKeepsABlendThatIsNotBySourceAlpha)
{
    // With source alpha 1, source alpha over inverse source alpha gives 1 * source + 0 * target,
    // the same as one over zero, so blending can go off. One over one adds the target and zero
    // over source colour multiplies it, so turning those off would change the picture.
    RpGeometry *g = MakeGrid(1, rpGEOMETRYPRELIT, material);
    RpAtomic *a = Place(g);
    RpGeometryDestroy(g);
    const struct {
        RwUInt32 source, destination;
        RwInt32 vertexAlpha; // set before the draw
        DWORD blended;       // at the draw
    } cases[] = {
        {rwBLENDONE, rwBLENDONE, 1, 1},
        {rwBLENDZERO, rwBLENDSRCCOLOR, 1, 1},
        {rwBLENDSRCALPHA, rwBLENDONE, 1, 1},
        {rwBLENDSRCALPHA, rwBLENDINVSRCALPHA, 1, 0},
        {rwBLENDONE, rwBLENDZERO, 1, 0},
        {rwBLENDONE, rwBLENDONE, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << "/" << c.destination << " vertex alpha " << c.vertexAlpha);
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void *)(uintptr_t)c.vertexAlpha);
        RwRenderStateSet(rwRENDERSTATESRCBLEND, (void *)(uintptr_t)c.source);
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, (void *)(uintptr_t)c.destination);
        a->renderCallBack(a);
        DWORD blended = 99, source = 99, destination = 99;
        RwD3D8GetRenderState(D3DRS_ALPHABLENDENABLE, &blended);
        RwD3D8GetRenderState(D3DRS_SRCBLEND, &source);
        RwD3D8GetRenderState(D3DRS_DESTBLEND, &destination);
        RwCameraEndUpdate(camera);
        EXPECT_EQ(blended, c.blended);
        // The factors have no effect while blending is off, so they are compared only when it is
        // on.
        if (c.blended) {
            EXPECT_EQ(source, c.source);
            EXPECT_EQ(destination, c.destination);
        }
    }
}

// Instances a geometry into native form, writes it, reads it back and draws the copy. The first
// geometry serves as the reference, and writing the copy must give the same bytes.
TEST_F(D3D8World, NativeDataStoresInstancedGeometryAndDrawsItBack)
{
    RpGeometry *g = MakeGrid(2, rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED, material);
    RpAtomic *a = Place(g);
    RpGeometryDestroy(g);
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    ASSERT_TRUE(RpGeometryInstance(g, a, TRUE));
    RwCameraEndUpdate(camera);
    EXPECT_EQ(g->nativeFlags, (RwUInt32)rpGEOMETRYNATIVE);
    // The vertices now live only in the instanced data, so the geometry's own count is 0.
    EXPECT_EQ(g->numVertices, 0);
    const Bytes bytes = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    // The 12 bytes are the chunk header, which the size function does not include.
    EXPECT_EQ(bytes.size(), 12 + RpGeometryStreamGetSize(g));

    Reader r(bytes, rwID_GEOMETRY);
    RpGeometry *read = RpGeometryReadFromStream(*r);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->nativeFlags, (RwUInt32)rpGEOMETRYNATIVE);
    EXPECT_EQ(Written([&](RwStream *s) { RpGeometryStreamWrite(read, s); }), bytes);
    RpAtomic *b = Place(read);
    RpGeometryDestroy(read);
    EXPECT_EQ(Draw({b}), 1u);

    // A record whose stride does not fit its format is refused.
    Bytes bad = bytes;
    const size_t native = FindHeader(bad, rwID_NATIVEDATAPLUGIN);
    // Must be fatal, because the next line writes at an offset from this position.
    ASSERT_NE(native, SIZE_MAX);
    // A stride of 7 cannot hold even the 12 bytes of a position, so the whole geometry has to be
    // rejected on reading.
    Set32(bad, native + 12 + 12 + 8 + 4 + 4, 7);
    Reader rb(bad, rwID_GEOMETRY);
    EXPECT_EQ(RpGeometryReadFromStream(*rb), nullptr);
}

}  // namespace

// Immediate mode 3D through the generic pipelines, on a device that records
// what it is asked to draw.
#include <vector>

#include "EngineFixture.h"

namespace {

// One draw call as the device got it. The arrays are copied, so they can be checked after the
// pipeline has moved on to other data.
struct Draw {
    RwInt32 primType;
    std::vector<RwImm2DVertex> vertices;
    std::vector<RwUInt16> indices; // empty for an unindexed draw
};

// The null device with its two 2D drawing entries replaced by recorders. Everything is static
// because the device table holds plain function pointers, which carry no object.
struct RecordingDevice {
    static std::vector<Draw> draws;
    static RwDevice device;
    static RwBool Primitive(RwInt32 type, RwImm2DVertex *v, RwInt32 n)
    {
        draws.push_back({type, std::vector<RwImm2DVertex>(v, v + n), {}});
        return TRUE;
    }
    static RwBool Indexed(RwInt32 type, RwImm2DVertex *v, RwInt32 n, RwUInt16 *i, RwInt32 ni)
    {
        draws.push_back({type, std::vector<RwImm2DVertex>(v, v + n), std::vector<RwUInt16>(i, i + ni)});
        return TRUE;
    }
    static RwBool System(RwInt32 request, void *out, void *inOut, RwInt32 in)
    {
        // Registration is answered here so that the engine receives the table with the recorders
        // in it; other requests keep the null device's behaviour.
        if (request != rwDEVICESYSTEMREGISTER) return RwNullSystem(request, out, inOut, in);
        *(RwDevice *)out = device;
        return TRUE;
    }
    static RwDevice *Get()
    {
        // Starts from a fresh copy of the null device's table; the overrides must come after it or
        // the copy would wipe them out.
        device = *RwNullGetDevice();
        device.system = System;
        device.im2DRenderPrimitive = Primitive;
        device.im2DRenderIndexedPrimitive = Indexed;
        return &device;
    }
};
std::vector<Draw> RecordingDevice::draws;
RwDevice RecordingDevice::device;

constexpr RwInt32 kWidth = 640, kHeight = 480;

class Im3DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to precede StartEngine, which opens the engine on whatever device this function
        // returns.
        RwEngineSetDeviceGetFunction(RecordingDevice::Get);
        ASSERT_TRUE(StartEngine());
        raster = RwRasterCreate(kWidth, kHeight, 32, rwRASTERTYPECAMERA);
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        ASSERT_TRUE(raster && camera && frame);
        camera->frameBuffer = raster;
        RwCameraSetFarClipPlane(camera, 100);
        RwCameraSetNearClipPlane(camera, 1);
        RwObjectSetFrame(&camera->object, frame);
        // The update stays open for the whole test, since the transform works with the current
        // camera; TearDown ends it.
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        // The list is static and outlives each fixture, so draws from an earlier test must be
        // dropped.
        RecordingDevice::draws.clear();
    }
    void TearDown() override
    {
        // Closes a batch the test left open. With none open it merely returns false, which is
        // ignored here.
        RwImm3DEnd();
        RwCameraEndUpdate(camera);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
        RwRasterDestroy(raster);
        ResetEngine();
    }
    // A point at depth z whose screen position is (sx, sy) pixels.
    static RwImm3DVertex At(RwReal sx, RwReal sy, RwReal z, RwUInt32 colour = 0xFF204060u)
    {
        // The default camera looks along +z with screen x falling along +x.
        RwReal x = (0.5f - sx / kWidth) * 2 * z, y = (0.5f - sy / kHeight) * 2 * z;
        // At(100, 100, 10) gives x = (0.5 - 100 / 640) * 20 = 6.875 and y = (0.5 - 100 / 480) *
        // 20, about 5.83.
        return RwImm3DVertex{{x, y, z}, {0, 0, 0}, colour, 0, 0};
    }
    RwRaster *raster = nullptr;
    RwCamera *camera = nullptr;
    RwFrame *frame = nullptr;
};

TEST_F(Im3DTest, IndexedTriangleReachesTheDeviceInScreenSpace)
{
    RwImm3DVertex v[3] = {At(100, 100, 10, 0xFFFF0000u), At(300, 100, 10), At(100, 300, 20)};
    ASSERT_EQ(RwImm3DTransform(v, 3, nullptr, rwIM3D_ALLOPAQUE), v);
    // On screen, 0, 1, 2 runs right and then down to the left, which is clockwise and faces away;
    // swapping the last two turns it counter-clockwise, towards the camera.
    RxVertexIndex away[3] = {0, 1, 2}, facing[3] = {0, 2, 1};
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, away, 3)); // culled: nothing drawn
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, facing, 3));
    ASSERT_EQ(RecordingDevice::draws.size(), 1u);
    const Draw &d = RecordingDevice::draws[0];
    EXPECT_EQ(d.primType, rwPRIMTYPETRILIST);
    // Culling works on indices: the vertices keep their order and all three are sent.
    EXPECT_EQ(d.indices, (std::vector<RwUInt16>{0, 2, 1}));
    ASSERT_EQ(d.vertices.size(), 3u);
    EXPECT_NEAR(d.vertices[0].x, 100, 1e-3);
    EXPECT_NEAR(d.vertices[0].y, 100, 1e-3);
    EXPECT_NEAR(d.vertices[2].x, 100, 1e-3);
    EXPECT_NEAR(d.vertices[2].y, 300, 1e-3);
    EXPECT_NEAR(d.vertices[2].recipZ, 1.0f / 20, 1e-6);
    // Device depth is linear in 1/z, not in z: the camera's scale and shift are applied to 1/10.
    EXPECT_NEAR(d.vertices[0].z, (1.0f / 10) * camera->zScale + camera->zShift, 1e-6);
    EXPECT_EQ(d.vertices[0].emissiveColor, 0xFFFF0000u);
}

TEST_F(Im3DTest, TriangleThroughTheNearPlaneIsCulledInCameraSpaceAndClipped)
{
    // Wound to face the camera with its third vertex behind the eye (the
    // camera-space test judges it: the screen-space winding means nothing here).
    RwImm3DVertex v[3] = {At(100, 300, 10), At(100, 100, 10), At(300, 100, 10)};
    // Only the depth changes; x and y stay as computed for depth 10. A perspective divide by -5
    // would mirror the point, which is why its screen position cannot be used for the winding.
    v[2].objVertex.z = -5;
    ASSERT_NE(RwImm3DTransform(v, 3, nullptr, 0), nullptr);
    ASSERT_TRUE(RwImm3DRenderPrimitive(rwPRIMTYPETRILIST));
    ASSERT_EQ(RecordingDevice::draws.size(), 1u);
    const Draw &d = RecordingDevice::draws[0];
    EXPECT_GT(d.vertices.size(), 3u); // vertices made on the clipping planes
    // A clipped polygon of n corners makes n - 2 triangles, so six indices mean at least four
    // corners.
    EXPECT_GE(d.indices.size(), 6u);  // the clipped polygon as a fan
    EXPECT_EQ(d.indices.size() % 3, 0u);
    for (RwUInt16 i : d.indices) {
        // An ASSERT, because the lines below index the vertices with i.
        ASSERT_LT(i, d.vertices.size());
        EXPECT_GE(d.vertices[i].x, -1e-3f);
        EXPECT_LE(d.vertices[i].x, kWidth + 1e-3f);
        EXPECT_GE(d.vertices[i].y, -1e-3f);
        EXPECT_LE(d.vertices[i].y, kHeight + 1e-3f);
        EXPECT_GE(d.vertices[i].z, 0.0f);
        EXPECT_LE(d.vertices[i].z, 1.0f);
    }
    // Wound the other way, it faces away and is culled.
    RxVertexIndex reversed[3] = {0, 2, 1};
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, reversed, 3));
    // Still the one draw from before: the reversed triangle added none.
    EXPECT_EQ(RecordingDevice::draws.size(), 1u);
}

TEST_F(Im3DTest, StripsFansAndPolylinesBecomeLists)
{
    // Laid out so that every triangle of the strip and the fan faces the camera.
    RwImm3DVertex v[14] = {At(100, 100, 10), At(100, 300, 10), At(300, 100, 10), At(300, 300, 10), At(500, 100, 10)};
    // The fan sits at 10 to 13, away from the start of the array, so a conversion that numbered
    // vertices from 0 would show up in the expected indices.
    v[10] = At(100, 100, 10), v[11] = At(100, 300, 10), v[12] = At(300, 300, 10), v[13] = At(300, 100, 10);
    // Slots 5 to 9 are filler in the middle of the screen; they are transformed with the rest, but
    // no case draws them.
    for (int i = 5; i < 10; ++i) v[i] = At(320, 240, 10);
    struct Case {
        RwPrimitiveType type;
        std::vector<RxVertexIndex> indices; // empty: unindexed
        RwUInt32 vertices;
        // The list expected at the device. The strip's second triangle is 2, 1, 3 and not 1, 2, 3,
        // which keeps its winding. The fan repeats its first vertex, 10, in both triangles. A
        // polyline of n points gives n - 1 segments. A line list of five indices loses the odd
        // last one.
        std::vector<RwUInt16> want;
    } cases[] = {
        {rwPRIMTYPETRISTRIP, {}, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {rwPRIMTYPETRIFAN, {10, 11, 12, 13}, 14, {10, 11, 12, 10, 12, 13}},
        {rwPRIMTYPEPOLYLINE, {}, 4, {0, 1, 1, 2, 2, 3}},
        {rwPRIMTYPEPOLYLINE, {10, 11, 12}, 14, {10, 11, 11, 12}},
        {rwPRIMTYPELINELIST, {0, 1, 2, 3, 4}, 14, {0, 1, 2, 3}},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.type);
        RecordingDevice::draws.clear();
        // An unindexed draw takes all vertices of the batch, so the count passed here decides how
        // long the strip or polyline is.
        ASSERT_NE(RwImm3DTransform(v, k.vertices, nullptr, 0), nullptr);
        ASSERT_TRUE(k.indices.empty() ? RwImm3DRenderPrimitive(k.type)
                                      : RwImm3DRenderIndexedPrimitive(k.type, k.indices.data(), (RwInt32)k.indices.size()));
        ASSERT_EQ(RecordingDevice::draws.size(), 1u);
        EXPECT_EQ(RecordingDevice::draws[0].indices, k.want);
    }
    // As a list these four indices become six, more than the caller's array could hold, so the
    // conversion needs storage of its own.
    RxVertexIndex fan[4] = {10, 11, 12, 13};
    ASSERT_NE(RwImm3DTransform(v, 14, nullptr, 0), nullptr);
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRIFAN, fan, 4));
    EXPECT_EQ(fan[2], 12); // the caller's array is never rewritten
}

TEST_F(Im3DTest, CountsBelowAPrimitivesMinimumDrawNothing)
{
    RwImm3DVertex v[3] = {At(100, 100, 10), At(100, 300, 10), At(300, 100, 10)};
    ASSERT_NE(RwImm3DTransform(v, 3, nullptr, 0), nullptr);
    RxVertexIndex one[1] = {0};
    // One index is too few for a line or a triangle; n - 2 would give a strip -1 triangles. The
    // call still counts as a success.
    for (RwPrimitiveType type : {rwPRIMTYPETRISTRIP, rwPRIMTYPETRIFAN, rwPRIMTYPEPOLYLINE, rwPRIMTYPETRILIST})
        EXPECT_TRUE(RwImm3DRenderIndexedPrimitive(type, one, 1));
    // The array has one element only because C++ has no empty arrays; the count passed is 0.
    RxVertexIndex none[1] = {0};
    EXPECT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, none, 0));
    EXPECT_TRUE(RecordingDevice::draws.empty());
}

TEST_F(Im3DTest, BatchLimitsAndErrors)
{
    // 16-bit indices reach vertices 0 to 65535, so 65536 is the largest batch and this is one
    // more.
    std::vector<RwImm3DVertex> many(65537, At(320, 240, 10));
    TakeError();
    EXPECT_EQ(RwImm3DTransform(many.data(), 65537, nullptr, 0), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_TOOMANYVERTICES);
    ASSERT_EQ(RwImm3DTransform(many.data(), 65536, nullptr, 0), many.data());
    EXPECT_EQ(RwImm3DGetTransformState()->numVertices, 65536u); // not truncated to 0
    EXPECT_EQ(RwImm3DGetTransformState()->numTransformed, 65536u);

    // Point lists have no generic pipeline, as the null below shows, so drawing one is an error
    // and not a silent no-op.
    EXPECT_FALSE(RwImm3DRenderPrimitive(rwPRIMTYPEPOINTLIST));
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPRIMTYPE);
    EXPECT_FALSE(RwImm3DRenderPrimitive((RwPrimitiveType)7));
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPRIMTYPE);
    EXPECT_TRUE(RecordingDevice::draws.empty());

    EXPECT_TRUE(RwImm3DEnd());
    // The first call closed the batch, so there is nothing left to end, and drawing a line without
    // a batch reports its own error.
    EXPECT_FALSE(RwImm3DEnd());
    EXPECT_FALSE(RwImm3DRenderLine(0, 1));
    EXPECT_EQ(TakeError().errorCode, E_RW_IM3DNOTACTIVE);

    // Fans have been turned into triangle lists by the time a pipeline runs, so both types share
    // one.
    EXPECT_EQ(RwImm3DGetGenericRenderPipeline(rwPRIMTYPETRIFAN), RwImm3DGetGenericRenderPipeline(rwPRIMTYPETRILIST));
    EXPECT_EQ(RwImm3DGetGenericRenderPipeline(rwPRIMTYPEPOINTLIST), nullptr);
    // Null selects the generic pipeline again, and the setter returns the pipeline now in use.
    EXPECT_EQ(RwImm3DSetRenderPipeline(nullptr, rwPRIMTYPELINELIST), RwImm3DGetGenericRenderPipeline(rwPRIMTYPELINELIST));
    EXPECT_EQ(RwImm3DSetTransformPipeline(nullptr), RwImm3DGetGenericTransformPipeline());
}

TEST_F(Im3DTest, CullingOverwritesAwayFacingTrianglesWithTheLastOne)
{
    // Triangles 0 and 3 face away: 3 replaces 0 and goes too, then 2 takes slot 0.
    RwImm3DVertex v[4] = {At(100, 100, 10), At(100, 300, 10), At(300, 100, 10), At(300, 300, 10)};
    ASSERT_NE(RwImm3DTransform(v, 4, nullptr, 0), nullptr);
    RxVertexIndex tris[12] = {0, 2, 1, 0, 1, 2, 2, 1, 3, 2, 3, 1};
    ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, tris, 12));
    ASSERT_EQ(RecordingDevice::draws.size(), 1u);
    // The count falls from 4 to 3 to 2 while slot 0 is judged three times. A slot has to be tested
    // again after each replacement, or triangle 3 would be drawn although it faces away. The price
    // is that survivors do not keep their order.
    EXPECT_EQ(RecordingDevice::draws[0].indices, (std::vector<RwUInt16>{2, 1, 3, 0, 1, 2}));
}

TEST_F(Im3DTest, BatchesWhollyOutsideOnePlaneAreNotKept)
{
    RwImm3DVertex far[3] = {At(100, 100, 150), At(100, 300, 150), At(300, 100, 150)}; // beyond the far plane
    // The return value is not null although the batch is dropped, so a caller cannot tell from it
    // that nothing will be drawn; the render call that follows succeeds as well.
    ASSERT_NE(RwImm3DTransform(far, 3, nullptr, 0), nullptr);
    EXPECT_EQ(RwImm3DGetTransformState()->objVerts, nullptr); // the transform went out through its second output
    EXPECT_TRUE(RwImm3DRenderPrimitive(rwPRIMTYPETRILIST));
    RwImm3DVertex none[1] = {At(10, 10, 10)};
    ASSERT_NE(RwImm3DTransform(none, 0, nullptr, 0), nullptr); // no vertices: nothing past the transform
    EXPECT_TRUE(RwImm3DRenderPrimitive(rwPRIMTYPETRILIST));
    EXPECT_TRUE(RecordingDevice::draws.empty());
}

}  // namespace

// Transform, light and material caches and the frustum tests, on the recording
// back end.
#include <cstdlib>
#include <cstring>

#include "EngineFixture.h"
#include "RwD3D8.h"
#include "RwD3D8Transform.h"
#include "../d3d8/RwD3D8Driver.h"
#include "d3d8/D3D8Backend.h"

namespace {

// While set, MaybeMalloc returns null, so an engine allocation made through malloc fails. realloc
// and calloc are handed over directly and are not affected.
bool gFailAllocations = false;
void *MaybeMalloc(size_t size) { return gFailAllocations ? nullptr : std::malloc(size); }

class D3D8TransformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording back end is chosen and emptied before the engine opens, so the device is
        // created on it and not on OpenGL.
        ResetEngine();
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwMemoryFunctions memory{MaybeMalloc, std::free, std::realloc, std::calloc};
        RwEngineOpenParams params{nullptr};
        ASSERT_TRUE(RwEngineInit(&memory, 0) && RwEngineOpen(&params) && RwEngineStart());
        // Drops what start-up itself sent to the device, so the counts in the tests begin at zero.
        d3d8rec::clearCalls();
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT would otherwise leave allocations failing for the
        // next one.
        gFailAllocations = false;
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    // Flags stay zero here, so even Translation(0) is not marked as an identity; a test that wants
    // the mark sets it itself.
    static RwMatrix Translation(RwReal x)
    {
        RwMatrix m{};
        m.right = {1, 0, 0};
        m.up = {0, 1, 0};
        m.at = {0, 0, 1};
        m.pos = {x, 0, 0};
        return m;
    }
};

TEST_F(D3D8TransformTest, WorldTransformsReachTheDeviceOnlyWhenTheyChange)
{
    // A null world and a matrix flagged as identity mean the same thing, so these three calls cost
    // one SetTransform together.
    EXPECT_TRUE(RwD3D8SetTransformWorld(nullptr));
    EXPECT_TRUE(RwD3D8SetTransformWorld(nullptr));
    RwMatrix identity = Translation(0);
    identity.flags = rwMATRIXINTERNALIDENTITY;
    EXPECT_TRUE(RwD3D8SetTransformWorld(&identity));
    EXPECT_EQ(d3d8rec::count("SetTransform"), 1u);

    RwMatrix moved = Translation(3);
    RwD3D8SetTransformWorld(&moved);
    RwD3D8SetTransformWorld(&moved);
    EXPECT_EQ(d3d8rec::count("SetTransform"), 2u);
    D3DMATRIX got;
    RwD3D8GetTransform(D3DTS_WORLD, &got);
    // The translation lands in the fourth row of the device matrix, as Direct3D multiplies row
    // vectors.
    EXPECT_EQ(got.m[3][0], 3.0f);

    // A plain matrix equal to the identity after a null world still goes out once.
    RwD3D8SetTransformWorld(nullptr);
    RwMatrix plain = Translation(0);
    RwD3D8SetTransformWorld(&plain);
    RwD3D8SetTransformWorld(&plain);
    // Two calls before, one for the return to the null world, one for the first plain matrix and
    // none for its repeat: 4.
    EXPECT_EQ(d3d8rec::count("SetTransform"), 4u);
}

TEST_F(D3D8TransformTest, ATransformBlockThatCannotBeMadeFailsTheCall)
{
    D3DMATRIX view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}};
    // Set only now, because the engine needed working allocations to start.
    gFailAllocations = true;
    // Discards an older error, so the one read below belongs to this call.
    TakeError();
    EXPECT_FALSE(RwD3D8SetTransform(D3DTS_VIEW, &view));
    EXPECT_EQ(TakeError().errorCode, E_RW_NOMEM);
    EXPECT_EQ(d3d8rec::count("SetTransform"), 0u);
    gFailAllocations = false;
    // The failed call must not have recorded the view as set: this retry still goes out, and only
    // the repeat after it is absorbed.
    EXPECT_TRUE(RwD3D8SetTransform(D3DTS_VIEW, &view));
    EXPECT_TRUE(RwD3D8SetTransform(D3DTS_VIEW, &view));
    EXPECT_EQ(d3d8rec::count("SetTransform"), 1u);
}

TEST_F(D3D8TransformTest, MaterialsFromSurfacePropertiesAreCached)
{
    *RwD3D8GetAmbientColour() = D3DCOLORVALUE{0.25f, 0.5f, 0.75f, 1.0f};
    RwSurfaceProperties sp{1.0f, 0.3f, 0.8f};
    RwRGBA white{255, 255, 255, 255};
    EXPECT_TRUE(RwD3D8SetSurfaceProperties(&white, &sp, TRUE));
    EXPECT_TRUE(RwD3D8SetSurfaceProperties(&white, &sp, FALSE)); // white modulates to the same material
    ASSERT_EQ(d3d8rec::count("SetMaterial"), 1u);
    // Ambient light times the surface's ambient factor times the colour: 0.75 * 1.0 * 1.
    EXPECT_EQ(gD3D8.material.Ambient.b, 0.75f);
    EXPECT_EQ(gD3D8.material.Ambient.a, 1.0f);
    EXPECT_EQ(gD3D8.material.Diffuse.g, 0.8f);

    RwRGBA red{255, 0, 0, 128};
    sp.ambient = 0.5f;
    RwD3D8SetSurfaceProperties(&red, &sp, TRUE);
    EXPECT_EQ(d3d8rec::count("SetMaterial"), 2u);
    EXPECT_FLOAT_EQ(gD3D8.material.Diffuse.r, 0.8f);
    // The colour's alpha is scaled by the diffuse factor too: 128 / 255 * 0.8 is about 0.4.
    EXPECT_FLOAT_EQ(gD3D8.material.Diffuse.a, 128 * 0.8f / 255);
    EXPECT_FLOAT_EQ(gD3D8.material.Ambient.r, 0.25f * 0.5f);
    EXPECT_EQ(gD3D8.material.Specular.a, 1.0f);
}

TEST_F(D3D8TransformTest, LightsAreCachedUpToEight)
{
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    EXPECT_TRUE(RwD3D8SetLight(0, &light));
    EXPECT_TRUE(RwD3D8SetLight(1, &light));
    // Slots run from 0 to 7, so 8 is refused and adds nothing to the SetLight count. The next call
    // finds slot 1 unchanged and adds nothing either.
    EXPECT_FALSE(RwD3D8SetLight(8, &light));
    EXPECT_TRUE(RwD3D8SetLightIfChanged(1, &light));
    EXPECT_EQ(d3d8rec::count("SetLight"), 2u);
    D3DLIGHT8 got;
    // A slot that was never set reads back as zeros, not as stale memory.
    RwD3D8GetLight(5, &got);
    D3DLIGHT8 zero{};
    EXPECT_EQ(std::memcmp(&got, &zero, sizeof got), 0);
    RwD3D8EnableLight(0, TRUE);
    RwD3D8EnableLight(0, TRUE);
    EXPECT_EQ(d3d8rec::count("LightEnable"), 1u);
    D3DLIGHT8 other = light;
    other.Attenuation0 = 5; // not compared
    EXPECT_TRUE(RwD3D8LightsEqual(&light, &other));
    other.Direction.x = 1;
    EXPECT_FALSE(RwD3D8LightsEqual(&light, &other));
}

TEST_F(D3D8TransformTest, FrustumTestsAcceptOnlyWhatIsWhollyInside)
{
    RwCamera *camera = RwCameraCreate();
    RwFrame *frame = RwFrameCreate();
    RwObjectSetFrame(&camera->object, frame);
    // Attaching the frame leaves the camera waiting for an update; the frustum planes tested below
    // are brought up to date here.
    RwFrameSyncDirty();
    struct SphereCase {
        RwSphere sphere;
        RwBool inside;
    } spheres[] = {{{{0, 0, 5}, 1}, TRUE}, {{{0, 0, 10}, 0.5f}, FALSE}, {{{4.5f, 0, 5}, 1}, FALSE}};
    for (const SphereCase &k : spheres) EXPECT_EQ(RwD3D8CameraIsSphereFullyInsideFrustum(camera, &k.sphere), k.inside);
    // The larger corner comes first. Even at its nearest depth, 2, the half width of 2 exceeds the
    // box's 1, so the far plane alone decides both box cases.
    RwBBox touching{{1, 1, 10}, {-1, -1, 2}}; // its far face lies on the far plane
    EXPECT_TRUE(RwD3D8CameraIsBBoxFullyInsideFrustum(camera, &touching));
    RwBBox across{{1, 1, 11}, {-1, -1, 2}};
    EXPECT_FALSE(RwD3D8CameraIsBBoxFullyInsideFrustum(camera, &across));
    RwCameraDestroy(camera);
    RwFrameDestroy(frame);
}

TEST_F(D3D8TransformTest, MatrixProductLeavesFlagsAlone)
{
    RwMatrix a = Translation(1), b = Translation(2), dst{};
    a.up = {0, 2, 0};
    // An arbitrary value that must survive: the product writes the vectors only, and a caller who
    // needs right flags has to set them.
    dst.flags = 0x55;
    RwD3D8MatrixMultiply(&dst, &a, &b);
    EXPECT_EQ(dst.pos.x, 3.0f);
    EXPECT_EQ(dst.up.y, 2.0f);
    EXPECT_EQ(dst.flags, 0x55u);
}

}  // namespace

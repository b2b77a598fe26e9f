// Cameras: defaults, depth mapping, view matrix, frustum and sphere tests.
#include <cmath>

#include "EngineFixture.h"

namespace {

class CameraTest : public StartedEngine {
protected:
    void SetUp() override
    {
        StartedEngine::SetUp();
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        ASSERT_TRUE(camera && frame);
    }
    void TearDown() override
    {
        // The camera goes first, since it may still be attached to the frame, and both go while
        // the engine is running.
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
        StartedEngine::TearDown();
    }
    // Attaching alone is not enough for the tests: they read the view matrix and the frustum after
    // the sync, which brings them up to date with the frame. Window and projection changes made
    // before this call are picked up too.
    void Attach()
    {
        RwObjectSetFrame(&camera->object, frame);
        RwFrameSyncDirty();
    }
    // Applies the camera's depth mapping by hand. A perspective depth is linear in 1/distance, a
    // parallel one in the distance itself, so the same scale and shift fields hold different
    // values for each projection.
    RwReal Depth(RwReal distance) const
    {
        RwReal v = camera->projectionType == rwPARALLEL ? distance : 1.0f / distance;
        return v * camera->zScale + camera->zShift;
    }
    RwCamera *camera = nullptr;
    RwFrame *frame = nullptr;
};

void ExpectVector(const RwVector3 &v, RwReal x, RwReal y, RwReal z)
{
    EXPECT_NEAR(v.x, x, 1e-4f); // normals come through the table-driven inverse square root
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(CameraTest, NewCameraDefaults)
{
    EXPECT_EQ(camera->object.object.type, rwCAMERA);
    EXPECT_EQ(camera->projectionType, rwPERSPECTIVE);
    EXPECT_EQ(camera->viewWindow.x, 1.0f);
    EXPECT_EQ(camera->viewOffset.y, 0.0f);
    EXPECT_FLOAT_EQ(camera->nearPlane, 0.05f);
    EXPECT_FLOAT_EQ(camera->farPlane, 10.0f);
    EXPECT_FLOAT_EQ(camera->fogPlane, 5.0f);
    // Near maps to 0.0001 and far to 0.9999, so the scale is 0.9998 / (1/10 - 1/0.05) = 0.9998 /
    // -19.9 = -0.05024, and the shift is 0.0001 + 0.05024 * 20 = 1.00492.
    EXPECT_NEAR(camera->zScale, -0.0502412f, 1e-6f);
    EXPECT_NEAR(camera->zShift, 1.00492f, 1e-5f);
    EXPECT_EQ(RwCameraGetFrame(camera), nullptr);
}

TEST_F(CameraTest, DepthMapsNearAndFarInsideTheBufferForBothProjections)
{
    for (RwCameraProjection projection : {rwPERSPECTIVE, rwPARALLEL}) {
        ASSERT_EQ(RwCameraSetProjection(camera, projection), camera);
        RwCameraSetNearClipPlane(camera, 0.5f);
        RwCameraSetFarClipPlane(camera, 200.0f);
        // The ends stay 0.0001 inside the 0 to 1 range. For planes 0.5 and 200 the perspective
        // scale is about -0.501 and the parallel one about 0.00501, yet both must give the same
        // two depths.
        EXPECT_NEAR(Depth(0.5f), 0.0001f, 1e-5f);
        EXPECT_NEAR(Depth(200.0f), 0.9999f, 1e-5f);
    }
    // Drops any earlier error, so the code read below belongs to the refused projection. The
    // camera keeps the last valid one, parallel from the loop's second pass.
    TakeError();
    EXPECT_EQ(RwCameraSetProjection(camera, (RwCameraProjection)3), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(camera->projectionType, rwPARALLEL);
}

TEST_F(CameraTest, FrustumOfADefaultCameraOnAnIdentityFrame)
{
    Attach();
    const RwFrustumPlane *p = camera->frustumPlanes;
    // Plane 0 is the far plane and plane 1 the near one. Normals point out of the frustum, so a
    // point inside has a dot product below the plane's distance.
    ExpectVector(p[0].plane.normal, 0, 0, 1);
    EXPECT_NEAR(p[0].plane.distance, 10.0f, 1e-5f);
    ExpectVector(p[1].plane.normal, 0, 0, -1);
    EXPECT_NEAR(p[1].plane.distance, -0.05f, 1e-6f);
    EXPECT_EQ(p[0].closestZ, 1);
    EXPECT_EQ(p[1].closestZ, 0);
    // With a view window of 1 the half width equals the distance: 0.05 at the near plane and 10 at
    // the far plane. Corner 6 lies diagonally opposite corner 0.
    ExpectVector(camera->frustumCorners[0], 0.05f, 0.05f, 0.05f);
    ExpectVector(camera->frustumCorners[6], -10, -10, 10);
    ExpectVector(camera->frustumBoundBox.sup, 10, 10, 10);
    ExpectVector(camera->frustumBoundBox.inf, -10, -10, 0.05f);
    // Side planes lean outwards at 45 degrees: the -R side has normal (-1, 0, -1)/sqrt2.
    const RwReal h = std::sqrt(0.5f);
    EXPECT_NEAR(p[2].plane.normal.x, -h, 1e-3f);
    EXPECT_NEAR(p[2].plane.normal.z, -h, 1e-3f);
    EXPECT_NEAR(p[3].plane.normal.y, h, 1e-3f);
    EXPECT_NEAR(p[4].plane.normal.x, h, 1e-3f);
    EXPECT_NEAR(p[5].plane.normal.y, -h, 1e-3f);

    // The origin is 0.05 outside the near plane, so radius 0.1 reaches across it and 0.01 does
    // not. The centre (5, 0, 5) lies exactly on a side plane, which makes it a boundary case at
    // any positive radius.
    struct Case {
        RwSphere sphere;
        RwFrustumTestResult want;
    } cases[] = {
        {{{0, 0, 0}, 0.1f}, rwSPHEREBOUNDARY},
        {{{0, 0, 0}, 0.01f}, rwSPHEREOUTSIDE}, // the eye lies in front of the near plane
        {{{0, 0, 5}, 1}, rwSPHEREINSIDE},
        {{{0, 0, 20}, 1}, rwSPHEREOUTSIDE},
        {{{5, 0, 5}, 0.5f}, rwSPHEREBOUNDARY},
    };
    for (const Case &k : cases) EXPECT_EQ(RwCameraFrustumTestSphere(camera, &k.sphere), k.want);
}

TEST_F(CameraTest, ViewMatrixPutsTheWindowOnTheUnitSquare)
{
    RwVector3 at{0, 0, 0};
    RwFrameTranslate(frame, &(at = {3, 2, 1}), rwCOMBINEREPLACE);
    RwVector2 window{2, 1};
    RwCameraSetViewWindow(camera, &window);
    Attach();
    const RwMatrix &m = camera->viewMatrix;
    // Multiplies the point as a row vector and divides by the resulting z, which gives screen
    // coordinates from 0 to 1 across the window.
    auto project = [&](RwVector3 p) {
        RwVector3 v{p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
                    p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
                    p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
        return RwVector2{v.x / v.z, v.y / v.z};
    };
    // At distance 4 the window spans x 3 +- 8 and y 2 +- 4; screen x falls along R.
    RwVector2 centre = project({3, 2, 5}), corner = project({3 + 8, 2 + 4, 5});
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // The corner is 8 along R at distance 4 with window 2, so x = 0.5 - 8 / (2 * 4 * 2) = 0; y
    // comes out as 0.5 - 4 / (2 * 4 * 1) = 0.
    EXPECT_NEAR(corner.x, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-5f);
}

TEST_F(CameraTest, ParallelFrustumIsABox)
{
    RwCameraSetProjection(camera, rwPARALLEL);
    RwVector2 window{2, 3};
    RwCameraSetViewWindow(camera, &window);
    Attach();
    // Without perspective the window is the half size at any depth, so near and far corners share
    // the extents 2 and 3.
    ExpectVector(camera->frustumCorners[0], 2, 3, 0.05f);
    ExpectVector(camera->frustumCorners[6], -2, -3, 10);
    ExpectVector(camera->frustumPlanes[4].plane.normal, 1, 0, 0);
    EXPECT_NEAR(camera->frustumPlanes[4].plane.distance, 2, 1e-4f);
    RwSphere inside{{1.5f, -2.5f, 9}, 0.25f};
    // The tightest side is y: -2.5 - 0.25 = -2.75, still within -3.
    EXPECT_EQ(RwCameraFrustumTestSphere(camera, &inside), rwSPHEREINSIDE);
}

TEST_F(CameraTest, FramesAttachDetachAndClone)
{
    RwVector2 window{0.5f, 0.5f};
    RwCameraSetViewWindow(camera, &window); // no frame yet: nothing to mark
    Attach();
    EXPECT_EQ(RwCameraGetFrame(camera), frame);
    RwCamera *clone = RwCameraClone(camera);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(RwCameraGetFrame(clone), frame);
    EXPECT_EQ(clone->viewWindow.x, 0.5f);
    // The clone shares the frame but has a frustum of its own, filled in by this sync: 0.5 * 0.05
    // = 0.025 at the near plane.
    RwFrameSyncDirty();
    ExpectVector(clone->frustumCorners[0], 0.025f, 0.025f, 0.05f);
    RwCameraDestroy(clone);

    RwObjectSetFrame(&camera->object, nullptr);
    EXPECT_EQ(RwCameraGetFrame(camera), nullptr);
    // Detaching must not leave the frame waiting for another sync.
    EXPECT_FALSE(RwFrameIsDirty(frame));
}

TEST_F(CameraTest, UpdateMakesTheCameraCurrent)
{
    Attach();
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    EXPECT_EQ(RWSRCGLOBAL(curCamera), camera);
    ASSERT_EQ(RwCameraEndUpdate(camera), camera);
    EXPECT_EQ(RWSRCGLOBAL(curCamera), nullptr);
    RwRGBA black{0, 0, 0, 255};
    // Clearing works outside a begin and end pair; 3 asks for both the image and the depth buffer.
    EXPECT_EQ(RwCameraClear(camera, &black, 3), camera);
}

}  // namespace

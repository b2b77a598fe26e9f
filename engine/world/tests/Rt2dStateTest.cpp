// The toolkit's camera, transform stack and the mapping of 2D coordinates.
#include <cmath>
#include <tuple>

#include "Rt2dFixture.h"

namespace {

// Shows where the current transform puts a 2D point in camera space, at z 0 going in. The matrix
// is null while no camera is set, so this needs one.
RwVector3 ToCamera(RwReal x, RwReal y)
{
    RwVector3 p = {x, y, 0.0f};
    RwVector3TransformPoints(&p, &p, 1, Rt2dGetTransformMatrix());
    return p;
}

// The square roots are table-driven: a few parts in ten thousand.
#define EXPECT_XY(p, ex, ey)                                    \
    do {                                                        \
        EXPECT_NEAR((p).x, ex, 1e-3f + 3e-4f * std::abs(ex));   \
        EXPECT_NEAR((p).y, ey, 1e-3f + 3e-4f * std::abs(ey));   \
    } while (0)

TEST_F(Rt2dTest, TheUnitIsTheSmallerSideOfTheViewAndCameraXPointsLeft)
{
    // The view is 1 wide and 0.75 high at depth 1, so the unit is 0.75: x runs from 0.5 to 0.5 -
    // 0.75 = -0.25, y from -0.375 to 0.375.
    EXPECT_XY(ToCamera(0, 0), 0.5f, -0.375f);
    EXPECT_XY(ToCamera(1, 1), -0.25f, 0.375f);
    // A parallel projection maps at depth 1 whatever the layer depth; a
    // perspective one scales by it.
    ASSERT_TRUE(Rt2dSetLayerDepth(2.0f));
    EXPECT_XY(ToCamera(0, 0), 1.0f, -0.75f);
    RwCameraSetProjection(camera, rwPARALLEL);
    // Setting the same camera again picks up its new projection; the layer depth is still 2 here.
    ASSERT_TRUE(Rt2dSetCamera(camera));
    EXPECT_XY(ToCamera(0, 0), 0.5f, -0.375f);
}

TEST_F(Rt2dTest, TheStackHoldsThirtyTwoLevelsAndPushKeepsTheTransform)
{
    ASSERT_TRUE(Rt2dTransformTranslate(0.25f, 0));
    // The base level and 31 pushes make 32.
    for (int i = 1; i <= 31; ++i) ASSERT_TRUE(Rt2dTransformPush()) << i;
    EXPECT_FALSE(Rt2dTransformPush());
    // The refused push changes nothing. The translation of 0.25 units moves camera x by 0.75 *
    // 0.25 = 0.1875, from 0.5 to 0.3125.
    EXPECT_XY(ToCamera(0, 0), 0.5f - 0.75f * 0.25f, -0.375f);
    Rt2dTransformScale(2, 2);
    for (int i = 1; i <= 31; ++i) ASSERT_TRUE(Rt2dTransformPop());
    EXPECT_FALSE(Rt2dTransformPop());
    // The scale went with the top level: the point is back at 0.25 + 1 = 1.25 units.
    EXPECT_XY(ToCamera(1, 0), 0.5f - 0.75f * 1.25f, -0.375f);
    ASSERT_TRUE(Rt2dTransformSetIdentity());
    EXPECT_XY(ToCamera(0, 0), 0.5f, -0.375f);
}

TEST_F(Rt2dTest, NonPositiveDepthOrToleranceIsRefusedAndTheOldValueStays)
{
    const RwReal tolerance = Rt2dGetDeviceTolerance();
    EXPECT_GT(tolerance, 0.0f);
    EXPECT_FALSE(Rt2dSetLayerDepth(0.0f));
    EXPECT_FALSE(Rt2dSetCurveTolerance(-1.0f));
    EXPECT_XY(ToCamera(0, 0), 0.5f, -0.375f);
    EXPECT_EQ(Rt2dGetDeviceTolerance(), tolerance);
    ASSERT_TRUE(Rt2dSetCurveTolerance(1.0f));
    // The device tolerance is a squared length, so doubling the default of half a pixel multiplies
    // it by 4.
    EXPECT_NEAR(Rt2dGetDeviceTolerance(), 4 * tolerance, 1e-3f * tolerance);
}

TEST_F(Rt2dTest, AViewRectCoversTheViewAndComposesWithTheTransform)
{
    ASSERT_TRUE(Rt2dSetViewRect(0, 0, 640, 480));
    RwVector2 x, y, o;
    ASSERT_TRUE(Rt2dGetPixelBasis(&x, &y, &o));
    EXPECT_XY(x, 1.0f, 0.0f);
    EXPECT_XY(y, 0.0f, 1.0f);
    EXPECT_XY(o, 0.0f, 0.0f);
    EXPECT_NEAR(Rt2dGetDeviceTolerance(), 0.25f, 1e-4f); // half a pixel, squared
    const RwMatrix m = *Rt2dGetTransformMatrix();
    // 2D y runs up and screen y down, so the origin lands at the bottom left, (0, 480).
    for (auto [px, py, sx, sy] : {std::tuple{0.f, 0.f, 0.f, 480.f}, {640.f, 0.f, 640.f, 480.f},
                                  {640.f, 480.f, 640.f, 0.f}, {320.f, 120.f, 320.f, 360.f}}) {
        RwVector2 s = Screen(m, px, py);
        EXPECT_NEAR(s.x, sx, 0.05f);
        EXPECT_NEAR(s.y, sy, 0.05f);
    }
    // A second call maps onto the mapping in place, not onto the identity.
    ASSERT_TRUE(Rt2dSetViewRect(10, 0, 64, 48));
    RwReal vx, vy, vw, vh;
    Rt2dGetViewRect(&vx, &vy, &vw, &vh);
    EXPECT_EQ(vx, 10.0f);
    EXPECT_EQ(vw, 64.0f);
    // The far corner, 10 + 64 and 0 + 48, has to reach the top right of the screen.
    RwVector2 s = Screen(*Rt2dGetTransformMatrix(), 74, 48);
    EXPECT_NEAR(s.x, 640.0f, 0.05f);
    EXPECT_NEAR(s.y, 0.0f, 0.05f);
}

TEST_F(Rt2dTest, RectanglesWhollyOutsideOneEdgeAreNotVisible)
{
    Rt2dSetViewRect(0, 0, 640, 480);
    EXPECT_FALSE(Rt2dRectIsVisible(-100, 10, 50, 50));
    EXPECT_FALSE(Rt2dRectIsVisible(10, 500, 50, 50));
    EXPECT_TRUE(Rt2dRectIsVisible(-25, 10, 50, 50));
    // None of its corners is in the view, yet it covers the view; a rectangle has to lie wholly
    // beyond one single edge to count as invisible.
    EXPECT_TRUE(Rt2dRectIsVisible(-100, -100, 1000, 1000));
    // The determinant is the world's, where the camera's x points left: a
    // plain 2D transform is mirrored there, a flipped one is not.
    EXPECT_TRUE(Rt2dTransformIsMirrored());
    Rt2dTransformScale(-1, 1);
    EXPECT_FALSE(Rt2dTransformIsMirrored());
}

RwCamera *gEnded = nullptr;
RwCamera *RecordEnd(RwCamera *camera)
{
    gEnded = camera;
    return camera;
}

TEST_F(Rt2dTest, ACameraIsHookedOnceAndTheHookForwardsToItsOwnCallback)
{
    RwCamera *other = RwCameraCreate();
    other->frameBuffer = camera->frameBuffer;
    // Installed before the camera is set, so that the hook finds a callback to remember.
    other->endUpdate = RecordEnd;
    ASSERT_TRUE(Rt2dSetCamera(other));
    // Setting the camera twice must not make the hook remember itself as the camera's callback, or
    // it would call itself without end.
    ASSERT_TRUE(Rt2dSetCamera(other));
    EXPECT_EQ(other->endUpdate, Rt2dCameraEndUpdateHook);
    gEnded = nullptr;
    EXPECT_EQ(other->endUpdate(other), other);
    EXPECT_EQ(gEnded, other);
    // Closing leaves the hook; the remembered callback still answers it.
    Rt2dClose();
    EXPECT_EQ(other->endUpdate, Rt2dCameraEndUpdateHook);
    gEnded = nullptr;
    other->endUpdate(other);
    EXPECT_EQ(gEnded, other);
    ASSERT_TRUE(Rt2dOpen(camera));
    EXPECT_FALSE(Rt2dOpen(camera)); // already open
    other->frameBuffer = nullptr;
    EXPECT_FALSE(Rt2dSetCamera(other)); // no raster: nothing changes
    // The refused camera leaves the one from Rt2dOpen in place.
    EXPECT_NE(Rt2dGetTransformMatrix(), nullptr);
    RwCameraDestroy(other);
}

TEST_F(Rt2dTest, WithoutACameraNothingMapsOrDraws)
{
    // Null returns false like a refused camera but does clear the current one, which the rest of
    // the test relies on.
    EXPECT_FALSE(Rt2dSetCamera(nullptr));
    RwVector2 x, y, o;
    EXPECT_EQ(Rt2dGetTransformMatrix(), nullptr);
    EXPECT_FALSE(Rt2dGetPixelBasis(&x, &y, &o));
    EXPECT_FALSE(Rt2dSetViewRect(0, 0, 640, 480));
    EXPECT_EQ(Rt2dGetDeviceTolerance(), 0.0f);
    EXPECT_FALSE(Rt2dRectIsVisible(0, 0, 1, 1));
    Rt2dPath *path = Rt2dPathCreate();
    EXPECT_FALSE(Rt2dPathSetScreenRect(path));
    Rt2dPathAddRect(path, 0, 0, 1, 1);
    Rt2dBrush *brush = Rt2dBrushCreate();
    Rt2dPathStroke(path, brush);
    Rt2dPathFill(path, brush);
    EXPECT_TRUE(CaptureDevice::batches.empty());
    Rt2dBrushDestroy(brush);
    Rt2dPathDestroy(path);
}

}  // namespace

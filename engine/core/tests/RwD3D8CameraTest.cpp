// Camera update and clear through the driver, on the recording back end.
#include <cstring>

#include "EngineFixture.h"
#include "RwD3D8.h"
#include "RwD3D8Camera.h"
#include "RwD3D8Transform.h"
#include "RwRaster.h"
#include "d3d8/D3D8Backend.h"
#include "platwin/WinWindow.h"

namespace {

class D3D8CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetEngine();
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{nullptr};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        camera->frameBuffer = RwRasterCreate(320, 240, 0, rwRASTERTYPECAMERA);
        camera->zBuffer = RwRasterCreate(320, 240, 0, rwRASTERTYPEZBUFFER);
        ASSERT_TRUE(camera->frameBuffer && camera->zBuffer);
        RwVector3 back{0, 0, -5};
        RwFrameTranslate(frame, &back, rwCOMBINEREPLACE);
        RwObjectSetFrame(&camera->object, frame);
        d3d8rec::clearCalls();
    }
    void TearDown() override
    {
        RwRasterDestroy(camera->frameBuffer);
        RwRasterDestroy(camera->zBuffer);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    RwCamera *camera = nullptr;
    RwFrame *frame = nullptr;
};

TEST_F(D3D8CameraTest, UpdateSetsViewProjectionAndViewportInsideAScene)
{
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    EXPECT_EQ(RWSRCGLOBAL(curCamera), camera);
    EXPECT_EQ(d3d8rec::count("BeginScene"), 1u);
    EXPECT_EQ(d3d8rec::count("SetTransform"), 2u);
    D3DMATRIX view, projection;
    RwD3D8GetTransform(D3DTS_VIEW, &view);
    RwD3D8GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_FLOAT_EQ(view.m[3][2], 5.0f);   // the eye 5 units back along z
    EXPECT_FLOAT_EQ(view.m[0][0], -1.0f);  // x mirrored into left-handed space
    EXPECT_FLOAT_EQ(projection.m[2][2], 10.0f / (10.0f - 0.05f));
    EXPECT_FLOAT_EQ(projection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(projection.m[3][2], -0.05f * 10.0f / (10.0f - 0.05f));
    auto viewport = d3d8rec::callsOf("SetViewport");
    ASSERT_EQ(viewport.size(), 1u);
    EXPECT_EQ(viewport[0].args[2], 320u);
    EXPECT_EQ(viewport[0].args[3], 240u);

    ASSERT_EQ(RwCameraEndUpdate(camera), camera);
    EXPECT_EQ(d3d8rec::count("EndScene"), 1u);
    EXPECT_EQ(RWSRCGLOBAL(curCamera), nullptr);

    // The same camera again: the transform cache keeps the device calls away.
    d3d8rec::clearCalls();
    RwCameraBeginUpdate(camera);
    RwCameraEndUpdate(camera);
    EXPECT_EQ(d3d8rec::count("SetTransform"), 0u);
}

TEST_F(D3D8CameraTest, ClearPacksTheColourAndChoosesTheBuffers)
{
    RwRGBA colour{0x10, 0x20, 0x30, 0x40};
    ASSERT_EQ(RwCameraClear(camera, &colour, 1), camera);
    ASSERT_EQ(RwCameraClear(camera, &colour, 2), camera);
    auto clears = d3d8rec::callsOf("Clear");
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].args[2], (uint64_t)D3DCLEAR_TARGET);
    EXPECT_EQ(clears[0].args[3], 0x40102030u);
    EXPECT_EQ(clears[1].args[2] & D3DCLEAR_ZBUFFER, (uint64_t)D3DCLEAR_ZBUFFER);
    EXPECT_EQ(clears[1].args[3], 0u); // no colour without the image bit
}

TEST_F(D3D8CameraTest, ACameraOnItsOwnWindowDrawsIntoItsSwapChain)
{
    HWND window = WinCreateWindow("second", 80, 60, 0);
    ASSERT_NE(window, nullptr);
    RwRasterDestroy(camera->frameBuffer);
    RwRasterDestroy(camera->zBuffer);
    camera->frameBuffer = camera->zBuffer = nullptr;
    ASSERT_TRUE(RwD3D8CameraAttachWindow(camera, window));
    ASSERT_NE(camera->frameBuffer, nullptr);
    EXPECT_EQ(camera->frameBuffer->width, 80);
    EXPECT_EQ(camera->frameBuffer->height, 60);
    EXPECT_EQ(d3d8rec::count("CreateAdditionalSwapChain"), 1u);

    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    ASSERT_EQ(RwCameraEndUpdate(camera), camera);
    auto targets = d3d8rec::callsOf("SetRenderTarget");
    ASSERT_EQ(targets.size(), 2u); // the swap chain's back buffer, then the device's again
    EXPECT_NE(targets[0].args[0], targets[1].args[0]);
    RwRGBA colour{1, 2, 3, 4};
    EXPECT_EQ(RwCameraClear(camera, &colour, 1), camera);
    EXPECT_EQ(d3d8rec::count("SetRenderTarget"), 4u);
    DestroyWindow(window);
}

}  // namespace

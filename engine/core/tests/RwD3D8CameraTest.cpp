// Camera update and clear through the driver, on the recording back end.
#include <cstring>

#include "D3D8Fixture.h"
#include "RwD3D8.h"
#include "RwD3D8Camera.h"
#include "RwD3D8RenderState.h"
#include "RwD3D8Transform.h"
#include "RwRaster.h"
#include "ViewCamera.h"
#include "d3d8/D3D8Backend.h"
#include "platwin/WinWindow.h"

namespace {

class D3D8CameraTest : public D3D8Driver, protected ViewCamera {
protected:
    void SetUp() override
    {
        D3D8Driver::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartRecorded());
        ASSERT_TRUE(CreateCamera(320, 240));
        RwVector3 back{0, 0, -5};
        RwFrameTranslate(frame, &back, rwCOMBINEREPLACE);
        // Drops the calls made while the device and camera were set up, so the tests count from
        // zero.
        d3d8rec::clearCalls();
    }
    void TearDown() override
    {
        DestroyCamera();
        D3D8Driver::TearDown();
    }
};

TEST_F(D3D8CameraTest, UpdateSetsViewProjectionAndViewportInsideAScene)
{
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    EXPECT_EQ(RWSRCGLOBAL(curCamera), camera);
    EXPECT_EQ(d3d8rec::count("BeginScene"), 1u);
    // One call for the view matrix and one for the projection.
    EXPECT_EQ(d3d8rec::count("SetTransform"), 2u);
    D3DMATRIX view, projection;
    RwD3D8GetTransform(D3DTS_VIEW, &view);
    RwD3D8GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_FLOAT_EQ(view.m[3][2], 5.0f);   // the eye 5 units back along z
    EXPECT_FLOAT_EQ(view.m[0][0], -1.0f);  // x mirrored into left-handed space
    // Near is 0.05 and far is 10, so this is 10 / 9.95 = 1.00503, and the entry at [3][2] is -0.05
    // times that, -0.05025. Together they map the near plane to depth 0 and the far plane to 1.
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
    // Nothing has moved since the first update, so both matrices equal the ones last sent.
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
    // The colour goes out as alpha, red, green, blue from the top byte down: 0x10, 0x20, 0x30,
    // 0x40 becomes 0x40102030.
    EXPECT_EQ(clears[0].args[3], 0x40102030u);
    // Masked, so the test accepts other clear flags next to the depth one.
    EXPECT_EQ(clears[1].args[2] & D3DCLEAR_ZBUFFER, (uint64_t)D3DCLEAR_ZBUFFER);
    EXPECT_EQ(clears[1].args[3], 0u); // no colour without the image bit
}

TEST_F(D3D8CameraTest, ACameraOnItsOwnWindowDrawsIntoItsSwapChain)
{
    HWND window = WinCreateWindow("second", 80, 60, 0);
    ASSERT_NE(window, nullptr);
    // The camera's old rasters are released and their pointers cleared first, because attaching a
    // window gives the camera new ones of the window's size.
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
    // Begin update switches to the window's back buffer and end update switches back, so the two
    // surfaces must differ.
    EXPECT_NE(targets[0].args[0], targets[1].args[0]);
    RwRGBA colour{1, 2, 3, 4};
    EXPECT_EQ(RwCameraClear(camera, &colour, 1), camera);
    // Clearing outside an update makes the same switch there and back, which adds two calls to the
    // earlier two.
    EXPECT_EQ(d3d8rec::count("SetRenderTarget"), 4u);
    DestroyWindow(window);
}

// A camera of the main window: loss and resize are noticed and mended at its
// begin update.
class D3D8MainWindowCameraTest : public ::testing::Test, protected ViewCamera {
protected:
    void SetUp() override
    {
        ResetEngine();
        // The back end is chosen before the engine opens, since opening creates the device.
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        window = WinCreateWindow("main", 320, 240, 0);
        ASSERT_NE(window, nullptr);
        RwEngineOpenParams params{window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        ASSERT_TRUE(CreateCamera(320, 240)); // its depth raster the device's own depth surface
    }
    void TearDown() override
    {
        // Runs in reverse: the camera goes while the engine still runs, and the window goes after
        // the engine that draws into it. The null device and the OpenGL back end are put back for
        // the tests that follow.
        DestroyCamera();
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        D3D8SelectBackend(D3D8Backend::OpenGL);
        DestroyWindow(window);
    }
    HWND window = nullptr;
};

TEST_F(D3D8MainWindowCameraTest, ALostDeviceIsResetAtTheNextBeginUpdate)
{
    // A camera texture, a light and a cull mode are set up before the loss, so that there is
    // something to recreate and send again after the reset.
    RwRaster *target = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERATEXTURE);
    ASSERT_NE(target, nullptr);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    ASSERT_TRUE(RwD3D8SetLight(0, &light));
    ASSERT_TRUE(RwD3D8EnableLight(0, TRUE));
    ASSERT_TRUE(RwD3D8DeviceRenderStateSet(rwRENDERSTATECULLMODE, (void *)1));
    // Sends pending render states now, so that the cull mode seen after the reset is a repeat and
    // not its first sending.
    RwD3D8RenderStateFlush();
    d3d8rec::clearCalls();

    d3d8rec::injectDeviceLost();
    // Still lost: nothing is drawn and nothing reset.
    EXPECT_EQ(RwCameraBeginUpdate(camera), nullptr);
    EXPECT_EQ(d3d8rec::count("Reset"), 0u);
    EXPECT_EQ(d3d8rec::count("BeginScene"), 0u);
    RwCameraEndUpdate(camera);

    // It can be reset now: the begin update does it and draws again.
    d3d8rec::clearCalls();
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    auto resets = d3d8rec::callsOf("Reset");
    ASSERT_EQ(resets.size(), 1u);
    // The last recorded argument counts the resources that still exist in video memory at the
    // reset. It has to be 0, because a Direct3D 8 device cannot be reset while such resources
    // remain.
    EXPECT_EQ(resets[0].args.back(), 0u) << "something in video memory outlived the reset";
    EXPECT_EQ(d3d8rec::count("BeginScene"), 1u);
    EXPECT_EQ(d3d8rec::count("CreateTexture"), 1u);      // the camera texture
    EXPECT_EQ(d3d8rec::count("CreateIndexBuffer"), 2u);  // screen-space and immediate-mode 3D
    EXPECT_EQ(d3d8rec::count("CreateVertexBuffer"), 4u); // the dynamic buffers
    auto lights = d3d8rec::callsOf("SetLight");
    // The engine sends its own copy of the light again, as a reset loses the device's state: light
    // 0 is set once and enabled once.
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].args[0], 0u);
    auto enables = d3d8rec::callsOf("LightEnable");
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].args[1], 1u);
    bool cullSent = false;
    // Other render states are sent as well, so the loop looks for the one call that pairs the cull
    // state with the value 1.
    for (const D3D8Call &c : d3d8rec::callsOf("SetRenderState"))
        cullSent |= c.args[0] == D3DRS_CULLMODE && c.args[1] == 1;
    EXPECT_TRUE(cullSent) << "the engine's cull mode was not sent again";
    // Starts out non-null, so that the null read back shows the query wrote it and that no texture
    // counts as bound after the reset.
    RwRaster *bound = target;
    RwD3D8DeviceRenderStateGet(rwRENDERSTATETEXTURERASTER, &bound);
    EXPECT_EQ(bound, nullptr);
    ASSERT_EQ(RwCameraEndUpdate(camera), camera);
    RwRasterDestroy(target);
}

TEST_F(D3D8MainWindowCameraTest, AResizedWindowResetsTheDeviceToItsNewSize)
{
    // Resizing sends nothing to the engine from here; begin update has to compare the window's
    // size with the device's by itself.
    ASSERT_TRUE(WinSetClientSize(window, 400, 300));
    d3d8rec::clearCalls();
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    auto reset = d3d8rec::callsOf("Reset");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].args[0], 400u);
    EXPECT_EQ(reset[0].args[1], 300u);
    // The z raster on the device's depth surface follows it to the new size.
    EXPECT_EQ(camera->zBuffer->width, 400);
    EXPECT_EQ(camera->zBuffer->height, 300);
    ASSERT_EQ(RwCameraEndUpdate(camera), camera);

    d3d8rec::clearCalls();
    RwRGBA black{0, 0, 0, 255};
    // Clearing must not reset the device a second time.
    ASSERT_EQ(RwCameraClear(camera, &black, 3), camera);
    EXPECT_EQ(d3d8rec::count("Reset"), 0u); // the size is known now
}

TEST_F(D3D8MainWindowCameraTest, ACameraWithoutAFrameBufferIsRefusedNotDrawn)
{
    RwRaster *frameBuffer = camera->frameBuffer;
    // The raster is taken away but kept, so the camera can be made whole again.
    camera->frameBuffer = nullptr;
    d3d8rec::clearCalls();
    RwRGBA black{0, 0, 0, 255};
    EXPECT_EQ(RwCameraClear(camera, &black, 3), nullptr);
    EXPECT_EQ(RwCameraBeginUpdate(camera), nullptr);
    // Both calls must give up before they reach the device, not draw into whatever target is
    // current.
    EXPECT_EQ(d3d8rec::count("Clear"), 0u);
    EXPECT_EQ(d3d8rec::count("BeginScene"), 0u);
    // Put back so that the teardown finds the camera with its own raster.
    camera->frameBuffer = frameBuffer;
}

}  // namespace

// A camera renders immediate-mode and screen-space primitives through the
// Direct3D 8 driver over OpenGL; the pixels are read back from the back buffer.
#include <cstring>
#include <tuple>

#include "BackBufferReadback.h"
#include "EngineFixture.h"
#include "OpenGLWindow.h"
#include "ViewCamera.h"

namespace {

constexpr int kW = 96, kH = 64;

class Im3DRender : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        ASSERT_TRUE(OpenWindow("render", kW, kH));
        RwEngineOpenParams params{window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0));
        ASSERT_TRUE(RwEngineOpen(&params));
        ASSERT_TRUE(RwEngineStart());
        ASSERT_TRUE(CreateCamera(kW, kH));
    }
    void TearDown() override
    {
        DestroyCamera();
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        CloseWindow();
    }
    // A vertex at depth z that lands on screen pixel (sx, sy).
    static RwImm3DVertex At(RwReal sx, RwReal sy, RwReal z, RwUInt32 colour)
    {
        RwReal x = (0.5f - sx / kW) * 2 * z, y = (0.5f - sy / kH) * 2 * z;
        return RwImm3DVertex{{x, y, z}, {0, 0, 0}, colour, 0, 0};
    }
    static void Draw(RwImm3DVertex (&v)[3], RwUInt32 flags)
    {
        RxVertexIndex tri[3] = {0, 1, 2};
        ASSERT_NE(RwImm3DTransform(v, 3, nullptr, flags), nullptr);
        ASSERT_TRUE(RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, tri, 3));
        RwImm3DEnd();
    }
};

TEST_F(Im3DRender, TrianglesWithDepthTestBlendingAndScreenSpaceDrawing)
{
    RwRGBA black{0, 0, 0, 255};
    ASSERT_EQ(RwCameraClear(camera, &black, 3), camera);
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);

    RwImm3DVertex nearRed[3] = {At(8, 8, 4, 0xFFFF0000u), At(8, 56, 4, 0xFFFF0000u), At(88, 8, 4, 0xFFFF0000u)};
    RwImm3DVertex farGreen[3] = {At(4, 4, 8, 0xFF00FF00u), At(4, 60, 8, 0xFF00FF00u), At(92, 4, 8, 0xFF00FF00u)};
    RwImm3DVertex blueHalf[3] = {At(16, 16, 2, 0x800000FFu), At(16, 30, 2, 0x800000FFu), At(40, 16, 2, 0x800000FFu)};
    Draw(nearRed, rwIM3D_ALLOPAQUE);
    Draw(farGreen, rwIM3D_ALLOPAQUE); // behind the red one: the z test keeps red
    // Vertex alpha comes from the device's state; the batch flag can only keep it off.
    ASSERT_TRUE(RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void *)1));
    Draw(blueHalf, 0); // blended over red

    RwImm2DVertex quad[4] = {};
    const RwReal corners[4][2] = {{60, 40}, {60, 62}, {94, 40}, {94, 62}};
    for (int i = 0; i < 4; ++i) quad[i] = RwImm2DVertex{corners[i][0], corners[i][1], 0.01f, 1.0f, 0xFFFFFFFFu, 0, 0};
    ASSERT_TRUE(RwImm2DRenderTriangle(quad, 4, 0, 1, 2));
    RwImm2DVertex line[2] = {{2, 61.5f, 0.01f, 1.0f, 0xFFFFFF00u, 0, 0}, {40, 61.5f, 0.01f, 1.0f, 0xFFFFFF00u, 0, 0}};
    ASSERT_TRUE(RwImm2DRenderLine(line, 2, 0, 1));
    ASSERT_EQ(RwCameraEndUpdate(camera), camera);

    ExpectBackBufferPixel(12, 40, 0xFF0000);  // red alone
    ExpectBackBufferPixel(6, 50, 0x00FF00);   // green where red is absent
    ExpectBackBufferPixel(30, 11, 0xFF0000);  // red in front of green
    ExpectBackBufferPixel(20, 19, 0x7F0080);  // half blue over red
    ExpectBackBufferPixel(64, 44, 0xFFFFFF);  // the screen-space triangle
    ExpectBackBufferPixel(20, 61, 0xFFFF00);  // the screen-space line
    ExpectBackBufferPixel(80, 58, 0x000000);  // outside everything
}

TEST_F(Im3DRender, ATextureRasterRendersScaledIntoTheCameraRaster)
{
    RwRaster *texture = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    ASSERT_NE(texture, nullptr);
    RwUInt8 *pixels = RwRasterLock(texture, 0, rwRASTERLOCKWRITE);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            RwUInt32 colour = 0xFF20C040u;
            std::memcpy(pixels + y * texture->stride + x * 4, &colour, 4);
        }
    RwRasterUnlock(texture);

    RwRGBA black{0, 0, 0, 255};
    ASSERT_EQ(RwCameraClear(camera, &black, 3), camera);
    ASSERT_EQ(RwRasterPushContext(camera->frameBuffer), camera->frameBuffer);
    RwRect rect{8, 8, 32, 24};
    RwRasterRenderScaled(texture, &rect);
    RwRasterPopContext();

    ExpectBackBufferPixel(20, 20, 0x20C040); // inside the scaled quad
    ExpectBackBufferPixel(39, 31, 0x20C040);
    ExpectBackBufferPixel(50, 40, 0x000000); // outside it
    RwRasterDestroy(texture);
}

}  // namespace

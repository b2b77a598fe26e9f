// A texture loaded by name from a PNG file along the image path is drawn on
// screen through the Direct3D 8 driver over OpenGL and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "BackBufferReadback.h"
#include "OpenGLWindow.h"
#include "RtPNG.h"
#include "RwD3D8RenderState.h"
#include "TestDir.h"
#include "ViewCamera.h"

namespace {

namespace fs = std::filesystem;
constexpr int kW = 96, kH = 64;

class PngRenderTest : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenWindow("png", kW, kH));
        // Chosen before the engine starts, which then opens the driver on the window made above.
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        // Lets the texture read further down find a reader for .png files.
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        ASSERT_TRUE(CreateCamera(kW, kH));
    }
    void TearDown() override
    {
        // The camera is released while the engine runs, and the window closes only after the
        // engine has let go of it.
        DestroyCamera();
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        CloseWindow();
    }
    TestDir scratch;
};

TEST_F(PngRenderTest, ATextureFoundByItsLowerCaseNameIsDrawnOnScreen)
{
    // A 2 x 2 picture in an upper-case folder, written by the engine's writer.
    fs::create_directories("ART/TRACKS");
    RwImage *image = RwImageCreate(2, 2, 32);
    ASSERT_TRUE(image && RwImageAllocatePixels(image));
    const RwRGBA texels[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 0, 255}}};
    // Copied row by row, 8 bytes for two texels, because the stride may be longer than that.
    for (int y = 0; y < 2; ++y) std::memcpy(image->cpPixels + y * image->stride, texels[y], 8);
    ASSERT_NE(RtPNGImageWrite(image, "ART/TRACKS/FLAG.PNG"), nullptr);
    RwImageDestroy(image);

    // The first folder does not exist, so the search has to go on to the second, whose case
    // differs from the folder on disk.
    RwImageSetPath("missing\\;art\\tracks\\");
    RwTexture *texture = RwTextureRead("flag", nullptr);
    ASSERT_NE(texture, nullptr);
    // Without blending between texels each one covers a flat block of 32 x 24 pixels in the 64 x
    // 48 quad, so the exact colours can be checked.
    texture->filterMode = rwFILTERNEAREST;

    DrawFrame([&] {
        ASSERT_TRUE(RwD3D8SetTexture(texture, 0));
        // Strip order: both left corners, then both right ones, so the two triangles share the
        // diagonal.
        RwImm2DVertex quad[4] = {{16, 8, 0.01f, 1.0f, 0xFFFFFFFFu, 0, 0},
                                 {16, 56, 0.01f, 1.0f, 0xFFFFFFFFu, 0, 1},
                                 {80, 8, 0.01f, 1.0f, 0xFFFFFFFFu, 1, 0},
                                 {80, 56, 0.01f, 1.0f, 0xFFFFFFFFu, 1, 1}};
        ASSERT_TRUE(RwImm2DRenderPrimitive(rwPRIMTYPETRISTRIP, quad, 4));
        // Unbound here so that the device no longer uses the texture when it is destroyed at the
        // end.
        RwD3D8SetTexture(nullptr, 0);
    });

    // The quad spans (16, 8) to (80, 56). Each probe sits 8 pixels in from its outer corner, well
    // away from the seams at x = 48 and y = 32.
    ExpectBackBufferPixel(24, 16, 0xFF0000);
    ExpectBackBufferPixel(72, 16, 0x00FF00);
    ExpectBackBufferPixel(24, 48, 0x0000FF);
    ExpectBackBufferPixel(72, 48, 0xFFFF00);
    // Outside the quad, so the background shows.
    ExpectBackBufferPixel(8, 4, 0x000000);
    RwTextureDestroy(texture);
}

}  // namespace

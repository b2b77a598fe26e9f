// Textured drawing through the Direct3D 8 driver over OpenGL: textures written
// through raster locks and camera textures rendered into, read back from the
// back buffer.
#include <cstring>

#include "BackBufferReadback.h"
#include "DxtNativeTexture.h"
#include "EngineFixture.h"
#include "OpenGLWindow.h"
#include "RwD3D8.h"
#include "RwD3D8RenderState.h"
#include "RwTexture.h"

namespace {

constexpr int kW = 96, kH = 64;
constexpr RwUInt32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

class TextureRender : public ::testing::Test, protected OpenGLWindow {
protected:
    void SetUp() override
    {
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        ASSERT_TRUE(OpenWindow("textures", kW, kH));
        RwEngineOpenParams params{window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        camera = NewCamera(RwRasterCreate(kW, kH, 0, rwRASTERTYPECAMERA), kW, kH);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override
    {
        for (RwCamera *c : {camera, target}) {
            if (c == nullptr) continue;
            RwFrame *frame = RwCameraGetFrame(c);
            RwRasterDestroy(c->frameBuffer);
            RwRasterDestroy(c->zBuffer);
            RwCameraDestroy(c);
            RwFrameDestroy(frame);
        }
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        CloseWindow();
    }
    // A camera on `raster` with a z raster of its own; both go with the camera.
    static RwCamera *NewCamera(RwRaster *raster, int w, int h)
    {
        RwCamera *c = RwCameraCreate();
        RwFrame *frame = RwFrameCreate();
        if (c == nullptr || frame == nullptr || raster == nullptr) return nullptr;
        c->frameBuffer = raster;
        c->zBuffer = RwRasterCreate(w, h, 0, rwRASTERTYPEZBUFFER);
        RwObjectSetFrame(&c->object, frame);
        return c->zBuffer != nullptr ? c : nullptr;
    }
    // A screen-space rectangle showing the whole of the bound texture.
    static void DrawTexturedRect(RwReal x0, RwReal y0, RwReal x1, RwReal y1)
    {
        RwImm2DVertex quad[4] = {{x0, y0, 0.01f, 1.0f, kWhite, 0, 0},
                                 {x0, y1, 0.01f, 1.0f, kWhite, 0, 1},
                                 {x1, y0, 0.01f, 1.0f, kWhite, 1, 0},
                                 {x1, y1, 0.01f, 1.0f, kWhite, 1, 1}};
        ASSERT_TRUE(RwImm2DRenderPrimitive(rwPRIMTYPETRISTRIP, quad, 4));
    }
    // Draws `texture` over the back buffer's rectangle (16, 8)-(80, 56) on the background.
    void ShowTexture(RwTexture *texture, RwRGBA background = {0, 0, 0, 255})
    {
        ASSERT_EQ(RwCameraClear(camera, &background, 3), camera);
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        ASSERT_TRUE(RwD3D8SetTexture(texture, 0));
        DrawTexturedRect(16, 8, 80, 56);
        RwD3D8SetTexture(nullptr, 0);
        ASSERT_EQ(RwCameraEndUpdate(camera), camera);
    }
    // The four quarters of the drawn rectangle, and the background outside it.
    static void ExpectQuarters(DWORD topLeft, DWORD topRight, DWORD bottomLeft, DWORD bottomRight,
                               DWORD outside = 0x000000)
    {
        ExpectBackBufferPixel(24, 16, topLeft);
        ExpectBackBufferPixel(72, 16, topRight);
        ExpectBackBufferPixel(24, 48, bottomLeft);
        ExpectBackBufferPixel(72, 48, bottomRight);
        ExpectBackBufferPixel(8, 4, outside);
    }
    RwCamera *camera = nullptr;
    RwCamera *target = nullptr;
};

TEST_F(TextureRender, ATextureWrittenThroughALockIsDrawnTexelForTexel)
{
    RwRaster *raster = RwRasterCreate(2, 2, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    ASSERT_NE(raster, nullptr);
    RwUInt8 *pixels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    ASSERT_NE(pixels, nullptr);
    const RwUInt32 texels[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    for (int y = 0; y < 2; ++y) std::memcpy(pixels + y * raster->stride, texels[y], 8);
    RwRasterUnlock(raster);
    RwTexture *texture = RwTextureCreate(raster);
    ASSERT_NE(texture, nullptr);
    texture->filterMode = rwFILTERNEAREST;

    ShowTexture(texture);
    ExpectQuarters(0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF);
    RwTextureDestroy(texture);
}

TEST_F(TextureRender, ACameraTextureRenderedIntoIsThenDrawnAsATexture)
{
    RwRaster *raster = RwRasterCreate(32, 32, 0, rwRASTERTYPECAMERATEXTURE);
    ASSERT_NE(raster, nullptr);
    target = NewCamera(raster, 32, 32);
    ASSERT_NE(target, nullptr);
    RwRGBA blue{0, 0, 255, 255};
    ASSERT_EQ(RwCameraClear(target, &blue, 3), target);
    ASSERT_EQ(RwCameraBeginUpdate(target), target);
    // Red over the top half of the texture.
    RwImm2DVertex red[4] = {{0, 0, 0.01f, 1.0f, kRed, 0, 0},
                            {0, 16, 0.01f, 1.0f, kRed, 0, 0},
                            {32, 0, 0.01f, 1.0f, kRed, 0, 0},
                            {32, 16, 0.01f, 1.0f, kRed, 0, 0}};
    ASSERT_TRUE(RwImm2DRenderPrimitive(rwPRIMTYPETRISTRIP, red, 4));
    ASSERT_EQ(RwCameraEndUpdate(target), target);

    RwTexture *texture = RwTextureCreate(raster);
    ASSERT_NE(texture, nullptr);
    texture->filterMode = rwFILTERNEAREST;
    ShowTexture(texture);
    ExpectQuarters(0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF);
    // The texture holds its own copy: the main camera's drawing left it alone.
    RwUInt8 *pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
    ASSERT_NE(pixels, nullptr);
    RwUInt32 top, bottom;
    std::memcpy(&top, pixels + 4 * raster->stride, 4);
    std::memcpy(&bottom, pixels + 28 * raster->stride, 4);
    RwRasterUnlock(raster);
    EXPECT_EQ(top & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bottom & 0xFFFFFF, 0x0000FFu);
    RwTextureSetRaster(texture, nullptr); // the camera keeps the raster
    RwTextureDestroy(texture);
}

// A camera texture drawn again every frame, read through a lock between
// frames: each frame shows that frame's clear and quad, not a kept copy.
TEST_F(TextureRender, ACameraTextureRedrawnEachFrameShowsTheLatestFrame)
{
    RwRaster *raster = RwRasterCreate(128, 128, 0, rwRASTERTYPECAMERATEXTURE);
    ASSERT_NE(raster, nullptr);
    target = NewCamera(raster, 128, 128);
    ASSERT_NE(target, nullptr);
    RwTexture *texture = RwTextureCreate(raster);
    ASSERT_NE(texture, nullptr);
    texture->filterMode = rwFILTERNEAREST;
    struct Frame {
        RwRGBA clear;
        RwUInt32 quad;
    } frames[] = {{{0, 0, 255, 255}, kRed}, {{0, 255, 0, 255}, kWhite}, {{255, 255, 255, 255}, kBlue}};
    RwRGBA white{255, 255, 255, 255};
    ASSERT_EQ(RwCameraClear(target, &white, 2), target);
    for (const Frame &f : frames) {
        // The image only, as an effect clearing its texture each frame does.
        ASSERT_EQ(RwCameraClear(target, const_cast<RwRGBA *>(&f.clear), 1), target);
        ASSERT_EQ(RwCameraBeginUpdate(target), target);
        RwImm2DVertex quad[4] = {{0, 0, 0.01f, 1.0f, f.quad, 0, 0},
                                 {0, 64, 0.01f, 1.0f, f.quad, 0, 0},
                                 {128, 0, 0.01f, 1.0f, f.quad, 0, 0},
                                 {128, 64, 0.01f, 1.0f, f.quad, 0, 0}};
        ASSERT_TRUE(RwImm2DRenderPrimitive(rwPRIMTYPETRISTRIP, quad, 4));
        ASSERT_EQ(RwCameraEndUpdate(target), target);
        const RwUInt32 clear = (RwUInt32)f.clear.red << 16 | (RwUInt32)f.clear.green << 8 | f.clear.blue;
        ShowTexture(texture);
        ExpectQuarters(f.quad & 0xFFFFFF, f.quad & 0xFFFFFF, clear, clear);
        RwUInt8 *pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
        ASSERT_NE(pixels, nullptr);
        RwUInt32 bottom;
        std::memcpy(&bottom, pixels + 100 * raster->stride, 4);
        RwRasterUnlock(raster);
        EXPECT_EQ(bottom & 0xFFFFFF, clear);
    }
    RwTextureSetRaster(texture, nullptr);
    RwTextureDestroy(texture);
}

// A DXT5 texture read from its stored form blends by the alpha of its blocks:
// opaque, half-transparent and fully transparent white over blue.
TEST_F(TextureRender, ACompressedTextureWithAlphaBlendsOverTheBackground)
{
    DxtNativeTexture stored;
    stored.compression = 5;
    stored.format = rwRASTERFORMAT8888;
    // The four 4 x 4 blocks, row by row: both alpha ends and both colour ends
    // (white) the same, so every index picks them.
    for (RwUInt8 alpha : {255, 128, 0, 128}) {
        const RwUInt8 block[16] = {alpha, alpha, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        for (RwUInt8 byte : block) stored.level.push_back(byte);
    }
    RwTexture *texture = ReadNativeTexture(DxtChunk(stored));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(RwD3D8TextureHasAlpha(texture));
    texture->filterMode = rwFILTERNEAREST;

    ShowTexture(texture, RwRGBA{0, 0, 255, 255});
    ExpectQuarters(0xFFFFFF, 0x8080FF, 0x0000FF, 0x8080FF, 0x0000FF);
    RwTextureDestroy(texture);
}

// Immediate mode 3D takes its texture from the device's render states.
TEST_F(TextureRender, ImmediateModeDrawsWithTheBoundTextureRaster)
{
    RwRaster *raster = RwRasterCreate(2, 1, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT888);
    ASSERT_NE(raster, nullptr);
    RwUInt8 *pixels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    ASSERT_NE(pixels, nullptr);
    const RwUInt32 texels[2] = {kGreen, kBlue};
    std::memcpy(pixels, texels, 8);
    RwRasterUnlock(raster);

    RwRGBA black{0, 0, 0, 255};
    ASSERT_EQ(RwCameraClear(camera, &black, 3), camera);
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    ASSERT_TRUE(RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster));
    ASSERT_TRUE(RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, (void *)rwFILTERNEAREST));
    ASSERT_TRUE(RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, (void *)rwTEXTUREADDRESSCLAMP));
    // A screen-filling quad at depth 4, u running from 0 on the left to 1 on the right.
    auto at = [](RwReal sx, RwReal sy, RwReal u) {
        const RwReal z = 4;
        return RwImm3DVertex{{(0.5f - sx / kW) * 2 * z, (0.5f - sy / kH) * 2 * z, z}, {0, 0, 0}, kWhite, u, 0.5f};
    };
    RwImm3DVertex quad[4] = {at(0, 0, 0), at(0, kH, 0), at(kW, 0, 1), at(kW, kH, 1)};
    ASSERT_NE(RwImm3DTransform(quad, 4, nullptr, rwIM3D_VERTEXUV | rwIM3D_ALLOPAQUE), nullptr);
    ASSERT_TRUE(RwImm3DRenderPrimitive(rwPRIMTYPETRISTRIP));
    RwImm3DEnd();
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    ASSERT_EQ(RwCameraEndUpdate(camera), camera);

    ExpectBackBufferPixel(20, 32, 0x00FF00);
    ExpectBackBufferPixel(76, 32, 0x0000FF);
    RwRasterDestroy(raster);
}

}  // namespace

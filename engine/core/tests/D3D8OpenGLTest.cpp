// The engine on the Direct3D 8 driver over OpenGL: open on a window, list the
// sub-systems and modes, start, clear the camera raster and show it.
#include <cstring>
#include <string>

#include "BackBufferReadback.h"
#include "EngineFixture.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"

namespace {

// Runs the engine on the OpenGL back end against a real window and checks what reaches the device
// and the back buffer. SetUp only selects the back end and makes the window; each test goes
// through init, open and start itself before it creates rasters. Pixels go in through clears and
// locks, and come back through locks, BackBufferPixel or the device's own calls. TearDown resets
// the engine before it destroys the window, because the device draws on that window.
class D3D8OpenGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetEngine();
        D3D8SelectBackend(D3D8Backend::OpenGL);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        window = WinCreateWindow("engine", 96, 64, 0);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        ResetEngine();
        DestroyWindow(window);
    }
    HWND window = nullptr;
};

TEST_F(D3D8OpenGL, OpensListsStartsAndClearsTheWindow)
{
    RwEngineOpenParams params{window};
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    ASSERT_TRUE(RwEngineOpen(&params));
    ASSERT_GE(RwEngineGetSubSystemCount(), 1);
    RwSubSystemInfo info;
    ASSERT_NE(RwEngineGetSubSystemInfo(&info, 0), nullptr);
    // A find from position 0 that must return 0 is a prefix test; the rest of the name may vary.
    EXPECT_EQ(std::string(info.name).rfind("OpenGL display", 0), 0u) << info.name;
    ASSERT_GE(RwEngineGetVideoModeCount(), 2);
    RwVideoMode mode;
    ASSERT_NE(RwEngineGetVideoModeInfo(&mode, 0), nullptr);
    EXPECT_EQ(mode.flags, 0); // the desktop, windowed
    EXPECT_EQ(mode.depth, 32);
    ASSERT_NE(RwEngineGetVideoModeInfo(&mode, 1), nullptr);
    EXPECT_EQ(mode.flags, rwVIDEOMODEEXCLUSIVE);
    // The mode is picked between open and start, since starting creates the device for it.
    ASSERT_TRUE(RwEngineSetVideoMode(0));
    ASSERT_TRUE(RwEngineStart());

    IDirect3DSurface8 *depth = nullptr;
    ASSERT_EQ(RwD3D8GetCurrentD3DDevice()->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc;
    depth->GetDesc(&desc);
    // GetDepthStencilSurface adds a reference, which has to be given back or the surface outlives
    // its owner.
    depth->Release();
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Width, 96u);

    RwRaster *camera = RwRasterCreate(96, 64, 0, rwRASTERTYPECAMERA);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(RwRasterPushContext(camera), camera);
    ASSERT_TRUE(RwRasterClear((RwInt32)0xFF336699));
    // Covers x 80 to 95 and y 48 to 63, so it ends on the last pixel of the 96 x 64 window.
    RwRect corner{80, 48, 16, 16};
    ASSERT_TRUE(RwRasterClearRect(&corner, (RwInt32)0xFFCC2211));
    EXPECT_EQ(RwRasterShowRaster(camera, window, 0), camera);
    // One point far from the corner, the last pixel inside it, and (79, 63), one column to its
    // left, which must keep the first colour.
    for (auto [x, y, want] : {std::tuple{10, 10, 0x336699u}, {95, 63, 0xCC2211u}, {79, 63, 0x336699u}}) {
        DWORD got = BackBufferPixel(x, y);
        // Blue, green and red are compared one by one with a tolerance of 2, which leaves room for
        // rounding; the top byte is ignored.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR((int)((got >> shift) & 0xFF), (int)((want >> shift) & 0xFF), 2) << x << "," << y;
    }
    RwRasterPopContext();
    RwRasterDestroy(camera);
}

// A window made larger between frames: the reset follows the client area.
TEST_F(D3D8OpenGL, WindowResizeIsFollowedByTheReset)
{
    RwEngineOpenParams params{window};
    ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
    // A live camera texture makes the reset deal with a render target, which Direct3D 8 keeps in
    // the default pool and wants released first.
    RwRaster *target = RwRasterCreate(32, 32, 0, rwRASTERTYPECAMERATEXTURE);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(WinSetClientSize(window, 128, 80));
    ASSERT_TRUE(RwD3D8ResetDevice(TRUE));
    IDirect3DSurface8 *back = nullptr;
    ASSERT_EQ(RwD3D8GetCurrentD3DDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 80u);
    // The device must be usable again after the reset; the scene begun here is closed by the
    // EndScene below.
    EXPECT_TRUE(RwD3D8TestAndBeginScene());
    RwD3D8GetCurrentD3DDevice()->EndScene();
    RwRasterDestroy(target);
}

TEST_F(D3D8OpenGL, LocksReadAndWriteRasterPixels)
{
    RwEngineOpenParams params{window};
    ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());

    // Mip levels lock at their own size, never below one pixel.
    RwRaster *mipped = RwRasterCreate(256, 64, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP);
    ASSERT_NE(mipped, nullptr);
    // Level 2 of 256 x 64 is 64 x 16. The raster describes the locked level until the unlock puts
    // the full size back.
    ASSERT_NE(RwRasterLock(mipped, 2, rwRASTERLOCKWRITE), nullptr);
    EXPECT_EQ(mipped->width, 64);
    EXPECT_EQ(mipped->height, 16);
    EXPECT_EQ(mipped->stride, 64 * 4);
    EXPECT_EQ(RwRasterLock(mipped, 0, rwRASTERLOCKREAD), nullptr); // already locked
    RwRasterUnlock(mipped);
    EXPECT_EQ(mipped->width, 256);
    EXPECT_EQ(mipped->height, 64);
    // 256 shifted right by 8 is 1, but 64 shifted by 8 is 0, so the height has to be raised to 1.
    ASSERT_NE(RwRasterLock(mipped, 8, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(mipped->width, 1);
    EXPECT_EQ(mipped->height, 1);
    RwRasterUnlock(mipped);
    RwRasterDestroy(mipped);

    // A texture written through a sub-raster lock keeps its pixels.
    RwRaster *texture = RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwRaster *sub = RwRasterCreate(0, 0, 0, rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
    RwRect rect{4, 8, 2, 2};
    ASSERT_EQ(RwRasterSubRaster(sub, texture, &rect), sub);
    // The pointer starts at the sub-raster's corner, so the first pixel written is (4, 8) of the
    // texture.
    RwUInt8 *pixels = RwRasterLock(sub, 0, rwRASTERLOCKWRITE);
    ASSERT_NE(pixels, nullptr);
    const RwUInt32 red = 0xFFFF0000;
    std::memcpy(pixels, &red, 4);
    RwRasterUnlock(sub);
    pixels = RwRasterLock(texture, 0, rwRASTERLOCKREAD);
    ASSERT_NE(pixels, nullptr);
    RwUInt32 got;
    // Eight rows down and four 4-byte pixels across in the parent.
    std::memcpy(&got, pixels + 8 * texture->stride + 4 * 4, 4);
    EXPECT_EQ(got, red);
    RwRasterUnlock(texture);
    // A lock taken through the sub-raster must leave no mark on the parent, as a raster still
    // marked locked refuses the next lock.
    EXPECT_EQ(texture->privateFlags & (rwRASTERPIXELLOCKEDREAD | rwRASTERPIXELLOCKEDWRITE), 0);
    RwRasterDestroy(sub);
    RwRasterDestroy(texture);

    // The camera raster reads and writes the back buffer; read-only locks leave it.
    RwRaster *camera = RwRasterCreate(96, 64, 0, rwRASTERTYPECAMERA);
    ASSERT_EQ(RwRasterPushContext(camera), camera);
    ASSERT_TRUE(RwRasterClear((RwInt32)0xFF204060));
    // Reading brings in the cleared pixels and writing sends them back on unlock. Both are needed
    // here, because one pixel is changed and the rest must survive.
    pixels = RwRasterLock(camera, 0, rwRASTERLOCKREAD | rwRASTERLOCKWRITE);
    ASSERT_NE(pixels, nullptr);
    std::memcpy(&got, pixels + 5 * camera->stride + 5 * 4, 4);
    EXPECT_EQ(got & 0xFFFFFF, 0x204060u);
    const RwUInt32 white = 0xFFFFFFFF;
    std::memcpy(pixels + 5 * camera->stride + 5 * 4, &white, 4);
    RwRasterUnlock(camera);
    EXPECT_EQ(BackBufferPixel(5, 5), 0xFFFFFFu);
    // The right-hand neighbour keeps the clear colour, so only the one pixel was changed.
    EXPECT_EQ(BackBufferPixel(6, 5), 0x204060u);
    RwRasterPopContext();
    RwRasterDestroy(camera);

    // A z raster cannot be locked.
    RwRaster *z = RwRasterCreate(16, 16, 0, rwRASTERTYPEZBUFFER);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(RwRasterLock(z, 0, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000E);
    RwRasterDestroy(z);
}

TEST_F(D3D8OpenGL, PaletteLocksReachTheDevice)
{
    RwEngineOpenParams params{window};
    ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
    RwRaster *r = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);
    ASSERT_NE(r, nullptr);
    RwUInt8 *palette = RwRasterLockPalette(r, rwRASTERLOCKWRITE);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(r->privateFlags & rwRASTERPALETTELOCKEDWRITE, rwRASTERPALETTELOCKEDWRITE);
    // Entry 7 starts at byte 28. Green and blue are not written, so they are not checked.
    palette[7 * 4 + 0] = 0x11; // red, green, blue, alpha
    palette[7 * 4 + 3] = 0xFF;
    RwRasterUnlockPalette(r);
    EXPECT_EQ(r->palette, nullptr);
    EXPECT_EQ(r->privateFlags & (rwRASTERPALETTELOCKED | rwRASTERPALETTELOCKEDWRITE), 0);
    PALETTEENTRY entries[256];
    // Palette 0 is the number taken by the first palettised raster after a start.
    ASSERT_EQ(RwD3D8GetCurrentD3DDevice()->GetPaletteEntries(0, entries), D3D_OK);
    EXPECT_EQ(entries[7].peRed, 0x11);
    // Direct3D 8 keeps a palette entry's alpha in peFlags.
    EXPECT_EQ(entries[7].peFlags, 0xFF);
    RwRasterDestroy(r);
}

}  // namespace

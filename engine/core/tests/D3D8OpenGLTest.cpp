// The engine on the Direct3D 8 driver over OpenGL: open on a window, list the
// sub-systems and modes, start, clear the camera raster and show it.
#include <cstring>
#include <string>

#include "EngineFixture.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"

namespace {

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
    // The back buffer pixel at (x, y) as 0x00RRGGBB.
    static DWORD BackBufferPixel(int x, int y)
    {
        IDirect3DSurface8 *back = nullptr;
        EXPECT_EQ(RwD3D8GetCurrentD3DDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        DWORD p;
        std::memcpy(&p, (const RwUInt8 *)lr.pBits + y * lr.Pitch + x * 4, 4);
        back->UnlockRect();
        back->Release();
        return p & 0xFFFFFF;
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
    EXPECT_EQ(std::string(info.name).rfind("OpenGL display", 0), 0u) << info.name;
    ASSERT_GE(RwEngineGetVideoModeCount(), 2);
    RwVideoMode mode;
    ASSERT_NE(RwEngineGetVideoModeInfo(&mode, 0), nullptr);
    EXPECT_EQ(mode.flags, 0); // the desktop, windowed
    EXPECT_EQ(mode.depth, 32);
    ASSERT_NE(RwEngineGetVideoModeInfo(&mode, 1), nullptr);
    EXPECT_EQ(mode.flags, rwVIDEOMODEEXCLUSIVE);
    ASSERT_TRUE(RwEngineSetVideoMode(0));
    ASSERT_TRUE(RwEngineStart());

    IDirect3DSurface8 *depth = nullptr;
    ASSERT_EQ(RwD3D8GetCurrentD3DDevice()->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC desc;
    depth->GetDesc(&desc);
    depth->Release();
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Width, 96u);

    RwRaster *camera = RwRasterCreate(96, 64, 0, rwRASTERTYPECAMERA);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(RwRasterPushContext(camera), camera);
    ASSERT_TRUE(RwRasterClear((RwInt32)0xFF336699));
    RwRect corner{80, 48, 16, 16};
    ASSERT_TRUE(RwRasterClearRect(&corner, (RwInt32)0xFFCC2211));
    EXPECT_EQ(RwRasterShowRaster(camera, window, 0), camera);
    for (auto [x, y, want] : {std::tuple{10, 10, 0x336699u}, {95, 63, 0xCC2211u}, {79, 63, 0x336699u}}) {
        DWORD got = BackBufferPixel(x, y);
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
    EXPECT_TRUE(RwD3D8TestAndBeginScene());
    RwD3D8GetCurrentD3DDevice()->EndScene();
    RwRasterDestroy(target);
}

}  // namespace

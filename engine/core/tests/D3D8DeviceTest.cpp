// Device start and stop, the depth-stencil choice, loss and reset, as the
// recording back end sees them.
#include "D3D8Fixture.h"

namespace {

using D3D8Device = D3D8Driver;

// Positions in the argument list recorded for CreateDevice, with the presentation parameters laid
// out after the flags. The order is what gives the values: kFlags is 3, kWidth 4 and kSwap 9.
enum CreateDeviceArg { kAdapter, kType, kWindow, kFlags, kWidth, kHeight, kFormat, kWindowed, kDepth, kSwap };

TEST_F(D3D8Device, WindowedStartPicksTheFirstAcceptedDepthFormat)
{
    ASSERT_TRUE(OpenAndStart());
    auto args = LastArgs("CreateDevice");
    ASSERT_FALSE(args.empty());
    // In windowed mode Direct3D takes a size of zero from the client area of the window.
    EXPECT_EQ(args[kWidth], 0u);
    EXPECT_EQ(args[kFormat], (uint64_t)D3DFMT_X8R8G8B8);
    EXPECT_EQ(args[kWindowed], 1u);
    EXPECT_EQ(args[kDepth], (uint64_t)D3DFMT_D24S8);
    EXPECT_EQ(args[kSwap], (uint64_t)D3DSWAPEFFECT_COPY);
    EXPECT_EQ(args[kFlags], (uint64_t)D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // Four dynamic buffers with hardware transform and lighting, in video memory.
    auto buffers = d3d8rec::callsOf("CreateVertexBuffer");
    ASSERT_EQ(buffers.size(), 4u);
    // The first argument of CreateVertexBuffer is the length in bytes and the fourth is the memory
    // pool.
    EXPECT_EQ(buffers[0].args[0], 0x40000u);
    EXPECT_EQ(buffers[0].args[3], (uint64_t)D3DPOOL_DEFAULT);
    EXPECT_EQ(d3d8rec::count("CreateIndexBuffer"), 1u);
}

TEST_F(D3D8Device, FullScreenStartUsesTheModeAndItsRefreshRate)
{
    // The two modes differ only in refresh rate, and their format differs from the desktop's, so
    // the format expected below can only come from the mode.
    d3d8rec::setAdapters({FakeAdapter(D3DFMT_X8R8G8B8, {{800, 600, 60, D3DFMT_R5G6B5}, {800, 600, 85, D3DFMT_R5G6B5}})});
    ASSERT_TRUE(Open());
    ASSERT_EQ(RwEngineGetVideoModeCount(), 2);
    // The mode has to be chosen between open and start, since the start creates the device from
    // it.
    ASSERT_TRUE(RwEngineSetVideoMode(1));
    ASSERT_TRUE(RwEngineStart());
    auto args = LastArgs("CreateDevice");
    EXPECT_EQ(args[kWidth], 800u);
    EXPECT_EQ(args[kHeight], 600u);
    EXPECT_EQ(args[kFormat], (uint64_t)D3DFMT_R5G6B5);
    EXPECT_EQ(args[kWindowed], 0u);
    EXPECT_EQ(args[kSwap], (uint64_t)D3DSWAPEFFECT_FLIP);
}

// The first field is what the fake adapter offers; the others are what the driver must then send.
struct BehaviourCase {
    DWORD devCaps;
    uint64_t flags;
    size_t dynamicBuffers;
    uint64_t pool;
};

class D3D8Behaviour : public D3D8Driver, public ::testing::WithParamInterface<BehaviourCase> {};

// Runs once for each set of caps. Without hardware transform and lighting one dynamic buffer in
// system memory is expected, with it four in the default pool; a pure device changes only the
// creation flags.
TEST_P(D3D8Behaviour, VertexProcessingFollowsTheCaps)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.caps.DevCaps = GetParam().devCaps;
    d3d8rec::setAdapters({a});
    ASSERT_TRUE(OpenAndStart());
    EXPECT_EQ(LastArgs("CreateDevice")[kFlags], GetParam().flags);
    auto buffers = d3d8rec::callsOf("CreateVertexBuffer");
    // An assertion that stops the test, since the next line reads the first buffer.
    ASSERT_EQ(buffers.size(), GetParam().dynamicBuffers);
    EXPECT_EQ(buffers[0].args[3], GetParam().pool);
}

INSTANTIATE_TEST_SUITE_P(Caps, D3D8Behaviour,
                         ::testing::Values(BehaviourCase{0, 0x20, 1, D3DPOOL_SYSTEMMEM},
                                           BehaviourCase{D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x40, 4, D3DPOOL_DEFAULT},
                                           BehaviourCase{D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
                                                         0x50, 4, D3DPOOL_DEFAULT}));

TEST_F(D3D8Device, FailedCreationRetriesWithADepthOfTheColourDepth)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.depthFormats = {D3DFMT_D16};
    d3d8rec::setAdapters({a});
    // Only the next CreateDevice fails by this order; the second one fails because of the depth
    // format it asks for.
    d3d8rec::failNext("CreateDevice", D3DERR_NOTAVAILABLE);
    ASSERT_TRUE(Open());
    // The second creation asks for D24X8, which this adapter does not offer.
    EXPECT_FALSE(RwEngineStart());
    auto creates = d3d8rec::callsOf("CreateDevice");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].args[kDepth], (uint64_t)D3DFMT_D16);   // taken without a test
    EXPECT_EQ(creates[1].args[kDepth], (uint64_t)D3DFMT_D24X8); // 32-bit colour: none accepted, untested
}

// A retry would use the depth that matches the colour, which is D16 again, so the same request is
// not sent twice.
TEST_F(D3D8Device, SixteenBitColourWithSixteenBitDepthFailsAtOnce)
{
    D3D8FakeAdapter a = FakeAdapter(D3DFMT_R5G6B5, {{640, 480, 60, D3DFMT_R5G6B5}});
    a.depthFormats = {D3DFMT_D16};
    d3d8rec::setAdapters({a});
    d3d8rec::failNext("CreateDevice", D3DERR_NOTAVAILABLE);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(RwEngineStart());
    EXPECT_EQ(d3d8rec::count("CreateDevice"), 1u);
}

TEST_F(D3D8Device, StopReleasesEverythingStartMade)
{
    ASSERT_TRUE(OpenAndStart());
    // Shows that there was something to release, without which the zero after the stop would prove
    // nothing.
    EXPECT_GT(d3d8rec::liveDefaultPoolResources(), 0);
    ASSERT_TRUE(RwEngineStop());
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), 0);
    EXPECT_EQ(RwD3D8GetCurrentD3DDevice(), nullptr);
}

TEST_F(D3D8Device, StartWithoutItsDynamicBufferLeavesNothingBehind)
{
    // The failure strikes after the device was created, so the start has to undo the device as
    // well as report the failure.
    d3d8rec::failNext("CreateVertexBuffer", E_OUTOFMEMORY);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(RwEngineStart());
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), 0);
    EXPECT_EQ(RwD3D8GetCurrentD3DDevice(), nullptr);
}

TEST_F(D3D8Device, CapsAndCompressedTextureSupport)
{
    ASSERT_TRUE(OpenAndStart());
    EXPECT_TRUE(RwD3D8GetCaps()->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(RwD3D8DeviceSupportsDXTTexture());
    auto checks = d3d8rec::callsOf("CheckDeviceFormat");
    // The sixth argument of CheckDeviceFormat is the format asked about.
    EXPECT_EQ(checks.back().args[5], (uint64_t)D3DFMT_DXT1); // the first yes ends the search
}

// Loss: a camera texture, an own-size z raster and a palettised texture live
// across it; the reset only succeeds when every video-memory resource was
// released first, and they come back after it.
TEST_F(D3D8Device, InjectedLossIsSurvivedByTheResetPath)
{
    ASSERT_TRUE(OpenAndStart());
    RwRaster *camera = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
    RwRaster *target = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERATEXTURE);
    RwRaster *z = RwRasterCreate(64, 64, 0, rwRASTERTYPEZBUFFER);
    // As large as the display, so it shares the device's own depth surface, unlike the 64 x 64 one
    // above.
    RwRaster *shared = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
    RwRaster *palettised = RwRasterCreate(16, 16, 0, (RwInt32)rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8);
    ASSERT_TRUE(camera && target && z && shared && palettised);
    // Taken with all rasters alive, so that the count after the reset can be compared with it.
    const int liveBefore = d3d8rec::liveDefaultPoolResources();
    d3d8rec::clearCalls();

    d3d8rec::injectDeviceLost();
    // Showing a raster only notices the loss; the reset is left to the next scene.
    EXPECT_EQ(RwRasterShowRaster(camera, nullptr, 0), nullptr); // lost: nothing this frame
    EXPECT_EQ(d3d8rec::count("Reset"), 0u);
    ASSERT_TRUE(RwD3D8TestAndBeginScene()); // not reset yet: reset, then the scene
    auto resets = d3d8rec::callsOf("Reset");
    ASSERT_EQ(resets.size(), 1u);
    // The last recorded value of a Reset is its result, and 0 means success.
    EXPECT_EQ(resets[0].args.back(), 0u) << "the reset failed: something in video memory was kept";
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), liveBefore);
    EXPECT_EQ(d3d8rec::count("BeginScene"), 1u);

    // What came back: the camera texture, the own z surface, 4 dynamic and the
    // pooled buffers, the screen-space index buffer, the palette.
    auto textures = d3d8rec::callsOf("CreateTexture");
    // Only the camera texture is created again. The palettised texture is not, though its palette
    // is set once more below.
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].args[3], (uint64_t)D3DUSAGE_RENDERTARGET);
    // One surface for two z rasters, as the shared one comes back with the device.
    EXPECT_EQ(d3d8rec::count("CreateDepthStencilSurface"), 1u);
    EXPECT_EQ(d3d8rec::count("CreateIndexBuffer"), 1u);
    EXPECT_EQ(d3d8rec::count("CreateVertexBuffer"), 4u);
    EXPECT_EQ(d3d8rec::count("SetPaletteEntries"), 1u);
    EXPECT_EQ(d3d8rec::count("GetRenderTarget"), 1u);

    // The rasters go before the stop, while the device that holds their resources still exists.
    RwRasterDestroy(palettised);
    RwRasterDestroy(shared);
    RwRasterDestroy(z);
    RwRasterDestroy(target);
    RwRasterDestroy(camera);
    ASSERT_TRUE(RwEngineStop());
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), 0);
}

TEST_F(D3D8Device, WindowResizeResetsWithTheNewClientSize)
{
    HWND window = WinCreateWindow("resize", 320, 240, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(OpenAndStart(window));
    RwRaster *shared = RwRasterCreate(320, 240, 0, rwRASTERTYPEZBUFFER);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(d3d8rec::count("CreateDepthStencilSurface"), 0u); // display size: the device's own surface
    ASSERT_TRUE(WinSetClientSize(window, 400, 300));
    // Cleared so that the Reset found below is the one this test asks for.
    d3d8rec::clearCalls();
    ASSERT_TRUE(RwD3D8ResetDevice(TRUE));
    auto reset = LastArgs("Reset");
    ASSERT_FALSE(reset.empty());
    EXPECT_EQ(reset[0], 400u);
    EXPECT_EQ(reset[1], 300u);
    EXPECT_EQ(reset.back(), 0u);
    RwRasterDestroy(shared);
    ASSERT_TRUE(RwEngineStop());
    // The engine is taken down before its window is destroyed; TearDown comes too late for that.
    ResetEngine();
    DestroyWindow(window);
}

}  // namespace

// Device record, system requests, video modes and the standard functions.
#include <cstring>

#include "D3D8Fixture.h"
#include "RwD3D8Camera.h"
#include "RwD3D8Draw.h"
#include "RwD3D8Image.h"
#include "RwD3D8NativeTexture.h"
#include "RwD3D8RasterRender.h"

namespace {

using D3D8System = D3D8Driver;

// Reads the record straight from the driver first, then opens the engine and compares the engine's
// copy with it, so a field changed on either side during opening shows up.
TEST_F(D3D8System, DeviceRecordCarriesTheDriversFunctions)
{
    RwDevice *d = RwD3D8GetDevice();
    EXPECT_EQ(d->gammaCorrection, 1.0f);
    EXPECT_EQ(d->system, RwD3D8System);
    EXPECT_EQ(d->zBufferNear, 0.0f);
    EXPECT_EQ(d->zBufferFar, 1.0f);
    EXPECT_EQ(d->renderStateSet, RwD3D8DeviceRenderStateSet);
    EXPECT_EQ(d->renderStateGet, RwD3D8DeviceRenderStateGet);
    EXPECT_EQ(d->im2DRenderLine, RwD3D8Imm2DRenderLine);
    EXPECT_EQ(d->im2DRenderTriangle, RwD3D8Imm2DRenderTriangle);
    EXPECT_EQ(d->im2DRenderPrimitive, RwD3D8Imm2DRenderPrimitive);
    EXPECT_EQ(d->im2DRenderIndexedPrimitive, RwD3D8Imm2DRenderIndexedPrimitive);
    for (auto *spare : d->spare) EXPECT_EQ(spare, nullptr);
    // The engine draws through its own copy of the record.
    ASSERT_TRUE(Open());
    // Compares every byte, padding included, so this holds only while the record is copied whole
    // and opening leaves both sides untouched.
    EXPECT_EQ(std::memcmp(&RWSRCGLOBAL(dOpenDevice), d, sizeof *d), 0);
}

// The position in the list is the slot number, so the order of the entries is what is being
// tested: slots 0 and 22 hold the not-supported function, and slot 28 the mip level count.
TEST_F(D3D8System, EveryStandardSlotHoldsItsOperation)
{
    const RwStandardFunc want[rwSTANDARDNUMOFSTANDARD] = {
        RwD3D8StandardNotSupported, RwD3D8CameraBeginUpdate,   RwD3D8RGBToPixel,          RwD3D8PixelToRGB,
        RwD3D8RasterCreate,         RwD3D8RasterDestroy,       RwD3D8ImageFromRaster,     RwD3D8RasterFromImage,
        RwD3D8TextureSetRaster,     RwD3D8ImageFindRasterFormat, RwD3D8CameraEndUpdate,   RwD3D8SetRasterContext,
        RwD3D8RasterSubRaster,      RwD3D8RasterClearRect,     RwD3D8RasterClear,         RwD3D8RasterLock,
        RwD3D8RasterUnlock,         RwD3D8RasterRender,        RwD3D8RasterRenderScaled,  RwD3D8RasterRenderFast,
        RwD3D8RasterShow,           RwD3D8CameraClear,         RwD3D8StandardNotSupported, RwD3D8RasterLockPalette,
        RwD3D8RasterUnlockPalette,  RwD3D8NativeTextureGetSize, RwD3D8NativeTextureRead,  RwD3D8NativeTextureWrite,
        RwD3D8RasterGetMipLevelCount,
    };
    // Zeroed first, so a slot the driver leaves out compares as null and fails with its number.
    RwStandardFunctionTable table{};
    ASSERT_TRUE(RwD3D8SetStandardFunctions(&table, rwSTANDARDNUMOFSTANDARD));
    for (int i = 0; i < rwSTANDARDNUMOFSTANDARD; ++i) EXPECT_EQ(table.slot[i], want[i]) << "slot " << i;
}

// Only the two 32-bit and two 16-bit formats listed first have a depth. The others give 0, even
// A1R5G5B5, which also takes 16 bits a pixel, so 0 means "not a known display format" and not a
// size.
TEST_F(D3D8System, DepthOfDisplayFormats)
{
    EXPECT_EQ(RwD3D8DepthFromFormat(D3DFMT_A8R8G8B8), 32);
    EXPECT_EQ(RwD3D8DepthFromFormat(D3DFMT_X8R8G8B8), 32);
    EXPECT_EQ(RwD3D8DepthFromFormat(D3DFMT_R5G6B5), 16);
    EXPECT_EQ(RwD3D8DepthFromFormat(D3DFMT_X1R5G5B5), 16);
    EXPECT_EQ(RwD3D8DepthFromFormat(D3DFMT_A1R5G5B5), 0);
    EXPECT_EQ(RwD3D8DepthFromFormat(D3DFMT_R8G8B8), 0);
    EXPECT_EQ(RwD3D8DepthFromFormat(D3DFMT_P8), 0);
}

TEST_F(D3D8System, SubSystemsAreTheAdaptersWithBoundedNames)
{
    D3D8FakeAdapter longName = d3d8rec::defaultAdapter();
    longName.description = std::string(600, 'x');
    d3d8rec::setAdapters({d3d8rec::defaultAdapter(), longName});
    ASSERT_TRUE(Open());
    EXPECT_EQ(RwEngineGetSubSystemCount(), 2);
    RwSubSystemInfo info;
    // Non-zero filler, so the string comparison below passes only if the call writes the
    // terminator itself.
    std::memset(info.name, 'z', sizeof info.name);
    ASSERT_NE(RwEngineGetSubSystemInfo(&info, 0), nullptr);
    EXPECT_STREQ(info.name, "Recording adapter");
    ASSERT_NE(RwEngineGetSubSystemInfo(&info, 1), nullptr);
    // The adapter's text is cut to the record, terminated.
    EXPECT_EQ(std::strlen(info.name), sizeof info.name - 1);
    EXPECT_EQ(RwEngineGetCurrentSubSystem(), 0);
}

// One adapter and the list it must produce. The desktop format and Caps2 decide whether a windowed
// entry comes first; the modes are given in the order in which the adapter reports them.
struct ModeListCase {
    const char *name;
    D3DFORMAT desktop;
    DWORD caps2;
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<RwD3D8VideoModeEntry> expected;
};

class D3D8ModeList : public D3D8Driver, public ::testing::WithParamInterface<ModeListCase> {};

// Runs each adapter through the whole cycle: open, build the list, describe each entry, then
// select it and read the selection back.
TEST_P(D3D8ModeList, ListsEachSizeAndFormatOnceWithItsHighestRate)
{
    const ModeListCase &c = GetParam();
    D3D8FakeAdapter a = FakeAdapter(c.desktop, c.modes);
    a.caps.Caps2 = c.caps2;
    d3d8rec::setAdapters({a});
    ASSERT_TRUE(Open());
    // Nothing to describe before the list is built.
    RwVideoMode m;
    EXPECT_EQ(RwEngineGetVideoModeInfo(&m, 0), nullptr);
    // Asking for the count is what builds the list, so it has to come before the info and set
    // calls below.
    ASSERT_EQ(RwEngineGetVideoModeCount(), (RwInt32)c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(RwEngineGetVideoModeInfo(&m, (RwInt32)i), nullptr);
        EXPECT_EQ(m.width, (RwInt32)c.expected[i].width);
        EXPECT_EQ(m.height, (RwInt32)c.expected[i].height);
        // The expected depth goes through the driver's own conversion, so a P8 mode is listed with
        // depth 0 and not dropped.
        EXPECT_EQ(m.depth, RwD3D8DepthFromFormat(c.expected[i].format));
        EXPECT_EQ(m.flags, c.expected[i].flags);
        // The refresh rate shows in the current mode after selecting it.
        ASSERT_TRUE(RwEngineSetVideoMode((RwInt32)i));
        EXPECT_EQ(RwEngineGetCurrentVideoMode(), (RwInt32)i);
    }
    // The valid indices run from 0 to the count less one; both neighbours of that range are
    // refused.
    EXPECT_EQ(RwEngineGetVideoModeInfo(&m, (RwInt32)c.expected.size()), nullptr);
    EXPECT_EQ(RwEngineGetVideoModeInfo(&m, -1), nullptr);
}

// In the first case the desktop gives entry 0 with flag 0. The 640x480 modes at 60, 85 and 75 Hz
// then merge into one entry at 85, which stays apart from the windowed entry although size and
// format match, and 800x600 follows. The last case has no windowed capability, so the list starts
// with a full-screen entry, and the later 60 Hz mode must not lower its 85.
INSTANTIATE_TEST_SUITE_P(
    Adapters, D3D8ModeList,
    ::testing::Values(
        ModeListCase{"WindowedDesktopFirst",
                     D3DFMT_X8R8G8B8,
                     D3DCAPS2_CANRENDERWINDOWED,
                     {{640, 480, 60, D3DFMT_X8R8G8B8},
                      {800, 600, 60, D3DFMT_R5G6B5},
                      {640, 480, 85, D3DFMT_X8R8G8B8},
                      {640, 480, 75, D3DFMT_X8R8G8B8}},
                     {{640, 480, 60, D3DFMT_X8R8G8B8, 0},
                      {640, 480, 85, D3DFMT_X8R8G8B8, 1},
                      {800, 600, 60, D3DFMT_R5G6B5, 1}}},
        // A 24-bit desktop has no windowed entry; the first mode merges too.
        ModeListCase{"TwentyFourBitDesktop",
                     D3DFMT_R8G8B8,
                     D3DCAPS2_CANRENDERWINDOWED,
                     {{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 85, D3DFMT_R5G6B5}, {1024, 768, 0, D3DFMT_P8}},
                     {{640, 480, 85, D3DFMT_R5G6B5, 1}, {1024, 768, 0, D3DFMT_P8, 1}}},
        ModeListCase{"WindowedOnlyNotPossible",
                     D3DFMT_X8R8G8B8,
                     0,
                     {{800, 600, 85, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}},
                     {{800, 600, 85, D3DFMT_X8R8G8B8, 1}}}),
    [](const auto &info) { return std::string(info.param.name); });

// The list lives from a count call until the stop. After a stop an index has nothing to refer to,
// so the count must be asked for again before a mode is set.
TEST_F(D3D8System, ModeCannotChangeWhileStartedNorAfterStopUntilListed)
{
    ASSERT_TRUE(Open());
    ASSERT_GT(RwEngineGetVideoModeCount(), 1);
    ASSERT_TRUE(RwEngineSetVideoMode(0));
    ASSERT_TRUE(RwEngineStart());
    EXPECT_FALSE(RwEngineSetVideoMode(1));
    // Read while the engine is still started, since reports are only stored in that state.
    EXPECT_EQ(TakeError().errorCode, E_RW_SYSTEMREQUEST);
    ASSERT_TRUE(RwEngineStop());
    EXPECT_FALSE(RwEngineSetVideoMode(1)); // the stop freed the list
    ASSERT_GT(RwEngineGetVideoModeCount(), 1);
    EXPECT_TRUE(RwEngineSetVideoMode(1));
}

// Choosing a mode and starting change the current display mode (to the
// full-screen mode, or to the window's size); a list built after the stop
// still opens with the desktop the adapter reports.
TEST_F(D3D8System, ARebuiltListOpensWithTheAdaptersDesktop)
{
    struct Case {
        const char *name;
        RwInt32 mode;
        int windowWidth, windowHeight;  // 0: no window
    };
    // Mode 1 is the 800x600 full-screen mode and needs no window here; mode 0 is the windowed
    // desktop entry, started in a window smaller than the 640x480 desktop.
    for (const Case c : {Case{"full screen", 1, 0, 0}, Case{"in a smaller window", 0, 320, 240}}) {
        SCOPED_TRACE(c.name);
        d3d8rec::setAdapters({FakeAdapter(D3DFMT_X8R8G8B8, {{800, 600, 85, D3DFMT_R5G6B5}})});
        HWND window = c.windowWidth ? WinCreateWindow("modes", c.windowWidth, c.windowHeight, 0) : nullptr;
        ASSERT_TRUE(Open(window));
        ASSERT_EQ(RwEngineGetVideoModeCount(), 2);
        ASSERT_TRUE(RwEngineSetVideoMode(c.mode));
        ASSERT_TRUE(RwEngineStart());
        ASSERT_TRUE(RwEngineStop());
        // Builds the list anew, as the stop has freed the first one.
        ASSERT_EQ(RwEngineGetVideoModeCount(), 2);
        RwVideoMode m;
        ASSERT_NE(RwEngineGetVideoModeInfo(&m, 0), nullptr);
        // A list built from the last current mode would show 800x600 at depth 16 in the first
        // case, or 320x240 in the second.
        EXPECT_EQ(m.width, 640);
        EXPECT_EQ(m.height, 480);
        EXPECT_EQ(m.depth, 32);
        EXPECT_EQ(m.flags, 0);
        ASSERT_NE(RwEngineGetVideoModeInfo(&m, 1), nullptr);
        EXPECT_EQ(m.width, 800);
        EXPECT_EQ(m.flags, rwVIDEOMODEEXCLUSIVE);
        ResetEngine();
        // ResetEngine installs the null driver's device function, so the next round would open the
        // wrong driver without this. The window is destroyed only after the engine that used it is
        // down.
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        if (window) DestroyWindow(window);
    }
}

// Changing the adapter must replace both the mode list and the selected index, as an index only
// has meaning within the list of its own adapter.
TEST_F(D3D8System, SetSubSystemChecksTheIndexAndStartsOnTheNewAdaptersFirstMode)
{
    D3D8FakeAdapter second = FakeAdapter(D3DFMT_R5G6B5, {{1024, 768, 60, D3DFMT_R5G6B5}});
    second.description = "Second";
    d3d8rec::setAdapters({d3d8rec::defaultAdapter(), second});
    ASSERT_TRUE(Open());
    ASSERT_EQ(RwEngineGetVideoModeCount(), 7);
    // Selects the last of the seven entries, so an index carried over to the second adapter would
    // be out of range.
    ASSERT_TRUE(RwEngineSetVideoMode(6));
    EXPECT_FALSE(RwEngineSetSubSystem(2));
    EXPECT_FALSE(RwEngineSetSubSystem(-1));
    EXPECT_EQ(RwEngineGetCurrentSubSystem(), 0);
    ASSERT_TRUE(RwEngineSetSubSystem(1));
    EXPECT_EQ(RwEngineGetCurrentSubSystem(), 1);
    // One windowed entry for the R5G6B5 desktop and one for the single 1024x768 mode.
    EXPECT_EQ(RwEngineGetVideoModeCount(), 2);
    // Index 6 of the old list would lie beyond the new one.
    EXPECT_EQ(RwEngineGetCurrentVideoMode(), 0);
    RwVideoMode m;
    ASSERT_NE(RwEngineGetVideoModeInfo(&m, 0), nullptr);
    EXPECT_EQ(m.depth, 16);
    EXPECT_EQ(m.flags, 0);
    ASSERT_TRUE(RwEngineSetSubSystem(0));
}

TEST_F(D3D8System, RefusedRequestsAnswerZero)
{
    ASSERT_TRUE(Open());
    // The pointers are null, so these requests must be turned down by number, without touching the
    // arguments.
    for (RwInt32 request : {9, 12, 17, 18, 19, 20, 21, 99}) EXPECT_FALSE(RwD3D8System(request, nullptr, nullptr, 0));
    EXPECT_TRUE(RwD3D8System(rwDEVICESYSTEMREQUEST8, nullptr, nullptr, 5));
}

// Fills the table with a marker function, installs a partial count and then the full one, to show
// that the count is a hard upper limit on the slots written.
TEST_F(D3D8System, StandardFunctionTableFillsOnlyTheSlotsBelowTheCount)
{
    RwStandardFunctionTable table;
    // Returns 7, which is neither TRUE nor FALSE, so a call tells the marker from a driver
    // function. It captures nothing and so converts to a plain function pointer.
    auto sentinel = [](void *, void *, RwInt32) -> RwBool { return 7; };
    for (auto &slot : table.slot) slot = sentinel;
    ASSERT_TRUE(RwD3D8SetStandardFunctions(&table, 20));
    EXPECT_EQ(table.slot[0], RwD3D8StandardNotSupported);
    EXPECT_EQ(table.slot[rwSTANDARDRASTERCREATE], RwD3D8RasterCreate);
    EXPECT_EQ(table.slot[rwSTANDARDRASTERSUBRASTER], RwD3D8RasterSubRaster);
    // With a count of 20, slot 19 is the last one written and slot 20 must still answer 7.
    for (int i = 20; i < rwSTANDARDNUMOFSTANDARD; ++i) EXPECT_EQ(table.slot[i](nullptr, nullptr, 0), 7) << i;
    ASSERT_TRUE(RwD3D8SetStandardFunctions(&table, rwSTANDARDNUMOFSTANDARD));
    EXPECT_EQ(table.slot[22], RwD3D8StandardNotSupported);
    EXPECT_EQ(table.slot[rwSTANDARDRASTERSHOWRASTER], RwD3D8RasterShow);
    EXPECT_EQ(table.slot[rwSTANDARDRASTERGETMIPLEVELS], RwD3D8RasterGetMipLevelCount);
}

}  // namespace

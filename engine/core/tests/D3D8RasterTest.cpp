// Rasters: the core's records and context stack, and the driver's formats,
// resources and palettes, on the recording back end.
#include <algorithm>
#include <cstring>

#include "D3D8Fixture.h"

namespace {

// Checks how rasters are recorded, nested, pushed as contexts, given a format and backed by device
// resources. The back end logs device calls with their arguments and can be told to fail the next
// ones, so a test creates a raster and then compares its fields with the log. Tests clear the log
// just before the step they measure, and take the recorded error straight after a refused call.
// The adapter has to be in place before the engine opens, because the choice of formats depends on
// it.
class D3D8Raster : public D3D8Driver {
protected:
    // Nothing is started in SetUp, so a test can describe its own device first. Tests content with
    // the default adapter call OpenAndStart directly.
    void StartWith(const D3D8FakeAdapter &adapter)
    {
        d3d8rec::setAdapters({adapter});
        ASSERT_TRUE(OpenAndStart());
    }
    // A raster keeps its format word without the low byte; shifting it back lets it be compared
    // with the rwRASTERFORMAT constants.
    static RwInt32 Format(const RwRaster *r) { return r->cFormat << 8; }
};

// Its parameters turn the type and format constants, which belong to different enumerations, into
// plain integers before they are joined.
constexpr RwInt32 Flags(RwInt32 type, RwInt32 format) { return type | format; }

TEST_F(D3D8Raster, RecordsSubRastersAndOffsets)
{
    ASSERT_TRUE(OpenAndStart());
    RwRaster *top = RwRasterCreate(256, 256, 0, rwRASTERTYPETEXTURE);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->parent, top);
    RwInt16 x = -1, y = -1;
    RwRasterGetOffset(top, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    RwRaster *mid = RwRasterCreate(0, 0, 0, rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
    RwRaster *leaf = RwRasterCreate(0, 0, 0, rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
    RwRect a{32, 32, 64, 64}, b{16, 8, 8, 8};
    ASSERT_EQ(RwRasterSubRaster(mid, top, &a), mid);
    ASSERT_EQ(RwRasterSubRaster(leaf, mid, &b), leaf);
    RwRasterGetOffset(leaf, &x, &y);
    // Offsets add up along the chain: 32 + 16 across and 32 + 8 down, measured from top.
    EXPECT_EQ(x, 48);
    EXPECT_EQ(y, 40);
    // The parent is the raster that owns the pixels, not mid, which leaf was cut from.
    EXPECT_EQ(leaf->parent, top);
    EXPECT_EQ(leaf->depth, top->depth);
    EXPECT_EQ(leaf->cFormat, top->cFormat);
    // Only a raster made without storage can become a sub-raster.
    RwRaster *owning = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE);
    EXPECT_EQ(RwRasterSubRaster(owning, top, &a), nullptr);
    // The mip-level count asks the driver only with the mip-map flag.
    EXPECT_EQ(RwRasterGetNumLevels(top), 1);
    RwRaster *mipped = RwRasterCreate(64, 16, 0, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATMIPMAP));
    ASSERT_NE(mipped, nullptr);
    // The longer side decides: 64, 32, 16, 8, 4, 2, 1 makes seven levels, with the height staying
    // at 1 once it gets there.
    EXPECT_EQ(RwRasterGetNumLevels(mipped), 7);
    // Sub-rasters go before top, whose pixels they refer to.
    for (RwRaster *r : {mipped, owning, leaf, mid, top}) RwRasterDestroy(r);
}

TEST_F(D3D8Raster, ContextStack)
{
    ASSERT_TRUE(OpenAndStart());
    // The bottom of the stack is an empty raster rather than null, so the current context can be
    // read before anything is pushed. Clearing it is still refused.
    RwRaster *base = RwRasterGetCurrentContext();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->cFlags, rwRASTERDONTALLOCATE);
    EXPECT_EQ(base->width, 0);
    EXPECT_EQ(base->height, 0);
    EXPECT_FALSE(RwRasterClear(0));
    EXPECT_EQ(TakeError().errorCode, E_RW_NORASTERCONTEXT);
    RwRaster *camera = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
    ASSERT_EQ(RwRasterPushContext(camera), camera);
    EXPECT_EQ(RwRasterGetCurrentContext(), camera);
    d3d8rec::clearCalls();
    EXPECT_TRUE(RwRasterClear((RwInt32)0xFF102030));
    auto clear = LastArgs("Clear");
    ASSERT_FALSE(clear.empty());
    // Arguments 2 and 3 of the device's Clear are the flags and the colour. Only the target is
    // cleared, and the colour passes through unchanged.
    EXPECT_EQ(clear[2], (uint64_t)D3DCLEAR_TARGET);
    EXPECT_EQ(clear[3], 0xFF102030u);
    // The pop returns the raster it takes off and makes the one below current again. It comes
    // before the destroy, so the stack never holds a dead raster.
    EXPECT_EQ(RwRasterPopContext(), camera);
    EXPECT_EQ(RwRasterGetCurrentContext(), base);
    RwRasterDestroy(camera);
}

// One device, one request and the expected result. Format and depth count only where created is
// true; refused rows leave them at 0.
struct TextureFormatCase {
    const char *name;
    std::vector<D3DFORMAT> textureFormats;
    DWORD textureCaps;
    RwInt32 flags;
    bool created;
    RwInt32 format; // expected format word
    RwInt32 depth;
};

class D3D8TextureFormat : public D3D8Raster, public ::testing::WithParamInterface<TextureFormatCase> {};

TEST_P(D3D8TextureFormat, ChosenForTheDevice)
{
    const TextureFormatCase &c = GetParam();
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.textureFormats = c.textureFormats;
    a.caps.TextureCaps = c.textureCaps;
    StartWith(a);
    RwRaster *r = RwRasterCreate(16, 16, 0, c.flags);
    ASSERT_EQ(r != nullptr, c.created);
    if (!r) return;
    EXPECT_EQ(Format(r), c.format);
    EXPECT_EQ(r->depth, c.depth);
    RwRasterDestroy(r);
}

// The widest texture support the rows use. A row that is refused in spite of it, such as
// Pal8888WithoutPaletteAlpha, fails because of the caps and not a missing format.
const std::vector<D3DFORMAT> kAll = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                                     D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_L8,     D3DFMT_P8};

// With no format in the request the driver picks one, trying 8888, then 4444, then 1555. A format
// that is named is granted or refused, never replaced: 565 on a device with only A8R8G8B8 gives no
// raster. A palette request without an entry format gets 8888 entries where the device has palette
// alpha and 888 where it has not.
INSTANTIATE_TEST_SUITE_P(
    Devices, D3D8TextureFormat,
    ::testing::Values(
        TextureFormatCase{"Default8888", kAll, 0, rwRASTERTYPETEXTURE, true, rwRASTERFORMAT8888, 32},
        TextureFormatCase{"No8888Gives4444", {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5}, 0, rwRASTERTYPETEXTURE, true,
                          rwRASTERFORMAT4444, 16},
        TextureFormatCase{"No4444Gives1555", {D3DFMT_A1R5G5B5}, 0, rwRASTERTYPENORMAL, true, rwRASTERFORMAT1555, 16},
        TextureFormatCase{"PaletteWithAlpha", kAll, D3DPTEXTURECAPS_ALPHAPALETTE,
                          Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL8), true,
                          rwRASTERFORMAT8888 | rwRASTERFORMATPAL8, 8},
        TextureFormatCase{"PaletteWithoutAlpha", kAll, 0, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL8), true,
                          rwRASTERFORMAT888 | rwRASTERFORMATPAL8, 8},
        TextureFormatCase{"NoP8", {D3DFMT_A8R8G8B8}, 0, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL8), false, 0, 0},
        TextureFormatCase{"Pal8888WithoutPaletteAlpha", kAll, 0,
                          Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL8 | rwRASTERFORMAT8888), false, 0, 0},
        TextureFormatCase{"UnsupportedGivenFormat", {D3DFMT_A8R8G8B8}, 0,
                          Flags(rwRASTERTYPETEXTURE, rwRASTERFORMAT565), false, 0, 0},
        TextureFormatCase{"GivenLum8", kAll, 0, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATLUM8), true,
                          rwRASTERFORMATLUM8, 8},
        TextureFormatCase{"MipFlagsKept", kAll, 0,
                          Flags(rwRASTERTYPETEXTURE, rwRASTERFORMAT565 | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP),
                          true, rwRASTERFORMAT565 | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP, 16}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(D3D8Raster, RefusedFormatsRecordTheirErrors)
{
    ASSERT_TRUE(OpenAndStart());
    // Creation does not convert 4-bit palettes. RwD3D8FindCorrectRasterFormat does, and callers
    // ask it first, as in FourBitPaletteRequestsBecomeEightBitTextures.
    EXPECT_EQ(RwRasterCreate(16, 16, 0, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL4 | rwRASTERFORMAT888)), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000D);
    EXPECT_EQ(RwRasterCreate(16, 16, 0, 3), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000D);
    // A camera raster stands for the back buffer and takes its format, 888 here, so naming another
    // one is an error.
    EXPECT_EQ(RwRasterCreate(16, 16, 0, Flags(rwRASTERTYPECAMERA, rwRASTERFORMAT565)), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000D);
    // The z depth is 32 (D24S8): a 16-bit camera texture or z raster does not fit.
    EXPECT_EQ(RwRasterCreate(16, 16, 0, Flags(rwRASTERTYPECAMERATEXTURE, rwRASTERFORMAT565)), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000D);
    EXPECT_EQ(RwRasterCreate(16, 16, 0, Flags(rwRASTERTYPEZBUFFER, rwRASTERFORMAT16)), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000D);
    EXPECT_EQ(RwRasterCreate(16, 16, 0, Flags(rwRASTERTYPECAMERATEXTURE, rwRASTERFORMAT888 | rwRASTERFORMATPAL8)),
              nullptr);
    // A palettised render target is turned down with a different code from the requests above.
    EXPECT_EQ(TakeError().errorCode, 2);
}

TEST_F(D3D8Raster, EveryTypeGetsItsResource)
{
    ASSERT_TRUE(OpenAndStart());
    d3d8rec::clearCalls();
    RwRaster *normal = RwRasterCreate(32, 16, 0, rwRASTERTYPENORMAL);
    RwRaster *camera = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
    RwRaster *cameraTexture = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERATEXTURE);
    RwRaster *z = RwRasterCreate(64, 64, 0, rwRASTERTYPEZBUFFER);
    ASSERT_TRUE(normal && camera && cameraTexture && z);
    auto textures = d3d8rec::callsOf("CreateTexture");
    // Only the normal raster and the camera texture create textures, in that order. The camera
    // raster uses the back buffer and the z raster gets a depth surface.
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].args[4], (uint64_t)D3DFMT_A8R8G8B8);
    EXPECT_EQ(textures[0].args[5], (uint64_t)D3DPOOL_MANAGED);
    // Arguments 3, 4 and 5 of CreateTexture are usage, format and pool. A render target cannot be
    // managed, so it goes to the default pool and must be remade after a reset.
    EXPECT_EQ(textures[1].args[3], (uint64_t)D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(textures[1].args[4], (uint64_t)D3DFMT_X8R8G8B8);
    EXPECT_EQ(textures[1].args[5], (uint64_t)D3DPOOL_DEFAULT);
    EXPECT_EQ(Format(cameraTexture), rwRASTERFORMAT888);
    EXPECT_EQ(Format(camera), rwRASTERFORMAT888);
    EXPECT_EQ(camera->depth, 32);
    EXPECT_EQ(camera->cFlags, rwRASTERDONTALLOCATE);
    EXPECT_EQ(Format(z), rwRASTERFORMAT32);
    EXPECT_EQ(LastArgs("CreateDepthStencilSurface")[2], (uint64_t)D3DFMT_D24S8);
    EXPECT_TRUE(RwD3D8RasterHasAlpha(normal));
    EXPECT_FALSE(RwD3D8RasterHasAlpha(cameraTexture));
    // Counted while all four rasters live. Destroying the z raster and the camera texture must
    // lower it by exactly two; the managed texture is not part of it.
    const int live = d3d8rec::liveDefaultPoolResources();
    RwRasterDestroy(z);
    RwRasterDestroy(cameraTexture);
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), live - 2);
    RwRasterDestroy(camera);
    RwRasterDestroy(normal);
}

TEST_F(D3D8Raster, ZeroSizedRastersOwnNothing)
{
    ASSERT_TRUE(OpenAndStart());
    d3d8rec::clearCalls();
    // One side of zero is enough: the raster is valid but is flagged as having no storage, and the
    // device is never asked for a texture.
    RwRaster *r = RwRasterCreate(0, 16, 0, rwRASTERTYPETEXTURE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cFlags, rwRASTERDONTALLOCATE);
    EXPECT_EQ(r->stride, 0);
    EXPECT_EQ(r->depth, 32); // the format's depth; 16 only where none was set
    EXPECT_EQ(d3d8rec::count("CreateTexture"), 0u);
    RwRasterDestroy(r);
}

TEST_F(D3D8Raster, DisplaySizedZRasterSharesTheDeviceSurface)
{
    ASSERT_TRUE(OpenAndStart());
    d3d8rec::clearCalls();
    RwRaster *z = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
    ASSERT_NE(z, nullptr);
    // At the display's size the raster borrows the device's own depth surface instead of creating
    // one.
    EXPECT_EQ(d3d8rec::count("CreateDepthStencilSurface"), 0u);
    const int live = d3d8rec::liveDefaultPoolResources();
    RwRasterDestroy(z);
    // The borrowed surface must survive the raster, so destroying it releases nothing from the
    // default pool.
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), live);
}

TEST_F(D3D8Raster, OutOfVideoMemoryEvictsAndRetriesOnce)
{
    ASSERT_TRUE(OpenAndStart());
    // One failure: the first attempt fails, managed resources are evicted, and the second attempt
    // succeeds.
    d3d8rec::failNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    RwRaster *r = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERATEXTURE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(d3d8rec::count("ResourceManagerDiscardBytes"), 1u);
    RwRasterDestroy(r);
    // Two failures use up both the first attempt and the retry. A third attempt would succeed and
    // break the expectation of null.
    d3d8rec::failNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
    EXPECT_EQ(RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERATEXTURE), nullptr);
    EXPECT_EQ(TakeError().errorCode, 2);
    d3d8rec::failNext("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY, 2);
    EXPECT_EQ(RwRasterCreate(64, 64, 0, rwRASTERTYPEZBUFFER), nullptr);
    EXPECT_EQ(TakeError().errorCode, 2);
}

TEST_F(D3D8Raster, CameraTextureFallsBackToTheDisplayFormat)
{
    // A 16-bit desktop, so the display format is 565 and differs from the 888 used elsewhere.
    D3D8FakeAdapter a = FakeAdapter(D3DFMT_R5G6B5, {{640, 480, 60, D3DFMT_R5G6B5}});
    StartWith(a);
    d3d8rec::failNext("CreateTexture", D3DERR_NOTAVAILABLE);
    RwRaster *r = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERATEXTURE);
    ASSERT_NE(r, nullptr);
    auto last = LastArgs("CreateTexture");
    // The second attempt asks for a plain texture, with usage 0, in the display's format. The
    // raster's format and depth must follow what was really created.
    EXPECT_EQ(last[3], 0u);
    EXPECT_EQ(last[4], (uint64_t)D3DFMT_R5G6B5);
    EXPECT_EQ(Format(r), rwRASTERFORMAT565);
    EXPECT_EQ(r->depth, 16);
    RwRasterDestroy(r);
}

TEST_F(D3D8Raster, PaletteNumbersComeBackOnlyWhenLast)
{
    ASSERT_TRUE(OpenAndStart());
    auto palettised = [] { return RwRasterCreate(8, 8, 0, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL8)); };
    // The first two take numbers 0 and 1.
    RwRaster *a = palettised();
    RwRaster *b = palettised();
    ASSERT_TRUE(a && b);
    // Numbers show in what the reset sends again.
    RwRasterDestroy(b);
    RwRaster *c = palettised(); // takes b's number back
    // Number 0 is freed below the live number 1 and is not handed out again, so d gets 2. Together
    // with c, which took 1, that leaves 1 and 2 in use.
    RwRasterDestroy(a);         // not the last: a gap
    RwRaster *d = palettised();
    // Drops the palettes sent when the rasters were made, leaving only those the reset sends.
    d3d8rec::clearCalls();
    d3d8rec::injectDeviceLost();
    // Two attempts at a scene let the driver notice the loss and then recover from it.
    RwD3D8TestAndBeginScene();
    RwD3D8TestAndBeginScene();
    std::vector<uint64_t> numbers;
    for (auto &call : d3d8rec::callsOf("SetPaletteEntries")) numbers.push_back(call.args[0]);
    // Sorted because the order in which the reset walks the palettes is not part of the check.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<uint64_t>{1, 2}));
    RwRasterDestroy(c);
    RwRasterDestroy(d);
}

// A 4-bit palette request comes out as an 8-bit palettised texture with its palette.
TEST_F(D3D8Raster, FourBitPaletteRequestsBecomeEightBitTextures)
{
    ASSERT_TRUE(OpenAndStart());
    const RwInt32 format = RwD3D8FindCorrectRasterFormat(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL4);
    // The 8888 part describes the palette entries, not the pixels, which is why the raster's depth
    // below is 8.
    EXPECT_EQ(format, rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);
    RwRaster *r = RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | format);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->depth, 8);
    EXPECT_EQ(LastArgs("CreateTexture")[4], (uint64_t)D3DFMT_P8);
    RwRasterDestroy(r);
}

TEST_F(D3D8Raster, BestFormatForImages)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    // Just one format with alpha and one without, and no palettes. Requests with alpha must land
    // on 4444 and those without on 565.
    a.textureFormats = {D3DFMT_A4R4G4B4, D3DFMT_R5G6B5};
    a.renderTargetFormats = {D3DFMT_X8R8G8B8};
    StartWith(a);
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPETEXTURE, rwRASTERFORMAT8888), rwRASTERFORMAT4444);
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPETEXTURE, rwRASTERFORMAT888), rwRASTERFORMAT565);
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPETEXTURE, rwRASTERFORMATLUM8), rwRASTERFORMAT565);
    // A 4-bit palette may hold alpha, so without palette support it becomes the alpha format.
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPETEXTURE, rwRASTERFORMATPAL4), rwRASTERFORMAT4444);
    // The palette flag is dropped along with the palette, while the mip-map flag is carried over
    // to the replacement.
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPETEXTURE, rwRASTERFORMAT888 | rwRASTERFORMATPAL8 | rwRASTERFORMATMIPMAP),
              rwRASTERFORMAT565 | rwRASTERFORMATMIPMAP);
    // Camera textures are matched against the render target formats, so the missing 8888 texture
    // support does not affect them.
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPECAMERATEXTURE, 0), rwRASTERFORMAT888);
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPECAMERATEXTURE, rwRASTERFORMAT4444), rwRASTERFORMAT888);
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPECAMERA, 0), rwRASTERFORMAT888);
    EXPECT_EQ(RwD3D8FindCorrectRasterFormat(rwRASTERTYPEZBUFFER, 0), rwRASTERFORMAT32);
    // Sets the format on a bare zeroed record, which shows the same choice being made without
    // creating a raster.
    RwRaster r{};
    ASSERT_TRUE(RwD3D8RasterSetFormat(&r, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMAT8888)));
    EXPECT_EQ(r.cFormat << 8, rwRASTERFORMAT4444);
    EXPECT_EQ(r.depth, 16);
}

}  // namespace

namespace {

// A texture larger than the device allows is made smaller; the raster's size
// is the one the device holds, so a level written by its size stays inside it.
TEST_F(D3D8Raster, FittedTexturesReportTheSizeTheDeviceHolds)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    // 300 is cut to the limit of 256, while 200 is within it but not a power of two and so comes
    // down to 128.
    a.caps.MaxTextureWidth = a.caps.MaxTextureHeight = 256;
    a.caps.TextureCaps = D3DPTEXTURECAPS_POW2;
    StartWith(a);
    for (RwInt32 type : {rwRASTERTYPETEXTURE, rwRASTERTYPECAMERATEXTURE}) {
        RwRaster *r = RwRasterCreate(300, 200, 0, type | rwRASTERFORMAT8888);
        ASSERT_NE(r, nullptr) << type;
        EXPECT_EQ(r->width, 256) << type;
        EXPECT_EQ(r->height, 128) << type;
        RwUInt8 *pixels = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
        ASSERT_NE(pixels, nullptr) << type;
        // Fills exactly the size the raster reports, 128 rows of 1024 bytes. Had it kept the
        // requested 300 x 200, these writes would run past the locked level.
        for (RwInt32 y = 0; y < r->height; ++y) std::fill_n(pixels + y * r->stride, r->width * 4, 0x5A);
        RwRasterUnlock(r);
        RwRasterDestroy(r);
    }
}

// Writing the top level of a texture with automatic mip levels rebuilds the
// lower ones when it is unlocked; writing a lower level leaves the others.
TEST_F(D3D8Raster, WritingTheTopLevelRebuildsAutomaticMipLevels)
{
    ASSERT_TRUE(OpenAndStart());
    RwRaster *r = RwRasterCreate(
        8, 8, 0, Flags(rwRASTERTYPETEXTURE, rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP));
    ASSERT_NE(r, nullptr);
    // The loops follow the raster's size, which is the level's own while it is locked. The
    // assertion inside leaves only this lambda; the test itself goes on.
    const auto fill = [&](RwUInt8 level, RwUInt32 colour) {
        RwUInt8 *pixels = RwRasterLock(r, level, rwRASTERLOCKWRITE);
        ASSERT_NE(pixels, nullptr);
        for (RwInt32 y = 0; y < r->height; ++y)
            for (RwInt32 x = 0; x < r->width; ++x) std::memcpy(pixels + y * r->stride + x * 4, &colour, 4);
        // The unlock is what starts the rebuild, so lower levels hold the new colour only from
        // here on.
        RwRasterUnlock(r);
    };
    const auto expectLevel = [&](RwUInt8 level, RwUInt32 colour) {
        RwUInt8 *pixels = RwRasterLock(r, level, rwRASTERLOCKREAD);
        ASSERT_NE(pixels, nullptr);
        // 8, 4, 2 and 1 for levels 0 to 3.
        EXPECT_EQ(r->width, 8 >> level);
        for (RwInt32 y = 0; y < r->height; ++y)
            for (RwInt32 x = 0; x < r->width; ++x) {
                RwUInt32 got;
                std::memcpy(&got, pixels + y * r->stride + x * 4, 4);
                EXPECT_EQ(got, colour) << "level " << int(level) << " at " << x << "," << y;
            }
        RwRasterUnlock(r);
    };
    fill(0, 0xFF3366CC);
    // A single colour stays the same under averaging, so the rebuilt levels can be compared
    // exactly.
    for (RwUInt8 level : {1, 2, 3}) expectLevel(level, 0xFF3366CC);
    fill(1, 0xFF102030);
    expectLevel(1, 0xFF102030);
    // Level 2 still has the colour of the first fill. Had the write to level 1 set off a rebuild,
    // it would have changed as well.
    expectLevel(2, 0xFF3366CC);
    // The rebuild keeps the raster's automatic flag for the next write.
    EXPECT_TRUE(Format(r) & rwRASTERFORMATAUTOMIPMAP);
    RwRasterDestroy(r);
}

}  // namespace

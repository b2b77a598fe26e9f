// Textures loaded by name from PNG files through the default loaders, on the
// Direct3D 8 driver's recording back end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "RtPNG.h"
#include "RwD3D8.h"
#include "TestDir.h"
#include "d3d8/D3D8Backend.h"

namespace {

namespace fs = std::filesystem;

// Writes small solid-colour PNG files, loads them back by name as textures or rasters, and
// compares the locked bytes with values worked out from the colours. SetUp starts the engine on
// the recording back end and TearDown takes it down again, so each test has its own engine run. A
// test fills TEXTURES, loads, then reads through Level, Palette and Word. The scratch member is
// built before SetUp and destroyed after TearDown, so it spans all the file work.
class PngTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is upper case and the image path set below is lower case, so a load succeeds
        // only if the lookup ignores case.
        fs::create_directories("TEXTURES");
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{nullptr};
        // The && chain runs the three steps in order and stops at the first that fails.
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        // SetUp creates no folder for the first entry, so a load has to go on to the second.
        RwImageSetPath("missing\\;textures\\");
    }
    void TearDown() override
    {
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        // The null device and the OpenGL back end are selected again for the tests that run next
        // in this process.
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    // A solid w x h PNG written by the engine's writer.
    static void Solid(const char *file, RwInt32 w, RwInt32 h, RwRGBA colour)
    {
        RwImage *image = RwImageCreate(w, h, 32);
        RwImageAllocatePixels(image);
        for (RwInt32 y = 0; y < h; ++y)
            for (RwInt32 x = 0; x < w; ++x) std::memcpy(image->cpPixels + y * image->stride + 4 * x, &colour, 4);
        // ASSERT_NE returns from this helper only; the calling test still goes on to its load
        // after a failed write.
        ASSERT_NE(RtPNGImageWrite(image, file), nullptr);
        RwImageDestroy(image);
    }
    // The bytes of one mip level, read through a lock.
    static std::vector<RwUInt8> Level(RwRaster *raster, RwInt32 level)
    {
        const RwUInt8 *pixels = RwRasterLock(raster, (RwUInt8)level, rwRASTERLOCKREAD);
        std::vector<RwUInt8> bytes;
        // A failed lock gives an empty vector. The size uses the stride, so row padding is
        // included, and both fields are read before the unlock.
        if (pixels) bytes.assign(pixels, pixels + (size_t)raster->stride * raster->height);
        RwRasterUnlock(raster);
        return bytes;
    }
    static std::vector<RwUInt8> Palette(RwRaster *raster)
    {
        const RwUInt8 *palette = RwRasterLockPalette(raster, rwRASTERLOCKREAD);
        std::vector<RwUInt8> bytes;
        if (palette) bytes.assign(palette, palette + 1024);
        RwRasterUnlockPalette(raster);
        return bytes;
    }
    // Counts four-byte pixels from the start of the buffer, padding included; 4 * pixel + 4 must
    // not exceed its size.
    static RwUInt32 Word(const std::vector<RwUInt8> &bytes, size_t pixel)
    {
        RwUInt32 w;
        std::memcpy(&w, bytes.data() + 4 * pixel, 4);
        return w;
    }
    TestDir scratch;
};

TEST_F(PngTextureTest, MaskedTextureLoadsFromAnUpperCaseFolder)
{
    Solid("TEXTURES/ROAD.PNG", 4, 2, {200, 100, 50, 255});
    // The mask's own alpha is 255, so the 0x80 expected below can only come from its green value
    // of 128.
    Solid("TEXTURES/ROADMASK.PNG", 4, 2, {0, 128, 0, 255});
    RwTexture *texture = RwTextureRead("Road", "roadmask");
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "Road");
    EXPECT_STREQ(texture->mask, "roadmask");
    RwRaster *raster = texture->raster;
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->cFormat << 8, rwRASTERFORMAT8888);
    EXPECT_EQ(raster->width, 4);
    EXPECT_TRUE(RwD3D8RasterHasAlpha(raster));
    // Pixel 5 is column 1 of row 1: alpha 0x80, red 0xC8 = 200, green 0x64 = 100, blue 0x32 = 50.
    EXPECT_EQ(Word(Level(raster, 0), 5), 0x80C86432u);
    EXPECT_EQ(RwTextureRead("ROAD", nullptr), texture);  // now in the current dictionary
    RwTextureDestroy(texture);
}

TEST_F(PngTextureTest, MipLevelsComeFromTheirOwnFiles)
{
    // Each level file has its own colour, so a pixel tells which file filled the level.
    Solid("TEXTURES/TREE.PNG", 4, 4, {255, 0, 0, 255});
    Solid("TEXTURES/TREEM1.PNG", 2, 2, {0, 255, 0, 255});
    Solid("TEXTURES/treem2.png", 3, 3, {0, 0, 255, 255});  // resampled to 1 x 1
    RwTextureSetMipmapping(TRUE);
    RwTexture *texture = RwTextureRead("tree", nullptr);
    ASSERT_NE(texture, nullptr);
    RwRaster *raster = texture->raster;
    EXPECT_EQ(raster->cFormat << 8, rwRASTERFORMAT888 | rwRASTERFORMATMIPMAP);
    ASSERT_EQ(RwRasterGetNumLevels(raster), 3);
    EXPECT_EQ(Word(Level(raster, 0), 15), 0xFFFF0000u);
    EXPECT_EQ(Word(Level(raster, 1), 3), 0xFF00FF00u);
    EXPECT_EQ(Word(Level(raster, 2), 0), 0xFF0000FFu);

    Solid("TEXTURES/BUSH.PNG", 4, 4, {1, 2, 3, 255});  // no level files
    // A missing level file fails the whole load, although level 0 could be read.
    EXPECT_EQ(RwTextureRead("bush", nullptr), nullptr);
    RwTextureDestroy(texture);
}

TEST_F(PngTextureTest, AutomaticMipLevelsAreResampledFromLevelZero)
{
    Solid("TEXTURES/SKY.PNG", 4, 4, {10, 20, 30, 255});
    RwTextureSetMipmappingAndAutoMipmapping(TRUE);
    RwTexture *texture = RwTextureRead("sky", nullptr);
    ASSERT_NE(texture, nullptr);
    RwRaster *raster = texture->raster;
    ASSERT_EQ(RwRasterGetNumLevels(raster), 3);
    // The driver does not regenerate levels at unlock yet: generate them here.
    ASSERT_TRUE(RwTextureGenerateMipmaps(raster, nullptr));
    // Averaging equal pixels changes nothing, so the 1 x 1 level keeps 10, 20, 30 as 0A, 14, 1E.
    EXPECT_EQ(Word(Level(raster, 2), 0), 0xFF0A141Eu);
    RwTextureDestroy(texture);
}

TEST_F(PngTextureTest, PalettedFilesGivePalettedTextures)
{
    RwImage *image = RwImageCreate(2, 2, 8);
    RwImageAllocatePixels(image);
    for (int i = 0; i < 256; ++i) image->palette[i] = {(RwUInt8)i, 0, 0, 255};
    // The rows of this 2 x 2 image are 4 bytes apart: indices 1 and 2, two bytes of padding, then
    // 3 and 4.
    std::memcpy(image->cpPixels, "\x01\x02\0\0\x03\x04", 6);
    ASSERT_NE(RtPNGImageWrite(image, "TEXTURES/PAL.PNG"), nullptr);
    RwImageDestroy(image);
    RwTexture *texture = RwTextureRead("pal", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->raster->cFormat << 8, rwRASTERFORMATPAL8 | rwRASTERFORMAT888);
    const std::vector<RwUInt8> indices = Level(texture->raster, 0);
    ASSERT_GE(indices.size(), 4u);
    const RwInt32 stride = (RwInt32)indices.size() / 2;
    EXPECT_EQ((std::vector<RwUInt8>{indices[0], indices[1], indices[stride], indices[stride + 1]}),
              (std::vector<RwUInt8>{1, 2, 3, 4}));
    // Entry 3 was written with red 3, and red is the first byte of a palette entry, unlike in the
    // pixel words above.
    EXPECT_EQ(Palette(texture->raster)[4 * 3], 3);
    RwTextureDestroy(texture);
}

TEST_F(PngTextureTest, RastersReadFromFilesAndPixelsReadBack)
{
    Solid("TEXTURES/SIGN.PNG", 3, 2, {40, 80, 120, 255});
    Solid("TEXTURES/SIGNM.PNG", 3, 2, {0, 0, 64, 255});
    RwRaster *raster = RwRasterReadMasked("sign.png", "signm.png");
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->width, 3);
    RwRGBA pixel{};
    ASSERT_EQ(RwRasterReadPixel(&pixel, raster, 2, 1), &pixel);
    EXPECT_EQ(pixel.red, 40);
    EXPECT_EQ(pixel.blue, 120);
    // The alpha is the mask's blue value, the only colour channel set in it.
    EXPECT_EQ(pixel.alpha, 64);
    RwRasterDestroy(raster);
    raster = RwRasterRead("sign.png");
    ASSERT_NE(raster, nullptr);
    RwRasterDestroy(raster);
    EXPECT_EQ(RwRasterRead("none.png"), nullptr);
}

}  // namespace

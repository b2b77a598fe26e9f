// Pixel formats and the conversions between images and rasters, on the
// recording back end.
#include <cstring>
#include <vector>

#include "D3D8Fixture.h"
#include "RwD3D8Image.h"

namespace {

// Starts the engine for each test on a fake adapter that offers the uncompressed formats and an
// 8-bit palette format, so rasters of those formats can be made without a substitute.
class D3D8Image : public D3D8Driver {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it resets the engine and the recorder, and would undo an
        // adapter chosen before it.
        D3D8Driver::SetUp();
        D3D8FakeAdapter a = d3d8rec::defaultAdapter();
        a.textureFormats = {D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_L8, D3DFMT_A8R8G8B8,
                            D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_P8};
        // Says that the device uses the alpha in a texture's palette, which the palettised rasters
        // with alpha below rely on.
        a.caps.TextureCaps |= D3DPTEXTURECAPS_ALPHAPALETTE;
        a.caps.MaxTextureWidth = a.caps.MaxTextureHeight = 2048;
        d3d8rec::setAdapters({a});
        ASSERT_TRUE(OpenAndStart());
    }
    // Makes a 32-bit image from colours given row by row; its height is their count divided by
    // `width`, so the count must be a whole multiple of it. Rows are placed by the stride, which
    // may be wider than the pixels. The caller destroys the image.
    static RwImage *Image32(const std::vector<RwRGBA> &colours, RwInt32 width)
    {
        RwImage *image = RwImageCreate(width, (RwInt32)colours.size() / width, 32);
        RwImageAllocatePixels(image);
        for (size_t i = 0; i < colours.size(); ++i)
            *(RwRGBA *)(void *)(image->cpPixels + (i / width) * image->stride + 4 * (i % width)) = colours[i];
        return image;
    }
    static RwRGBA At(const RwImage *image, RwInt32 x, RwInt32 y)
    {
        return *(const RwRGBA *)(const void *)(image->cpPixels + y * image->stride + 4 * x);
    }
};

bool Same(RwRGBA a, RwRGBA b) { return std::memcmp(&a, &b, 4) == 0; }

TEST(D3D8PixelFormats, ColoursConvertAsTheFormatsHoldThem)
{
    // Each case turns `colour` into `pixel` and that pixel into `back`, which shows what the
    // format loses. In 0x300 each channel keeps its top four bits, so 0x12, 0x34, 0x56 with alpha
    // 0x78 pack to 0x7135 and come back as 0x10, 0x30, 0x50, 0x70. In 0x200 the values 255, 128, 0
    // become 31 << 11 | 32 << 5 = 0xFC00, and 31 comes back as 248 because the low bits are left
    // at zero.
    struct Case {
        RwInt32 format;
        RwRGBA colour;
        RwUInt32 pixel;
        RwRGBA back;
    } cases[] = {
        {0x100, {255, 255, 255, 0}, 0x7FFF, {248, 248, 248, 0}},
        {0x100, {255, 255, 255, 128}, 0xFFFF, {248, 248, 248, 255}},
        {0x200, {255, 128, 0, 255}, 0xFC00, {248, 128, 0, 255}},
        {0x300, {0x12, 0x34, 0x56, 0x78}, 0x7135, {0x10, 0x30, 0x50, 0x70}},
        {0x400, {255, 255, 255, 7}, 255, {255, 255, 255, 255}},
        {0x400, {100, 0, 0, 255}, 30, {30, 30, 30, 255}},
        {0x500, {1, 2, 3, 4}, 0x04010203, {1, 2, 3, 4}},
        {0x000, {1, 2, 3, 4}, 0x04010203, {1, 2, 3, 4}},
        {0x600, {1, 2, 3, 4}, 0xFF010203, {1, 2, 3, 255}},
        {0xA00, {255, 8, 16, 0}, 0x7C22, {248, 8, 16, 255}},
    };
    for (const Case &c : cases) {
        RwUInt32 pixel = 0;
        RwRGBA colour = c.colour, back{};
        ASSERT_TRUE(RwD3D8RGBToPixel(&pixel, &colour, c.format)) << std::hex << c.format;
        EXPECT_EQ(pixel, c.pixel) << std::hex << c.format;
        ASSERT_TRUE(RwD3D8PixelToRGB(&back, &pixel, c.format));
        EXPECT_TRUE(Same(back, c.back)) << std::hex << c.format << " " << (int)back.red << "," << (int)back.green
                                        << "," << (int)back.blue << "," << (int)back.alpha;
    }
    // Zero has no bit set and gives -1; 100 is 64 + 32 + 4, so its highest bit is 6.
    EXPECT_EQ(RwD3D8HighestBit(0), -1);
    EXPECT_EQ(RwD3D8HighestBit(100), 6);
    EXPECT_EQ(RwD3D8GetPixelWriter(0x700), nullptr);
}

TEST_F(D3D8Image, DepthBufferFormatsAreNotColours)
{
    RwUInt32 pixel = 0;
    RwRGBA colour = {1, 2, 3, 4};
    EXPECT_FALSE(RwD3D8RGBToPixel(&pixel, &colour, 0x700));
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000D);
    EXPECT_FALSE(RwD3D8PixelToRGB(&colour, &pixel, 0x900));
    // The values 1, 2 and 3 lie below the smallest step that 565 can hold, 8 for red and blue and
    // 4 for green, so the whole pixel is 0.
    EXPECT_EQ(RwRGBAToPixel(&colour, rwRASTERFORMAT565), 0x0000u | (1u * 256 & 0xF800) | (2u * 8 & 0x7E0));
}

TEST_F(D3D8Image, TextureSizesFitTheDevice)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.caps.MaxTextureWidth = a.caps.MaxTextureHeight = 256;
    a.caps.TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
    // SetUp has already started the engine on another adapter, so it is taken down and opened
    // again for the new caps to be read. The device function is registered again after the reset,
    // as the fixture does too.
    ResetEngine();
    RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    d3d8rec::setAdapters({a});
    ASSERT_TRUE(OpenAndStart());
    RwInt32 w = 300, h = 200;
    RwD3D8FitTextureSize(&w, &h);
    // The largest power of two within the shorter side of 200 is 128, and the square-only cap
    // holds both sides to it although 300 alone would allow 256.
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
}

TEST_F(D3D8Image, RasterFormatFollowsTheImagesAlpha)
{
    RwImage *opaque = Image32({{1, 2, 3, 255}, {4, 5, 6, 255}}, 2);
    RwImage *clear = Image32({{1, 2, 3, 255}, {4, 5, 6, 0}}, 2);
    RwImage *indexed = RwImageCreate(2, 1, 8);
    RwImageAllocatePixels(indexed);
    // Every palette entry is clear but the one the pixels use, so a check of the whole palette
    // would wrongly find alpha here.
    for (int i = 0; i < 256; ++i) indexed->palette[i] = {0, 0, 0, 0};
    indexed->palette[5] = {9, 9, 9, 255};
    indexed->cpPixels[0] = indexed->cpPixels[1] = 5;  // only an opaque entry is used
    struct Case {
        RwImage *image;
        RwInt32 format;
    } cases[] = {{opaque, rwRASTERFORMAT888}, {clear, rwRASTERFORMAT8888},
                 {indexed, rwRASTERFORMATPAL8 | rwRASTERFORMAT888}};
    for (const Case &c : cases) {
        RwInt32 w = 0, h = 0, d = 0, f = 0;
        ASSERT_NE(RwImageFindRasterFormat(c.image, (RwInt32)rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP, &w, &h, &d, &f),
                  nullptr);
        // The raster type and the mipmap flag passed in must come back along with the format
        // found.
        EXPECT_EQ(f, c.format | rwRASTERFORMATMIPMAP | rwRASTERTYPETEXTURE) << std::hex << f;
        EXPECT_EQ(w, c.image->width);
        RwImageDestroy(c.image);
    }
}

TEST_F(D3D8Image, EveryFormatConvertsBothWays)
{
    // Colours on each format's grid, with opaque and clear alpha.
    const std::vector<RwRGBA> colours = {{0, 0, 0, 255}, {248, 128, 16, 255}, {16, 32, 240, 0}, {128, 64, 32, 0}};
    const RwInt32 formats[] = {rwRASTERFORMAT1555, rwRASTERFORMAT565, rwRASTERFORMAT4444,
                               rwRASTERFORMATLUM8, rwRASTERFORMAT8888, rwRASTERFORMAT888,
                               rwRASTERFORMAT555,  rwRASTERFORMATPAL8 | rwRASTERFORMAT888,
                               rwRASTERFORMATPAL8 | rwRASTERFORMAT8888};
    // Sends the same four colours through a raster of each format: image to raster, raster to a
    // new image, then a comparison pixel by pixel.
    for (RwInt32 format : formats) {
        RwRaster *raster = RwRasterCreate(2, 2, 0, (RwInt32)rwRASTERTYPETEXTURE | format);
        ASSERT_NE(raster, nullptr) << std::hex << format;
        // `cFormat` holds the format without its low eight bits. This makes sure that the raster
        // got the format asked for and not a replacement.
        ASSERT_EQ(raster->cFormat << 8, format);
        RwImage *image = Image32(colours, 2);
        ASSERT_NE(RwRasterSetFromImage(raster, image), nullptr) << std::hex << format;
        RwImage *back = RwImageCreate(2, 2, 32);
        RwImageAllocatePixels(back);
        ASSERT_NE(RwImageSetFromRaster(back, raster), nullptr);
        RwD3D8PixelReader read = RwD3D8GetPixelReader(format);
        RwD3D8PixelWriter write = RwD3D8GetPixelWriter(format);
        for (size_t i = 0; i < colours.size(); ++i) {
            // A palette keeps each of these few colours whole.
            RwRGBA expected = colours[i];
            // The expected colour goes through the format's own writer and reader, so its losses
            // are allowed for: in 888 the colour {16, 32, 240, 0} comes back with an alpha of 255.
            if (!(format & rwRASTERFORMATPAL8)) read(&expected, write(&colours[i]));
            EXPECT_TRUE(Same(At(back, (RwInt32)i % 2, (RwInt32)i / 2), expected)) << std::hex << format << " " << i;
        }
        // The mask drops the palette flag, so a palettised raster is judged by the format of its
        // palette entries.
        EXPECT_EQ(RwD3D8RasterHasAlpha(raster), (format & 0xF00) == rwRASTERFORMAT1555 ||
                                                    (format & 0xF00) == rwRASTERFORMAT4444 ||
                                                    (format & 0xF00) == rwRASTERFORMAT8888)
            << std::hex << format;
        RwImageDestroy(back);
        RwImageDestroy(image);
        RwRasterDestroy(raster);
    }
}

// The raster starts with an alpha palette, but no colour of the image needs one, so setting the
// image must change the raster's own format to 888 and clear its alpha.
TEST_F(D3D8Image, OpaqueImageTurnsAnAlphaPaletteOpaque)
{
    RwRaster *raster = RwRasterCreate(2, 1, 0, (RwInt32)rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);
    ASSERT_NE(raster, nullptr);
    RwImage *image = Image32({{10, 20, 30, 255}, {40, 50, 60, 255}}, 2);
    ASSERT_NE(RwRasterSetFromImage(raster, image), nullptr);
    EXPECT_EQ(raster->cFormat << 8, rwRASTERFORMATPAL8 | rwRASTERFORMAT888);
    EXPECT_FALSE(RwD3D8RasterHasAlpha(raster));
    RwImageDestroy(image);
    RwRasterDestroy(raster);
}

TEST_F(D3D8Image, UnsupportedTargetsAndDepthsFail)
{
    RwRaster *raster = RwRasterCreate(2, 1, 0, (RwInt32)rwRASTERTYPETEXTURE | rwRASTERFORMAT888);
    RwImage *indexed = RwImageCreate(2, 1, 8);
    RwImageAllocatePixels(indexed);
    // Drops an error left by earlier calls, so that the one read below belongs to the conversion.
    TakeError();
    EXPECT_EQ(RwImageSetFromRaster(indexed, raster), nullptr);
    const RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, 2);
    const RwInt32 depth = raster->depth;
    // A depth set by hand that neither direction of the conversion accepts. The true one is put
    // back before the raster is destroyed.
    raster->depth = 12;
    RwImage *wide = RwImageCreate(2, 1, 32);
    RwImageAllocatePixels(wide);
    EXPECT_EQ(RwImageSetFromRaster(wide, raster), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000C);
    // The same depth has to be refused on the way from image to raster as well.
    EXPECT_EQ(RwRasterSetFromImage(raster, wide), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000000C);
    raster->depth = depth;
    RwImageDestroy(wide);
    RwImageDestroy(indexed);
    RwRasterDestroy(raster);
}

}  // namespace

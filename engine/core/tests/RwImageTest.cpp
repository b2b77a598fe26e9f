/*
 * Exercises image allocation, resizing, masking, copying, gamma correction and plugin data against
 * a running engine. Most tests build their images with MakeImage, which creates and allocates in
 * one go, and reach 32-bit pixels through Pixel32; the test that made an image destroys it.
 * Refusals are checked in pairs: the call returns null, then TakeError gives the reason. The
 * plugin test restarts the engine, because registration has to come between init and open.
 */
#include <cstring>

#include "EngineFixture.h"

namespace {

class ImageTest : public StartedEngine {};

// ASSERT needs a void function, so this uses EXPECT: a failed allocation is reported but the image
// still comes back. The caller owns it and must destroy it.
RwImage *MakeImage(RwInt32 w, RwInt32 h, RwInt32 depth)
{
    RwImage *image = RwImageCreate(w, h, depth);
    EXPECT_NE(RwImageAllocatePixels(image), nullptr);
    return image;
}

// Valid only for an allocated 32-bit image. Rows are stride bytes apart, so y must not be
// multiplied by the width.
RwRGBA &Pixel32(RwImage *image, RwInt32 x, RwInt32 y)
{
    return *(RwRGBA *)(void *)(image->cpPixels + y * image->stride + 4 * x);
}

TEST_F(ImageTest, StrideAndPalettePlacement)
{
    struct Case {
        // Rows are padded to a multiple of 4 bytes, and a 4-bit image spends a whole byte on each
        // pixel: width 5 gives 8, where packed nibbles would take 3 bytes and pad to 4.
        RwInt32 width, depth, stride;
    } cases[] = {{5, 8, 8}, {3, 32, 12}, {5, 4, 8}, {4, 8, 4}, {1, 32, 4}};
    for (const Case &c : cases) {
        RwImage *image = MakeImage(c.width, 3, c.depth);
        EXPECT_EQ(image->stride, c.stride) << c.width << "x" << c.depth;
        EXPECT_EQ(image->flags & rwIMAGEALLOCATED, rwIMAGEALLOCATED);
        // The palette sits directly behind the pixel rows: with stride 8 and height 3 it starts at
        // byte 24.
        if (c.depth <= 8)
            EXPECT_EQ((RwUInt8 *)image->palette, image->cpPixels + 3 * c.stride);
        else
            EXPECT_EQ(image->palette, nullptr);
        RwImageDestroy(image);
    }
}

TEST_F(ImageTest, AllocationTooLargeForA32BitSizeIsRefused)
{
    // At 4 bytes a pixel one row alone is 2^32 bytes, which wraps to 0 in 32 bits; unchecked, the
    // request would look tiny instead of impossible.
    RwImage *image = RwImageCreate(0x40000000, 0x40000000, 32);
    EXPECT_EQ(RwImageAllocatePixels(image), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOMEM);
    EXPECT_EQ(image->cpPixels, nullptr);
    RwImageDestroy(image);
}

TEST_F(ImageTest, ResizeKeepsTopLeftAndPalette)
{
    // Without pixels a resize only changes the dimensions and allocates nothing.
    RwImage *bare = RwImageCreate(4, 4, 8);
    ASSERT_EQ(RwImageResize(bare, 9, 2), bare);
    EXPECT_EQ(bare->width, 9);
    EXPECT_EQ(bare->height, 2);
    EXPECT_EQ(bare->cpPixels, nullptr);
    RwImageDestroy(bare);

    RwImage *image = MakeImage(3, 2, 8);
    for (RwInt32 y = 0; y < 2; ++y)
        for (RwInt32 x = 0; x < 3; ++x) image->cpPixels[y * image->stride + x] = (RwUInt8)(10 * y + x);
    image->palette[7] = {1, 2, 3, 4};
    // The stride grows from 4 to 8 while the rows drop from 2 to 1, so the palette offset is 8
    // both before and after. The pixels kept are 0, 1, 2 from the old top row.
    ASSERT_EQ(RwImageResize(image, 6, 1), image);
    EXPECT_EQ(image->stride, 8);
    EXPECT_EQ(std::memcmp(image->cpPixels, "\0\1\2", 3), 0);
    EXPECT_EQ((RwUInt8 *)image->palette, image->cpPixels + 8);
    EXPECT_EQ(image->palette[7].alpha, 4);
    RwImageDestroy(image);
}

TEST_F(ImageTest, MaskAlphaComesFromTheLargestChannel)
{
    RwImage *image = MakeImage(2, 1, 32);
    Pixel32(image, 0, 0) = {10, 20, 30, 99};
    Pixel32(image, 1, 0) = {40, 50, 60, 99};
    RwImage *mask = MakeImage(3, 2, 8);
    // Alpha becomes the largest of red, green and blue, and the old alpha of 7 is discarded: entry
    // 0 gets 255 and entry 1 gets 0.
    mask->palette[0] = {255, 0, 0, 7};
    mask->palette[1] = {0, 0, 0, 7};
    mask->cpPixels[0] = 0;
    mask->cpPixels[1] = 1;
    RwImageMakeMask(mask);
    EXPECT_EQ(mask->palette[0].alpha, 255);
    // A mask larger than the image is accepted, here 3x2 over 2x1. Only alpha is taken from it, so
    // red stays 40 while alpha goes from 99 to 0.
    ASSERT_EQ(RwImageApplyMask(image, mask), image);
    EXPECT_EQ(Pixel32(image, 0, 0).alpha, 255);
    EXPECT_EQ(Pixel32(image, 1, 0).alpha, 0);
    EXPECT_EQ(Pixel32(image, 1, 0).red, 40);
    RwImageDestroy(mask);
    RwImageDestroy(image);
}

TEST_F(ImageTest, MaskOnPalettedImageExpandsItTo32Bits)
{
    RwImage *image = MakeImage(2, 2, 4);
    std::memset(image->cpPixels, 3, (size_t)image->stride * 2);
    image->palette[3] = {9, 8, 7, 6};
    RwImage *mask = MakeImage(2, 2, 32);
    for (RwInt32 i = 0; i < 4; ++i) Pixel32(mask, i % 2, i / 2) = {0, 0, 0, (RwUInt8)(i * 50)};
    ASSERT_EQ(RwImageApplyMask(image, mask), image);
    // A palette index has no room for an alpha per pixel, so the same RwImage is rewritten with
    // 32-bit pixels: two of 4 bytes give stride 8, and entry 3's colour moves into the pixels.
    EXPECT_EQ(image->depth, 32);
    EXPECT_EQ(image->stride, 8);
    EXPECT_EQ(image->palette, nullptr);
    EXPECT_EQ(Pixel32(image, 1, 1).red, 9);
    EXPECT_EQ(Pixel32(image, 1, 1).alpha, 150);
    RwImageDestroy(mask);
    RwImageDestroy(image);
}

TEST_F(ImageTest, MaskSmallerThanImageIsRefused)
{
    RwImage *image = MakeImage(4, 4, 8);
    RwImage *mask = MakeImage(4, 3, 32);
    EXPECT_EQ(RwImageApplyMask(image, mask), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(image->depth, 8);
    // The mask is a row short for this image too, yet the format error is the one reported, so
    // depth is checked ahead of size.
    RwImage *odd = MakeImage(4, 4, 16);
    EXPECT_EQ(RwImageApplyMask(odd, mask), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVIMAGEFORMAT);
    RwImageDestroy(odd);
    RwImageDestroy(mask);
    RwImageDestroy(image);
}

TEST_F(ImageTest, CopyBetweenDepths)
{
    RwImage *src = MakeImage(3, 2, 4);
    std::memset(src->cpPixels, 5, (size_t)src->stride * 2);
    src->palette[5] = {1, 2, 3, 4};

    RwImage *wide = MakeImage(3, 2, 32);
    ASSERT_EQ(RwImageCopy(wide, src), wide);
    EXPECT_EQ(Pixel32(wide, 2, 1).blue, 3);

    RwImage *eight = MakeImage(3, 2, 8);
    ASSERT_EQ(RwImageCopy(eight, src), eight);
    EXPECT_EQ(eight->cpPixels[eight->stride + 2], 5);

    // Indices can be copied or expanded through the palette, but 32-bit colours cannot become
    // indices by copying.
    EXPECT_EQ(RwImageCopy(eight, wide), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVIMAGEFORMAT);
    for (RwImage *i : {src, wide, eight}) RwImageDestroy(i);
}

// The copy reads the destination's rows and columns from the source, and each
// index through the source's palette: what would read past either is refused
// or, for 4-bit indices above 15, held to the last colour.
TEST_F(ImageTest, CopyNeverReadsPastTheSource)
{
    struct Case {
        const char *name;
        RwInt32 srcW, srcH, srcDepth;
        bool srcPalette;
        RwInt32 dstW, dstH;  // a 32-bit destination
        RwInt32 error;       // 0: the copy succeeds
    };
    const Case cases[] = {
        {"narrower source", 2, 2, 32, true, 3, 2, E_RW_INVALIDPARAM},
        {"shorter source", 3, 1, 32, true, 3, 2, E_RW_INVALIDPARAM},
        {"smaller palettised source", 3, 1, 8, true, 3, 2, E_RW_INVALIDPARAM},
        {"8-bit source without a palette", 3, 2, 8, false, 3, 2, E_RW_INVALIDPARAM},
        {"4-bit source without a palette", 3, 2, 4, false, 3, 2, E_RW_INVALIDPARAM},
        {"larger source gives its top left", 4, 3, 32, true, 3, 2, 0},
        {"4-bit index 200 takes colour 15", 3, 2, 4, true, 3, 2, 0},
        {"8-bit index 200 takes colour 200", 3, 2, 8, true, 3, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RwImage *src = MakeImage(c.srcW, c.srcH, c.srcDepth);
        if (c.srcDepth == 32) {
            // In the 4-wide source, pixel (2, 1) starts at byte 16 + 8 = 24, value 168. Stepping
            // rows by the destination's stride of 12 would pick byte 20, value 140, and fail the
            // comparison.
            for (RwInt32 i = 0; i < src->stride * c.srcH; ++i) src->cpPixels[i] = (RwUInt8)(i * 7);
        } else {
            // An index fills a whole byte even at 4 bits, which is how 200 can be stored there.
            // Red repeats the entry number, so the copied colour tells which entry was used.
            std::memset(src->cpPixels, 200, (size_t)src->stride * c.srcH);
            for (RwInt32 i = 0; i < (1 << c.srcDepth); ++i) src->palette[i] = {(RwUInt8)i, 2, 3, 4};
            if (!c.srcPalette) src->palette = nullptr;
        }
        RwImage *dst = MakeImage(c.dstW, c.dstH, 32);
        std::memset(dst->cpPixels, 0, (size_t)dst->stride * c.dstH);
        if (c.error) {
            EXPECT_EQ(RwImageCopy(dst, src), nullptr);
            EXPECT_EQ(TakeError().errorCode, c.error);
            EXPECT_EQ(Pixel32(dst, 0, 0).alpha, 0);  // nothing written
        } else {
            ASSERT_EQ(RwImageCopy(dst, src), dst);
            const RwUInt8 index = c.srcDepth == 4 ? 15 : 200;
            const RwRGBA want = c.srcDepth == 32 ? Pixel32(src, 2, 1) : RwRGBA{index, 2, 3, 4};
            // The bottom right pixel of the destination is the one that reaches furthest into the
            // source.
            EXPECT_EQ(std::memcmp(&Pixel32(dst, 2, 1), &want, 4), 0);
        }
        RwImageDestroy(dst);
        RwImageDestroy(src);
    }
}

TEST_F(ImageTest, GammaCorrectsColoursNotAlpha)
{
    RwImageSetGamma(2.0f);
    RwImage *image = MakeImage(1, 1, 8);
    // With gamma 2 a channel becomes 255 * sqrt(c / 255): 128 gives 180.7, rounded to 181, while
    // 255 stays put.
    image->palette[0] = {128, 255, 0, 128};
    ASSERT_EQ(RwImageGammaCorrect(image), image);
    EXPECT_EQ(image->palette[0].red, 181);
    EXPECT_EQ(image->palette[0].green, 255);
    EXPECT_EQ(image->palette[0].alpha, 128);
    EXPECT_EQ(image->flags & rwIMAGEGAMMACORRECTED, rwIMAGEGAMMACORRECTED);
    RwRGBA c = {128, 128, 128, 128};
    RwRGBAGammaCorrect(&c);
    EXPECT_EQ(c.blue, 181);
    EXPECT_EQ(c.alpha, 128);
    EXPECT_FLOAT_EQ(RwImageGetGamma(), 2.0f);
    RwImageDestroy(image);

    RwImage *bare = RwImageCreate(1, 1, 32);
    EXPECT_EQ(RwImageGammaCorrect(bare), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    // There are still no pixels, but now the depth error wins over the null pointer one.
    bare->depth = 16;
    EXPECT_EQ(RwImageGammaCorrect(bare), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVIMAGEDEPTH);
    RwImageDestroy(bare);
}

TEST_F(ImageTest, PluginDataIsConstructedWithEachImage)
{
    // Plugins register before the engine opens: restart around the registration.
    ResetEngine();
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    // Static, so that the captureless lambda can reach it and still convert to a plain function
    // pointer.
    static RwInt32 constructed = 0;
    const RwInt32 offset = RwImageRegisterPlugin(
        4, 0xF0F0, [](void *o, RwInt32 off, RwInt32) { *(RwInt32 *)((RwUInt8 *)o + off) = ++constructed; return o; },
        nullptr, nullptr);
    ASSERT_GE(offset, (RwInt32)sizeof(RwImage));
    static int window = 0;
    RwEngineOpenParams params{&window};
    ASSERT_TRUE(RwEngineOpen(&params) && RwEngineStart());
    EXPECT_EQ(RwImageGetPluginOffset(0xF0F0), offset);
    RwImage *image = RwImageCreate(1, 1, 32);
    // The newest image must hold the latest count; comparing with the counter instead of 1 allows
    // for images made earlier.
    EXPECT_EQ(*(RwInt32 *)((RwUInt8 *)image + offset), constructed);
    RwImageDestroy(image);
}

}  // namespace

/*
 * Creates, resizes, converts, masks and gamma-corrects images held in main memory. An image starts
 * as a bare header; allocating its pixels adds one block with the padded rows and, for depths up
 * to 8, the palette behind them. The operations walk that block row by row through the stride, and
 * indexed images are mostly changed through their palette alone. The rwIMAGEALLOCATED flag records
 * that the image owns its block and decides whether destroying it frees the pixels. Functions that
 * can fail report an error and return null.
 */
#include "RwImage.h"

#include <cstring>

#include "RwEngine.h"

namespace {

// Rounds up to whole bytes: depths 4 and 8 take 1, 24 takes 3 and 32 takes 4.
RwInt32 BytesPerPixel(RwInt32 depth) { return (depth + 7) / 8; }

// Rows are padded to 4 bytes; a 4-bit image keeps one index per byte.
int64_t StrideFor(RwInt32 width, RwInt32 depth)
{
    // A 24-bit row of 5 pixels is 15 bytes and pads to 16. The 64-bit arithmetic keeps a huge
    // width from overflowing before AllocateBlock checks the size.
    return ((int64_t)BytesPerPixel(depth) * width + 3) & ~(int64_t)3;
}

// Four bytes per colour: 64 bytes for the 16 colours of depth 4, 1024 for the 256 of depth 8, none
// above 8.
int64_t PaletteBytes(RwInt32 depth) { return depth <= 8 ? (int64_t)4 << depth : 0; }

// One block of stride x height pixels followed by the palette, or null after
// reporting. Sizes that a 32-bit count cannot hold are refused like a failed
// allocation, so corrupt dimensions never wrap into a small block.
RwUInt8 *AllocateBlock(RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 &stride)
{
    const int64_t rowBytes = StrideFor(width, depth);
    const int64_t bytes = rowBytes * height + PaletteBytes(depth);
    // An image of 16384 x 32768 at 32 bits needs 2,147,483,648 bytes, one more than INT32_MAX, and
    // is refused. A total of zero, such as a 32-bit image without rows, is refused as well.
    if (width < 0 || height < 0 || depth <= 0 || depth > 32 || bytes <= 0 || bytes > INT32_MAX) {
        RwErrorReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    RwUInt8 *block = (RwUInt8 *)RwMalloc((size_t)bytes);
    if (block == nullptr) {
        RwErrorReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    stride = (RwInt32)rowBytes;
    return block;
}

// The palette sits directly behind the pixels: an 8-bit image of 10 x 10 has a stride of 12 and
// its palette at byte 120. It is part of the pixel block and must not be freed by itself.
RwRGBA *PaletteOf(RwUInt8 *block, RwInt32 stride, RwInt32 height, RwInt32 depth)
{
    return depth <= 8 ? (RwRGBA *)(void *)(block + (size_t)stride * height) : nullptr;
}

// The channel value is the index, so the table needs 256 entries. Alpha is not corrected.
void CorrectColour(RwRGBA &c, const RwUInt8 *table)
{
    c.red = table[c.red];
    c.green = table[c.green];
    c.blue = table[c.blue];
}

// The colour of an index of a 4- or 8-bit image. A 4-bit image keeps each
// index in a whole byte, so an index above 15 can occur: it takes the last of
// the 16 colours rather than reading past them.
const RwRGBA &PaletteColour(const RwImage *image, RwUInt8 index)
{
    // The highest valid index, 15 or 255; index 20 in a 4-bit image therefore yields colour 15.
    // The palette must not be null.
    const RwInt32 last = (1 << image->depth) - 1;
    return image->palette[index < last ? index : last];
}

RwUInt8 MaxChannel(const RwRGBA &c)
{
    RwUInt8 m = c.red > c.green ? c.red : c.green;
    return m > c.blue ? m : c.blue;
}

}  // namespace

// Makes the header without pixels. The dimensions are taken as given and are first checked when
// RwImageAllocatePixels sizes the block.
RwImage *RwImageCreate(RwInt32 width, RwInt32 height, RwInt32 depth)
{
    RwImage *image = (RwImage *)RwFreeListAllocEntry(RwImageGetModuleData()->imageFreeList);
    if (image == nullptr) return nullptr;
    image->flags = 0;
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->stride = 0;
    image->cpPixels = nullptr;
    image->palette = nullptr;
    // Runs after the fields are set, so plugin constructors see a complete header.
    RwPluginRegistryInitObject(RwImageGetPluginRegistry(), image);
    return image;
}

RwBool RwImageDestroy(RwImage *image)
{
    // Pixels the image does not own, those without the flag, are left to their owner.
    if (image->flags & rwIMAGEALLOCATED) RwFree(image->cpPixels);
    // Plugin destructors run after owned pixels have been freed, so they must not read them.
    RwPluginRegistryDeInitObject(RwImageGetPluginRegistry(), image);
    RwFreeListFreeEntry(RwImageGetModuleData()->imageFreeList, image);
    return TRUE;
}

// Expects an image without pixels, as cpPixels is overwritten and not freed. The new pixels and
// palette hold no defined values until they are written.
RwImage *RwImageAllocatePixels(RwImage *image)
{
    RwInt32 stride = 0;
    RwUInt8 *block = AllocateBlock(image->width, image->height, image->depth, stride);
    if (block == nullptr) return nullptr;
    image->stride = stride;
    image->cpPixels = block;
    image->palette = PaletteOf(block, stride, image->height, image->depth);
    image->flags |= rwIMAGEALLOCATED;
    return image;
}

// Releases the palette along with the pixels, since both share one block. Width, height and depth
// stay, so RwImageAllocatePixels can be called again.
RwImage *RwImageFreePixels(RwImage *image)
{
    RwFree(image->cpPixels);
    image->flags &= ~rwIMAGEALLOCATED;
    image->cpPixels = nullptr;
    image->palette = nullptr;
    return image;
}

// Crops or extends from the top left corner without scaling. An image that owns no pixels just
// gets the new dimensions.
RwImage *RwImageResize(RwImage *image, RwInt32 width, RwInt32 height)
{
    if ((image->flags & rwIMAGEALLOCATED) && image->cpPixels) {
        RwInt32 stride = 0;
        RwUInt8 *block = AllocateBlock(width, height, image->depth, stride);
        // The old block has not been touched yet, so a failure leaves the image as it was.
        if (block == nullptr) return nullptr;
        RwRGBA *palette = PaletteOf(block, stride, height, image->depth);
        if (palette && image->palette)
            std::memcpy(palette, image->palette, (size_t)PaletteBytes(image->depth));
        // Just the area common to both sizes is copied. Going from 100 x 50 to 60 x 80 keeps 60
        // columns and 50 rows; the 30 rows below hold undefined values.
        const RwInt32 rows = height < image->height ? height : image->height;
        const RwInt32 cols = width < image->width ? width : image->width;
        const size_t rowBytes = (size_t)cols * BytesPerPixel(image->depth);
        // Rows go one by one because the old and new strides can differ.
        for (RwInt32 y = 0; y < rows; ++y)
            std::memcpy(block + (size_t)y * stride, image->cpPixels + (size_t)y * image->stride, rowBytes);
        // Has to wait until the palette and the rows are copied, as both live in the old block.
        RwFree(image->cpPixels);
        image->cpPixels = block;
        image->palette = palette;
        image->stride = stride;
    }
    image->width = width;
    image->height = height;
    return image;
}

// Sets alpha to the strongest colour channel, so red 10, green 200, blue 30 gives alpha 200. Other
// depths, or a missing palette or pixels, leave the image unchanged without an error.
RwImage *RwImageMakeMask(RwImage *image)
{
    if ((image->depth == 4 || image->depth == 8) && image->palette) {
        // An indexed image needs its 16 or 256 palette entries changed, not its pixels.
        for (RwInt32 i = 0; i < (1 << image->depth); ++i)
            image->palette[i].alpha = MaxChannel(image->palette[i]);
    } else if (image->depth == 32 && image->cpPixels) {
        for (RwInt32 y = 0; y < image->height; ++y) {
            RwRGBA *row = (RwRGBA *)(void *)(image->cpPixels + (size_t)y * image->stride);
            for (RwInt32 x = 0; x < image->width; ++x) row[x].alpha = MaxChannel(row[x]);
        }
    }
    return image;
}

// Replaces the image's alpha with the mask's alpha, which RwImageMakeMask can derive from the
// mask's colours first. An indexed image comes out with 32 bits, as alpha then varies by pixel and
// not by palette entry.
RwImage *RwImageApplyMask(RwImage *image, const RwImage *mask)
{
    if (image->depth != 4 && image->depth != 8 && image->depth != 32) {
        RwErrorReport(E_RW_INVIMAGEFORMAT);
        return nullptr;
    }
    // Every image pixel reads the mask at the same place: a smaller mask would
    // be read beyond its rows.
    if (mask->width < image->width || mask->height < image->height) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    if (image->depth != 32) {
        // Expand through the palette into a fresh 32-bit block, then take it
        // over: the image is left as it was if anything fails.
        RwImage *wide = RwImageCreate(image->width, image->height, 32);
        if (wide == nullptr) return nullptr;
        // The copy also fails if the indexed image has no palette to expand through.
        if (!RwImageAllocatePixels(wide) || !RwImageCopy(wide, image)) {
            RwImageDestroy(wide);
            return nullptr;
        }
        // Safe to release here because the expanded copy is complete; this also clears the old
        // palette pointer.
        RwImageFreePixels(image);
        image->depth = 32;
        image->stride = wide->stride;
        image->cpPixels = wide->cpPixels;
        image->flags |= rwIMAGEALLOCATED;
        // The block now belongs to the image. Without clearing the flag, destroying the temporary
        // would free it.
        wide->flags &= ~rwIMAGEALLOCATED;
        wide->cpPixels = nullptr;
        RwImageDestroy(wide);
    }
    const bool indexed = mask->depth == 4 || mask->depth == 8;
    // A mask without usable data leaves alpha alone, but an indexed image has already become
    // 32-bit.
    if ((indexed && mask->palette == nullptr) || mask->cpPixels == nullptr) return image;
    for (RwInt32 y = 0; y < image->height; ++y) {
        RwRGBA *row = (RwRGBA *)(void *)(image->cpPixels + (size_t)y * image->stride);
        const RwUInt8 *maskRow = mask->cpPixels + (size_t)y * mask->stride;
        if (indexed) {
            for (RwInt32 x = 0; x < image->width; ++x) row[x].alpha = PaletteColour(mask, maskRow[x]).alpha;
        } else if (mask->depth == 32) {
            // Alpha is the fourth byte of a pixel: for x = 2 it is byte 11 of the row.
            for (RwInt32 x = 0; x < image->width; ++x) row[x].alpha = maskRow[4 * x + 3];
        }
    }
    return image;
}

// Fills the destination, whose size decides how much is copied; a larger source is cropped to its
// top left part. Both images need their pixels allocated beforehand.
RwImage *RwImageCopy(RwImage *destImage, const RwImage *sourceImage)
{
    const RwInt32 width = destImage->width;
    const RwInt32 height = destImage->height;
    // The destination's rows and columns are all read from the source.
    if (sourceImage->width < width || sourceImage->height < height) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    const RwUInt8 *src = sourceImage->cpPixels;
    RwUInt8 *dst = destImage->cpPixels;
    if (destImage->depth == sourceImage->depth) {
        const RwInt32 depth = destImage->depth;
        if (depth <= 8 && destImage->palette && sourceImage->palette)
            std::memcpy(destImage->palette, sourceImage->palette, (size_t)PaletteBytes(depth));
        // Covers the pixels without the row padding, since a wider source has a longer stride.
        const size_t rowBytes = (size_t)width * BytesPerPixel(depth);
        for (RwInt32 y = 0; y < height; ++y)
            std::memcpy(dst + (size_t)y * destImage->stride, src + (size_t)y * sourceImage->stride, rowBytes);
        return destImage;
    }
    if (sourceImage->depth == 4 && destImage->depth == 8) {
        for (RwInt32 y = 0; y < height; ++y)
            std::memcpy(dst + (size_t)y * destImage->stride, src + (size_t)y * sourceImage->stride, (size_t)width);
        return destImage;
    }
    if ((sourceImage->depth == 4 || sourceImage->depth == 8) && destImage->depth == 32) {
        if (sourceImage->palette == nullptr) {
            RwErrorReport(E_RW_INVALIDPARAM);
            return nullptr;
        }
        for (RwInt32 y = 0; y < height; ++y) {
            const RwUInt8 *in = src + (size_t)y * sourceImage->stride;
            RwRGBA *out = (RwRGBA *)(void *)(dst + (size_t)y * destImage->stride);
            for (RwInt32 x = 0; x < width; ++x) out[x] = PaletteColour(sourceImage, in[x]);
        }
        return destImage;
    }
    // Other depth changes, such as 32 to 8 bits, are not converted.
    RwErrorReport(E_RW_INVIMAGEFORMAT);
    return nullptr;
}

// Runs the colours through the module's gamma table, in the palette for indexed images and in the
// pixels for 32-bit ones.
RwImage *RwImageGammaCorrect(RwImage *image)
{
    const RwUInt8 *table = RwImageGetModuleData()->gammaTable;
    if (image->depth == 4 || image->depth == 8) {
        if (image->palette == nullptr) {
            RwErrorReport(E_RW_NULLP);
            return nullptr;
        }
        for (RwInt32 i = 0; i < (1 << image->depth); ++i) CorrectColour(image->palette[i], table);
    } else if (image->depth == 32) {
        if (image->cpPixels == nullptr) {
            RwErrorReport(E_RW_NULLP);
            return nullptr;
        }
        for (RwInt32 y = 0; y < image->height; ++y) {
            RwRGBA *row = (RwRGBA *)(void *)(image->cpPixels + (size_t)y * image->stride);
            for (RwInt32 x = 0; x < image->width; ++x) CorrectColour(row[x], table);
        }
    } else {
        RwErrorReport(E_RW_INVIMAGEDEPTH);
        return nullptr;
    }
    // Recorded but not tested here: a second call would apply the table again.
    image->flags |= rwIMAGEGAMMACORRECTED;
    return image;
}

RwRGBA *RwRGBAGammaCorrect(RwRGBA *rgb)
{
    CorrectColour(*rgb, RwImageGetModuleData()->gammaTable);
    return rgb;
}

// The driver's standard function 2 does the conversion for the given raster format; the result is
// 0 if it writes nothing.
RwUInt32 RwRGBAToPixel(RwRGBA *rgbIn, RwInt32 rasterFormat)
{
    RwUInt32 pixel = 0;
    RWSRCGLOBAL(stdFunc).slot[2](&pixel, rgbIn, rasterFormat);
    return pixel;
}

RwInt32 RwImageRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(RwImageGetPluginRegistry(), size, pluginID, constructCB, destructCB,
                                     copyCB);
}

RwInt32 RwImageGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(RwImageGetPluginRegistry(), pluginID);
}

RwBool RwImageValidatePlugins(void) { return TRUE; }

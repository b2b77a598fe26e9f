// Colours and pixels of every raster format, and images written into and read
// out of rasters: standard functions 2, 3, 6, 7 and 9 of the driver.
#include <cstring>

#include "RwD3D8Driver.h"
#include "RwD3D8Image.h"
#include "RwImageRaster.h"
#include "RwPaletteQuantizer.h"

namespace {

// Converts colours to and from the raster pixel formats and copies whole images into rasters and
// back. A pair of small functions per format packs and unpacks one colour, and two lookup
// functions pick them by the pixel bits of a format word. Writing an image locks what the caller
// has not locked, resamples the image to the raster's size if they differ, then takes the
// palettised, the 8/16-bit or the 32-bit path by depth. The raster's alpha flag is kept on its
// parent and is updated along the way.
constexpr RwInt32 kWriteLock = 5;  // write, plus a bit the driver ignores
constexpr RwInt32 E_RW_INVRASTERDEPTH = (RwInt32)0x8000000C;
constexpr RwInt32 E_RW_INVRASTERFORMAT = (RwInt32)0x8000000D;
constexpr RwInt32 E_RW_DRIVERMESSAGE = 2;

void ReportFormat() { RwErrorReport(E_RW_INVRASTERFORMAT); }

RwUInt32 Write1555(const RwRGBA *c)
{
    // Multiplying moves a channel up to its field and the mask drops its low bits. Alpha keeps
    // only its top bit, so 128 gives 0x8000 and 127 gives 0.
    return ((c->alpha * 256u) & 0x8000) | ((c->red * 128u) & 0x7C00) | ((c->green * 4u) & 0x3E0) | (c->blue >> 3);
}
RwUInt32 Write565(const RwRGBA *c) { return ((c->red * 256u) & 0xF800) | ((c->green * 8u) & 0x7E0) | (c->blue >> 3); }
RwUInt32 Write4444(const RwRGBA *c)
{
    // The top four bits of each channel are kept: alpha 0x80, red 0xFF, green 0x40 and blue 0x10
    // give 0x8F41.
    return ((c->alpha * 256u) & 0xF000) | ((c->red * 16u) & 0xF00) | (c->green & 0xF0u) | (c->blue >> 4);
}
// The weights add up to 100, so white stays 255; pure red gives 7650 / 100 = 76.
RwUInt32 WriteLum8(const RwRGBA *c) { return (30u * c->red + 59u * c->green + 11u * c->blue) / 100; }
RwUInt32 Write8888(const RwRGBA *c)
{
    return (RwUInt32)c->alpha << 24 | (RwUInt32)c->red << 16 | (RwUInt32)c->green << 8 | c->blue;
}
RwUInt32 Write888(const RwRGBA *c)
{
    // Alpha is forced to 0xFF whatever the colour holds, so the unused byte reads as opaque.
    return 0xFF000000u | (RwUInt32)c->red << 16 | (RwUInt32)c->green << 8 | c->blue;
}
// The same fields as 1555 with the top bit left clear: white is 0x7FFF.
RwUInt32 Write555(const RwRGBA *c) { return ((c->red * 128u) & 0x7C00) | ((c->green * 4u) & 0x3E0) | (c->blue >> 3); }

// The casts keep the low byte of each value, which is why the readers may pass shifted words such
// as p << 3 or p >> 8 without a mask.
void Set(RwRGBA *c, RwUInt32 r, RwUInt32 g, RwUInt32 b, RwUInt32 a)
{
    *c = {(RwUInt8)r, (RwUInt8)g, (RwUInt8)b, (RwUInt8)a};
}
// Five-bit channels are widened with zeros, so 31 comes back as 248 and not 255. Alpha is 0 or
// 255.
void Read1555(RwRGBA *c, RwUInt32 p) { Set(c, (p >> 7) & 0xF8, (p >> 2) & 0xF8, p << 3, (p & 0x8000) ? 255 : 0); }
void Read565(RwRGBA *c, RwUInt32 p) { Set(c, (p >> 8) & 0xF8, (p >> 3) & 0xFC, p << 3, 255); }
// A full channel of 15 comes back as 240, alpha included.
void Read4444(RwRGBA *c, RwUInt32 p) { Set(c, (p >> 4) & 0xF0, p & 0xF0, (p << 4) & 0xF0, (p >> 8) & 0xF0); }
void ReadLum8(RwRGBA *c, RwUInt32 p) { Set(c, p, p, p, 255); }
void Read8888(RwRGBA *c, RwUInt32 p) { Set(c, p >> 16, p >> 8, p, p >> 24); }
void Read888(RwRGBA *c, RwUInt32 p) { Set(c, p >> 16, p >> 8, p, 255); }
void Read555(RwRGBA *c, RwUInt32 p) { Set(c, (p >> 7) & 0xF8, (p >> 2) & 0xF8, p << 3, 255); }

bool FormatHasAlpha(RwInt32 format)
{
    // The pixel bits of a palettised format describe the palette entries, so they are judged
    // apart: only 8888 entries count as having alpha.
    if (format & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8))
        return (format & rwRASTERFORMATPIXELFORMATMASK) == rwRASTERFORMAT8888;
    switch (format & rwRASTERFORMATPIXELFORMATMASK) {
    case rwRASTERFORMAT1555:
    case rwRASTERFORMAT4444:
    case rwRASTERFORMAT8888:
        return true;
    default:
        return false;
    }
}

bool Palettised(RwInt32 format) { return (format & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8)) != 0; }
// The raster stores bits 8 to 15 of the format word; shifting back lets the rwRASTERFORMAT
// constants be compared directly.
RwInt32 FormatOf(const RwRaster *raster) { return (RwInt32)raster->cFormat << 8; }

const RwRGBA &PixelColour(const RwImage *image, RwInt32 x, RwInt32 y)
{
    const RwUInt8 *row = image->cpPixels + (size_t)y * image->stride;
    // A 32-bit image holds the colour itself. Other depths hold one palette index a byte, also at
    // 4 bits, so they need a palette.
    if (image->depth == 32) return *(const RwRGBA *)(const void *)(row + 4 * x);
    return image->palette[row[x]];
}

// The pixel format an image asks for: palettised for 4- and 8-bit images,
// else the best the device offers with or without alpha.
RwInt32 FormatForImage(const RwImage *image)
{
    // The scan stops at the first pixel whose alpha is not 255. It looks at pixels, so a
    // transparent palette entry that no pixel uses does not matter, and an image without pixels
    // counts as opaque.
    bool opaque = true;
    for (RwInt32 y = 0; y < image->height && opaque; ++y)
        for (RwInt32 x = 0; x < image->width && opaque; ++x) opaque = PixelColour(image, x, y).alpha == 255;
    if (image->depth == 4 || image->depth == 8) {
        const RwInt32 palette = image->depth == 8 ? rwRASTERFORMATPAL8 : rwRASTERFORMATPAL4;
        return palette | (opaque ? rwRASTERFORMAT888 : rwRASTERFORMAT8888);
    }
    // The choice falls back by what the device can texture from: 888 then 565 for opaque images,
    // 8888 then 4444 then 1555 for the rest. The last of each row is taken without asking.
    if (opaque) return RwD3D8TextureFormatSupported(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888 : rwRASTERFORMAT565;
    if (RwD3D8TextureFormatSupported(D3DFMT_A8R8G8B8)) return rwRASTERFORMAT8888;
    return RwD3D8TextureFormatSupported(D3DFMT_A4R4G4B4) ? rwRASTERFORMAT4444 : rwRASTERFORMAT1555;
}

// The flag sits in the parent's driver data, so a sub-raster changes it for its parent too.
void SetHasAlpha(RwRaster *raster, bool alpha) { RwD3D8RasterGetExt(raster->parent)->alpha = alpha ? 1 : 0; }

// 32-bit words of 888 or 8888 for each palette entry of an image.
void WordTable(const RwImage *image, bool opaque, RwUInt32 *table)
{
    // Fills 16 entries for a 4-bit image and 256 for an 8-bit one. The depth must be one of these,
    // as the callers' tables have 256 words.
    for (RwInt32 i = 0; i < (1 << image->depth); ++i)
        table[i] = opaque ? Write888(&image->palette[i]) : Write8888(&image->palette[i]);
}

void RasterToImage32(RwImage *image, const RwRaster *raster)
{
    // Copies the area both have in common from the top left corner; image pixels beyond it keep
    // their contents. The pixels, and the palette of a palettised raster, must already be locked.
    const RwInt32 width = raster->width < image->width ? raster->width : image->width;
    const RwInt32 height = raster->height < image->height ? raster->height : image->height;
    const RwInt32 format = FormatOf(raster);
    RwD3D8PixelReader read = RwD3D8GetPixelReader(format);
    for (RwInt32 y = 0; y < height; ++y) {
        const RwUInt8 *in = raster->cpPixels + (size_t)y * raster->stride;
        RwRGBA *out = (RwRGBA *)(void *)(image->cpPixels + (size_t)y * image->stride);
        for (RwInt32 x = 0; x < width; ++x) {
            switch (raster->depth) {
            case 4:
            case 8:
                // Palettised rasters use one byte a pixel and four bytes a palette entry, in the
                // byte order of RwRGBA. An 8-bit raster without a palette goes through the
                // format's reader instead.
                if (Palettised(format))
                    std::memcpy(&out[x], raster->palette + 4 * in[x], 4);
                else if (read)
                    read(&out[x], in[x]);
                break;
            case 16: {
                RwUInt16 p;
                std::memcpy(&p, in + 2 * x, 2);
                if (read) read(&out[x], p);
                break;
            }
            // Depths 24 and 32 both take four bytes a pixel here. Formats other than 888 and 8888
            // leave the image pixel as it was.
            default: {
                RwUInt32 p;
                std::memcpy(&p, in + 4 * x, 4);
                const RwInt32 pixel = format & rwRASTERFORMATPIXELFORMATMASK;
                if (pixel == rwRASTERFORMAT888) Read888(&out[x], p);
                if (pixel == rwRASTERFORMAT8888) Read8888(&out[x], p);
                break;
            }
            }
        }
    }
}

// 16-bit formats, and the 8-bit luminance format (one byte a pixel).
void WriteConverted(RwRaster *raster, const RwImage *image)
{
    const RwInt32 bytes = raster->depth / 8;
    RwD3D8PixelWriter write = RwD3D8GetPixelWriter(FormatOf(raster));
    // Without a writer, or with another image depth, the raster's pixels stay untouched.
    if (write == nullptr || (image->depth != 32 && image->depth != 4 && image->depth != 8)) return;
    RwUInt32 table[256];
    // Each palette entry is converted once, so that a pixel costs a table lookup and not a
    // conversion.
    if (image->depth != 32)
        for (RwInt32 i = 0; i < (1 << image->depth); ++i) table[i] = write(&image->palette[i]);
    // The loops run over the raster's size, so the image must be at least as large.
    for (RwInt32 y = 0; y < raster->height; ++y) {
        const RwUInt8 *in = image->cpPixels + (size_t)y * image->stride;
        RwUInt8 *out = raster->cpPixels + (size_t)y * raster->stride;
        for (RwInt32 x = 0; x < raster->width; ++x) {
            const RwUInt32 p = image->depth == 32 ? write((const RwRGBA *)(const void *)(in + 4 * x)) : table[in[x]];
            // Luminance stores a single byte. The other case copies the first two bytes of the
            // word, which on a little-endian machine are its low 16 bits.
            if (bytes == 1)
                out[x] = (RwUInt8)p;
            else
                std::memcpy(out + 2 * x, &p, 2);
        }
    }
}

// Reports a depth the conversions do not handle.
void ReportDepth() { RwErrorReport(E_RW_INVRASTERDEPTH); }

}  // namespace

RwD3D8PixelReader RwD3D8GetPixelReader(RwInt32 format)
{
    // The mask removes palette and mipmap flags, so a palettised format yields the reader of its
    // palette entries. Null means the format has no reader, and callers must test for it.
    switch (format & rwRASTERFORMATPIXELFORMATMASK) {
    case rwRASTERFORMAT1555: return Read1555;
    case rwRASTERFORMAT565: return Read565;
    case rwRASTERFORMAT4444: return Read4444;
    case rwRASTERFORMATLUM8: return ReadLum8;
    case rwRASTERFORMAT8888: return Read8888;
    case rwRASTERFORMAT888: return Read888;
    case rwRASTERFORMAT555: return Read555;
    default: return nullptr;
    }
}

RwD3D8PixelWriter RwD3D8GetPixelWriter(RwInt32 format)
{
    switch (format & rwRASTERFORMATPIXELFORMATMASK) {
    case rwRASTERFORMAT1555: return Write1555;
    case rwRASTERFORMAT565: return Write565;
    case rwRASTERFORMAT4444: return Write4444;
    case rwRASTERFORMATLUM8: return WriteLum8;
    case rwRASTERFORMAT8888: return Write8888;
    case rwRASTERFORMAT888: return Write888;
    case rwRASTERFORMAT555: return Write555;
    default: return nullptr;
    }
}

// Packs one colour, taking 8888 if the format names no pixel layout. A full 32-bit word is stored
// even for a 16-bit format, so the output needs room for four bytes.
RwBool RwD3D8RGBToPixel(void *pixelOut, void *colour, RwInt32 format)
{
    if ((format & rwRASTERFORMATPIXELFORMATMASK) == 0) format = rwRASTERFORMAT8888;
    RwD3D8PixelWriter write = RwD3D8GetPixelWriter(format);
    if (write == nullptr) {
        ReportFormat();
        return FALSE;
    }
    *(RwUInt32 *)pixelOut = write((const RwRGBA *)colour);
    return TRUE;
}

// The reverse of RwD3D8RGBToPixel with the same default format. Four bytes are read from the pixel
// whatever its format, and the reader uses the bits it needs.
RwBool RwD3D8PixelToRGB(void *colourOut, void *pixel, RwInt32 format)
{
    if ((format & rwRASTERFORMATPIXELFORMATMASK) == 0) format = rwRASTERFORMAT8888;
    RwD3D8PixelReader read = RwD3D8GetPixelReader(format);
    if (read == nullptr) {
        ReportFormat();
        return FALSE;
    }
    read((RwRGBA *)colourOut, *(const RwUInt32 *)pixel);
    return TRUE;
}

RwInt32 RwD3D8HighestBit(RwUInt32 value)
{
    // Starting at -1 makes the result -1 for 0, 0 for 1 and 8 for 300.
    RwInt32 bit = -1;
    for (; value; value >>= 1) ++bit;
    return bit;
}

void RwD3D8FitTextureSize(RwInt32 *width, RwInt32 *height)
{
    const D3DCAPS8 *caps = RwD3D8GetCaps();
    // Without device caps the size is left as it is.
    if (caps == nullptr) return;
    if (*width > (RwInt32)caps->MaxTextureWidth) *width = (RwInt32)caps->MaxTextureWidth;
    if (*height > (RwInt32)caps->MaxTextureHeight) *height = (RwInt32)caps->MaxTextureHeight;
    // Rounds down to a power of two after the limits are applied: 300 becomes 1 << 8 = 256. Both
    // sides must be at least 1, as a value of 0 has no highest bit to shift by.
    if (caps->TextureCaps & D3DPTEXTURECAPS_POW2) {
        *width = 1 << RwD3D8HighestBit((RwUInt32)*width);
        *height = 1 << RwD3D8HighestBit((RwUInt32)*height);
    }
    // The shorter side wins, so the result stays within both limits: 256 by 64 becomes 64 by 64.
    // Doing this last keeps the sides powers of two.
    if (caps->TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
        if (*width < *height)
            *height = *width;
        else
            *width = *height;
    }
}

RwBool RwD3D8ImageFindRasterFormat(void *rasterOut, void *imageIn, RwInt32 flags)
{
    RwRaster *raster = (RwRaster *)rasterOut;
    const RwImage *image = (const RwImage *)imageIn;
    raster->width = image->width;
    raster->height = image->height;
    raster->depth = 0;
    const RwInt32 type = flags & rwRASTERTYPEMASK;
    // Camera and z-buffer rasters keep the image's size and the caller's flags; neither the
    // texture limits nor the image's pixels play a part.
    if (type == rwRASTERTYPECAMERA || type == rwRASTERTYPEZBUFFER) return RwD3D8RasterSetFormat(raster, flags);
    if (type != rwRASTERTYPENORMAL && type != rwRASTERTYPETEXTURE && type != rwRASTERTYPECAMERATEXTURE) {
        ReportFormat();
        return FALSE;
    }
    RwD3D8FitTextureSize(&raster->width, &raster->height);
    const RwInt32 mipFlags = rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP;
    // A normal raster loses its mipmap flags. The two texture types keep nothing but those flags,
    // so their pixel format comes from the image alone.
    const RwInt32 kept = type == rwRASTERTYPENORMAL ? flags & ~mipFlags : flags & mipFlags;
    return RwD3D8RasterSetFormat(raster, kept | FormatForImage(image) | type);
}

RwBool RwD3D8ImageFromRaster(void *imageOut, void *rasterIn, RwInt32)
{
    RwImage *image = (RwImage *)imageOut;
    RwRaster *raster = (RwRaster *)rasterIn;
    // Nothing can be copied into a 4- or 8-bit image, or out of a raster of
    // another depth: the caller learns it from the result, not only the error.
    if (image->depth != 32) {
        RwErrorReport(E_RW_DRIVERMESSAGE, "Conversion from rasters to 4/8bit images is not supported");
        return FALSE;
    }
    if (raster->depth != 4 && raster->depth != 8 && raster->depth != 16 && raster->depth != 24 &&
        raster->depth != 32) {
        ReportDepth();
        return FALSE;
    }
    // A raster the caller already locked for reading is used as it stands and stays locked. Only
    // locks taken here are released below.
    const bool lockHere = !(raster->privateFlags & rwRASTERPIXELLOCKEDREAD);
    if (lockHere && !RwRasterLock(raster, 0, rwRASTERLOCKREAD)) return FALSE;
    const bool paletteHere = Palettised(FormatOf(raster)) && !(raster->privateFlags & rwRASTERPALETTELOCKED);
    if (paletteHere) RwRasterLockPalette(raster, rwRASTERLOCKREAD);
    // Checked after both locks: the copy needs pixels, and a palettised raster needs its palette
    // as well. If either is null nothing is copied and the result is FALSE, but the unlocks still
    // run.
    const bool ok = (!Palettised(FormatOf(raster)) || raster->palette) && raster->cpPixels;
    if (ok) RasterToImage32(image, raster);
    if (paletteHere) RwRasterUnlockPalette(raster);
    if (lockHere) RwRasterUnlock(raster);
    return ok;
}

// Returns a palettised copy of the image, or null on failure. The caller owns the copy and must
// destroy it.
RwImage *RwD3D8ImagePalettize(const RwImage *image, RwInt32 depth)
{
    RwImage *copy = RwImageCreate(image->width, image->height, image->depth);
    if (copy == nullptr) return nullptr;
    // The steps run in order and stop at the first failure. The palettising works on the copy and
    // takes its address, so the source image stays unchanged and the pointer must be read again
    // afterwards.
    if (!RwImageAllocatePixels(copy) || !RwImageCopy(copy, image) || !RwImagePalettize(&copy, depth)) {
        RwImageDestroy(copy);
        return nullptr;
    }
    return copy;
}

void RwD3D8RasterFromImagePalettized(RwRaster *raster, const RwImage *image)
{
    if (image->depth == 32) {
        // A 32-bit image is first reduced to the raster's depth. The call further down then gets a
        // 4- or 8-bit image, so the recursion ends after one step.
        RwImage *indexed = RwD3D8ImagePalettize(image, raster->depth);
        if (indexed == nullptr) return;
        const RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster->parent);
        if (ext->alpha) {
            // Reducing the colours can leave an image without translucent pixels. The raster's
            // format then drops from 8888 to 888 and its alpha flag is cleared, so that both match
            // the indices about to be written.
            bool opaque = true;
            for (RwInt32 y = 0; y < indexed->height && opaque; ++y)
                for (RwInt32 x = 0; x < indexed->width && opaque; ++x) opaque = PixelColour(indexed, x, y).alpha == 255;
            if (opaque && (FormatOf(raster) & rwRASTERFORMATPIXELFORMATMASK) == rwRASTERFORMAT8888) {
                raster->cFormat = (RwUInt8)(((FormatOf(raster) & ~rwRASTERFORMATPIXELFORMATMASK) | rwRASTERFORMAT888) >> 8);
                SetHasAlpha(raster, false);
            }
        }
        RwD3D8RasterFromImagePalettized(raster, indexed);
        RwImageDestroy(indexed);
        return;
    }
    if (image->depth != 4 && image->depth != 8) return;
    // With equal strides and no padding the rows lie end to end and one copy does. Otherwise the
    // rows are copied one by one, so that padding bytes are skipped.
    if (image->stride == raster->stride && raster->stride == raster->width) {
        std::memcpy(raster->cpPixels, image->cpPixels, (size_t)raster->width * raster->height);
    } else {
        for (RwInt32 y = 0; y < raster->height; ++y)
            std::memcpy(raster->cpPixels + (size_t)y * raster->stride, image->cpPixels + (size_t)y * image->stride,
                        (size_t)raster->width);
    }
    // The palette is written with the top mipmap level only, so lower levels leave it alone. Its
    // size is 4 << 8 = 1024 bytes for 8-bit images and 4 << 4 = 64 for 4-bit ones.
    if (RwD3D8RasterGetExt(raster->parent)->lockedLevel == 0 && raster->palette)
        std::memcpy(raster->palette, image->palette, sizeof(RwRGBA) << image->depth);
}

void RwD3D8RasterFromImage32(RwRaster *raster, const RwImage *image)
{
    const RwInt32 pixel = FormatOf(raster) & rwRASTERFORMATPIXELFORMATMASK;
    // Other pixel formats are left unwritten, since this path produces just these two word
    // layouts.
    if (pixel != rwRASTERFORMAT888 && pixel != rwRASTERFORMAT8888) return;
    const bool opaque = pixel == rwRASTERFORMAT888;
    RwUInt32 table[256];
    // For palettised images the words are made once here. The loop below uses the table for any
    // image that is not 32 bits deep, so the image must be 4, 8 or 32 bits.
    if (image->depth == 4 || image->depth == 8) WordTable(image, opaque, table);
    for (RwInt32 y = 0; y < raster->height; ++y) {
        const RwUInt8 *in = image->cpPixels + (size_t)y * image->stride;
        RwUInt8 *out = raster->cpPixels + (size_t)y * raster->stride;
        for (RwInt32 x = 0; x < raster->width; ++x) {
            RwUInt32 word;
            if (image->depth == 32) {
                const RwRGBA *c = (const RwRGBA *)(const void *)(in + 4 * x);
                word = opaque ? Write888(c) : Write8888(c);
            } else {
                word = table[in[x]];
            }
            std::memcpy(out + 4 * x, &word, 4);
        }
    }
    // Sets the flag from the raster's own format, replacing the value RwD3D8RasterFromImage set
    // from the image or format before the copy.
    SetHasAlpha(raster, !opaque);
}

RwBool RwD3D8RasterFromImage(void *rasterOut, void *imageIn, RwInt32)
{
    RwRaster *raster = (RwRaster *)rasterOut;
    const RwImage *image = (const RwImage *)imageIn;
    if (raster->depth != 4 && raster->depth != 8 && raster->depth != 16 && raster->depth != 24 &&
        raster->depth != 32) {
        ReportDepth();
        return FALSE;
    }
    RwInt32 format = FormatOf(raster);
    // For a normal raster the format comes from the image's pixels; it decides the alpha flag here
    // and the palette handling below.
    if (raster->cType == rwRASTERTYPENORMAL) format = FormatForImage(image);
    SetHasAlpha(raster, FormatHasAlpha(format));

    // As in RwD3D8ImageFromRaster, an existing lock is reused. This lets a caller lock one mipmap
    // level and have the image written to that level.
    const bool lockHere = !(raster->privateFlags & rwRASTERPIXELLOCKEDWRITE);
    if (lockHere && !RwRasterLock(raster, 0, kWriteLock)) return FALSE;
    const bool paletteHere = Palettised(format) && !(raster->privateFlags & rwRASTERPALETTELOCKEDWRITE);
    if (paletteHere && !RwRasterLockPalette(raster, kWriteLock)) {
        // Gives back the pixel lock taken above, so that a failed palette lock leaves the raster
        // as the caller had it locked.
        if (lockHere) RwRasterUnlock(raster);
        return FALSE;
    }
    // The raster's size while locked is that of the level being written.
    RwImage *resampled = nullptr;
    // An image of another size is resampled into a temporary one, destroyed at the end; the
    // caller's image is not changed.
    if (raster->width != image->width || raster->height != image->height) {
        resampled = RwImageCreateResample(image, raster->width, raster->height);
        if (resampled) image = resampled;
    }
    // Tested again because resampling can fail. The copy loops run over the raster's size and
    // would read past the end of a smaller image.
    if (raster->width == image->width && raster->height == image->height) {
        switch (raster->depth) {
        case 4:
        case 8:
            // An 8-bit luminance raster holds grey levels, not palette indices.
            if (Palettised(format))
                RwD3D8RasterFromImagePalettized(raster, image);
            else
                WriteConverted(raster, image);
            break;
        case 16:
            WriteConverted(raster, image);
            break;
        // Depths 24 and 32 share the path that writes four bytes a pixel.
        default:
            RwD3D8RasterFromImage32(raster, image);
            break;
        }
    }
    if (resampled) RwImageDestroy(resampled);
    // Released after the copy and in the reverse order of locking; locks the caller held stay in
    // place.
    if (paletteHere) RwRasterUnlockPalette(raster);
    if (lockHere) RwRasterUnlock(raster);
    return TRUE;
}

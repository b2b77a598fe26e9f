// The default texture call-backs: image files found along the image path with
// their masks and mip-level files, written into a raster of the format the
// driver chooses; mip-level file names; lower mip levels rebuilt from level 0.
#include <cstring>

#include "RwEngine.h"
#include "RwImageRaster.h"
#include "RwPaletteQuantizer.h"
#include "RwTexture.h"

namespace {

// Size of the image arrays below; level counts are clamped to it before they index those arrays.
constexpr RwInt32 kMaxLevels = 32;
constexpr RwInt32 kWriteLock = 5;  // write, plus a bit the driver ignores

RwTextureModuleData &Module() { return *RwTextureGetModuleData(); }

void CopyName(RwChar *buffer, const RwChar *name)
{
    const size_t length = std::strlen(name);
    // Up to 255 characters fit the 256-byte buffer with their terminator; a longer name is
    // reported and cut.
    if (length >= rwTEXTUREMIPNAMELENGTH) {
        RwErrorReport(E_RW_NAMETOOLONG);
        std::memcpy(buffer, name, rwTEXTUREMIPNAMELENGTH - 1);
        buffer[rwTEXTUREMIPNAMELENGTH - 1] = 0;
        return;
    }
    std::memcpy(buffer, name, length + 1);
}

// A null mask and an empty one both become an empty string, so later steps need only test the
// first character.
void CopyNames(RwChar *name, RwChar *mask, const RwChar *nameIn, const RwChar *maskIn)
{
    CopyName(name, nameIn);
    if (maskIn && maskIn[0])
        CopyName(mask, maskIn);
    else
        mask[0] = 0;
}

// Appends when the whole suffix fits the 256-byte buffer.
void Append(RwChar *buffer, const RwChar *suffix)
{
    // One byte is left for the terminator: 250 characters plus 4 fit, while 252 plus 4 make 256
    // and leave the buffer unchanged.
    const size_t length = std::strlen(buffer), extra = std::strlen(suffix);
    if (length + extra < rwTEXTUREMIPNAMELENGTH) std::memcpy(buffer + length, suffix, extra + 1);
}

// Everything without the 4-bit flag counts as 8, so the answer means something only after
// Palettised has said yes.
RwInt32 PaletteDepth(RwInt32 format) { return (format & rwRASTERFORMATPAL4) ? 4 : 8; }
bool Palettised(RwInt32 format) { return (format & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8)) != 0; }
// cFormat holds the format flags shifted down by eight bits. Shifting them back, 0x80 to 0x8000,
// lets them be tested against the rwRASTERFORMAT constants.
RwInt32 FormatOf(const RwRaster *raster) { return (RwInt32)raster->cFormat << 8; }

// Null entries are skipped, and so is keep, an image that belongs to the caller.
void DestroyImages(RwImage **images, RwInt32 count, const RwImage *keep)
{
    for (RwInt32 i = 0; i < count; ++i)
        if (images[i] && images[i] != keep) RwImageDestroy(images[i]);
}

// Level 0 of a load: the names, the image and the raster the driver chose.
struct Load {
    RwChar name[rwTEXTUREMIPNAMELENGTH];
    RwChar mask[rwTEXTUREMIPNAMELENGTH];
    RwInt32 flags;
    RwImage *image;
    RwRaster *raster;
};

// On true the caller owns both the image and the raster; on false nothing is left to free.
bool StartLoad(Load &load, const RwChar *name, const RwChar *maskName, RwInt32 flags)
{
    CopyNames(load.name, load.mask, name, maskName);
    load.flags = flags;
    // The default call-back leaves level 0 names alone, but one set by the program may change them
    // before the file is looked for.
    RwTextureGenerateMipmapName(load.name, load.mask, 0, flags);
    // The zero size makes RwTextureReadImage ask for a raster format and fill in all four values,
    // which then create the raster.
    RwInt32 width = 0, height = 0, depth = 0, format = 0;
    load.image = RwTextureReadImage(load.name, load.mask, flags, &width, &height, &depth, &format);
    if (load.image == nullptr) return false;
    load.raster = RwRasterCreate(width, height, depth, format);
    if (load.raster == nullptr) {
        RwImageDestroy(load.image);
        return false;
    }
    return true;
}

// Takes over the raster and destroys it if no texture can be made.
RwTexture *FinishLoad(RwRaster *raster, const RwChar *name, const RwChar *maskName)
{
    RwTexture *texture = RwTextureCreate(raster);
    if (texture == nullptr) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    // The caller's name is stored, not the one in Load, which may have gained a suffix or an
    // extension. A later RwTextureRead with the same name can therefore match it in a dictionary.
    RwTextureSetName(texture, name);
    RwTextureSetMaskName(texture, maskName ? maskName : "");
    return texture;
}

RwTexture *Fail(Load &load)
{
    RwImageDestroy(load.image);
    RwRasterDestroy(load.raster);
    return nullptr;
}

// Writes each level image through a write lock of its level.
bool WriteLevels(RwRaster *raster, RwImage **images, RwInt32 count, const RwImage *keep)
{
    // The images are used up whatever the result: each is destroyed after its turn, and a failure
    // destroys the current one and those after it. Only keep survives, so callers must not free
    // the array again.
    for (RwInt32 i = 0; i < count; ++i) {
        if (RwRasterLock(raster, (RwUInt8)i, kWriteLock)) {
            const bool written = RwRasterSetFromImage(raster, images[i]) != nullptr;
            RwRasterUnlock(raster);
            if (!written) {
                DestroyImages(images + i, count - i, keep);
                return false;
            }
        }
        if (images[i] != keep) RwImageDestroy(images[i]);
    }
    return true;
}

}  // namespace

// The switch is read on every call, so RwTextureStreamRead can choose the path for one texture by
// setting it just before the read.
RwTexture *RwTextureDefaultRead(const RwChar *name, const RwChar *maskName)
{
    return Module().haveTexMipmaps ? RwTextureDefaultReadMipmapped(name, maskName)
                                   : RwTextureDefaultReadSingle(name, maskName);
}

RwTexture *RwTextureDefaultReadSingle(const RwChar *name, const RwChar *maskName)
{
    Load load;
    if (!StartLoad(load, name, maskName, rwRASTERTYPETEXTURE)) return nullptr;
    const RwInt32 format = FormatOf(load.raster);
    RwRGBA palette[256];
    if (Palettised(format)) {
        if (load.image->palette) {
            // The size follows from the depth: 4 bits give 16 colours and 8 bits give 256, the
            // most the local array holds. The image points into this array from here on, so it has
            // to be destroyed before the function returns, as both exits do.
            std::memcpy(palette, load.image->palette, sizeof(RwRGBA) << load.image->depth);
            load.image->palette = palette;
        } else {
            // Passed by address because palettising can put another image in its place.
            RwImagePalettize(&load.image, PaletteDepth(format));
        }
    }
    RwImageGammaCorrect(load.image);
    if (!RwRasterSetFromImage(load.raster, load.image)) return Fail(load);
    RwImageDestroy(load.image);
    return FinishLoad(load.raster, name, maskName);
}

RwTexture *RwTextureDefaultReadMipmapped(const RwChar *name, const RwChar *maskName)
{
    // These flags are a request. The driver's answer is read back from the raster, and the code
    // below follows that instead.
    const RwInt32 flags = (RwInt32)rwRASTERFORMATMIPMAP | (RwInt32)rwRASTERTYPETEXTURE |
                          (Module().generateTexMipmaps ? rwRASTERFORMATAUTOMIPMAP : 0);
    Load load;
    if (!StartLoad(load, name, maskName, flags)) return nullptr;
    const RwInt32 format = FormatOf(load.raster);
    if (!(format & rwRASTERFORMATMIPMAP) || (format & rwRASTERFORMATAUTOMIPMAP)) {
        // One level to write; an automatic raster rebuilds the others itself.
        if (!(format & rwRASTERFORMATMIPMAP)) RwImageGammaCorrect(load.image);
        if (!RwRasterSetFromImage(load.raster, load.image)) return Fail(load);
        RwImageDestroy(load.image);
        return FinishLoad(load.raster, name, maskName);
    }

    RwInt32 levels = RwRasterGetNumLevels(load.raster);
    if (levels < 1) levels = 1;
    if (levels > kMaxLevels) levels = kMaxLevels;
    // The other entries start as null. From here the array owns level 0, so failures go through
    // DestroyImages and not Fail, which would destroy that image as well.
    RwImage *images[kMaxLevels] = {load.image};
    for (RwInt32 i = 1; i < levels; ++i) {
        // Reading the previous level added a suffix and an extension to the names, so each level
        // starts again from the caller's.
        CopyNames(load.name, load.mask, name, maskName);
        if (Module().mipmapNameFunc) Module().mipmapNameFunc(load.name, load.mask, (RwUInt8)i, flags);
        RwInt32 width = 0, height = 0, depth = 0, levelFormat = 0;
        // While a level is locked, the raster's fields describe that level. The size read here
        // makes RwTextureReadImage fit the file to it: a 64 by 64 file for a 32 by 32 level is
        // resampled to 32 by 32.
        if (RwRasterLock(load.raster, (RwUInt8)i, kWriteLock)) {
            width = load.raster->width;
            height = load.raster->height;
            depth = load.raster->depth;
            levelFormat = FormatOf(load.raster) | load.raster->cType;
            RwRasterUnlock(load.raster);
        }
        images[i] = width && height
                        ? RwTextureReadImage(load.name, load.mask, flags, &width, &height, &depth, &levelFormat)
                        : nullptr;
        // Every level must load. If level 2 is missing, levels 0 and 1 and the raster are freed
        // and the whole read fails.
        if (images[i] == nullptr) {
            DestroyImages(images, i, nullptr);
            RwRasterDestroy(load.raster);
            return nullptr;
        }
    }
    RwRGBA palette[256];
    if (Palettised(format)) {
        if (!RwImagePalettizeLevels(palette, nullptr, images, levels, PaletteDepth(format))) {
            DestroyImages(images, levels, nullptr);
            RwRasterDestroy(load.raster);
            return nullptr;
        }
        // The levels were palettised together into one palette, so one correction serves them all;
        // a correction per level would change the same colours repeatedly.
        RwImageGammaCorrect(images[0]);
    } else {
        for (RwInt32 i = 0; i < levels; ++i) RwImageGammaCorrect(images[i]);
    }
    // WriteLevels has freed the images even when it fails, which leaves only the raster to
    // destroy.
    if (!WriteLevels(load.raster, images, levels, nullptr)) {
        RwRasterDestroy(load.raster);
        return nullptr;
    }
    return FinishLoad(load.raster, name, maskName);
}

// A zero width or height on entry asks for a format to be chosen and returned; any other size is
// one the image must be brought to. Both names are extended in place, so they need the full
// 256-byte buffers.
RwImage *RwTextureReadImage(RwChar *name, RwChar *maskName, RwInt32 rasterFlags, RwInt32 *width, RwInt32 *height,
                            RwInt32 *depth, RwInt32 *format)
{
    if (const RwChar *extension = RwImageFindFileFormat(name)) Append(name, extension);
    if (maskName[0]) {
        if (const RwChar *extension = RwImageFindFileFormat(maskName)) Append(maskName, extension);
    }
    RwImage *image = RwImageReadMasked(name, maskName);
    if (image == nullptr) return nullptr;
    if (*width == 0 || *height == 0) {
        if (!RwImageFindRasterFormat(image, rasterFlags, width, height, depth, format)) {
            RwImageDestroy(image);
            RwErrorReport(E_RW_INVIMAGEFORMAT);
            return nullptr;
        }
    }
    if (image->width == *width && image->height == *height) return image;

    // Saved because the source image is destroyed before the depth is needed. An image that began
    // with fewer than 32 bits is palettised back to that depth after resampling.
    const RwInt32 originalDepth = image->depth;
    RwImage *resampled = RwImageCreateResample(image, *width, *height);
    RwImageDestroy(image);
    if (resampled && originalDepth != 32 && !RwImagePalettize(&resampled, originalDepth)) {
        RwImageDestroy(resampled);
        return nullptr;
    }
    return resampled;
}

// Rebuilds the lower levels by halving down from level 0, which comes from image or, when that is
// null, from the raster itself. Returns null on failure.
RwRaster *RwTextureDefaultMipmapGeneration(RwRaster *raster, RwImage *image)
{
    RwImage *images[kMaxLevels] = {};
    if (image && image->depth == 32) {
        // A 32-bit image serves as level 0 directly. It stays the caller's, which is why image is
        // passed as keep to the clean-up calls below.
        images[0] = image;
    } else if (image) {
        images[0] = RwImageCreate(image->width, image->height, 32);
        if (images[0] && (!RwImageAllocatePixels(images[0]) || !RwImageCopy(images[0], image))) {
            RwImageDestroy(images[0]);
            images[0] = nullptr;
        }
    } else {
        images[0] = RwImageCreate(raster->width, raster->height, 32);
        if (images[0] && (!RwImageAllocatePixels(images[0]) || !RwImageSetFromRaster(images[0], raster))) {
            RwImageDestroy(images[0]);
            images[0] = nullptr;
        }
    }
    if (images[0] == nullptr) return nullptr;

    const RwUInt8 savedFormat = raster->cFormat;
    // The automatic flag is off while the levels are counted, locked and written one by one. The
    // saved byte goes back at the end, so no early return may be added in between.
    raster->cFormat &= (RwUInt8)~(rwRASTERFORMATAUTOMIPMAP >> 8);
    RwInt32 levels = RwRasterGetNumLevels(raster);
    if (levels < 1) levels = 1;
    if (levels > kMaxLevels) levels = kMaxLevels;
    RwRaster *result = raster;
    for (RwInt32 i = 1; i < levels && result; ++i) {
        if (RwRasterLock(raster, (RwUInt8)i, rwRASTERLOCKREAD)) {
            // Each level is made from the one above it, at the size the raster shows while that
            // level is locked. A failed lock leaves the entry null, and the test below ends the
            // loop.
            images[i] = RwImageCreateResample(images[i - 1], raster->width, raster->height);
            RwRasterUnlock(raster);
        }
        if (images[i] == nullptr) {
            DestroyImages(images, i, image);
            result = nullptr;
        }
    }
    if (result) {
        const RwInt32 format = FormatOf(raster);
        RwRGBA palette[256];
        if (Palettised(format)) {
            if (!RwImagePalettizeLevels(palette, image, images, levels, PaletteDepth(format))) {
                DestroyImages(images, levels, image);
                result = nullptr;
            } else {
                RwImageGammaCorrect(images[0]);
            }
        } else {
            for (RwInt32 i = 0; i < levels; ++i) RwImageGammaCorrect(images[i]);
        }
        if (result && !WriteLevels(raster, images, levels, image)) result = nullptr;
    }
    raster->cFormat = savedFormat;
    return result;
}

RwBool RwTextureDefaultMipmapName(RwChar *name, RwChar *maskName, RwUInt8 mipLevel, RwInt32 /*format*/)
{
    // One hexadecimal digit can name levels 1 to 15, so "brick" becomes "brickm1" at level 1 and
    // "brickma" at level 10. Level 0 and levels from 16 up keep the name unchanged.
    if (mipLevel == 0 || mipLevel >= 16) return TRUE;
    const RwChar suffix[3] = {'m', "0123456789abcdef"[mipLevel], 0};
    Append(name, suffix);
    if (maskName[0]) Append(maskName, suffix);
    return TRUE;
}

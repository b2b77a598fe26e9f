// The combined texture of a bump map: the material texture's colours (white
// without one) with the bump texture's heights, the largest of each pixel's
// colour bytes, in the alpha channel. One texture serves both bump passes.
#include <cstring>

#include "MatFXInternal.h"
#include "RwImageRaster.h"

namespace {

// These two flags are all that the combined texture takes over from its source raster's format;
// the pixel format itself is found from the image.
constexpr RwInt32 kMipmapBits = rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP;
// One place of the name buffer is kept back for the terminator that InterleaveNames writes.
constexpr size_t kNameChars = rwTEXTUREBASENAMELENGTH - 1;

// A 32-bit image of the raster's pixels.
RwImage *ImageOf(RwRaster *raster)
{
    RwImage *image = RwImageCreate(raster->width, raster->height, 32);
    if (image == nullptr) return nullptr;
    // Either failure destroys the image here, so the caller gets a filled image or null.
    if (RwImageAllocatePixels(image) == nullptr || RwImageSetFromRaster(image, raster) == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    return image;
}

// Opaque white, written row by row because the image's stride may be larger than width x 4.
RwImage *WhiteImage(RwInt32 width, RwInt32 height)
{
    RwImage *image = RwImageCreate(width, height, 32);
    if (image == nullptr) return nullptr;
    if (RwImageAllocatePixels(image) == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    for (RwInt32 y = 0; y < height; ++y) std::memset(image->cpPixels + (size_t)y * image->stride, 0xFF, (size_t)width * 4);
    return image;
}

// Up to 31 characters taken in turn from each name, the first name first; a
// name that runs out is skipped.
void InterleaveNames(const RwChar *first, const RwChar *second, RwChar *out)
{
    // The bounded length keeps the read inside the name's array even if its terminator is absent.
    const size_t n1 = strnlen(first, rwTEXTUREBASENAMELENGTH), n2 = strnlen(second, rwTEXTUREBASENAMELENGTH);
    size_t i = 0, j = 0, n = 0;
    // "abc" and "xy" give "axbyc": once the second name has run out, the rest of the first follows
    // unbroken.
    while (n < kNameChars && (i < n1 || j < n2)) {
        if (i < n1) out[n++] = first[i++];
        // The room is tested again because the first name may just have taken the last place; 31
        // is odd, so two long names end that way.
        if (n < kNameChars && j < n2) out[n++] = second[j++];
    }
    out[n] = '\0';
}

// The image stays the caller's. A raster that does not make it into a texture is destroyed here,
// so a null result leaves nothing behind.
RwTexture *TextureFromImage(RwImage *image, RwInt32 mipmapBits)
{
    RwInt32 width = 0, height = 0, depth = 0, format = 0;
    if (RwImageFindRasterFormat(image, rwRASTERTYPETEXTURE, &width, &height, &depth, &format) == nullptr) return nullptr;
    RwRaster *raster = RwRasterCreate(width, height, depth, format | mipmapBits);
    if (raster == nullptr) return nullptr;
    RwTexture *texture = nullptr;
    if (RwRasterSetFromImage(raster, image) == nullptr || (texture = RwTextureCreate(raster)) == nullptr) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    return texture;
}

}  // namespace

// The caller owns the new texture; null means that a raster was absent or a step failed. Both
// working images are freed at the end, whichever step failed.
RwTexture *rpMatFXBumpedTextureCreate(RwTexture *materialTexture, RwTexture *bumpTexture)
{
    RwRaster *bumpRaster = bumpTexture->raster;
    RwRaster *materialRaster = materialTexture != nullptr ? materialTexture->raster : nullptr;
    // A material texture without a raster is a failure, while no material texture at all is
    // allowed and gives white colours.
    if (bumpRaster == nullptr || (materialTexture != nullptr && materialRaster == nullptr)) return nullptr;
    RwImage *bump = ImageOf(bumpRaster);
    RwImage *colours = materialRaster != nullptr ? ImageOf(materialRaster) : WhiteImage(bumpRaster->width, bumpRaster->height);
    RwTexture *texture = nullptr;
    // The mask must have the size of the image it is applied to, so the heights follow the
    // colours: a 64 x 64 bump under a 256 x 128 material is resampled to 256 x 128. White colours
    // are made in the bump's size and skip this.
    if (bump != nullptr && colours != nullptr && (bump->width != colours->width || bump->height != colours->height)) {
        RwImage *resampled = RwImageCreate(colours->width, colours->height, 32);
        if (resampled != nullptr &&
            (RwImageAllocatePixels(resampled) == nullptr || RwImageResample(resampled, bump) == nullptr)) {
            RwImageDestroy(resampled);
            resampled = nullptr;
        }
        // The unscaled heights go in either case; if resampling failed, bump is now null and the
        // test below ends the work.
        RwImageDestroy(bump);
        bump = resampled;
    }
    // The order matters: the mask is first worked out in place from the bump's colours, and only
    // then copied into the alpha of the colours.
    if (bump != nullptr && colours != nullptr && RwImageMakeMask(bump) != nullptr &&
        RwImageApplyMask(colours, bump) != nullptr) {
        const RwTexture *source = materialTexture != nullptr ? materialTexture : bumpTexture;
        // cFormat holds the upper byte of the raster format, so it is shifted back by 8 before the
        // mask picks out the mipmap flags.
        texture = TextureFromImage(colours, ((RwInt32)source->raster->cFormat << 8) & kMipmapBits);
        if (texture != nullptr) {
            texture->filterMode = source->filterMode;
            // One mode is set for both directions, so a source whose U and V modes differ gives 0.
            const RwInt32 address = source->addressingU == source->addressingV ? source->addressingU : 0;
            texture->addressingU = texture->addressingV = address;
            RwChar name[rwTEXTUREBASENAMELENGTH];
            InterleaveNames(source->name, bumpTexture->name, name);
            RwTextureSetName(texture, name);
        }
    }
    if (bump != nullptr) RwImageDestroy(bump);
    if (colours != nullptr) RwImageDestroy(colours);
    return texture;
}

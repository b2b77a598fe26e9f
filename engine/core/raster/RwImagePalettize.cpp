// Images reduced to palettes through the quantiser: one image, or the mip
// levels of a texture sharing one palette.
#include <cstring>

#include "RwEngine.h"
#include "RwPaletteQuantizer.h"

namespace {

// A new image of the source's size and `depth` whose pixels index `palette`.
RwImage *MappedImage(RwPaletteQuantizer *q, const RwImage *source, RwInt32 depth)
{
    RwImage *image = RwImageCreate(source->width, source->height, depth);
    if (image == nullptr) return nullptr;
    if (!RwImageAllocatePixels(image)) {
        RwImageDestroy(image);
        return nullptr;
    }
    RwPaletteQuantizerMapImage(image->cpPixels, image->stride, depth, FALSE, q, source);
    return image;
}

bool SamePalette(const RwImage *a, const RwImage *b, RwInt32 entries)
{
    return a->palette && b->palette && std::memcmp(a->palette, b->palette, sizeof(RwRGBA) * (size_t)entries) == 0;
}

}  // namespace

RwBool RwImagePalettize(RwImage **image, RwInt32 depth)
{
    RwPaletteQuantizer q;
    if (!RwPaletteQuantizerCreate(&q) || !RwPaletteQuantizerAddImage(&q, *image, 1.0f)) {
        RwPaletteQuantizerDestroy(&q);
        return FALSE;
    }
    RwRGBA palette[rwPALQUANTMAXCOLOURS];
    RwPaletteQuantizerMakePalette(palette, 1 << depth, &q);
    RwImage *mapped = MappedImage(&q, *image, depth);
    RwPaletteQuantizerDestroy(&q);
    if (mapped == nullptr) return FALSE;
    std::memcpy(mapped->palette, palette, sizeof(RwRGBA) << depth);
    RwImageDestroy(*image);
    *image = mapped;
    return TRUE;
}

RwBool RwImagePalettizeLevels(RwRGBA *palette, const RwImage *callerImage, RwImage **images, RwInt32 count,
                              RwInt32 depth)
{
    const RwInt32 entries = 1 << depth;
    // Palettes are compared over the entries the images hold: 4-bit levels
    // bound for an 8-bit raster have 16, not 256.
    const RwInt32 own = images[0]->palette ? 1 << images[0]->depth : 0;
    bool shared = own != 0;
    for (RwInt32 i = 1; shared && i < count; ++i)
        shared = images[i]->depth == images[0]->depth && SamePalette(images[i], images[0], own);
    if (shared) {
        std::memcpy(palette, images[0]->palette, sizeof(RwRGBA) * (size_t)own);
        // Every level uses the shared copy, so correcting level 0 corrects them all.
        for (RwInt32 i = 0; i < count; ++i)
            if (images[i] != callerImage) images[i]->palette = palette;
        return TRUE;
    }

    RwPaletteQuantizer q;
    bool ok = RwPaletteQuantizerCreate(&q);
    for (RwInt32 i = 0; ok && i < count; ++i) ok = RwPaletteQuantizerAddImage(&q, images[i], 1.0f);
    if (!ok) {
        RwPaletteQuantizerDestroy(&q);
        return FALSE;
    }
    RwPaletteQuantizerMakePalette(palette, entries, &q);
    for (RwInt32 i = 0; i < count; ++i) {
        RwImage *mapped = MappedImage(&q, images[i], depth);
        if (mapped == nullptr) {
            RwPaletteQuantizerDestroy(&q);
            return FALSE;
        }
        // The shared palette replaces the one inside the new image's block.
        mapped->palette = palette;
        if (images[i] != callerImage) RwImageDestroy(images[i]);
        images[i] = mapped;
    }
    RwPaletteQuantizerDestroy(&q);
    return TRUE;
}

// Pixels between images and rasters, through the driver's standard functions.
#include "RwEngine.h"
#include "RwImage.h"
#include "RwImageRaster.h"

namespace {

// Forwards to a slot of the driver's table with 0 as the integer argument. The slot fixes which
// object is written: the destination goes in out and the source in inOut.
RwBool Standard(RwInt32 slot, void *out, void *inOut)
{
    return RWSRCGLOBAL(stdFunc).slot[slot](out, inOut, 0);
}

}  // namespace

// The destination comes first here and in RwRasterSetFromImage. The gamma flag is copied only
// after the driver has succeeded, and it is only ever added: a destination that already carries it
// keeps it even when the source does not.
RwImage *RwImageSetFromRaster(RwImage *image, RwRaster *raster)
{
    if (!Standard(rwSTANDARDIMAGEGETRASTER, image, raster)) return nullptr;
    if (raster->privateFlags & rwRASTERGAMMACORRECTED) image->flags |= rwIMAGEGAMMACORRECTED;
    return image;
}

RwRaster *RwRasterSetFromImage(RwRaster *raster, RwImage *image)
{
    if (!Standard(rwSTANDARDRASTERSETIMAGE, raster, image)) return nullptr;
    if (image->flags & rwIMAGEGAMMACORRECTED) raster->privateFlags |= rwRASTERGAMMACORRECTED;
    return raster;
}

RwImage *RwImageFindRasterFormat(RwImage *image, RwInt32 rasterType, RwInt32 *width, RwInt32 *height,
                                 RwInt32 *depth, RwInt32 *format)
{
    // A zeroed local raster serves purely as the driver's answer sheet. The four outputs are
    // written only on success, with the format packed as RwRasterCreate unpacks it: a cFormat of 5
    // and a cType of 4 give 0x0504.
    RwRaster raster = {};
    if (!RWSRCGLOBAL(stdFunc).slot[rwSTANDARDIMAGEFINDRASTERFORMAT](&raster, image, rasterType)) return nullptr;
    *width = raster.width;
    *height = raster.height;
    *depth = raster.depth;
    *format = (RwInt32)raster.cFormat << 8 | raster.cType;
    return image;
}

RwRGBA *RwRasterReadPixel(RwRGBA *pixel, RwRaster *raster, RwInt32 x, RwInt32 y)
{
    RwRaster *sub = RwRasterCreate(0, 0, 0, 0);
    if (sub == nullptr) return nullptr;
    RwRect rect = {x, y, 1, 1};
    // RwRasterSubRaster refuses a raster whose rwRASTERDONTALLOCATE flag is not set.
    // RwRasterCreate clears cFlags before it calls the driver, so the flag has to come from the
    // driver's create function.
    RwImage *image = RwRasterSubRaster(sub, raster, &rect) ? RwImageCreate(1, 1, 32) : nullptr;
    RwRGBA *result = nullptr;
    if (image) {
        // The one-pixel image borrows the caller's RwRGBA as its pixel memory, so the conversion
        // writes its four bytes straight into the result. RwImageAllocatePixels must not be called
        // on it.
        image->stride = 4;
        image->cpPixels = (RwUInt8 *)pixel;
        if (RwImageSetFromRaster(image, sub)) result = pixel;
        RwImageDestroy(image);
    }
    RwRasterDestroy(sub);
    return result;
}

RwRaster *RwRasterReadMasked(const RwChar *imageName, const RwChar *maskName)
{
    RwImage *image = RwImageReadMasked(imageName, maskName);
    if (image == nullptr) return nullptr;
    RwRaster *raster = RwRasterCreate(image->width, image->height, 0, rwRASTERTYPENORMAL);
    // A raster that cannot take the pixels is destroyed and null returned. The image is only a
    // carrier and is released on both paths.
    if (raster && !RwRasterSetFromImage(raster, image)) {
        RwRasterDestroy(raster);
        raster = nullptr;
    }
    RwImageDestroy(image);
    return raster;
}

RwRaster *RwRasterRead(const RwChar *filename)
{
    RwImage *image = RwImageRead(filename);
    if (image == nullptr) return nullptr;
    RwRaster *raster = RwRasterCreate(image->width, image->height, 0, rwRASTERTYPENORMAL);
    if (raster && !RwRasterSetFromImage(raster, image)) {
        RwRasterDestroy(raster);
        raster = nullptr;
    }
    RwImageDestroy(image);
    return raster;
}

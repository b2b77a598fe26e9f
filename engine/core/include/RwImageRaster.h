#pragma once
// Pixels between images and rasters through the driver's standard functions.
#include "RwImage.h"
#include "RwRaster.h"

RwImage *RwImageSetFromRaster(RwImage *image, RwRaster *raster);
RwRaster *RwRasterSetFromImage(RwRaster *raster, RwImage *image);
// The size, depth and format word (format byte x 256 | type) the driver gives
// a raster of `rasterType` (type and format flags) made from the image.
RwImage *RwImageFindRasterFormat(RwImage *image, RwInt32 rasterType, RwInt32 *width, RwInt32 *height,
                                 RwInt32 *depth, RwInt32 *format);
RwRGBA *RwRasterReadPixel(RwRGBA *pixel, RwRaster *raster, RwInt32 x, RwInt32 y);
RwRaster *RwRasterReadMasked(const RwChar *imageName, const RwChar *maskName);
RwRaster *RwRasterRead(const RwChar *filename);

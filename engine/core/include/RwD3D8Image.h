#pragma once
// The driver's pixel formats and its conversions between images and rasters
// (standard functions 2, 3, 6, 7 and 9).
#include "RwImage.h"
#include "RwRaster.h"

typedef void (*RwD3D8PixelReader)(RwRGBA *colour, RwUInt32 pixel);
typedef RwUInt32 (*RwD3D8PixelWriter)(const RwRGBA *colour);

// The converter of a format's pixel nibble, null for formats without one.
RwD3D8PixelReader RwD3D8GetPixelReader(RwInt32 format);
RwD3D8PixelWriter RwD3D8GetPixelWriter(RwInt32 format);

RwBool RwD3D8RGBToPixel(void *pixelOut, void *colour, RwInt32 format);
RwBool RwD3D8PixelToRGB(void *colourOut, void *pixel, RwInt32 format);
RwBool RwD3D8ImageFromRaster(void *image, void *raster, RwInt32 unused);
RwBool RwD3D8RasterFromImage(void *raster, void *image, RwInt32 unused);
RwBool RwD3D8ImageFindRasterFormat(void *raster, void *image, RwInt32 flags);

// Fits a texture size to the device's limits: maximum sizes, powers of two,
// square textures.
void RwD3D8FitTextureSize(RwInt32 *width, RwInt32 *height);
// The index of the highest set bit, -1 for 0.
RwInt32 RwD3D8HighestBit(RwUInt32 value);

// The steps of the raster writer.
RwImage *RwD3D8ImagePalettize(const RwImage *image, RwInt32 depth);
void RwD3D8RasterFromImagePalettized(RwRaster *raster, const RwImage *image);
void RwD3D8RasterFromImage32(RwRaster *raster, const RwImage *image);

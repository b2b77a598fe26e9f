/*
 * Draws a raster at a rectangle: three entry points share the standard-function signature, while
 * two typed functions take scaling and blending as separate switches.
 */
#pragma once
// Raster rendering into the context raster (standard functions 17 to 19).
#include "RwRaster.h"

RwBool RwD3D8RasterRender(void *raster, void *rect, RwInt32 unusedInt);
RwBool RwD3D8RasterRenderScaled(void *raster, void *rect, RwInt32 unusedInt);
RwBool RwD3D8RasterRenderFast(void *raster, void *rect, RwInt32 unusedInt);
RwBool RwD3D8RasterRenderInContext(RwRaster *source, const RwRect *rect, RwBool scaled, RwBool blended);
void RwD3D8RasterRenderQuad(RwRaster *source, const RwRect *rect, RwBool scaled, RwBool blended);

#pragma once
// The debug character set: fixed-pitch text without a font file. Its 91
// glyphs, space to "z", are painted in two colours into one texture raster,
// which is the character set; strings are drawn as screen-space quads at
// pixel positions of the current camera's raster.
#include "RwIm3D.h"
#include "rwcore.h"

#define rwID_CHARSETPLUGIN 0x180

#define rtCHARSETGLYPHWIDTH 8
#define rtCHARSETGLYPHHEIGHT 14
#define rtCHARSETGLYPHCOUNT 91
#define rtCHARSETFIRSTCODE 32
#define rtCHARSETBUFFERCHARS 1024

typedef RwRaster RtCharset;

typedef struct RtCharsetDesc {
    RwInt32 width;      // of a cell, in pixels
    RwInt32 height;
    RwInt32 count;      // glyphs
    RwInt32 tileWidth;  // glyphs in a raster row
    RwInt32 tileHeight; // rows of glyphs
} RtCharsetDesc;

RtCharset *RtCharsetCreate(const RwRGBA *foreground, const RwRGBA *background);
RwBool RtCharsetDestroy(RtCharset *charset);
// Draws `string` with its first character's top-left corner at pixel (x, y).
RtCharset *RtCharsetPrint(RtCharset *charset, const RwChar *string, RwInt32 x, RwInt32 y);
const RwUInt8 *RtCharsetGetDesc(RtCharsetDesc *desc, RwInt32 *side);
RtCharset *RtCharsetDrawGlyphs(RtCharset *raster, const RwRGBA *foreground, const RwRGBA *background);
RwInt32 RtCharsetBuildQuads(const RwChar *string, RwInt32 length, RtCharset *charset, RwInt32 x, RwInt32 y,
                            RwImm2DVertex *vertices, RxVertexIndex *indices, RwInt32 firstVertex, RwBool skip);

// A buffer that gathers the quads of several prints of one character set and
// draws them at once.
RwBool RtCharsetBufferOpen(void);
void RtCharsetBufferClose(void);
RtCharset *RtCharsetPrintBuffered(RtCharset *charset, const RwChar *string, RwInt32 x, RwInt32 y, RwBool skip);
void RtCharsetBufferFlush(void);

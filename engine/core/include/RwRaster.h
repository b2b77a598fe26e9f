/*
 * Declares the raster record, the type, format and lock flags that describe it, the slot numbers
 * by which the driver's functions are reached, and the module data with its context stack. A
 * raster is created from a size, a depth and one word combining type and format; its pixels are
 * reached by locking and given back by unlocking. Clears take no raster argument and act on the
 * current context, so a context has to be pushed first. Rasters can also carry plugin data through
 * the registry of RwPlugin.h.
 */
#pragma once
// Rasters: rectangles of pixels owned by the device driver (textures, camera
// frame and depth buffers, off-screen pictures), the raster module with its
// stack of drawing contexts, and the raster operations of the core.
#include "RwEngine.h"
#include "RwMemory.h"
#include "RwPlugin.h"
#include "RwTypes.h"

typedef struct RwRaster RwRaster;
struct RwRaster {
    // A raster is a sub-raster when parent differs from the raster itself. Its pixels then belong
    // to the parent, which must outlive it.
    RwRaster *parent;   // owner of the pixel storage; itself unless a sub-raster
    RwUInt8 *cpPixels;  // pixels while locked
    RwUInt8 *palette;   // palette while locked
    RwInt32 width, height;
    RwInt32 depth;
    // Row y starts at cpPixels + y * stride. Use this rather than a row size worked out from width
    // and depth, because rows may be padded.
    RwInt32 stride;     // bytes per row while locked
    RwInt16 nOffsetX, nOffsetY;
    RwUInt8 cType;
    RwUInt8 cFlags;
    RwUInt8 privateFlags;
    // Shift left by 8 before comparing with the rwRASTERFORMAT constants: creation flags 0x8504
    // hold type 0x04 and format byte 0x85, that is 0x8000 | 0x0500.
    RwUInt8 cFormat;    // format word >> 8
    RwInt32 originalWidth, originalHeight;
};

typedef struct RwRect {
    RwInt32 x, y, w, h;
} RwRect;

constexpr RwInt32 rwRASTERTYPENORMAL = 0x00;
constexpr RwInt32 rwRASTERTYPEZBUFFER = 0x01;
constexpr RwInt32 rwRASTERTYPECAMERA = 0x02;
constexpr RwInt32 rwRASTERTYPETEXTURE = 0x04;
// Types are values, not independent bits: 0x05 contains the z-buffer value 0x01 without being a
// z-buffer. Mask with rwRASTERTYPEMASK and compare for equality.
constexpr RwInt32 rwRASTERTYPECAMERATEXTURE = 0x05;
constexpr RwInt32 rwRASTERTYPEMASK = 0x07;
// Lies outside the type mask, so it can be added to a type, as in 0x84 for a texture.
constexpr RwInt32 rwRASTERDONTALLOCATE = 0x80;

constexpr RwInt32 rwRASTERFORMATDEFAULT = 0x0000;
// The pixel formats are numbered, not flagged: 0x0300 is 4444, not 1555 together with 565. Extract
// one with rwRASTERFORMATPIXELFORMATMASK before comparing.
constexpr RwInt32 rwRASTERFORMAT1555 = 0x0100;
constexpr RwInt32 rwRASTERFORMAT565 = 0x0200;
constexpr RwInt32 rwRASTERFORMAT4444 = 0x0300;
constexpr RwInt32 rwRASTERFORMATLUM8 = 0x0400;
constexpr RwInt32 rwRASTERFORMAT8888 = 0x0500;
constexpr RwInt32 rwRASTERFORMAT888 = 0x0600;
constexpr RwInt32 rwRASTERFORMAT16 = 0x0700;
constexpr RwInt32 rwRASTERFORMAT24 = 0x0800;
constexpr RwInt32 rwRASTERFORMAT32 = 0x0900;
constexpr RwInt32 rwRASTERFORMAT555 = 0x0A00;
// From here the values are single bits added to a pixel format: 0x2500 is an 8-bit palette with
// 8888, and masking it with 0x0F00 leaves 0x0500.
constexpr RwInt32 rwRASTERFORMATAUTOMIPMAP = 0x1000;
constexpr RwInt32 rwRASTERFORMATPAL8 = 0x2000;
constexpr RwInt32 rwRASTERFORMATPAL4 = 0x4000;
constexpr RwInt32 rwRASTERFORMATMIPMAP = 0x8000;
constexpr RwInt32 rwRASTERFORMATPIXELFORMATMASK = 0x0F00;
constexpr RwInt32 rwRASTERFORMATMASK = 0xFF00;

constexpr RwInt32 rwRASTERGAMMACORRECTED = 0x01;
constexpr RwInt32 rwRASTERPIXELLOCKEDREAD = 0x02;
constexpr RwInt32 rwRASTERPIXELLOCKEDWRITE = 0x04;
constexpr RwInt32 rwRASTERPALETTELOCKED = 0x08;
constexpr RwInt32 rwRASTERPALETTELOCKEDWRITE = 0x10;

// Lock modes are not the lock state bits above: read is 0x02 in both sets, but write is 0x01 as a
// mode and 0x04 as state.
constexpr RwInt32 rwRASTERLOCKWRITE = 0x01;
constexpr RwInt32 rwRASTERLOCKREAD = 0x02;

// Standard-function slots of the raster operations.
constexpr RwInt32 rwSTANDARDCAMERABEGINUPDATE = 1;
constexpr RwInt32 rwSTANDARDRGBTOPIXEL = 2;
constexpr RwInt32 rwSTANDARDPIXELTORGB = 3;
constexpr RwInt32 rwSTANDARDRASTERCREATE = 4;
constexpr RwInt32 rwSTANDARDRASTERDESTROY = 5;
constexpr RwInt32 rwSTANDARDIMAGEGETRASTER = 6;
constexpr RwInt32 rwSTANDARDRASTERSETIMAGE = 7;
constexpr RwInt32 rwSTANDARDTEXTURESETRASTER = 8;
constexpr RwInt32 rwSTANDARDIMAGEFINDRASTERFORMAT = 9;
constexpr RwInt32 rwSTANDARDCAMERAENDUPDATE = 10;
constexpr RwInt32 rwSTANDARDSETRASTERCONTEXT = 11;
constexpr RwInt32 rwSTANDARDRASTERSUBRASTER = 12;
constexpr RwInt32 rwSTANDARDRASTERCLEARRECT = 13;
constexpr RwInt32 rwSTANDARDRASTERCLEAR = 14;
constexpr RwInt32 rwSTANDARDRASTERLOCK = 15;
constexpr RwInt32 rwSTANDARDRASTERUNLOCK = 16;
constexpr RwInt32 rwSTANDARDRASTERRENDER = 17;
constexpr RwInt32 rwSTANDARDRASTERRENDERSCALED = 18;
constexpr RwInt32 rwSTANDARDRASTERRENDERFAST = 19;
constexpr RwInt32 rwSTANDARDRASTERSHOWRASTER = 20;
constexpr RwInt32 rwSTANDARDCAMERACLEAR = 21;
// Number 22 is not assigned here; the slots around it must keep their numbers, since a changed
// number would select a different driver function.
constexpr RwInt32 rwSTANDARDRASTERLOCKPALETTE = 23;
constexpr RwInt32 rwSTANDARDRASTERUNLOCKPALETTE = 24;
constexpr RwInt32 rwSTANDARDNATIVETEXTUREGETSIZE = 25;
constexpr RwInt32 rwSTANDARDNATIVETEXTUREREAD = 26;
constexpr RwInt32 rwSTANDARDNATIVETEXTUREWRITE = 27;
constexpr RwInt32 rwSTANDARDRASTERGETMIPLEVELS = 28;

// Error of a clear with no context pushed.
#define E_RW_NORASTERCONTEXT 21
#define rwRASTERCONTEXTSTACKSIZE 10

// The raster module's data in the engine instance.
typedef struct RwRasterModuleData {
    RwRaster *rasterStack[rwRASTERCONTEXTSTACKSIZE];
    // Index 0 stands for the base context, so the ten slots leave room for nine pushed ones.
    RwInt32 rasterSP;     // index of the current context; 0 when nothing is pushed
    // Its flags value 0x80 equals rwRASTERDONTALLOCATE. Being embedded here, it needs no
    // allocation of its own.
    RwRaster dummyRaster; // the base context: all zero, flags 0x80
    // A pool's entry size is fixed when it is created, so plugin data added to rasters later would
    // not fit its entries.
    RwFreeList *rasterFreeList;
} RwRasterModuleData;

void *RwRasterModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwRasterModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RwRasterModuleGetOpenCount(void);

RwRaster *RwRasterCreate(RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 flags);
RwBool RwRasterDestroy(RwRaster *raster);
RwUInt8 *RwRasterLock(RwRaster *raster, RwUInt8 level, RwInt32 lockMode);
RwRaster *RwRasterUnlock(RwRaster *raster);
RwUInt8 *RwRasterLockPalette(RwRaster *raster, RwInt32 lockMode);
RwRaster *RwRasterUnlockPalette(RwRaster *raster);
RwInt32 RwRasterGetNumLevels(RwRaster *raster);
RwRaster *RwRasterSubRaster(RwRaster *raster, RwRaster *parent, RwRect *rect);
RwRaster *RwRasterGetOffset(RwRaster *raster, RwInt16 *x, RwInt16 *y);
RwRaster *RwRasterPushContext(RwRaster *raster);
RwRaster *RwRasterPopContext(void);
RwRaster *RwRasterGetCurrentContext(void);
RwBool RwRasterClear(RwInt32 pixelValue);
RwBool RwRasterClearRect(RwRect *rect, RwInt32 pixelValue);
RwRaster *RwRasterRender(RwRaster *raster, RwInt32 x, RwInt32 y);
RwRaster *RwRasterRenderFast(RwRaster *raster, RwInt32 x, RwInt32 y);
RwRaster *RwRasterRenderScaled(RwRaster *raster, RwRect *rect);
RwRaster *RwRasterShowRaster(RwRaster *raster, void *dev, RwUInt32 flags);
RwInt32 RwRasterRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwRasterGetPluginOffset(RwUInt32 pluginID);
RwBool RwRasterValidatePlugins(void);

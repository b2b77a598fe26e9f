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
    RwRaster *parent;   // owner of the pixel storage; itself unless a sub-raster
    RwUInt8 *cpPixels;  // pixels while locked
    RwUInt8 *palette;   // palette while locked
    RwInt32 width, height;
    RwInt32 depth;
    RwInt32 stride;     // bytes per row while locked
    RwInt16 nOffsetX, nOffsetY;
    RwUInt8 cType;
    RwUInt8 cFlags;
    RwUInt8 privateFlags;
    RwUInt8 cFormat;    // format word >> 8
    RwInt32 originalWidth, originalHeight;
};

typedef struct RwRect {
    RwInt32 x, y, w, h;
} RwRect;

enum RwRasterType : RwInt32 {
    rwRASTERTYPENORMAL = 0x00,
    rwRASTERTYPEZBUFFER = 0x01,
    rwRASTERTYPECAMERA = 0x02,
    rwRASTERTYPETEXTURE = 0x04,
    rwRASTERTYPECAMERATEXTURE = 0x05,
    rwRASTERTYPEMASK = 0x07,
    rwRASTERDONTALLOCATE = 0x80,
};

enum RwRasterFormat : RwInt32 {
    rwRASTERFORMATDEFAULT = 0x0000,
    rwRASTERFORMAT1555 = 0x0100,
    rwRASTERFORMAT565 = 0x0200,
    rwRASTERFORMAT4444 = 0x0300,
    rwRASTERFORMATLUM8 = 0x0400,
    rwRASTERFORMAT8888 = 0x0500,
    rwRASTERFORMAT888 = 0x0600,
    rwRASTERFORMAT16 = 0x0700,
    rwRASTERFORMAT24 = 0x0800,
    rwRASTERFORMAT32 = 0x0900,
    rwRASTERFORMAT555 = 0x0A00,
    rwRASTERFORMATAUTOMIPMAP = 0x1000,
    rwRASTERFORMATPAL8 = 0x2000,
    rwRASTERFORMATPAL4 = 0x4000,
    rwRASTERFORMATMIPMAP = 0x8000,
    rwRASTERFORMATPIXELFORMATMASK = 0x0F00,
    rwRASTERFORMATMASK = 0xFF00,
};

enum RwRasterPrivateFlag : RwInt32 {
    rwRASTERGAMMACORRECTED = 0x01,
    rwRASTERPIXELLOCKEDREAD = 0x02,
    rwRASTERPIXELLOCKEDWRITE = 0x04,
    rwRASTERPALETTELOCKED = 0x08,
    rwRASTERPALETTELOCKEDWRITE = 0x10,
};

enum RwRasterLockMode : RwInt32 {
    rwRASTERLOCKWRITE = 0x01,
    rwRASTERLOCKREAD = 0x02,
};

// Standard-function slots of the raster operations.
enum RwStandardSlot : RwInt32 {
    rwSTANDARDCAMERABEGINUPDATE = 1,
    rwSTANDARDRGBTOPIXEL = 2,
    rwSTANDARDPIXELTORGB = 3,
    rwSTANDARDRASTERCREATE = 4,
    rwSTANDARDRASTERDESTROY = 5,
    rwSTANDARDIMAGEGETRASTER = 6,
    rwSTANDARDRASTERSETIMAGE = 7,
    rwSTANDARDTEXTURESETRASTER = 8,
    rwSTANDARDIMAGEFINDRASTERFORMAT = 9,
    rwSTANDARDCAMERAENDUPDATE = 10,
    rwSTANDARDSETRASTERCONTEXT = 11,
    rwSTANDARDRASTERSUBRASTER = 12,
    rwSTANDARDRASTERCLEARRECT = 13,
    rwSTANDARDRASTERCLEAR = 14,
    rwSTANDARDRASTERLOCK = 15,
    rwSTANDARDRASTERUNLOCK = 16,
    rwSTANDARDRASTERRENDER = 17,
    rwSTANDARDRASTERRENDERSCALED = 18,
    rwSTANDARDRASTERRENDERFAST = 19,
    rwSTANDARDRASTERSHOWRASTER = 20,
    rwSTANDARDCAMERACLEAR = 21,
    rwSTANDARDRASTERLOCKPALETTE = 23,
    rwSTANDARDRASTERUNLOCKPALETTE = 24,
    rwSTANDARDNATIVETEXTUREGETSIZE = 25,
    rwSTANDARDNATIVETEXTUREREAD = 26,
    rwSTANDARDNATIVETEXTUREWRITE = 27,
    rwSTANDARDRASTERGETMIPLEVELS = 28,
};

// Error of a clear with no context pushed.
#define E_RW_NORASTERCONTEXT 21
#define rwRASTERCONTEXTSTACKSIZE 10

// The raster module's data in the engine instance.
typedef struct RwRasterModuleData {
    RwRaster *rasterStack[rwRASTERCONTEXTSTACKSIZE];
    RwInt32 rasterSP;     // index of the current context; 0 when nothing is pushed
    RwRaster dummyRaster; // the base context: all zero, flags 0x80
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

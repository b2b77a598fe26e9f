#pragma once
// The Direct3D 8 driver: the engine's only display device. The engine reaches
// it through its device record and standard functions; the game and the world
// library call the functions below directly.
#include "RwEngine.h"
#include "RwRaster.h"
#include "d3d8/D3D8.h"

// One entry of the driver's list of video modes.
typedef struct RwD3D8VideoModeEntry {
    RwUInt32 width;
    RwUInt32 height;
    RwUInt32 refreshRate;
    D3DFORMAT format;
    RwInt32 flags; // rwVIDEOMODEEXCLUSIVE: full screen
} RwD3D8VideoModeEntry;

// Plugin id of the driver's data in every raster.
#define rwID_D3D8RASTEREXT 0x40C

// Device record and system requests.
RwDevice *RwD3D8GetDevice(void);
RwBool RwD3D8System(RwInt32 request, void *out, void *inOut, RwInt32 in);
RwInt32 RwD3D8DepthFromFormat(D3DFORMAT format);
RwBool RwD3D8BuildVideoModeList(void);
RwBool RwD3D8SystemOpen(void *params);
RwBool RwD3D8SystemClose(void);
RwBool RwD3D8SetStandardFunctions(RwStandardFunctionTable *table, RwInt32 count);
RwBool RwD3D8StandardNotSupported(void *out, void *inOut, RwInt32 in);

// Device start, stop, loss and reset.
RwBool RwD3D8SystemStart(void);
RwBool RwD3D8SystemStop(void);
void RwD3D8InvalidateCaches(void);
RwBool RwD3D8TestAndBeginScene(void);
RwBool RwD3D8RestoreAfterReset(void);
// The reset procedure; withWindowSize also follows the window's client size.
RwBool RwD3D8ResetDevice(RwBool withWindowSize);
const D3DCAPS8 *RwD3D8GetCaps(void);
RwBool RwD3D8DeviceSupportsDXTTexture(void);
IDirect3DDevice8 *RwD3D8GetCurrentD3DDevice(void);
IDirect3DSurface8 *RwD3D8GetCurrentD3DRenderTarget(void);

// Rasters.
RwBool RwD3D8RasterCreate(void *unused, void *raster, RwInt32 flags);
RwBool RwD3D8RasterDestroy(void *unused, void *raster, RwInt32 unusedInt);
RwBool RwD3D8TextureSetRaster(void *texture, void *raster, RwInt32 unusedInt);
RwBool RwD3D8RasterSubRaster(void *subRaster, void *parent, RwInt32 unusedInt);
RwBool RwD3D8RasterGetMipLevelCount(void *count, void *raster, RwInt32 unusedInt);
RwBool RwD3D8CheckRasterFormat(RwRaster *raster, RwInt32 flags);
RwInt32 RwD3D8FindCorrectRasterFormat(RwInt32 type, RwInt32 format);
RwBool RwD3D8RasterSetFormat(RwRaster *raster, RwInt32 flags);
RwBool RwD3D8RasterReleaseVideoMemory(void);
RwBool RwD3D8RasterRestoreVideoMemory(void);
RwBool RwD3D8RasterHasAlpha(const RwRaster *raster);
RwBool RwD3D8TextureHasAlpha(const void *texture);
RwBool RwD3D8TextureFormatSupported(D3DFORMAT format);
RwBool RwD3D8RenderTargetFormatSupported(D3DFORMAT format);
RwBool RwD3D8DepthFormatUsable(D3DFORMAT format);

// Pooled and dynamic vertex buffers, screen-space index buffers.
RwBool RwD3D8CreateVertexBuffer(RwUInt32 fvf, RwUInt32 size, IDirect3DVertexBuffer8 **buffer);
void RwD3D8DestroyVertexBuffer(IDirect3DVertexBuffer8 *buffer);
RwBool RwD3D8Imm2DCreateIndexBuffer(void);
void RwD3D8Imm2DReleaseIndexBuffer(void);
RwBool RwD3D8Imm3DCreateIndexBuffer(void);
void RwD3D8Imm3DReleaseIndexBuffer(void);

// Render states sent at start and after a reset.
void RwD3D8RenderStateInitialise(void);
void RwD3D8RenderStateRestore(void);
RwBool RwD3D8DeviceRenderStateSet(RwInt32 state, void *value);
RwBool RwD3D8DeviceRenderStateGet(RwInt32 state, void *value);

// Raster pixel and palette locks.
RwBool RwD3D8RasterLock(void *pixelsOut, void *raster, RwInt32 lockMode);
RwBool RwD3D8RasterUnlock(void *unused, void *raster, RwInt32 unusedInt);
RwBool RwD3D8RasterLockPalette(void *paletteOut, void *raster, RwInt32 lockMode);
RwBool RwD3D8RasterUnlockPalette(void *unused, void *raster, RwInt32 unusedInt);

// Raster context, clear and show.
RwBool RwD3D8SetRasterContext(void *unused, void *raster, RwInt32 unusedInt);
RwBool RwD3D8RasterClear(void *unused, void *unused2, RwInt32 pixelValue);
RwBool RwD3D8RasterClearRect(void *unused, void *rect, RwInt32 pixelValue);
RwBool RwD3D8RasterShow(void *raster, void *unused, RwInt32 unusedInt);

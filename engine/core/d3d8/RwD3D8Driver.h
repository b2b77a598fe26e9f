#pragma once
// The driver's global state: one device per process, used from the engine's
// thread only.
#include "RwD3D8.h"

// The driver's data in every raster.
typedef struct RwD3D8RasterExt {
    void *resource;                 // texture, depth surface, or a swap chain's back buffer
    struct RwD3D8Palette *palette;  // owned
    RwInt32 alpha;
    IDirect3DSurface8 *lockedSurface;
    RwInt32 lockedPitch;
    void *lockedBits;
    RwUInt32 lockedLevel;           // 0xFF: none
    RwUInt32 reserved;
    HWND window;
    IDirect3DSwapChain8 *swapChain; // owned
} RwD3D8RasterExt;

typedef struct RwD3D8Palette {
    PALETTEENTRY entries[256];
    RwUInt32 number;
} RwD3D8Palette;

typedef struct RwD3D8RasterListNode {
    RwRaster *raster;
    struct RwD3D8RasterListNode *next;
} RwD3D8RasterListNode;

typedef struct RwD3D8VertexBufferRecord {
    RwUInt32 fvf;
    RwUInt32 size;
    RwBool inUse;
    IDirect3DVertexBuffer8 *buffer;
    IDirect3DVertexBuffer8 **owner;
    struct RwD3D8VertexBufferRecord *next;
} RwD3D8VertexBufferRecord;

#define rwD3D8TRANSFORMSLOTS 260
#define rwD3D8MAXLIGHTS 8
#define rwD3D8DYNAMICBUFFERS 4
#define rwD3D8DYNAMICBUFFERSIZE 0x40000
#define rwD3D8IMMINDEXBUFFERSIZE 20000
// A cache word that matches no real binding.
#define rwD3D8CACHEINVALID 0xFFFFFFFFu

struct RwD3D8State {
    // Selection (system requests).
    HWND window;
    IDirect3D8 *d3d;
    RwUInt32 adapter;
    RwUInt32 adapterModeCount;
    D3DDISPLAYMODE displayMode;
    RwInt32 displayDepth;
    RwInt32 displayFlags;
    RwInt32 modeIndex;
    RwD3D8VideoModeEntry *modes;
    RwInt32 modeCount;
    RwBool started;
    D3DCAPS8 caps;

    // The device.
    D3DPRESENT_PARAMETERS present;
    D3DFORMAT depthFormat;
    RwInt32 zDepth;
    RwBool stencil;
    IDirect3DDevice8 *device;
    IDirect3DSurface8 *backBuffer;   // not referenced
    IDirect3DSurface8 *depthSurface; // not referenced
    RwUInt32 savedFpuControl;

    // Caches.
    D3DMATRIX *transforms[rwD3D8TRANSFORMSLOTS];
    RwBool worldIsIdentity;
    D3DLIGHT8 lights[rwD3D8MAXLIGHTS];
    RwBool lightEnabled[rwD3D8MAXLIGHTS];
    RwInt32 lightCount;
    D3DMATERIAL8 material;
    uintptr_t vertexShader, pixelShader, streamBuffer, indexBuffer, baseVertexIndex;
    RwUInt32 streamStride;

    // Vertex buffers and screen-space index buffers.
    RwD3D8VertexBufferRecord *pool;
    IDirect3DVertexBuffer8 *dynamicBuffers[rwD3D8DYNAMICBUFFERS];
    RwUInt32 dynamicOffsets[rwD3D8DYNAMICBUFFERS];
    RwInt32 currentDynamicBuffer;
    IDirect3DIndexBuffer8 *imm2DIndexBuffer;
    RwUInt32 imm2DIndexPosition;
    IDirect3DIndexBuffer8 *imm3DIndexBuffer;
    RwUInt32 imm3DIndexPosition;

    // Rasters.
    RwD3D8RasterListNode *rasterList;
    RwUInt32 paletteCounter;
    RwInt32 rasterExtOffset;
    RwRaster *contextRaster;
};

extern RwD3D8State gD3D8;

inline RwD3D8RasterExt *RwD3D8RasterGetExt(const RwRaster *raster)
{
    return (RwD3D8RasterExt *)(void *)((RwUInt8 *)raster + gD3D8.rasterExtOffset);
}

inline RwBool RwD3D8HardwareTL(void) { return (gD3D8.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0; }

// The list of rasters that a reset must take care of.
RwBool RwD3D8RasterListAdd(RwRaster *raster);
void RwD3D8RasterListRemove(RwRaster *raster);
void RwD3D8RasterListFree(void);
void *RwD3D8RasterExtConstructor(void *raster, RwInt32 offset, RwInt32 size);
void *RwD3D8RasterExtDestructor(void *raster, RwInt32 offset, RwInt32 size);

// The dynamic vertex buffers of start and restore, and their release.
void RwD3D8DynamicVertexBuffersCreate(void);
void RwD3D8DynamicVertexBuffersRelease(void);

// The x87 precision control: single precision from device start and each
// camera update; the saved word comes back at stop.
RwUInt32 RwD3D8FpuSetSinglePrecision(void);
void RwD3D8FpuRestore(RwUInt32 control);

/*
 * Lets tests lock rasters without a surface behind them, by handing out memory kept in two static
 * maps. Install puts the four functions in the driver's table; a lock then points the raster at
 * its buffer and an unlock clears that pointer. The buffers outlive the unlock, so a test can look
 * at them through Level and a later lock finds what an earlier one wrote.
 */
#pragma once
// Raster locks over CPU buffers, installed in the driver's lock slots for tests
// that need pixels before the driver locks Direct3D surfaces itself. Each mip
// level of a raster gets its own buffer, as a locked surface would.
#include <map>
#include <utility>
#include <vector>

#include "../d3d8/RwD3D8Driver.h"
#include "rwcore.h"

struct CpuRasterLocks {
    // Keyed by raster address and mip level. Map entries stay in place when others are added, so a
    // locked pointer survives locks of other rasters.
    static inline std::map<std::pair<RwRaster *, int>, std::vector<RwUInt8>> pixels;
    static inline std::map<RwRaster *, std::vector<RwUInt8>> palettes;

    static RwBool Lock(void *out, void *r, RwInt32 mode)
    {
        RwRaster *raster = (RwRaster *)r;
        // The mip level travels in bits 8 to 15 of the lock mode.
        const int level = (mode >> 8) & 0xFF;
        // Texture rasters only, one lock at a time, levels the texture has.
        if ((raster->cType != rwRASTERTYPENORMAL && raster->cType != rwRASTERTYPETEXTURE) || raster->cpPixels ||
            level >= RwRasterGetNumLevels(raster))
            return FALSE;
        // Kept for Unlock, as the size below becomes that of the level. A second lock before the
        // unlock would overwrite these with the level's size, which the test of cpPixels above
        // prevents.
        raster->originalWidth = raster->width;
        raster->originalHeight = raster->height;
        // The locked level's geometry is the Direct3D texture's, when there is one.
        size_t bytes = 0;
        D3DSURFACE_DESC desc{};
        auto *texture = (IDirect3DTexture8 *)RwD3D8RasterGetExt(raster->parent)->resource;
        // The height is tested because the stride is found by dividing by it.
        if (texture && SUCCEEDED(texture->GetLevelDesc((UINT)level, &desc)) && desc.Height) {
            raster->width = (RwInt32)desc.Width;
            raster->height = (RwInt32)desc.Height;
            raster->stride = (RwInt32)(desc.Size / desc.Height);
            bytes = desc.Size;
        } else {
            // Each level halves the size but never below 1: a width of 5 at level 3 gives 5 >> 3 =
            // 0, so 1 is used.
            raster->width = raster->width >> level ? raster->width >> level : 1;
            raster->height = raster->height >> level ? raster->height >> level : 1;
            raster->stride = raster->width * ((raster->depth < 32 ? raster->depth : 32) / 8);
        }
        // The stride above is rounded down, so with a texture this never exceeds its size; it sets
        // the byte count when there is no texture.
        if ((size_t)raster->stride * raster->height > bytes) bytes = (size_t)raster->stride * raster->height;
        std::vector<RwUInt8> &buffer = pixels[{raster, level}];
        buffer.resize(bytes);
        raster->cpPixels = buffer.data();
        raster->privateFlags |= (mode & rwRASTERLOCKWRITE) ? rwRASTERPIXELLOCKEDWRITE : 0;
        raster->privateFlags |= (mode & rwRASTERLOCKREAD) ? rwRASTERPIXELLOCKEDREAD : 0;
        RwD3D8RasterGetExt(raster)->lockedLevel = (RwUInt32)level;
        *(RwUInt8 **)out = raster->cpPixels;
        return TRUE;
    }
    static RwBool Unlock(void *, void *r, RwInt32)
    {
        RwRaster *raster = (RwRaster *)r;
        raster->cpPixels = nullptr;
        raster->width = raster->originalWidth;
        raster->height = raster->originalHeight;
        raster->privateFlags &= ~(rwRASTERPIXELLOCKEDREAD | rwRASTERPIXELLOCKEDWRITE);
        return TRUE;
    }
    static RwBool LockPalette(void *out, void *r, RwInt32 mode)
    {
        RwRaster *raster = (RwRaster *)r;
        palettes[raster].resize(1024);
        raster->palette = palettes[raster].data();
        raster->privateFlags |= rwRASTERPALETTELOCKED | ((mode & rwRASTERLOCKWRITE) ? rwRASTERPALETTELOCKEDWRITE : 0);
        *(RwUInt8 **)out = raster->palette;
        return TRUE;
    }
    static RwBool UnlockPalette(void *, void *r, RwInt32)
    {
        RwRaster *raster = (RwRaster *)r;
        raster->palette = nullptr;
        raster->privateFlags &= ~(rwRASTERPALETTELOCKED | rwRASTERPALETTELOCKEDWRITE);
        return TRUE;
    }
    // Asking for a level that was never locked adds an empty buffer and returns it.
    static const std::vector<RwUInt8> &Level(RwRaster *raster, int level) { return pixels[{raster, level}]; }
    static void Install()
    {
        // The keys are addresses, so a new raster could otherwise find the pixels of an earlier
        // one.
        pixels.clear();
        palettes.clear();
        RwStandardFunctionTable &t = RWSRCGLOBAL(stdFunc);
        t.slot[rwSTANDARDRASTERLOCK] = Lock;
        t.slot[rwSTANDARDRASTERUNLOCK] = Unlock;
        t.slot[rwSTANDARDRASTERLOCKPALETTE] = LockPalette;
        t.slot[rwSTANDARDRASTERUNLOCKPALETTE] = UnlockPalette;
    }
};

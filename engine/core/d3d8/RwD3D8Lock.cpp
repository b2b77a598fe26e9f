// Raster pixel and palette locks.
#include "RwD3D8Driver.h"
#include "RwTexture.h"

namespace {

// Gives the caller a pointer to a raster's pixels or palette and carries written changes back on
// unlock. Texture rasters lock the Direct3D surface of a mip level directly; camera rasters and
// camera textures go through a system-memory image. Lock and unlock must pair up, because the lock
// leaves the surface, level and original size in the raster and its extension for the unlock to
// use. Sub-rasters resolve to their top parent, whose surface holds the pixels.
constexpr RwInt32 E_RW_RASTERLOCKED = (RwInt32)0x8000000E;
constexpr RwInt32 E_RW_RASTERNOTLOCKED = (RwInt32)0x80000011;

RwRaster *TopParent(RwRaster *raster)
{
    while (raster->parent != raster) raster = raster->parent;
    return raster;
}

// GetSurfaceLevel adds a reference, so the caller must release the surface it gets. Null means
// there is no texture or no such level.
IDirect3DSurface8 *LevelSurface(RwRaster *top, UINT level)
{
    auto *texture = (IDirect3DTexture8 *)RwD3D8RasterGetExt(top)->resource;
    IDirect3DSurface8 *surface = nullptr;
    if (texture == nullptr || FAILED(texture->GetSurfaceLevel(level, &surface))) return nullptr;
    return surface;
}

RwBool Fail(RwInt32 code)
{
    RwErrorReport(code);
    return FALSE;
}

}  // namespace

// Locks one mip level, or a sub-raster's part of the surface, and makes cpPixels, stride, width
// and height describe what was locked. A non-null cpPixels marks the raster as locked, so a second
// lock is refused. Failures return before these fields change.
RwBool RwD3D8RasterLock(void *pixelsOut, void *rasterPtr, RwInt32 lockMode)
{
    RwRaster *raster = (RwRaster *)rasterPtr;
    if (raster->cpPixels) return Fail(E_RW_RASTERLOCKED);
    RwRaster *top = TopParent(raster);
    RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
    // The level sits in bits 8 to 15 of the mode: 0x0201 asks for level 2.
    const UINT level = (UINT)((lockMode >> 8) & 0xFF);
    const RwBool write = (lockMode & rwRASTERLOCKWRITE) != 0;
    const RwBool read = (lockMode & rwRASTERLOCKREAD) != 0;
    // A lock that does not write also leaves out the dirty mark, so Direct3D does not take the
    // texture as changed.
    const DWORD flags = write ? D3DLOCK_NOSYSLOCK : (D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE);
    const RwBool whole = raster == top;
    // Offsets count from the top raster: a 32 by 16 sub-raster at (8, 4) gives left 8, top 4,
    // right 40, bottom 20, the last two exclusive.
    const RECT sub{raster->nOffsetX, raster->nOffsetY, raster->nOffsetX + raster->width,
                   raster->nOffsetY + raster->height};
    D3DLOCKED_RECT locked{};
    switch (raster->cType) {
    case rwRASTERTYPENORMAL:
    case rwRASTERTYPETEXTURE: {
        IDirect3DSurface8 *surface = LevelSurface(top, level);
        if (surface == nullptr) return FALSE;
        if (FAILED(surface->LockRect(&locked, whole ? nullptr : &sub, flags))) {
            surface->Release();
            return FALSE;
        }
        ext->lockedSurface = surface;
        break;
    }
    case rwRASTERTYPECAMERA:
    case rwRASTERTYPECAMERATEXTURE: {
        // The pixels are copied into a system-memory image of the source.
        IDirect3DSurface8 *source = raster->cType == rwRASTERTYPECAMERATEXTURE ? LevelSurface(top, level)
                                                                                : gD3D8.backBuffer;
        if (source == nullptr) return FALSE;
        D3DSURFACE_DESC desc;
        source->GetDesc(&desc);
        IDirect3DSurface8 *image = nullptr;
        const UINT w = whole ? desc.Width : (UINT)raster->width, h = whole ? desc.Height : (UINT)raster->height;
        RwBool ok = SUCCEEDED(gD3D8.device->CreateImageSurface(w, h, desc.Format, &image));
        // Without a read request the image's first contents are undefined. A write-only caller has
        // to fill all of it, because the unlock copies the whole image back.
        if (ok && read) {
            const POINT origin{0, 0};
            ok = SUCCEEDED(gD3D8.device->CopyRects(source, whole ? nullptr : &sub, 1, image, &origin));
        }
        if (ok) ok = SUCCEEDED(image->LockRect(&locked, nullptr, flags));
        // LevelSurface added a reference, while the back buffer is borrowed from gD3D8 and must
        // not be released here.
        if (raster->cType == rwRASTERTYPECAMERATEXTURE) source->Release();
        if (!ok) {
            if (image) image->Release();
            return FALSE;
        }
        ext->lockedSurface = image;
        break;
    }
    default:
        return Fail(E_RW_RASTERLOCKED);
    }
    if (read) raster->privateFlags |= rwRASTERPIXELLOCKEDREAD;
    if (write) raster->privateFlags |= rwRASTERPIXELLOCKEDWRITE;
    raster->cpPixels = (RwUInt8 *)locked.pBits;
    raster->stride = locked.Pitch;
    ext->lockedPitch = locked.Pitch;
    ext->lockedBits = locked.pBits;
    raster->originalWidth = raster->width;
    raster->originalHeight = raster->height;
    // Each side halves per level but stops at 1: 64 by 16 at level 5 becomes 2 by 1. The unlock
    // restores the saved size.
    raster->width = raster->width >> level ? raster->width >> level : 1;
    raster->height = raster->height >> level ? raster->height >> level : 1;
    ext->lockedLevel = level;
    *(RwUInt8 **)pixelsOut = raster->cpPixels;
    return TRUE;
}

RwBool RwD3D8RasterUnlock(void *, void *rasterPtr, RwInt32)
{
    RwRaster *raster = (RwRaster *)rasterPtr;
    if (raster->cpPixels == nullptr) return Fail(E_RW_RASTERNOTLOCKED);
    RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
    const RwBool wrote = (raster->privateFlags & rwRASTERPIXELLOCKEDWRITE) != 0;
    const RwUInt8 lockFlags = rwRASTERPIXELLOCKEDREAD | rwRASTERPIXELLOCKEDWRITE;
    switch (raster->cType) {
    case rwRASTERTYPENORMAL:
    case rwRASTERTYPETEXTURE:
    case rwRASTERTYPECAMERA:
    case rwRASTERTYPECAMERATEXTURE:
        break;
    default:
        return Fail(E_RW_RASTERNOTLOCKED);
    }
    raster->width = raster->originalWidth;
    raster->height = raster->originalHeight;
    raster->stride = 0;
    raster->cpPixels = nullptr;
    IDirect3DSurface8 *locked = ext->lockedSurface;
    ext->lockedSurface = nullptr;
    // CopyRects does not work on a locked surface, so the unlock has to come before the copy back.
    locked->UnlockRect();
    if ((raster->cType == rwRASTERTYPECAMERA || raster->cType == rwRASTERTYPECAMERATEXTURE) && wrote) {
        // The image goes back where it came from.
        RwRaster *top = TopParent(raster);
        IDirect3DSurface8 *source = raster->cType == rwRASTERTYPECAMERATEXTURE ? LevelSurface(top, ext->lockedLevel)
                                                                                : gD3D8.backBuffer;
        if (source) {
            const POINT at{raster == top ? 0 : raster->nOffsetX, raster == top ? 0 : raster->nOffsetY};
            gD3D8.device->CopyRects(locked, nullptr, 1, source, &at);
            if (raster->cType == rwRASTERTYPECAMERATEXTURE) source->Release();
        }
    }
    locked->Release();
    raster->privateFlags &= (RwUInt8)~lockFlags;
    // cFormat holds bits 8 to 15 of the format word, hence the shift. Only a written level 0
    // passes, so reading level 0 or writing lower levels during the rebuild does not start another
    // one.
    if (wrote && ((raster->cFormat << 8) & rwRASTERFORMATAUTOMIPMAP) && ext->lockedLevel == 0) {
        // A new top level: the lower ones are rebuilt from it, once the raster
        // is unlocked so that the generator can read it.
        ext->lockedLevel = 0xFF;
        RwTextureGenerateMipmaps(raster, nullptr);
    }
    return TRUE;
}

// Hands out the palette entries themselves, not a copy. A raster without a palette still returns
// TRUE but with a null pointer, which callers have to test.
RwBool RwD3D8RasterLockPalette(void *paletteOut, void *rasterPtr, RwInt32 lockMode)
{
    RwRaster *raster = (RwRaster *)rasterPtr;
    const RwInt32 type = raster->cType;
    if (type != rwRASTERTYPENORMAL && type != rwRASTERTYPETEXTURE && type != rwRASTERTYPECAMERATEXTURE)
        return Fail(E_RW_RASTERLOCKED);
    RwD3D8Palette *palette = RwD3D8RasterGetExt(raster)->palette;
    raster->palette = palette ? (RwUInt8 *)palette->entries : nullptr;
    raster->privateFlags |= rwRASTERPALETTELOCKED;
    if (lockMode & rwRASTERLOCKWRITE) raster->privateFlags |= rwRASTERPALETTELOCKEDWRITE;
    *(RwUInt8 **)paletteOut = raster->palette;
    return TRUE;
}

RwBool RwD3D8RasterUnlockPalette(void *, void *rasterPtr, RwInt32)
{
    RwRaster *raster = (RwRaster *)rasterPtr;
    const RwInt32 type = raster->cType;
    if (type != rwRASTERTYPENORMAL && type != rwRASTERTYPETEXTURE && type != rwRASTERTYPECAMERATEXTURE)
        return Fail(E_RW_RASTERNOTLOCKED);
    RwD3D8Palette *palette = RwD3D8RasterGetExt(raster)->palette;
    // The device keeps its own copy of the palette, so changed entries reach it through this call;
    // a read lock skips it.
    if ((raster->privateFlags & rwRASTERPALETTELOCKEDWRITE) && palette)
        gD3D8.device->SetPaletteEntries(palette->number, palette->entries);
    raster->palette = nullptr;
    raster->privateFlags &= (RwUInt8) ~(rwRASTERPALETTELOCKED | rwRASTERPALETTELOCKEDWRITE);
    return TRUE;
}

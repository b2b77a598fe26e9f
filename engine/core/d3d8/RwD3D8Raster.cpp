// The driver's rasters: format choice, creation and destruction of each
// raster type, and the release and rebuild of video memory around a reset.
#include <cstring>
#include <initializer_list>

#include "RwD3D8Driver.h"

namespace {

constexpr RwInt32 E_RW_INVRASTERFORMAT = (RwInt32)0x8000000D;
constexpr RwInt32 E_RW_DEVICEERROR = 2;

// One row of the format table: the Direct3D format, the bits per pixel and whether the format
// carries alpha. D3DFMT_UNKNOWN marks a row that has no texture format.
struct PixelFormat {
    D3DFORMAT d3d;
    RwInt32 depth;
    RwBool alpha;
};

// By pixel-format nibble (format word bits 8-11).
PixelFormat PixelFormatOf(RwInt32 format)
{
    // The 16 and 32 rows carry only a depth, which RwD3D8CheckRasterFormat uses for z rasters. A
    // zero nibble falls to the default row, so a raster without an explicit pixel format starts
    // with depth 0 and no alpha.
    switch (format & rwRASTERFORMATPIXELFORMATMASK) {
    case rwRASTERFORMAT1555: return {D3DFMT_A1R5G5B5, 16, TRUE};
    case rwRASTERFORMAT565: return {D3DFMT_R5G6B5, 16, FALSE};
    case rwRASTERFORMAT4444: return {D3DFMT_A4R4G4B4, 16, TRUE};
    case rwRASTERFORMATLUM8: return {D3DFMT_L8, 8, FALSE};
    case rwRASTERFORMAT8888: return {D3DFMT_A8R8G8B8, 32, TRUE};
    case rwRASTERFORMAT888: return {D3DFMT_X8R8G8B8, 32, FALSE};
    case rwRASTERFORMAT16: return {D3DFMT_UNKNOWN, 16, FALSE};
    case rwRASTERFORMAT32: return {D3DFMT_UNKNOWN, 32, FALSE};
    case rwRASTERFORMAT555: return {D3DFMT_X1R5G5B5, 16, FALSE};
    default: return {D3DFMT_UNKNOWN, 0, FALSE};
    }
}

// The pixel format whose Direct3D format is the display's, 0 when none.
RwInt32 DisplayPixelFormat(void)
{
    // An X1R5G5B5 display answers with the 1555 raster format, not with 555. Zero doubles as the
    // "no match" answer that the camera cases test for.
    switch (gD3D8.displayMode.Format) {
    case D3DFMT_A8R8G8B8: return rwRASTERFORMAT8888;
    case D3DFMT_X8R8G8B8: return rwRASTERFORMAT888;
    case D3DFMT_R5G6B5: return rwRASTERFORMAT565;
    case D3DFMT_X1R5G5B5: return rwRASTERFORMAT1555;
    default: return 0;
    }
}

// The answer depends on the current adapter and display mode as well as on the format, so it can
// differ after a mode change.
RwBool Check(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type)
{
    return SUCCEEDED(gD3D8.d3d->CheckDeviceFormat(gD3D8.adapter, D3DDEVTYPE_HAL, gD3D8.displayMode.Format, usage,
                                                  type, format));
}

RwBool PaletteAlpha(void) { return (gD3D8.caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) != 0; }

// Tries the formats from most to fewest bits. The last one is returned without a test, so the
// caller always gets a nonzero pixel format.
RwInt32 DefaultTextureFormat(void)
{
    if (RwD3D8TextureFormatSupported(D3DFMT_A8R8G8B8)) return rwRASTERFORMAT8888;
    if (RwD3D8TextureFormatSupported(D3DFMT_A4R4G4B4)) return rwRASTERFORMAT4444;
    return rwRASTERFORMAT1555;
}

// Fits a size to the device in three steps whose order matters: clamp, round down to a power of
// two, then make square. With a 256 limit and both restrictions set, 300x200 becomes 256x200, then
// 256x128, then 128x128.
void FitTextureSize(RwInt32 &width, RwInt32 &height)
{
    width = width < (RwInt32)gD3D8.caps.MaxTextureWidth ? width : (RwInt32)gD3D8.caps.MaxTextureWidth;
    height = height < (RwInt32)gD3D8.caps.MaxTextureHeight ? height : (RwInt32)gD3D8.caps.MaxTextureHeight;
    if (gD3D8.caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        auto highestBit = [](RwInt32 v) {
            // Starting from 1 means the result is never 0, even for an input of 0. An input of 200
            // doubles up to 128 and stops, because 256 would exceed it.
            RwInt32 p = 1;
            while (p * 2 <= v) p *= 2;
            return p;
        };
        width = highestBit(width);
        height = highestBit(height);
    }
    // Taking the smaller side keeps the result within both limits, and it stays a power of two if
    // the step above made it one.
    if (gD3D8.caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) width = height = width < height ? width : height;
}

// The palette starts zeroed and takes the next free number, the one later given to
// SetPaletteEntries. When memory runs out the counter stays as it was.
RwD3D8Palette *NewPalette(void)
{
    auto *palette = (RwD3D8Palette *)RwMalloc(sizeof(RwD3D8Palette));
    if (palette == nullptr) return nullptr;
    std::memset(palette, 0, sizeof *palette);
    palette->number = gD3D8.paletteCounter++;
    return palette;
}

// Numbers behave like a stack. With 0, 1 and 2 handed out the counter is 3; freeing 1 leaves it at
// 3, and freeing 2 then lowers it to 2. Number 1 is not handed out again at that point, but no
// live palette ever shares its number with a new one.
void FreePalette(RwD3D8Palette *palette)
{
    // Only the last number handed out goes back to the counter.
    if (palette->number == gD3D8.paletteCounter - 1) --gD3D8.paletteCounter;
    RwFree(palette);
}

// The result is FALSE in every case, so a caller can report and fail in one return statement.
RwBool Report(RwInt32 code, const char *message = nullptr)
{
    if (message)
        RwErrorReport(code, message);
    else
        RwErrorReport(code);
    return FALSE;
}

// Same pattern as Report, with the size of the failed allocation passed along as the message
// argument.
RwBool NoMemory(size_t bytes)
{
    RwErrorReport(E_RW_NOMEM, (RwInt32)bytes);
    return FALSE;
}

// A level count of 0 asks Direct3D for the full mipmap chain. Render targets have to live in the
// default pool, which does not survive a device reset; that is why these rasters go on the raster
// list.
HRESULT CreateRenderTexture(RwInt32 width, RwInt32 height, RwInt32 format, IDirect3DTexture8 **texture)
{
    const UINT levels = (format & rwRASTERFORMATMIPMAP) ? 0 : 1;
    return gD3D8.device->CreateTexture((UINT)width, (UINT)height, levels, D3DUSAGE_RENDERTARGET,
                                       PixelFormatOf(format).d3d, D3DPOOL_DEFAULT, texture);
}

// The display-format texture for hardware that cannot render to textures; the
// raster then takes the display's pixel format and depth.
RwBool CreateFallbackTexture(RwRaster *raster, RwInt32 width, RwInt32 height, RwD3D8RasterExt *ext)
{
    // cFormat holds the upper byte of the format word, so shifting it left by 8 gives back a word
    // that the rwRASTERFORMAT masks can test.
    const RwInt32 format = raster->cFormat << 8;
    const UINT levels = (format & rwRASTERFORMATMIPMAP) ? 0 : 1;
    IDirect3DTexture8 *texture = nullptr;
    if (FAILED(gD3D8.device->CreateTexture((UINT)width, (UINT)height, levels, 0, gD3D8.displayMode.Format,
                                           D3DPOOL_DEFAULT, &texture)))
        return FALSE;
    ext->resource = texture;
    // Only the pixel-format nibble is replaced; the mipmap and palette flags above it stay.
    raster->cFormat = (RwUInt8)(((format & ~rwRASTERFORMATPIXELFORMATMASK) | DisplayPixelFormat()) >> 8);
    raster->depth = gD3D8.displayDepth;
    return TRUE;
}

// With a 16-bit z depth a format with stencil is preferred and D16 is the fallback. For other
// depths the list is tried in order, stencil formats first. Neither fallback is tested, so
// creating the surface can still fail.
D3DFORMAT ZFormat(void)
{
    if (gD3D8.zDepth == 16) return RwD3D8DepthFormatUsable(D3DFMT_D15S1) ? D3DFMT_D15S1 : D3DFMT_D16;
    for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32})
        if (RwD3D8DepthFormatUsable(f)) return f;
    return D3DFMT_D24X8;
}

// The depth surface that a shared z raster held before the last reset.
IDirect3DSurface8 *gDepthSurfaceBeforeReset = nullptr;

// Gives a camera raster its own swap chain on ext->window, built from a copy of the device's
// present parameters so that the shared ones stay unchanged.
RwBool CreateSwapChain(RwD3D8RasterExt *ext)
{
    D3DPRESENT_PARAMETERS p = gD3D8.present;
    // In windowed mode Direct3D takes a zero back-buffer size from the client area of the device
    // window.
    p.BackBufferWidth = 0;
    p.BackBufferHeight = 0;
    p.hDeviceWindow = ext->window;
    p.EnableAutoDepthStencil = FALSE;
    if (FAILED(gD3D8.device->CreateAdditionalSwapChain(&p, &ext->swapChain))) {
        ext->swapChain = nullptr;
        return FALSE;
    }
    IDirect3DSurface8 *back = nullptr;
    // GetBackBuffer adds a reference, which is dropped again at once. ext->resource is therefore a
    // borrowed pointer, valid only while the swap chain lives, and must not be released on its
    // own.
    if (SUCCEEDED(ext->swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        ext->resource = back;
        back->Release();
    }
    return TRUE;
}

}  // namespace

RwBool RwD3D8TextureFormatSupported(D3DFORMAT format) { return Check(format, 0, D3DRTYPE_TEXTURE); }

RwBool RwD3D8RenderTargetFormatSupported(D3DFORMAT format)
{
    return Check(format, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE);
}

// Two conditions must hold: the device can create a depth surface in this format, and that surface
// can be used together with a render target in the display format.
RwBool RwD3D8DepthFormatUsable(D3DFORMAT format)
{
    return Check(format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE) &&
           SUCCEEDED(gD3D8.d3d->CheckDepthStencilMatch(gD3D8.adapter, D3DDEVTYPE_HAL, gD3D8.displayMode.Format,
                                                       gD3D8.displayMode.Format, format));
}

// Clears only the swap chain, the one field the matching destructor reads. The whole extension is
// reset in RwD3D8RasterCreate.
void *RwD3D8RasterExtConstructor(void *raster, RwInt32 offset, RwInt32)
{
    ((RwD3D8RasterExt *)(void *)((RwUInt8 *)raster + offset))->swapChain = nullptr;
    return raster;
}

// Releases the swap chain and nothing else; textures and depth surfaces are released in
// RwD3D8RasterDestroy.
void *RwD3D8RasterExtDestructor(void *raster, RwInt32 offset, RwInt32)
{
    RwD3D8RasterExt *ext = (RwD3D8RasterExt *)(void *)((RwUInt8 *)raster + offset);
    if (ext->swapChain) ext->swapChain->Release();
    ext->swapChain = nullptr;
    return raster;
}

// Puts the raster at the head of the list that the release and restore passes walk. There is no
// check for duplicates: a raster added twice needs two removals. The node does not own the raster,
// so the raster must be removed before its memory goes away.
RwBool RwD3D8RasterListAdd(RwRaster *raster)
{
    auto *node = (RwD3D8RasterListNode *)RwMalloc(sizeof(RwD3D8RasterListNode));
    if (node == nullptr) return FALSE;
    *node = RwD3D8RasterListNode{raster, gD3D8.rasterList};
    gD3D8.rasterList = node;
    return TRUE;
}

void RwD3D8RasterListRemove(RwRaster *raster)
{
    // Walking the links rather than the nodes lets the head be unlinked the same way as any other
    // node. A raster that is not on the list leaves it unchanged.
    for (RwD3D8RasterListNode **link = &gD3D8.rasterList; *link; link = &(*link)->next)
        if ((*link)->raster == raster) {
            RwD3D8RasterListNode *node = *link;
            *link = node->next;
            RwFree(node);
            return;
        }
}

// Frees the nodes only; the rasters they point to are not touched.
void RwD3D8RasterListFree(void)
{
    while (gD3D8.rasterList) {
        // The next pointer has to be read before the node that holds it is freed.
        RwD3D8RasterListNode *next = gD3D8.rasterList->next;
        RwFree(gD3D8.rasterList);
        gD3D8.rasterList = next;
    }
}

// Checks the requested type and format, fills in what was left open, and writes the outcome to the
// raster. Type and flags are written at once, format and depth only on success. Invalid
// combinations are reported, while a format the device lacks returns FALSE without a report.
RwBool RwD3D8CheckRasterFormat(RwRaster *raster, RwInt32 flags)
{
    const RwInt32 type = flags & rwRASTERTYPEMASK;
    const RwInt32 format = flags & rwRASTERFORMATMASK;
    const RwInt32 pixel = format & rwRASTERFORMATPIXELFORMATMASK;
    const RwBool pal8 = (format & rwRASTERFORMATPAL8) != 0;
    raster->cType = (RwUInt8)type;
    // Keeps bits 3 to 7 of the request. The rwRASTERDONTALLOCATE tests elsewhere read this byte.
    raster->cFlags = (RwUInt8)(flags & 0xF8);
    RwInt32 chosen = pixel;
    RwInt32 depth = PixelFormatOf(pixel).depth;
    switch (type) {
    case rwRASTERTYPENORMAL:
    case rwRASTERTYPETEXTURE:
        if (pixel == 0 && !pal8) {
            chosen = DefaultTextureFormat();
            depth = PixelFormatOf(chosen).depth;
        } else if (pixel == 0) {
            // A palettized request is not quietly turned into a true-colour one here; that
            // substitution is the job of RwD3D8FindCorrectRasterFormat.
            if (!RwD3D8TextureFormatSupported(D3DFMT_P8)) return FALSE;
            chosen = PaletteAlpha() ? rwRASTERFORMAT8888 : rwRASTERFORMAT888;
            depth = 8;
        } else if (format & rwRASTERFORMATPAL4) {
            return Report(E_RW_INVRASTERFORMAT);
        } else if (!pal8) {
            if (!RwD3D8TextureFormatSupported(PixelFormatOf(pixel).d3d)) return FALSE;
        } else {
            if (!RwD3D8TextureFormatSupported(D3DFMT_P8)) return FALSE;
            // The pixel format of a palettized raster describes its palette entries: 888 is
            // accepted whenever P8 is, 8888 only if the device supports alpha in palettes.
            if (pixel != rwRASTERFORMAT888 && !(pixel == rwRASTERFORMAT8888 && PaletteAlpha())) return FALSE;
            depth = 8;
        }
        break;
    case rwRASTERTYPECAMERATEXTURE:
        if (pixel == 0) {
            // The colour depth follows the z depth: 565 goes with 16-bit z, and 888 is taken
            // otherwise if the device can render to it.
            chosen = gD3D8.zDepth == 16                                       ? rwRASTERFORMAT565
                     : RwD3D8RenderTargetFormatSupported(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888
                                                                          : rwRASTERFORMAT565;
            depth = PixelFormatOf(chosen).depth;
        } else {
            // With 16-bit z only 16-bit colour passes, and with 32-bit z anything but 16-bit does.
            // An 8-bit format with 32-bit z gets past this test and is left to the render-target
            // check below.
            if ((gD3D8.zDepth == 16 && depth != 16) || (gD3D8.zDepth == 32 && depth == 16))
                return Report(E_RW_INVRASTERFORMAT);
            if (!RwD3D8RenderTargetFormatSupported(PixelFormatOf(pixel).d3d)) return FALSE;
        }
        break;
    case rwRASTERTYPECAMERA:
        // A camera raster takes its format from the display, so asking for a specific one is an
        // error.
        if (pixel != 0) return Report(E_RW_INVRASTERFORMAT);
        depth = gD3D8.displayDepth;
        chosen = DisplayPixelFormat();
        if (chosen == 0) {
            // An unknown display format is reported but the raster still goes ahead.
            RwErrorReport(E_RW_INVRASTERFORMAT);
            raster->depth = depth;
            return TRUE;
        }
        break;
    case rwRASTERTYPEZBUFFER:
        if (pixel == 0) {
            chosen = gD3D8.zDepth == 16 ? rwRASTERFORMAT16 : rwRASTERFORMAT32;
            depth = gD3D8.zDepth == 16 ? 16 : 32;
        } else if (!((pixel == rwRASTERFORMAT16 && gD3D8.zDepth == 16) ||
                     (pixel == rwRASTERFORMAT32 && gD3D8.zDepth == 32))) {
            return Report(E_RW_INVRASTERFORMAT);
        }
        break;
    default:
        return Report(E_RW_INVRASTERFORMAT);
    }
    // The mask 0xF000 carries the palette and mipmap flags over beside the chosen pixel format. A
    // chosen value of 0x0600 with a flag of 0x8000 gives 0x8600, stored as 0x86.
    raster->cFormat = (RwUInt8)((chosen | (format & 0xF000)) >> 8);
    raster->depth = depth;
    return TRUE;
}

// Either borrows the device's depth surface or creates one that the raster owns. Code that later
// drops ext->resource must tell the two apart by comparing it with gD3D8.depthSurface.
RwBool RwD3D8CreateZRaster(RwRaster *raster, RwD3D8RasterExt *ext)
{
    const D3DFORMAT format = ZFormat();
    ext->alpha = FALSE;
    if ((UINT)raster->width == gD3D8.displayMode.Width && (UINT)raster->height == gD3D8.displayMode.Height) {
        // The device's own depth surface serves a raster of the display's size.
        ext->resource = gD3D8.depthSurface;
        return TRUE;
    }
    IDirect3DSurface8 *surface = nullptr;
    HRESULT hr = gD3D8.device->CreateDepthStencilSurface((UINT)raster->width, (UINT)raster->height, format,
                                                         D3DMULTISAMPLE_NONE, &surface);
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        // Passing 0 makes Direct3D evict all managed resources from video memory. They have
        // system-memory copies and can be loaded again, so one retry after this may succeed.
        gD3D8.device->ResourceManagerDiscardBytes(0);
        hr = gD3D8.device->CreateDepthStencilSurface((UINT)raster->width, (UINT)raster->height, format,
                                                     D3DMULTISAMPLE_NONE, &surface);
        if (hr == D3DERR_OUTOFVIDEOMEMORY)
            return Report(E_RW_DEVICEERROR, "Out of video memory. Failed to create raster.");
    }
    if (FAILED(hr)) return Report(E_RW_DEVICEERROR, "Failed to create raster.");
    ext->resource = surface;
    return TRUE;
}

// Settles the format first, then creates what the type needs. Rasters that need work around a
// reset also go on the raster list, and if that fails the new resource is given back before
// returning.
RwBool RwD3D8RasterCreate(void *, void *rasterPtr, RwInt32 flags)
{
    RwRaster *raster = (RwRaster *)rasterPtr;
    RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
    raster->cType = 0;
    raster->cFlags = 0;
    raster->palette = nullptr;
    raster->cpPixels = nullptr;
    *ext = RwD3D8RasterExt{};
    ext->lockedLevel = 0xFF;

    // The extension has been reset by now, so a rejected raster holds no resource or palette.
    if (!RwD3D8CheckRasterFormat(raster, flags)) return FALSE;
    const RwInt32 type = raster->cType;
    const RwBool allocate = !(raster->cFlags & rwRASTERDONTALLOCATE);
    const RwInt32 format = raster->cFormat << 8;

    if (raster->width == 0 || raster->height == 0) {
        // An empty raster gets rwRASTERDONTALLOCATE in place of all its flags, so
        // RwD3D8RasterDestroy will not look for a resource to release.
        raster->cFlags = rwRASTERDONTALLOCATE;
        raster->stride = 0;
        if (raster->depth == 0) raster->depth = 16;
        // Cameras are listed even when empty, because the restore pass creates the swap chain for
        // a camera that has a window.
        if (type == rwRASTERTYPECAMERA) return RwD3D8RasterListAdd(raster);
        return TRUE;
    }

    switch (type) {
    case rwRASTERTYPENORMAL:
    case rwRASTERTYPETEXTURE: {
        const PixelFormat pf = PixelFormatOf(format);
        // The mark follows the format also for a raster whose texture is made
        // by its creator (block-compressed textures).
        ext->alpha = pf.alpha;
        if (!allocate) return TRUE;
        RwD3D8Palette *palette = nullptr;
        D3DFORMAT d3dFormat = pf.d3d;
        if (format & rwRASTERFORMATPAL8) {
            const RwInt32 pixel = format & rwRASTERFORMATPIXELFORMATMASK;
            if (pixel != rwRASTERFORMAT888 && pixel != rwRASTERFORMAT8888)
                return Report(E_RW_DEVICEERROR,
                              "Palletized texture can only be rwRASTERFORMAT888 or rwRASTERFORMAT8888.");
            // The palette is made before the texture, so a failed texture has to hand it back.
            // Being the newest, its number then returns to the counter.
            palette = NewPalette();
            if (palette == nullptr) return NoMemory(sizeof(RwD3D8Palette));
            d3dFormat = D3DFMT_P8;
        }
        RwInt32 width = raster->width, height = raster->height;
        FitTextureSize(width, height);
        IDirect3DTexture8 *texture = nullptr;
        // In the managed pool Direct3D keeps a system-memory copy and restores the texture after a
        // reset by itself, so the release pass can leave these textures alone.
        if (FAILED(gD3D8.device->CreateTexture((UINT)width, (UINT)height, (format & rwRASTERFORMATMIPMAP) ? 0 : 1,
                                               0, d3dFormat, D3DPOOL_MANAGED, &texture))) {
            if (palette) FreePalette(palette);
            return Report(E_RW_DEVICEERROR, "Failed to create texture.");
        }
        ext->resource = texture;
        ext->palette = palette;
        // The record describes what the device holds: levels written through
        // it never run past the fitted surface.
        raster->width = width;
        raster->height = height;
        // Among normal and texture rasters only palettized ones are listed, since their palette
        // entries have to be sent to the device again after a reset.
        if (palette && !RwD3D8RasterListAdd(raster)) {
            texture->Release();
            FreePalette(palette);
            *ext = RwD3D8RasterExt{};
            return NoMemory(sizeof(RwD3D8RasterListNode));
        }
        return TRUE;
    }
    case rwRASTERTYPECAMERATEXTURE: {
        ext->alpha = PixelFormatOf(format).alpha;
        if (!allocate) return TRUE;
        if (format & rwRASTERFORMATPAL8)
            return Report(E_RW_DEVICEERROR, "rwRASTERTYPECAMERATEXTURE can not be palletized.");
        RwInt32 width = raster->width, height = raster->height;
        FitTextureSize(width, height);
        IDirect3DTexture8 *texture = nullptr;
        HRESULT hr = CreateRenderTexture(width, height, format, &texture);
        // Same single retry as in RwD3D8CreateZRaster. Running out of video memory twice is final,
        // while any other failure goes on to the display-format fallback.
        if (hr == D3DERR_OUTOFVIDEOMEMORY) {
            gD3D8.device->ResourceManagerDiscardBytes(0);
            hr = CreateRenderTexture(width, height, format, &texture);
            if (hr == D3DERR_OUTOFVIDEOMEMORY)
                return Report(E_RW_DEVICEERROR, "Out of video memory. Failed to create raster.");
        }
        if (SUCCEEDED(hr))
            ext->resource = texture;
        else if (!CreateFallbackTexture(raster, width, height, ext))
            return Report(E_RW_DEVICEERROR, "Failed to create raster.");
        // The fitted size is stored only after a texture exists, so a failed creation leaves the
        // requested size in place.
        raster->width = width;
        raster->height = height;
        if (!RwD3D8RasterListAdd(raster)) {
            ((IDirect3DTexture8 *)ext->resource)->Release();
            ext->resource = nullptr;
            return NoMemory(sizeof(RwD3D8RasterListNode));
        }
        return TRUE;
    }
    case rwRASTERTYPEZBUFFER:
        if (!allocate) return TRUE;
        if (!RwD3D8CreateZRaster(raster, ext)) return FALSE;
        if (!RwD3D8RasterListAdd(raster)) {
            // The device's depth surface is only borrowed, so undoing the creation must not
            // release it.
            if (ext->resource != gD3D8.depthSurface) ((IDirect3DSurface8 *)ext->resource)->Release();
            ext->resource = nullptr;
            return NoMemory(sizeof(RwD3D8RasterListNode));
        }
        return TRUE;
    default: // camera: stands for the back buffer, owns nothing
        // The depth now comes from the back buffer's format and replaces the one
        // RwD3D8CheckRasterFormat took from the display mode.
        switch (gD3D8.present.BackBufferFormat) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: raster->depth = 32; break;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_R5G6B5: raster->depth = 16; break;
        default: raster->depth = 0; break;
        }
        raster->originalWidth = raster->width;
        raster->originalHeight = raster->height;
        raster->cpPixels = nullptr;
        raster->cFlags = rwRASTERDONTALLOCATE;
        raster->stride = 0;
        return RwD3D8RasterListAdd(raster);
    }
}

// Undoes RwD3D8RasterCreate by type. List removal has to happen here, because a node left behind
// would make the next release or restore pass follow a dead raster pointer.
RwBool RwD3D8RasterDestroy(void *, void *rasterPtr, RwInt32)
{
    RwRaster *raster = (RwRaster *)rasterPtr;
    RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
    const RwBool allocated = !(raster->cFlags & rwRASTERDONTALLOCATE);
    // A sub-raster shares its parent's resource and must not release it. A camera sub-raster has a
    // list entry of its own, which is all there is to remove.
    if (raster->parent != raster) {
        if (raster->cType == rwRASTERTYPECAMERA) RwD3D8RasterListRemove(raster);
        return TRUE;
    }
    switch (raster->cType) {
    case rwRASTERTYPENORMAL:
    case rwRASTERTYPETEXTURE:
        if (!allocated) break;
        // The palette is also the sign that this raster was listed, matching the condition under
        // which it was added.
        if (ext->palette) {
            RwD3D8RasterListRemove(raster);
            FreePalette(ext->palette);
            ext->palette = nullptr;
        }
        if (ext->resource) ((IDirect3DTexture8 *)ext->resource)->Release();
        ext->resource = nullptr;
        break;
    case rwRASTERTYPECAMERATEXTURE:
        if (!allocated) break;
        RwD3D8RasterListRemove(raster);
        if (ext->resource) ((IDirect3DTexture8 *)ext->resource)->Release();
        ext->resource = nullptr;
        break;
    case rwRASTERTYPEZBUFFER:
        if (!allocated) break;
        RwD3D8RasterListRemove(raster);
        if (ext->resource && ext->resource != gD3D8.depthSurface)
            ((IDirect3DSurface8 *)ext->resource)->Release();
        ext->resource = nullptr;
        break;
    case rwRASTERTYPECAMERA:
        // The swap chain is not released here but in RwD3D8RasterExtDestructor.
        RwD3D8RasterListRemove(raster);
        break;
    default:
        return Report(E_RW_INVRASTERFORMAT);
    }
    return TRUE;
}

RwBool RwD3D8TextureSetRaster(void *texture, void *raster, RwInt32)
{
    // The raster pointer is the first field of a texture.
    *(RwRaster **)texture = (RwRaster *)raster;
    return TRUE;
}

// Copies the parent's description, not its resource or its size. Code that needs the Direct3D
// object goes through the parent pointer, as RwD3D8RasterGetMipLevelCount does.
RwBool RwD3D8RasterSubRaster(void *subPtr, void *parentPtr, RwInt32)
{
    RwRaster *sub = (RwRaster *)subPtr;
    const RwRaster *parent = (const RwRaster *)parentPtr;
    sub->stride = parent->stride;
    sub->depth = parent->depth;
    sub->cType = parent->cType;
    sub->cFormat = parent->cFormat;
    sub->cpPixels = nullptr;
    return TRUE;
}

RwBool RwD3D8RasterGetMipLevelCount(void *count, void *rasterPtr, RwInt32)
{
    RwRaster *raster = (RwRaster *)rasterPtr;
    RwInt32 levels = 1;
    const RwInt32 type = raster->cType;
    if (type == rwRASTERTYPENORMAL || type == rwRASTERTYPETEXTURE || type == rwRASTERTYPECAMERATEXTURE) {
        // The parent's extension holds the texture, so a sub-raster reports the same count as its
        // parent. Without a texture, or for camera and z rasters, the count stays 1.
        auto *texture = (IDirect3DTexture8 *)RwD3D8RasterGetExt(raster->parent)->resource;
        if (texture) levels = (RwInt32)texture->GetLevelCount();
    }
    *(RwInt32 *)count = levels;
    return TRUE;
}

RwBool RwD3D8RasterHasAlpha(const RwRaster *raster) { return RwD3D8RasterGetExt(raster)->alpha; }

// A texture without a raster counts as having no alpha.
RwBool RwD3D8TextureHasAlpha(const void *texture)
{
    const RwRaster *raster = *(RwRaster *const *)texture;
    return raster ? RwD3D8RasterHasAlpha(raster) : FALSE;
}

// Where RwD3D8CheckRasterFormat refuses a format, this replaces it with the nearest one the device
// supports and returns the full format word. For camera, z and unknown types an invalid request is
// reported and handed back unchanged.
RwInt32 RwD3D8FindCorrectRasterFormat(RwInt32 type, RwInt32 format)
{
    RwInt32 pixel = format & rwRASTERFORMATPIXELFORMATMASK;
    RwInt32 result = format & rwRASTERFORMATMASK;
    // result is captured by reference, so each call sees the flags as they are at that moment, for
    // instance after the palette bit was cleared.
    auto withPixel = [&](RwInt32 p) { return (result & ~rwRASTERFORMATPIXELFORMATMASK) | p; };
    switch (type) {
    case rwRASTERTYPENORMAL:
    case rwRASTERTYPETEXTURE: {
        // 4-bit palettes are promoted to 8-bit ones, the only palettized kind created here.
        if (result & rwRASTERFORMATPAL4) result = (result & ~rwRASTERFORMATPAL4) | rwRASTERFORMATPAL8;
        const RwBool p8 = RwD3D8TextureFormatSupported(D3DFMT_P8);
        if (pixel == 0) {
            if ((result & rwRASTERFORMATPAL8) && p8)
                return withPixel(PaletteAlpha() ? rwRASTERFORMAT8888 : rwRASTERFORMAT888);
            result &= ~rwRASTERFORMATPAL8;
            return withPixel(DefaultTextureFormat());
        }
        if (result & rwRASTERFORMATPAL8) {
            // A supported palettized request is kept, except for 8888 entries on a device without
            // palette alpha. Otherwise the palette flag goes and a true-colour format is picked.
            if (p8 && !(pixel == rwRASTERFORMAT8888 && !PaletteAlpha())) return result;
            result &= ~rwRASTERFORMATPAL8;
            if (pixel == rwRASTERFORMAT888)
                return withPixel(RwD3D8TextureFormatSupported(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888
                                                                               : rwRASTERFORMAT565);
            return withPixel(DefaultTextureFormat());
        }
        if (RwD3D8TextureFormatSupported(PixelFormatOf(pixel).d3d)) return result;
        // Each substitute keeps the character of the request where it can: formats with alpha go
        // to another with alpha, opaque ones and luminance to an opaque one.
        switch (pixel) {
        case rwRASTERFORMAT8888:
            return withPixel(RwD3D8TextureFormatSupported(D3DFMT_A4R4G4B4) ? rwRASTERFORMAT4444 : rwRASTERFORMAT1555);
        case rwRASTERFORMAT888: return withPixel(rwRASTERFORMAT565);
        case rwRASTERFORMAT4444: return withPixel(rwRASTERFORMAT1555);
        case rwRASTERFORMATLUM8:
            return withPixel(RwD3D8TextureFormatSupported(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888 : rwRASTERFORMAT565);
        default: return result;
        }
    }
    case rwRASTERTYPECAMERATEXTURE:
        if (pixel == 0)
            return withPixel(gD3D8.zDepth == 16                                       ? rwRASTERFORMAT565
                             : RwD3D8RenderTargetFormatSupported(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888
                                                                                  : rwRASTERFORMAT565);
        if (gD3D8.zDepth == 16) {
            // Brings the colour depth down to 16 bits, keeping alpha if 8888 was asked for.
            // Formats other than 8888 and 888 are replaced by plain 565, which also drops their
            // flags.
            if (PixelFormatOf(pixel).depth == 32)
                result = pixel == rwRASTERFORMAT8888  ? withPixel(rwRASTERFORMAT4444)
                         : pixel == rwRASTERFORMAT888 ? withPixel(rwRASTERFORMAT565)
                                                      : rwRASTERFORMAT565;
            else if (PixelFormatOf(pixel).depth != 16)
                result = rwRASTERFORMAT565;
            pixel = result & rwRASTERFORMATPIXELFORMATMASK;
            // Assigning pixel inside the call lets the next test see the new value. A request for
            // 8888 on a device that renders to neither 4444 nor 1555 thus passes through both and
            // ends as 565.
            if (pixel == rwRASTERFORMAT4444 && !RwD3D8RenderTargetFormatSupported(D3DFMT_A4R4G4B4))
                result = withPixel(pixel = rwRASTERFORMAT1555);
            if (pixel == rwRASTERFORMAT1555 && !RwD3D8RenderTargetFormatSupported(D3DFMT_A1R5G5B5))
                result = withPixel(rwRASTERFORMAT565);
            return result;
        }
        // The reverse case for deeper z: 16-bit formats are raised to 32 bits, those with alpha to
        // 8888 and 565 to 888.
        if (PixelFormatOf(pixel).depth == 16)
            result = (pixel == rwRASTERFORMAT4444 || pixel == rwRASTERFORMAT1555) ? withPixel(rwRASTERFORMAT8888)
                     : pixel == rwRASTERFORMAT565                                 ? withPixel(rwRASTERFORMAT888)
                                                                                  : rwRASTERFORMAT888;
        else if (PixelFormatOf(pixel).depth != 32)
            result = rwRASTERFORMAT888;
        if ((result & rwRASTERFORMATPIXELFORMATMASK) == rwRASTERFORMAT8888 &&
            !RwD3D8RenderTargetFormatSupported(D3DFMT_A8R8G8B8))
            result = withPixel(rwRASTERFORMAT888);
        return result;
    case rwRASTERTYPECAMERA:
        if (pixel != 0 || DisplayPixelFormat() == 0) {
            RwErrorReport(E_RW_INVRASTERFORMAT);
            return result;
        }
        return withPixel(DisplayPixelFormat());
    case rwRASTERTYPEZBUFFER:
        if (pixel != 0) {
            RwErrorReport(E_RW_INVRASTERFORMAT);
            return result;
        }
        return withPixel(gD3D8.zDepth == 16 ? rwRASTERFORMAT16 : rwRASTERFORMAT32);
    default:
        RwErrorReport(E_RW_INVRASTERFORMAT);
        return result;
    }
}

// Only describes the raster and creates nothing. Unlike RwD3D8CheckRasterFormat it does not fail,
// because unsupported formats are replaced first; the depth is that of the replacement.
RwBool RwD3D8RasterSetFormat(RwRaster *raster, RwInt32 flags)
{
    raster->cType = (RwUInt8)(flags & rwRASTERTYPEMASK);
    raster->cFlags = (RwUInt8)(flags & 0xF8);
    const RwInt32 format = RwD3D8FindCorrectRasterFormat(raster->cType, flags & rwRASTERFORMATMASK);
    raster->cFormat = (RwUInt8)(format >> 8);
    raster->depth = PixelFormatOf(format).depth;
    return TRUE;
}

// Direct3D refuses to reset a device while default-pool resources are still held, so this has to
// run before the reset. The list itself is kept, since the restore pass uses it to find what to
// rebuild.
RwBool RwD3D8RasterReleaseVideoMemory(void)
{
    // Remembered only for comparison. After the reset the pointer may no longer refer to a live
    // surface and must not be dereferenced.
    gDepthSurfaceBeforeReset = gD3D8.depthSurface;
    for (RwD3D8RasterListNode *n = gD3D8.rasterList; n; n = n->next) {
        RwRaster *raster = n->raster;
        if (raster->parent != raster) continue;
        RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
        switch (raster->cType) {
        case rwRASTERTYPECAMERATEXTURE:
            if (ext->resource) ((IDirect3DTexture8 *)ext->resource)->Release();
            ext->resource = nullptr;
            break;
        case rwRASTERTYPEZBUFFER:
            // A raster that borrows the device's depth surface keeps its old pointer, which is how
            // the restore pass recognises it.
            if (ext->resource && ext->resource != gD3D8.depthSurface) {
                ((IDirect3DSurface8 *)ext->resource)->Release();
                ext->resource = nullptr;
            }
            break;
        case rwRASTERTYPECAMERA:
            if (ext->swapChain) ext->swapChain->Release();
            ext->swapChain = nullptr;
            break;
        default:
            break;
        }
    }
    return TRUE;
}

// Counterpart of the release pass. It needs the reset device, with gD3D8.depthSurface and
// gD3D8.displayMode already brought up to date, because z rasters copy from both.
RwBool RwD3D8RasterRestoreVideoMemory(void)
{
    for (RwD3D8RasterListNode *n = gD3D8.rasterList; n; n = n->next) {
        RwRaster *raster = n->raster;
        if (raster->parent != raster) continue;
        RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
        switch (raster->cType) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPETEXTURE:
            // The entries are sent again from the copy kept in the palette, under the same number
            // as before.
            if (ext->palette) gD3D8.device->SetPaletteEntries(ext->palette->number, ext->palette->entries);
            break;
        case rwRASTERTYPECAMERATEXTURE: {
            // A texture that is still present is left alone, and a raster marked
            // rwRASTERDONTALLOCATE never had one made by this driver.
            if (ext->resource || (raster->cFlags & rwRASTERDONTALLOCATE)) break;
            RwInt32 width = raster->width, height = raster->height;
            FitTextureSize(width, height);
            IDirect3DTexture8 *texture = nullptr;
            if (SUCCEEDED(CreateRenderTexture(width, height, raster->cFormat << 8, &texture)))
                ext->resource = texture;
            else
                CreateFallbackTexture(raster, width, height, ext);
            break;
        }
        case rwRASTERTYPEZBUFFER:
            if (raster->cFlags & rwRASTERDONTALLOCATE) break;
            // The raster shared the old depth surface, so it follows the new one and takes the new
            // display size. After a change from 640x480 to 800x600 it becomes 800x600.
            if (ext->resource && ext->resource == gDepthSurfaceBeforeReset) {
                ext->resource = gD3D8.depthSurface;
                raster->width = (RwInt32)gD3D8.displayMode.Width;
                raster->height = (RwInt32)gD3D8.displayMode.Height;
            } else if (ext->resource == nullptr) {
                IDirect3DSurface8 *surface = nullptr;
                if (SUCCEEDED(gD3D8.device->CreateDepthStencilSurface((UINT)raster->width, (UINT)raster->height,
                                                                      ZFormat(), D3DMULTISAMPLE_NONE, &surface)))
                    ext->resource = surface;
            }
            break;
        case rwRASTERTYPECAMERA:
            // Only a camera tied to a window has a swap chain of its own; the others stand for the
            // device's back buffer and need nothing rebuilt.
            if (ext->window) {
                ext->swapChain = nullptr;
                CreateSwapChain(ext);
            }
            break;
        default:
            break;
        }
    }
    // The old address means nothing after this pass, and a later surface could even be given the
    // same one.
    gDepthSurfaceBeforeReset = nullptr;
    return TRUE;
}

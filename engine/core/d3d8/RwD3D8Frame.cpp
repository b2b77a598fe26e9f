// The raster context, the clear of a camera raster and presenting.
#include "RwD3D8Driver.h"

namespace {

// A 16-bit pixel value of the raster's format as an 8888 colour.
D3DCOLOR ClearColour(const RwRaster *raster, RwInt32 pixel)
{
    if (raster->depth == 32) return (D3DCOLOR)pixel;
    const RwUInt32 p = (RwUInt32)pixel & 0xFFFF;
    RwUInt32 r, g, b, a = 0xFF;
    // cFormat holds the format word without its low byte, so it is shifted back before the
    // compare. In 565, 0xFFFF becomes 0xFFF8FCF8, because the low bits of a channel are filled
    // with zeros.
    if (((raster->cFormat << 8) & rwRASTERFORMATPIXELFORMATMASK) == rwRASTERFORMAT565) {
        r = (p >> 8) & 0xF8, g = (p >> 3) & 0xFC, b = (p << 3) & 0xF8;
    } else {
        // Other 16-bit formats are read as five bits a channel. Just 1555 takes its alpha from the
        // top bit; otherwise alpha stays 0xFF.
        r = (p >> 7) & 0xF8, g = (p >> 2) & 0xF8, b = (p << 3) & 0xF8;
        if (((raster->cFormat << 8) & rwRASTERFORMATPIXELFORMATMASK) == rwRASTERFORMAT1555) a = (p & 0x8000) ? 0xFF : 0;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

RwBool ClearRectInContext(const RwRect &rect, RwInt32 pixel)
{
    const RwRaster *context = gD3D8.contextRaster;
    if (context == nullptr || gD3D8.device == nullptr) return FALSE;
    // The rectangle is relative to the context raster: with an offset of 10, x 5 and width 20
    // clear columns 15 up to, but not including, 35.
    const LONG x = context->nOffsetX + rect.x, y = context->nOffsetY + rect.y;
    const RECT r{x, y, x + rect.w, y + rect.h};
    switch (context->cType) {
    case rwRASTERTYPECAMERA:
        // Only the colour target is cleared, so the depth 1.0 and stencil 0 arguments have no
        // effect.
        return SUCCEEDED(gD3D8.device->Clear(1, &r, D3DCLEAR_TARGET, ClearColour(context, pixel), 1.0f, 0));
    default:
        // Texture, camera-texture and z-buffer contexts are cleared through the
        // raster locks, which come with the lock and render part of the driver.
        RwErrorReport((RwInt32)0x8000000D);
        return FALSE;
    }
}

}  // namespace

RwBool RwD3D8SetRasterContext(void *, void *raster, RwInt32)
{
    // Keeps a bare pointer that the clear functions read later, so the raster must outlive its
    // time as context. A null raster makes them return FALSE.
    gD3D8.contextRaster = (RwRaster *)raster;
    return TRUE;
}

RwBool RwD3D8RasterClearRect(void *, void *rect, RwInt32 pixelValue)
{
    return ClearRectInContext(*(const RwRect *)rect, pixelValue);
}

RwBool RwD3D8RasterClear(void *, void *, RwInt32 pixelValue)
{
    const RwRaster *context = gD3D8.contextRaster;
    if (context == nullptr) return FALSE;
    // The rectangle starts at 0, 0 because ClearRectInContext adds the raster's own offset.
    return ClearRectInContext(RwRect{0, 0, context->width, context->height}, pixelValue);
}

RwBool RwD3D8RasterShow(void *rasterPtr, void *, RwInt32)
{
    const RwRaster *raster = (const RwRaster *)rasterPtr;
    // A raster with its own swap chain presents that one; a null raster or one without a chain
    // presents the device's.
    IDirect3DSwapChain8 *chain = raster ? RwD3D8RasterGetExt(raster)->swapChain : nullptr;
    const HRESULT hr = chain ? chain->Present(nullptr, nullptr, nullptr, nullptr)
                             : gD3D8.device->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == D3DERR_DEVICELOST) {
        // A lost device can be reset only once it reports that it is ready; until then later calls
        // come back here and ask again. FALSE is returned even after a reset, since this frame was
        // not shown.
        if (gD3D8.device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) RwD3D8ResetDevice(FALSE);
        return FALSE;
    }
    return SUCCEEDED(hr);
}

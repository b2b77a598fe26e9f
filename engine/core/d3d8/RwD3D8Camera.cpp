// Camera begin and end update and camera clear: view and projection through
// the transform cache, the render target and viewport of the camera's rasters.
#include <cstring>

#include "RwCamera.h"
#include "RwD3D8Camera.h"
#include "RwD3D8Driver.h"
#include "RwD3D8Transform.h"
#include "RwRaster.h"
#include "platwin/WinWindow.h"

namespace {

// Brackets the drawing of a camera: begin loads its matrices, picks the render target and opens
// the scene, and end closes the scene and puts the back buffer in place again. Three kinds of
// frame buffer are told apart: one with its own swap chain, a camera texture, and a plain raster
// on the main back buffer. A texture that cannot be a render target is drawn through the back
// buffer and copied at the end. The two variables here carry the camera and that copy decision
// from begin to end, so updates cannot be nested.
RwCamera *gCurrentCamera = nullptr; // whose update is in progress
RwBool gCopyToTexture = FALSE;

// Climbs from a sub-raster to the raster that holds the storage; a top raster may have a null
// parent or be its own.
const RwRaster *TopParent(const RwRaster *raster)
{
    while (raster->parent != nullptr && raster->parent != raster) raster = raster->parent;
    return raster;
}

// The surface is borrowed, without a reference of its own. Null leaves the render target without a
// depth buffer.
IDirect3DSurface8 *DepthSurfaceOf(const RwCamera *camera)
{
    return camera->zBuffer != nullptr ? (IDirect3DSurface8 *)RwD3D8RasterGetExt(camera->zBuffer)->resource : nullptr;
}

// Level 0 of a camera texture's storage, referenced; null when it has none.
IDirect3DSurface8 *TextureSurface(const RwRaster *raster)
{
    auto *texture = (IDirect3DTexture8 *)RwD3D8RasterGetExt(TopParent(raster))->resource;
    IDirect3DSurface8 *surface = nullptr;
    if (texture == nullptr || FAILED(texture->GetSurfaceLevel(0, &surface))) return nullptr;
    return surface;
}

// A description that cannot be read counts as no render target, which leads callers to the copy
// path.
bool IsRenderTarget(IDirect3DSurface8 *surface)
{
    D3DSURFACE_DESC desc{};
    return SUCCEEDED(surface->GetDesc(&desc)) && (desc.Usage & D3DUSAGE_RENDERTARGET);
}

// Setting a render target resets the viewport to the whole surface, so this has to come after it.
// The offsets confine a sub-raster's drawing to its own part of the shared surface.
void SetViewport(const RwRaster *raster)
{
    D3DVIEWPORT8 vp{(DWORD)raster->nOffsetX, (DWORD)raster->nOffsetY, (DWORD)raster->width, (DWORD)raster->height,
                    0.0f, 1.0f};
    gD3D8.device->SetViewport(&vp);
}

// Source and destination use the same offsets: a 128 x 96 raster at (64, 32) copies the rectangle
// (64, 32) to (192, 128) onto the same place in the texture. CopyRects neither stretches nor
// converts formats.
void CopyBackBufferInto(const RwRaster *raster, IDirect3DSurface8 *surface)
{
    RECT source{raster->nOffsetX, raster->nOffsetY, raster->nOffsetX + raster->width, raster->nOffsetY + raster->height};
    POINT at{raster->nOffsetX, raster->nOffsetY};
    gD3D8.device->CopyRects(gD3D8.backBuffer, &source, 1, surface, &at);
}

// The main window must have a client area and not be minimised; a new size
// resets the device to it.
bool MainWindowUsable()
{
    // With no main window set there is no size to follow, and the camera may go ahead.
    if (gD3D8.window == nullptr) return true;
    RECT client{};
    if (!GetClientRect(gD3D8.window, &client) || client.right <= 0 || client.bottom <= 0 || IsIconic(gD3D8.window))
        return false;
    if ((UINT)client.right != gD3D8.displayMode.Width || (UINT)client.bottom != gD3D8.displayMode.Height) {
        // The new size first: the restore gives display-sized z rasters the
        // device's new depth surface and this size.
        gD3D8.displayMode.Width = (UINT)client.right;
        gD3D8.displayMode.Height = (UINT)client.bottom;
        RwD3D8ResetDevice(TRUE);
    }
    return true;
}

// Negating the x column mirrors the camera space: a point 3 units along the inverse's x axis
// reaches the device at x = -3, with y and z unchanged.
void SetViewTransform(RwCamera *camera)
{
    RwMatrix inverse;
    RwMatrixInvert(&inverse, RwFrameGetWorldMatrix(RwCameraGetFrame(camera)));
    // The engine's right-handed space becomes the device's left-handed one.
    const D3DMATRIX view = {{{-inverse.right.x, inverse.right.y, inverse.right.z, 0},
                             {-inverse.up.x, inverse.up.y, inverse.up.z, 0},
                             {-inverse.at.x, inverse.at.y, inverse.at.z, 0},
                             {-inverse.pos.x, inverse.pos.y, inverse.pos.z, 1}}};
    RwD3D8SetTransform(D3DTS_VIEW, &view);
}

// Maps the near plane to depth 0 and the far plane to depth 1. The two planes must differ, as both
// branches divide by f - n.
void SetProjectionTransform(const RwCamera *camera)
{
    RwReal rx = camera->recipViewWindow.x, ry = camera->recipViewWindow.y;
    RwReal ox = camera->viewOffset.x, oy = camera->viewOffset.y, n = camera->nearPlane, f = camera->farPlane;
    D3DMATRIX p = {{{rx, 0, 0, 0}, {0, ry, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    if (camera->projectionType != rwPARALLEL) {
        // With n = 1 and f = 101 the depth terms are 1.01 and -1.01. At z = 1 they sum to 0; at z
        // = 101 they sum to 101, and the division by w, which is z here, gives 1.
        p.m[2][0] = ox * rx, p.m[2][1] = oy * ry, p.m[2][2] = f / (f - n), p.m[2][3] = 1;
        p.m[3][0] = -ox, p.m[3][1] = -oy, p.m[3][2] = -n * f / (f - n), p.m[3][3] = 0;
    } else {
        // No perspective division here, as w stays 1: with n = 1 and f = 101 the terms are 0.01
        // and -0.01, so depth runs evenly from 0 to 1.
        p.m[2][0] = ox * rx, p.m[2][1] = oy * ry, p.m[2][2] = 1 / (f - n), p.m[2][3] = 0;
        p.m[3][0] = -ox, p.m[3][1] = -oy, p.m[3][2] = -n / (f - n), p.m[3][3] = 1;
    }
    RwD3D8SetTransform(D3DTS_PROJECTION, &p);
}

// Packs the colour as ARGB: alpha 255, red 16, green 32, blue 48 become 0xFF102030. When bit 1 is
// not in the mode the colour is not read.
D3DCOLOR ClearColour(const RwRGBA *c, RwInt32 mode)
{
    if (!(mode & 1)) return 0;
    return (D3DCOLOR)c->alpha << 24 | (D3DCOLOR)c->red << 16 | (D3DCOLOR)c->green << 8 | c->blue;
}

IDirect3DSwapChain8 *SwapChainOf(const RwRaster *raster)
{
    return raster != nullptr ? RwD3D8RasterGetExt(raster)->swapChain : nullptr;
}

// A swap-chain camera follows its window's client size: a new size makes new
// rasters, a z raster of another size is replaced. False for an empty window.
bool FitSwapChainCamera(RwCamera *camera)
{
    HWND window = RwD3D8RasterGetExt(camera->frameBuffer)->window;
    RECT client{};
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    // Attaching destroys both old rasters and may answer TRUE without having made a frame raster,
    // hence the second test. Pointers to the camera's rasters taken before this call may be stale
    // afterwards.
    if (client.right != camera->frameBuffer->width || client.bottom != camera->frameBuffer->height)
        return RwD3D8CameraAttachWindow(camera, window) && camera->frameBuffer != nullptr;
    // A camera without a z raster stays without one here.
    if (camera->zBuffer != nullptr && (camera->zBuffer->width != client.right || camera->zBuffer->height != client.bottom)) {
        RwRasterDestroy(camera->zBuffer);
        camera->zBuffer = RwRasterCreate(client.right, client.bottom, 0, rwRASTERTYPEZBUFFER);
    }
    return true;
}

// Call it after FitSwapChainCamera, which may have replaced the rasters whose surfaces are set
// here.
void TargetSwapChain(const RwCamera *camera)
{
    gD3D8.device->SetRenderTarget((IDirect3DSurface8 *)RwD3D8RasterGetExt(camera->frameBuffer)->resource,
                                  DepthSurfaceOf(camera));
}

// Restores the pair of surfaces that cameras on the main window rely on; these do not set a target
// themselves.
void TargetBackBuffer() { gD3D8.device->SetRenderTarget(gD3D8.backBuffer, gD3D8.depthSurface); }

}  // namespace

RwBool RwD3D8CameraBeginUpdate(void *, void *cameraPtr, RwInt32)
{
    auto *camera = (RwCamera *)cameraPtr;
    RwD3D8FpuSetSinglePrecision();
    gCurrentCamera = camera;
    SetViewTransform(camera);
    SetProjectionTransform(camera);
    // A swap-chain camera depends on its own window alone, so it is handled before the main window
    // is tested and still draws while that one is minimised.
    if (SwapChainOf(camera->frameBuffer) != nullptr) {
        if (!FitSwapChainCamera(camera)) return FALSE;
        TargetSwapChain(camera);
        SetViewport(camera->frameBuffer);
        return RwD3D8TestAndBeginScene();
    }
    const RwRaster *raster = camera->frameBuffer;
    // A camera without a frame buffer has nothing to draw into.
    if (raster == nullptr || !MainWindowUsable()) return FALSE;
    if ((raster->cType & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) {
        IDirect3DSurface8 *surface = TextureSurface(raster);
        // The tests run left to right, so the target is set only for a surface that exists and
        // allows it. If any test fails, the back buffer stays the target and the end of the update
        // copies from it.
        gCopyToTexture = surface == nullptr || !IsRenderTarget(surface) ||
                         FAILED(gD3D8.device->SetRenderTarget(surface, DepthSurfaceOf(camera)));
        // Gives back the reference from TextureSurface; the device holds its own while the surface
        // is the target.
        if (surface != nullptr) surface->Release();
    }
    SetViewport(raster);
    return RwD3D8TestAndBeginScene();
}

// Works on the camera remembered by the begin, not on its arguments. With none remembered it just
// ends the scene.
RwBool RwD3D8CameraEndUpdate(void *, void *, RwInt32)
{
    gD3D8.device->EndScene();
    const RwCamera *camera = gCurrentCamera;
    if (camera != nullptr && SwapChainOf(camera->frameBuffer) != nullptr) {
        TargetBackBuffer();
    } else if (camera != nullptr && camera->frameBuffer != nullptr &&
               (camera->frameBuffer->cType & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) {
        // The copy has to read the back buffer after the scene has ended and before anything else
        // draws over the same area.
        if (gCopyToTexture) {
            if (IDirect3DSurface8 *surface = TextureSurface(camera->frameBuffer)) {
                CopyBackBufferInto(camera->frameBuffer, surface);
                surface->Release();
            }
            gCopyToTexture = FALSE;
        }
        TargetBackBuffer();
    }
    gCurrentCamera = nullptr;
    return TRUE;
}

// Clears outside an update and therefore sets its own target and viewport, then returns to the
// back buffer. Bit 1 of the mode clears colour and bit 2 clears depth, the same values as the
// device's own flags.
RwBool RwD3D8CameraClear(void *cameraPtr, void *colourPtr, RwInt32 mode)
{
    auto *camera = (RwCamera *)cameraPtr;
    const RwRaster *raster = camera->frameBuffer;
    D3DCOLOR colour = ClearColour((const RwRGBA *)colourPtr, mode);
    if (SwapChainOf(raster) != nullptr) {
        if (!FitSwapChainCamera(camera)) return FALSE;
        TargetSwapChain(camera);
        // The frame buffer is read from the camera again because the fit may have destroyed the
        // raster fetched at the top.
        D3DVIEWPORT8 vp{0, 0, (DWORD)camera->frameBuffer->width, (DWORD)camera->frameBuffer->height, 0.0f, 1.0f};
        gD3D8.device->SetViewport(&vp);
        gD3D8.device->Clear(0, nullptr, (DWORD)mode, colour, 1.0f, 0);
        TargetBackBuffer();
        return TRUE;
    }
    if (raster == nullptr || !MainWindowUsable()) return FALSE;
    if ((raster->cType & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) {
        IDirect3DSurface8 *surface = TextureSurface(raster);
        bool direct = surface != nullptr && IsRenderTarget(surface) &&
                      SUCCEEDED(gD3D8.device->SetRenderTarget(surface, DepthSurfaceOf(camera)));
        SetViewport(raster);
        gD3D8.device->Clear(0, nullptr, (DWORD)mode, colour, 1.0f, 0);
        // Without a direct target the clear went to the back buffer, so the cleared area is copied
        // into the texture, as at the end of an update.
        if (!direct && surface != nullptr) CopyBackBufferInto(raster, surface);
        TargetBackBuffer();
        if (surface != nullptr) surface->Release();
        return TRUE;
    }
    SetViewport(raster);
    DWORD flags = 0;
    if (mode & 1) flags |= D3DCLEAR_TARGET;
    // Stencil is cleared along with depth, but only if the chosen depth format has stencil bits;
    // the device refuses the flag otherwise.
    if (mode & 2) flags |= D3DCLEAR_ZBUFFER | (gD3D8.stencil ? D3DCLEAR_STENCIL : 0);
    gD3D8.device->Clear(0, nullptr, flags, colour, 1.0f, 0);
    return TRUE;
}

// Gives the camera a swap chain on the window, with a frame raster around its back buffer and a
// matching z raster. The old rasters are destroyed first, so a failure after that point leaves the
// camera with neither.
RwBool RwD3D8CameraAttachWindow(RwCamera *camera, HWND window)
{
    // Additional swap chains exist only for a windowed device.
    if (!gD3D8.present.Windowed) return FALSE;
    if (camera->frameBuffer != nullptr) RwRasterDestroy(camera->frameBuffer);
    if (camera->zBuffer != nullptr) RwRasterDestroy(camera->zBuffer);
    camera->frameBuffer = camera->zBuffer = nullptr;

    D3DPRESENT_PARAMETERS p = gD3D8.present;
    // Zero makes the device use the window's client size; the true size is read from the back
    // buffer's description below.
    p.BackBufferWidth = 0;
    p.BackBufferHeight = 0;
    p.hDeviceWindow = window;
    // The depth surface comes from the camera's own z raster instead.
    p.EnableAutoDepthStencil = FALSE;
    IDirect3DSwapChain8 *chain = nullptr;
    if (FAILED(gD3D8.device->CreateAdditionalSwapChain(&p, &chain))) return FALSE;
    IDirect3DSurface8 *back = nullptr;
    D3DSURFACE_DESC desc{};
    if (FAILED(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) || FAILED(back->GetDesc(&desc))) {
        if (back != nullptr) back->Release();
        chain->Release();
        return FALSE;
    }
    RwRaster *frame = RwRasterCreate((RwInt32)desc.Width, (RwInt32)desc.Height, 0,
                                     rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    if (frame != nullptr) {
        frame->width = (RwInt32)desc.Width;
        frame->height = (RwInt32)desc.Height;
        frame->depth = RwD3D8DepthFromFormat(desc.Format);
        RwD3D8RasterExt *ext = RwD3D8RasterGetExt(frame);
        ext->window = window;
        ext->resource = back; // the swap chain keeps it alive
        // The raster takes over the chain's reference. If no raster could be made, the chain is
        // released here instead.
        ext->swapChain = chain;
        camera->frameBuffer = frame;
        camera->zBuffer = RwRasterCreate((RwInt32)desc.Width, (RwInt32)desc.Height, 0, rwRASTERTYPEZBUFFER);
    } else {
        chain->Release();
    }
    back->Release();
    return TRUE;
}

// Rendering one raster into the context raster: a surface copy where the
// formats allow it, else a textured quad through screen-space drawing.
#include "RwD3D8Draw.h"
#include "RwD3D8Driver.h"
#include "RwD3D8RasterRender.h"
#include "RwD3D8RenderState.h"
#include "RwError.h"
#include "RwRenderState.h"
#include "RxPipeline.h"

namespace {

constexpr RwInt32 E_RW_DEVICEERROR = 2;
constexpr const char *kCombination = "SRC, DST Raster render combination not supported";

// Follows the parent links to the raster that owns the pixels. A null parent and a raster that is
// its own parent both end the walk. The argument must not be null.
const RwRaster *TopParent(const RwRaster *raster)
{
    while (raster->parent != nullptr && raster->parent != raster) raster = raster->parent;
    return raster;
}

RwBool Unsupported()
{
    RwErrorReport(E_RW_DEVICEERROR, kCombination);
    return FALSE;
}

// The surface a raster's pixels live in, referenced (a swap chain's back
// buffer is not: `owned` tells whether to release it).
IDirect3DSurface8 *SurfaceOf(const RwRaster *raster, bool *owned)
{
    // A sub-raster is resolved to the surface of its top parent, so the caller has to add nOffsetX
    // and nOffsetY to reach the right area.
    const RwRaster *top = TopParent(raster);
    RwD3D8RasterExt *ext = RwD3D8RasterGetExt(top);
    IDirect3DSurface8 *surface = nullptr;
    *owned = true;
    if ((top->cType & rwRASTERTYPEMASK) == rwRASTERTYPECAMERA) {
        // With a swap chain the surface is handed out as stored, without a new reference. Without
        // one, GetRenderTarget adds a reference that the caller must release.
        if (ext->swapChain != nullptr) {
            *owned = false;
            return (IDirect3DSurface8 *)ext->resource;
        }
        if (FAILED(gD3D8.device->GetRenderTarget(&surface))) return nullptr;
        return surface;
    }
    auto *texture = (IDirect3DTexture8 *)ext->resource;
    if (texture == nullptr || FAILED(texture->GetSurfaceLevel(0, &surface))) return nullptr;
    return surface;
}

// CopyRects neither stretches nor converts between formats, so a scaled request or a format
// mismatch is refused before any surface is fetched.
RwBool CopyPath(const RwRaster *source, const RwRaster *context, const RwRect *rect, RwBool scaled)
{
    if (scaled || source->cFormat != context->cFormat) return Unsupported();
    bool ownSource, ownTarget;
    IDirect3DSurface8 *from = SurfaceOf(source, &ownSource), *to = SurfaceOf(context, &ownTarget);
    bool ok = false;
    if (from != nullptr && to != nullptr) {
        // The width and height of rect play no part here. A 32 by 32 source at offset (16, 0)
        // gives the rectangle 16, 0, 48, 32; a context at offset (10, 10) with rect at (5, 5) puts
        // it at (15, 15).
        RECT r{source->nOffsetX, source->nOffsetY, source->nOffsetX + source->width, source->nOffsetY + source->height};
        POINT at{context->nOffsetX + rect->x, context->nOffsetY + rect->y};
        ok = SUCCEEDED(gD3D8.device->CopyRects(from, &r, 1, to, &at));
    }
    // Each reference is dropped on its own test, because one lookup may have succeeded where the
    // other failed.
    if (from != nullptr && ownSource) from->Release();
    if (to != nullptr && ownTarget) to->Release();
    return ok ? TRUE : Unsupported();
}

RwUInt32 Get(RwRenderState state)
{
    // The getter writes 32 bits through the pointer, so v starts at zero to keep the rest of a
    // wider integer clear.
    uintptr_t v = 0;
    RwD3D8DeviceRenderStateGet(state, &v);
    return (RwUInt32)v;
}

void Set(RwRenderState state, uintptr_t value) { RwD3D8DeviceRenderStateSet(state, (void *)value); }

}  // namespace

void RwD3D8RasterRenderQuad(RwRaster *source, const RwRect *rect, RwBool scaled, RwBool blended)
{
    const RwRaster *context = gD3D8.contextRaster;
    const RwRaster *top = TopParent(source);
    RwReal x0 = (RwReal)(context->nOffsetX + rect->x), y0 = (RwReal)(context->nOffsetY + rect->y);
    RwReal x1 = x0 + (RwReal)(scaled ? rect->w : source->width), y1 = y0 + (RwReal)(scaled ? rect->h : source->height);
    // Texture coordinates are fractions of the top raster, since its texture is the one bound. A
    // source 32 wide at offset 64 in a 128 wide top raster runs from 0.5 to 0.75.
    RwReal u0 = (RwReal)source->nOffsetX / top->width, u1 = (RwReal)(source->nOffsetX + source->width) / top->width;
    RwReal v0 = (RwReal)source->nOffsetY / top->height, v1 = (RwReal)(source->nOffsetY + source->height) / top->height;
    RwImm2DVertex quad[4] = {{x0, y0, 0, 1, 0xFFFFFFFFu, u0, v0},
                             {x0, y1, 0, 1, 0xFFFFFFFFu, u0, v1},
                             {x1, y0, 0, 1, 0xFFFFFFFFu, u1, v0},
                             {x1, y1, 0, 1, 0xFFFFFFFFu, u1, v1}};
    D3DVIEWPORT8 vp{(DWORD)context->nOffsetX, (DWORD)context->nOffsetY, (DWORD)context->width, (DWORD)context->height,
                    0.0f, 1.0f};
    gD3D8.device->SetViewport(&vp);
    // The scene test comes before any state is saved or changed, so an early return leaves the
    // state caches untouched.
    if (!RwD3D8TestAndBeginScene()) return;

    RwUInt32 srcBlend = Get(rwRENDERSTATESRCBLEND), destBlend = Get(rwRENDERSTATEDESTBLEND);
    RwUInt32 vertexAlpha = Get(rwRENDERSTATEVERTEXALPHAENABLE), fog = Get(rwRENDERSTATEFOGENABLE);
    RwUInt32 filter = Get(rwRENDERSTATETEXTUREFILTER), addressU = Get(rwRENDERSTATETEXTUREADDRESSU);
    RwUInt32 addressV = Get(rwRENDERSTATETEXTUREADDRESSV);
    RwRaster *raster = nullptr;
    RwD3D8DeviceRenderStateGet(rwRENDERSTATETEXTURERASTER, &raster);
    // Depth and culling are read at the Direct3D level, because D3DRS_ZENABLE combines the
    // engine's separate z-test and z-write states.
    RwUInt32 zEnable = 0, cull = 0;
    RwD3D8GetRenderState(D3DRS_ZENABLE, &zEnable);
    RwD3D8GetRenderState(D3DRS_CULLMODE, &cull);

    // The raster goes first: binding a new one selects modulation with the diffuse colour, which
    // the next two lines replace with the plain texture colour.
    RwD3D8SetStageRaster((RwRaster *)top, 0);
    RwD3D8SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    RwD3D8SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Set(rwRENDERSTATEVERTEXALPHAENABLE, blended ? 1 : 0);
    // The factors follow the raster and the vertex alpha, since both of those calls can rewrite
    // them when they switch blending on or off.
    Set(rwRENDERSTATESRCBLEND, blended ? rwBLENDSRCALPHA : rwBLENDONE);
    Set(rwRENDERSTATEDESTBLEND, blended ? rwBLENDINVSRCALPHA : rwBLENDZERO);
    Set(rwRENDERSTATEFOGENABLE, 0);
    Set(rwRENDERSTATETEXTUREFILTER, scaled ? rwFILTERLINEAR : rwFILTERNEAREST);
    Set(rwRENDERSTATETEXTUREADDRESSU, rwTEXTUREADDRESSCLAMP);
    Set(rwRENDERSTATETEXTUREADDRESSV, rwTEXTUREADDRESSCLAMP);
    RwD3D8SetRenderState(D3DRS_ZENABLE, 0);
    RwD3D8SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    RwD3D8Imm2DRenderPrimitive(4, quad, 4);

    // Written back at the level they were read from. The engine's own z and cull values were not
    // touched by the draw.
    RwD3D8SetRenderState(D3DRS_ZENABLE, zEnable);
    RwD3D8SetRenderState(D3DRS_CULLMODE, cull);
    Set(rwRENDERSTATESRCBLEND, srcBlend);
    Set(rwRENDERSTATEDESTBLEND, destBlend);
    Set(rwRENDERSTATEVERTEXALPHAENABLE, vertexAlpha);
    Set(rwRENDERSTATEFOGENABLE, fog);
    Set(rwRENDERSTATETEXTUREFILTER, filter);
    RwD3D8SetStageRaster(raster, 0);
    Set(rwRENDERSTATETEXTUREADDRESSU, addressU);
    Set(rwRENDERSTATETEXTUREADDRESSV, addressV);
    gD3D8.device->EndScene();
}

// Chooses between a surface copy and a quad from the two raster types. A null source returns FALSE
// without an error report, and blended matters only on the quad path.
RwBool RwD3D8RasterRenderInContext(RwRaster *source, const RwRect *rect, RwBool scaled, RwBool blended)
{
    if (source == nullptr) return FALSE;
    const RwRaster *context = gD3D8.contextRaster;
    RwInt32 src = source->cType & rwRASTERTYPEMASK, dst = context->cType & rwRASTERTYPEMASK;
    if (dst == rwRASTERTYPENORMAL || dst == rwRASTERTYPETEXTURE) {
        if (src == rwRASTERTYPEZBUFFER) return Unsupported();
        if (src == rwRASTERTYPENORMAL || src == rwRASTERTYPECAMERA || src == rwRASTERTYPETEXTURE ||
            src == rwRASTERTYPECAMERATEXTURE)
            return CopyPath(source, context, rect, scaled);
        // Source types not named above draw nothing and still count as success.
        return TRUE;
    }
    if (dst == rwRASTERTYPECAMERA || dst == rwRASTERTYPECAMERATEXTURE) {
        // A camera raster's pixels are reached as a surface and not as a texture, so it is copied
        // even into a camera context.
        if (src == rwRASTERTYPECAMERA) return CopyPath(source, context, rect, scaled);
        if (src == rwRASTERTYPEZBUFFER) return Unsupported();
        if (src == rwRASTERTYPENORMAL || src == rwRASTERTYPETEXTURE || src == rwRASTERTYPECAMERATEXTURE) {
            RwD3D8RasterRenderQuad(source, rect, scaled, blended);
            return TRUE;
        }
        return TRUE;
    }
    return Unsupported();
}

RwBool RwD3D8RasterRender(void *raster, void *rect, RwInt32)
{
    return RwD3D8RasterRenderInContext((RwRaster *)raster, (const RwRect *)rect, FALSE, TRUE);
}

// Scaling works where the quad path is taken; a context that needs a copy refuses it.
RwBool RwD3D8RasterRenderScaled(void *raster, void *rect, RwInt32)
{
    return RwD3D8RasterRenderInContext((RwRaster *)raster, (const RwRect *)rect, TRUE, TRUE);
}

RwBool RwD3D8RasterRenderFast(void *raster, void *rect, RwInt32)
{
    return RwD3D8RasterRenderInContext((RwRaster *)raster, (const RwRect *)rect, FALSE, FALSE);
}

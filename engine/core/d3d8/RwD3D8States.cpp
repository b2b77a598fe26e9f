// The device states sent at start and again after a reset. The engine-level
// state caches are not built yet: until they are, these are the states the
// device starts from, sent straight to it.
#include "RwD3D8Driver.h"

namespace {

void SendInitialStates(void)
{
    IDirect3DDevice8 *d = gD3D8.device;
    const DWORD linear = (gD3D8.caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) ? D3DTEXF_LINEAR
                                                                                    : D3DTEXF_POINT;
    d->SetRenderState(D3DRS_FOGENABLE, 0);
    d->SetRenderState((gD3D8.caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE,
                      D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGCOLOR, 0);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRS_ZENABLE, 1);
    for (DWORD stage = 0; stage < 4; ++stage) {
        d->SetTexture(stage, nullptr);
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, linear);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, linear);
        d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_BORDERCOLOR, 0xFF000000);
        if (stage > 0) {
            d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHAREF, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_DITHERENABLE, (gD3D8.caps.RasterCaps & D3DPRASTERCAPS_DITHER) ? 1 : 0);
    d->SetRenderState(D3DRS_SPECULARENABLE, 0);
    d->SetRenderState(D3DRS_LOCALVIEWER, 0);
    d->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, 0);
}

}  // namespace

void RwD3D8RenderStateInitialise(void) { SendInitialStates(); }

void RwD3D8RenderStateRestore(void) { SendInitialStates(); }

// The engine's render states reach the device through the state caches,
// which are not built yet: the engine is told the state is not handled.
RwBool RwD3D8DeviceRenderStateSet(RwInt32, void *) { return FALSE; }
RwBool RwD3D8DeviceRenderStateGet(RwInt32, void *) { return FALSE; }

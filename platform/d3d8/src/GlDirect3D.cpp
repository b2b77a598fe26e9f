/*
 * Builds the Direct3D 8 object of the OpenGL back end from the displays SDL reports.
 * createGlDirect3D takes the adapter list from sdlAdapters, where modes go through fromSdl and
 * displayFormat and the capabilities come from glCaps, and hands it to Direct3D with a factory
 * that makes a GlDevice. No state is kept here: each call builds the list anew and moves it into
 * the object. SDL's video subsystem has to run before displays are queried, so sdlAdapters starts
 * it first if need be.
 */
#include "Direct3D.h"
#include "GlDevice.h"

namespace d3d8 {

namespace {

D3DFORMAT displayFormat(Uint32 sdlFormat) {
    switch (sdlFormat) {
    case SDL_PIXELFORMAT_ARGB8888: return D3DFMT_A8R8G8B8;
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_BGR888: return D3DFMT_X8R8G8B8;
    case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555: return D3DFMT_X1R5G5B5;
    case SDL_PIXELFORMAT_RGB24: return D3DFMT_R8G8B8;
    // A format without a case is judged by its bits alone: SDL_PIXELFORMAT_BGR565 has 16 and
    // becomes R5G6B5, a 32-bit one becomes X8R8G8B8.
    default: return SDL_BITSPERPIXEL(sdlFormat) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    }
}

D3DDISPLAYMODE fromSdl(const SDL_DisplayMode& m) {
    // SDL gives an unspecified refresh rate as 0, and it goes on as 0.
    return D3DDISPLAYMODE{UINT(m.w), UINT(m.h), UINT(m.refresh_rate), displayFormat(m.format)};
}

// What this back end really implements, whatever the GL driver could do more.
D3DCAPS8 glCaps() {
    // Cleared first, so a capability not set below is reported as absent, vertex and pixel shader
    // versions among them.
    D3DCAPS8 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | 1;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x7FF;
    c.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_ALPHAPALETTE | D3DPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    c.TextureAddressCaps = 0x1F;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.StencilCaps = 0xFF;
    c.FVFCaps = 8;
    // Disable to dot product 3, without the premultiplied, bump and multiply-add ops.
    c.TextureOpCaps = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 |
                      0x2000 | 0x8000 | 0x800000 | 0x2000000;
    // Device code and this number go together: applyTextureStages switches off units from this
    // stage on, and the lighting shader makes coordinates for at most kMaxStages stages.
    c.MaxTextureBlendStages = c.MaxSimultaneousTextures = 4;
    // The same as kMaxLights, the size of the lighting shader's uniform arrays.
    c.MaxActiveLights = 8;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 1;
    c.MaxStreamStride = 256;
    return c;
}

std::vector<D3D8FakeAdapter> sdlAdapters() {
    std::vector<D3D8FakeAdapter> adapters;
    // Without video there are no displays to list; the empty result makes createGlDirect3D return
    // null.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return adapters;
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        D3D8FakeAdapter a;
        const char* name = SDL_GetDisplayName(d);
        a.description = std::string("OpenGL display ") + (name ? name : std::to_string(d));
        SDL_DisplayMode m;
        // A display without a desktop mode is left out, so an adapter's place in the list can
        // differ from SDL's display number.
        if (SDL_GetDesktopDisplayMode(d, &m) != 0) continue;
        a.desktop = fromSdl(m);
        for (int i = 0; i < SDL_GetNumDisplayModes(d); ++i)
            if (SDL_GetDisplayMode(d, i, &m) == 0 && m.w > 0 && m.h > 0) a.modes.push_back(fromSdl(m));
        // A display that lists no usable mode (the headless one) offers its desktop.
        if (a.modes.empty()) a.modes.push_back(a.desktop);
        a.caps = glCaps();
        a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                            D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_P8,     D3DFMT_DXT1,     D3DFMT_DXT2,
                            D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
        a.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                 D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
        // The window's own depth buffer is 24-bit with stencil; own depth
        // surfaces are renderbuffers of these formats.
        a.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16};
        adapters.push_back(std::move(a));
    }
    return adapters;
}

} // namespace

IDirect3D8* createGlDirect3D() {
    std::vector<D3D8FakeAdapter> adapters = sdlAdapters();
    if (adapters.empty()) return nullptr;
    // Captures nothing, as adapter and index arrive with the call; the unnamed DWORD is not passed
    // on to GlDevice::create.
    auto factory = [](Direct3D& d3d, const D3D8FakeAdapter& adapter, UINT index, HWND window, DWORD,
                      D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
        return GlDevice::create(d3d, adapter, index, window, params, device);
    };
    return new Direct3D(std::move(adapters), factory);
}

} // namespace d3d8

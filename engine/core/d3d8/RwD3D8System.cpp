// The device record, the system requests, and the list of video modes.
#include <cstring>

#include "RwD3D8Draw.h"
#include "RwD3D8Driver.h"

RwD3D8State gD3D8;

namespace {

RwDevice gDevice = {
    1.0f,
    RwD3D8System,
    0.0f,
    1.0f,
    RwD3D8DeviceRenderStateSet,
    RwD3D8DeviceRenderStateGet,
    RwD3D8Imm2DRenderLine,
    RwD3D8Imm2DRenderTriangle,
    RwD3D8Imm2DRenderPrimitive,
    RwD3D8Imm2DRenderIndexedPrimitive,
    {nullptr, nullptr, nullptr, nullptr},
};

void ReadAdapterState(void)
{
    gD3D8.adapterModeCount = gD3D8.d3d->GetAdapterModeCount(gD3D8.adapter);
    gD3D8.d3d->GetAdapterDisplayMode(gD3D8.adapter, &gD3D8.displayMode);
}

RwBool UseMode(RwInt32 index)
{
    if (gD3D8.started || index < 0 || index >= gD3D8.modeCount) return FALSE;
    const RwD3D8VideoModeEntry &e = gD3D8.modes[index];
    gD3D8.displayMode = D3DDISPLAYMODE{e.width, e.height, e.refreshRate, e.format};
    gD3D8.displayFlags = e.flags;
    gD3D8.modeIndex = index;
    gD3D8.displayDepth = RwD3D8DepthFromFormat(e.format);
    return TRUE;
}

RwBool ModeInfo(RwVideoMode *mode, RwInt32 index)
{
    if (index < 0 || index >= gD3D8.modeCount) return FALSE;
    const RwD3D8VideoModeEntry &e = gD3D8.modes[index];
    mode->width = (RwInt32)e.width;
    mode->height = (RwInt32)e.height;
    mode->depth = RwD3D8DepthFromFormat(e.format);
    mode->flags = e.flags;
    return TRUE;
}

RwBool AdapterInfo(RwSubSystemInfo *info, RwInt32 index)
{
    D3DADAPTER_IDENTIFIER8 id;
    if (FAILED(gD3D8.d3d->GetAdapterIdentifier((UINT)index, 0, &id))) return FALSE;
    // The description is copied bounded by the caller's record, always terminated.
    static_assert(sizeof(info->name) == sizeof(id.Description));
    RWSRCGLOBAL(stringFuncs).vecStrncpy(info->name, id.Description, sizeof(info->name) - 1);
    info->name[sizeof(info->name) - 1] = '\0';
    return TRUE;
}

RwBool SetAdapter(RwInt32 index)
{
    if (index < 0 || (RwUInt32)index >= gD3D8.d3d->GetAdapterCount()) return FALSE;
    gD3D8.adapter = (RwUInt32)index;
    ReadAdapterState();
    if (!RwD3D8BuildVideoModeList()) return FALSE;
    // The old index belonged to the other adapter's list: the new adapter
    // starts on its first mode, so index, depth and flags describe one entry.
    gD3D8.modeIndex = 0;
    if (gD3D8.modeCount > 0) {
        const RwD3D8VideoModeEntry &e = gD3D8.modes[0];
        gD3D8.displayMode = D3DDISPLAYMODE{e.width, e.height, e.refreshRate, e.format};
        gD3D8.displayFlags = e.flags;
    } else {
        gD3D8.displayFlags = 0;
    }
    gD3D8.displayDepth = RwD3D8DepthFromFormat(gD3D8.displayMode.Format);
    return TRUE;
}

RwBool RegisterDevice(RwDevice *out)
{
    *out = gDevice;
    gD3D8.rasterExtOffset = RwRasterRegisterPlugin((RwInt32)sizeof(RwD3D8RasterExt), rwID_D3D8RASTEREXT,
                                                   RwD3D8RasterExtConstructor, RwD3D8RasterExtDestructor,
                                                   nullptr);
    return TRUE;
}

}  // namespace

RwDevice *RwD3D8GetDevice(void) { return &gDevice; }


RwInt32 RwD3D8DepthFromFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
        return 16;
    default:
        return 0;
    }
}

RwBool RwD3D8SystemOpen(void *params)
{
    gD3D8.window = (HWND)((RwEngineOpenParams *)params)->displayID;
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (d3d == nullptr) return FALSE;
    gD3D8.d3d = d3d;
    d3d->GetDeviceCaps(gD3D8.adapter, D3DDEVTYPE_HAL, &gD3D8.caps);
    ReadAdapterState();
    gD3D8.displayDepth = RwD3D8DepthFromFormat(gD3D8.displayMode.Format);
    gD3D8.modeIndex = 0;
    gD3D8.displayFlags = 0;
    return TRUE;
}

static void FreeModeList(void)
{
    RwFree(gD3D8.modes);
    gD3D8.modes = nullptr;
    gD3D8.modeCount = 0;
}

RwBool RwD3D8SystemClose(void)
{
    // An engine opened to list modes and closed unstarted leaves no list
    // behind: it belonged to this Direct3D object.
    FreeModeList();
    if (gD3D8.d3d) gD3D8.d3d->Release();
    gD3D8.d3d = nullptr;
    return TRUE;
}

RwBool RwD3D8BuildVideoModeList(void)
{
    const RwUInt32 capacity = gD3D8.adapterModeCount + 1;
    auto *list = (RwD3D8VideoModeEntry *)RwRealloc(gD3D8.modes, capacity * sizeof(RwD3D8VideoModeEntry));
    if (list == nullptr) return FALSE;
    gD3D8.modes = list;
    RwInt32 count = 0;
    // The desktop is asked of the adapter each time: the current display mode
    // holds whatever mode was chosen or started in since. It stays as the
    // windowed mode only where windowed rendering works; an adapter that
    // cannot tell its desktop gets no windowed mode.
    D3DDISPLAYMODE desktop{};
    if (FAILED(gD3D8.d3d->GetAdapterDisplayMode(gD3D8.adapter, &desktop))) desktop = D3DDISPLAYMODE{};
    list[0] = RwD3D8VideoModeEntry{desktop.Width, desktop.Height, desktop.RefreshRate, desktop.Format, 0};
    if (RwD3D8DepthFromFormat(desktop.Format) != 0 && (gD3D8.caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED)) count = 1;
    // Full-screen modes are listed once per size and format with the highest
    // refresh rate. Every listed full-screen entry takes part in the
    // comparison, so the list holds no duplicates whatever lands first.
    const RwInt32 firstFullScreen = count;
    for (RwUInt32 i = 0; i < gD3D8.adapterModeCount; ++i) {
        D3DDISPLAYMODE m;
        if (FAILED(gD3D8.d3d->EnumAdapterModes(gD3D8.adapter, i, &m))) continue;
        RwD3D8VideoModeEntry *same = nullptr;
        for (RwInt32 j = firstFullScreen; j < count; ++j)
            if (list[j].width == m.Width && list[j].height == m.Height && list[j].format == m.Format)
                same = &list[j];
        if (same) {
            if (m.RefreshRate > same->refreshRate) same->refreshRate = m.RefreshRate;
            continue;
        }
        list[count++] = RwD3D8VideoModeEntry{m.Width, m.Height, m.RefreshRate, m.Format, rwVIDEOMODEEXCLUSIVE};
    }
    if ((RwUInt32)count < capacity && count > 0) {
        auto *exact = (RwD3D8VideoModeEntry *)RwRealloc(list, (size_t)count * sizeof(RwD3D8VideoModeEntry));
        if (exact) gD3D8.modes = exact;
    }
    gD3D8.modeCount = count;
    return TRUE;
}

RwBool RwD3D8System(RwInt32 request, void *out, void *inOut, RwInt32 in)
{
    switch (request) {
    case rwDEVICESYSTEMOPEN:
        return RwD3D8SystemOpen(inOut);
    case rwDEVICESYSTEMCLOSE:
        return RwD3D8SystemClose();
    case rwDEVICESYSTEMSTART:
        gD3D8.started = RwD3D8SystemStart();
        return gD3D8.started;
    case rwDEVICESYSTEMSTOP:
        FreeModeList();
        gD3D8.started = FALSE;
        return RwD3D8SystemStop();
    case rwDEVICESYSTEMREGISTER:
        return RegisterDevice((RwDevice *)out);
    case rwDEVICESYSTEMGETNUMMODES:
        if (gD3D8.modes == nullptr && !RwD3D8BuildVideoModeList()) return FALSE;
        *(RwInt32 *)out = gD3D8.modeCount;
        return TRUE;
    case rwDEVICESYSTEMGETMODEINFO:
        return ModeInfo((RwVideoMode *)out, in);
    case rwDEVICESYSTEMUSEMODE:
        return UseMode(in);
    case rwDEVICESYSTEMREQUEST8:
        return TRUE;
    case rwDEVICESYSTEMGETMODE:
        *(RwInt32 *)out = gD3D8.modeIndex;
        return TRUE;
    case rwDEVICESYSTEMSTANDARDS:
        return RwD3D8SetStandardFunctions((RwStandardFunctionTable *)out, in);
    case rwDEVICESYSTEMGETNUMSUBSYSTEMS:
        *(RwInt32 *)out = (RwInt32)gD3D8.d3d->GetAdapterCount();
        return TRUE;
    case rwDEVICESYSTEMGETSUBSYSTEMINFO:
        return AdapterInfo((RwSubSystemInfo *)out, in);
    case rwDEVICESYSTEMGETCURRENTSUBSYSTEM:
        *(RwInt32 *)out = (RwInt32)gD3D8.adapter;
        return TRUE;
    case rwDEVICESYSTEMSETSUBSYSTEM:
        return SetAdapter(in);
    default:
        return FALSE;
    }
}

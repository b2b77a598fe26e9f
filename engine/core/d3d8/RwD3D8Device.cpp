// Device start and stop, cache invalidation, loss and reset.
#include <cstring>
#include <initializer_list>

#include "RwD3D8Driver.h"

namespace {

// Starts the device with the best depth format it accepts, and brings it back after loss or a
// change of window size. A reset unbinds and releases what lives in default memory, resets the
// device, then makes those things again from the records kept in gD3D8. Begin-scene calls enter
// here to detect a lost device and reset it when it is ready. The flag below passes from the
// release half to the restore half whether the immediate-mode 3D index buffer existed.
bool gImm3DBeforeReset = false;

struct DepthChoice {
    D3DFORMAT format;
    RwInt32 zDepth;
    RwBool stencil;
};

// The format must be usable as a depth surface in the desktop mode and also pair with the display
// mode's colour format.
RwBool DepthAccepted(D3DFORMAT format, D3DFORMAT desktop)
{
    return SUCCEEDED(gD3D8.d3d->CheckDeviceFormat(gD3D8.adapter, D3DDEVTYPE_HAL, desktop, D3DUSAGE_DEPTHSTENCIL,
                                                  D3DRTYPE_SURFACE, format)) &&
           SUCCEEDED(gD3D8.d3d->CheckDepthStencilMatch(gD3D8.adapter, D3DDEVTYPE_HAL, desktop,
                                                       gD3D8.displayMode.Format, format));
}

// The first accepted candidate, else the fall-back taken without a test.
template <size_t N>
void ChooseDepth(const DepthChoice (&candidates)[N], DepthChoice fallback, D3DFORMAT desktop)
{
    // As the fall-back is not tested, a wrong guess shows up only when the device is created.
    DepthChoice chosen = fallback;
    for (const DepthChoice &c : candidates)
        if (DepthAccepted(c.format, desktop)) {
            chosen = c;
            break;
        }
    gD3D8.present.AutoDepthStencilFormat = chosen.format;
    gD3D8.zDepth = chosen.zDepth;
    gD3D8.stencil = chosen.stencil;
}

// A pure device is asked for only together with hardware vertex processing, and only if the
// adapter reports both.
DWORD BehaviourFlags(void)
{
    if (!(gD3D8.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (!(gD3D8.caps.DevCaps & D3DDEVCAPS_PUREDEVICE)) return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
}

HRESULT CreateDevice(void)
{
    return gD3D8.d3d->CreateDevice(gD3D8.adapter, D3DDEVTYPE_HAL, gD3D8.window, BehaviourFlags(), &gD3D8.present,
                                   &gD3D8.device);
}

// The getters add a reference that is given back at once. The stored pointers are borrowed from
// the device and must be fetched again after each reset.
void TakeDeviceSurfaces(void)
{
    IDirect3DSurface8 *surface = nullptr;
    gD3D8.backBuffer = nullptr;
    gD3D8.depthSurface = nullptr;
    if (SUCCEEDED(gD3D8.device->GetRenderTarget(&surface)) && surface) {
        gD3D8.backBuffer = surface;
        surface->Release();
    }
    surface = nullptr;
    if (SUCCEEDED(gD3D8.device->GetDepthStencilSurface(&surface)) && surface) {
        gD3D8.depthSurface = surface;
        surface->Release();
    }
}

// The pool's buffers go back to the device; records stay (with a null buffer)
// when keepRecords, for the restore to fill again.
void ReleasePoolBuffers(RwBool keepRecords)
{
    RwD3D8VertexBufferRecord *record = gD3D8.pool;
    while (record) {
        // Read before the record may be freed below.
        RwD3D8VertexBufferRecord *next = record->next;
        if (record->buffer) record->buffer->Release();
        record->buffer = nullptr;
        // Clears the borrower's variable so that it does not keep pointing at a released buffer.
        if (record->owner) *record->owner = nullptr;
        if (!keepRecords) RwFree(record);
        record = next;
    }
    if (!keepRecords) gD3D8.pool = nullptr;
}

void FreeTransforms(RwBool keepWorld)
{
    for (RwInt32 i = 0; i < rwD3D8TRANSFORMSLOTS; ++i) {
        if (keepWorld && i == D3DTS_WORLD) continue;
        RwFree(gD3D8.transforms[i]);
        gD3D8.transforms[i] = nullptr;
    }
}

}  // namespace

// Bits 8 and 9 of the x87 control word select the precision, and clearing both means single:
// 0x037F becomes 0x007F. The old word is returned for a later restore; on other processors the
// answer is 0 and the restore ignores it.
RwUInt32 RwD3D8FpuSetSinglePrecision(void)
{
    RwUInt32 saved = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    saved = control;
    control = (unsigned short)(control & ~0x300u);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
    return saved;
}

void RwD3D8FpuRestore(RwUInt32 saved)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned short control = (unsigned short)saved;
    __asm__ volatile("fldcw %0" : : "m"(control));
#else
    (void)saved;
#endif
}

RwBool RwD3D8SystemStart(void)
{
    D3DDISPLAYMODE desktop{};
    gD3D8.d3d->GetAdapterDisplayMode(gD3D8.adapter, &desktop);
    // A reference, so a depth format chosen later by ChooseDepth is also visible through p.
    D3DPRESENT_PARAMETERS &p = gD3D8.present;
    p = D3DPRESENT_PARAMETERS{};
    const RwBool fullScreen = (gD3D8.displayFlags & rwVIDEOMODEEXCLUSIVE) != 0;
    // In a window, zero stands for the client area's size, and the colour format has to follow the
    // desktop.
    p.BackBufferWidth = fullScreen ? gD3D8.displayMode.Width : 0;
    p.BackBufferHeight = fullScreen ? gD3D8.displayMode.Height : 0;
    p.BackBufferFormat = fullScreen ? gD3D8.displayMode.Format : desktop.Format;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The copy effect allows just one back buffer, which agrees with the count above.
    p.SwapEffect = fullScreen ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = gD3D8.window;
    p.Windowed = fullScreen ? FALSE : TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.Flags = 0;
    p.FullScreen_RefreshRateInHz = fullScreen ? gD3D8.displayMode.RefreshRate : 0;
    // A windowed device accepts only the default interval and a refresh rate of 0.
    p.FullScreen_PresentationInterval = fullScreen ? D3DPRESENT_INTERVAL_IMMEDIATE : 0;

    // Formats with stencil come first, so one without is taken only when none of those is
    // accepted.
    static const DepthChoice kFirstSearch[] = {
        {D3DFMT_D24S8, 32, TRUE}, {D3DFMT_D24X4S4, 32, TRUE}, {D3DFMT_D15S1, 16, TRUE},
        {D3DFMT_D32, 32, FALSE},  {D3DFMT_D24X8, 32, FALSE},
    };
    ChooseDepth(kFirstSearch, DepthChoice{D3DFMT_D16, 16, FALSE}, desktop.Format);

    gD3D8.d3d->GetDeviceCaps(gD3D8.adapter, D3DDEVTYPE_HAL, &gD3D8.caps);
    if (FAILED(CreateDevice())) {
        // A depth format of the back buffer's own depth may still work.
        const RwInt32 colourDepth = RwD3D8DepthFromFormat(p.BackBufferFormat);
        // When the depths already agree there is nothing else to try. A 16-bit back buffer with a
        // 32-bit depth format, for example, goes on to a second attempt with 16-bit formats.
        if (colourDepth == gD3D8.zDepth) return FALSE;
        if (colourDepth == 16) {
            static const DepthChoice k16[] = {{D3DFMT_D15S1, 16, TRUE}};
            ChooseDepth(k16, DepthChoice{D3DFMT_D16, 16, FALSE}, desktop.Format);
        } else {
            static const DepthChoice k32[] = {
                {D3DFMT_D24S8, 32, TRUE}, {D3DFMT_D24X4S4, 32, TRUE}, {D3DFMT_D32, 32, FALSE}};
            ChooseDepth(k32, DepthChoice{D3DFMT_D24X8, 32, FALSE}, desktop.Format);
        }
        if (FAILED(CreateDevice())) return FALSE;
    }
    gD3D8.depthFormat = p.AutoDepthStencilFormat;

    RECT client;
    // The camera code compares the client area with this size, so storing it now spares the first
    // update a needless reset.
    if (gD3D8.window && GetClientRect(gD3D8.window, &client)) {
        gD3D8.displayMode.Width = (UINT)client.right;
        gD3D8.displayMode.Height = (UINT)client.bottom;
    }
    TakeDeviceSurfaces();

    FreeTransforms(FALSE);
    RwD3D8InvalidateCaches();
    RwD3D8Imm2DCreateIndexBuffer();
    RwD3D8RenderStateInitialise();

    gD3D8.currentDynamicBuffer = 0;
    RwD3D8DynamicVertexBuffersCreate();
    // Slot 0 is filled in both processing modes, so it is the one that decides.
    if (gD3D8.dynamicBuffers[0] == nullptr) {
        // Without its dynamic buffer the device cannot draw: undo the start
        // (the stop loads the control word saved here, the one in force now).
        gD3D8.savedFpuControl = RwD3D8FpuSetSinglePrecision();
        RwD3D8SystemStop();
        return FALSE;
    }
    // Keeps the control word from before the change, which the stop loads again.
    gD3D8.savedFpuControl = RwD3D8FpuSetSinglePrecision();
    return TRUE;
}

// Objects go before the device that made them. The dynamic buffers are returned first because that
// looks up their records, which the pool release then frees.
RwBool RwD3D8SystemStop(void)
{
    RwD3D8FpuRestore(gD3D8.savedFpuControl);
    FreeTransforms(FALSE);
    RwD3D8RasterListFree();
    RwD3D8DynamicVertexBuffersRelease();
    RwD3D8Imm2DReleaseIndexBuffer();
    ReleasePoolBuffers(FALSE);
    if (gD3D8.device) gD3D8.device->Release();
    gD3D8.device = nullptr;
    gD3D8.backBuffer = nullptr;
    gD3D8.depthSurface = nullptr;
    return TRUE;
}

// Forgets what the device is believed to hold, so that the next setting is not skipped as a
// repeat. It also zeroes the stored lights and material; a caller that needs the lights must save
// them first.
void RwD3D8InvalidateCaches(void)
{
    gD3D8.vertexShader = rwD3D8CACHEINVALID;
    gD3D8.pixelShader = rwD3D8CACHEINVALID;
    gD3D8.streamBuffer = rwD3D8CACHEINVALID;
    gD3D8.indexBuffer = rwD3D8CACHEINVALID;
    gD3D8.baseVertexIndex = rwD3D8CACHEINVALID;
    gD3D8.streamStride = 0;
    gD3D8.worldIsIdentity = FALSE;
    if (gD3D8.transforms[D3DTS_VIEW]) FreeTransforms(TRUE);
    // A reference to the slot, so a newly allocated block is stored in the cache directly.
    D3DMATRIX *&world = gD3D8.transforms[D3DTS_WORLD];
    if (world == nullptr) world = (D3DMATRIX *)RwMalloc(sizeof(D3DMATRIX));
    // Without the block the world transform is simply not cached.
    if (world) {
        std::memset(world, 0, sizeof(D3DMATRIX));
        for (int i = 0; i < 4; ++i) world->m[i][i] = 1.0f;
    }
    gD3D8.lightCount = 0;
    std::memset(gD3D8.lights, 0, sizeof gD3D8.lights);
    std::memset(gD3D8.lightEnabled, 0, sizeof gD3D8.lightEnabled);
    std::memset(&gD3D8.material, 0, sizeof gD3D8.material);
}

// Every resource in default memory has to be released before Reset, or the call fails. With
// withWindowSize the back buffer also takes the window's current client size. The answer is that
// of Reset alone.
RwBool RwD3D8ResetDevice(RwBool withWindowSize)
{
    // The lights survive: the restore sends them again.
    D3DLIGHT8 lights[rwD3D8MAXLIGHTS];
    RwBool enabled[rwD3D8MAXLIGHTS];
    const RwInt32 lightCount = gD3D8.lightCount;
    std::memcpy(lights, gD3D8.lights, sizeof lights);
    std::memcpy(enabled, gD3D8.lightEnabled, sizeof enabled);
    RwD3D8InvalidateCaches();
    gD3D8.lightCount = lightCount;
    std::memcpy(gD3D8.lights, lights, sizeof lights);
    std::memcpy(gD3D8.lightEnabled, enabled, sizeof enabled);

    IDirect3DDevice8 *device = gD3D8.device;
    // A bound texture, stream or index buffer is still referenced by the device, so the bindings
    // are dropped before the releases below.
    for (DWORD stage = 0; stage < 4; ++stage) device->SetTexture(stage, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    RwD3D8Imm2DReleaseIndexBuffer();
    // The immediate-mode 3D buffer belongs to its pipeline: only one that
    // existed comes back, so none is made for a pipeline never built.
    gImm3DBeforeReset = gD3D8.imm3DIndexBuffer != nullptr;
    RwD3D8Imm3DReleaseIndexBuffer();
    // Must run before the pool release, which nulls the buffer pointers used to find these
    // records. Their records become free and are borrowed again in the restore.
    RwD3D8DynamicVertexBuffersRelease();
    // Without hardware transform and lighting the pool lives in system memory.
    if (RwD3D8HardwareTL()) ReleasePoolBuffers(TRUE);
    RwD3D8RasterReleaseVideoMemory();

    RECT client;
    // The size is taken over only while the device is operational; a lost device is reset with the
    // size it had.
    if (withWindowSize && SUCCEEDED(device->TestCooperativeLevel()) && gD3D8.present.Windowed &&
        gD3D8.window && GetClientRect(gD3D8.window, &client)) {
        gD3D8.present.BackBufferWidth = (UINT)client.right;
        gD3D8.present.BackBufferHeight = (UINT)client.bottom;
    }
    const HRESULT hr = device->Reset(&gD3D8.present);
    RwD3D8RestoreAfterReset();
    return SUCCEEDED(hr);
}

RwBool RwD3D8RestoreAfterReset(void)
{
    // Comes first because the raster restore hands the new depth surface to z rasters.
    TakeDeviceSurfaces();
    RwD3D8RasterRestoreVideoMemory();
    if (RwD3D8HardwareTL()) {
        for (RwD3D8VertexBufferRecord *r = gD3D8.pool; r; r = r->next) {
            // A record that still has its buffer needs nothing.
            if (r->buffer) continue;
            if (FAILED(gD3D8.device->CreateVertexBuffer(r->size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, r->fvf,
                                                        D3DPOOL_DEFAULT, &r->buffer)))
                r->buffer = nullptr;
            // The borrower's variable receives the new buffer, or null if it could not be made.
            // The old contents are gone, so they have to be written again.
            if (r->owner) *r->owner = r->buffer;
        }
    }
    RwD3D8RenderStateRestore();
    for (RwInt32 i = 0; i < gD3D8.lightCount; ++i) {
        gD3D8.device->SetLight((DWORD)i, &gD3D8.lights[i]);
        gD3D8.device->LightEnable((DWORD)i, gD3D8.lightEnabled[i]);
    }
    RwD3D8Imm2DCreateIndexBuffer();
    if (gImm3DBeforeReset) RwD3D8Imm3DCreateIndexBuffer();
    gD3D8.currentDynamicBuffer = 0;
    // Runs after the pool is refilled, so the request finds the records these buffers had before
    // instead of adding new ones.
    RwD3D8DynamicVertexBuffersCreate();
    return TRUE;
}

// A device ready for reset is reset here and the scene begun straight away. One that is still lost
// gives FALSE, and the caller tries again at a later update.
RwBool RwD3D8TestAndBeginScene(void)
{
    const HRESULT hr = gD3D8.device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET) {
        if (!RwD3D8ResetDevice(FALSE)) return FALSE;
    } else if (FAILED(hr)) {
        return FALSE;
    }
    return SUCCEEDED(gD3D8.device->BeginScene());
}

const D3DCAPS8 *RwD3D8GetCaps(void) { return &gD3D8.caps; }

// One supported format of the five is enough for TRUE; it does not say which one.
RwBool RwD3D8DeviceSupportsDXTTexture(void)
{
    for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
        if (SUCCEEDED(gD3D8.d3d->CheckDeviceFormat(gD3D8.adapter, D3DDEVTYPE_HAL, gD3D8.displayMode.Format, 0,
                                                   D3DRTYPE_TEXTURE, f)))
            return TRUE;
    return FALSE;
}

// The caller may change device state behind the caches, so they are invalidated before the pointer
// is handed out. This also zeroes the stored lights and material.
IDirect3DDevice8 *RwD3D8GetCurrentD3DDevice(void)
{
    RwD3D8InvalidateCaches();
    return gD3D8.device;
}

// The device adds a reference for the caller, who has to release the surface. Null when the call
// fails.
IDirect3DSurface8 *RwD3D8GetCurrentD3DRenderTarget(void)
{
    IDirect3DSurface8 *target = nullptr;
    gD3D8.device->GetRenderTarget(&target);
    return target;
}

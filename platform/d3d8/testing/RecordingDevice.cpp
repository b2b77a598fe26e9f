/*
 * Wraps the shared device logic of DeviceBase so that tests can see each call and make it fail. An
 * override first takes up an injected loss, then turns its inputs into a log entry, then asks the
 * Recorder for a staged result. With one staged, the entry is logged with its inputs alone and the
 * base never runs; otherwise the base does the work and the entry gains the outcome before it is
 * logged. The method name links the steps: the same string names the log entry and the queue of
 * staged results, so both must match the name a test uses.
 */
#include "RecordingDevice.h"

#include "Recorder.h"

// Each call is logged as its arguments followed (for creations) by the id of
// the object made and, last, the result code.

namespace d3d8 {

RecordingDevice::RecordingDevice(IDirect3D8& owner, const D3D8FakeAdapter& adapter,
                                 const D3DPRESENT_PARAMETERS& params)
    : DeviceBase(owner, adapter.caps, adapter.desktop, params, std::make_shared<DeviceHooks>()) {
    // Runs in the constructor body, once the base is complete, and before the live counter below
    // is replaced.
    setDefaultStates();
    // The lambda needs a local copy of the shared pointer: capturing the member would capture
    // this, which dangles once the device is deleted. With its own share the counter still works
    // for resources that outlive the device.
    std::shared_ptr<DeviceHooks> hooks = hooks_;
    // The Recorder holds one counter, so a newly made device replaces that of the one before it,
    // and liveDefaultPoolResources then answers for the newest device.
    Recorder::instance().setLiveCounter([hooks] { return hooks->liveDefaultPool(); });
}

// Taking the loss also clears it, so one injection marks one device lost once. If several devices
// exist, the first to get a call takes it. The overrides run this before anything else, so the
// base already sees the lost state within the same call.
void RecordingDevice::noticeLoss() {
    if (Recorder::instance().takeLoss()) markLost();
}

// The pattern the other overrides repeat. With no inputs to log, the entry holds just the result
// code when the base ran, and has no arguments at all when a staged result was returned.
HRESULT RecordingDevice::TestCooperativeLevel() {
    noticeLoss();
    D3D8Call call = Recorder::call("TestCooperativeLevel");
    // Asking consumes the result, so this must happen exactly once per call; a second query would
    // use up the failure meant for the next call.
    if (auto staged = Recorder::instance().staged("TestCooperativeLevel")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::TestCooperativeLevel();
    // The cast through uint32_t stops sign extension: failure codes are negative HRESULTs, and
    // D3DERR_DEVICELOST would otherwise be logged as 0xFFFFFFFF88760868 instead of 0x88760868.
    // Tests must compare against the 32-bit form.
    call.args.push_back(uint64_t(uint32_t(hr)));
    // Logged after the base returns, since the result is part of the entry. With calls on several
    // threads the log is therefore in order of completion, not of entry.
    Recorder::instance().log(std::move(call));
    return hr;
}

// The byte count is the one input, so a request of 0 that succeeds is logged as 0, 0: the count,
// then D3D_OK.
HRESULT RecordingDevice::ResourceManagerDiscardBytes(DWORD bytes) {
    noticeLoss();
    D3D8Call call = Recorder::call("ResourceManagerDiscardBytes", bytes);
    if (auto staged = Recorder::instance().staged("ResourceManagerDiscardBytes")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::ResourceManagerDiscardBytes(bytes);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The output pointer is not part of the entry; a null caps shows at most through the result code
// the base gives.
HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* caps) {
    noticeLoss();
    D3D8Call call = Recorder::call("GetDeviceCaps");
    if (auto staged = Recorder::instance().staged("GetDeviceCaps")) {
        Recorder::instance().log(std::move(call));
        // The base has not run, so the caller's structure is left as it was. The same holds for
        // the output parameters of the other overrides when a result is staged.
        return *staged;
    }
    HRESULT hr = DeviceBase::GetDeviceCaps(caps);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Logs no input, like GetDeviceCaps; the mode itself is not recorded, so a test has to check it
// through the structure it passed.
HRESULT RecordingDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
    noticeLoss();
    D3D8Call call = Recorder::call("GetDisplayMode");
    if (auto staged = Recorder::instance().staged("GetDisplayMode")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::GetDisplayMode(mode);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

HRESULT RecordingDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain8** chain) {
    noticeLoss();
    // The window handle is a pointer to something that is not a layer object, so it is logged as 1
    // when set and 0 when null. Null params also give 0, so the log does not tell the two cases
    // apart.
    D3D8Call call = Recorder::call("CreateAdditionalSwapChain", params ? params->hDeviceWindow : nullptr);
    if (auto staged = Recorder::instance().staged("CreateAdditionalSwapChain")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreateAdditionalSwapChain(params, chain);
    // The id goes in before the result code, and just on success: on failure there may be no
    // object behind the pointer to ask. The null test comes first because chain itself is
    // dereferenced.
    if (SUCCEEDED(hr) && chain) call.args.push_back(D3D8RecordingId(*chain));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    noticeLoss();
    // Read before the base runs, so the entry shows what the caller asked for even if the base
    // writes to params. A windowed 640 by 480 reset in X8R8G8B8 that succeeds gives 640, 480, 22,
    // 1, 0. Null params log four zeros, and the base still gets the null pointer.
    D3D8Call call = Recorder::call("Reset", params ? params->BackBufferWidth : 0, params ? params->BackBufferHeight : 0, params ? DWORD(params->BackBufferFormat) : 0u, params ? params->Windowed : 0);
    if (auto staged = Recorder::instance().staged("Reset")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::Reset(params);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// All four inputs are pointers that are not layer objects, so each is logged as 1 or 0. A plain
// Present with four nulls that succeeds gives five zeros, the last being D3D_OK; the rectangles'
// contents are not kept.
HRESULT RecordingDevice::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) {
    noticeLoss();
    D3D8Call call = Recorder::call("Present", source, dest, overrideWindow, dirtyRegion);
    if (auto staged = Recorder::instance().staged("Present")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::Present(source, dest, overrideWindow, dirtyRegion);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

HRESULT RecordingDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
    noticeLoss();
    D3D8Call call = Recorder::call("GetBackBuffer", index, type);
    if (auto staged = Recorder::instance().staged("GetBackBuffer")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::GetBackBuffer(index, type, surface);
    // The id is fixed for the life of an object, so it can be matched with the id logged when the
    // same surface is later passed to SetRenderTarget or CopyRects.
    if (SUCCEEDED(hr) && surface) call.args.push_back(D3D8RecordingId(*surface));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Six inputs come first, so position 6 holds the new texture's id on success but the result code
// on failure. The last argument is the result code in both cases; with a staged result the entry
// ends after the six inputs. The size tells which happened: 8, 7 or 6.
HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
    noticeLoss();
    D3D8Call call = Recorder::call("CreateTexture", width, height, levels, usage, format, pool);
    if (auto staged = Recorder::instance().staged("CreateTexture")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreateTexture(width, height, levels, usage, format, pool, texture);
    // The base has stored the new texture by now, so its id can be read. A test uses it to find
    // the later SetTexture calls that bind this texture.
    if (SUCCEEDED(hr) && texture) call.args.push_back(D3D8RecordingId(*texture));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The usage and pool flags are logged as plain numbers. With four inputs, the id is at position 4
// and the result at position 5 on success.
HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) {
    noticeLoss();
    D3D8Call call = Recorder::call("CreateVertexBuffer", length, usage, fvf, pool);
    if (auto staged = Recorder::instance().staged("CreateVertexBuffer")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreateVertexBuffer(length, usage, fvf, pool, buffer);
    if (SUCCEEDED(hr) && buffer) call.args.push_back(D3D8RecordingId(*buffer));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Laid out like CreateVertexBuffer, but the third argument is the index format, not an FVF code:
// D3DFMT_INDEX16 appears as 101.
HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8** buffer) {
    noticeLoss();
    D3D8Call call = Recorder::call("CreateIndexBuffer", length, usage, format, pool);
    if (auto staged = Recorder::instance().staged("CreateIndexBuffer")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreateIndexBuffer(length, usage, format, pool, buffer);
    if (SUCCEEDED(hr) && buffer) call.args.push_back(D3D8RecordingId(*buffer));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The multisample type is an enum and is logged as its number, so D3DMULTISAMPLE_NONE is 0. The id
// added on success is what SetRenderTarget logs when the surface is passed as its depth buffer.
HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) {
    noticeLoss();
    D3D8Call call = Recorder::call("CreateDepthStencilSurface", width, height, format, multiSample);
    if (auto staged = Recorder::instance().staged("CreateDepthStencilSurface")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreateDepthStencilSurface(width, height, format, multiSample, surface);
    if (SUCCEEDED(hr) && surface) call.args.push_back(D3D8RecordingId(*surface));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Three inputs, then the id and the result: five arguments on success, four when the base fails,
// three when the result was staged.
HRESULT RecordingDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    noticeLoss();
    D3D8Call call = Recorder::call("CreateImageSurface", width, height, format);
    if (auto staged = Recorder::instance().staged("CreateImageSurface")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreateImageSurface(width, height, format, surface);
    if (SUCCEEDED(hr) && surface) call.args.push_back(D3D8RecordingId(*surface));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

HRESULT RecordingDevice::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count, IDirect3DSurface8* dest, const POINT* destPoints) {
    noticeLoss();
    // Surfaces are logged by id, the two arrays just as present or not. A whole-surface copy from
    // id 5 to id 9, with no rectangles or points, gives 5, 0, 0, 9, 0 and then the result; the
    // coordinates of a partial copy are not recorded.
    D3D8Call call = Recorder::call("CopyRects", source, sourceRects, count, dest, destPoints);
    if (auto staged = Recorder::instance().staged("CopyRects")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CopyRects(source, sourceRects, count, dest, destPoints);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Both surfaces are logged by id, with 0 for a null one, so a call that passes no depth surface
// can be told from one that does.
HRESULT RecordingDevice::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depthStencil) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetRenderTarget", target, depthStencil);
    if (auto staged = Recorder::instance().staged("SetRenderTarget")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetRenderTarget(target, depthStencil);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Has no inputs, so a successful entry is the target's id and then the result code.
HRESULT RecordingDevice::GetRenderTarget(IDirect3DSurface8** target) {
    noticeLoss();
    D3D8Call call = Recorder::call("GetRenderTarget");
    if (auto staged = Recorder::instance().staged("GetRenderTarget")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::GetRenderTarget(target);
    // Reading the id takes no reference; whatever reference the base hands out stays with the
    // caller to release.
    if (SUCCEEDED(hr) && target) call.args.push_back(D3D8RecordingId(*target));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Same shape as GetRenderTarget. On failure the id is left out instead of logged as 0, so a lone
// argument is the result code.
HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface8** depthStencil) {
    noticeLoss();
    D3D8Call call = Recorder::call("GetDepthStencilSurface");
    if (auto staged = Recorder::instance().staged("GetDepthStencilSurface")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::GetDepthStencilSurface(depthStencil);
    // Guards on the result as well as the pointer, because after a failure *depthStencil may still
    // hold whatever the caller had there.
    if (SUCCEEDED(hr) && depthStencil) call.args.push_back(D3D8RecordingId(*depthStencil));
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// A staged failure here does not reach the base, so the base has seen no BeginScene; a test that
// goes on to EndScene meets the base in that state.
HRESULT RecordingDevice::BeginScene() {
    noticeLoss();
    D3D8Call call = Recorder::call("BeginScene");
    if (auto staged = Recorder::instance().staged("BeginScene")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::BeginScene();
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// As with BeginScene, a staged result means the base does not see the end of the scene, and a
// scene it had open stays as it was.
HRESULT RecordingDevice::EndScene() {
    noticeLoss();
    D3D8Call call = Recorder::call("EndScene");
    if (auto staged = Recorder::instance().staged("EndScene")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::EndScene();
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

HRESULT RecordingDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
    noticeLoss();
    // The depth is logged as the bit pattern of a float, not as a rounded number: z of 1.0 appears
    // as 0x3F800000 and 0.0 as 0. The rectangles are logged as present or not, with their count in
    // front.
    D3D8Call call = Recorder::call("Clear", count, rects, flags, colour, z, stencil);
    if (auto staged = Recorder::instance().staged("Clear")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::Clear(count, rects, flags, colour, z, stencil);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The matrix shows up as 1 or 0, so the log proves which transform was set but not its values.
// Setting D3DTS_VIEW successfully gives 2, 1, 0.
HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetTransform", state, matrix);
    if (auto staged = Recorder::instance().staged("SetTransform")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetTransform(state, matrix);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT8* viewport) {
    noticeLoss();
    // The fields are copied one by one because a pointer would be logged as just 1 or 0. The depth
    // range is not included, so two viewports that differ in MinZ or MaxZ give the same inputs. A
    // null viewport logs four zeros and is passed on as null.
    D3D8Call call = Recorder::call("SetViewport", viewport ? viewport->X : 0, viewport ? viewport->Y : 0, viewport ? viewport->Width : 0, viewport ? viewport->Height : 0);
    if (auto staged = Recorder::instance().staged("SetViewport")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetViewport(viewport);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Logs whether a material was given, not its colours; two different materials leave the same
// inputs in the log.
HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetMaterial", material);
    if (auto staged = Recorder::instance().staged("SetMaterial")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetMaterial(material);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The light's slot is logged in full, its description as 1 or 0. The index is not checked here;
// the base decides what an out-of-range slot returns.
HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetLight", index, light);
    if (auto staged = Recorder::instance().staged("SetLight")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetLight(index, light);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The flag is logged as the number passed, not reduced to 0 or 1, so a test that compares it must
// expect the caller's exact value.
HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
    noticeLoss();
    D3D8Call call = Recorder::call("LightEnable", index, enable);
    if (auto staged = Recorder::instance().staged("LightEnable")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::LightEnable(index, enable);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// State and value are both plain numbers: turning on D3DRS_ZENABLE gives 7, 1 and the result.
// States whose value is a float in a DWORD are logged as that bit pattern. Setting the same value
// twice leaves two entries, as nothing is filtered here.
HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetRenderState", state, value);
    if (auto staged = Recorder::instance().staged("SetRenderState")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetRenderState(state, value);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The texture is logged by id, and a null that clears the stage as 0. The pointer's type is the
// base texture interface; the id lookup works from the object's dynamic type, so it matches the id
// logged by CreateTexture.
HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetTexture", stage, texture);
    if (auto staged = Recorder::instance().staged("SetTexture")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetTexture(stage, texture);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Stage, state and value are logged in that order; modulating the colour of stage 0 gives 0, 1, 4
// for D3DTSS_COLOROP and D3DTOP_MODULATE, then the result.
HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetTextureStageState", stage, type, value);
    if (auto staged = Recorder::instance().staged("SetTextureStageState")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetTextureStageState(stage, type, value);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The entries are read by the base, not by the log: a palette changed in place and set again gives
// the same inputs as before.
HRESULT RecordingDevice::SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetPaletteEntries", paletteNumber, entries);
    if (auto staged = Recorder::instance().staged("SetPaletteEntries")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetPaletteEntries(paletteNumber, entries);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Logs the palette number alone. Comparing it with the first argument of the SetPaletteEntries
// calls shows which palette data was in use.
HRESULT RecordingDevice::SetCurrentTexturePalette(UINT paletteNumber) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetCurrentTexturePalette", paletteNumber);
    if (auto staged = Recorder::instance().staged("SetCurrentTexturePalette")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetCurrentTexturePalette(paletteNumber);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Counts primitives, not vertices: a quad drawn as two triangles from the list's start gives 4, 0,
// 2 for D3DPT_TRIANGLELIST, then the result. The bound textures and states are not repeated here;
// they have to be read from the entries before it.
HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    noticeLoss();
    D3D8Call call = Recorder::call("DrawPrimitive", type, startVertex, primitiveCount);
    if (auto staged = Recorder::instance().staged("DrawPrimitive")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::DrawPrimitive(type, startVertex, primitiveCount);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The five inputs keep the order of the signature, so the primitive count is at position 4 and the
// start index at position 3. The vertex buffer and base vertex come from the earlier
// SetStreamSource and SetIndices entries.
HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex, UINT primitiveCount) {
    noticeLoss();
    D3D8Call call = Recorder::call("DrawIndexedPrimitive", type, minIndex, vertexCount, startIndex, primitiveCount);
    if (auto staged = Recorder::instance().staged("DrawIndexedPrimitive")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The vertices come from the caller's memory and are logged as present or not. Primitive count and
// stride are the numbers a test can check; the vertex data is gone from the log's view once the
// call returns.
HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    noticeLoss();
    D3D8Call call = Recorder::call("DrawPrimitiveUP", type, primitiveCount, vertices, stride);
    if (auto staged = Recorder::instance().staged("DrawPrimitiveUP")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount, const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    noticeLoss();
    // Eight inputs in signature order: both data pointers become 1 or 0, at positions 4 and 6,
    // with the index format between them. The result code is at position 8, and is absent when the
    // result was staged.
    D3D8Call call = Recorder::call("DrawIndexedPrimitiveUP", type, minIndex, vertexCount, primitiveCount, indices, indexFormat, vertices, stride);
    if (auto staged = Recorder::instance().staged("DrawIndexedPrimitiveUP")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices, indexFormat, vertices, stride);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Declaration and function are logged as present or not, so a null function is visible as 0 at
// position 1. The handle is an output and is left out of the inputs, which puts usage at position
// 2.
HRESULT RecordingDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) {
    noticeLoss();
    D3D8Call call = Recorder::call("CreateVertexShader", declaration, function, usage);
    if (auto staged = Recorder::instance().staged("CreateVertexShader")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreateVertexShader(declaration, function, handle, usage);
    // A shader is known by a number and not by an object, so the handle itself is logged in the
    // place where other creations put an id.
    if (SUCCEEDED(hr) && handle) call.args.push_back(*handle);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Direct3D 8 takes either a shader handle or an FVF code here, and both are logged as the number
// given. A handle can be matched with the one logged by CreateVertexShader.
HRESULT RecordingDevice::SetVertexShader(DWORD handle) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetVertexShader", handle);
    if (auto staged = Recorder::instance().staged("SetVertexShader")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetVertexShader(handle);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// A staged failure leaves the shader in place, because the base is not asked to delete it; the
// handle then still means what it did before.
HRESULT RecordingDevice::DeleteVertexShader(DWORD handle) {
    noticeLoss();
    D3D8Call call = Recorder::call("DeleteVertexShader", handle);
    if (auto staged = Recorder::instance().staged("DeleteVertexShader")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::DeleteVertexShader(handle);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Logs the first register and the count, with the data as 1 or 0. The values are not recorded, so
// updates to the same registers look alike.
HRESULT RecordingDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetVertexShaderConstant", reg, data, count);
    if (auto staged = Recorder::instance().staged("SetVertexShaderConstant")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetVertexShaderConstant(reg, data, count);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// One input, then the handle and the result. On success the handle is at position 1; on failure
// that position holds the result code, so check the size or the last argument first.
HRESULT RecordingDevice::CreatePixelShader(const DWORD* function, DWORD* handle) {
    noticeLoss();
    D3D8Call call = Recorder::call("CreatePixelShader", function);
    if (auto staged = Recorder::instance().staged("CreatePixelShader")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::CreatePixelShader(function, handle);
    // Dereferences the caller's pointer after success, so a null handle leaves the entry without a
    // shader number.
    if (SUCCEEDED(hr) && handle) call.args.push_back(*handle);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The number passed is logged as it is; 0, which selects no pixel shader in Direct3D 8, therefore
// appears as 0.
HRESULT RecordingDevice::SetPixelShader(DWORD handle) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetPixelShader", handle);
    if (auto staged = Recorder::instance().staged("SetPixelShader")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetPixelShader(handle);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Records the handle before the base deletes the shader, so the entry names it whatever the
// outcome.
HRESULT RecordingDevice::DeletePixelShader(DWORD handle) {
    noticeLoss();
    D3D8Call call = Recorder::call("DeletePixelShader", handle);
    if (auto staged = Recorder::instance().staged("DeletePixelShader")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::DeletePixelShader(handle);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// Same layout as SetVertexShaderConstant, but under its own method name, so failures staged for
// one do not affect the other.
HRESULT RecordingDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetPixelShaderConstant", reg, data, count);
    if (auto staged = Recorder::instance().staged("SetPixelShaderConstant")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetPixelShaderConstant(reg, data, count);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The buffer is logged by id, 0 for null, between the stream number and the stride. Binding the
// buffer with id 12 to stream 0 with a stride of 32 gives 0, 12, 32 and the result.
HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetStreamSource", stream, buffer, stride);
    if (auto staged = Recorder::instance().staged("SetStreamSource")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetStreamSource(stream, buffer, stride);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

// The buffer comes first here, unlike SetStreamSource, so its id is at position 0. The base vertex
// index is recorded with it because the draw calls do not carry it.
HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    noticeLoss();
    D3D8Call call = Recorder::call("SetIndices", buffer, baseVertexIndex);
    if (auto staged = Recorder::instance().staged("SetIndices")) {
        Recorder::instance().log(std::move(call));
        return *staged;
    }
    HRESULT hr = DeviceBase::SetIndices(buffer, baseVertexIndex);
    call.args.push_back(uint64_t(uint32_t(hr)));
    Recorder::instance().log(std::move(call));
    return hr;
}

} // namespace d3d8

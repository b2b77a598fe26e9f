/*
 * Answers adapter queries from a list of descriptions given at construction, and builds devices
 * through a factory passed in with it. The adapter number is a plain index into that list, so each
 * method that uses it tests the range first, as operator[] does not. CreateDevice() checks the
 * request against the same lists the queries report from, then leaves the building to the factory.
 */
#include "Direct3D.h"

#include <algorithm>
#include <cstring>

namespace d3d8 {

namespace {
bool listed(const std::vector<D3DFORMAT>& formats, D3DFORMAT f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}
} // namespace

Direct3D::Direct3D(std::vector<D3D8FakeAdapter> adapters, DeviceFactory factory)
    : adapters_(std::move(adapters)), factory_(std::move(factory)) {}

UINT Direct3D::GetAdapterCount() {
    return UINT(adapters_.size());
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/, D3DADAPTER_IDENTIFIER8* identifier) {
    if (adapter >= adapters_.size() || !identifier) return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER8{};
    // strncpy adds no terminator when the source fills the limit. Clearing the structure first and
    // copying at most size - 1 bytes leaves a zero at the end, so a long description is cut short
    // but still terminated.
    std::strncpy(identifier->Driver, "kolvanta3", sizeof identifier->Driver - 1);
    std::strncpy(identifier->Description, adapters_[adapter].description.c_str(),
                 sizeof identifier->Description - 1);
    return D3D_OK;
}

// A count has no room for an error code, so a bad adapter number looks the same as an adapter
// without modes.
UINT Direct3D::GetAdapterModeCount(UINT adapter) {
    return adapter < adapters_.size() ? UINT(adapters_[adapter].modes.size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (adapter >= adapters_.size() || mode >= adapters_[adapter].modes.size() || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = adapters_[adapter].modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    if (adapter >= adapters_.size() || !displayMode) return D3DERR_INVALIDCALL;
    *displayMode = adapters_[adapter].desktop;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE /*type*/, D3DFORMAT /*adapterFormat*/, DWORD usage,
                                    D3DRESOURCETYPE /*resourceType*/, D3DFORMAT checkFormat) {
    if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    const D3D8FakeAdapter& a = adapters_[adapter];
    // Depth is tested first, so a usage with both flags set is looked up in depthFormats. With
    // neither flag, textureFormats decides.
    const std::vector<D3DFORMAT>& formats = (usage & D3DUSAGE_DEPTHSTENCIL)  ? a.depthFormats
                                            : (usage & D3DUSAGE_RENDERTARGET) ? a.renderTargetFormats
                                                                              : a.textureFormats;
    return listed(formats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE /*type*/, D3DFORMAT /*adapterFormat*/,
                                         D3DFORMAT /*renderTargetFormat*/, D3DFORMAT depthStencilFormat) {
    if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    return listed(adapters_[adapter].depthFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE /*type*/, D3DCAPS8* caps) {
    if (adapter >= adapters_.size() || !caps) return D3DERR_INVALIDCALL;
    *caps = adapters_[adapter].caps;
    // Set after the copy, which would otherwise overwrite it with the ordinal stored in the
    // description.
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    if (adapter >= adapters_.size() || !params || !device || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!params->Windowed) {
        // Full screen needs one of the adapter's modes.
        const auto& modes = adapters_[adapter].modes;
        // Size and format must all match one mode exactly; the refresh rate is not compared. A
        // width and height of 0 fail here unless a mode lists them, while a windowed request skips
        // this test.
        bool found = std::any_of(modes.begin(), modes.end(), [params](const D3DDISPLAYMODE& m) {
            return m.Width == params->BackBufferWidth && m.Height == params->BackBufferHeight &&
                   m.Format == params->BackBufferFormat;
        });
        if (!found) return D3DERR_INVALIDCALL;
    } else if (!(adapters_[adapter].caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED)) {
        return D3DERR_NOTAVAILABLE;
    }
    if (params->EnableAutoDepthStencil && !listed(adapters_[adapter].depthFormats, params->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    // params keeps its own hDeviceWindow, even when null, so the chosen window is passed to the
    // factory separately. If both handles are null, the factory gets null.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    return factory_(*this, adapters_[adapter], adapter, window, behaviourFlags, params, device);
}

} // namespace d3d8

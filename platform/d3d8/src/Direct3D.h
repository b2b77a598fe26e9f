/*
 * Declares an IDirect3D8 implementation built from a list of adapter records and a device factory,
 * both held for the life of the object. Its queries and device creation name an adapter by index.
 * The factory receives this object, the chosen adapter's record and index, and the window, flags
 * and parameters for the new device.
 */
#pragma once
// The Direct3D object over a list of adapters; the back end supplies the
// adapters and makes the devices, and may watch the calls by deriving.
#include "Resources.h"
#include "d3d8/D3D8Adapter.h"

#include <functional>
#include <vector>

namespace d3d8 {

class Direct3D : public Counted<IDirect3D8> {
public:
    using DeviceFactory = std::function<HRESULT(Direct3D&, const D3D8FakeAdapter&, UINT adapter, HWND window,
                                                DWORD flags, D3DPRESENT_PARAMETERS*, IDirect3DDevice8**)>;
    Direct3D(std::vector<D3D8FakeAdapter> adapters, DeviceFactory factory);

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    // The device type has no place in the factory's signature, so a decision that depends on it
    // has to be made before the factory runs.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

private:
    // Stored by value, so the caller's own list need not outlive this object.
    std::vector<D3D8FakeAdapter> adapters_;
    DeviceFactory factory_;
};

} // namespace d3d8

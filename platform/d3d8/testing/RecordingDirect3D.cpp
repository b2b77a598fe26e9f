// The recording back end's Direct3D object, and the choice of back end, served
// through the layer's test hooks, which this file installs as the program
// starts.
#include "Direct3D.h"
#include "Recorder.h"
#include "RecordingDevice.h"
#include "TestHooks.h"

#include <atomic>

namespace d3d8 {

namespace {

// Expands to a single expression, so it can stand as the whole body of an if without braces, as
// CreateDevice uses it. The first argument is the method's name, the key by which tests later
// count or fetch the calls.
#define D3D8_RECORD(...) Recorder::instance().log(Recorder::call(__VA_ARGS__))
// Makes the enclosing method return when a failure is staged for that name, so it fits only
// methods that return HRESULT. It follows the logging in each method, which keeps a call failed on
// purpose in the log.
#define D3D8_STAGED(method)                                                                                \
    do {                                                                                                   \
        if (auto staged = Recorder::instance().staged(method)) return *staged;                             \
    } while (0)

// Each call is logged with its arguments and may be failed on purpose before
// the adapters answer it.
class RecordingDirect3D final : public Direct3D {
public:
    // Hands the base class the recorder's adapters and a factory for devices. The factory captures
    // nothing and ignores the adapter index and the behaviour flags; the adapter's description
    // already comes as an argument.
    RecordingDirect3D()
        : Direct3D(Recorder::instance().adapters(),
                   [](Direct3D& d3d, const D3D8FakeAdapter& adapter, UINT, HWND window, DWORD,
                      D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) -> HRESULT {
                       // Works on a copy, so putting the focus window into hDeviceWindow does not
                       // show in the caller's structure. The pointer is read unchecked and must
                       // not be null here.
                       D3DPRESENT_PARAMETERS p = *params;
                       p.hDeviceWindow = window;
                       *device = new RecordingDevice(d3d, adapter, p);
                       return D3D_OK;
                   }) {}

    // The answer is a count, not an HRESULT, so there is no failure to stage; GetAdapterModeCount
    // is the same.
    UINT GetAdapterCount() override {
        D3D8_RECORD("GetAdapterCount");
        return Direct3D::GetAdapterCount();
    }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override {
        D3D8_RECORD("GetAdapterIdentifier", adapter, flags);
        D3D8_STAGED("GetAdapterIdentifier");
        return Direct3D::GetAdapterIdentifier(adapter, flags, identifier);
    }
    UINT GetAdapterModeCount(UINT adapter) override {
        D3D8_RECORD("GetAdapterModeCount", adapter);
        return Direct3D::GetAdapterModeCount(adapter);
    }
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override {
        D3D8_RECORD("EnumAdapterModes", adapter, mode);
        D3D8_STAGED("EnumAdapterModes");
        return Direct3D::EnumAdapterModes(adapter, mode, displayMode);
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
        D3D8_RECORD("GetAdapterDisplayMode", adapter);
        D3D8_STAGED("GetAdapterDisplayMode");
        return Direct3D::GetAdapterDisplayMode(adapter, displayMode);
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        D3D8_RECORD("CheckDeviceFormat", adapter, type, adapterFormat, usage, resourceType, checkFormat);
        D3D8_STAGED("CheckDeviceFormat");
        return Direct3D::CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat);
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override {
        D3D8_RECORD("CheckDepthStencilMatch", adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat);
        D3D8_STAGED("CheckDepthStencilMatch");
        return Direct3D::CheckDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat);
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
        D3D8_RECORD("GetDeviceCaps", adapter, type);
        D3D8_STAGED("GetDeviceCaps");
        return Direct3D::GetDeviceCaps(adapter, type, caps);
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override {
        // The log entry reads fields through params, so it is made only when there is a structure
        // to read. The staged failure and the base class's answer apply either way.
        if (params)
            D3D8_RECORD("CreateDevice", adapter, type, focusWindow, behaviourFlags, params->BackBufferWidth,
                        params->BackBufferHeight, params->BackBufferFormat, params->Windowed,
                        params->AutoDepthStencilFormat, params->SwapEffect);
        D3D8_STAGED("CreateDevice");
        return Direct3D::CreateDevice(adapter, type, focusWindow, behaviourFlags, params, device);
    }
};

#undef D3D8_RECORD
#undef D3D8_STAGED

class Staging final : public TestHooks {
public:
    // The member initialiser of selected runs before this body, so the hook is published only once
    // the choice already holds OpenGL.
    Staging() { gTestHooks = this; }
    // Clears the global pointer as the program ends, so that code running later in the shutdown
    // does not reach a destroyed object.
    ~Staging() { gTestHooks = nullptr; }

    IDirect3D8* CreateStandIn() override {
        return selected == D3D8Backend::Recording ? new RecordingDirect3D : nullptr;
    }

    // Atomic, so one thread may select a back end while another creates a Direct3D object.
    std::atomic<D3D8Backend> selected{D3D8Backend::OpenGL};
};

// Its construction during static initialisation is what installs the hook; nothing else has to be
// called.
Staging gStaging;

} // namespace

} // namespace d3d8

void D3D8SelectBackend(D3D8Backend backend) {
    d3d8::gStaging.selected = backend;
}

D3D8Backend D3D8SelectedBackend() {
    return d3d8::gStaging.selected;
}

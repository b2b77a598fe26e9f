#include "GlDevice.h"
#include "RecordingDevice.h"
#include "d3d8/D3D8Backend.h"

#include <atomic>

namespace {
std::atomic<D3D8Backend> selected{D3D8Backend::OpenGL};
}

void D3D8SelectBackend(D3D8Backend backend) {
    selected = backend;
}

D3D8Backend D3D8SelectedBackend() {
    return selected;
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return selected == D3D8Backend::Recording ? d3d8::createRecordingDirect3D() : d3d8::createGlDirect3D();
}

/*
 * Creates the Direct3D object for a matching SDK version, asking any test hooks before the OpenGL
 * back end.
 */
#include "GlDevice.h"
#include "TestHooks.h"

namespace d3d8 {
constinit TestHooks* gTestHooks = nullptr;
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (d3d8::gTestHooks)
        if (IDirect3D8* standIn = d3d8::gTestHooks->CreateStandIn()) return standIn;
    return d3d8::createGlDirect3D();
}

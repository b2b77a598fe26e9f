#pragma once
// The layer's one seam for tests. The test library (plat_d3d8_testing)
// installs its hooks here as its program starts; the programs install none,
// and Direct3DCreate8 then always makes the OpenGL back end's object.
#include "d3d8/D3D8.h"

namespace d3d8 {

class TestHooks {
public:
    // The Direct3D object of the back end a test selected, or null for the
    // OpenGL one.
    virtual IDirect3D8* CreateStandIn() = 0;

protected:
    ~TestHooks() = default;
};

extern constinit TestHooks* gTestHooks;

} // namespace d3d8

#pragma once
// One adapter as a back end describes it: the OpenGL back end's come from the
// displays, the recording back end's from tests.
#include "d3d8/D3D8.h"

#include <string>
#include <vector>

struct D3D8FakeAdapter {
    std::string description;
    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes;
    D3DCAPS8 caps;
    std::vector<D3DFORMAT> textureFormats;
    std::vector<D3DFORMAT> renderTargetFormats;
    std::vector<D3DFORMAT> depthFormats;
};

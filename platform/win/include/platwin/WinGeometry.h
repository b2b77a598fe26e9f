#pragma once
// Rectangles, points and 3D vectors as the Win32-era callers pass them.
#include "platwin/WinTypes.h"

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT {
    LONG x;
    LONG y;
};

// The DirectX vector, shared by the Direct3D and DirectSound layers.
struct D3DVECTOR {
    float x, y, z;
};

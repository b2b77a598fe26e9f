#pragma once
// Rectangles and points as the Win32-era callers pass them.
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

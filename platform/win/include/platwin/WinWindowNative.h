#pragma once
// For the other platform layers only (never the game): the SDL window behind
// a window handle, as an opaque pointer so this header needs no SDL.
#include "platwin/WinWindow.h"

void* WinWindowNativeHandle(HWND window);
// The handle of a native window made by this layer, or null.
HWND WinWindowFromNative(void* sdlWindow);

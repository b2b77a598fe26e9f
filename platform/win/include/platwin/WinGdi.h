#pragma once
// The few GDI calls the video player makes on the game's window. The window's
// pixels belong to the Direct3D layer's OpenGL back buffer, which the next
// present covers whole, so painting through a device context changes nothing
// on screen: the calls keep their Win32 answers and nothing else.
#include "platwin/WinGeometry.h"
#include "platwin/WinMetrics.h"
#include "platwin/WinWindow.h"

struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;
using HBRUSH = void*;

constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;

// The device context of the window's client area; null without a window.
HDC GetDC(HWND window);
// 1 when the context was the window's and is released, else 0.
int ReleaseDC(HWND window, HDC dc);
// A stock brush (WHITE_BRUSH to BLACK_BRUSH); null for anything else.
HGDIOBJ GetStockObject(int object);
// Non-zero on success: a context, a rectangle and a brush are all needed.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

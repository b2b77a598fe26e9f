#pragma once
// Windows made the Win32 way: a registered class with its procedure, icon and
// cursor, a window created from it (hidden until shown), messages dispatched
// to the procedure, the default procedure, the window style with the frame it
// implies, moving and sizing, waiting for messages and the mouse cursor.
//
// The SDL window's size is always the client area. The frame of a style is a
// fixed border (3 pixels where the style has a border) and caption (19
// pixels), so AdjustWindowRect and SetWindowPos convert between client and
// outer rectangles the same way.
#include "platwin/WinInstance.h"
#include "platwin/WinResources.h"
#include "platwin/WinWindow.h"

// Window styles beyond the ones of WinWindow.h.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr DWORD CS_BYTEALIGNWINDOW = 0x2000;

// The default position of CreateWindowEx.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// GetWindowLong/SetWindowLong indices.
constexpr int GWL_STYLE = -16;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_FRAMECHANGED = 0x0020;

struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
using ATOM = WORD;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

// 0 when the class has no name or no procedure, or the name is taken.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Forgets a class; windows made from it keep their procedure.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);

// A hidden window of the class (WS_VISIBLE shows it at once) whose outer size
// is width x height; an overlapped window (neither pop-up nor child) gets a
// caption and sibling clipping, as on Win32. Null when the class is unknown,
// the display fails or the procedure answers WM_CREATE with -1. Parents, menus
// and extended styles are not kept.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);

// WM_CLOSE destroys the window; every other message gets 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Hands the message to its window's procedure; 0 without one.
LRESULT DispatchMessageA(const MSG* msg);
// Nothing to translate: key messages carry their virtual key already. TRUE for
// key messages.
BOOL TranslateMessage(const MSG* msg);
// Waits until a message is queued (or an SDL event arrives).
BOOL WaitMessage();

LONG GetWindowLongA(HWND window, int index);
// Stores the style; SetWindowPos with SWP_FRAMECHANGED applies it. The old value.
LONG SetWindowLongA(HWND window, int index, LONG value);
// Moves (the outer top-left corner) and sizes (the outer size) the window;
// SWP_FRAMECHANGED makes a pop-up window borderless and any other bordered.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Grows a client rectangle into the outer rectangle of a window of that style.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL UpdateWindow(HWND window);

// Shows or hides the mouse cursor; the display count after the change (shown
// from 0 up).
int ShowCursor(BOOL show);

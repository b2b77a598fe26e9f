#pragma once
// The game's main window and its message pump. A window is an opaque handle;
// the messages are the Win32 ones the game's window procedure understands.
#include "platwin/WinGeometry.h"
#include "platwin/WinTypes.h"

#include <cstdint>

struct HWND__;
using HWND = HWND__*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE word parameter.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// PeekMessage removal flags.
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Window styles.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;

// Window class styles.
constexpr DWORD CS_VREDRAW = 0x0001;
constexpr DWORD CS_HREDRAW = 0x0002;
constexpr DWORD CS_BYTEALIGNCLIENT = 0x1000;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Virtual-key codes of the keys the pump translates.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_PAUSE = 0x13;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_F1 = 0x70;

// Creates a shown window whose client area is width x height. Null on failure.
// The display is the one DISPLAY or WAYLAND_DISPLAY names; SDL's offscreen
// and dummy drivers, which show nothing, serve only when SDL_VIDEODRIVER
// names them.
HWND WinCreateWindow(const char* title, int clientWidth, int clientHeight, DWORD style);
// Why the last window could not be created ("the display :9 cannot be
// reached", or the display layer's own words); empty before any failure.
const char* WinWindowFailure();
// A window with a procedure receives WM_DESTROY first.
BOOL DestroyWindow(HWND window);
// Client rectangle: left and top are 0, right and bottom the client size.
BOOL GetClientRect(HWND window, RECT* rect);
BOOL IsIconic(HWND window);
// Changes the client size, as a user dragging the frame would.
BOOL WinSetClientSize(HWND window, int clientWidth, int clientHeight);
// Takes the next pending message of the window (or of any window when null).
// SDL events become WM_ACTIVATE/WM_SETFOCUS/WM_KILLFOCUS, WM_KEYDOWN/WM_KEYUP,
// WM_SIZE and WM_CLOSE; a request to end the session (the last window closed,
// a termination signal: see WinTermination.h) becomes WM_CLOSE for every
// window of a registered class. The filter range is honoured when it is not 0..0.
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// TRUE while a request to end the session waits as WM_CLOSE messages that no
// PeekMessage has handed out yet; pending events are translated first. Work
// that holds the thread away from its message loop for long asks it, to know
// when to give up.
BOOL WinSessionEndPending();
// Queues a WM_QUIT for the pump.
void PostQuitMessage(int exitCode);
// Queues a message for the window (a thread message when null); any thread may
// post. PeekMessage hands it out in order with the translated SDL events.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shows or hides the window; answers whether it was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);

// A window with no surface: other platform layers keep one where
// Windows has a helper window (the video renderer's). It starts
// hidden, is never drawn, and SendMessage calls its procedure directly.
HWND WinCreateSurfacelessWindow(WNDPROC procedure, void* data);
// The data given at creation, or null.
void* WinGetWindowData(HWND window);
// The window procedure's answer for a surfaceless window or a window of a
// registered class; 0 for windows without a procedure.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Closes the display connection once every window is destroyed: the GL driver's
// worker threads end here rather than at process exit. A later window opens it again.
void WinCloseDisplay();

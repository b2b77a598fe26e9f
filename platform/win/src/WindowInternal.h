#pragma once
// What the window services share inside the layer: the record behind a window
// handle and the creation of the SDL window itself.
#include <SDL.h>

#include "platwin/WinWindow.h"

// A window handle points at one of these; the handle stays an opaque type.
// A surfaceless window has no SDL window, only a procedure, its data and a
// visible flag. A window of a registered class has both an SDL window and the
// class's procedure, and remembers its style for the frame calculations.
struct HWND__ {
    SDL_Window* sdl = nullptr;
    WNDPROC procedure = nullptr;
    void* data = nullptr;
    bool visible = false;
    DWORD style = 0;
};

namespace winwindow {

// An SDL window ready for the Direct3D layer's OpenGL context, with the handle
// record linked to it. Null when the video subsystem or the window fails.
HWND CreateSdlWindow(const char* title, int x, int y, int clientWidth, int clientHeight, Uint32 flags);

// Lists a window of a registered class: an end-of-session request asks it to close.
void TrackClassWindow(HWND window);

// The termination signals counted so far.
unsigned TerminationSignals();

// A box of the program's own has closed: the next pump of the events gives
// the input focus back to `owner` when it is a window of a registered class,
// else to the newest such window, if that window is on the screen. Without a
// window manager nobody else would: the X server hands the closed box's focus
// to the root window, the window under the pointer then has the keys without
// being told (SDL ignores that focus), and the program, told only that it
// lost the focus as the box took it, stays inactive.
void ReturnFocusAfterBox(HWND owner);

}  // namespace winwindow

struct HICON__;
namespace winresources {

// The icon's pixels as a new surface (the caller frees it); null for a null icon.
SDL_Surface* IconSurface(HICON__* icon);

}  // namespace winresources

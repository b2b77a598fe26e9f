#pragma once
// For the other platform layers only (never the game): the SDL window behind
// a window handle, as an opaque pointer so this header needs no SDL.
#include "platwin/WinWindow.h"

void* WinWindowNativeHandle(HWND window);
// The handle of a native window made by this layer, or null.
HWND WinWindowFromNative(void* sdlWindow);

// Layers that keep device state from raw events (the input layer's keyboard
// and mouse) listen to the pump: every SDL event it takes (an SDL_Event*) is
// shown to each listener before it is translated, on the pumping thread, with
// the pump's lock held (a listener must not call back into the pump).
using WinEventListener = void (*)(const void* sdlEvent, void* context);
void WinAddEventListener(WinEventListener listener, void* context);
void WinRemoveEventListener(WinEventListener listener, void* context);
// Moves the pending SDL events into the message queue, as PeekMessage does,
// without taking a message: listeners see what has happened up to now.
void WinPumpEvents();

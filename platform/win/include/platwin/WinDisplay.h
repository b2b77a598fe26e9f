#pragma once
// The colour depth of the display, as the video layer checks frame formats
// against it: the depth of the full-screen mode the Direct3D layer has set, or
// the desktop's while no full-screen mode is set.

// Bits per pixel: 16 or 32 (a 24-bit desktop stores its pixels in 32 bits).
int WinGetDisplayBitsPerPixel();
// Records the depth of the mode now set; 0 returns to the desktop's.
void WinSetDisplayBitsPerPixel(int bitsPerPixel);

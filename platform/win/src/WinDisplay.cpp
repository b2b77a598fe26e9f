/*
 * Answers the colour depth last set, or the desktop's while the stored value is 0.
 */
#include "platwin/WinDisplay.h"

#include <SDL.h>

#include <atomic>

namespace {

std::atomic<int> gModeBits{0};

int desktopBits() {
    SDL_DisplayMode mode;
    // 15-bit formats also take two bytes and count as 16.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 &&
        SDL_BYTESPERPIXEL(mode.format) == 2)
        return 16;
    return 32;
}

} // namespace

int WinGetDisplayBitsPerPixel() {
    int bits = gModeBits.load();
    return bits ? bits : desktopBits();
}

void WinSetDisplayBitsPerPixel(int bitsPerPixel) {
    gModeBits.store(bitsPerPixel);
}

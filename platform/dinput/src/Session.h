#pragma once
// What the layer's objects share while any of them lives: the SDL joystick,
// game-controller and haptic subsystems, and the keyboard and mouse state kept
// from the events the window's pump takes.
#include "platwin/WinTypes.h"

#include <array>
#include <cstdint>

namespace dinput {

constexpr int kMouseButtons = 5;  // left, right, middle, two side buttons

struct InputEvents {
    std::array<BYTE, 256> keys{};  // by key code, 0x80 while down
    int64_t mouseX = 0;  // motion since the session opened
    int64_t mouseY = 0;
    int64_t mouseWheel = 0;  // 120 per notch, away from the user positive
    std::array<BYTE, kMouseButtons> mouseButtons{};
};

// Opens (or joins) the session; false when SDL's joystick subsystem cannot start.
bool OpenSession();
void CloseSession();
bool HapticAvailable();
// A copy of the event state, taken under its lock.
InputEvents SnapshotEvents();
// Takes an event as the pump would (for the pump listener and the tests).
void TakeEvent(const void* sdlEvent);

} // namespace dinput

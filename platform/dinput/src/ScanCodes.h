#pragma once
// SDL scancodes (USB usage positions) to DirectInput key codes.
#include "platwin/WinTypes.h"

#include <vector>

namespace dinput {

// The key code of a scancode; 0 for keys DirectInput has no code for.
BYTE KeyCodeOfScancode(int scancode);
// The first scancode that maps to a key code; 0 when none does.
int ScancodeOfKeyCode(BYTE keyCode);
// Every key code a scancode maps to, ascending: the keys the keyboard reports.
const std::vector<BYTE>& KeyboardKeyCodes();

} // namespace dinput

#pragma once
// Joysticks and game controllers, with force feedback where SDL's haptic
// subsystem drives the device.
#include "Device.h"

namespace dinput {

// Opens SDL joystick `index`; through its game-controller mapping when SDL has
// one, so that every pad reads alike. Null when the device cannot be opened.
IDirectInputDevice7* NewJoystick(int index, bool controller);

// A hat's value in hundredths of a degree clockwise from up, 0xFFFFFFFF centred.
DWORD PovFromDirections(bool up, bool right, bool down, bool left);

} // namespace dinput

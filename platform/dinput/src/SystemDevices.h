#pragma once
// The system keyboard and mouse, read from the events the window's pump takes.
#include "Device.h"

namespace dinput {

IDirectInputDevice7* NewKeyboard();
IDirectInputDevice7* NewMouse();

} // namespace dinput

#pragma once
// An effect object on a device that SDL's haptic subsystem drives.
#include "Device.h"
#include "HapticConvert.h"

namespace dinput {

// The effect keeps its device (and so the haptic device) alive until released.
IDirectInputEffect* NewHapticEffect(Device* device, SDL_Haptic* haptic, EffectParams params);

} // namespace dinput

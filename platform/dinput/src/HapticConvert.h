#pragma once
// DirectInput effect parameters and their SDL haptic form. DirectInput counts
// forces in ten-thousandths of the device's nominal maximum and times in
// microseconds; SDL in 16-bit levels and milliseconds.
#include "dinput/DInputTypes.h"

#include <SDL.h>

#include <vector>

namespace dinput {

struct EffectParams {
    GUID type{};
    DWORD flags = 0;
    DWORD duration = 0;
    DWORD samplePeriod = 0;
    DWORD gain = DI_FFNOMINALMAX;
    DWORD triggerButton = DIEB_NOTRIGGER;
    DWORD triggerRepeatInterval = 0;
    DWORD startDelay = 0;
    std::vector<DWORD> axes;
    std::vector<LONG> direction;
    bool hasEnvelope = false;
    DIENVELOPE envelope{};
    std::vector<BYTE> typeSpecific;
};

// Takes the parts of effect that `which` names (DIEP_*) into params.
HRESULT MergeEffectParams(EffectParams* params, const DIEFFECT* effect, DWORD which);
// SDL's effect kind for a DirectInput effect type; 0 when SDL has none.
Uint16 HapticTypeOf(REFGUID type);
// The SDL effect (trigger button -1 for none); false when the type-specific
// block is too short for the type.
bool ToHapticEffect(const EffectParams& params, int triggerButton, SDL_HapticEffect* out);

} // namespace dinput

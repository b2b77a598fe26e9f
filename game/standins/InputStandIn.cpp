// The player controls before the presentation has them: a clock, and no
// control ever active.
#include <new>

#include "game/calls/Presentation.h"
#include "game/core/TClock.h"

class TInputPC {
public:
    TClock clock;
};

TInputPC* InputCreate() { return new (std::nothrow) TInputPC; }
void InputDestroy(TInputPC* input) { delete input; }
void InputUpdate(TInputPC*) {}
void InputResetControls(TInputPC*) {}
int16_t InputGetControl(const TInputPC*, int) { return 0; }
void InputPauseClock(TInputPC* input) { input->clock.Stop(); }
void InputResumeClock(TInputPC* input) { input->clock.Resume(); }

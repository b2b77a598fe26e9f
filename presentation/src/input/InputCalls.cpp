// The player controls as the game core reaches them.
#include <new>

#include "game/calls/Presentation.h"
#include "presentation/input/TInputPC.h"

// Forwards the game core's calls to a TInputPC that is created and deleted here; InputCreate gives
// null when allocation fails, and the calls other than InputDestroy need a non-null pointer.
TInputPC* InputCreate() { return new (std::nothrow) TInputPC; }
void InputDestroy(TInputPC* input) { delete input; }
void InputUpdate(TInputPC* input) { input->Update(); }
void InputResetControls(TInputPC* input) { input->ResetControls(); }
int16_t InputGetControl(const TInputPC* input, int control) { return input->GetState(control); }
void InputPauseClock(TInputPC* input) { input->frameClock.Stop(); }
void InputResumeClock(TInputPC* input) { input->frameClock.Resume(); }

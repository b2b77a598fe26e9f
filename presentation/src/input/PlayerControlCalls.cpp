// The player controls as the pods read them each frame.
#include "game/calls/Presentation.h"
#include "physics/calls/Presentation.h"

uint32_t PlayerControlsExist() { return gTInput ? 1 : 0; }

// The controls' own read, which gives 0 for an index outside the table.
int16_t PlayerControlValue(int32_t control) { return gTInput ? InputGetControl(gTInput, control) : 0; }

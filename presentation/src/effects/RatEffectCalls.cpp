// The race interface's flag marker, made for the race interface.
#include "presentation/calls/Race.h"
#include "presentation/effects/TSFX_Arrow.h"

TSFX* CreateRatEffect() { return new TSFX_Rat; }

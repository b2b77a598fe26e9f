// The garage track list before the menus keep one: no entry has a name.
#include "script/calls/NetGame.h"

const char* GarageTrackNameAt(int32_t) { return nullptr; }

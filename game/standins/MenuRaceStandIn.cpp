// What a race asks of the menus before they exist: no race-ended byte to
// raise and no player list to keep.
#include "game/calls/Presentation.h"

void InterfaceMenuSetRaceEnded(TInterfaceMenu*) {}
TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu*) { return nullptr; }

// The menu interface's state as the scripts and the race read it; in a file
// of its own so that a test double of the race's menu calls can stand for it.
#include "presentation/interface/TInterfaceMenu.h"
#include "script/calls/Presentation.h"

uint8_t InterfaceMenuGetState(const TInterfaceMenu* menu) { return menu ? menu->state : 0; }

// The race's result before the menus keep it: nothing recorded.
#include "script/calls/Presentation.h"

void InterfaceMenuSetRaceResult(TInterfaceMenu*, int32_t) {}
void InterfaceMenuSaveRaceStats(TInterfaceMenu*) {}

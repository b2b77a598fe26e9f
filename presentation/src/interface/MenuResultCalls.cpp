// The menu interface as WinRace and LooseRace reach it: the result of the
// race and its pods' statistics, kept for the result pages.
#include "presentation/interface/TInterfaceMenu.h"
#include "script/calls/Presentation.h"

void InterfaceMenuSetRaceResult(TInterfaceMenu* menu, int32_t won)
{
    menu->wonPreviousRace = menu->wonLastRace;
    menu->wonLastRace = won;
}

void InterfaceMenuSaveRaceStats(TInterfaceMenu* menu) { menu->SaveRaceStats(); }

// What a race asks of the menus before they exist: no race-ended byte to
// raise, no player list to keep, no sound manager to bring back, no video
// mode to change and no state to keep.
#include "game/calls/Presentation.h"
#include "script/calls/Presentation.h"

void InterfaceMenuSetRaceEnded(TInterfaceMenu*) {}
TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu*) { return nullptr; }
int InterfaceMenuTakeSoundRequest(TInterfaceMenu*) { return 0; }
int InterfaceMenuTakeModeChange(TInterfaceMenu*, int*, int*, int*) { return 0; }
void InterfaceMenuResetRaceFields(TInterfaceMenu*) {}
namespace {
uint8_t gStandInMenuState = 0;
}
void InterfaceMenuSetState(TInterfaceMenu*, uint8_t state) { gStandInMenuState = state; }
uint8_t InterfaceMenuGetState(const TInterfaceMenu* menu) { return menu ? gStandInMenuState : 0; }

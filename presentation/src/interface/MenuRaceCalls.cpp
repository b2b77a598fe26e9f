// The menu interface as a race's start and end reach it.
#include "game/calls/Presentation.h"
#include "presentation/interface/TInterfaceMenu.h"

// Gives a race's start and end access to the menu's state, its player definitions and two pending
// requests held in globals.
void InterfaceMenuSetRaceEnded(TInterfaceMenu* menu) { menu->state = 1; }
void InterfaceMenuSetState(TInterfaceMenu* menu, uint8_t state) { menu->state = state; }
TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu* menu) { return &menu->playerDefs; }

int InterfaceMenuTakeSoundRequest(TInterfaceMenu*)
{
    // The request is cleared as it is read, so it is reported to one caller only.
    const int requested = gRecreateSoundManager;
    gRecreateSoundManager = 0;
    return requested;
}

int InterfaceMenuTakeModeChange(TInterfaceMenu*, int* width, int* height, int* depth)
{
    // Returns 1 once per request; a null output pointer skips that value.
    if (!gRestoreVideoMode) return 0;
    gRestoreVideoMode = 0;
    if (width) *width = gSavedVideoMode.width;
    if (height) *height = gSavedVideoMode.height;
    if (depth) *depth = gSavedVideoMode.depth;
    return 1;
}

// Only the counts are reset, which is enough for lookups that stop at the count to find no rows.
void InterfaceMenuResetRaceFields(TInterfaceMenu* menu) { menu->statsCount = menu->rankCount = 0; }

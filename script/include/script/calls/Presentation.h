#pragma once
// What the script side calls of the menu interface, the race interface and the
// game camera. Defined by the presentation library; until it has them, by the
// stand-in library (game/standins) or a test double.
#include "RwTypes.h"

class TEntityManager;
class TInterfaceMenu;
class TInterfaceGame;

// The menu interface; none before it is created.
extern TInterfaceMenu* gTInterfaceMenu;
// The race interface; none outside races.
extern TInterfaceGame* gTInterfaceGame;

// The menu page's and the popup's entity managers; either may be none.
TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu* menu);
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu* menu);
// Clear while the popup's entities are being started or updated.
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu* menu);
// The menu interface's state: 3 (kMenuStateRace) from the race start to the
// race's end; the pod creators then act on the race, else on the menus'
// player definitions (InterfaceMenuGetPlayerDefs, game/calls/Presentation.h).
constexpr uint8_t kMenuStateRace = 3;
uint8_t InterfaceMenuGetState(const TInterfaceMenu* menu);

// The race interface's wrong-way-allowed and wrong-way display flags (1 or 0).
void InterfaceGameSetWrongWayAllowed(TInterfaceGame* game, int32_t flag);
void InterfaceGameSetWrongWayDisplay(TInterfaceGame* game, int32_t flag);

// The race camera's current position; false when there is no race camera.
bool RaceCameraGetPosition(RwVector3* position);

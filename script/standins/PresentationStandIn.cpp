// The menu interface, race interface and camera as the script side sees them
// before they exist: none of them.
#include "script/calls/Presentation.h"

TInterfaceMenu* gTInterfaceMenu = nullptr;
TInterfaceGame* gTInterfaceGame = nullptr;

TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu*) { return nullptr; }
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu*) { return nullptr; }
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu*) { return 1; }
void InterfaceGameSetWrongWayAllowed(TInterfaceGame*, int32_t) {}
void InterfaceGameSetWrongWayDisplay(TInterfaceGame*, int32_t) {}
bool RaceCameraGetPosition(RwVector3*) { return false; }

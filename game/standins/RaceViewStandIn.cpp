// What the race interface reads before the pods, the menu interface's object
// manager and the network play give it: no pod values, no interface objects,
// no network game and no flag marker.
#include "presentation/calls/Race.h"

bool PodGetRaceView(const TEntity*, TPodRaceView*) { return false; }
void InterfaceMenuLoadInterfaceObj(TInterfaceMenu*, const char*) {}
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu*) {}
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu*, const char*) { return nullptr; }
void NetGetRaceView(TNetRaceView* view) { *view = TNetRaceView{}; }
const char* NetGetPlayerName(int32_t) { return nullptr; }
int32_t NetGetPlayerTeam(int32_t) { return 0; }
TSFX* CreateRatEffect() { return nullptr; }

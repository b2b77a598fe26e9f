// The network game as the race interface reads it, before the network play
// gives it: no network game, and no players.
#include "presentation/calls/Race.h"

void NetGetRaceView(TNetRaceView* view) { *view = TNetRaceView{}; }
const char* NetGetPlayerName(int32_t) { return nullptr; }
int32_t NetGetPlayerTeam(int32_t) { return 0; }

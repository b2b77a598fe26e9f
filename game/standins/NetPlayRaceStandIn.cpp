// What the race asks of network play before it exists: no network game, so
// nothing is queued or sent.
#include "game/calls/NetPlay.h"

void NetworkAddEvent(const TNetGameEvent*) {}
int32_t NetworkGetLocalStation() { return 0; }
int32_t NetworkGetGameKind() { return 0; }
int NetworkBonusesAllowed() { return 0; }
void NetworkClearPendingEntries() {}
void NetworkEndGame() {}
void NetworkSendRaceResults() {}

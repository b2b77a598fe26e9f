// The readiness, ranking and flag calls of the network menus before the
// network race has them: nobody is ready, nothing is ranked, no flag is held.
#include "script/calls/NetGame.h"

int NetworkPlayersReady() { return 0; }
void NetworkClientReadyToPlay() {}
int NetworkGetPlayerAt(int32_t, TNetPlayerEntry*) { return 0; }
void NetworkComputeRaceRanking() {}
void NetworkComputeTotalRanking() {}
int NetworkGetResultAt(int32_t, TNetResultEntry*) { return 0; }
void NetworkTakeFlag() {}
int NetworkHasFlag() { return 0; }

// The race control before network play has it: no station to tell.
#include "game/calls/NetPlay.h"

void NetworkSendRaceStopped() {}
int32_t NetworkGetStoppedStations() { return 0; }
void NetworkResetStoppedStations() {}
void NetworkSetLocalResult(int32_t) {}

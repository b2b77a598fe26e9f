// What the race start, the pods and the missiles ask of network play before
// it exists: one station and no network game, so nothing waits, is sent or is
// held.
#include "game/calls/NetPlay.h"

int32_t NetworkGetNbStations() { return 1; }
void NetworkReadyToPlay(int) {}
void NetworkSetStationRecordReady(int32_t) {}
void NetworkResetStart() {}
void NetworkRequestSkipPresent() {}
int32_t NetworkGetGameFamily() { return 0; }
int32_t NetworkGetLocalPlayer() { return 1; }
int NetworkIsLocalRaceOver() { return 0; }
void NetworkMarkLocalPlayerDead() {}
int NetworkReleaseHeldFlag() { return 0; }
void NetworkBroadcastUserMessage(uint32_t, const void*) {}
void NetworkSendUserMessage(int32_t, uint32_t, const void*) {}
int32_t NetworkGetPlayerStation(int32_t) { return 0; }
uint64_t NetworkClusterTimeMs() { return 0; }
int NetworkFlagHeldWord() { return 0; }

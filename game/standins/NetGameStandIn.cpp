// The network-game script functions before network play exists: no network
// game is ever initialised, so the listing finds nothing, no controller
// exists and nothing is sent.
#include "script/calls/NetGame.h"

void NetworkInit() {}
void NetworkTerminate() {}
void NetworkTerminateGame() {}
void NetworkLeaveGame() {}
void NetworkSetLocalPlayerName(const char*) {}
const char* NetworkGetLocalPlayerName() { return ""; }
int32_t NetworkGetLocalTeam() { return 0; }
void NetworkSetLocalTeam(int32_t) {}
void NetworkUpdateLocalPlayer() {}
int NetworkIsGameMaster() { return 1; }
int NetworkMasterReadyToRegister() { return 1; }
int32_t NetworkGetNbConnectedPlayers() { return 0; }
int NetworkHasController() { return 0; }
int32_t NetworkGetControllerState() { return 255; }
uint32_t NetworkGetUpdateNeeded() { return 0; }
void NetworkSetUpdateNeeded(uint32_t) {}
uint32_t NetworkGetMustLeave() { return 1; }
void NetworkEnumerateGames(int32_t, int32_t) {}
int32_t NetworkGetNbGames() { return 0; }
const uint8_t* NetworkGetGameInfos(int32_t) { return nullptr; }
int NetworkJoinGame(int32_t, const char*, const char*) { return 0; }
int NetworkCreateGame(const uint8_t*, const char*) { return 0; }
int32_t NetworkGetCurrentRace() { return 0; }
int32_t NetworkGetRaceTrack(int32_t) { return 0; }
int32_t NetworkGetStationTeam(int32_t) { return 0; }

#pragma once
// What the network-game script functions call of network play (the network
// manager and its game controller define these; the script tests give them a
// double). The game records cross the network raw: the script side
// reads and writes them (script/functions/NetGameRecord.h).
#include <cstdint>

// TNetworkManager::init and terminate, terminateGame and leaveGame.
void NetworkInit();
void NetworkTerminate();
void NetworkTerminateGame();
void NetworkLeaveGame();
// The local player's name (also the sender of chat lines) and team.
void NetworkSetLocalPlayerName(const char* name);
const char* NetworkGetLocalPlayerName();
int32_t NetworkGetLocalTeam();
void NetworkSetLocalTeam(int32_t team);
// TNetworkManager::updateLocalPlayer.
void NetworkUpdateLocalPlayer();
// isGameMaster, masterReadyToRegister, playersReady, clientReadyToPlay.
int NetworkIsGameMaster();
int NetworkMasterReadyToRegister();
int NetworkPlayersReady();
void NetworkClientReadyToPlay();
// TNetworkManager::getNbConnectedPlayers.
int32_t NetworkGetNbConnectedPlayers();

// The network game controller exists from init to terminate. Its state byte,
// update-needed flag and emergency-quit flag.
int NetworkHasController();
int32_t NetworkGetControllerState();
uint32_t NetworkGetUpdateNeeded();
void NetworkSetUpdateNeeded(uint32_t needed);
uint32_t NetworkGetMustLeave();

// TNetworkManager::enumerateGames (kind 1: local network) and the game list:
// its count and the raw 84-byte record at an index (null outside the list or
// before init).
void NetworkEnumerateGames(int32_t kind, int32_t wait);
int32_t NetworkGetNbGames();
const uint8_t* NetworkGetGameInfos(int32_t index);
// TNetworkManager::joinGame and createGame (the record is 84 bytes).
int NetworkJoinGame(int32_t index, const char* playerName, const char* password);
int NetworkCreateGame(const uint8_t* record, const char* password);

// A player of the session and a rank of the last ranking, as getPlayerAt and
// getResultAt fill them (times in milliseconds).
constexpr int kNetPlayerNameBytes = 32;
struct TNetPlayerEntry {
    char name[kNetPlayerNameBytes];
    int32_t state;
    int32_t team;
};
struct TNetResultEntry {
    char playerName[kNetPlayerNameBytes];
    uint32_t raceTime;
    uint32_t raceFlagTime;
    uint32_t raceFrags;
    uint32_t totalTime;
    uint32_t totalFlagTime;
    uint32_t totalFrags;
    int32_t team;
    // The player did not finish the race (it has no race time); its total
    // does not count the race yet (the race's other results are to come).
    int32_t unfinished;
    int32_t totalPending;
};
int NetworkGetPlayerAt(int32_t index, TNetPlayerEntry* player);
void NetworkComputeRaceRanking();
void NetworkComputeTotalRanking();
int NetworkGetResultAt(int32_t index, TNetResultEntry* result);

// The race list of five track indexes and the current race index (0 to 4).
int32_t NetworkGetCurrentRace();
int32_t NetworkGetRaceTrack(int32_t race);
// The team of player 1 to 8 in the station table.
int32_t NetworkGetStationTeam(int32_t player);
// The flag taken by the local player: the flag-holder flag set with the local
// player as holder, a running flag-on-the-ground period closed.
void NetworkTakeFlag();
int NetworkHasFlag();
// Network event type of the flag taken.
constexpr uint8_t kNetEventFlagTaken = 6;

// The input's chat line entry (text, 1 for a local line); null until the
// devices are initialised.
extern void (*gChatLineHook)(const char* text, int32_t local);
// The name of the garage track list's entry at a track index, or null (the
// menus' garage lists define it).
const char* GarageTrackNameAt(int32_t index);

#pragma once
// What the game core calls of network play. Network play defines these.
#include <cstdint>

// TNetworkManager::isInitialized: 1 while a network game is initialised.
uint32_t NetworkIsInitialized();
// Ends network play when the program ends (TNetworkManager::terminate while
// initialised), so that the kit's threads are gone before the game's objects
// and the program's statics they use.
void NetworkShutdown();
// TNetworkManager::gameInit: the network race start.
void NetworkGameInit();
// The bytes of the datagrams the networking kit has handed to its sockets,
// counted a whole second at a time; 0 while the kit is not running.
uint64_t NetworkSocketBytesSent();
// TNetworkManager::processEvents: the per-frame network events.
void NetworkProcessEvents();
// The request to skip the next frame presentation, and its clearing.
int NetworkGetSkipPresent();
void NetworkClearSkipPresent();

// A game event for the network processing: 24 bytes, the local player number
// (written by the network manager), the event type and, at offsets 8 to 20,
// words 1 to 4 (words[0] to words[3]; 1-2 and 3-4 often a 64-bit key, low
// word first).
struct TNetGameEvent {
    uint8_t player;
    uint8_t type;
    uint8_t pad[6];
    int32_t words[4];
};
static_assert(sizeof(TNetGameEvent) == 24, "a network game event is 24 bytes");
// Network event types the game core queues.
constexpr uint8_t kNetEventBonusTaken = 3;

// TNetworkManager::addEvent: queued unless the 256-entry ring is full.
void NetworkAddEvent(const TNetGameEvent* event);
// The local station number.
int32_t NetworkGetLocalStation();
// The running game's kind: 1 solo, 2 team, 3 flag, 4 fox; 0 without a game.
int32_t NetworkGetGameKind();
// Whether this station creates the bonuses of an object list (the game's bonus option).
int NetworkBonusesAllowed();
// Empties the count of the table of pending entries.
void NetworkClearPendingEntries();
// endGame: ends a network race.
void NetworkEndGame();
// TNetworkManager::sendRaceResults.
void NetworkSendRaceResults();

// ======== what the race start, the pods and the missiles ask of network play;
// outside a network game each answers as for a single station.
// Network event types the pods queue (besides the bonus taken).
constexpr uint8_t kNetEventDeath = 0;
constexpr uint8_t kNetEventModuleChange = 1;
constexpr uint8_t kNetEventModuleActivation = 2;
constexpr uint8_t kNetEventBonusUse = 4;
constexpr uint8_t kNetEventModuleAction = 5;

// TNetworkManager::getNbStations: 1 without a network game.
int32_t NetworkGetNbStations();
// TNetworkManager::readyToPlay: reports this station ready (1) or started (0)
// and waits for the others.
void NetworkReadyToPlay(int flag);
// Sets the first field of station record i (0-based) of the player table.
void NetworkSetStationRecordReady(int32_t index);
// The network start field the race start resets.
void NetworkResetStart();
// Asks the frame render to skip its next presentation.
void NetworkRequestSkipPresent();
// The network game's family: 1 arcade, 2 career; 0 without a game.
int32_t NetworkGetGameFamily();
// The local player number (1 to 8).
int32_t NetworkGetLocalPlayer();
// The word WinRace and LooseRace set: the local player's race is over.
int NetworkIsLocalRaceOver();
// Marks the local player dead in the player table.
void NetworkMarkLocalPlayerDead();
// The local player's pod is back in the race (it was resurrected): no longer
// out in the player table.
void NetworkMarkLocalPlayerBack();
// While this station holds the flag: clears the held word and its companion,
// notes once how long it was held, and answers 1; else 0.
int NetworkReleaseHeldFlag();
// ApplicationCtrlInterface::BroadcastUserMessage and SendUserMessage.
void NetworkBroadcastUserMessage(uint32_t size, const void* data);
void NetworkSendUserMessage(int32_t station, uint32_t size, const void* data);
// TNetGameController::getPlayerStation: the station of player 1 to 8.
int32_t NetworkGetPlayerStation(int32_t player);
// ClusterClock::GetTime: the session's synchronised time in milliseconds.
uint64_t NetworkClusterTimeMs();
// The network manager's flag-held word (set while this station's side holds the flag).
int NetworkFlagHeldWord();
// The pod a player of the network game sent: its model, script, three module
// names and start position.
struct TNetPodDesign {
    char model[64];
    char script[64];
    char modules[3][64];
    int32_t startPosition;
};
// TNetworkManager::getPlayerDesign: 0 without a network game or such a player.
int NetworkGetPlayerDesign(int32_t player, TNetPodDesign* design);
// TNetworkManager::sendPodDesign of the local pod, then
// TNetGameController::notifyUpdate.
void NetworkSendPodDesign(const char* model, const char* script, const char* attack, const char* defence,
                          const char* speed);

// ---- what the race-control script functions ask of network play.
// TNetworkManager::sendRaceStopped; the controller's count of stations that
// stopped, and its reset; the local station's race result (1 won, 0 lost).
void NetworkSendRaceStopped();
int32_t NetworkGetStoppedStations();
void NetworkResetStoppedStations();
void NetworkSetLocalResult(int32_t won);

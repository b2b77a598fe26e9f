#pragma once
// What the game core calls of network play. Defined by network play; until it
// lands the stand-in library answers as when no network game is initialised.
#include <cstdint>

// TNetworkManager::isInitialized: 1 while a network game is initialised.
uint32_t NetworkIsInitialized();
// TNetworkManager::gameInit: the network race start.
void NetworkGameInit();
// TNetworkManager::processEvents: the per-frame network events.
void NetworkProcessEvents();
// The request to skip the next frame presentation, and its clearing.
int NetworkGetSkipPresent();
void NetworkClearSkipPresent();

// A game event for the network processing: 24 bytes, the local player number
// (written by the network manager), the event type and five 32-bit words.
struct TNetGameEvent {
    uint8_t player;
    uint8_t type;
    uint8_t pad[2];
    int32_t words[5];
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

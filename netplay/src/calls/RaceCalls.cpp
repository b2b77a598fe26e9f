// What the race, the bonuses and the track ask of network play.
#include "game/calls/NetPlay.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

void NetworkAddEvent(const TNetGameEvent* event)
{
    netplay::NetGameEvent e{0, event->type, {}};
    for (int w = 0; w < 4; ++w) e.words[w] = uint32_t(event->words[w]);
    TNetworkManager::addEvent(&e);
}

// The game numbers the stations of a race by their players.
int32_t NetworkGetLocalStation() { return int32_t(TNetworkManager::localPlayerNumber.load()); }
int32_t NetworkGetGameKind() { return int32_t(TNetworkManager::gameType); }

int NetworkBonusesAllowed()
{
    std::lock_guard lock(netplay::NetLock());
    return netplay::gCurrentGameRecord && netplay::gCurrentGameRecord->bonus != 0;
}

void NetworkClearPendingEntries() { TNetworkManager::race.buffers.ClearPending(); }
void NetworkEndGame() { netplay::endGame(); }
void NetworkSendRaceResults() { TNetworkManager::sendRaceResults(); }

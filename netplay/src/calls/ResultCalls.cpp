// What the network menus' script functions ask of the race start, the flag
// and the results.
#include <cstring>

#include "netplay/TNetworkManager.h"
#include "script/calls/NetGame.h"

using netplay::TNetworkManager;

// Hands the menus' calls on to the network manager and copies results and players into the
// script's own structures. The two look-ups by index first have the manager fill
// race.currentResult or race.currentPlayer and then copy from there, so each relies on shared
// state that the next look-up can replace.
int NetworkPlayersReady() { return netplay::playersReady(); }
void NetworkClientReadyToPlay() { netplay::clientReadyToPlay(); }
void NetworkComputeRaceRanking() { TNetworkManager::computeRaceRanking(); }
void NetworkComputeTotalRanking() { TNetworkManager::computeTotalRanking(); }

int NetworkGetResultAt(int32_t index, TNetResultEntry* result)
{
    // An index without a result returns here, before anything is written to *result.
    if (!TNetworkManager::getResultAt(index)) return 0;
    const auto& r = TNetworkManager::race.currentResult;
    // The copy below takes its length from the source, so a size that differs would write past
    // playerName or leave part of it unset.
    static_assert(sizeof result->playerName == sizeof r.name);
    std::memcpy(result->playerName, r.name, sizeof r.name);
    result->raceTime = r.podTime;
    result->raceFlagTime = r.netTime;
    result->raceFrags = r.frags;
    result->totalTime = r.totalPodTime;
    result->totalFlagTime = r.totalNetTime;
    result->totalFrags = r.totalFrags;
    result->team = r.team;
    result->unfinished = !r.finished;
    result->totalPending = r.totalPending;
    return 1;
}

int NetworkGetPlayerAt(int32_t index, TNetPlayerEntry* player)
{
    if (!TNetworkManager::getPlayerAt(index)) return 0;
    const auto& p = TNetworkManager::race.currentPlayer;
    std::memcpy(player->name, p.name, sizeof player->name);
    player->state = p.state;
    player->team = p.team;
    return 1;
}

// setNetFlag: the local player takes the flag (the script queues the event).
void NetworkTakeFlag()
{
    netplay::TNetRaceState& race = TNetworkManager::race;
    race.localHasFlag = 1;
    race.flagHolder = TNetworkManager::localPlayerNumber.load();
    // Counterpart of the Stop in NetworkReleaseHeldFlag and NetworkPauseFlagClock.
    race.raceClock.Resume();
}

int NetworkHasFlag() { return TNetworkManager::race.localHasFlag != 0; }

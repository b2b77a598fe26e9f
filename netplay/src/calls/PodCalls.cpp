// What the race start, the pods and the missiles ask of network play.
#include "DC/ClusterClock.h"
#include "game/calls/NetPlay.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

namespace {

netplay::TNetRaceState& Race() { return TNetworkManager::race; }

// The local player's record, wherever a leave has moved it.
void MarkLocalPlayerOut(int32_t out)
{
    std::lock_guard lock(netplay::NetLock());
    if (const int record = netplay::PlayerRecord(TNetworkManager::localPlayerNumber); record >= 0)
        netplay::gStationTable.players[record].out = out;
}

}  // namespace

int32_t NetworkGetNbStations() { return int32_t(TNetworkManager::getNbStations() & 0xFF); }
void NetworkReadyToPlay(int flag) { TNetworkManager::readyToPlay(flag); }

// Once every station answered the readiness wait, the race counts each as
// ready to play.
void NetworkSetStationRecordReady(int32_t index)
{
    if (index < 0 || index >= netplay::kMaxPlayers) return;
    std::lock_guard lock(netplay::NetLock());
    netplay::gStationTable.players[index].state = netplay::kPlayerReadyToPlay;
}

// A track starts: its race is not won yet.
void NetworkResetStart() { Race().won = 0; }
void NetworkRequestSkipPresent() { Race().trackStarting = 1; }
int32_t NetworkGetGameFamily() { return int32_t(TNetworkManager::raceKind); }
int32_t NetworkGetLocalPlayer() { return int32_t(TNetworkManager::localPlayerNumber.load()); }
int NetworkIsLocalRaceOver() { return Race().won != 0; }

void NetworkMarkLocalPlayerDead() { MarkLocalPlayerOut(1); }
void NetworkMarkLocalPlayerBack() { MarkLocalPlayerOut(0); }

// The local pod died holding the flag: it lies on the ground, and the flag
// time stops.
int NetworkReleaseHeldFlag()
{
    netplay::TNetRaceState& race = Race();
    if (!race.localHasFlag) return 0;
    race.localHasFlag = 0;
    race.flagHolder = 0;
    race.raceClock.Stop();
    return 1;
}

void NetworkBroadcastUserMessage(uint32_t size, const void* data)
{
    if (netplay::TNetGameController* c = TNetworkManager::controller) c->BroadcastUserMessage(size, data);
}

void NetworkSendUserMessage(int32_t station, uint32_t size, const void* data)
{
    if (netplay::TNetGameController* c = TNetworkManager::controller) c->SendUserMessage(uint32_t(station), size, data);
}

int32_t NetworkGetPlayerStation(int32_t player)
{
    netplay::TNetGameController* c = TNetworkManager::controller;
    return c ? int32_t(c->getPlayerStation(uint32_t(player))) : 0;
}

uint64_t NetworkClusterTimeMs()
{
    return netkit::ClusterClock::GetInstance() ? netkit::ClusterClock::GetClusterTime().GetValue() : 0;
}

int NetworkFlagHeldWord() { return Race().localHasFlag != 0; }

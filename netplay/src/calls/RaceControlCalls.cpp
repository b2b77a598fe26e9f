// What the race-control script functions ask of network play.
#include "game/calls/NetPlay.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

void NetworkSendRaceStopped() { TNetworkManager::sendRaceStopped(); }

int32_t NetworkGetStoppedStations()
{
    netplay::TNetGameController* c = TNetworkManager::controller;
    return c ? int32_t(c->stoppedStations()) : 0;
}

void NetworkResetStoppedStations()
{
    if (netplay::TNetGameController* c = TNetworkManager::controller) c->resetRaceStops();
}

// WinRace and LooseRace.
void NetworkSetLocalResult(int32_t won) { TNetworkManager::race.won = won ? 1 : 0; }

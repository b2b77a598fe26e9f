// What the missiles and the collision listener ask of a network race.
#include "netplay/TNetworkManager.h"
#include "physics/calls/NetPlay.h"

using netplay::TNetworkManager;

// Passes the physics code's events to the race and gives it the flag state that
// TNetworkManager::race holds.
uint32_t NetworkAddEvent(uint8_t record[24])
{
    netplay::NetGameEvent e = netplay::NetGameEventFromRecord(record);
    const int queued = TNetworkManager::addEvent(&e);
    // addEvent gets e by pointer and can change its player, so that byte is copied back; the other
    // 23 are not.
    record[0] = e.player;
    return uint32_t(queued);
}

int32_t NetworkGetGameVariant() { return int32_t(TNetworkManager::gameType); }
float NetworkGetFlagProtectionTime() { return TNetworkManager::race.flagGraceTime; }
uint32_t NetworkHoldsFlag() { return TNetworkManager::race.localHasFlag; }
void NetworkSetHoldsFlag(uint32_t holds) { TNetworkManager::race.localHasFlag = holds; }
void NetworkSetFlagHolder(int32_t player) { TNetworkManager::race.flagHolder = uint32_t(player); }
void NetworkPauseFlagClock() { TNetworkManager::race.raceClock.Stop(); }

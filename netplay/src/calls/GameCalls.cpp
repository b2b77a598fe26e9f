// The race loop's calls of network play.
#include "game/calls/NetPlay.h"
#include "Network/NetworkSubsystem.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

void NetworkGameInit() { TNetworkManager::gameInit(); }
uint64_t NetworkSocketBytesSent()
{
    netkit::TransportCounters* counters = netkit::NetworkSubsystem::GetTransportCounters();
    if (!counters) return 0;
    // The counter holds bits.
    return counters->Get(netkit::TransportCounters::BPS_SENT)->GetCounted() / 8;
}
void NetworkProcessEvents() { TNetworkManager::processEvents(); }
// The first frame of a network race's track is not presented.
int NetworkGetSkipPresent() { return TNetworkManager::race.trackStarting != 0; }
void NetworkClearSkipPresent() { TNetworkManager::race.trackStarting = 0; }

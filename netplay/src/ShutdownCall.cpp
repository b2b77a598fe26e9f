// The end of network play when the program ends.
#include "game/calls/NetPlay.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

void NetworkShutdown()
{
    if (TNetworkManager::isInitialized()) TNetworkManager::terminate();
}

// The race loop's calls of network play.
#include "game/calls/NetPlay.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

void NetworkGameInit() { TNetworkManager::gameInit(); }
void NetworkProcessEvents() { TNetworkManager::processEvents(); }
// The first frame of a network race's track is not presented.
int NetworkGetSkipPresent() { return TNetworkManager::race.trackStarting != 0; }
void NetworkClearSkipPresent() { TNetworkManager::race.trackStarting = 0; }

// Whether a network game is initialised, as the game core and the physics ask.
// (Each group of calls has a file of its own: test programs that bring doubles
// of a group link without this one.)
#include "game/calls/NetPlay.h"
#include "netplay/TNetworkManager.h"
#include "physics/calls/NetPlay.h"

using netplay::TNetworkManager;

uint32_t NetworkIsInitialized() { return TNetworkManager::isInitialized(); }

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

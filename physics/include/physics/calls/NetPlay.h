#pragma once
// What the physics ask of network play. Network play defines these.
#include <cstdint>

// 1 while a network game is initialised (the network manager's isInitialized).
uint32_t NetworkIsInitialized();

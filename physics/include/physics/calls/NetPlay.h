#pragma once
// What the physics ask of network play. Network play defines these.
#include <cstdint>

// 1 while a network game is initialised (the network manager's isInitialized).
uint32_t NetworkIsInitialized();

// ---- missiles and the flag games
// TNetworkManager::addEvent: writes this station's number into byte 0 and
// queues the 24-byte record; 1.
uint32_t NetworkAddEvent(uint8_t record[24]);
// The network game's variant: 3 and 4 are the flag games.
int32_t NetworkGetGameVariant();
// The flag's protection time (s); the flag cannot pass while it is positive.
float NetworkGetFlagProtectionTime();
// 1 while this station holds the flag.
uint32_t NetworkHoldsFlag();
void NetworkSetHoldsFlag(uint32_t holds);
void NetworkSetFlagHolder(int32_t station);
// Pauses the local flag-holding clock when it runs.
void NetworkPauseFlagClock();

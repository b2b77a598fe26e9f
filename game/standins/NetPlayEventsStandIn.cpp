// What the missiles and the collision listener ask of network play before it
// exists: the network manager's event ring (this station is number 0), which
// nothing processes, and its flag-game state, which nothing sends. (A file of
// its own: programs whose tests bring their own network doubles link it apart.)
#include <cstring>

#include "physics/calls/NetPlay.h"

namespace {
struct FlagGame {
    int32_t variant = 0;
    float protectionTime = 0;
    uint32_t holdsFlag = 0;
    int32_t holder = 0;
    bool clockRunning = false;
};
FlagGame gFlagGame;
// Nothing processes the ring: it keeps the last 256 events.
uint8_t gEventRing[256][24];
uint32_t gEventCount = 0;
}  // namespace

uint32_t NetworkAddEvent(uint8_t record[24])
{
    record[0] = 0;
    std::memcpy(gEventRing[gEventCount++ % 256], record, 24);
    return 1;
}
int32_t NetworkGetGameVariant() { return gFlagGame.variant; }
float NetworkGetFlagProtectionTime() { return gFlagGame.protectionTime; }
uint32_t NetworkHoldsFlag() { return gFlagGame.holdsFlag; }
void NetworkSetHoldsFlag(uint32_t holds) { gFlagGame.holdsFlag = holds; }
void NetworkSetFlagHolder(int32_t station) { gFlagGame.holder = station; }
void NetworkPauseFlagClock() { gFlagGame.clockRunning = false; }

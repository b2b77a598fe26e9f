// Network play before it exists: no network game is ever initialised.
#include <cstring>

#include "game/calls/NetPlay.h"
#include "game/core/Trace.h"
#include "physics/calls/NetPlay.h"

uint32_t NetworkIsInitialized() { return 0; }
void NetworkGameInit() { TraceInfo("gameInit: pas de partie réseau"); }
void NetworkProcessEvents() {}
int NetworkGetSkipPresent() { return 0; }
void NetworkClearSkipPresent() {}

// ---- the missiles' events and the flag games: the network manager's event
// ring (this station is number 0) and its flag state, which nothing sends.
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

// Network play before it exists: no network game is ever initialised.
#include "game/calls/NetPlay.h"
#include "game/core/Trace.h"

uint32_t NetworkIsInitialized() { return 0; }
void NetworkGameInit() { TraceInfo("gameInit: pas de partie réseau"); }
void NetworkProcessEvents() {}
int NetworkGetSkipPresent() { return 0; }
void NetworkClearSkipPresent() {}

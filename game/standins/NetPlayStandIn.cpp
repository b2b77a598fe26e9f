// The network race start and frame before the network race has them.
#include "game/calls/NetPlay.h"
#include "game/core/Trace.h"

void NetworkGameInit() { TraceInfo("gameInit: pas de partie réseau"); }
void NetworkProcessEvents() {}
int NetworkGetSkipPresent() { return 0; }
void NetworkClearSkipPresent() {}

// The local pod design before network play has it: nothing to send.
#include "game/calls/NetPlay.h"

void NetworkSendPodDesign(const char*, const char*, const char*, const char*, const char*) {}

// The input's chat line entry before the input devices exist: no chat line is
// shown.
#include "script/calls/NetGame.h"

void (*gChatLineHook)(const char*, int32_t) = nullptr;

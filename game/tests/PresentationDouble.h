#pragma once
// The presentation calls of the game core, recorded.
#include <utility>
#include <vector>

#include "game/calls/Presentation.h"

// Every RpAtomicSetExtInfosRender call: the atomic and the flag.
extern std::vector<std::pair<RpAtomic *, RwBool>> gExtInfosRenderCalls;

#pragma once
// Test doubles of the calls the physics make into the game core and network
// play: the current track object and the network switch are set by the tests.
#include <cstdint>
#include <vector>

#include "physics/track/TPhyTrack.h"

namespace seams {

extern TPhyTrack* track;
extern uint32_t network;
// One entry per hook call: 'B' for the pre-step, 'A' for the post-step, and the
// physics environment's step count at the call.
struct Hook {
    char which;
    uint64_t steps;
};
extern std::vector<Hook> hooks;

void Reset();

}  // namespace seams

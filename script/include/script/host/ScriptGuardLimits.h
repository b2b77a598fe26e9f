#pragma once
// How long the run guard lets a call into the scripts run before it takes
// the call for a runaway (the guard itself: script/host/RunGuard.h). The
// game's limits stop a runaway within seconds; a fuzz target, which runs
// thousands of scripts a second and must see each one's end, gives itself
// shorter ones by defining ScriptGuardLimitsOfNewStates: the script
// library's definition is weak, and no program defines another.
#include <cstdint>

struct ScriptGuardLimits {
    // Processor time of the calling thread a call spends before it is long:
    // only a long call sleeps between instructions and is counted below.
    uint32_t longCallMs;
    // A long call that runs this many thousand instructions without calling
    // the game never returns.
    int32_t runawayThousands;
    // Nor does one that spends this much processor time without calling it.
    uint32_t runawayMs;
    // A long call's sleep after each thousand instructions.
    uint32_t sleepMs;
};

// The limits a state made from now on keeps.
ScriptGuardLimits ScriptGuardLimitsOfNewStates();

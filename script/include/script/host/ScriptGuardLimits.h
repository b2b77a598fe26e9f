#pragma once
// What the run guard lets the scripts spend (the guard itself: the host's
// LuaRun.h and RunGuard.h): the memory they hold, and how long a call into
// them may run before the guard takes it for a runaway. The game's time
// limits stop a runaway within seconds; a fuzz target, which runs thousands
// of scripts a second and must see each one's end, or a test of many
// runaways gives itself shorter ones by defining
// ScriptGuardLimitsOfNewStates: the script library's definition is weak, and
// no program defines another.
#include <cstddef>
#include <cstdint>

// What the scripts' state may keep: its live data, counted once its garbage
// is collected.
constexpr size_t kScriptMemoryBytes = size_t{32} << 20;
// What it may hold at any moment within a call: garbage not yet collected,
// and a library function's working copy of a string it builds (Lua copies
// the text it is given), beside the live data.
constexpr size_t kScriptHoldBytes = 2 * kScriptMemoryBytes;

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

// The game's: a runaway is stopped 2 to 6 s into it, and an honest
// computation of a few million instructions runs to its end.
constexpr ScriptGuardLimits kGameGuardLimits{1000, 1000, 5000, 1};

// The limits a state made from now on keeps.
ScriptGuardLimits ScriptGuardLimitsOfNewStates();

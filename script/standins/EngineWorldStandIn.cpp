// The engine world's random numbers and clump frames before the engine world
// has them.
#include "script/calls/EngineWorld.h"

RwUInt32 RpRandomNext(void)
{
    // A 31-bit linear congruential generator.
    static RwUInt32 state = 1;
    state = state * 1103515245u + 12345u;
    return state & 0x7fffffffu;
}

RwFrame* RpClumpGetFrame(const RpClump*) { return nullptr; }

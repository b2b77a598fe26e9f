#pragma once
// What the script side calls of the engine world without seeing its types.
// The engine world library defines these; the script tests bring doubles.
#include "RwTypes.h"

struct RwFrame;
struct RpClump;

// The next number of the engine's shared pseudo-random generator, 0 to 2^31 - 1.
RwUInt32 RpRandomNext(void);
// The frame that places the clump.
RwFrame* RpClumpGetFrame(const RpClump* clump);

#pragma once
// What the script side calls of the engine world that it does not have yet.
// Defined by the engine world library once it has them; until then by the
// stand-in library (game/standins) or a test double.
#include "RwTypes.h"

struct RwFrame;
struct RpClump;

// The next number of the engine's shared pseudo-random generator, 0 to 2^31 - 1.
RwUInt32 RpRandomNext(void);
// The frame that places the clump.
RwFrame* RpClumpGetFrame(const RpClump* clump);

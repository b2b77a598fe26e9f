#pragma once
// The game's angles are in degrees; cosine and sine come from a table of 4096
// entries over a full turn, looked up at whole-degree resolution.
#include "rwcore.h"

constexpr RwInt32 kCosTableSize = 4096;

// Entry i is cos(i x 2 pi / 4096); filled by BuildCosineTable at start-up.
extern RwReal gCosTable[kCosTableSize];

void BuildCosineTable(void);

// The angle is truncated to whole degrees before the lookup:
// CosDeg(59.9) == CosDeg(59).
RwReal CosDeg(RwReal degrees);
RwReal SinDeg(RwReal degrees);

#include "game/engine/Trigonometry.h"

#include <cmath>

RwReal gCosTable[kCosTableSize];

namespace {

// The angle truncated towards zero and taken modulo 360, in [0, 360). Angles
// beyond the range of an int (already whole numbers) are reduced in floating
// point first; NaN and infinities count as 0.
RwInt32 WholeDegrees(RwReal degrees)
{
    if (!(std::fabs(degrees) < 2.0e9f)) degrees = std::isfinite(degrees) ? std::fmod(degrees, 360.0f) : 0.0f;
    RwInt32 r = (RwInt32)degrees % 360;
    return r < 0 ? r + 360 : r;
}

RwInt32 TableIndex(RwInt32 wholeDegrees) { return wholeDegrees * kCosTableSize / 360; }

}  // namespace

void BuildCosineTable(void)
{
    const long double step = 2.0L * 3.141592653589793238462643383279502884L / kCosTableSize;
    for (RwInt32 i = 0; i < kCosTableSize; ++i) gCosTable[i] = (RwReal)cosl(step * i);
}

RwReal CosDeg(RwReal degrees) { return gCosTable[TableIndex(WholeDegrees(degrees))]; }

// sin x = -cos(x + 90 degrees)
RwReal SinDeg(RwReal degrees) { return -gCosTable[TableIndex((WholeDegrees(degrees) + 90) % 360)]; }

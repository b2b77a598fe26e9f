#pragma once
// What the font loaders, the text code and the font chunk share.
#include "Rt2dState.h"

// A font record as a load starts it: an outline font of height 1 with no
// glyphs, drawn by the bitmap show routine until a reader says otherwise.
Rt2dFont *Rt2dFontCreateRecord(void);

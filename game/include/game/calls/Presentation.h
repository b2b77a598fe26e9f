#pragma once
// What the game core asks of the presentation library, which defines it.
#include "RpClump.h"

struct RpAtomicExtInfos;

// Sets (1) or clears (0) the render flag of the atomic's extension record: an
// atomic whose flag is clear is not drawn. The record, or null when the
// extension is not attached.
RpAtomicExtInfos *RpAtomicSetExtInfosRender(RpAtomic *atomic, RwBool on);

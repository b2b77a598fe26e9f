#pragma once
// The random-number plugin (0x10C): one additive feedback generator per
// engine instance (31 words of state, separation 3), seeded by a linear
// congruential sequence and warmed up by 310 discarded draws.
#include "rwcore.h"

#define rwID_RANDOMPLUGIN 0x10C

// The generator's state in the engine instance.
typedef struct RpRandomState {
    RwUInt32 *table; // 31 words; null while the engine is not started
    RwUInt32 *front; // the word the next draw updates
    RwUInt32 *rear;  // the word it adds
    RwUInt32 *end;   // just past word 30
} RpRandomState;

RwBool RpRandomPluginAttach(void);
// Both act on the current engine instance, which must be started.
void RpRandomSetSeed(RwUInt32 seed);
RwUInt32 RpRandomNext(void);

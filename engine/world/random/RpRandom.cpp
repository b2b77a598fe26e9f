// The engine's random numbers: an additive feedback generator whose state
// lives in the engine instance from start to stop.
#include "RpRandom.h"

namespace {

// Each new word is the sum of those made 3 and 31 steps earlier; rear trails front by kSeparation
// to supply the nearer one.
constexpr RwInt32 kWords = 31;
constexpr RwInt32 kSeparation = 3;
constexpr RwInt32 kWarmUp = 310;
constexpr RwUInt32 kOpenSeed = 0x9A319039u;

RwInt32 gOffset = -1;

RpRandomState &State() { return *RWENGINEMODULE(gOffset, RpRandomState); }

// Adds rear's word into front's, modulo 2^32, and returns the sum without its lowest bit, so
// results lie in 0 to 0x7FFFFFFF.
RwUInt32 Next(RpRandomState &state)
{
    *state.front += *state.rear;
    const RwUInt32 result = *state.front >> 1;
    // The pointers stay three apart, so at most one wraps in a step: when front leaves word 30,
    // rear goes from 27 to 28.
    if (++state.front == state.end) {
        state.front = state.table;
        ++state.rear;
    } else if (++state.rear == state.end) {
        state.rear = state.table;
    }
    return result;
}

void Seed(RpRandomState &state, RwUInt32 seed)
{
    state.table[0] = seed;
    for (RwInt32 i = 1; i < kWords; ++i) state.table[i] = state.table[i - 1] * 1103515245u + 12345u;
    state.front = state.table + kSeparation;
    state.rear = state.table;
    // Drops 310 results, ten rounds of the table, so the numbers handed out no longer follow the
    // simple fill above.
    for (RwInt32 i = 0; i < kWarmUp; ++i) Next(state);
}

void *Open(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    auto &state = *(RpRandomState *)(void *)((RwUInt8 *)instance + offset);
    state.table = (RwUInt32 *)RwMalloc(kWords * sizeof(RwUInt32));
    if (state.table == nullptr) return nullptr;
    state.front = state.table + kSeparation;
    state.rear = state.table;
    // Seed runs Next, which compares with end, so the pointers must be set before it.
    state.end = state.table + kWords;
    Seed(state, kOpenSeed);
    return instance;
}

void *Close(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    auto &state = *(RpRandomState *)(void *)((RwUInt8 *)instance + offset);
    if (state.table != nullptr) RwFree(state.table);
    state.table = nullptr;
    return instance;
}

}  // namespace

RwBool RpRandomPluginAttach(void)
{
    gOffset = RwEngineRegisterPlugin((RwInt32)sizeof(RpRandomState), rwID_RANDOMPLUGIN, Open, Close);
    return gOffset >= 0;
}

void RpRandomSetSeed(RwUInt32 seed) { Seed(State(), seed); }

RwUInt32 RpRandomNext(void) { return Next(State()); }

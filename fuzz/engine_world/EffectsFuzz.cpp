// Clumps whose materials carry material effects, whose atomics are switched
// to the effect pipelines and whose particle atomics carry their records, read
// with both plugins attached and drawn once on the recording back end: the
// bump, environment and dual-texture passes, fountain evaluation and quad
// submission. Built twice: fixed-function caps, and pixel shaders with
// multiply-add and two vertex streams (EFFECTS_FUZZ_SHADERS).
#include "EffectsFuzz.h"

#ifndef EFFECTS_FUZZ_SHADERS
#define EFFECTS_FUZZ_SHADERS 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzeffects::Start(EFFECTS_FUZZ_SHADERS != 0);
    if (!started) return 0;
    fuzzworld::Input input(data, size, rwID_CLUMP);
    if (input.stream() == nullptr) return 0;
    if (RpClump *clump = RpClumpReadFromStream(input.stream())) {
        // Particle clocks move on, wrapping and bounding their fountains.
        RpClumpForEachAtomic(clump, [](RpAtomic *a, void *) { return RpParticlesAtomicAdvanceTime(a, 0.3f), a; }, nullptr);
        fuzzworld::Render(clump);
        RpClumpDestroy(clump);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}

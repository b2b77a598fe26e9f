// The particles' random start data and the bounding sphere of their motion:
// the sphere samples the closed-form motion at the extremes of every random
// input, so it holds every particle at every time.
#include "ParticlesInternal.h"
#include "RpRandom.h"

namespace {

// 2 corners x, 2 corners y, 3 a, 3 b, 2 speeds, 2 heights, 2 widths, 3 phases.
constexpr RwInt32 kSamples = 2 * 2 * 3 * 3 * 2 * 2 * 2 * 3;

// A random value in [0, 1): the next draw x 2^-31.
RwReal Unit() { return (RwReal)RpRandomNext() * 4.656612873077392578125e-10f; }

}  // namespace

void RpParticlesGenerate(const RpParticlesData *d, RpParticle *particles, RwUInt32 numParticles)
{
    for (RwUInt32 i = 0; i < numParticles; ++i) {
        RpParticle &p = particles[i];
        const RwReal x = Unit() * d->emitterWidth - 0.5f * d->emitterWidth;
        const RwReal y = Unit() * d->emitterLength - 0.5f * d->emitterLength;
        p.startPosition = RwVector3{x, y, 0.0f};
    }
    for (RwUInt32 i = 0; i < numParticles; ++i) {
        const RwReal a = Unit(), b = Unit(), c = Unit();
        const RwReal A = 2.0f * a - 1.0f, B = 2.0f * b - 1.0f;
        const RwReal sx = d->spread * A, sy = d->spread * B;
        const RwVector3 direction{sx, sy, 1.0f - (sx * sx + sy * sy)};
        RwReal e = A * A + B * B;
        if (e > 1.0f) e = 1.0f;
        const RwReal speed = (c * d->speedHalfRange + (d->speedMean - 0.5f * d->speedHalfRange)) * (1.0f + d->negEdge * e);
        particles[i].velocity = RwVector3{direction.x * speed, direction.y * speed, direction.z * speed};
    }
    for (RwUInt32 i = 0; i < numParticles; ++i) particles[i].startTime = Unit() * d->startTimeRange;
}

RpAtomic *RpParticlesAtomicUpdateBoundingSphere(RpAtomic *atomic)
{
    const RpParticlesData *d = rpParticlesData(atomic);
    RpGeometry *geometry = atomic->geometry;
    if (d == nullptr || geometry == nullptr) return nullptr;
    auto *samples = (RwVector3 *)RwMalloc(sizeof(RwVector3) * kSamples);
    if (samples == nullptr) return nullptr;
    // Without a usable life time the particles stay at their start (phase 0).
    const bool moving = rpParticlesLifeUsable(d->lifeTime);
    static constexpr RwReal kThirds[3] = {0.0f, 0.5f, 1.0f};
    RwInt32 n = 0;
    for (RwInt32 px = 0; px < 2; ++px)
        for (RwInt32 py = 0; py < 2; ++py)
            for (RwReal a : kThirds)
                for (RwReal b : kThirds)
                    for (RwInt32 sp = 0; sp < 2; ++sp)
                        for (RwInt32 c1 = 0; c1 < 2; ++c1)
                            for (RwInt32 c2 = 0; c2 < 2; ++c2)
                                for (RwReal phase : kThirds) {
                                    const RwReal tau = moving ? d->lifeTime * phase : 0.0f;
                                    const RwReal age = moving ? tau / d->lifeTime : 0.0f;
                                    const RwReal A = 2.0f * a - 1.0f, B = 2.0f * b - 1.0f;
                                    RwReal r2 = A * A + B * B;
                                    if (r2 > 1.0f) r2 = 1.0f;
                                    const RwReal speed = (d->speedHalfRange * (RwReal)sp +
                                                          (d->speedMean - 0.5f * d->speedHalfRange)) *
                                                         (1.0f + d->negEdge * r2);
                                    const RwReal sx = d->spread * A, sy = d->spread * B;
                                    const RwReal dz = 1.0f - (sx * sx + sy * sy);
                                    const RwReal s = 0.5f * (1.0f + (d->growth - 1.0f) * age);
                                    const RwReal h = (1.0f - 2.0f * (RwReal)c1) * d->height * s;
                                    const RwReal w = (1.0f - 2.0f * (RwReal)c2) * s * d->width;
                                    const RwReal t2 = tau * tau;
                                    samples[n++] = RwVector3{
                                        ((RwReal)px - 0.5f) * d->emitterWidth + sx * speed * tau + d->halfForce.x * t2,
                                        ((RwReal)py - 0.5f) * d->emitterLength + sy * speed * tau + d->halfForce.y * t2 + w,
                                        speed * dz * tau + d->halfForce.z * t2 + h};
                                }
    RwBBox box;
    RwBBoxCalculate(&box, samples, kSamples);
    const RwVector3 centre{(box.sup.x + box.inf.x) * 0.5f, (box.sup.y + box.inf.y) * 0.5f, (box.sup.z + box.inf.z) * 0.5f};
    RwReal largest = 0.0f;
    for (RwInt32 i = 0; i < kSamples; ++i) {
        const RwVector3 v{samples[i].x - centre.x, samples[i].y - centre.y, samples[i].z - centre.z};
        const RwReal d2 = v.x * v.x + v.y * v.y + v.z * v.z;
        if (d2 > largest) largest = d2;
    }
    RwFree(samples);
    geometry->morphTarget[0].boundingSphere = RwSphere{centre, (largest > 0.0f ? RwSqrt(largest) : 0.0f) * 1.001f};
    RpAtomicUpdateBoundingSphere(atomic);
    return atomic;
}

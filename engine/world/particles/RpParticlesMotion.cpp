// The particles' random start data and the bounding sphere of their motion:
// the sphere samples the closed-form motion at the extremes of every random
// input, so it holds every particle at every time.
#include "ParticlesInternal.h"
#include "RpRandom.h"

namespace {

// 2 corners x, 2 corners y, 3 a, 3 b, 2 speeds, 2 heights, 2 widths; each
// such path at 3 phases and at up to 3 turning points.
constexpr RwInt32 kPaths = 2 * 2 * 3 * 3 * 2 * 2 * 2;
// 288 paths of 6 samples make 1728 points. The loops below store samples without checking this
// limit, so another sampled input or value has to be counted in kPaths as well.
constexpr RwInt32 kMaxSamples = kPaths * (3 + 3);

// A random value in [0, 1): the next draw x 2^-31.
RwReal Unit() { return (RwReal)RpRandomNext() * 4.656612873077392578125e-10f; }

}  // namespace

// Fills start position, velocity and start time from six random draws a particle, in three passes
// over the array. The order of the draws is part of the result: merging the loops would give other
// particles from the same random state.
void RpParticlesGenerate(const RpParticlesData *d, RpParticle *particles, RwUInt32 numParticles)
{
    for (RwUInt32 i = 0; i < numParticles; ++i) {
        RpParticle &p = particles[i];
        // Centres the emitter on the origin: a width of 4 gives x from -2 up to 2.
        const RwReal x = Unit() * d->emitterWidth - 0.5f * d->emitterWidth;
        const RwReal y = Unit() * d->emitterLength - 0.5f * d->emitterLength;
        p.startPosition = RwVector3{x, y, 0.0f};
    }
    for (RwUInt32 i = 0; i < numParticles; ++i) {
        const RwReal a = Unit(), b = Unit(), c = Unit();
        // Moves the draws from 0..1 to -1..1, so the spread leans to both sides of the z axis.
        const RwReal A = 2.0f * a - 1.0f, B = 2.0f * b - 1.0f;
        const RwReal sx = d->spread * A, sy = d->spread * B;
        // Approximates a unit direction without a square root: spread 0.5 with A = 1 and B = 0
        // gives (0.5, 0, 0.75). The sphere update repeats this formula and the speed formula, so
        // change them together.
        const RwVector3 direction{sx, sy, 1.0f - (sx * sx + sy * sy)};
        // The squared distance from the middle of the spread, which reaches 2 in the corners. The
        // cap at 1 keeps the slowdown there no stronger than at the rim.
        RwReal e = A * A + B * B;
        if (e > 1.0f) e = 1.0f;
        const RwReal speed = (c * d->speedHalfRange + (d->speedMean - 0.5f * d->speedHalfRange)) * (1.0f + d->negEdge * e);
        particles[i].velocity = RwVector3{direction.x * speed, direction.y * speed, direction.z * speed};
    }
    for (RwUInt32 i = 0; i < numParticles; ++i) particles[i].startTime = Unit() * d->startTimeRange;
}

// Follows every combination of extreme inputs through the motion, boxes the sampled points and
// puts a sphere around them. Returns null and leaves the sphere as it was when the record, the
// geometry or the memory is missing. The atomic itself must not be null.
RpAtomic *RpParticlesAtomicUpdateBoundingSphere(RpAtomic *atomic)
{
    const RpParticlesData *d = rpParticlesData(atomic);
    RpGeometry *geometry = atomic->geometry;
    if (d == nullptr || geometry == nullptr) return nullptr;
    auto *samples = (RwVector3 *)RwMalloc(sizeof(RwVector3) * kMaxSamples);
    if (samples == nullptr) return nullptr;
    // Without a usable life time the particles stay at their start (phase 0).
    const bool moving = rpParticlesLifeUsable(d->lifeTime);
    const RwReal life = moving ? d->lifeTime : 0.0f;
    static constexpr RwReal kThirds[3] = {0.0f, 0.5f, 1.0f};
    RwInt32 n = 0;
    for (RwInt32 px = 0; px < 2; ++px)
        for (RwInt32 py = 0; py < 2; ++py)
            for (RwReal a : kThirds)
                for (RwReal b : kThirds)
                    for (RwInt32 sp = 0; sp < 2; ++sp)
                        for (RwInt32 c1 = 0; c1 < 2; ++c1)
                            for (RwInt32 c2 = 0; c2 < 2; ++c2) {
                                // The three values 0, 0.5 and 1 become -1, 0 and 1: both ends of
                                // the spread and its middle, where the edge slowdown is zero.
                                const RwReal A = 2.0f * a - 1.0f, B = 2.0f * b - 1.0f;
                                RwReal r2 = A * A + B * B;
                                if (r2 > 1.0f) r2 = 1.0f;
                                // The same speed as in RpParticlesGenerate, with its random factor
                                // at the two ends, 0 and 1.
                                const RwReal speed =
                                    (d->speedHalfRange * (RwReal)sp + (d->speedMean - 0.5f * d->speedHalfRange)) *
                                    (1.0f + d->negEdge * r2);
                                const RwReal sx = d->spread * A, sy = d->spread * B;
                                const RwReal dz = 1.0f - (sx * sx + sy * sy);
                                // Each coordinate is a quadratic in the time:
                                // start + linear x time + quadratic x time^2.
                                const RwReal hSign = 1.0f - 2.0f * (RwReal)c1, wSign = 1.0f - 2.0f * (RwReal)c2;
                                // Growth as a rate per second: growth 3 over a life of 4 gives
                                // 0.5, so the size factor 1 + 0.5 x t reaches 3 at the end of the
                                // life.
                                const RwReal growth = moving ? (d->growth - 1.0f) / life : 0.0f;
                                const RwVector3 start{((RwReal)px - 0.5f) * d->emitterWidth,
                                                      ((RwReal)py - 0.5f) * d->emitterLength + wSign * 0.5f * d->width,
                                                      hSign * d->height * 0.5f};
                                // The half size grows linearly with time, so its rate joins the
                                // velocity and the whole coordinate stays a quadratic.
                                const RwVector3 linear{sx * speed, sy * speed + wSign * 0.5f * d->width * growth,
                                                       speed * dz + hSign * d->height * 0.5f * growth};
                                const RwVector3 &quadratic = d->halfForce;
                                auto at = [&](RwReal tau) {
                                    return RwVector3{start.x + linear.x * tau + quadratic.x * tau * tau,
                                                     start.y + linear.y * tau + quadratic.y * tau * tau,
                                                     start.z + linear.z * tau + quadratic.z * tau * tau};
                                };
                                for (RwReal phase : kThirds) samples[n++] = at(life * phase);
                                // A particle thrown against the force turns within
                                // its life: its turning points bound it too.
                                const RwReal lin[3] = {linear.x, linear.y, linear.z};
                                const RwReal quad[3] = {quadratic.x, quadratic.y, quadratic.z};
                                for (int axis = 0; axis < 3; ++axis) {
                                    // Without a force on this axis the coordinate is a straight
                                    // line whose extremes are the ends already sampled, and the
                                    // division below would be by zero.
                                    if (quad[axis] == 0.0f) continue;
                                    // Where the derivative is zero: a linear term of 10 with a
                                    // quadratic of -5 turns at 1 second.
                                    const RwReal turn = -lin[axis] / (2.0f * quad[axis]);
                                    if (turn > 0.0f && turn < life) samples[n++] = at(turn);
                                }
                            }
    RwBBox box;
    RwBBoxCalculate(&box, samples, n);
    // The middle of the box serves as centre, and the radius is then measured to the farthest
    // sample, which can be shorter than half the box diagonal.
    const RwVector3 centre{(box.sup.x + box.inf.x) * 0.5f, (box.sup.y + box.inf.y) * 0.5f, (box.sup.z + box.inf.z) * 0.5f};
    RwReal largest = 0.0f;
    for (RwInt32 i = 0; i < n; ++i) {
        const RwVector3 v{samples[i].x - centre.x, samples[i].y - centre.y, samples[i].z - centre.z};
        const RwReal d2 = v.x * v.x + v.y * v.y + v.z * v.z;
        if (d2 > largest) largest = d2;
    }
    RwFree(samples);
    // The factor 1.001 adds a small margin, so a radius of 10 becomes 10.01. The sphere is written
    // to the geometry, so atomics sharing that geometry share it too.
    geometry->morphTarget[0].boundingSphere = RwSphere{centre, (largest > 0.0f ? RwSqrt(largest) : 0.0f) * 1.001f};
    // The atomic takes its bounds from the geometry, so this has to follow the write above.
    RpAtomicUpdateBoundingSphere(atomic);
    return atomic;
}

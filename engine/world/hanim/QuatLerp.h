#pragma once
// The rotation and translation interpolation both keyframe layouts share:
// spherical between rotations further apart than a threshold, linear
// otherwise, evaluated in single precision.
#include "RtQuat.h"
#include "rwcore.h"

// Single-precision arccosine: the rational approximation split at |x| = 0.5.
RwReal rpHAnimACos(RwReal x);
// Sine of x in [0, pi/2] by its odd polynomial to x^13, without range reduction.
RwReal rpHAnimSin(RwReal x);

// Rotation and translation at fraction u from a to b. When the rotations'
// dot product is negative b's rotation is negated in place, so that both lie
// in one hemisphere for later calls too; at a dot product of `linearFrom` or
// more the rotations are mixed linearly. The result is not renormalised.
void rpHAnimQuatLerp(RtQuaternion *outQ, RwVector3 *outT, const RtQuaternion *aQ, RtQuaternion *bQ,
                     const RwVector3 *aT, const RwVector3 *bT, RwReal u, RwReal linearFrom);

// The fraction of an animation time between two keyframe times: 1 (the later
// keyframe) when the times are equal.
inline RwReal rpHAnimFraction(RwReal time, RwReal aTime, RwReal bTime)
{
    const RwReal span = bTime - aTime;
    return span != 0.0f ? (time - aTime) / span : 1.0f;
}

// (x, y, z, w) products: a x b as rotations, and the inverse a rotation has
// (0 when it has no length).
RtQuaternion rpHAnimQuatMultiply(const RtQuaternion &a, const RtQuaternion &b);
RtQuaternion rpHAnimQuatInverse(const RtQuaternion &q);

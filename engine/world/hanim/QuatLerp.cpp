/*
 * Mixes the rotations and translations of two keyframes, and multiplies and inverts quaternions.
 * The mix takes the angle between the rotations from the arccosine of their dot product and turns
 * it into two weights through the sine polynomial. The sign of the dot product is settled first,
 * so the sine is asked only for angles up to about pi/2. Nothing is kept between calls, but the
 * second input rotation can be rewritten.
 */
#include "hanim/QuatLerp.h"

#include <cmath>
#include <cstring>

namespace {

constexpr RwReal kPi = 3.1415925026e+00f;
// Pi/2 is held as a high part and a small remainder, because the two together carry more digits
// than one float can.
constexpr RwReal kPiOver2Hi = 1.5707962513e+00f;
constexpr RwReal kPiOver2Lo = 7.5497894159e-08f;
constexpr RwReal kP0 = 1.6666667163e-01f, kP1 = -3.2556581497e-01f, kP2 = 2.0121252537e-01f,
                 kP3 = -4.0055535734e-02f, kP4 = 7.9153501429e-04f, kP5 = 3.4793309169e-05f;
constexpr RwReal kQ1 = -2.4033949375e+00f, kQ2 = 2.0209457874e+00f, kQ3 = -6.8828397989e-01f,
                 kQ4 = 7.7038154006e-02f;

// (asin(sqrt z) - sqrt z) / (z sqrt z), approximated on [0, 0.25].
RwReal Ratio(RwReal z)
{
    const RwReal p = z * (kP0 + z * (kP1 + z * (kP2 + z * (kP3 + z * (kP4 + z * kP5)))));
    const RwReal q = 1.0f + z * (kQ1 + z * (kQ2 + z * (kQ3 + z * kQ4)));
    return p / q;
}

constexpr RwReal kS1 = -0.16666667f, kS2 = 0.0083333338f, kS3 = -1.9841270e-4f, kS4 = 2.7557314e-6f,
                 kS5 = -2.5050760e-8f, kS6 = 1.5896910e-10f;

}  // namespace

RwReal rpHAnimACos(RwReal x)
{
    const RwReal ax = std::fabs(x);
    if (ax >= 1.0f) {
        if (x == 1.0f) return 0.0f;
        if (x == -1.0f) return kPi + 2.0f * kPiOver2Lo;
        return std::nanf("");
    }
    if (ax < 0.5f) {
        if (ax < 1.4901161e-08f) return kPiOver2Hi + kPiOver2Lo;
        return kPiOver2Hi - (x - (kPiOver2Lo - x * Ratio(x * x)));
    }
    if (x < 0.0f) {
        // Uses acos x = pi - 2 asin sqrt z. For x = -0.5, z is 0.25, the top of Ratio's interval,
        // s is 0.5 and the result is pi - 2 * pi/6 = 2 pi/3.
        const RwReal z = (1.0f + x) * 0.5f;
        const RwReal s = std::sqrt(z);
        const RwReal w = Ratio(z) * s - kPiOver2Lo;
        return kPi - 2.0f * (s + w);
    }
    // acos x = 2 asin sqrt z; s split into a head of 12 bits and a tail.
    const RwReal z = (1.0f - x) * 0.5f;
    const RwReal s = std::sqrt(z);
    RwUInt32 bits;
    std::memcpy(&bits, &s, 4);
    // With at most 12 significant bits left, head * head is exact in a float, so the tail recovers
    // what rounding took from s.
    bits &= 0xFFFFF000u;
    RwReal head;
    std::memcpy(&head, &bits, 4);
    const RwReal tail = (z - head * head) / (s + head);
    return 2.0f * (head + (Ratio(z) * s + tail));
}

RwReal rpHAnimSin(RwReal x)
{
    const RwReal x2 = x * x;
    return x + x * x2 * (kS1 + x2 * (kS2 + x2 * (kS3 + x2 * (kS4 + x2 * (kS5 + x2 * kS6)))));
}

void rpHAnimQuatLerp(RtQuaternion *outQ, RwVector3 *outT, const RtQuaternion *aQ, RtQuaternion *bQ,
                     const RwVector3 *aT, const RwVector3 *bT, RwReal u, RwReal linearFrom)
{
    outT->x = aT->x + (bT->x - aT->x) * u;
    outT->y = aT->y + (bT->y - aT->y) * u;
    outT->z = aT->z + (bT->z - aT->z) * u;
    RwReal c = aQ->x * bQ->x + aQ->y * bQ->y + aQ->z * bQ->z + aQ->w * bQ->w;
    if (c < 0.0f) {
        c = -c;
        *bQ = RtQuaternion{-bQ->x, -bQ->y, -bQ->z, -bQ->w};
    }
    RwReal wa = 1.0f - u, wb = u;
    // The spherical weights divide by the sine of the angle, which nears 0 as the rotations meet.
    // With c = 0.5 and u = 0.5 the angle is pi/3 and both weights are 0.5 / 0.866, about 0.577.
    if (c < linearFrom) {
        const RwReal theta = rpHAnimACos(c);
        const RwReal recip = 1.0f / rpHAnimSin(theta);
        wa = rpHAnimSin((1.0f - u) * theta) * recip;
        wb = rpHAnimSin(u * theta) * recip;
    }
    *outQ = RtQuaternion{wa * aQ->x + wb * bQ->x, wa * aQ->y + wb * bQ->y, wa * aQ->z + wb * bQ->z,
                         wa * aQ->w + wb * bQ->w};
}

RtQuaternion rpHAnimQuatMultiply(const RtQuaternion &a, const RtQuaternion &b)
{
    return RtQuaternion{
        a.y * b.z - a.z * b.y + a.w * b.x + b.w * a.x,
        a.z * b.x - a.x * b.z + a.w * b.y + b.w * a.y,
        a.x * b.y - a.y * b.x + a.w * b.z + b.w * a.z,
        a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z),
    };
}

RtQuaternion rpHAnimQuatInverse(const RtQuaternion &q)
{
    const RwReal n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated test so that a NaN length also ends here.
    if (!(n > 0.0f)) return RtQuaternion{0, 0, 0, 0};
    return RtQuaternion{-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

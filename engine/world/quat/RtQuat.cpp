// Quaternion operations. Square roots go through the engine's tables.
#include "RtQuat.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr RwReal kPi = 3.14159265358979323846f;

// The order matters: as a rotation, the result applies b first and then a.
RtQuaternion Product(const RtQuaternion &a, const RtQuaternion &b)
{
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// The sine from its series to the thirteenth power.
RwReal SeriesSine(RwReal x)
{
    const RwReal x2 = x * x;
    RwReal term = x, sum = x;
    for (int n = 3; n <= 13; n += 2) {
        // Each step turns one term into the next: x becomes -x^3 / (2 * 3), then x^5 / (2 * 3 * 4
        // * 5). The only caller passes angles up to a quarter turn, where the first term left out
        // is below 1e-9.
        term *= -x2 / (RwReal)((n - 1) * n);
        sum += term;
    }
    return sum;
}

// The logarithm of a unit quaternion: its vector part scaled to the half angle.
RtQuaternion Log(const RtQuaternion &q)
{
    const RwReal length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // For a unit quaternion the length is the sine of the half angle, so atan2 gives that half
    // angle. A quarter turn about z, (0, 0, 0.7071, 0.7071), becomes (0, 0, 0.7854, 0). No
    // rotation gives zero without dividing by it.
    const RwReal scale = length > 0.0f ? std::atan2(length, q.w) / length : 0.0f;
    return {q.x * scale, q.y * scale, q.z * scale, 0.0f};
}

}  // namespace

RwBool RtQuatSetFromMatrix(RtQuaternion *quat, const RwMatrix *matrix)
{
    if (quat == nullptr || matrix == nullptr) return FALSE;
    const RwReal m00 = matrix->right.x, m01 = matrix->right.y, m02 = matrix->right.z;
    const RwReal m10 = matrix->up.x, m11 = matrix->up.y, m12 = matrix->up.z;
    const RwReal m20 = matrix->at.x, m21 = matrix->at.y, m22 = matrix->at.z;
    const RwReal trace = m00 + m11 + m22;
    // The matrix must be a pure rotation. Its trace is then 4w^2 - 1, so a positive one means w is
    // large enough to divide by: the identity has trace 3, s = 2 and w = 1. Otherwise the largest
    // diagonal entry picks the component to solve for, which keeps s away from zero. A half turn
    // about x has diagonal 1, -1, -1, so s = 2 and x = 1.
    if (trace > 0.0f) {
        const RwReal s = RwSqrt(trace + 1.0f), k = 0.5f / s;
        *quat = {(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, 0.5f * s};
    } else if (m00 > m11 && m00 > m22) {
        const RwReal s = RwSqrt(m00 - (m22 + m11) + 1.0f), k = 0.5f / s;
        *quat = {0.5f * s, (m10 + m01) * k, (m20 + m02) * k, (m12 - m21) * k};
    } else if (m00 <= m11 && m11 > m22) {
        const RwReal s = RwSqrt(m11 - (m22 + m00) + 1.0f), k = 0.5f / s;
        *quat = {(m10 + m01) * k, 0.5f * s, (m21 + m12) * k, (m20 - m02) * k};
    } else {
        const RwReal s = RwSqrt(m22 - (m11 + m00) + 1.0f), k = 0.5f / s;
        *quat = {(m20 + m02) * k, (m21 + m12) * k, 0.5f * s, (m01 - m10) * k};
    }
    return TRUE;
}

RtQuaternion *RtQuatRotate(RtQuaternion *quat, const RwVector3 *axis, RwReal angle, RwOpCombineType op)
{
    if (quat == nullptr || axis == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    // Checked before anything is computed, so a bad type leaves the quaternion untouched and the
    // switch below needs no default.
    if (op != rwCOMBINEREPLACE && op != rwCOMBINEPRECONCAT && op != rwCOMBINEPOSTCONCAT) {
        RwErrorReport(E_RW_INVALIDPARAM, "Invalid combination type");
        return nullptr;
    }
    // The angle is in degrees, and this halves it and converts to radians in one step: 90 becomes
    // pi / 4.
    const RwReal half = angle * (kPi / 360.0f);
    RwVector3 unit;
    RwVector3Normalize(&unit, axis);
    const RwReal s = std::sin(half);
    const RtQuaternion r = {unit.x * s, unit.y * s, unit.z * s, std::cos(half)};
    // Preconcat applies the new rotation before the one already held; postconcat applies it after.
    switch (op) {
    case rwCOMBINEREPLACE: *quat = r; break;
    case rwCOMBINEPRECONCAT: *quat = Product(*quat, r); break;
    case rwCOMBINEPOSTCONCAT: *quat = Product(r, *quat); break;
    }
    return quat;
}

const RtQuaternion *RtQuatQueryRotation(const RtQuaternion *quat, RwVector3 *axis, RwReal *angle)
{
    if (quat == nullptr || axis == nullptr || angle == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    const RwReal n = std::sqrt(quat->x * quat->x + quat->y * quat->y + quat->z * quat->z);
    const RwReal k = n > 0.0f ? 1.0f / n : 0.0f;
    const RwReal theta = std::atan2(n, quat->w);
    // A half angle above a quarter turn is reported about the opposite axis, so the angle never
    // exceeds 180 degrees. With w = -0.5 and n = 0.866, theta is 120 degrees and the answer is 120
    // rather than 240.
    if (theta <= 0.5f * kPi) {
        *axis = {quat->x * k, quat->y * k, quat->z * k};
        *angle = theta * (360.0f / kPi);
    } else {
        *axis = {-quat->x * k, -quat->y * k, -quat->z * k};
        *angle = (kPi - theta) * (360.0f / kPi);
    }
    return quat;
}

RwReal RtQuatModulus(const RtQuaternion *quat)
{
    return std::sqrt(quat->x * quat->x + quat->y * quat->y + quat->z * quat->z + quat->w * quat->w);
}

void RtQuatSetupSlerpCache(const RtQuaternion *start, const RtQuaternion *end, RtQuatSlerpCache *cache)
{
    cache->start = *start;
    RwReal c = start->x * end->x + start->y * end->y + start->z * end->z + start->w * end->w;
    // A quaternion and its negative are the same rotation, so a negative cosine flips the end to
    // take the shorter arc. Rounding can push the cosine past 1, where acos would give NaN.
    if (c >= 0.0f) {
        cache->end = *end;
        if (c > 1.0f) c = 1.0f;
    } else {
        cache->end = {-end->x, -end->y, -end->z, -end->w};
        c = c < -1.0f ? 1.0f : -c;
    }
    cache->angle = std::acos(c);
    cache->nearlyEqual = c >= 0.99999f;
    // Ends this close have a sine near zero, so they are stored unscaled. Otherwise both are
    // divided by the sine here, leaving an interpolation only the weights sin((1 - t) * angle) and
    // sin(t * angle) to apply.
    if (!cache->nearlyEqual) {
        const RwReal k = 1.0f / SeriesSine(cache->angle);
        for (RtQuaternion *q : {&cache->start, &cache->end}) *q = {q->x * k, q->y * k, q->z * k, q->w * k};
    }
}

void RtQuatSetupLogSlerpCache(const RtQuaternion *start, const RtQuaternion *end, RwReal out[8])
{
    RtQuaternion e = *end;
    if (start->x * end->x + start->y * end->y + start->z * end->z + start->w * end->w < 0.0f) e = {-e.x, -e.y, -e.z, -e.w};
    const RtQuaternion logEnd = Log(e), logStart = Log(*start);
    // The first four values are the end's logarithm, the last four its difference from the
    // start's.
    const RwReal values[8] = {logEnd.x, logEnd.y, logEnd.z, logEnd.w,
                              logEnd.x - logStart.x, logEnd.y - logStart.y, logEnd.z - logStart.z, 0.0f};
    for (int i = 0; i < 8; ++i) out[i] = values[i];
}

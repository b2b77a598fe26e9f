/*
 * Small inline vector helpers that take RwVector3 by reference and return new values, so an input
 * may also be the variable assigned to.
 */
#pragma once
// The few vector operations the engine helpers share.
#include "rwcore.h"

namespace vecmath {

inline RwVector3 Add(const RwVector3 &a, const RwVector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline RwVector3 Sub(const RwVector3 &a, const RwVector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline RwVector3 Cross(const RwVector3 &a, const RwVector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline RwReal Dot(const RwVector3 &a, const RwVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Exact comparison: a tiny nonzero component makes this false.
inline bool IsZero(const RwVector3 &v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace vecmath

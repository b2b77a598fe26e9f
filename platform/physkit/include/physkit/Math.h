#pragma once
// The kit's vectors, rotations, poses and times. Units: metres, kilograms,
// seconds; angles in radians; quaternions (x, y, z, w) rotate vectors the
// usual right-handed way.
#include <cmath>

namespace physkit {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { return a = a - b; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// The unit vector along a; the zero vector stays zero.
inline Vec3 Normalized(Vec3 a)
{
    float l = Length(a);
    return l > 0 ? a * (1 / l) : a;
}

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

inline Quat operator*(Quat a, Quat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quat Conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
// The unit quaternion along q; a zero quaternion becomes the identity.
inline Quat Normalized(Quat q)
{
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(l > 0)) return {};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}
// v turned by the unit quaternion q.
inline Vec3 Rotate(Quat q, Vec3 v)
{
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = Cross(u, v) * 2;
    return v + t * q.w + Cross(u, t);
}
// The rotation of angle radians about the unit axis.
inline Quat AxisAngle(Vec3 axis, float angle)
{
    float s = std::sin(angle / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// A pose in the engine's layout: a local point p lies at
// p.x * right + p.y * up + p.z * at + pos.
struct Matrix {
    Vec3 right, up, at, pos;
};

inline Vec3 TransformPoint(const Matrix& m, Vec3 p) { return m.right * p.x + m.up * p.y + m.at * p.z + m.pos; }
inline Vec3 TransformVector(const Matrix& m, Vec3 v) { return m.right * v.x + m.up * v.y + m.at * v.z; }
// A world vector in the pose's own axes (the rows are orthonormal).
inline Vec3 InverseTransformVector(const Matrix& m, Vec3 v) { return {Dot(v, m.right), Dot(v, m.up), Dot(v, m.at)}; }

inline Matrix MatrixFromPose(Quat q, Vec3 pos)
{
    return {Rotate(q, {1, 0, 0}), Rotate(q, {0, 1, 0}), Rotate(q, {0, 0, 1}), pos};
}
// The unit quaternion of the rotation rows, which must be orthonormal.
Quat QuatFromMatrix(const Matrix& m);

// The kit's time value: whole seconds and the fraction of the next second,
// kept apart so that long races keep their precision.
struct Time {
    float seconds = 0;
    float fraction = 0;
};

inline double ToSeconds(Time t) { return double(t.seconds) + double(t.fraction); }

}  // namespace physkit

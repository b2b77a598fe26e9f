#pragma once
// Shared by the animation and skin suites: an engine with both plugins
// attached, key tracks, and the poses and matrices the tests expect, worked
// out in double precision from the keys.
#include <cmath>
#include <vector>

#include "AnimBuild.h"
#include "RpSkin.h"
#include "WorldFixture.h"

namespace at {

using namespace wt;

inline RwBool AttachAnimation() { return RpHAnimPluginAttach() && RpSkinPluginAttach(); }

class AnimEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWorldEngine(RwNullGetDevice, nullptr, AttachAnimation));
        TakeError();
    }
    void TearDown() override { StopWorldEngine(); }
};

// The rotation by `degrees` about a unit axis.
inline RtQuaternion Rotation(RwVector3 axis, double degrees)
{
    const double half = degrees * M_PI / 360.0, s = std::sin(half);
    return RtQuaternion{(RwReal)(axis.x * s), (RwReal)(axis.y * s), (RwReal)(axis.z * s), (RwReal)std::cos(half)};
}

inline AnimKey Key(RwReal time, RwReal degreesAboutZ, RwVector3 translation, RwVector3 axis = {0, 0, 1})
{
    return AnimKey{time, Rotation(axis, degreesAboutZ), translation};
}

struct Pose {
    double q[4]; // x, y, z, w
    double t[3];
};

// Two keys mixed at fraction u as the engine does, in double precision:
// spherically unless the rotations' dot product (made positive) reaches
// `linearFrom`.
inline Pose Mix(const RtQuaternion &aq, const RwVector3 &at, const RtQuaternion &bq, const RwVector3 &bt, double u,
                double linearFrom)
{
    const double a[4] = {aq.x, aq.y, aq.z, aq.w};
    double b[4] = {bq.x, bq.y, bq.z, bq.w};
    double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (c < 0) {
        c = -c;
        for (double &v : b) v = -v;
    }
    double wa = 1 - u, wb = u;
    if (c < linearFrom) {
        const double theta = std::acos(c);
        wa = std::sin((1 - u) * theta) / std::sin(theta);
        wb = std::sin(u * theta) / std::sin(theta);
    }
    Pose p;
    for (int i = 0; i < 4; ++i) p.q[i] = wa * a[i] + wb * b[i];
    p.t[0] = at.x + (bt.x - at.x) * u;
    p.t[1] = at.y + (bt.y - at.y) * u;
    p.t[2] = at.z + (bt.z - at.z) * u;
    return p;
}

// A track's pose at time t in [0, duration]: the keys bracketing t are the
// first key at or after t and the one before it.
inline Pose PoseAt(const AnimTrack &track, double t, double linearFrom)
{
    size_t b = 1;
    while (b + 1 < track.size() && track[b].time < t) ++b;
    const AnimKey &A = track[b - 1], &B = track[b];
    const double span = (double)B.time - A.time;
    const double u = span != 0 ? (t - A.time) / span : 1.0;
    return Mix(A.rotation, A.translation, B.rotation, B.translation, u, linearFrom);
}

// A rotation and translation equal to a pose's within `tolerance`; the
// rotation may have either sign.
inline void ExpectPose(const RtQuaternion &q, const RwVector3 &t, const Pose &want, double tolerance,
                       const char *what = "")
{
    const double got[4] = {q.x, q.y, q.z, q.w};
    double dot = 0;
    for (int i = 0; i < 4; ++i) dot += got[i] * want.q[i];
    const double sign = dot < 0 ? -1 : 1;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], sign * want.q[i], tolerance) << what << " rotation " << i;
    EXPECT_NEAR(t.x, want.t[0], tolerance) << what;
    EXPECT_NEAR(t.y, want.t[1], tolerance) << what;
    EXPECT_NEAR(t.z, want.t[2], tolerance) << what;
}

inline RpHAnimQTKeyFrame *Slots(RpHAnimHierarchy *h, RwInt32 array = 0)
{
    return (RpHAnimQTKeyFrame *)RpHAnimHierarchyGetKeyFrames(h, array);
}

// Row-vector affine matrices in double for the expected products.
struct M {
    double r[4][3]; // right, up, at, pos
};
inline M FromRw(const RwMatrix &m)
{
    return M{{{m.right.x, m.right.y, m.right.z}, {m.up.x, m.up.y, m.up.z}, {m.at.x, m.at.y, m.at.z},
              {m.pos.x, m.pos.y, m.pos.z}}};
}
inline M Identity() { return M{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }
// a then b: a x b.
inline M operator*(const M &a, const M &b)
{
    M o{};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
            o.r[row][c] = a.r[row][0] * b.r[0][c] + a.r[row][1] * b.r[1][c] + a.r[row][2] * b.r[2][c] +
                          (row == 3 ? b.r[3][c] : 0);
    return o;
}
// The matrix of a (not necessarily unit) rotation and a translation, as
// scheme 1 makes it.
inline M FromPose(const double q[4], const double t[3])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return M{{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
              {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
              {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)},
              {t[0], t[1], t[2]}}};
}
inline M FromKey(const RtQuaternion &q, const RwVector3 &t)
{
    const double qq[4] = {q.x, q.y, q.z, q.w}, tt[3] = {t.x, t.y, t.z};
    return FromPose(qq, tt);
}
inline void ExpectMatrix(const RwMatrix &got, const M &want, double tolerance, const char *what = "")
{
    const M g = FromRw(got);
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(g.r[row][c], want.r[row][c], tolerance) << what << " " << row << "," << c;
}
inline RwVector3 Apply(const M &m, RwVector3 p, bool point = true)
{
    RwVector3 o;
    RwReal *out = &o.x;
    for (int c = 0; c < 3; ++c)
        out[c] = (RwReal)(p.x * m.r[0][c] + p.y * m.r[1][c] + p.z * m.r[2][c] + (point ? m.r[3][c] : 0));
    return o;
}

// A frame with its node id and a modelling matrix turned about z and moved.
inline RwFrame *NodeFrame(RwInt32 id, RwReal degrees = 0, RwVector3 move = {0, 0, 0})
{
    RwFrame *f = RwFrameCreate();
    RpHAnimFrameSetNodeId(f, id);
    const RwVector3 z{0, 0, 1};
    if (degrees != 0) RwFrameRotate(f, &z, degrees, rwCOMBINEREPLACE);
    RwFrameTranslate(f, &move, rwCOMBINEPOSTCONCAT);
    return f;
}

}  // namespace at

// Quaternions and matrix interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "EngineFixture.h"
#include "RtQuat.h"
#include "RtSlerp.h"

namespace {

// Checks quaternion conversion, rotation and slerp set-up, then matrix interpolation, against
// values worked out by hand or by MatrixOf. Rows builds the input matrices with position and flags
// zero, and EXPECT_QUAT compares four components within one tolerance. The tests run on a started
// engine, and those that provoke errors read them back through TakeError.
class QuatTest : public StartedEngine {
protected:
    static RwMatrix Rows(RwVector3 right, RwVector3 up, RwVector3 at)
    {
        RwMatrix m{};
        m.right = right;
        m.up = up;
        m.at = at;
        return m;
    }
};

// The rotation matrix of a unit quaternion, rows right, up, at, for points as
// row vectors: the matrix RtQuatSetFromMatrix reads back to it.
RwMatrix MatrixOf(const RtQuaternion &q)
{
    // The formulas hold for a unit quaternion only. For 90 degrees about z, z and w are both
    // 0.7071, which gives right = {0, 1, 0} and up = {-1, 0, 0}.
    const RwReal x = q.x, y = q.y, z = q.z, w = q.w;
    RwMatrix m{};
    m.right = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    m.up = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    m.at = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    return m;
}

// A macro rather than a function, so that a failure reports the line of the calling test. The
// do-while makes it one statement, and q is evaluated four times.
#define EXPECT_QUAT(q, ex, ey, ez, ew)      \
    do {                                    \
        EXPECT_NEAR((q).x, ex, 2e-3f);      \
        EXPECT_NEAR((q).y, ey, 2e-3f);      \
        EXPECT_NEAR((q).z, ez, 2e-3f);      \
        EXPECT_NEAR((q).w, ew, 2e-3f);      \
    } while (0)

TEST_F(QuatTest, MatricesGiveTheirQuaternionOnEveryBranch)
{
    RtQuaternion q;
    const RwMatrix identity = Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    ASSERT_TRUE(RtQuatSetFromMatrix(&q, &identity));
    EXPECT_QUAT(q, 0, 0, 0, 1);
    // The trace is -1 and the last diagonal element is the largest, so the result is built from z;
    // turnY does the same for y.
    const RwMatrix turnZ = Rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1});
    RtQuatSetFromMatrix(&q, &turnZ);
    EXPECT_QUAT(q, 0, 0, 1, 0);
    const RwMatrix turnY = Rows({-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    RtQuatSetFromMatrix(&q, &turnY);
    EXPECT_QUAT(q, 0, 1, 0, 0);
    // m00 = m11 above m22 with no positive trace: the tie goes to y.
    const RwMatrix turnXY = Rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1});
    RtQuatSetFromMatrix(&q, &turnXY);
    EXPECT_QUAT(q, 0.70711f, 0.70711f, 0, 0);
    EXPECT_FALSE(RtQuatSetFromMatrix(nullptr, &identity));
    EXPECT_FALSE(RtQuatSetFromMatrix(&q, nullptr));

    // Random rotations, large angles included, read back up to sign.
    std::mt19937 random(7);
    std::uniform_real_distribution<RwReal> unit(-1, 1);
    for (int i = 0; i < 200; ++i) {
        const RwVector3 axis = {unit(random), unit(random), unit(random) + 0.01f};
        RtQuaternion r;
        // The angle runs from 0 to 360 degrees, so w takes both signs. The axis is not of unit
        // length.
        ASSERT_NE(RtQuatRotate(&r, &axis, 180 * unit(random) + 180, rwCOMBINEREPLACE), nullptr);
        const RwMatrix m = MatrixOf(r);
        RtQuatSetFromMatrix(&q, &m);
        // q and -q stand for the same rotation, so the expected value is turned to the side of q
        // by the sign of their dot product.
        const RwReal sign = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w < 0 ? -1.0f : 1.0f;
        SCOPED_TRACE(i);
        EXPECT_QUAT(q, sign * r.x, sign * r.y, sign * r.z, sign * r.w);
    }
}

TEST_F(QuatTest, RotationsCombineAndAreQueriedInDegrees)
{
    // The x axis has length 2, yet the quaternion below must come out unit, with sin 45 = 0.70711
    // in x.
    const RwVector3 x = {2, 0, 0}, z = {0, 0, 1};
    RtQuaternion q;
    RtQuatRotate(&q, &x, 90, rwCOMBINEREPLACE);
    EXPECT_QUAT(q, 0.70711f, 0, 0, 0.70711f);
    EXPECT_NEAR(RtQuatModulus(&q), 1.0f, 1e-3f);
    RwVector3 axis;
    RwReal angle;
    ASSERT_EQ(RtQuatQueryRotation(&q, &axis, &angle), &q);
    EXPECT_NEAR(axis.x, 1, 1e-3f);
    EXPECT_NEAR(angle, 90, 1e-2f);
    // Turns about one axis add up in either order.
    for (RwOpCombineType op : {rwCOMBINEPRECONCAT, rwCOMBINEPOSTCONCAT}) {
        RtQuatRotate(&q, &z, 100, rwCOMBINEREPLACE);
        // 100 + 170 = 270 degrees gives w = cos 135, which is negative, so the query has to turn
        // the axis round.
        RtQuatRotate(&q, &z, 170, op);
        RtQuatQueryRotation(&q, &axis, &angle);
        // 270 degrees about z is 90 degrees about -z.
        EXPECT_NEAR(axis.z, -1, 1e-3f);
        EXPECT_NEAR(angle, 90, 1e-2f);
    }
    // With w = -1 this is still no rotation, so the angle must be 0 and not 360.
    const RtQuaternion minusOne = {0, 0, 0, -1};
    RtQuatQueryRotation(&minusOne, &axis, &angle);
    EXPECT_NEAR(angle, 0, 1e-4f);

    // Drops any earlier error, so that the codes read below belong to the calls just before them.
    TakeError();
    EXPECT_EQ(RtQuatRotate(&q, &z, 1, (RwOpCombineType)3), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x80000003);
    EXPECT_EQ(RtQuatRotate(&q, nullptr, 1, rwCOMBINEREPLACE), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x80000016);
    EXPECT_EQ(RtQuatQueryRotation(nullptr, &axis, &angle), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x80000016);
}

TEST_F(QuatTest, SlerpCachesTakeTheShorterWay)
{
    const RwVector3 z = {0, 0, 1};
    RtQuaternion a, b;
    RtQuatRotate(&a, &z, 0, rwCOMBINEREPLACE);
    // Half of 300 degrees gives w = -0.866 and z = 0.5. The dot product with a is negative, so the
    // cache uses -b.
    RtQuatRotate(&b, &z, 300, rwCOMBINEREPLACE); // the other side: -60 degrees
    RtQuatSlerpCache cache;
    RtQuatSetupSlerpCache(&a, &b, &cache);
    EXPECT_FALSE(cache.nearlyEqual);
    EXPECT_NEAR(cache.angle, M_PI / 6, 1e-4); // half of 60 degrees
    // The cached quaternions are already divided by the sine of the angle: k = 2, so start.w is 2,
    // end.w is 1.732 and end.z is -1.
    const RwReal k = 1 / std::sin((RwReal)(M_PI / 6));
    EXPECT_NEAR(cache.start.w, k, 1e-4f);
    EXPECT_NEAR(cache.end.w, -b.w * k, 1e-4f);
    EXPECT_NEAR(cache.end.z, -b.z * k, 1e-4f);
    RtQuatSetupSlerpCache(&a, &a, &cache);
    EXPECT_TRUE(cache.nearlyEqual);
    // Nearly equal ends are stored unscaled, as the sine to divide by would be close to 0.
    EXPECT_EQ(cache.start.w, a.w);

    RwReal logs[8];
    RtQuatSetupLogSlerpCache(&a, &b, logs);
    // The end turned to the start's side: -60 degrees about z, half of it logged.
    EXPECT_NEAR(logs[2], -M_PI / 6, 1e-4);
    // The logarithm of a unit quaternion has no w part.
    EXPECT_EQ(logs[3], 0);
    EXPECT_NEAR(logs[6], -M_PI / 6, 1e-4);
    EXPECT_EQ(logs[7], 0);
}

TEST_F(QuatTest, SlerpsTurnAboutOneAxisOrBlendWhenClose)
{
    RwMatrix start = Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    start.pos = {0, 0, 0};
    start.flags = 0x20003;
    RwMatrix end = Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}); // 90 degrees about z
    end.pos = {4, 2, 0};
    RtSlerp *slerp = RtSlerpCreate(rtSLERPREFENDMAT);
    ASSERT_NE(slerp, nullptr);
    RtSlerpInitialize(slerp, &start, &end);
    // With this flag the end matrix is used by reference while the start is copied, so end must
    // stay unchanged until the slerp is destroyed.
    EXPECT_EQ(slerp->endMat, &end);
    EXPECT_NE(slerp->startMat, &start);
    EXPECT_FALSE(slerp->useLerp);
    EXPECT_NEAR(slerp->angle, 90, 1e-2f);
    RwMatrix m;
    RtSlerpInterpolate(slerp, &m, 0.5f);
    EXPECT_NEAR(m.right.x, 0.70711f, 2e-3f);
    EXPECT_NEAR(m.right.y, 0.70711f, 2e-3f);
    EXPECT_NEAR(m.pos.x, 2, 1e-5f);
    EXPECT_NEAR(m.pos.y, 1, 1e-5f);
    // Fractions outside 0 to 1 are clamped: -1 gives the start, and 2 gives the end position 4,
    // not 8.
    RtSlerpInterpolate(slerp, &m, -1);
    EXPECT_EQ(m.right.x, 1);
    RtSlerpInterpolate(slerp, &m, 2);
    EXPECT_EQ(m.pos.x, 4);
    RtSlerpDestroy(slerp);

    // One degree apart: element by element, the rows made unit again.
    const RwReal c = std::cos((RwReal)(M_PI / 180)), s = std::sin((RwReal)(M_PI / 180));
    end = Rows({c, s, 0}, {-s, c, 0}, {0, 0, 1});
    end.pos = {1, 0, 0};
    slerp = RtSlerpCreate(0);
    RtSlerpInitialize(slerp, &start, &end);
    EXPECT_TRUE(slerp->useLerp);
    // A marker value: the linear path must leave the flags of the result alone.
    m.flags = 0x1234;
    RtSlerpInterpolate(slerp, &m, 0.5f);
    EXPECT_EQ(m.flags, 0x1234u);
    EXPECT_NEAR(m.right.y, std::sin((RwReal)(M_PI / 360)), 1e-4f);
    EXPECT_NEAR(m.right.x * m.right.x + m.right.y * m.right.y, 1, 1e-3f);
    EXPECT_NEAR(m.pos.x, 0.5f, 1e-6f);
    // Overrides the choice that RtSlerpInitialize made from the angle.
    RtSlerpSetLerp(slerp, FALSE);
    EXPECT_FALSE(slerp->useLerp);
    RtSlerpDestroy(slerp);
}

}  // namespace

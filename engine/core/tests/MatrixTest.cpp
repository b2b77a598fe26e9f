/*
 * Checks the matrix and vector maths, with points treated as row vectors: a transformed point is x
 * * right + y * up + z * at + pos. Much of the testing concerns the flags field, whose bits tell
 * later operations which shortcuts they may take. The tests show 0x1 standing for unit-length
 * axes, 0x2 for perpendicular axes and 0x20000 for identity. Code that writes matrix fields
 * directly has to keep these bits truthful, or a multiply or inverse may take the wrong path.
 */
#include <cmath>
#include <cstring>

#include "EngineFixture.h"

namespace {

using Matrices = StartedEngine;

// Copies the bytes so that two floats can be compared bit for bit, with no tolerance.
RwUInt32 Bits(RwReal x)
{
    RwUInt32 b;
    std::memcpy(&b, &x, 4);
    return b;
}

void ExpectNear(const RwVector3 &v, RwReal x, RwReal y, RwReal z, RwReal tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// An invertible matrix (determinant 25) whose axes are neither unit length nor perpendicular. Its
// flags are 0, so operations get no hint from it. The zeroed start also gives whole-struct memcmp
// checks defined bytes to compare.
RwMatrix General()
{
    RwMatrix m{};
    m.right = {2, 1, 0};
    m.up = {0, 3, 1};
    m.at = {1, 0, 4};
    m.pos = {5, -2, 7};
    m.flags = 0;
    return m;
}

RwVector3 Apply(const RwMatrix &m, RwVector3 p)
{
    RwVector3 out;
    RwVector3TransformPoints(&out, &p, 1, &m);
    return out;
}

}  // namespace

TEST_F(Matrices, SquareRootTablesGiveExactPowersOfFour)
{
    EXPECT_EQ(RwSqrt(4.0f), 2.0f);
    EXPECT_EQ(RwSqrt(16.0f), 4.0f);
    EXPECT_EQ(RwSqrt(0.25f), 0.5f);
    EXPECT_EQ(RwInvSqrt(0.25f), 2.0f);
    EXPECT_EQ(RwInvSqrt(4.0f), 0.5f);
    EXPECT_EQ(RwSqrt(0.0f), 0.0f);
    // The inverse root of zero is defined as 0, not infinity.
    EXPECT_EQ(RwInvSqrt(0.0f), 0.0f);
    EXPECT_EQ(Bits(RwSqrt(2.0f)), Bits(1.41421354f));
    EXPECT_EQ(Bits(RwInvSqrt(10.0f)), Bits(0.316227764f));
    for (RwReal x : {0.001f, 0.37f, 3.0f, 123.456f, 1e6f}) {
        // The tolerance scales with the result: for 1e6 the root is 1000 and may be off by 0.3.
        EXPECT_NEAR(RwSqrt(x), std::sqrt(x), std::sqrt(x) * 3e-4f) << x;
        EXPECT_NEAR(RwInvSqrt(x), 1 / std::sqrt(x), 3e-4f / std::sqrt(x)) << x;
    }
}

TEST_F(Matrices, VectorLengthsAndNormalisation)
{
    const RwVector3 v{3, 4, 0};
    EXPECT_NEAR(RwVector3Length(&v), 5.0f, 5e-3f);
    RwVector2 v2{0, 4};
    // The squared length 16 is a power of four, which the tables give exactly; 25 in the check
    // above is not, hence the tolerance there.
    EXPECT_EQ(RwVector2Length(&v2), 4.0f);
    RwVector3 n;
    EXPECT_NEAR(RwVector3Normalize(&n, &v), 5.0f, 5e-3f);
    ExpectNear(n, 0.6f, 0.8f, 0, 1e-3f);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);

    const RwVector3 zero{0, 0, 0};
    EXPECT_EQ(RwVector3Normalize(&n, &zero), 0.0f);
    ExpectNear(n, 0, 0, 0);
    // Taken before the unchecked call, so that an error seen after that call could only be its
    // own.
    RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, E_RW_ZEROLENGTH);
    EXPECT_EQ(RwVector3NormalizeUnchecked(&n, &zero), 0.0f);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
    EXPECT_EQ(RwVector2Normalize(&v2, &v2), 4.0f);
    EXPECT_EQ(v2.y, 1.0f);
}

TEST_F(Matrices, TransformsPointsAndDirections)
{
    RwMatrix m = General();
    RwVector3 pts[2] = {{1, 0, 0}, {0, 1, 1}};
    RwVector3 out[2];
    RwVector3TransformPoints(out, pts, 2, &m);
    // right + pos = (2 + 5, 1 - 2, 0 + 7). The second point gives up + at + pos.
    ExpectNear(out[0], 7, -1, 7);
    ExpectNear(out[1], 6, 1, 12);
    // Directions ignore pos, and the source may also be the destination.
    RwVector3TransformVectors(pts, pts, 2, &m);  // in place
    ExpectNear(pts[0], 2, 1, 0);
    ExpectNear(pts[1], 1, 3, 5);
}

TEST_F(Matrices, IdentityOperandsAreCopiedUnlessShortcutsAreOff)
{
    RwMatrix *id = RwMatrixCreate();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->flags, 0x20003u);
    RwMatrix m = General();
    m.flags = 0x40;  // a bit no operation owns
    RwMatrix dst;
    RwMatrixMultiply(&dst, id, &m);
    // With an identity operand the other matrix is copied whole, including flag bits that a
    // computed product would drop.
    EXPECT_EQ(std::memcmp(&dst, &m, sizeof m), 0);
    RwMatrixMultiply(&dst, &m, id);
    EXPECT_EQ(dst.flags, 0x40u);

    RwMatrixSetShortcutFlags(0);
    RwMatrixMultiply(&dst, &m, id);
    EXPECT_EQ(dst.flags, 0u);  // a full product: 0x40 & 0x20003
    ExpectNear(dst.pos, 5, -2, 7);
    // The setting outlives the single call, so the identity shortcut is switched on again.
    RwMatrixSetShortcutFlags(rwMATRIXINTERNALIDENTITY);
    RwMatrixDestroy(id);
}

TEST_F(Matrices, MultiplyAppliesTheFirstOperandFirst)
{
    RwMatrix a = General(), b{}, ab;
    RwMatrixSetIdentity(&b);
    RwVector3 axis{0, 0, 1};
    RwMatrixRotate(&b, &axis, 90, rwCOMBINEREPLACE);
    // Writing pos directly is fine here, because the rotation has already cleared the identity
    // bit.
    b.pos = {1, 2, 3};
    RwMatrixMultiply(&ab, &a, &b);
    const RwVector3 p{0.5f, -1, 2};
    // By hand, a takes p to (8, -4.5, 14). The quarter turn in b makes that (4.5, 8, 14), and its
    // shift gives (5.5, 10, 17).
    const RwVector3 viaProduct = Apply(ab, p);
    const RwVector3 viaSteps = Apply(b, Apply(a, p));
    ExpectNear(viaProduct, viaSteps.x, viaSteps.y, viaSteps.z, 1e-4f);
}

TEST_F(Matrices, RotateKeepsPreviousFlagsWithoutIdentity)
{
    RwMatrix *m = RwMatrixCreate();
    const RwVector3 axis{0, 0, 2};
    ASSERT_EQ(RwMatrixRotate(m, &axis, 90, rwCOMBINEREPLACE), m);
    // The axis has length 2, so the rotation has to normalise it to give this result.
    ExpectNear(Apply(*m, {1, 0, 0}), 0, 1, 0);
    EXPECT_EQ(m->flags, 0x3u);

    RwMatrix plain = General();
    RwMatrixRotate(&plain, &axis, 90, rwCOMBINEREPLACE);
    // The result is a pure rotation, but its flags derive from the old ones and are not measured,
    // so 0 stays 0.
    EXPECT_EQ(plain.flags, 0u);

    // Pre-concatenation keeps the position; post-concatenation rotates it.
    RwMatrix t;
    RwMatrixSetIdentity(&t);
    const RwVector3 shift{1, 0, 0};
    RwMatrixTranslate(&t, &shift, rwCOMBINEREPLACE);
    RwMatrix pre = t, post = t;
    RwMatrixRotate(&pre, &axis, 90, rwCOMBINEPRECONCAT);
    RwMatrixRotate(&post, &axis, 90, rwCOMBINEPOSTCONCAT);
    ExpectNear(pre.pos, 1, 0, 0);
    ExpectNear(post.pos, 0, 1, 0);
    RwMatrixDestroy(m);
}

TEST_F(Matrices, TranslateAndScaleFlags)
{
    RwMatrix m = General();
    m.flags = 0x100;
    const RwVector3 v{1, 2, 3};
    RwMatrixTranslate(&m, &v, rwCOMBINEREPLACE);
    // Replacing sets both axis bits and leaves the unrelated 0x100 alone.
    EXPECT_EQ(m.flags, 0x103u);
    ExpectNear(m.pos, 1, 2, 3);
    RwMatrixTranslate(&m, &v, rwCOMBINEPOSTCONCAT);
    ExpectNear(m.pos, 2, 4, 6);

    RwMatrix s;
    RwMatrixSetIdentity(&s);
    for (RwOpCombineType op : {rwCOMBINEREPLACE, rwCOMBINEPRECONCAT, rwCOMBINEPOSTCONCAT}) {
        RwMatrix x = s;
        RwMatrixScale(&x, &v, op);
        // Scaling drops all three hint bits, whichever way it is combined.
        EXPECT_EQ(x.flags, 0u) << op;
        ExpectNear(x.up, 0, 2, 0);
    }
    RwMatrix p = General();
    RwMatrixScale(&p, &v, rwCOMBINEPOSTCONCAT);
    // Scaling afterwards also scales the position: -2 * 2 = -4 and 7 * 3 = 21.
    ExpectNear(p.pos, 5, -4, 21);

    // A combine operation outside the three known values is refused with null.
    EXPECT_EQ(RwMatrixTranslate(&m, &v, (RwOpCombineType)3), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(RwMatrixScale(&m, &v, (RwOpCombineType)-1), nullptr);
    EXPECT_EQ(RwMatrixTransform(&m, &s, (RwOpCombineType)7), nullptr);
    EXPECT_EQ(RwMatrixRotate(&m, &v, 1, (RwOpCombineType)4), nullptr);
}

TEST_F(Matrices, TransformCombines)
{
    RwMatrix a = General(), t = General();
    t.pos = {0, 0, 0};
    a.flags = 0x3 | 0x100;
    RwMatrix pre = a, post = a, expected;
    RwMatrixTransform(&pre, &t, rwCOMBINEPRECONCAT);
    // Pre-concatenation is t times a, and post-concatenation is a times t.
    RwMatrixMultiply(&expected, &t, &a);
    ExpectNear(pre.right, expected.right.x, expected.right.y, expected.right.z);
    // t carries no hints, so the product loses 0x3; the unrelated bit survives from the
    // destination.
    EXPECT_EQ(pre.flags, 0x100u);
    RwMatrixTransform(&post, &t, rwCOMBINEPOSTCONCAT);
    RwMatrixMultiply(&expected, &a, &t);
    ExpectNear(post.pos, expected.pos.x, expected.pos.y, expected.pos.z);
    RwMatrix replaced = a;
    RwMatrixTransform(&replaced, &t, rwCOMBINEREPLACE);
    EXPECT_EQ(std::memcmp(&replaced, &t, sizeof t), 0);
}

TEST_F(Matrices, InverseOfOrthonormalIsTheTranspose)
{
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    const RwVector3 axis{1, 1, 0}, shift{3, -1, 2};
    RwMatrixRotate(&m, &axis, 30, rwCOMBINEREPLACE);
    RwMatrixTranslate(&m, &shift, rwCOMBINEPOSTCONCAT);
    ASSERT_EQ(m.flags & 0x3u, 0x3u);
    RwMatrix inv{};
    RwMatrixInvert(&inv, &m);
    // Exact equality holds because with both axis bits set the rotation part is transposed, not
    // computed through a determinant.
    EXPECT_EQ(inv.right.y, m.up.x);
    EXPECT_EQ(inv.at.x, m.right.z);
    EXPECT_EQ(inv.flags & 0x20003u, 0x3u);
    const RwVector3 p{0.3f, 2, -5};
    const RwVector3 back = Apply(inv, Apply(m, p));
    ExpectNear(back, p.x, p.y, p.z, 1e-4f);
}

TEST_F(Matrices, GeneralInverseDropsOrthonormalHints)
{
    const RwMatrix m = General();
    RwMatrix inv{};
    inv.flags = 0x3 | 0x100;  // stale hints from whatever the destination held
    RwMatrixInvert(&inv, &m);
    // The general path clears 0x3 in the destination, since the inverse of a skewed matrix is not
    // orthonormal.
    EXPECT_EQ(inv.flags, 0x100u);
    const RwVector3 p{1, 2, 3};
    const RwVector3 back = Apply(inv, Apply(m, p));
    ExpectNear(back, 1, 2, 3, 1e-4f);

    RwMatrix singular{};
    singular.right = {1, 2, 3};
    // Twice right, which makes the determinant 0.
    singular.up = {2, 4, 6};
    singular.at = {0, 1, 1};
    RwMatrixInvert(&inv, &singular);
    // The adjugate, unscaled: first column is up x at.
    ExpectNear({inv.right.x, inv.up.x, inv.at.x}, -2, -2, 2);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
}

TEST_F(Matrices, OrthoNormalizeRebuildsTheRightRows)
{
    RwMatrix m{};
    m.up = {0, 2, 0};
    m.at = {0, 0, 3};
    m.pos = {4, 5, 6};
    m.flags = 0x20000;
    RwMatrixOrthoNormalize(&m, &m);
    // right was zero and comes back as up x at, once those two have been normalised.
    ExpectNear(m.right, 1, 0, 0);
    ExpectNear(m.at, 0, 0, 1);
    ExpectNear(m.pos, 4, 5, 6);
    // The stale identity bit goes and the axis bits are set.
    EXPECT_EQ(m.flags, 0x3u);

    RwMatrix skew = General();
    RwMatrix o;
    // o is otherwise uninitialised, so its flags need a defined value first.
    o.flags = 0;
    RwMatrixOrthoNormalize(&o, &skew);
    EXPECT_NEAR(RwMatrixDeterminant(&o), 1.0f, 2e-3f);
    RwMatrixUpdateFlags(&o, 1e-3f);
    EXPECT_EQ(o.flags & 0x3u, 0x3u);
}

TEST_F(Matrices, QueryRotationFindsAxisAngleAndCentre)
{
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    RwVector3 axis, centre;
    RwReal angle;
    RwMatrixQueryRotation(&m, &axis, &angle, &centre);
    ExpectNear(axis, 0, 0, 0);
    EXPECT_EQ(angle, 0.0f);

    const RwVector3 x{1, 0, 0};
    // At half a turn the antisymmetric part of the matrix vanishes, so the axis cannot be read
    // from it and needs a separate path.
    RwMatrixRotate(&m, &x, 180, rwCOMBINEREPLACE);
    RwMatrixQueryRotation(&m, &axis, &angle, &centre);
    ExpectNear(axis, 1, 0, 0, 1e-3f);
    EXPECT_NEAR(angle, 180.0f, 1e-3f);

    // A quarter turn about z: I - rotation is singular along the axis, so the
    // centre is pos times the unscaled adjugate, which keeps only the z part.
    const RwVector3 z{0, 0, 1};
    RwMatrixRotate(&m, &z, 90, rwCOMBINEREPLACE);
    // Exact zeros and ones replace any rounding left by the rotation, which keeps I - rotation
    // exactly singular.
    m.right = {0, 1, 0};
    m.up = {-1, 0, 0};
    m.pos = {1, -1, 3};
    RwMatrixQueryRotation(&m, &axis, &angle, &centre);
    ExpectNear(axis, 0, 0, 1, 1e-3f);
    EXPECT_NEAR(angle, 90.0f, 1e-2f);
    // The only surviving cofactor is 1 * 1 + 1 * 1 = 2, and 2 * 3 = 6.
    ExpectNear(centre, 0, 0, 6);
}

TEST_F(Matrices, UpdateFlagsMeasuresTheMatrix)
{
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    m.flags = 0;
    RwMatrixUpdateFlags(&m, 1e-5f);
    EXPECT_EQ(m.flags, 0x20003u);
    m.pos.x = 1;
    RwMatrixUpdateFlags(&m, 1e-5f);
    // A translation rules out identity but leaves the axes orthonormal.
    EXPECT_EQ(m.flags, 0x3u);
    m.right.x = 2;
    RwMatrixUpdateFlags(&m, 1e-5f);
    // right now has length 2: still perpendicular to the others, no longer unit length.
    EXPECT_EQ(m.flags, 0x2u);
    RwMatrixMarkModified(RwMatrixSetIdentity(&m));
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(RwMatrixDeterminant(&m), 1.0f);
}

TEST_F(Matrices, HexDigits)
{
    EXPECT_EQ(RwHexDigit(10), 'a');
    EXPECT_EQ(RwHexDigit(1), '1');
    EXPECT_EQ(RwHexDigit(15), 'f');
    // Digit 0 gives the zero character, not '0', just as out-of-range 16 does.
    EXPECT_EQ(RwHexDigit(0), 0);
    EXPECT_EQ(RwHexDigit(16), 0);
    // The 0x100 part of the value has no effect.
    EXPECT_EQ(RwHexDigit(0x10A), 'a');
}

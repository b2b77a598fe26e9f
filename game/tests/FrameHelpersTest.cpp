// Whole-degree cosine and sine, world matrices on demand, aiming, points
// between frames, placing a frame at a world matrix, heading angles, the far
// clipping distance and the screen projection.
#include <cmath>

#include "GameEngineFixture.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/Trigonometry.h"

namespace {

// The angle in radians between neighbouring table entries. Entry 2048 being -1 puts half a turn
// there, so a full turn is 4096 entries.
constexpr double kTurn = 2.0 * M_PI / kCosTableSize;

TEST(CosineTable, LooksUpWholeDegrees)
{
    // Fills gCosTable, which the checks below read both directly and as the expected result of the
    // lookups.
    BuildCosineTable();
    EXPECT_EQ(gCosTable[0], 1.0f);
    EXPECT_EQ(gCosTable[2048], -1.0f);
    EXPECT_FLOAT_EQ(gCosTable[1], (float)std::cos(kTurn));
    EXPECT_FLOAT_EQ(gCosTable[3000], (float)std::cos(3000 * kTurn));

    // Degrees are cut towards zero and then wrapped: -0.99 becomes 0, -359.9 becomes -359 and so
    // 1, and -765 becomes -45 and so 315. 1.0e10 is exact as a float and leaves 280 after whole
    // turns. NaN and infinity have no whole degree and count as 0.
    struct Case {
        RwReal degrees;
        RwInt32 whole; // the whole degrees in [0, 360) the lookup uses
    } cases[] = {
        {0, 0},       {90, 90},         {-90, 270},     {270, 270},     {360, 0},      {0.99f, 0},
        {-0.99f, 0},  {59.9f, 59},      {-359.9f, 1},   {765, 45},      {-765, 315},   {1.0e10f, 280},
        {-1.0e10f, 80}, {NAN, 0},       {INFINITY, 0},
    };
    for (const Case &c : cases) {
        // The index is rounded down by integer division: 59 degrees gives 59 * 4096 / 360 = 671.
        EXPECT_EQ(CosDeg(c.degrees), gCosTable[c.whole * 4096 / 360]) << c.degrees;
        // The sine comes from the same table through sin(d) = -cos(d + 90). For 270 degrees the
        // sum wraps to 0, giving -1.
        EXPECT_EQ(SinDeg(c.degrees), -gCosTable[(c.whole + 90) % 360 * 4096 / 360]) << c.degrees;
    }
    EXPECT_EQ(CosDeg(90), gCosTable[1024]);
    EXPECT_EQ(CosDeg(-90), gCosTable[3072]);
    EXPECT_EQ(SinDeg(90), 1.0f);
    EXPECT_EQ(SinDeg(-90), -1.0f);
    // 30 and 60 degrees fall between entries (60 gives 682.67, cut to 682), so the result can be
    // off by up to one step of about 0.0015, hence the wide tolerance.
    EXPECT_NEAR(SinDeg(30), 0.5f, 2e-3f);
    EXPECT_NEAR(CosDeg(60), 0.5f, 2e-3f);
}

// Row-vector matrices in double: a point maps to x right + y up + z at + pos.
struct M {
    double r[4][3];
};
M FromRw(const RwMatrix &m)
{
    return M{{{m.right.x, m.right.y, m.right.z}, {m.up.x, m.up.y, m.up.z}, {m.at.x, m.at.y, m.at.z},
              {m.pos.x, m.pos.y, m.pos.z}}};
}
// Row 3 is the position, the one row that also picks up b's translation; the axis rows are
// directions and are only turned.
M operator*(const M &a, const M &b) // a then b
{
    M o{};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
            o.r[row][c] = a.r[row][0] * b.r[0][c] + a.r[row][1] * b.r[1][c] + a.r[row][2] * b.r[2][c] +
                          (row == 3 ? b.r[3][c] : 0);
    return o;
}
RwVector3 Apply(const M &m, RwVector3 p)
{
    RwVector3 o;
    RwReal *out = &o.x;
    for (int c = 0; c < 3; ++c) out[c] = (RwReal)(p.x * m.r[0][c] + p.y * m.r[1][c] + p.z * m.r[2][c] + m.r[3][c]);
    return o;
}
void ExpectMatrix(const RwMatrix &got, const M &want, const char *what = "")
{
    const M g = FromRw(got);
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(g.r[row][c], want.r[row][c], 1e-4) << what << " " << row << "," << c;
}
void ExpectVector(const RwVector3 &got, RwVector3 want, const char *what = "")
{
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}
// v must not be the zero vector, since its length is the divisor.
RwVector3 Unit(RwVector3 v)
{
    const double l = std::sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
    return {(RwReal)(v.x / l), (RwReal)(v.y / l), (RwReal)(v.z / l)};
}

class FrameHelpers : public GameEngine {
protected:
    // A frame turned about an axis and then moved.
    static RwFrame *Frame(RwVector3 axis, RwReal degrees, RwVector3 move, RwFrame *parent = nullptr)
    {
        RwFrame *f = RwFrameCreate();
        // Replacing sets the rotation first; the move is then concatenated after it, so it is
        // measured along the parent's axes and not along the turned ones.
        RwFrameRotate(f, &axis, degrees, rwCOMBINEREPLACE);
        RwFrameTranslate(f, &move, rwCOMBINEPOSTCONCAT);
        if (parent != nullptr) RwFrameAddChild(parent, f);
        return f;
    }
    void SetUp() override
    {
        // The engine has to be running before frames are created, and TearDown goes the other way
        // round, releasing the frames first.
        GameEngine::SetUp();
        // The root's quarter turn takes +z to +x, so the child's origin (0, 2, 1) lands at (6, 2,
        // 0) in the world. Mixing up local and world space therefore shows in the results.
        root = Frame({0, 1, 0}, 90, {5, 0, 0});
        child = Frame({1, 0, 0}, 30, {0, 2, 1}, root);
    }
    void TearDown() override
    {
        // Destroys the child along with the root; frames that a test creates outside this
        // hierarchy are destroyed by that test.
        RwFrameDestroyHierarchy(root);
        GameEngine::TearDown();
    }
    RwFrame *root = nullptr, *child = nullptr;
};

TEST_F(FrameHelpers, WorldMatricesComeFromTheRootWhileTheHierarchyWaits)
{
    // The hierarchy has not been synchronised yet, so the stored ltm matrices cannot be relied on
    // and the result has to come from the modelling matrices.
    ASSERT_TRUE(RwFrameIsDirty(child));
    const M want = FromRw(child->modelling) * FromRw(root->modelling);
    ExpectMatrix(*GetFrameLTM(child), want);
    // Asking for the child's matrix has also brought its parent's ltm up to date.
    ExpectMatrix(root->ltm, FromRw(root->modelling));
    EXPECT_TRUE(RwFrameIsDirty(child)); // the engine's synchronisation still runs
    // A frame moved afterwards is recomputed at the next call.
    const RwVector3 up{0, 3, 0};
    // Only the parent moves here, so the child's matrix must follow a change made further up.
    RwFrameTranslate(root, &up, rwCOMBINEPOSTCONCAT);
    ExpectMatrix(*GetFrameLTM(child), FromRw(child->modelling) * FromRw(root->modelling));
    EXPECT_EQ(GetFrameLTM(nullptr), nullptr);
}

TEST_F(FrameHelpers, AimingTurnsOneAxisAtAWorldPoint)
{
    // A root frame: the at axis points at the target, up stays on the old up's side.
    RwFrame *f = Frame({0, 0, 1}, 20, {1, 1, 1});
    const RwVector3 target{4, 5, -3};
    FrameAimAt(f, &target);
    const RwMatrix &m = f->modelling;
    ExpectVector(m.at, Unit({3, 4, -4}), "at");
    ExpectVector(m.pos, {1, 1, 1}, "position kept");
    // The up axis must be square to the new at axis, yet still lean the way the old one did.
    EXPECT_NEAR(m.up.x * m.at.x + m.up.y * m.at.y + m.up.z * m.at.z, 0, 1e-5);
    EXPECT_GT(m.up.y, 0);

    // Aiming at its own position changes nothing.
    const RwMatrix before = f->modelling;
    // The direction to the target has zero length here, so there is nothing to aim along.
    const RwVector3 self{1, 1, 1};
    FrameAimAt(f, &self);
    FrameAimUpAt(f, &self);
    ExpectMatrix(f->modelling, FromRw(before));

    // A child frame: the world at axis points from its world position at the point.
    const RwVector3 point{-3, 7, 2};
    // The point is in world space while the child's modelling matrix is relative to a turned and
    // moved parent, so the aim has to allow for the root.
    FrameAimAt(child, &point);
    const RwMatrix &w = *GetFrameLTM(child);
    ExpectVector(w.at, Unit({point.x - w.pos.x, point.y - w.pos.y, point.z - w.pos.z}), "child at");
    const RwVector3 above{6, -1, 4};
    FrameAimUpAt(child, &above);
    const RwMatrix &u = *GetFrameLTM(child);
    ExpectVector(u.up, Unit({above.x - u.pos.x, above.y - u.pos.y, above.z - u.pos.z}), "child up");
    RwFrameDestroy(f);
}

TEST_F(FrameHelpers, AimingAlongTheOtherAxisFallsBackOnTheOldRight)
{
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    m.pos = {1, 2, 3};
    const RwVector3 above{1, 7, 3}, ahead{1, 2, 9};
    // The target is (0, 5, 0) away, parallel to the old up, which therefore cannot fix the roll.
    // With right kept at (1, 0, 0), up is at x right = (0, 0, -1).
    MatrixAimAt(&m, &above); // at along the old up
    ExpectVector(m.at, {0, 1, 0});
    ExpectVector(m.up, {0, 0, -1});
    ExpectVector(m.right, {1, 0, 0});
    ExpectVector(m.pos, {1, 2, 3});

    RwMatrixSetIdentity(&m);
    m.pos = {1, 2, 3};
    // The same case with the axes swapped: up becomes (0, 0, 1), and at is right x up = (0, -1,
    // 0).
    MatrixAimUpAt(&m, &ahead); // up along the old at
    ExpectVector(m.up, {0, 0, 1});
    ExpectVector(m.at, {0, -1, 0});
    ExpectVector(m.right, {1, 0, 0});

    RwFrame *f = Frame({0, 1, 0}, 0, {0, 0, 0});
    const RwVector3 straightUp{0, 4, 0};
    FrameAimAt(f, &straightUp);
    ExpectVector(f->modelling.at, {0, 1, 0});
    ExpectVector(f->modelling.up, {0, 0, -1});
    RwFrameDestroy(f);
}

TEST_F(FrameHelpers, PointsMoveBetweenFrameSpaces)
{
    RwFrame *other = Frame({0, 0, 1}, -45, {0, 0, 7});
    const RwVector3 p{1, 2, 3};
    RwVector3 out;
    // child space to other's space: through the world.
    EXPECT_EQ(TransformPointBetweenFrames(&out, &p, child, other), &out);
    // The expected world point is worked out in double from the modelling matrices, independently
    // of the function under test.
    const RwVector3 world = Apply(FromRw(child->modelling) * FromRw(root->modelling), p);
    RwMatrix inverse;
    RwMatrixInvert(&inverse, GetFrameLTM(other));
    ExpectVector(out, Apply(FromRw(inverse), world), "between");
    // A null from frame reads a world point, a null to frame gives one.
    TransformPointBetweenFrames(&out, &p, child, nullptr);
    ExpectVector(out, world, "to the world");
    TransformPointBetweenFrames(&out, &world, nullptr, child);
    ExpectVector(out, p, "from the world");
    out = p;
    TransformPointBetweenFrames(&out, &out, nullptr, nullptr);
    ExpectVector(out, p, "in place");
    // A null point gives the zero vector; out still holds p beforehand, so leaving it untouched
    // would fail.
    TransformPointBetweenFrames(&out, nullptr, child, other);
    ExpectVector(out, {0, 0, 0}, "null point");
    RwFrameDestroy(other);
}

TEST_F(FrameHelpers, AFramePlacedAtAWorldMatrixHasIt)
{
    RwMatrix target;
    RwMatrixSetIdentity(&target);
    const RwVector3 axis = Unit({1, 2, -1});
    RwMatrixRotate(&target, &axis, 70, rwCOMBINEREPLACE);
    const RwVector3 at{-4, 3, 8};
    RwMatrixTranslate(&target, &at, rwCOMBINEPOSTCONCAT);

    // The root goes first, so the child is then placed under a parent already at the target, and
    // its own modelling matrix has to come out as identity.
    for (RwFrame *f : {root, child}) {
        RwMatrix *result = SetFrameWorldMatrix(f, &target);
        ASSERT_EQ(result, &f->ltm);
        ExpectMatrix(*result, FromRw(target), "copied");
        // A result written to ltm alone would be lost here; the match afterwards shows that the
        // modelling matrix was set too.
        RwFrameSyncHierarchy(RwFrameGetRoot(f)); // recompute from the modelling matrices
        ExpectMatrix(f->ltm, FromRw(target), f == root ? "root" : "child");
    }
    EXPECT_EQ(SetFrameWorldMatrix(nullptr, &target), nullptr);
}

TEST_F(FrameHelpers, HeadingAnglesAreSignedTowardsTheLeft)
{
    struct Case {
        RwReal yaw; // a's turn about y, relative to b
        RwReal want;
    } cases[] = {{0, 0}, {90, -90}, {-90, 90}, {45, -45}, {-120, 120}, {150, -150}};
    // b is itself turned by 30 degrees and stands elsewhere than a, so only the difference in yaw
    // may count, not the world heading or the positions.
    RwFrame *b = Frame({0, 1, 0}, 30, {3, 0, 0});
    for (const Case &c : cases) {
        RwFrame *a = Frame({0, 1, 0}, 30 + c.yaw, {-9, 4, 1});
        EXPECT_NEAR(GetFrameAngleTo(a, b), c.want, 0.05) << c.yaw;
        RwFrameDestroy(a);
    }
    // a's at axis along b's +x: a quarter turn to b's right.
    RwMatrix a;
    RwMatrixSetIdentity(&a);
    a.at = {1, 0, 0};
    a.right = {0, 0, -1};
    // The axes were written by hand after RwMatrixSetIdentity, so the matrix is marked as changed
    // before it is used.
    RwMatrixMarkModified(&a);
    EXPECT_NEAR(GetMatrixAngleTo(&a, nullptr), -90, 0.05);
    RwFrame *behind = Frame({0, 1, 0}, 180, {0, 0, 0});
    // 180 and -180 are the same heading and rounding may give either, so the sign is dropped.
    EXPECT_NEAR(std::fabs(GetFrameAngleTo(behind, nullptr)), 180, 0.05);
    RwFrameDestroy(behind);
    // Straight up: no heading.
    RwFrame *pitched = Frame({1, 0, 0}, -90, {0, 0, 0});
    EXPECT_EQ(GetFrameAngleTo(pitched, nullptr), 0.0f);
    EXPECT_EQ(GetFrameAngleTo(child, child), 0.0f);
    EXPECT_EQ(GetFrameAngleTo(nullptr, nullptr), 0.0f);
    RwFrameDestroy(pitched);
    RwFrameDestroy(b);
}

TEST(FarClip, FollowsTheViewDistanceSetting)
{
    // With a base of 500 the values up to 0.5 follow 500 * 2 * setting, so 0.25 gives 250, but 0
    // gives 100 and not 0. Above 0.5 they follow 500 * 20 * (setting - 0.5): 0.51 drops back to
    // 100, 0.75 gives 2500 and 1 gives 5000.
    struct Case {
        RwReal setting, want;
    } cases[] = {{0.5f, 500}, {1.0f, 5000}, {0.51f, 100}, {0.0f, 100}, {0.25f, 250}, {0.75f, 2500}};
    for (const Case &c : cases) EXPECT_NEAR(ComputeFarClipDistance(500, c.setting), c.want, 1e-2) << c.setting;
    RwVector3 v{1, 2, 3};
    EXPECT_EQ(V3dLengthSquared(&v), 14.0f);
}

TEST_F(GameEngine, PointsProjectOntoTheFrameBuffer)
{
    RwCamera camera{};
    RwMatrixSetIdentity(&camera.viewMatrix);
    // Moves every point one unit along z, so p is at depth 4 in view space.
    camera.viewMatrix.pos = {0, 0, 1};
    RwRaster raster{};
    raster.width = 640;
    raster.height = 480;
    raster.nOffsetX = 10;
    raster.nOffsetY = 20;
    camera.frameBuffer = &raster;
    camera.projectionType = rwPERSPECTIVE;
    const RwVector3 p{1, 2, 3};
    RwVector2 s = WorldToScreen(&p, &camera);
    // x is 640 * 1 / 4 + 10 = 170 and y is 480 * 2 / 4 + 20 = 260: the raster size scales the
    // divided point, then its offset is added.
    EXPECT_FLOAT_EQ(s.x, 640.0f * 1 / 4 + 10);
    EXPECT_FLOAT_EQ(s.y, 480.0f * 2 / 4 + 20);
    const RwVector3 behind{1, 2, -3}; // z -2: mirrored
    s = WorldToScreen(&behind, &camera);
    EXPECT_FLOAT_EQ(s.x, 640.0f * 1 / -2 + 10);
    // A parallel projection returns the view-space x and y as they are, without depth division,
    // raster size or offset.
    camera.projectionType = rwPARALLEL;
    s = WorldToScreen(&p, &camera);
    EXPECT_FLOAT_EQ(s.x, 1);
    EXPECT_FLOAT_EQ(s.y, 2);
    s = WorldToScreen(nullptr, &camera);
    EXPECT_EQ(s.x, 0);
}

}  // namespace

// Line segments against spheres, boxes and triangles.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "RtLine.h"

namespace {

class LineTest : public StartedEngine {};

TEST_F(LineTest, SpheresGiveTheParameterNearestTheirCentre)
{
    // want is the fraction of the way from start to end, with -1 for a miss.
    struct Case {
        RwLine line;
        RwSphere sphere;
        RwReal want;
    };
    // In the first case the centre is 1 away from the line, within the radius of 2, and nearest to
    // it at x = 5 of 10, hence 0.5. Results can leave the range 0 to 1: -0.1 is a hit, so a miss
    // is told by -1 and not by the sign.
    const Case cases[] = {
        {{{0, 0, 0}, {10, 0, 0}}, {{5, 1, 0}, 2}, 0.5f},
        {{{0, 0, 0}, {10, 0, 0}}, {{5, 1, 0}, 0.5f}, -1.0f},
        {{{0, 0, 0}, {10, 0, 0}}, {{-5, 0, 0}, 1}, -1.0f},   // behind the start
        {{{0, 0, 0}, {10, 0, 0}}, {{-1, 0, 0}, 2}, -0.1f},   // the start is inside
        {{{0, 0, 0}, {10, 0, 0}}, {{15, 0, 0}, 1}, 1.5f},    // beyond the end
        {{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, 1}, 0.0f},      // no length, inside
    };
    // Taken by reference, so that subtracting the array gives the case's index for the message.
    for (const Case &c : cases)
        EXPECT_NEAR(RtLineIntersectSphere(&c.line, &c.sphere), c.want, 2e-3f) << &c - cases;
    EXPECT_EQ(RtLineIntersectSphere(nullptr, &cases[0].sphere), -1.0f);
    RwError e;
    RwErrorGet(&e);
    EXPECT_EQ(e.errorCode, (RwInt32)0x80000016);
}

TEST_F(LineTest, LinesAreClippedOntoBoxFaces)
{
    const RwBBox box = {{2, 2, 2}, {-2, -2, -2}};
    struct Case {
        RwLine line;
        bool kept;
        RwLine want;
    };
    // The last line reaches x = -2 at y = 3, already above the box, and so never enters it
    // although its extent overlaps the box on each axis.
    const Case cases[] = {
        {{{-1, 0, 0}, {1, 1, 1}}, true, {{-1, 0, 0}, {1, 1, 1}}},  // wholly inside: unchanged
        {{{0, 0, 0}, {2, 0, 0}}, true, {{0, 0, 0}, {2, 0, 0}}},    // ends on a face: kept
        {{{-4, 0, 0}, {4, 0, 0}}, true, {{-2, 0, 0}, {2, 0, 0}}},
        {{{0, -4, 1}, {0, 0, 1}}, true, {{0, -2, 1}, {0, 0, 1}}},
        {{{-4, -4, 0}, {4, 4, 0}}, true, {{-2, -2, 0}, {2, 2, 0}}},
        {{{3, 0, 0}, {5, 5, 5}}, false, {}},
        {{{-5, 0, 0}, {0, 5, 0}}, false, {}}, // passes the corner outside
    };
    for (const Case &c : cases) {
        // Clipping moves the ends in place, so it works on a copy of the constant case.
        RwLine line = c.line;
        RwLine *got = RtLineClipToBox(&line, &box);
        EXPECT_EQ(got != nullptr, c.kept) << &c - cases;
        if (!c.kept) continue;
        // Steps through x, y and z as three adjacent reals.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((&line.start.x)[i], (&c.want.start.x)[i], 1e-5f) << &c - cases;
            EXPECT_NEAR((&line.end.x)[i], (&c.want.end.x)[i], 1e-5f) << &c - cases;
        }
    }
    EXPECT_EQ(RtLineClipToBox(nullptr, &box), nullptr);
}

TEST_F(LineTest, TrianglesAreHitInsideTheirEdgesFromEitherSide)
{
    const RwVector3 a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0}, n = {0, 0, 1};
    const RwLine down = {{1, 1, 2}, {1, 1, -2}}, up = {{1, 1, -2}, {1, 1, 6}}, outside = {{3, 3, 2}, {3, 3, -2}},
                 parallel = {{1, 1, 1}, {2, 1, 1}}, away = {{1, 1, 2}, {1, 1, 4}};
    // Falling from 2 to -2 meets the plane halfway. The next line climbs from -2 to 6 and meets it
    // after 2 of 8, at 0.25, from the back.
    EXPECT_NEAR(RtLineIntersectTriangle(&down, &n, &a, &b, &c), 0.5f, 1e-6f);
    EXPECT_NEAR(RtLineIntersectTriangle(&up, &n, &a, &b, &c), 0.25f, 1e-6f);
    // At (3, 3) the sum of 6 is beyond the slanted edge, where x + y = 4.
    EXPECT_EQ(RtLineIntersectTriangle(&outside, &n, &a, &b, &c), -1.0f);
    EXPECT_EQ(RtLineIntersectTriangle(&parallel, &n, &a, &b, &c), -1.0f);
    EXPECT_EQ(RtLineIntersectTriangle(&away, &n, &a, &b, &c), -1.0f);
    // A triangle standing in the y-z plane is projected without x.
    const RwVector3 p = {1, 0, 0}, q = {1, 4, 0}, r = {1, 0, 4}, nx = {1, 0, 0};
    // Seen along y or z this triangle shrinks to a line, so the inside test needs the y-z view.
    // From x = 0 to 4 the plane x = 1 is met at 0.25.
    const RwLine across = {{0, 1, 1}, {4, 1, 1}};
    EXPECT_NEAR(RtLineIntersectTriangle(&across, &nx, &p, &q, &r), 0.25f, 1e-6f);
    EXPECT_EQ(RtLineIntersectTriangle(&across, nullptr, &p, &q, &r), -1.0f);
}

}  // namespace

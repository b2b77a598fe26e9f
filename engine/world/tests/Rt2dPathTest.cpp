// Paths: points, normals and mitres, running lengths, shapes, flattening,
// bounding boxes and pruning.
#include <array>
#include <cmath>
#include <vector>

#include "Rt2dFixture.h"

namespace {

constexpr RwReal kEps = 5e-3f; // the square roots are table-driven

// Copies the points of this one record, not of those chained behind it through next, so the result
// stays valid after the path is emptied, grown or destroyed.
std::vector<Rt2dPathPoint> Points(const Rt2dPath *record)
{
    const Rt2dPathPoint *p = (const Rt2dPathPoint *)record->points->data;
    return std::vector<Rt2dPathPoint>(p, p + record->points->numElements);
}

int Records(const Rt2dPath *path)
{
    int n = 0;
    for (; path != nullptr; path = path->next) ++n;
    return n;
}

// TearDown destroys whatever path points at, so a test that gets a new head from a call has to
// store it back here.
class Rt2dPathTest : public Rt2dTest {
protected:
    void SetUp() override
    {
        Rt2dTest::SetUp();
        path = Rt2dPathCreate();
        ASSERT_NE(path, nullptr);
    }
    void TearDown() override
    {
        Rt2dPathDestroy(path);
        Rt2dTest::TearDown();
    }
    Rt2dPath *path = nullptr;
};

// A segment's normal is its unit direction (dx, dy) turned to (dy, -dx). Where two segments meet,
// the mitre is (n1 + n2) / (1 + n1.n2): the normals (0, -1) and (1, 0) give (1, -1).
TEST_F(Rt2dPathTest, NormalsMitresAndRunningLengths)
{
    struct Case {
        std::vector<std::pair<RwReal, RwReal>> line; // moveto, then linetos
        bool close;
        std::vector<std::array<RwReal, 3>> want;     // normal x, normal y, length of each point
    };
    // In the closed triangle the way home has the normal (-0.7071, 0.7071). Added to (0, -1) that
    // is (-0.7071, -0.2929), and the divisor is 1 - 0.7071 = 0.2929, hence (-2.4142, -1) at both
    // ends; the last length is 2 + 1.4142.
    const Case cases[] = {
        // One segment gives both ends its normal, right of travel.
        {{{0, 0}, {1, 0}}, false, {{0, -1, 0}, {0, -1, 1}}},
        // A corner gets the mitre, whose dot product with both normals is 1.
        {{{0, 0}, {1, 0}, {1, 1}}, false, {{0, -1, 0}, {1, -1, 1}, {1, 0, 2}}},
        // Closing adds the segment home and shares one mitre at both ends.
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true, {{-1, -1, 0}, {1, -1, 2}, {1, 1, 4}, {-1, 1, 6}, {-1, -1, 8}}},
        // Closing where the last point already is adds nothing.
        {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true, {{-2.4142f, -1, 0}, {1, -1, 1}, {1, 2.4142f, 2},
                                                 {-2.4142f, -1, 3.4142f}}},
        // A zero-length segment keeps the normal it follows.
        {{{0, 0}, {1, 0}, {1, 0}, {2, 0}}, false, {{0, -1, 0}, {0, -1, 1}, {0, -1, 1}, {0, -1, 2}}},
        // Turning straight back has no finite mitre: the joint takes the new segment's normal.
        {{{0, 0}, {1, 0}, {0, 0}}, false, {{0, -1, 0}, {0, 1, 1}, {0, 1, 2}}},
    };
    for (const Case &c : cases) {
        Rt2dPathEmpty(path);
        Rt2dPathMoveto(path, c.line[0].first, c.line[0].second);
        for (size_t i = 1; i < c.line.size(); ++i) ASSERT_NE(Rt2dPathLineto(path, c.line[i].first, c.line[i].second), nullptr);
        if (c.close) Rt2dPathClose(path);
        const auto pts = Points(path);
        ASSERT_EQ(pts.size(), c.want.size()) << "case " << &c - cases;
        EXPECT_EQ(path->closed, c.close ? 1u : 0u);
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].kind, i == 0 ? 0u : 1u);
            EXPECT_NEAR(pts[i].nx, c.want[i][0], kEps) << "case " << &c - cases << " point " << i;
            EXPECT_NEAR(pts[i].ny, c.want[i][1], kEps) << "case " << &c - cases << " point " << i;
            EXPECT_NEAR(pts[i].length, c.want[i][2], kEps) << "case " << &c - cases << " point " << i;
        }
    }
}

TEST_F(Rt2dPathTest, SubPathsShapesAndTheirPointCounts)
{
    Rt2dPathMoveto(path, 0, 0);
    Rt2dPathMoveto(path, 1, 1);
    EXPECT_EQ(Records(path), 2);
    EXPECT_EQ(path->points->numElements, 1);

    Rt2dPathEmpty(path);
    ASSERT_EQ(Rt2dPathAddRect(path, 1, 2, 3, 4), path);
    auto rect = Points(path);
    ASSERT_EQ(rect.size(), 5u);
    EXPECT_EQ(rect[4].x, rect[0].x);
    EXPECT_EQ(rect[4].y, rect[0].y);
    EXPECT_EQ(path->flat, 1u);
    Rt2dPathAddRect(path, 0, 0, 1, 1); // a path with points starts another sub-path
    EXPECT_EQ(Records(path), 2);

    Rt2dPathEmpty(path);
    Rt2dPathAddOval(path, 0, 0, 2, 1);
    // One moveto and four curves of three points each: 1 + 4 * 3 = 13. Closing adds none, since
    // the last curve ends where the first began.
    EXPECT_EQ(Points(path).size(), 13u);
    EXPECT_EQ(path->flat, 0u);
    EXPECT_EQ(path->closed, 1u);

    // Radius 0 is a rectangle; a radius of half the width leaves out the flat top and bottom.
    Rt2dPath *plain = Rt2dPathCreate();
    Rt2dPathAddRect(plain, 0, 0, 4, 6);
    Rt2dPathEmpty(path);
    Rt2dPathAddRoundRect(path, 0, 0, 4, 6, 0);
    const auto a = Points(plain), b = Points(path);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].kind == b[i].kind);
    Rt2dPathDestroy(plain);
    Rt2dPathEmpty(path);
    // Two radii of 2 use up the width of 4 but only 4 of the height of 6, so just the vertical
    // sides remain: 1 + 4 * 3 + 2 = 15 points.
    Rt2dPathAddRoundRect(path, 0, 0, 4, 6, 2);
    const auto round = Points(path);
    EXPECT_EQ(round.size(), 15u); // moveto, four corners and the two sides
    int lines = 0;
    for (const auto &p : round)
        if (p.kind == 1) {
            ++lines;
            // A leftover zero-length top or bottom would end at x 2, halfway across, and fail
            // here.
            EXPECT_TRUE(p.x == 0 || p.x == 4) << "a straight side at x " << p.x;
        }
    EXPECT_EQ(lines, 2);
}

TEST_F(Rt2dPathTest, EmptySubPathsStartAtTheirFirstPointAndEmptyPathsHaveNoBox)
{
    Rt2dPathClose(path);
    EXPECT_EQ(path->closed, 0u);
    // The sevens are a marker: a path without points must leave the caller's box as it was.
    Rt2dBox box = {7, 7, 7, 7};
    Rt2dPathGetBoundingBox(path, &box);
    EXPECT_EQ(box.x, 7);
    EXPECT_EQ(box.w, 7);

    Rt2dPathLineto(path, 3, 4);
    auto pts = Points(path);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].kind, 0u);
    EXPECT_EQ(pts[0].x, 3);

    Rt2dPathEmpty(path);
    // Here the first control point (1, 0) doubles as the start, giving a moveto and three curve
    // points. The start and the first control point then coincide, a stretch without direction, so
    // the normal at pts[1] is checked to be finite.
    Rt2dPathCurveto(path, 1, 0, 2, 1, 3, 0);
    pts = Points(path);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0].kind, 0u);
    EXPECT_EQ(pts[0].x, 1);
    EXPECT_EQ(pts[3].kind, 2u);
    EXPECT_TRUE(std::isfinite(pts[1].nx) && std::isfinite(pts[1].ny));
}

TEST_F(Rt2dPathTest, APointArrayThatCannotGrowIsReported)
{
    Rt2dPathMoveto(path, 0, 0);
    // Leaves 20 points, x 0 to 19, which fill the array: the next append has to reallocate.
    for (int i = 1; i < 20; ++i) ASSERT_NE(Rt2dPathLineto(path, (RwReal)i, 0), nullptr);
    auto realloc = RWSRCGLOBAL(memoryFuncs).rwrealloc;
    // From here to the restore only EXPECT is used: an ASSERT would return early and leave the
    // failing allocator in place for TearDown and later tests.
    RWSRCGLOBAL(memoryFuncs).rwrealloc = [](void *, size_t) -> void * { return nullptr; };
    EXPECT_EQ(Rt2dPathLineto(path, 20, 0), nullptr);
    EXPECT_EQ(Rt2dPathCurveto(path, 20, 1, 21, 1, 22, 0), nullptr);
    RWSRCGLOBAL(memoryFuncs).rwrealloc = realloc;
    // Neither refused call may leave part of its points behind, and the refused curve may not
    // clear flat.
    EXPECT_EQ(path->points->numElements, 20);
    EXPECT_EQ(path->flat, 1u);
}

// A cubic Bezier curve at t.
RwVector2 Bezier(const RwVector2 (&p)[4], RwReal t)
{
    // The four weights sum to 1. At t 0 only a is left and at t 1 only d, so the ends are p[0] and
    // p[3].
    const RwReal s = 1 - t;
    const RwReal a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// Projects q onto the line through a and b and clamps the foot to the segment. For a (0, 0), b
// (10, 0) and q (13, 4), t is 1.3, clamped to 1, and the distance is 5.
RwReal DistanceToSegment(RwVector2 q, const Rt2dPathPoint &a, const Rt2dPathPoint &b)
{
    const RwReal dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    RwReal t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
}

TEST_F(Rt2dPathTest, FlattenedCurvesStayWithinTheToleranceOfTheCurve)
{
    Rt2dSetViewRect(0, 0, 640, 480); // one unit a pixel; the tolerance is half of one
    const RwReal tolerance = 0.5f;
    const RwVector2 curves[][4] = {
        {{10, 10}, {100, 300}, {300, -100}, {400, 200}},
        {{0, 0}, {0, 200}, {200, 200}, {200, 0}},
        {{50, 50}, {400, 400}, {-300, 400}, {50, 50}}, // ends where it starts
        {{0, 0}, {10, 0}, {20, 0}, {30, 0}},           // control points on the chord
    };
    for (const auto &c : curves) {
        Rt2dPathEmpty(path);
        Rt2dPathMoveto(path, c[0].x, c[0].y);
        Rt2dPathCurveto(path, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
        Rt2dPathFlattenInPlace(path);
        const auto pts = Points(path);
        EXPECT_EQ(path->flat, 1u);
        ASSERT_GE(pts.size(), 2u);
        if (&c == &curves[3]) {
            EXPECT_EQ(pts.size(), 2u);
        }
        // The chord has no length here, so two points would shrink the whole loop to a single
        // spot.
        if (&c == &curves[2]) {
            EXPECT_GE(pts.size(), 3u);
        }
        EXPECT_LE(pts.size(), 129u);
        // Every flattened point lies on the curve, and the curve never strays
        // from the polyline by more than the tolerance.
        for (const auto &p : pts) {
            // Nearest of 4097 samples of the curve, searched by brute force. This direction alone
            // isn't enough: the two end points would pass it on their own.
            RwReal best = 1e9f;
            for (int i = 0; i <= 4096; ++i) {
                const RwVector2 q = Bezier(c, i / 4096.0f);
                best = std::fmin(best, std::hypot(q.x - p.x, q.y - p.y));
            }
            EXPECT_LE(best, tolerance);
        }
        // The other direction catches a polyline with too few points: each of 513 curve samples
        // has to be near some segment.
        for (int i = 0; i <= 512; ++i) {
            const RwVector2 q = Bezier(c, i / 512.0f);
            RwReal best = 1e9f;
            for (size_t k = 1; k < pts.size(); ++k) best = std::fmin(best, DistanceToSegment(q, pts[k - 1], pts[k]));
            EXPECT_LE(best, tolerance) << "curve sample " << i;
        }
    }
}

TEST_F(Rt2dPathTest, BoundingBoxesScreenRectanglesAndPruning)
{
    Rt2dPathAddOval(path, 0, 0, 2, 1);
    Rt2dBox box{};
    Rt2dPathGetBoundingBox(path, &box);
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.w, 2);
    EXPECT_EQ(box.h, 1);
    Rt2dPathAddRect(path, -1, 0.5f, 0.5f, 3);
    Rt2dPathGetBoundingBox(path, &box);
    EXPECT_EQ(box.x, -1);
    EXPECT_EQ(box.h, 3.5f);

    Rt2dSetViewRect(0, 0, 640, 480);
    ASSERT_TRUE(Rt2dPathSetScreenRect(path));
    EXPECT_EQ(Records(path), 1);
    const auto corners = Points(path);
    ASSERT_EQ(corners.size(), 5u);
    const RwReal want[4][2] = {{640, 0}, {640, 480}, {0, 480}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, want[i][0], 0.3f);
        EXPECT_NEAR(corners[i].y, want[i][1], 0.3f);
    }

    // Lone points go, the rest keep their order, and a later moveto follows them.
    Rt2dPathEmpty(path);
    Rt2dPathMoveto(path, 9, 9);
    Rt2dPathAddRect(path, 0, 0, 1, 1);
    Rt2dPathMoveto(path, 5, 5);
    Rt2dPathAddRect(path, 2, 2, 1, 1);
    Rt2dPathMoveto(path, 7, 0);
    Rt2dPath *pruned = Rt2dPathPruneSinglePoints(path);
    ASSERT_NE(pruned, nullptr);
    // The old head was a lone point and has been pruned, so TearDown must get the new one.
    path = pruned;
    EXPECT_EQ(Records(path), 2);
    EXPECT_EQ(Points(path)[0].x, 0);
    EXPECT_EQ(Points(path->next)[0].x, 2);
    // The pruned tail had been the current record; the moveto must be appended after the second
    // rectangle instead.
    Rt2dPathMoveto(path, 8, 8);
    EXPECT_EQ(Records(path), 3);
    Rt2dPath *lone = Rt2dPathCreate();
    Rt2dPathMoveto(lone, 1, 1);
    EXPECT_EQ(Rt2dPathPruneSinglePoints(lone), nullptr);
}

TEST_F(Rt2dPathTest, CopiesRelativeSegmentsAndInsets)
{
    Rt2dPathMoveto(path, 1, 1);
    Rt2dPathLinetoRelative(path, 2, 0);
    // The end offset counts from the current point (3, 1), not from the control point before it:
    // (3, 1) + (0, 2) = (3, 3).
    Rt2dPathCurvetoRelative(path, 1, 0, 1, 1, 0, 2);
    Rt2dPathAddRect(path, 5, 5, 1, 1);
    Rt2dPathSetInset(path, 0.25f);
    auto pts = Points(path);
    EXPECT_EQ(pts[1].x, 3);
    EXPECT_EQ(pts[4].x, 3);
    EXPECT_EQ(pts[4].y, 3);
    EXPECT_EQ(path->next->inset, 0.25f);

    Rt2dPath *copy = Rt2dPathCreate();
    Rt2dPathMoveto(copy, 0, 0);
    ASSERT_EQ(Rt2dPathCopyFrom(copy, path), copy);
    EXPECT_EQ(Records(copy), 2);
    EXPECT_EQ(copy->flat, 0u);
    EXPECT_EQ(copy->next->closed, 1u);
    // current has to point into the copy's own chain; the source's record would dangle once the
    // source is destroyed.
    EXPECT_EQ(copy->current, copy->next);
    EXPECT_EQ(Points(copy->next).size(), 5u);
    Rt2dPathDestroy(copy);
}

}  // namespace

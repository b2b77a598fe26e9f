// Triangle tests against segments, spheres and boxes: the edge cases, then
// random cases checked against brute-force references worked out in double
// precision. Cases that lie within a small margin of touching are left out,
// where single and double precision may rightly differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "EngineFixture.h"
#include "RtIntersection.h"

namespace {

using D3 = std::array<double, 3>;

// Widening to double is exact, so the references work on the very points handed to the code under
// test.
D3 Of(const RwVector3 &v) { return {v.x, v.y, v.z}; }
D3 Sub(const D3 &a, const D3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 Add(const D3 &a, const D3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 Mul(const D3 &a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const D3 &a, const D3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 Cross(const D3 &a, const D3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The point of triangle abc nearest p.
D3 NearestOnTriangle(const D3 &p, const D3 &a, const D3 &b, const D3 &c)
{
    const D3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // The tests below sort p into the region of a corner, an edge or the inside. Here p lies
    // behind a along both edges that leave it, so no other point is nearer.
    if (d1 <= 0 && d2 <= 0) return a;
    const D3 bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // vc is the unscaled barycentric weight of c. When it is not positive, p lies on or beyond the
    // line through a and b.
    const double vc = d1 * d4 - d3 * d2;
    // The fraction of ab at the foot of the perpendicular. With a at the origin, b = (4, 0, 0) and
    // p = (1, -1, 0), d1 = 4 and d3 = -12, giving 4 / 16 = 0.25 and the point (1, 0, 0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Mul(ab, d1 / (d1 - d3)));
    const D3 cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Mul(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    // The same test for edge bc: both differences are non-negative exactly when the foot of the
    // perpendicular falls between b and c.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return Add(b, Mul(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // The remaining case is a foot inside the triangle, where the three weights are scaled to sum
    // to one. A triangle without area can make the sum zero; the sphere test drops such a case by
    // its area before using the result.
    const double denom = 1 / (va + vb + vc);
    return Add(a, Add(Mul(ab, vb * denom), Mul(ac, vc * denom)));
}

// The largest gap (positive: apart) between the box and the triangle over the
// separating axes of the two, each axis of unit length.
double BoxTriangleGap(const RwBBox &box, const D3 (&t)[3])
{
    const D3 centre = Mul(Add(Of(box.sup), Of(box.inf)), 0.5), half = Mul(Sub(Of(box.sup), Of(box.inf)), 0.5);
    const D3 e[3] = {Sub(t[1], t[0]), Sub(t[2], t[1]), Sub(t[0], t[2])};
    // Two convex shapes are apart exactly when one of these 13 axes separates them: the three box
    // normals, the triangle's normal, and the nine products of a triangle edge with a box edge.
    std::vector<D3> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Cross(e[0], e[1])};
    for (const D3 &edge : e)
        for (const D3 &unit : {D3{1, 0, 0}, D3{0, 1, 0}, D3{0, 0, 1}}) axes.push_back(Cross(edge, unit));
    double gap = -1e30;
    for (D3 axis : axes) {
        const double length = std::sqrt(Dot(axis, axis));
        // An edge parallel to a box axis gives a zero product, which cannot be normalised and
        // separates nothing.
        if (length < 1e-9) continue;
        // Unit length turns the gaps into real distances, so that they can be compared between
        // axes and with the margin used by the caller.
        axis = Mul(axis, 1 / length);
        // Half the length of the box's shadow on the axis. Corners are measured from the box
        // centre, so the shadow runs from -radius to radius.
        const double radius = half[0] * std::fabs(axis[0]) + half[1] * std::fabs(axis[1]) + half[2] * std::fabs(axis[2]);
        double low = 1e30, high = -1e30;
        for (const D3 &p : t) {
            const double d = Dot(Sub(p, centre), axis);
            low = std::min(low, d);
            high = std::max(high, d);
        }
        // One term is positive when the triangle lies above the box on this axis, the other when
        // it lies below. With radius 1 and corners from 1.5 to 3 they are 0.5 and -4, so the gap
        // is 0.5. One positive axis is enough to part the shapes, hence the maximum.
        gap = std::max(gap, std::max(low - radius, -radius - high));
    }
    return gap;
}

class IntersectionTest : public StartedEngine {
protected:
    // The fixed seed repeats the same cases on every run, so the index printed by a failure
    // identifies its case. Each test gets a fresh fixture and starts from the same seed.
    std::mt19937 random{12345};
    RwVector3 Point(RwReal range)
    {
        std::uniform_real_distribution<RwReal> u(-range, range);
        // A braced list is evaluated from left to right, so x, y and z take their numbers in a
        // fixed order.
        return {u(random), u(random), u(random)};
    }
};

TEST_F(IntersectionTest, EdgeCases)
{
    // Counter-clockwise seen from +z, so the expected normal is +z.
    const RwVector3 a = {-10, -10, 0}, b = {10, -10, 0}, c = {0, 10, 0};
    RwVector3 normal;
    RwReal distance = 0;
    RwSphere above = {{0, 0, 0.5f}, 1};
    EXPECT_TRUE(RtIntersectionSphereTriangle(&above, &a, &b, &c, &normal, &distance));
    EXPECT_NEAR(normal.z, 1, 1e-3f);
    EXPECT_NEAR(distance, 0.5f, 1e-3f);
    RwSphere far = {{0, 0, 1.0001f}, 1};
    EXPECT_FALSE(RtIntersectionSphereTriangle(&far, &a, &b, &c, &normal, &distance));
    // Near a corner, beyond both its edges' slabs: the vertex rule.
    RwSphere corner = {{-10.8f, -10.8f, 0.1f}, 1};
    // The centre is just 0.1 above the plane, but corner a is the nearest point, at a squared
    // distance of 0.64 + 0.64 + 0.01 = 1.29, outside the radius of 1.
    EXPECT_FALSE(RtIntersectionSphereTriangle(&corner, &a, &b, &c, &normal, &distance));
    const RwVector3 same = {1, 1, 1};
    // Three equal corners span no plane and have no normal; the answer is a plain miss.
    EXPECT_FALSE(RtIntersectionSphereTriangle(&above, &same, &same, &same, &normal, &distance));

    const RwBBox small = {{1, 1, 1}, {-1, -1, -1}};
    const RwVector3 inside = {0.5f, 0.5f, 0.5f}, far1 = {100, 0, 0}, far2 = {100, 50, 3};
    EXPECT_TRUE(RtIntersectionBBoxTriangle(&small, &inside, &far1, &far2));
    // A large triangle through the middle with every corner outside: the diagonal finds it.
    const RwVector3 big0 = {-50, -50, 0.2f}, big1 = {50, -50, 0.2f}, big2 = {0, 60, -0.1f};
    EXPECT_TRUE(RtIntersectionBBoxTriangle(&small, &big0, &big1, &big2));
    // An edge along a face's border does not count.
    const RwVector3 g0 = {-3, 1, 1}, g1 = {3, 1, 1}, g2 = {0, 5, 5};
    EXPECT_FALSE(RtIntersectionBBoxTriangle(&small, &g0, &g1, &g2));

    // The second argument is an offset from the start, not an end point: going down 10 from z = 5
    // meets z = 0 at t = 0.5.
    const RwVector3 start = {1, -2, 5}, down = {0, 0, -10}, upward = {0, 0, 10}, below = {1, -2, -5};
    RwReal t = 0;
    // Counter-clockwise from +z faces up: hit from above, ignored from below.
    EXPECT_TRUE(RtIntersectionLineTriangle(&start, &down, &a, &b, &c, &t));
    EXPECT_NEAR(t, 0.5f, 1e-5f);
    EXPECT_FALSE(RtIntersectionLineTriangle(&below, &upward, &a, &b, &c, &t));
}

TEST_F(IntersectionTest, SegmentsAgreeWithABruteForceReference)
{
    int hits = 0, compared = 0;
    for (int i = 0; i < 20000; ++i) {
        const RwVector3 v0 = Point(4), v1 = Point(4), v2 = Point(4), start = Point(6);
        RwVector3 delta = Point(8);
        if (i % 2 == 0) {
            // Half the segments aim at a point of the triangle's plane near it.
            std::uniform_real_distribution<RwReal> w(-0.2f, 0.8f), reach(0.5f, 2.0f);
            // Weights from -0.2 to 0.8 aim both inside the triangle and a little outside it. The
            // plane is met at t = 1 / k, so k = 2 gives a hit at 0.5 while k = 0.5 stops halfway,
            // with t = 2.
            const RwReal w1 = w(random), w2 = w(random), k = reach(random);
            const RwVector3 aim = {v0.x + w1 * (v1.x - v0.x) + w2 * (v2.x - v0.x),
                                   v0.y + w1 * (v1.y - v0.y) + w2 * (v2.y - v0.y),
                                   v0.z + w1 * (v1.z - v0.z) + w2 * (v2.z - v0.z)};
            delta = {(aim.x - start.x) * k, (aim.y - start.y) * k, (aim.z - start.z) * k};
        }
        const D3 c0 = Of(v0), e1 = Sub(Of(v1), c0), e2 = Sub(Of(v2), c0), n = Cross(e1, e2), s = Of(start),
                 d = Of(delta);
        const double nd = Dot(n, d);
        const double area = std::sqrt(Dot(n, n));
        // Nearly flat triangles and segments nearly parallel to the plane are dropped before the
        // division by nd. Scaling by both lengths makes the limit one on the angle, whatever the
        // sizes.
        if (area < 1e-3 || std::fabs(nd) < 1e-3 * area * std::sqrt(Dot(d, d))) continue;
        const double t = Dot(n, Sub(c0, s)) / nd;
        const D3 p = Add(s, Mul(d, t));
        // Barycentric margins of the hit point, and the parameter's.
        const double w1 = Dot(Cross(Sub(p, c0), e2), n) / Dot(n, n), w2 = Dot(Cross(e1, Sub(p, c0)), n) / Dot(n, n);
        // The smallest of the five is positive only for a point inside the triangle and within the
        // segment. Close to zero the point is at a border, where rounding may decide.
        const double margin = std::min({w1, w2, 1 - w1 - w2, t, 1 - t});
        if (std::fabs(margin) < 1e-3) continue;
        const bool want = nd < 0 && margin > 0; // the front face looks back along the segment
        RwReal got = 0;
        ++compared;
        ASSERT_EQ((bool)RtIntersectionLineTriangle(&start, &delta, &v0, &v1, &v2, &got), want) << i;
        if (want) {
            EXPECT_NEAR(got, t, 1e-3) << i;
            ++hits;
        }
    }
    // These floors keep the test from passing emptily, should the filters drop nearly every case
    // or the segments stop hitting.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(compared, 15000);
}

TEST_F(IntersectionTest, SpheresAgreeWithABruteForceReference)
{
    int hits = 0, compared = 0;
    std::uniform_real_distribution<RwReal> radius(0.1f, 3);
    for (int i = 0; i < 20000; ++i) {
        const RwVector3 v0 = Point(4), v1 = Point(4), v2 = Point(4);
        const RwSphere sphere = {Point(6), radius(random)};
        const D3 c = Of(sphere.center);
        const D3 nearest = NearestOnTriangle(c, Of(v0), Of(v1), Of(v2));
        const D3 n = Cross(Sub(Of(v1), Of(v0)), Sub(Of(v2), Of(v0)));
        // Negative when the sphere reaches past the triangle's nearest point, which is what counts
        // as a hit below.
        const double gap = std::sqrt(Dot(Sub(c, nearest), Sub(c, nearest))) - sphere.radius;
        if (std::sqrt(Dot(n, n)) < 1e-3 || std::fabs(gap) < 1e-3) continue;
        RwVector3 normal;
        RwReal distance;
        ++compared;
        const bool got = RtIntersectionSphereTriangle(&sphere, &v0, &v1, &v2, &normal, &distance);
        ASSERT_EQ(got, gap < 0) << i;
        if (got) {
            ++hits;
            const double length = std::sqrt(Dot(n, n));
            EXPECT_NEAR(normal.x, n[0] / length, 2e-3) << i;
            // The distance is signed and measured along the normal from the plane to the centre,
            // so it is negative behind the triangle. Any corner would do as the point on the
            // plane.
            EXPECT_NEAR(distance, Dot(Sub(c, Of(v0)), n) / length, 5e-3) << i;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(compared, 15000);
}

TEST_F(IntersectionTest, BoxesAgreeWithABruteForceReference)
{
    int hits = 0, compared = 0;
    std::uniform_real_distribution<RwReal> extent(0.2f, 3);
    for (int i = 0; i < 20000; ++i) {
        const RwVector3 v[3] = {Point(5), Point(5), Point(5)};
        const RwVector3 centre = Point(3);
        const RwVector3 half = {extent(random), extent(random), extent(random)};
        // The upper corner comes first in RwBBox, then the lower one.
        const RwBBox box = {{centre.x + half.x, centre.y + half.y, centre.z + half.z},
                            {centre.x - half.x, centre.y - half.y, centre.z - half.z}};
        const D3 t[3] = {Of(v[0]), Of(v[1]), Of(v[2])};
        const D3 n = Cross(Sub(t[1], t[0]), Sub(t[2], t[0]));
        const double gap = BoxTriangleGap(box, t);
        if (std::sqrt(Dot(n, n)) < 1e-2 || std::fabs(gap) < 1e-3) continue;
        ++compared;
        const bool got = RtIntersectionBBoxTriangle(&box, &v[0], &v[1], &v[2]);
        // A negative gap means the shapes overlap on all the axes tried, and so really do
        // intersect.
        ASSERT_EQ(got, gap < 0) << i << " gap " << gap;
        hits += got;
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(compared, 15000);
}

}  // namespace

// The public tree walks, the line slopes and the three triangle tests.
#include "CollisionInternal.h"
#include "RtIntersection.h"

namespace {

// The line test works in double precision, because its differences and products of float
// coordinates would lose too many digits near triangle edges.
struct D3 {
    double x, y, z;
};
D3 Sub(const RwVector3 &a, const RwVector3 &b) { return {(double)a.x - b.x, (double)a.y - b.y, (double)a.z - b.z}; }
D3 Cross(const D3 &a, const D3 &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const D3 &a, const D3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A line with no extent along the divisor's axis gets slope 0 instead of a division by zero.
RwReal Slope(RwReal numerator, RwReal divisor) { return divisor == 0.0f ? 0.0f : numerator / divisor; }

// Adapts a C leaf callback to the walks.
struct LeafCall {
    RpCollisionTreeLeafCallBack callBack;
    void *data;
    // A callback that returns null makes this false, which stops the walk.
    bool operator()(RwInt32 count, RwInt32 first) const { return callBack(count, first, data) != nullptr; }
};

}  // namespace

RpCollisionLineSlopes *RpCollisionLineSlopesCompute(RpCollisionLineSlopes *slopes, const RwVector3 *start,
                                                    const RwVector3 *end)
{
    // From (0, 0, 0) to (2, 4, 0), dy/dx is 2, dx/dy is 0.5, and both slopes over dz are 0.
    const RwReal dx = end->x - start->x, dy = end->y - start->y, dz = end->z - start->z;
    *slopes = {Slope(dy, dx), Slope(dz, dx), Slope(dx, dy), Slope(dz, dy), Slope(dx, dz), Slope(dy, dz)};
    return slopes;
}

RpCollisionTree *RpCollisionTreeForEachLeafOnLine(RpCollisionTree *tree, const RpCollisionLine *segment,
                                                  const RpCollisionLineSlopes *slopes,
                                                  RpCollisionTreeLeafCallBack callBack, void *data)
{
    // The slopes must come from the same line as the segment, since the walk relies on them to
    // find where it crosses the splits.
    const RpCollisionWalk walk = rpCollisionWalkLine(tree, *segment, *slopes, LeafCall{callBack, data});
    if (walk == RpCollisionWalk::tooDeep) rpCollisionReport(E_RP_COLLISION_TOODEEP);
    // Null covers both a stop by the callback and a tree that is too deep; only the second records
    // an error.
    return walk == RpCollisionWalk::done ? tree : nullptr;
}

RpCollisionTree *RpCollisionTreeForEachLeafInBox(RpCollisionTree *tree, const RwBBox *box,
                                                 RpCollisionTreeLeafCallBack callBack, void *data)
{
    const RpCollisionWalk walk = rpCollisionWalkBox(tree, *box, LeafCall{callBack, data});
    if (walk == RpCollisionWalk::tooDeep) rpCollisionReport(E_RP_COLLISION_TOODEEP);
    return walk == RpCollisionWalk::done ? tree : nullptr;
}

RwVector3 rpCollisionTriangleNormal(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2)
{
    // The corner order sets the direction: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1).
    const RwVector3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const RwVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const RwReal scale = RwInvSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return {n.x * scale, n.y * scale, n.z * scale};
}

bool RpCollisionLineTest::operator()(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2, RwVector3 &normal,
                                     RwReal &distance) const
{
    // Solves for the hit without dividing: u, v and s are all scaled by det. For the triangle (0,
    // 0, 0), (1, 0, 0), (0, 1, 0), start (0.25, 0.25, 2) and delta (0, 0, -4), det is 4, u and v
    // are 1, s is 2 and the distance is 0.5.
    const D3 e1 = Sub(p1, p0), e2 = Sub(p2, p0), d{delta.x, delta.y, delta.z};
    const D3 p = Cross(d, e2);
    const double det = Dot(p, e1);
    // Triangles seen from behind or nearly edge-on are never hit.
    if (det <= (double)1e-8f) return false;
    const D3 t = Sub(start, p0);
    const double u = Dot(p, t);
    // The tolerance is negative and grows with det, so it widens the triangle slightly at any
    // scale and a line along a shared edge does not slip between neighbours.
    const double tol = -det * (double)1e-5f, lim = det - tol;
    if (u < tol || u > lim) return false;
    const D3 q = Cross(t, e1);
    const double v = Dot(d, q);
    if (v < tol || u + v > lim) return false;
    const double s = Dot(e2, q);
    // Limits the hit to the stretch from start to start plus delta.
    if (s < tol || s > lim) return false;
    distance = (RwReal)(s / det);
    normal = rpCollisionTriangleNormal(p0, p1, p2);
    return true;
}

bool RpCollisionSphereTest::operator()(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2,
                                       RwVector3 &normal, RwReal &distance) const
{
    RwReal plane = 0.0f;
    if (!RtIntersectionSphereTriangle(&sphere, &p0, &p1, &p2, &normal, &plane)) return false;
    // Scaling by the reciprocal radius gives the distance as a fraction of the sphere's radius.
    distance = plane * recipRadius;
    return true;
}

bool RpCollisionBoxTest::operator()(const RwVector3 &p0, const RwVector3 &p1, const RwVector3 &p2, RwVector3 &normal,
                                    RwReal &distance) const
{
    if (!RtIntersectionBBoxTriangle(&box, &p0, &p1, &p2)) return false;
    // The box test yields only yes or no, so the normal is worked out here and the distance is
    // reported as 0.
    normal = rpCollisionTriangleNormal(p0, p1, p2);
    distance = 0.0f;
    return true;
}

// Line tests against spheres, boxes and triangles.
#include "RtLine.h"

#include <cmath>

namespace {

RwVector3 Sub(const RwVector3 &a, const RwVector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwReal Dot(const RwVector3 &a, const RwVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RwVector3 MulAdd(const RwVector3 &a, const RwVector3 &d, RwReal t) { return {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t}; }

RwReal Get(const RwVector3 &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

RwReal RtLineIntersectSphere(const RwLine *line, const RwSphere *sphere)
{
    if (line == nullptr || sphere == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return -1.0f;
    }
    RwVector3 d = Sub(line->end, line->start);
    // With d made unit length, dot products along it are in world units; multiplying by `recip`
    // turns them back into line parameters.
    const RwReal recip = RwVector3NormalizeUnchecked(&d, &d); // 0 for a line of no length
    const RwVector3 v = Sub(sphere->center, line->start);
    const RwReal p = Dot(v, d), vv = Dot(v, v), rr = sphere->radius * sphere->radius;
    if (vv < rr) return p * recip; // the start is inside
    // By Pythagoras vv - p * p is the centre's squared distance from the line. For a line from the
    // origin to (10,0,0), centre (5,1,0) and radius 2: p = 5, vv = 26, and 4 - 1 >= 0 gives 5 *
    // 0.1 = 0.5.
    if (p > 0.0f && rr - (vv - p * p) >= 0.0f) return p * recip;
    return -1.0f;
}

// Works in place, cutting against one plane after another, so a line rejected by a later plane may
// already have been shortened when NULL comes back.
RwLine *RtLineClipToBox(RwLine *line, const RwBBox *box)
{
    if (line == nullptr || box == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    // Planes in the order z >= min, y >= min, x >= min, x <= max, y <= max,
    // z <= max; a point on a face (even at -0) is inside.
    struct Plane {
        int axis;
        bool lower;
    };
    static const Plane kPlanes[6] = {{2, true}, {1, true}, {0, true}, {0, false}, {1, false}, {2, false}};
    for (const Plane &plane : kPlanes) {
        const RwReal bound = plane.lower ? Get(box->inf, plane.axis) : Get(box->sup, plane.axis);
        // Signed distances to the plane, positive towards the inside. They are taken afresh for
        // each plane because an earlier cut may have moved an end.
        const RwReal s = plane.lower ? Get(line->start, plane.axis) - bound : bound - Get(line->start, plane.axis);
        const RwReal e = plane.lower ? Get(line->end, plane.axis) - bound : bound - Get(line->end, plane.axis);
        const bool startOut = std::signbit(s), endOut = std::signbit(e);
        if (startOut && endOut) return nullptr;
        const RwVector3 d = Sub(line->end, line->start);
        // The end's factor is negative and pulls it back: for x from 0 to 10 and a maximum of 8, s
        // = 8 and e = -2 give -0.2, so the end moves to 8.
        if (endOut)
            line->end = MulAdd(line->end, d, -e / (e - s));
        else if (startOut)
            line->start = MulAdd(line->start, d, -s / (e - s));
    }
    return line;
}

RwReal RtLineIntersectTriangle(const RwLine *line, const RwVector3 *normal, const RwVector3 *a, const RwVector3 *b,
                               const RwVector3 *c)
{
    if (line == nullptr || normal == nullptr || a == nullptr || b == nullptr || c == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return -1.0f;
    }
    const RwVector3 d = Sub(line->end, line->start);
    const RwReal along = Dot(*normal, d), toPlane = Dot(*normal, Sub(*a, line->start));
    // Rejects a line parallel to the plane, one starting on it, and one whose plane lies behind
    // the start.
    if (along == 0.0f || toPlane == 0.0f || std::signbit(along) != std::signbit(toPlane)) return -1.0f;
    // The normal's length cancels in this ratio, so it need not be a unit vector.
    const RwReal t = toPlane / along;
    const RwVector3 p = MulAdd(line->start, d, t);
    // Project onto the plane of the two axes left when the normal's largest
    // component is dropped.
    const RwReal nx = std::fabs(normal->x), ny = std::fabs(normal->y), nz = std::fabs(normal->z);
    // Dropping the largest component keeps the projected triangle from collapsing to a line; a
    // normal of (1,-5,2) drops y and leaves x and z.
    const int dropped = nx > ny && nx > nz ? 0 : ny >= nx && ny > nz ? 1 : 2;
    const int u = dropped == 0 ? 1 : 0, v = dropped == 2 ? 1 : 2;
    // Twice the signed area of `from`, `to` and the hit point; its sign tells which side of the
    // edge the point is on.
    auto edge = [&](const RwVector3 &from, const RwVector3 &to) {
        return (Get(to, u) - Get(from, u)) * (Get(p, v) - Get(from, v)) -
               (Get(to, v) - Get(from, v)) * (Get(p, u) - Get(from, u));
    };
    // Only agreement between the three signs matters, so either winding of the corners works.
    const bool ab = std::signbit(edge(*a, *b)), bc = std::signbit(edge(*b, *c)), ca = std::signbit(edge(*c, *a));
    return ab == bc && bc == ca ? t : -1.0f;
}

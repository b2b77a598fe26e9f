// Triangle tests, cheapest rejections first: sign bits and box outcodes, then
// plane distances, then vertex and edge separation. Nothing allocates.
#include "RtIntersection.h"

#include <cmath>

namespace {

struct V {
    RwReal x, y, z;
    V(RwReal x_, RwReal y_, RwReal z_) : x(x_), y(y_), z(z_) {}
    V(const RwVector3 &v) : x(v.x), y(v.y), z(v.z) {}
    RwReal operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
V operator-(const V &a, const V &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(const V &a, RwReal s) { return {a.x * s, a.y * s, a.z * s}; }
RwReal Dot(const V &a, const V &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(const V &a, const V &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Outcode bits: 1 x above the box, 2 x below, 4 and 8 for y, 16 and 32 for z;
// a coordinate on a bound is inside.
RwUInt32 Outcode(const V &p, const RwBBox &box)
{
    RwUInt32 code = 0;
    const V sup(box.sup), inf(box.inf);
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] > sup[axis])
            code |= 1u << (2 * axis);
        else if (p[axis] < inf[axis])
            code |= 2u << (2 * axis);
    }
    return code;
}

// Whether the edge from p along d crosses one of the faces its end outcodes
// name strictly inside that face, without dividing.
bool EdgeCrossesFace(const V &p, const V &d, RwUInt32 faces, const RwBBox &box)
{
    const V sup(box.sup), inf(box.inf);
    for (int axis = 0; axis < 3; ++axis) {
        for (int above = 1; above >= 0; --above) {
            if (!(faces & ((above ? 1u : 2u) << (2 * axis)))) continue;
            const RwReal k = above ? sup[axis] : inf[axis];
            const RwReal da = d[axis], along = p[axis] - k;
            bool inside = true;
            for (int other = 0; other < 3 && inside; ++other) {
                if (other == axis) continue;
                const RwReal low = (p[other] - sup[other]) * da, mid = along * d[other],
                             high = (p[other] - inf[other]) * da;
                inside = da > 0.0f ? low < mid && mid < high : low > mid && mid > high;
            }
            if (inside) return true;
        }
    }
    return false;
}

}  // namespace

RwBool RtIntersectionLineTriangle(const RwVector3 *lineStart, const RwVector3 *lineDelta, const RwVector3 *v0,
                                  const RwVector3 *v1, const RwVector3 *v2, RwReal *t)
{
    const V c0(*v0), e1 = V(*v1) - c0, e2 = V(*v2) - c0, delta(*lineDelta);
    const V p = Cross(delta, e2);
    const RwReal det = Dot(e1, p);
    if (det <= 1e-8f) return FALSE; // seen from behind or edge-on
    const RwReal eps = det * 1e-5f;
    const V s = V(*lineStart) - c0;
    const RwReal a = Dot(s, p);
    if (a < -eps || a > det + eps) return FALSE;
    const V q = Cross(s, e1);
    const RwReal b = Dot(delta, q);
    if (b < -eps || a + b > det + eps) return FALSE;
    const RwReal along = Dot(e2, q);
    if (along < -eps || along > det + eps) {
        *t = along;
        return FALSE;
    }
    *t = along / det;
    return TRUE;
}

RwBool RtIntersectionSphereTriangle(const RwSphere *sphere, const RwVector3 *v0, const RwVector3 *v1,
                                    const RwVector3 *v2, RwVector3 *normal, RwReal *distance)
{
    const V centre(sphere->center);
    const RwReal r = sphere->radius, rr = r * r;
    const V a = V(*v0) - centre, b = V(*v1) - centre, c = V(*v2) - centre;
    for (int axis = 0; axis < 3; ++axis) {
        const bool beyond = !std::signbit(a[axis]) && !std::signbit(b[axis]) && !std::signbit(c[axis]) &&
                            !std::signbit(a[axis] - r) && !std::signbit(b[axis] - r) && !std::signbit(c[axis] - r);
        const bool before = std::signbit(a[axis]) && std::signbit(b[axis]) && std::signbit(c[axis]) &&
                            std::signbit(a[axis] + r) && std::signbit(b[axis] + r) && std::signbit(c[axis] + r);
        if (beyond || before) return FALSE;
    }
    V n = Cross(b - a, c - a);
    const RwReal nn = Dot(n, n);
    if (nn <= 0.0f) return FALSE;
    n = n * RwInvSqrt(nn);
    *normal = {n.x, n.y, n.z};
    const RwReal d = Dot(n, a);
    if (d < -r || d > r) return FALSE;
    *distance = -d;
    const RwReal aa = Dot(a, a), bb = Dot(b, b), cc = Dot(c, c);
    if (aa <= rr || bb <= rr || cc <= rr) return TRUE;

    // The nearest corner, when the other two lie beyond the plane through it
    // square to the direction from the centre, separates the two.
    const V *nearest = &c, *others[2] = {&a, &b};
    if (bb <= aa && bb <= cc) {
        nearest = &b;
        others[0] = &a, others[1] = &c;
    } else if (aa <= cc) {
        nearest = &a;
        others[0] = &b, others[1] = &c;
    }
    const RwReal pp = Dot(*nearest, *nearest);
    if (pp < Dot(*nearest, *others[0]) && pp < Dot(*nearest, *others[1])) return FALSE;

    // So does an edge whose nearest point is out of reach with the third
    // corner beyond it.
    const V *edges[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
    for (const auto &edge : edges) {
        const V &p = *edge[0], e = *edge[1] - *edge[0];
        const V x = p - e * (Dot(p, e) / Dot(e, e));
        const RwReal xx = Dot(x, x);
        if (xx > rr && xx < Dot(x, *edge[2])) return FALSE;
    }
    return TRUE;
}

RwBool RtIntersectionBBoxTriangle(const RwBBox *box, const RwVector3 *v0, const RwVector3 *v1, const RwVector3 *v2)
{
    const V c[3] = {V(*v0), V(*v1), V(*v2)};
    const RwUInt32 o[3] = {Outcode(c[0], *box), Outcode(c[1], *box), Outcode(c[2], *box)};
    if (o[0] == 0 || o[1] == 0 || o[2] == 0) return TRUE;
    if (o[0] & o[1] & o[2]) return FALSE;

    static const int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &e : kEdges) {
        const RwUInt32 oa = o[e[0]], ob = o[e[1]];
        if ((oa & ob) == 0 && EdgeCrossesFace(c[e[0]], c[e[1]] - c[e[0]], oa ^ ob, *box)) return TRUE;
    }

    // The box diagonal that runs most nearly along the normal crosses the
    // plane of any triangle that cuts the box.
    const V e1 = c[1] - c[0], e2 = c[2] - c[0], n = Cross(e1, e2);
    const V sup(box->sup), inf(box->inf);
    const bool yUp = std::signbit(n.y) == std::signbit(n.x), zUp = std::signbit(n.z) == std::signbit(n.x);
    const V from(inf.x, yUp ? inf.y : sup.y, zUp ? inf.z : sup.z);
    const V to(sup.x, yUp ? sup.y : inf.y, zUp ? sup.z : inf.z);
    const V s = from - c[0], d = to - from;
    const RwReal det = -Dot(d, n), t = Dot(n, s);
    const V q = Cross(s, d);
    const RwReal u = Dot(e2, q), v = -Dot(e1, q);
    if (det >= 0.0f) return 0.0f < t && t < det && 0.0f < u && u < det && 0.0f < v && u + v < det;
    return det < t && t < 0.0f && det < u && u < 0.0f && v < 0.0f && det < u + v;
}

// The game core's cosine table and world ray query as the physics expect them,
// until the game core's own helpers take their place.
#include "physics/calls/GameHelpers.h"

#include <array>
#include <cmath>

RpWorld* gRayWorld = nullptr;
// Outlives the call that set it, since the next call tries this triangle first. After a list hit
// it points into the caller's own array, which must stay alive as long as the pointer is used.
RpCollisionTriangleHit* gRayHitTriangle = nullptr;
RwInt32 gRayHit = 0;
// 0 is a hit on the remembered triangle, 1 on the caller's list, 2 on the world, and 3 no hit.
RwInt32 gRayHitKind = 3;
RwReal gRayHitFraction = 0;
RwVector3 gRayHitPoint = {0, 0, 0};
RpWorldSector* gRayHitSector = nullptr;
RwUInt32 gRayCallCount = 0;

namespace {

constexpr int kTableSize = 4096;

const std::array<float, kTableSize>& Table()
{
    static const std::array<float, kTableSize> table = [] {
        std::array<float, kTableSize> t{};
        const long double turn = 2 * 3.14159265358979323846264338327950288L;
        for (int i = 0; i < kTableSize; ++i) t[size_t(i)] = float(std::cos(turn * i / kTableSize));
        return t;
    }();
    return table;
}

// Whole degrees, taken modulo 360 and made positive.
double WholeDegrees(float degrees)
{
    // Infinity or NaN would otherwise reach the conversion to a table index, which is undefined
    // for them.
    if (!std::isfinite(degrees)) return 0;
    // The fraction is dropped towards zero before wrapping: -90.7 becomes -90 and then 270.
    double r = std::fmod(std::trunc(double(degrees)), 360.0);
    return r < 0 ? r + 360 : r;
}

float Entry(double degrees) { return Table()[size_t(std::floor(degrees * kTableSize / 360)) % kTableSize]; }

RwVector3 Sub(const RwVector3& a, const RwVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwVector3 Cross(const RwVector3& a, const RwVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
RwReal Dot(const RwVector3& a, const RwVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The distance along the unit direction at which the line meets the triangle
// (either side), or false.
bool LineHitsTriangle(const RpCollisionTriangleHit& t, const RwVector3& o, const RwVector3& d, RwReal* distance)
{
    if (!t.vertices[0] || !t.vertices[1] || !t.vertices[2]) return false;
    const RwVector3 a = *t.vertices[0];
    const RwVector3 e1 = Sub(*t.vertices[1], a), e2 = Sub(*t.vertices[2], a);
    const RwVector3 p = Cross(d, e2);
    const RwReal det = Dot(e1, p);
    // The determinant shrinks with the triangle's area as well as with its slant to the line, so
    // tiny triangles are rejected along with edge-on ones. Testing both signs lets either side be
    // hit.
    if (det > -0.0001f && det < 0.0001f) return false;
    const RwReal inv = 1 / det;
    const RwVector3 s = Sub(o, a);
    const RwReal u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    const RwVector3 q = Cross(s, e1);
    const RwReal v = Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    *distance = Dot(e2, q) * inv;
    return true;
}

struct WorldSearch {
    RwVector3 direction;
    RwReal best = 10000;
    RpCollisionTriangleHit triangle{};
    RpWorldSector* sector = nullptr;
    bool found = false;
};

RpCollisionTriangleHit* KeepNearest(RpCollisionQuery*, RpWorldSector* sector, RpCollisionTriangleHit* hit, RwReal f,
                                    void* data)
{
    auto& s = *static_cast<WorldSearch*>(data);
    if (f < s.best) {
        // A later hit must beat the stored value, not the true one: after a hit at 0.5 the store
        // holds 0.495, so 0.497 is ignored and 0.49 replaces it.
        s.best = f - 0.005f;
        s.triangle = *hit;
        s.sector = sector;
        s.found = true;
    }
    // A triangle facing the ray ends the walk.
    return Dot(hit->normal, s.direction) < 0 ? nullptr : hit;
}

// Static storage, because gRayHitTriangle keeps pointing here after the search that filled it is
// gone.
RpCollisionTriangleHit gWorldTriangle;

}  // namespace

float CosDeg(float degrees) { return Entry(WholeDegrees(degrees)); }

// Uses sin x = -cos(x + 90) to share the cosine table. For 30 degrees it reads entry 1365, giving
// about 0.4996.
float SinDeg(float degrees) { return -Entry(std::fmod(WholeDegrees(degrees) + 90, 360.0)); }

// Tries the remembered triangle, then the list in its order, then the world, and stops at the
// first source that answers. The index is returned only for a list hit; the other two sources
// return -1 just as a miss does, so callers tell them apart by gRayHit and gRayHitKind. A miss
// leaves the fraction, point, triangle and sector of an earlier call in place.
RwInt32 IntersectSegmentTriangles(RwReal sx, RwReal sy, RwReal sz, RwReal ex, RwReal ey, RwReal ez,
                                  RpCollisionTriangleHit* list, RwInt32 count)
{
    const RwVector3 start{sx, sy, sz}, end{ex, ey, ez};
    RwVector3 d = Sub(end, start);
    const RwReal length = std::sqrt(Dot(d, d));
    // A segment of zero length keeps a zero direction and skips both triangle tests, but still
    // goes to the world query.
    if (length > 0) d = {d.x / length, d.y / length, d.z / length};
    gRayHit = 0;
    gRayHitKind = 3;
    ++gRayCallCount;
    RwInt32 index = -1;
    RwReal t = 0;
    if (gRayHitTriangle && length > 0 && LineHitsTriangle(*gRayHitTriangle, start, d, &t)) {
        gRayHitFraction = t / length;
        gRayHit = 1;
        gRayHitKind = 0;
    }
    for (RwInt32 i = 0; !gRayHit && length > 0 && list && i < count; ++i)
        if (LineHitsTriangle(list[i], start, d, &t)) {
            gRayHitFraction = t / length;
            gRayHit = 1;
            gRayHitKind = 1;
            gRayHitTriangle = &list[i];
            index = i;
        }
    if (!gRayHit) {
        if (!gRayWorld) return -1;
        WorldSearch search;
        search.direction = d;
        RpCollisionQuery query{};
        query.type = rpCOLLISIONQUERYLINE;
        query.t.line = {start, end};
        RpCollisionWorldForEachIntersection(gRayWorld, &query, KeepNearest, &search);
        if (!search.found) return -1;
        gWorldTriangle = search.triangle;
        gRayHit = 1;
        gRayHitKind = 2;
        gRayHitTriangle = &gWorldTriangle;
        // Taken as reported, less the 0.005 from KeepNearest, and not divided by length as the
        // triangle distances are.
        gRayHitFraction = search.best;
        gRayHitSector = search.sector;
    }
    gRayHitPoint = {sx + gRayHitFraction * (ex - sx), sy + gRayHitFraction * (ey - sy),
                    sz + gRayHitFraction * (ez - sz)};
    return index;
}

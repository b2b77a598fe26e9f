#include "game/engine/RayQuery.h"

#include <cmath>

#include "VectorMath.h"
#include "game/engine/WorldHeightGrid.h"

RpWorld *gRayWorld = nullptr;
RpCollisionTriangleHit *gRayHitTriangle = nullptr;
RwInt32 gRayHit = 0;
RwInt32 gRayHitKind = RAYHIT_NONE;
RwReal gRayHitFraction = 0.0f;
RwVector3 gRayHitPoint = {0, 0, 0};
RpWorldSector *gRayHitSector = nullptr;
RwInt32 gRayCallCount = 0;

namespace {

using namespace vecmath;

constexpr RwReal kEdgeOn = 0.0001f;
constexpr RwReal kWorldMiss = 10000.0f;
constexpr RwReal kWorldBackOff = 0.005f;

// A triangle record with its own copy of the three vertices it points at.
struct TriangleCopy {
    RpCollisionTriangleHit triangle{};
    RwVector3 vertices[3]{};

    TriangleCopy() { Clear(); }
    TriangleCopy(const TriangleCopy &) = delete;
    TriangleCopy &operator=(const TriangleCopy &) = delete;
    void Take(const RpCollisionTriangleHit &hit)
    {
        triangle = hit;
        for (int i = 0; i < 3; ++i) vertices[i] = *hit.vertices[i];
        Point();
    }
    void Clear()
    {
        triangle = RpCollisionTriangleHit{};
        for (RwVector3 &v : vertices) v = RwVector3{0, 0, 0};
        Point();
    }
    void Point()
    {
        for (int i = 0; i < 3; ++i) triangle.vertices[i] = &vertices[i];
    }
};

// The last world hit and the world it came from.
TriangleCopy gWorldHit;
RpWorld *gWorldHitWorld = nullptr;

// Whether u = along * (1 / det), as the test below rounds it, is surely
// below 0 or above 1, told without waiting for the divide: by the signs when
// the product can be neither zero nor infinite, and by the magnitudes when
// they differ by more than the two roundings can make up. Otherwise false,
// and the test finds out.
bool SurelyOutside(RwReal along, RwReal det)
{
    constexpr RwReal kTiny = 1e-20f, kLarge = 1e15f;
    if (!(det > -kLarge && det < kLarge)) return false;
    if ((along < -kTiny && det > 0.0f) || (along > kTiny && det < 0.0f)) return true;
    return std::fabs(double(along)) > std::fabs(double(det)) * (1.0 + 0x1p-20) && (along > 0.0f) == (det > 0.0f);
}

// The distance along the unit direction d from o at which the ray crosses the
// triangle (either side), or false when it misses or meets it edge-on.
bool RayTriangle(const RwVector3 &o, const RwVector3 &d, const RpCollisionTriangleHit &tri, RwReal &t)
{
    const RwVector3 &a = *tri.vertices[0], &b = *tri.vertices[1], &c = *tri.vertices[2];
    const RwVector3 e1 = Sub(b, a), e2 = Sub(c, a);
    const RwVector3 p = Cross(d, e2);
    const RwReal det = Dot(e1, p);
    if (det > -kEdgeOn && det < kEdgeOn) return false;
    const RwVector3 s = Sub(o, a);
    const RwReal along = Dot(s, p);
    if (SurelyOutside(along, det)) return false;
    const RwReal inv = 1.0f / det;
    const RwReal u = along * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const RwVector3 q = Cross(s, e1);
    const RwReal v = Dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    t = Dot(e2, q) * inv;
    return true;
}

// The fraction of the segment at which it crosses the triangle, or false when
// the crossing lies off the segment.
bool SegmentTriangle(const RwVector3 &o, const RwVector3 &d, RwReal length, const RpCollisionTriangleHit &tri,
                     RwReal &fraction)
{
    RwReal t;
    if (!RayTriangle(o, d, tri, t)) return false;
    fraction = t / length;
    return fraction >= 0.0f && fraction <= 1.0f;
}

struct Candidate {
    bool kept = false;
    RwReal fraction = kWorldMiss;
    TriangleCopy copy;
    RpWorldSector *sector = nullptr;

    void Offer(const RpCollisionTriangleHit &hit, RwReal f, RpWorldSector *s)
    {
        if (kept && !(f < fraction)) return;
        kept = true;
        fraction = f;
        copy.Take(hit);
        sector = s;
    }
};

struct WorldWalk {
    RwVector3 dir{};
    Candidate nearest; // of the triangles whose front the segment meets
};

// Each world holds its height grid, built at its first walk.
WorldHeightGrid *&GridOf(void *world, RwInt32 offset)
{
    return *reinterpret_cast<WorldHeightGrid **>(static_cast<RwUInt8 *>(world) + offset);
}

void *ConstructWorld(void *world, RwInt32 offset, RwInt32)
{
    GridOf(world, offset) = nullptr;
    return world;
}

void *CopyWorld(void *copy, const void *, RwInt32 offset, RwInt32)
{
    GridOf(copy, offset) = nullptr;
    return copy;
}

// Whether the segment surely meets no triangle of the world. The plugin's
// place is looked up each time: an engine started without it has none.
bool ClearOfWorld(RpWorld *world, const RwVector3 &start, const RwVector3 &end)
{
    const RwInt32 offset = RpWorldGetPluginOffset(rwID_RAYQUERYPLUGIN);
    if (offset < 0) return false;
    WorldHeightGrid *&grid = GridOf(world, offset);
    if (grid == nullptr) grid = new WorldHeightGrid(world);
    return grid->Clear(start, end);
}

// A world going takes its hit and its grid with it.
void *ForgetWorld(void *world, RwInt32 offset, RwInt32)
{
    delete GridOf(world, offset);
    GridOf(world, offset) = nullptr;
    if (world != gWorldHitWorld) return world;
    gWorldHit.Clear();
    gWorldHitWorld = nullptr;
    if (gRayHitTriangle == &gWorldHit.triangle) gRayHitTriangle = nullptr;
    gRayHitSector = nullptr;
    return world;
}

RpCollisionTriangleHit *OfferWorldHit(RpCollisionQuery *, RpWorldSector *sector, RpCollisionTriangleHit *hit,
                                      RwReal distance, void *data)
{
    auto *walk = (WorldWalk *)data;
    if (Dot(hit->normal, walk->dir) < 0.0f) walk->nearest.Offer(*hit, distance, sector);
    return hit; // the walk's order is the trees', not the segment's: see them all
}

}  // namespace

RwBool RpWorldRayQueryPluginAttach(void)
{
    return RpWorldRegisterPlugin(RwInt32(sizeof(WorldHeightGrid *)), rwID_RAYQUERYPLUGIN, ConstructWorld, ForgetWorld,
                                 CopyWorld) >= 0;
}

RwInt32 IntersectSegmentTriangles(RwReal startX, RwReal startY, RwReal startZ, RwReal endX, RwReal endY, RwReal endZ,
                                  RpCollisionTriangleHit *triangles, RwInt32 count)
{
    const RwVector3 start{startX, startY, startZ}, end{endX, endY, endZ};
    const RwVector3 span = Sub(end, start);
    const RwReal length = std::sqrt(Dot(span, span));
    const RwVector3 dir = length > 0.0f ? RwVector3{span.x / length, span.y / length, span.z / length} : span;
    gRayHit = 0;
    gRayHitKind = RAYHIT_NONE;
    ++gRayCallCount;

    RwInt32 index = -1;
    RwReal fraction = 0.0f;
    if (gRayHitTriangle != nullptr && SegmentTriangle(start, dir, length, *gRayHitTriangle, fraction)) {
        gRayHitKind = RAYHIT_PRESET;
    } else {
        for (RwInt32 i = 0; triangles != nullptr && i < count; ++i) {
            // The preset, when listed, has just missed.
            if (&triangles[i] == gRayHitTriangle) continue;
            if (SegmentTriangle(start, dir, length, triangles[i], fraction)) {
                gRayHitKind = RAYHIT_LISTED;
                gRayHitTriangle = &triangles[i];
                index = i;
                break;
            }
        }
    }
    if (gRayHitKind == RAYHIT_NONE) {
        if (gRayWorld == nullptr) return -1;
        WorldWalk walk;
        walk.dir = dir;
        if (!ClearOfWorld(gRayWorld, start, end)) {
            RpCollisionQuery query{};
            query.type = rpCOLLISIONQUERYLINE;
            query.t.line = RpCollisionLine{start, end};
            RpCollisionWorldForEachIntersection(gRayWorld, &query, OfferWorldHit, &walk);
        }
        const Candidate &best = walk.nearest;
        if (best.kept) {
            gWorldHit.Take(best.copy.triangle);
            gWorldHitWorld = gRayWorld;
            gRayHitSector = best.sector;
        }
        gRayHit = best.kept ? 1 : 0;
        gRayHitTriangle = &gWorldHit.triangle;
        gRayHitFraction = best.kept ? best.fraction - kWorldBackOff : kWorldMiss;
        if (!best.kept) return -1;
        gRayHitKind = RAYHIT_WORLD;
        fraction = gRayHitFraction;
    } else {
        gRayHitFraction = fraction;
    }
    gRayHit = 1;
    gRayHitPoint = RwVector3{start.x + fraction * span.x, start.y + fraction * span.y, start.z + fraction * span.z};
    return index;
}

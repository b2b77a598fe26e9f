#pragma once
// Shared by the collision suites: an engine started with the world library,
// the random-number and collision plugins attached (in the game's order) and
// memory functions the tests can watch and fail; random triangle soups, and
// the hits of a query gathered for comparison.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <tuple>

#include "RpCollision.h"
#include "RpRandom.h"
#include "CollisionBlockBuild.h"
#include "WorldBuild.h"
#include "WorldFixture.h"

namespace ct {

using namespace wt;

// Counts blocks and refuses allocations of one chosen size.
struct Memory {
    static inline long mallocs = 0, frees = 0;
    static inline size_t failSize = 0;
    static void *Malloc(size_t size) { return size == failSize ? nullptr : (++mallocs, std::malloc(size)); }
    static void Free(void *block)
    {
        if (block != nullptr) ++frees;
        std::free(block);
    }
    static void *Realloc(void *block, size_t size)
    {
        if (size == failSize) return nullptr;
        if (block == nullptr) ++mallocs;
        return std::realloc(block, size);
    }
    static void *Calloc(size_t count, size_t size)
    {
        if (count * size == failSize) return nullptr;
        ++mallocs;
        return std::calloc(count, size);
    }
    static long Live() { return mallocs - frees; }
};

inline RwBool AttachPlugins() { return RpRandomPluginAttach() && RpCollisionPluginAttach(); }

class CollisionEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const RwMemoryFunctions memory = {Memory::Malloc, Memory::Free, Memory::Realloc, Memory::Calloc};
        static int window = 0;
        Memory::failSize = 0;
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        RwEngineOpenParams params{&window};
        ASSERT_TRUE(RwEngineInit(&memory, 0) && RpWorldPluginAttach() && AttachPlugins() && RwEngineOpen(&params) &&
                    RwEngineStart());
        TakeError();
    }
    void TearDown() override
    {
        Memory::failSize = 0;
        StopWorldEngine();
    }
};

inline RpCollisionData *&SectorData(const RpWorldSector *sector)
{
    return *(RpCollisionData **)(void *)((RwUInt8 *)const_cast<RpWorldSector *>(sector) +
                                         RpWorldSectorGetPluginOffset(rwID_COLLISIONPLUGIN));
}
inline RpCollisionData *&GeometryData(const RpGeometry *geometry)
{
    return *(RpCollisionData **)(void *)((RwUInt8 *)const_cast<RpGeometry *>(geometry) +
                                         RpGeometryGetPluginOffset(rwID_COLLISIONPLUGIN));
}
inline RwUInt32 AtomicStamp(RpAtomic *atomic)
{
    return *(RwUInt32 *)(void *)((RwUInt8 *)atomic + RpAtomicGetPluginOffset(rwID_COLLISIONPLUGIN));
}

inline std::vector<RpWorldSector *> SectorsOf(RpWorld *world)
{
    std::vector<RpWorldSector *> out;
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *s, void *d) {
            ((std::vector<RpWorldSector *> *)d)->push_back(s);
            return s;
        },
        &out);
    return out;
}

// Triangles scattered through a cube of side `extent`, each within `size`
// of its first corner. Corners lie on a grid of 1/8 so that coordinates
// repeat and some triangles lie in axis planes, as in modelled scenery.
struct Soup {
    std::vector<RwVector3> positions;
    std::vector<WorldBuildTriangle> triangles;
};

inline RwReal OnGrid(RwReal v) { return std::round(v * 8.0f) / 8.0f; }

inline Soup MakeSoup(std::mt19937 &rng, int count, RwReal extent, RwReal size)
{
    std::uniform_real_distribution<RwReal> where(0.0f, extent), near(-size, size);
    Soup soup;
    for (int i = 0; i < count; ++i) {
        const RwVector3 c{where(rng), where(rng), where(rng)};
        const bool flat = i % 5 == 0; // every fifth triangle lies in a plane z = c.z
        for (int k = 0; k < 3; ++k) {
            const RwReal dz = flat ? 0.0f : near(rng);
            soup.positions.push_back({OnGrid(c.x + (k ? near(rng) : 0)), OnGrid(c.y + (k ? near(rng) : 0)),
                                      OnGrid(c.z + (k ? dz : 0))});
        }
        const RwUInt16 v = (RwUInt16)(3 * i);
        soup.triangles.push_back({{v, (RwUInt16)(v + 1), (RwUInt16)(v + 2)}, -1});
    }
    return soup;
}

// A geometry with the soup's triangles (and more morph targets, each the
// first moved by `shift` times its number).
inline RpGeometry *SoupGeometry(const Soup &soup, RwInt32 targets = 1, RwVector3 shift = {0, 0, 0})
{
    RpGeometry *g = RpGeometryCreate((RwInt32)soup.positions.size(), (RwInt32)soup.triangles.size(), 0);
    if (g == nullptr) return nullptr;
    if (targets > 1) RpGeometryAddMorphTargets(g, targets - 1);
    for (RwInt32 t = 0; t < targets; ++t)
        for (size_t i = 0; i < soup.positions.size(); ++i) {
            const RwVector3 &p = soup.positions[i];
            g->morphTarget[t].verts[i] = {p.x + t * shift.x, p.y + t * shift.y, p.z + t * shift.z};
        }
    for (size_t i = 0; i < soup.triangles.size(); ++i) {
        const RwUInt16 *v = soup.triangles[i].v;
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[i], v[0], v[1], v[2]);
    }
    for (RwInt32 t = 0; t < targets; ++t) RpMorphTargetCalcBoundingSphere(&g->morphTarget[t], &g->morphTarget[t].boundingSphere);
    return RpGeometryUnlock(g);
}

inline RpWorld *SoupWorld(const Soup &soup, RwInt32 perSector)
{
    WorldBuildInput in;
    in.flags = 0;
    in.positions = soup.positions;
    in.triangles = soup.triangles;
    for (WorldBuildTriangle &t : in.triangles) t.material = 0;
    in.maxSectorTriangles = perSector;
    // A world's polygons name materials of its table (the reader checks).
    RpMaterial *material = RpMaterialCreate();
    in.materials = {material};
    RpWorld *world = WorldBuildCreate(in);
    RpMaterialDestroy(material);
    return world;
}

// A hit as the tests compare it: the triangle's corners, then where.
using Corners = std::tuple<RwReal, RwReal, RwReal, RwReal, RwReal, RwReal, RwReal, RwReal, RwReal>;
struct Hit {
    Corners corners;
    RwInt32 index;
    RwReal distance;
    RwVector3 normal;
    bool operator<(const Hit &o) const { return std::tie(corners, index) < std::tie(o.corners, o.index); }
};

inline Hit HitOf(const RpCollisionTriangleHit *hit, RwReal distance)
{
    const RwVector3 *const *v = hit->vertices;
    return {{v[0]->x, v[0]->y, v[0]->z, v[1]->x, v[1]->y, v[1]->z, v[2]->x, v[2]->y, v[2]->z},
            hit->index,
            distance,
            hit->normal};
}

inline RpCollisionTriangleHit *CollectGeometryHit(RpCollisionQuery *, RpCollisionTriangleHit *hit, RwReal distance,
                                                  void *data)
{
    ((std::vector<Hit> *)data)->push_back(HitOf(hit, distance));
    return hit;
}

inline RpCollisionTriangleHit *CollectWorldHit(RpCollisionQuery *, RpWorldSector *, RpCollisionTriangleHit *hit,
                                               RwReal distance, void *data)
{
    ((std::vector<Hit> *)data)->push_back(HitOf(hit, distance));
    return hit;
}

inline RpCollisionQuery LineQuery(RwVector3 start, RwVector3 end)
{
    RpCollisionQuery q{};
    q.type = rpCOLLISIONQUERYLINE;
    q.t.line = {start, end};
    return q;
}
inline RpCollisionQuery SphereQuery(RwVector3 centre, RwReal radius)
{
    RpCollisionQuery q{};
    q.type = rpCOLLISIONQUERYSPHERE;
    q.t.sphere = {centre, radius};
    return q;
}
inline RpCollisionQuery BoxQuery(RwVector3 inf, RwVector3 sup)
{
    RpCollisionQuery q{};
    q.type = rpCOLLISIONQUERYBOX;
    q.t.box = {sup, inf};
    return q;
}
inline RpCollisionQuery PointQuery(RwVector3 point)
{
    RpCollisionQuery q{};
    q.type = rpCOLLISIONQUERYPOINT;
    q.t.point = point;
    return q;
}
inline RpCollisionQuery AtomicQuery(RpAtomic *atomic)
{
    RpCollisionQuery q{};
    q.type = rpCOLLISIONQUERYATOMIC;
    q.t.atomic = atomic;
    return q;
}

}  // namespace ct

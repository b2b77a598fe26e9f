// Line queries against a world of 100,000 triangles (a rolling terrain in
// sectors of at most 65,535 polygons) through the sectors' collision trees,
// beside the same lines tested against every triangle; and tree building.
// The figure that matters is the ratio of the two query rates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "RpCollision.h"
#include "RpRandom.h"
#include "WorldBuild.h"
#include "rpworld.h"

namespace {

// The grid has 225 * 225 = 50,625 vertices, which still fits the 16-bit triangle indices. A side
// of 256 or more would overflow them.
constexpr int kSide = 224; // 2 * 224 * 224 = 100,352 triangles
constexpr RwReal kCell = 2.0f;
constexpr int kLines = 4096;

// A broad wave of up to 6 plus a ripple of up to 1 keeps every height within -7 and 7. Lines that
// start at 20 or 8 therefore begin above the ground.
RwReal Height(RwReal x, RwReal z) { return 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f) + std::sin(x * 0.9f + z); }

// The terrain is held twice, as a world and as one plain geometry, together with the lines to cast
// at both. If the engine does not start, world and plain stay null and the benchmarks skip.
struct Scene {
    WorldBuildInput input;
    RpWorld *world = nullptr;
    RpGeometry *plain = nullptr; // the same triangles without a tree
    std::vector<RpCollisionQuery> lines;

    Scene()
    {
        static int window = 0;
        RwEngineOpenParams params{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        if (!(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpRandomPluginAttach() && RpCollisionPluginAttach() &&
              RwEngineOpen(&params) && RwEngineStart()))
            return;
        input.flags = 0;
        // The terrain has more triangles than this limit, so the world has to be split into at
        // least two sectors.
        input.maxSectorTriangles = rpCOLLISIONMAXTRIANGLES;
        for (int z = 0; z <= kSide; ++z)
            for (int x = 0; x <= kSide; ++x) input.positions.push_back({x * kCell, Height(x * kCell, z * kCell), z * kCell});
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
                // Corners of one cell: a and b on row z, c and d on the next row. For z = 1 and x
                // = 2 they are 227, 228, 452 and 453. This relies on the positions having been
                // pushed row by row.
                const RwUInt16 a = (RwUInt16)(z * (kSide + 1) + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + kSide + 1),
                               d = (RwUInt16)(c + 1);
                // The two triangles share the edge from b to c and wind the same way, so both face
                // up.
                input.triangles.push_back({{a, c, b}, 0});
                input.triangles.push_back({{b, c, d}, 0});
            }
        RpMaterial *material = RpMaterialCreate();
        input.materials = {material};
        world = WorldBuildCreate(input);
        RpMaterialDestroy(material);
        plain = RpGeometryCreate((RwInt32)input.positions.size(), (RwInt32)input.triangles.size(), 0);
        // Vertices and indices are copied in the same order as in the input, so both query
        // benchmarks see identical triangles.
        for (size_t i = 0; i < input.positions.size(); ++i) plain->morphTarget[0].verts[i] = input.positions[i];
        for (size_t i = 0; i < input.triangles.size(); ++i) {
            const RwUInt16 *v = input.triangles[i].v;
            RpGeometryTriangleSetVertexIndices(plain, &plain->triangles[i], v[0], v[1], v[2]);
        }
        // Half ground probes dropped from above, half long rays across a
        // quarter of the terrain, as a camera or a path search casts them.
        std::mt19937 rng(1);
        const RwReal size = kSide * kCell;
        std::uniform_real_distribution<RwReal> where(0.0f, size), tilt(-4.0f, 4.0f);
        for (int i = 0; i < kLines; ++i) {
            const RwReal x = where(rng), z = where(rng);
            RpCollisionQuery q{};
            q.type = rpCOLLISIONQUERYLINE;
            if (i % 2 == 0) {
                q.t.line = {{x, 20.0f, z}, {x + tilt(rng), -20.0f, z + tilt(rng)}};
            } else {
                // The draw runs from 0 to 448 and is used as radians; sine and cosine wrap it into
                // about 71 full turns, so directions spread almost evenly.
                const RwReal angle = where(rng);
                // The ray covers 0.25 * 448 = 112 units along the ground while dropping 10. It may
                // run off the edge of the terrain.
                q.t.line = {{x, 8.0f, z}, {x + 0.25f * size * std::cos(angle), -2.0f, z + 0.25f * size * std::sin(angle)}};
            }
            lines.push_back(q);
        }
    }
};

Scene &TheScene()
{
    // Built by whichever benchmark runs first and shared by all three.
    static Scene scene;
    return scene;
}

RpCollisionTriangleHit *CountWorldHit(RpCollisionQuery *, RpWorldSector *, RpCollisionTriangleHit *hit, RwReal,
                                      void *n)
{
    // Returning the hit rather than null keeps the query going, so every intersection on the line
    // is counted. The pointer must be to a long.
    ++*(long *)n;
    return hit;
}

RpCollisionTriangleHit *CountHit(RpCollisionQuery *, RpCollisionTriangleHit *hit, RwReal, void *n)
{
    ++*(long *)n;
    return hit;
}

void BM_LineQueryTree(benchmark::State &state)
{
    Scene &s = TheScene();
    // The trees are built here, before the timed loop, so the query rate does not include their
    // cost.
    if (s.world == nullptr || RpCollisionWorldBuildData(s.world, nullptr) == nullptr) {
        state.SkipWithError("no world");
        return;
    }
    long hits = 0;
    size_t i = 0;
    for (auto _ : state) {
        RpCollisionWorldForEachIntersection(s.world, &s.lines[i], CountWorldHit, &hits);
        // Steps through the 4096 lines and wraps around, alternating ground probes and long rays.
        i = (i + 1) % s.lines.size();
    }
    state.SetItemsProcessed(state.iterations());
    // Both query benchmarks report this from the same lines and triangles, so the two values
    // should agree closely once each has covered the whole set.
    state.counters["hits/line"] = (double)hits / (double)state.iterations();
}
BENCHMARK(BM_LineQueryTree);

void BM_LineQueryEveryTriangle(benchmark::State &state)
{
    Scene &s = TheScene();
    if (s.plain == nullptr) {
        state.SkipWithError("no geometry");
        return;
    }
    long hits = 0;
    size_t i = 0;
    for (auto _ : state) {
        RpCollisionGeometryForEachLocalIntersection(s.plain, &s.lines[i], CountHit, &hits);
        i = (i + 1) % s.lines.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/line"] = (double)hits / (double)state.iterations();
}
BENCHMARK(BM_LineQueryEveryTriangle);

void BM_TreeBuild(benchmark::State &state)
{
    Scene &s = TheScene();
    if (s.world == nullptr) {
        state.SkipWithError("no world");
        return;
    }
    for (auto _ : state)
        if (RpCollisionWorldBuildData(s.world, nullptr) == nullptr) state.SkipWithError("build failed");
    // One item is one triangle, 100,352 for each build of the whole world.
    state.SetItemsProcessed(state.iterations() * (int64_t)s.input.triangles.size());
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

}  // namespace

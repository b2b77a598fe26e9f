// The segment query against a world of 20,000 triangles (a rolling terrain):
// ground probes through the collision trees, beside the same probes tested
// against every triangle in a plain loop, and a probe that hits the triangle
// it hit last; the table-driven CosDeg beside std::cos.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "RpCollision.h"
#include "WorldBuild.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "rpworld.h"

namespace {

// Puts one shared terrain world behind three ray benchmarks and times two ways of taking a cosine
// that need no world. TheScene starts the engine, builds the world and fills the probe list on its
// first call, and later calls return the same object. The query benchmarks hand that world over
// through gRayWorld and read the outcome from the gRayHit globals. PlainNearest works from the
// same input triangles without the collision trees. A scene whose world is null makes the ray
// benchmarks skip with an error.
constexpr int kSide = 100; // 2 * 100 * 100 = 20,000 triangles
constexpr RwReal kCell = 2.0f;
constexpr int kProbes = 4096;

RwReal Height(RwReal x, RwReal z) { return 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f) + std::sin(x * 0.9f + z); }

struct Probe {
    RwVector3 start, end;
};

struct Scene {
    WorldBuildInput input;
    RpWorld *world = nullptr;
    std::vector<Probe> probes;

    Scene()
    {
        static int window = 0;
        // The null device opens no real window, so the address of a static int stands in for the
        // handle.
        RwEngineOpenParams params{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        if (!(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpCollisionPluginAttach() &&
              RwEngineOpen(&params) && RwEngineStart()))
            return;
        input.flags = 0;
        // Vertices go in row by row, 101 to a row, so vertex (x, z) has index z * 101 + x. The
        // last of the 10,201 is 10,200, which fits the 16-bit indices below.
        for (int z = 0; z <= kSide; ++z)
            for (int x = 0; x <= kSide; ++x)
                input.positions.push_back({x * kCell, Height(x * kCell, z * kCell), z * kCell});
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
                // The corners of one cell: for x = 2, z = 1 they are a = 103, b = 104, c = 204 and
                // d = 205.
                const RwUInt16 a = (RwUInt16)(z * (kSide + 1) + x), b = (RwUInt16)(a + 1),
                               c = (RwUInt16)(a + kSide + 1), d = (RwUInt16)(c + 1);
                // Both windings give a normal that points up, so probes coming from above meet the
                // front of the triangles. Reversed indices would make PlainNearest reject them as
                // seen from behind.
                input.triangles.push_back({{a, c, b}, -1});
                input.triangles.push_back({{b, c, d}, -1});
            }
        world = WorldBuildCreate(input);
        if (world == nullptr || RpCollisionWorldBuildData(world, nullptr) == nullptr) return;
        // Shadow and ground probes: short segments dropped onto the terrain.
        std::mt19937 rng(7);
        // The terrain is 200 units wide; probes stay between 1 and 199, clear of its border.
        std::uniform_real_distribution<RwReal> where(1.0f, kSide * kCell - 1.0f);
        for (int i = 0; i < kProbes; ++i) {
            // Height gives the smooth surface while the world holds flat triangles between its
            // samples. The 3 units above and below leave room for that gap.
            const RwReal x = where(rng), z = where(rng), y = Height(x, z);
            probes.push_back({{x, y + 3.0f, z}, {x, y - 3.0f, z}});
        }
    }
};

Scene &TheScene()
{
    static Scene scene;
    return scene;
}

RwVector3 Sub(const RwVector3 &a, const RwVector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwVector3 Cross(const RwVector3 &a, const RwVector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
RwReal Dot(const RwVector3 &a, const RwVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The nearest crossing of the segment with a triangle facing it, every
// triangle tested: the fraction, or 2 for none.
RwReal PlainNearest(const Scene &s, const Probe &p)
{
    const RwVector3 d = Sub(p.end, p.start);
    // Accepted fractions lie between 0 and 1, so 2 serves both as the starting minimum and as the
    // mark for no hit.
    RwReal best = 2.0f;
    for (const WorldBuildTriangle &t : s.input.triangles) {
        const RwVector3 &a = s.input.positions[t.v[0]], &b = s.input.positions[t.v[1]], &c = s.input.positions[t.v[2]];
        const RwVector3 e1 = Sub(b, a), e2 = Sub(c, a), q = Cross(d, e2);
        const RwReal det = Dot(e1, q);
        if (det <= 1e-8f) continue; // seen from behind
        const RwVector3 o = Sub(p.start, a);
        const RwReal u = Dot(o, q);
        // u and v still carry the factor det, so they are compared with det instead of 1; with det
        // = 24, u = 6 means 0.25. The division is put off until a triangle has passed both tests.
        if (u < 0 || u > det) continue;
        const RwVector3 r = Cross(o, e1);
        const RwReal v = Dot(d, r);
        if (v < 0 || u + v > det) continue;
        const RwReal f = Dot(e2, r) / det;
        if (f >= 0 && f <= 1 && f < best) best = f;
    }
    return best;
}

void BM_IntersectSegmentTriangles(benchmark::State &state)
{
    Scene &s = TheScene();
    if (s.world == nullptr) return state.SkipWithError("no world");
    gRayWorld = s.world;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Probe &p = s.probes[i++ % s.probes.size()];
        // Clearing the last hit triangle makes each probe start without one, which is what sets
        // this case apart from the preset one below.
        gRayHitTriangle = nullptr;
        IntersectSegmentTriangles(p.start.x, p.start.y, p.start.z, p.end.x, p.end.y, p.end.z, nullptr, 0);
        hits += (size_t)gRayHit;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit%"] = 100.0 * (double)hits / (double)state.iterations();
}
BENCHMARK(BM_IntersectSegmentTriangles);

// The shadow's usual case: the vertex's last triangle is hit again.
void BM_IntersectSegmentTrianglesPreset(benchmark::State &state)
{
    Scene &s = TheScene();
    if (s.world == nullptr) return state.SkipWithError("no world");
    gRayWorld = s.world;
    const Probe &p = s.probes[0];
    gRayHitTriangle = nullptr;
    // This untimed query leaves its triangle in gRayHitTriangle, and the loop below does not clear
    // it, so the timed queries start from a known triangle.
    IntersectSegmentTriangles(p.start.x, p.start.y, p.start.z, p.end.x, p.end.y, p.end.z, nullptr, 0);
    for (auto _ : state) {
        // Raising the start by 0.01 changes the segment but keeps it on the same vertical line, so
        // it still meets the same triangle.
        IntersectSegmentTriangles(p.start.x, p.start.y + 0.01f, p.start.z, p.end.x, p.end.y, p.end.z, nullptr, 0);
        benchmark::DoNotOptimize(gRayHitKind);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntersectSegmentTrianglesPreset);

void BM_PlainLoopOverEveryTriangle(benchmark::State &state)
{
    Scene &s = TheScene();
    if (s.world == nullptr) return state.SkipWithError("no world");
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PlainNearest(s, s.probes[i++ % s.probes.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainLoopOverEveryTriangle);

std::vector<RwReal> Angles()
{
    // The fixed seed gives both cosine benchmarks the same angles, up to two full turns either
    // way.
    std::mt19937 rng(3);
    std::uniform_real_distribution<RwReal> degrees(-720.0f, 720.0f);
    std::vector<RwReal> out(4096);
    for (RwReal &a : out) a = degrees(rng);
    return out;
}

void BM_CosDeg(benchmark::State &state)
{
    // Built before the loop, so the table's cost is not in the figures.
    BuildCosineTable();
    const std::vector<RwReal> angles = Angles();
    size_t i = 0;
    // The mask works as a remainder because 4096 is a power of two; it has to change together with
    // the size in Angles.
    for (auto _ : state) benchmark::DoNotOptimize(CosDeg(angles[i++ & 4095]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CosDeg);

void BM_StdCos(benchmark::State &state)
{
    const std::vector<RwReal> angles = Angles();
    size_t i = 0;
    // The conversion from degrees to radians is timed too, since CosDeg takes degrees directly.
    for (auto _ : state) benchmark::DoNotOptimize(std::cos(angles[i++ & 4095] * 0.017453292f));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdCos);

}  // namespace

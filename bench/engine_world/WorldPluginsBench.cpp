// The world plugins' hot paths: spline evaluation beside a direct cubic from
// the same control points; view updates and sector visibility tests on a
// world of 256 sectors with a visibility table; user-data reads beside a
// plain read of the same bytes. The engine runs on the null driver.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "PvsBuild.h"
#include "RpSpline.h"
#include "RpUserData.h"
#include "WorldBuild.h"

namespace {

// Each benchmark first asks Started(), which brings the engine and its four plugins up once, and
// skips itself if that failed. Test data is then built in memory: Path() makes a curve, PvsWorld()
// a world that has been written and read back, UserDataBytes() a frame's plugin data. Written()
// does the serialising for the last two. The timed loops run on these objects or bytes, which are
// prepared before timing starts.
RwBool Attach() { return RpWorldPluginAttach() && RpPVSPluginAttach() && RpSplinePluginAttach() && RpUserDataPluginAttach(); }

bool Started()
{
    // The && chain fixes the order, plugins being attached between RwEngineInit and RwEngineOpen,
    // and stops at the first failure. The result is remembered, so a failed start is not tried
    // again.
    static const bool started = [] {
        static int window = 0;
        RwEngineOpenParams params{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        return RwEngineInit(nullptr, 0) && Attach() && RwEngineOpen(&params) && RwEngineStart();
    }();
    return started;
}

// Collects what `write` sends to a memory stream. The object is passed as const void so that one
// plain function pointer serves both worlds and frames; callers use lambdas without captures to
// restore the type. The stream's buffer belongs to the caller after closing, hence the copy and
// the RwFree.
std::vector<RwUInt8> Written(RwStream *(*write)(RwStream *, const void *), const void *object)
{
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    write(s, object);
    RwMemory m{};
    RwStreamClose(s, &m);
    std::vector<RwUInt8> bytes(m.start, m.start + m.length);
    RwFree(m.start);
    return bytes;
}

RpSpline *Path()
{
    std::vector<RwVector3> p;
    // Twelve points, three units apart in x, waving in y and stepping through 0 to 3 in z, so that
    // the curve bends on all axes.
    for (int i = 0; i < 12; ++i) p.push_back(RwVector3{(RwReal)(3 * i), (RwReal)(4 * std::sin(0.7 * i)), (RwReal)(i % 4)});
    return RpSplineCreate((RwInt32)p.size(), rpSPLINETYPEOPENLOOPBSPLINE, p.data());
}

// This must be a power of two, because the loops wrap k by masking with kSamples - 1.
constexpr int kSamples = 1024;

void BM_SplineEvaluate(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    RpSpline *spline = Path();
    const bool tangent = state.range(0) != 0;
    RwVector3 position, direction;
    int k = 0;
    for (auto _ : state) {
        // The parameter runs from 0 to 1023/1024 and never reaches 1. A null last argument leaves
        // the tangent out, so the two runs show what it adds.
        RpSplineEvaluate(spline, rpSPLINEPATHSMOOTH, (RwReal)k / kSamples, &position, tangent ? &direction : nullptr);
        benchmark::DoNotOptimize(position);
        k = (k + 1) & (kSamples - 1);
    }
    state.SetItemsProcessed(state.iterations());
    RpSplineDestroy(spline);
}
BENCHMARK(BM_SplineEvaluate)->Arg(0)->Arg(1)->ArgName("tangent");

// The same curve evaluated as cubic polynomials of its control points.
void BM_DirectCubic(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    RpSpline *spline = Path();
    // The control points are read from directly behind the spline structure, so this depends on
    // that memory layout.
    const auto *E = (const RwVector3 *)(const void *)(spline + 1);
    // Each segment blends four neighbouring points, so 12 points make 9 segments.
    const RwReal segments = (RwReal)(spline->numCtrlPoints - 3);
    RwVector3 position;
    int k = 0;
    for (auto _ : state) {
        // The whole part of x picks the segment and the rest is the position in it. k = 512 gives
        // x = 4.5, so s = 4 and u = 0.5, using points 4 to 7. The largest x is just under 9, so s
        // + 3 stops at 11, the last point.
        const RwReal x = segments * ((RwReal)k / kSamples);
        const int s = (int)x;
        const RwReal u = x - (RwReal)s, w = 1 - u;
        // Uniform cubic B-spline weights, which add up to 1. At u = 0.5 they are about 0.021,
        // 0.479, 0.479 and 0.021.
        const RwReal b0 = w * w * w / 6, b1 = (3 * u * u * u - 6 * u * u + 4) / 6,
                     b2 = (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, b3 = u * u * u / 6;
        position = RwVector3{b0 * E[s].x + b1 * E[s + 1].x + b2 * E[s + 2].x + b3 * E[s + 3].x,
                             b0 * E[s].y + b1 * E[s + 1].y + b2 * E[s + 2].y + b3 * E[s + 3].y,
                             b0 * E[s].z + b1 * E[s + 1].z + b2 * E[s + 2].z + b3 * E[s + 3].z};
        benchmark::DoNotOptimize(position);
        k = (k + 1) & (kSamples - 1);
    }
    state.SetItemsProcessed(state.iterations());
    RpSplineDestroy(spline);
}
BENCHMARK(BM_DirectCubic);

// A 16 x 16 floor of unit quads, one sector each, with 2 x 2 cells per
// sector, stored and read back.
RpWorld *PvsWorld()
{
    // The material is made once and shared by the worlds of all later calls, so it is not
    // destroyed here.
    static RpMaterial *material = RpMaterialCreate();
    WorldBuildInput in;
    in.flags = 0;
    constexpr int side = 16;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) in.positions.push_back(RwVector3{(RwReal)x, (RwReal)y, 0});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Corners of one quad in a grid 17 vertices wide: the first has a = 0, b = 1, c = 17,
            // d = 18 and is split along a to d.
            const RwUInt16 a = (RwUInt16)(y * (side + 1) + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + side + 1),
                           d = (RwUInt16)(c + 1);
            in.triangles.push_back({{a, b, d}, 0});
            in.triangles.push_back({{a, d, c}, 0});
        }
    in.materials = {material};
    // 512 triangles at two a sector give the 256 sectors that the benchmarks check for.
    in.maxSectorTriangles = 2;
    RpWorld *built = WorldBuildCreate(in);
    // The test hides every fourth combination, so about three quarters of the sectors are visible
    // from a cell. Sector 1, cell 0, 1 and target 2 add up to 4 and are hidden; target 3 gives 5
    // and is visible.
    PvsBuildTable(built, 2.0f, [](const PvsBuildCell &c, RwInt32 t) { return (c.sector + c.x + c.y + t) % 4 != 0; });
    std::vector<RwUInt8> bytes = Written(
        [](RwStream *s, const void *w) { return RpWorldStreamWrite((const RpWorld *)w, s) ? s : nullptr; }, built);
    RpWorldDestroy(built);
    RwMemory memory{bytes.data(), (RwUInt32)bytes.size()};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    // A missing chunk gives a null world, which the callers test.
    RpWorld *world = RwStreamFindChunk(stream, rwID_WORLD, nullptr, nullptr) ? RpWorldReadFromStream(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    return world;
}

void BM_PvsViewUpdate(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    RpWorld *world = PvsWorld();
    if (world == nullptr || PvsBuildSectors(world).size() != 256) return state.SkipWithError("world");
    int k = 0;
    for (auto _ : state) {
        // The low five bits of k choose x and the next five y, both from 0.25 to 15.75, which is
        // the middle of a half-unit cell. k = 35 gives 1.75, 0.75.
        const RwVector3 p{(k & 31) * 0.5f + 0.25f, ((k >> 5) & 31) * 0.5f + 0.25f, 0};
        RpPVSSetViewPosition(world, &p);
        // 7 has no factor in common with 1024, so all 1024 positions are visited before any
        // repeats, and successive views fall in different cells.
        k = (k + 7) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
    RpWorldDestroy(world);
}
BENCHMARK(BM_PvsViewUpdate);

void BM_PvsSectorVisible(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    RpWorld *world = PvsWorld();
    // A null world gives an empty list, so the size test below covers both a failed load and a
    // wrong sector count.
    const std::vector<RpWorldSector *> sectors = world != nullptr ? PvsBuildSectors(world) : std::vector<RpWorldSector *>();
    if (sectors.size() != 256) return state.SkipWithError("world");
    const RwVector3 p{5.25f, 9.75f, 0};
    // The view is set once, before the loop, so the visibility tests alone are timed.
    RpPVSSetViewPosition(world, &p);
    RwInt32 visible = 0;
    for (auto _ : state) {
        // Adding up the results and passing the sum to DoNotOptimize keeps the tests from being
        // removed.
        for (RpWorldSector *s : sectors) visible += RpPVSWorldSectorIsVisible(s);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sectors.size());
    RpWorldDestroy(world);
}
BENCHMARK(BM_PvsSectorVisible);

// A frame's extension with about 64 KiB of user data in the three formats.
std::vector<RwUInt8> UserDataBytes()
{
    RwFrame *frame = RwFrameCreate();
    // Adding an array returns its index, which is then used to fetch the array itself. The 6000
    // integers and 6000 reals take 48000 bytes, and 900 strings of 15 characters add 13500 before
    // lengths and headers.
    RpUserDataArray *ints = RpUserDataFrameGetArray(frame, RpUserDataFrameAddArray(frame, "ids", rpINTUSERDATA, 6000));
    RpUserDataArray *reals = RpUserDataFrameGetArray(frame, RpUserDataFrameAddArray(frame, "w", rpREALUSERDATA, 6000));
    RpUserDataArray *texts = RpUserDataFrameGetArray(frame, RpUserDataFrameAddArray(frame, "names", rpSTRINGUSERDATA, 1000));
    for (RwInt32 i = 0; i < 6000; ++i) {
        RpUserDataArraySetInt(ints, i, i * 7);
        RpUserDataArraySetReal(reals, i, (RwReal)i * 0.5f);
    }
    // Every tenth entry is null, so the reader also meets strings that are absent.
    for (RwInt32 i = 0; i < 1000; ++i) RpUserDataArraySetString(texts, i, i % 10 ? "checkpoint-gate" : nullptr);
    std::vector<RwUInt8> bytes = Written(
        [](RwStream *s, const void *f) {
            // Just the frame's plugin data is written, not the frame, which is why the reading
            // side supplies a frame of its own.
            return RwPluginRegistryWriteDataChunks(RwFrameGetPluginRegistry(), s, f) ? s : nullptr;
        },
        frame);
    RwFrameDestroy(frame);
    return bytes;
}

void BM_UserDataRead(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    std::vector<RwUInt8> bytes = UserDataBytes();
    // One frame receives every read, so creating and destroying frames is not timed.
    RwFrame *frame = RwFrameCreate();
    for (auto _ : state) {
        RwMemory memory{bytes.data(), (RwUInt32)bytes.size()};
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        // Each read releases the arrays of the one before.
        if (!RwPluginRegistryReadDataChunks(RwFrameGetPluginRegistry(), stream, frame)) state.SkipWithError("read");
        RwStreamClose(stream, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
    RwFrameDestroy(frame);
}
BENCHMARK(BM_UserDataRead);

void BM_PlainRead(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    // `copy` is declared after `bytes` and takes its size from it, so the order of the two
    // matters. It is allocated before the loop and reused.
    std::vector<RwUInt8> bytes = UserDataBytes(), copy(bytes.size());
    for (auto _ : state) {
        RwMemory memory{bytes.data(), (RwUInt32)bytes.size()};
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        // The stream is opened and closed as in BM_UserDataRead, so the difference between the two
        // is the work of parsing and storing the arrays.
        RwStreamRead(stream, copy.data(), (RwUInt32)copy.size());
        RwStreamClose(stream, nullptr);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_PlainRead);

}  // namespace

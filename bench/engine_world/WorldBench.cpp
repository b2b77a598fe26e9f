// The world library's hot paths on the Direct3D 8 driver's recording back end
// (the engine's and driver's own work, no GPU): clump and world loading beside
// a plain read of the same bytes, triangle-strip building, and triangles drawn
// through the world pipelines beside the same triangles through immediate mode.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "BenchEngine.h"
#include "WorldBuild.h"
#include "WrittenBytes.h"

namespace {

using Bytes = std::vector<RwUInt8>;

// A grid of cells x cells quads facing the camera at depth 2, filling the view.
RpGeometry *Grid(int cells, RwUInt32 format, RpMaterial *material)
{
    // There is one more vertex than cells along each side: 64 cells give 65 * 65 = 4225 vertices
    // and 8192 triangles. Indices are 16-bit, so cells must not exceed 255, where the last index
    // is 65535.
    const int side = cells + 1;
    RpGeometry *g = RpGeometryCreate(side * side, 2 * cells * cells, format);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int i = y * side + x;
            // Positions run from 0.5 down to -0.5 on both axes as x and y grow.
            g->morphTarget[0].verts[i] = RwVector3{0.5f - (RwReal)x / cells, 0.5f - (RwReal)y / cells, 2.0f};
            // Normals and colours exist only when the format asks for them, so each array is
            // tested before it is filled.
            if (g->morphTarget[0].normals) g->morphTarget[0].normals[i] = RwVector3{0, 0, -1};
            if (g->preLitLum) g->preLitLum[i] = RwRGBA{(RwUInt8)(x * 255 / cells), 0, 0, 255};
            // Coordinates are whole numbers, so a texture spans exactly one quad.
            for (RwInt32 s = 0; s < g->numTexCoordSets; ++s) g->texCoords[s][i] = RwTexCoords{(RwReal)x, (RwReal)y};
        }
    for (int y = 0, t = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const auto i = (RwUInt16)(y * side + x);
            // Two triangles share the diagonal from i + 1 to i + side and wind the same way. With
            // 32 cells the first quad gives 0, 33, 1 and 1, 33, 34.
            RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], i, (RwUInt16)(i + side), (RwUInt16)(i + 1));
            RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
            RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], (RwUInt16)(i + 1), (RwUInt16)(i + side),
                                               (RwUInt16)(i + side + 1));
            RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
        }
    // The sphere is worked out from the vertices, so this must follow the loop that fills them.
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    return RpGeometryUnlock(g);
}

// Serialised objects that the load benchmarks read from. Both members stay empty if the engine did
// not start.
struct Fixtures {
    Bytes clump, world;
};

const Fixtures &Data()
{
    // The lambda runs once, on the first call, and its result serves all four loading benchmarks.
    // The live objects are destroyed before it returns; just their bytes remain.
    static const Fixtures data = [] {
        Fixtures f;
        if (!BenchEngineStart()) return f;
        RpMaterial *material = RpMaterialCreate();
        // A clump of 8 atomics, each with its own 32 x 32 grid.
        RpClump *clump = RpClumpCreate();
        RwFrame *root = RwFrameCreate();
        RpClumpSetFrame(clump, root);
        for (int a = 0; a < 8; ++a) {
            RpGeometry *g =
                Grid(32, rpGEOMETRYNORMALS | rpGEOMETRYPRELIT | rpGEOMETRYTEXTURED | rpGEOMETRYLIGHT, material);
            RpAtomic *atomic = RpAtomicCreate();
            RpAtomicSetGeometry(atomic, g, 0);
            // The atomic holds its own reference to the geometry, so this drops the creator's and
            // leaves the clump as the owner.
            RpGeometryDestroy(g);
            RpAtomicSetFrame(atomic, root);
            RpClumpAddAtomic(clump, atomic);
        }
        f.clump = Written([&](RwStream *s) { RpClumpStreamWrite(clump, s); });
        RpClumpDestroy(clump);
        // A terrain of 128 x 128 quads in sectors of at most 512 triangles.
        WorldBuildInput in;
        // 129 * 129 = 16641 vertices, which fits 16-bit indices, and 2 * 128 * 128 = 32768
        // triangles, so at least 64 sectors are needed.
        const int n = 128;
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                // Heights cycle from 0 to 4 so that the ground is not flat: x = 3, y = 4 gives 12
                // % 5 = 2.
                in.positions.push_back(RwVector3{(RwReal)x, (RwReal)((x * y) % 5), (RwReal)y});
                in.normals.push_back(RwVector3{0, 1, 0});
                in.preLit.push_back(RwRGBA{(RwUInt8)x, (RwUInt8)y, 90, 255});
                in.texCoords[0].push_back(RwTexCoords{(RwReal)x, (RwReal)y});
            }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // a and d are opposite corners of a quad. The first quad has a = 0 and d = 130,
                // giving triangles 0, 130, 1 and 0, 129, 130. The trailing 0 in each is the index
                // into in.materials.
                const auto a = (RwUInt16)(y * (n + 1) + x), d = (RwUInt16)(a + n + 2);
                in.triangles.push_back({{a, d, (RwUInt16)(a + 1)}, 0});
                in.triangles.push_back({{a, (RwUInt16)(a + n + 1), d}, 0});
            }
        in.materials = {material};
        in.maxSectorTriangles = 512;
        RpWorld *world = WorldBuildCreate(in);
        f.world = Written([&](RwStream *s) { RpWorldStreamWrite(world, s); });
        RpWorldDestroy(world);
        // The clump and the world both use this material, so the creator's reference is dropped
        // after both are gone.
        RpMaterialDestroy(material);
        return f;
    }();
    return data;
}

// The loads and their plain reads are timed on one clock around the read
// alone: pausing the benchmark's timers for each object's destruction costs
// two processor-time system calls, about 2 us here, which it would count.
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Times one read of `bytes` as the object whose chunk is `type`. The clock starts before the
// stream is opened and stops once it is closed, so `destroy` is not measured. `read` must return a
// pointer that `destroy` accepts.
template <class Read, class Destroy> void Load(benchmark::State &state, const Bytes &bytes, RwUInt32 type, Read read,
                                              Destroy destroy)
{
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // RwMemory takes a non-const pointer; the stream is opened for reading, so the shared
        // bytes are not written to.
        RwMemory memory{const_cast<RwUInt8 *>(bytes.data()), (RwUInt32)bytes.size()};
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        RwStreamFindChunk(stream, type, nullptr, nullptr);
        auto *object = read(stream);
        RwStreamClose(stream, nullptr);
        state.SetIterationTime(Seconds(start));
        if (object == nullptr) state.SkipWithError("the object did not load");
        else destroy(object);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

void PlainRead(benchmark::State &state, const Bytes &bytes)
{
    // The target is allocated once, outside the loop, so the baseline measures the stream and the
    // copy without any allocation.
    Bytes copy(bytes.size());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        RwMemory memory{const_cast<RwUInt8 *>(bytes.data()), (RwUInt32)bytes.size()};
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        RwStreamRead(stream, copy.data(), (RwUInt32)copy.size());
        RwStreamClose(stream, nullptr);
        // This marks the copied bytes as used before the clock is read, so the copy cannot be
        // optimised away.
        benchmark::DoNotOptimize(copy.data());
        state.SetIterationTime(Seconds(start));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

void BM_ClumpLoad(benchmark::State &state)
{
    // Data() is evaluated before Load() is entered, so building the fixtures is not part of any
    // iteration.
    Load(state, Data().clump, rwID_CLUMP, RpClumpReadFromStream, RpClumpDestroy);
}
void BM_ClumpPlainRead(benchmark::State &state) { PlainRead(state, Data().clump); }
void BM_WorldLoad(benchmark::State &state)
{
    Load(state, Data().world, rwID_WORLD, RpWorldReadFromStream, RpWorldDestroy);
}
void BM_WorldPlainRead(benchmark::State &state) { PlainRead(state, Data().world); }
// UseManualTime makes the library use the values given to SetIterationTime rather than its own
// timers.
BENCHMARK(BM_ClumpLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClumpPlainRead)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldPlainRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One material's grid of cells x cells quads into one strip.
void BM_StripBuild(benchmark::State &state)
{
    if (!BenchEngineStart()) return;
    const int cells = (int)state.range(0);
    RpMaterial *material = RpMaterialCreate();
    // A format of 0 asks for no normals, colours or texture coordinates; strip building here needs
    // just the triangles' indices.
    RpGeometry *g = Grid(cells, 0, material);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh list is filled on every pass with the clock stopped, so the strip method alone
        // is timed and each pass starts from the same input.
        RpTriangleList *list = RpTriangleListCreate(g->numTriangles);
        for (RwInt32 t = 0; t < g->numTriangles; ++t)
            RpTriangleListAddTriangle(list, material, g->triangles[t].vertIndex[0], g->triangles[t].vertIndex[1],
                                      g->triangles[t].vertIndex[2]);
        state.ResumeTiming();
        RpMeshHeader *header = RpMeshStripMethodOrderedKeep(list, nullptr);
        state.PauseTiming();
        RpMeshHeaderDestroy(header);
        RpTriangleListDestroy(list);
        state.ResumeTiming();
    }
    // The triangle count is read from the geometry, so the counter is set before the geometry is
    // destroyed.
    state.counters["triangles/s"] =
        benchmark::Counter((double)state.iterations() * g->numTriangles, benchmark::Counter::kIsRate);
    RpGeometryDestroy(g);
    RpMaterialDestroy(material);
}
BENCHMARK(BM_StripBuild)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// Plain pointers to what one drawing benchmark owns. Nothing is released automatically, so each
// MakeScene needs a DropScene.
struct Scene {
    RwCamera *camera = nullptr;
    RpMaterial *material = nullptr;
    RpGeometry *geometry = nullptr;
    RpAtomic *atomic = nullptr;
};

Scene MakeScene(int cells)
{
    Scene s;
    s.camera = RwCameraCreate();
    s.camera->frameBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
    s.camera->zBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
    RwObjectSetFrame(&s.camera->object, RwFrameCreate());
    s.material = RpMaterialCreate();
    s.geometry = Grid(cells, rpGEOMETRYPRELIT, s.material);
    s.atomic = RpAtomicCreate();
    // The creator's reference to the geometry is kept here, because Count() and BM_Im3D read it
    // through the scene; DropScene releases it.
    RpAtomicSetGeometry(s.atomic, s.geometry, 0);
    RpAtomicSetFrame(s.atomic, RwFrameCreate());
    return s;
}

void DropScene(Scene &s)
{
    // Destroying the atomic does not destroy its frame, so the frame is fetched first and
    // destroyed afterwards. The camera is treated the same way below, and its two rasters go
    // before it because they are reached through it.
    RwFrame *frame = RpAtomicGetFrame(s.atomic);
    RpAtomicDestroy(s.atomic);
    RwFrameDestroy(frame);
    RpGeometryDestroy(s.geometry);
    RpMaterialDestroy(s.material);
    frame = RwCameraGetFrame(s.camera);
    RwRasterDestroy(s.camera->frameBuffer);
    RwRasterDestroy(s.camera->zBuffer);
    RwCameraDestroy(s.camera);
    RwFrameDestroy(frame);
}

// Reads the geometry, so it must be called before DropScene.
void Count(benchmark::State &state, const Scene &s)
{
    state.counters["triangles/s"] =
        benchmark::Counter((double)state.iterations() * s.geometry->numTriangles, benchmark::Counter::kIsRate);
}

// The atomic through a world pipeline, its instance data cached.
void DrawAtomic(benchmark::State &state, RxPipeline *(*pipeline)())
{
    if (!BenchEngineStart()) return;
    Scene s = MakeScene((int)state.range(0));
    // The pipeline arrives as a getter rather than a pointer, so that it is looked up after the
    // engine has started.
    RpAtomicSetPipeline(s.atomic, pipeline());
    long frames = 0;
    for (auto _ : state) {
        RwCameraBeginUpdate(s.camera);
        // The callback is called directly, so no clump or world traversal is included in the time.
        s.atomic->renderCallBack(s.atomic);
        RwCameraEndUpdate(s.camera);
        if (++frames % 256 == 0) d3d8rec::clearCalls();
    }
    Count(state, s);
    DropScene(s);
    // The log is emptied once more so that calls from the last frames do not stay in memory during
    // later benchmarks.
    d3d8rec::clearCalls();
}

void BM_D3D8AtomicPipeline(benchmark::State &state) { DrawAtomic(state, RpAtomicGetDefaultPipeline); }
void BM_GenericAtomicPipeline(benchmark::State &state) { DrawAtomic(state, RpAtomicGetGenericPipeline); }

// The same triangles as immediate-mode vertices and indices.
void BM_Im3D(benchmark::State &state)
{
    if (!BenchEngineStart()) return;
    Scene s = MakeScene((int)state.range(0));
    const RpGeometry *g = s.geometry;
    std::vector<RwImm3DVertex> vertices;
    for (RwInt32 i = 0; i < g->numVertices; ++i) {
        const RwRGBA &c = g->preLitLum[i];
        // The colour is packed as alpha, red, green, blue from the top byte down: the grid's
        // right-hand edge, red 255 and alpha 255, becomes 0xFFFF0000.
        vertices.push_back(RwImm3DVertex{g->morphTarget[0].verts[i], {0, 0, 0},
                                         (RwUInt32)c.alpha << 24 | (RwUInt32)c.red << 16 | (RwUInt32)c.green << 8 | c.blue,
                                         0, 0});
    }
    std::vector<RxVertexIndex> indices;
    // The geometry's own indices are kept in order, so both routes draw the same triangles in the
    // same sequence.
    for (RwInt32 t = 0; t < g->numTriangles; ++t) indices.insert(indices.end(), g->triangles[t].vertIndex, g->triangles[t].vertIndex + 3);
    long frames = 0;
    for (auto _ : state) {
        RwCameraBeginUpdate(s.camera);
        // No matrix is given, so the vertices are used where Grid put them, matching the atomic,
        // whose frame is newly created. ALLOPAQUE suits them because Grid sets every alpha to 255.
        RwImm3DTransform(vertices.data(), (RwUInt32)vertices.size(), nullptr, rwIM3D_ALLOPAQUE);
        RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, indices.data(), (RwInt32)indices.size());
        RwImm3DEnd();
        RwCameraEndUpdate(s.camera);
        if (++frames % 256 == 0) d3d8rec::clearCalls();
    }
    Count(state, s);
    DropScene(s);
    d3d8rec::clearCalls();
}

// 16 cells give 512 triangles and 64 give 8192, so comparing the two separates the fixed cost of a
// draw from the cost of each triangle.
BENCHMARK(BM_D3D8AtomicPipeline)->Arg(16)->Arg(64);
BENCHMARK(BM_GenericAtomicPipeline)->Arg(16)->Arg(64);
BENCHMARK(BM_Im3D)->Arg(16)->Arg(64);

}  // namespace

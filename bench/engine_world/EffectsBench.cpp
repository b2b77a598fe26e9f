// Particle fountains and bump maps on the Direct3D 8 driver's recording back
// end (the engine's and driver's own work, no GPU): particles per second
// through the fountain node alone and with the submit node, beside the same
// quads built in a plain loop and sent through immediate mode; and bump
// vertices per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RpMatFX.h"
#include "RpParticles.h"
#include "RpRandom.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "rpworld.h"

namespace {

bool Started()
{
    // Runs once and remembers the outcome, failure included. The recording back end is chosen
    // before the driver is set up, and the plugins attach before the engine opens.
    static const bool started = [] {
        D3D8SelectBackend(D3D8Backend::Recording);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{nullptr};
        return RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpMatFXPluginAttach() && RpRandomPluginAttach() &&
               RpParticlesAtomicPluginAttach() && RwEngineOpen(&params) && RwEngineStart();
    }();
    return started;
}

// Owns the camera, its two rasters and its frame, and frees them all on leaving scope. It must not
// be copied, since both copies would destroy the same objects; Draw takes it by reference.
struct Camera {
    RwCamera *camera;
    Camera()
    {
        camera = RwCameraCreate();
        camera->frameBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
        camera->zBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
        RwFrame *frame = RwFrameCreate();
        const RwVector3 back{0, 0, -20};
        // Puts the unrotated camera at z -20, looking along positive z, so that objects around the
        // origin are in view.
        RwFrameTranslate(frame, &back, rwCOMBINEREPLACE);
        RwObjectSetFrame(&camera->object, frame);
        RwCameraSetFarClipPlane(camera, 200.0f);
    }
    ~Camera()
    {
        // The frame is fetched first because it can only be reached through the camera, and
        // destroying a camera does not destroy its frame.
        RwFrame *frame = RwCameraGetFrame(camera);
        RwRasterDestroy(camera->frameBuffer);
        RwRasterDestroy(camera->zBuffer);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
    }
};

// A fountain of n particles thrown up against a pull, changing colour and size.
struct Fountain {
    RpMaterial *material;
    RpAtomic *atomic;
    explicit Fountain(RwInt32 n)
    {
        material = RpMaterialCreate();
        atomic = RpParticlesAtomicCreate(n, material);
        RpParticlesAtomicSetEmitterSize(atomic, 2, 2);
        RpParticlesAtomicSetEmitterAngle(atomic, 25);
        RpParticlesAtomicSetSpeed(atomic, 2, 5, 0.3f);
        RpParticlesAtomicSetParticleSize(atomic, 0.2f, 3, 1);
        RpParticlesAtomicSetLifeTime(atomic, 2);
        const RwVector3 pull{0, 0, -4};
        RpParticlesAtomicSetForce(atomic, &pull);
        // Fades from opaque yellow to fully transparent red over a particle's life.
        const RwRGBA start{255, 220, 0, 255}, end{255, 0, 0, 0};
        RpParticlesAtomicSetColors(atomic, &start, &end);
        RpParticlesAtomicAdvanceTime(atomic, 0.5f);
    }
    ~Fountain()
    {
        // As with the camera, the frame must be read before the atomic goes. The material is
        // released last, after the atomic that uses it.
        RwFrame *frame = RpAtomicGetFrame(atomic);
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
        RpMaterialDestroy(material);
    }
};

// The timed loop shared by BM_FountainEvaluate and BM_FountainDraw; only the pipeline on the
// material differs between them. The fountain must hold state.range(0) particles, because the rate
// is worked out from that number.
void Draw(benchmark::State &state, RpAtomic *atomic, const Camera &c)
{
    long frames = 0;
    for (auto _ : state) {
        RpParticlesAtomicAdvanceTime(atomic, 1.0f / 60);
        RwCameraBeginUpdate(c.camera);
        // Drawn through the atomic's own callback, between the camera's begin and end, as
        // rendering needs an open camera.
        atomic->renderCallBack(atomic);
        RwCameraEndUpdate(c.camera);
        // The back end records its calls, so the list is emptied every 64 frames to stop it
        // growing with the iteration count. The clearing is timed, but spread over those frames.
        if (++frames % 64 == 0) d3d8rec::clearCalls();
    }
    state.counters["particles/s"] = benchmark::Counter((double)state.iterations() * (double)state.range(0),
                                                       benchmark::Counter::kIsRate);
    d3d8rec::clearCalls();
}

// Evaluation alone: the material pipeline holds the fountain node only.
void BM_FountainEvaluate(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    Camera c;
    Fountain f((RwInt32)state.range(0));
    RxPipeline *pipeline = RxPipelineCreate();
    // Nodes can be added only while the pipeline is locked; unlocking makes it ready to run.
    RxPipeline *locked = RxPipelineLock(pipeline);
    RxPipelineAddFragment(locked, nullptr, RxNodeDefinitionGetFountainParametric(), nullptr);
    RxPipelineUnlock(locked);
    RpMaterialSetPipeline(f.material, pipeline);
    Draw(state, f.atomic, c);
    // Taken off the material before it is destroyed, since the fountain's destructor runs later
    // and would otherwise release a material still pointing at it.
    RpMaterialSetPipeline(f.material, nullptr);
    RxPipelineDestroy(pipeline);
}

// The particle pipelines as they are: evaluation, then quads into the shared
// vertex buffer and indexed draws.
void BM_FountainDraw(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    Camera c;
    Fountain f((RwInt32)state.range(0));
    Draw(state, f.atomic, c);
}

// The same quads built in a plain loop from the same start data and sent
// through immediate mode, 2,500 quads a draw.
void BM_PlainLoopImmediate(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    Camera c;
    const RwInt32 n = (RwInt32)state.range(0);
    Fountain f(n);
    // One draw through the pipeline makes the start data.
    RwCameraBeginUpdate(c.camera);
    f.atomic->renderCallBack(f.atomic);
    RwCameraEndUpdate(c.camera);
    // A reference to the live plugin data, not a copy, so d.clock follows each
    // RpParticlesAtomicAdvanceTime in the loop below.
    const RpParticlesData &d =
        **(RpParticlesData **)(void *)((RwUInt8 *)f.atomic + RpAtomicGetPluginOffset(rwID_PARTICLESPLUGIN));
    // The start data hangs from the geometry, not the atomic, and is read only after the draw
    // above has made it.
    const RpParticlesBuffer *buffer = *(RpParticlesBuffer **)(void *)((RwUInt8 *)f.atomic->geometry +
                                                                      RpGeometryGetPluginOffset(rwID_PARTICLESPLUGIN));
    // Room for one full batch, reused by each draw. Its 10,000 vertices keep the highest index at
    // 9,999, within 16 bits.
    std::vector<RwImm3DVertex> vertices(4 * 2500);
    std::vector<RxVertexIndex> indices;
    // Two triangles a quad that share the diagonal from corner 0 to corner 2; quad 1 gives 4, 5,
    // 6, 6, 7, 4. The pattern never changes, so it is built once.
    for (RwUInt16 q = 0; q < 2500; ++q)
        for (RwUInt16 k : {0, 1, 2, 2, 3, 0}) indices.push_back((RxVertexIndex)(4 * q + k));
    long frames = 0;
    for (auto _ : state) {
        RpParticlesAtomicAdvanceTime(f.atomic, 1.0f / 60);
        RwCameraBeginUpdate(c.camera);
        // 6000 particles go out as batches of 2500, 2500 and 1000.
        for (RwInt32 first = 0; first < n; first += 2500) {
            const RwInt32 count = std::min(2500, n - first);
            for (RwInt32 i = 0; i < count; ++i) {
                const RpParticle &p = buffer->particles[first + i];
                // The particle's age, wrapped so that it starts again when its life ends: with a
                // life of 2, a start of 1.5 and a clock of 0.7, 2.2 becomes 0.2. One subtraction
                // is enough only while the sum stays within twice the life.
                RwReal t = p.startTime + d.clock;
                if (t > d.lifeTime) t -= d.lifeTime;
                // a is the share of life used up, from 0 to 1. The bracket grows from 1 to
                // d.growth; with a growth of 3, half way through life it is 2 and g is 1.
                const RwReal a = t / d.lifeTime, g = (a * (d.growth - 1) + 1) * 0.5f;
                // Position comes straight from the age, with nothing carried from frame to frame.
                // The force is stored already halved, so the squared term needs no factor of its
                // own.
                const RwVector3 at{p.startPosition.x + p.velocity.x * t + d.halfForce.x * t * t,
                                   p.startPosition.y + p.velocity.y * t + d.halfForce.y * t * t,
                                   p.startPosition.z + p.velocity.z * t + d.halfForce.z * t * t};
                // Packs the blended components with the fourth in the top byte, then the first,
                // second and third. 255, 220, 0, 255 at the start of life gives 0xFFFFDC00.
                RwUInt32 colour = 0;
                for (int k = 0; k < 4; ++k)
                    colour |= ((RwUInt32)(d.startColor[k] * (1 - a) + d.endColor[k] * a) & 0xFF) << (k == 3 ? 24 : 16 - 8 * k);
                const RwReal w = 0.5f * g * d.width, h = 0.5f * g * d.height;
                // The corners run round the quad in the order the index pattern expects. They are
                // offset in x and y only, which faces the unrotated camera.
                const RwReal corner[4][2] = {{w, h}, {w, -h}, {-w, -h}, {-w, h}};
                for (int k = 0; k < 4; ++k)
                    vertices[(size_t)(4 * i + k)] = RwImm3DVertex{{at.x + corner[k][0], at.y + corner[k][1], at.z},
                                                                  {0, 0, 0}, colour, (RwReal)(k >= 2), (RwReal)(k == 1 || k == 2)};
            }
            RwImm3DTransform(vertices.data(), (RwUInt32)(4 * count), nullptr, 0);
            // The last batch may be short, so only the first 6 * count indices are used; they
            // refer to no vertex beyond 4 * count.
            RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, indices.data(), 6 * count);
            RwImm3DEnd();
        }
        RwCameraEndUpdate(c.camera);
        if (++frames % 64 == 0) d3d8rec::clearCalls();
    }
    state.counters["particles/s"] = benchmark::Counter((double)state.iterations() * n, benchmark::Counter::kIsRate);
    d3d8rec::clearCalls();
}

BENCHMARK(BM_FountainEvaluate)->Arg(1000)->Arg(6000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FountainDraw)->Arg(1000)->Arg(6000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopImmediate)->Arg(1000)->Arg(6000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Bump vertices of an instanced grid of cells x cells quads, lit by the camera.
void BM_BumpVertices(benchmark::State &state)
{
    if (!Started()) return state.SkipWithError("engine");
    Camera c;
    // 16 cells a side make 17 * 17 = 289 vertices and 512 triangles.
    const int cells = (int)state.range(0), side = cells + 1;
    RwRaster *raster = RwRasterCreate(16, 16, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT888);
    RwTexture *bump = RwTextureCreate(raster);
    RpMaterial *material = RpMaterialCreate();
    // The effect has to be selected first, as the bump setup fills in data belonging to it.
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);
    RpMatFXMaterialSetupBumpMap(material, bump, nullptr, 2.0f);
    RpGeometry *g = RpGeometryCreate(side * side, 2 * cells * cells,
                                     rpGEOMETRYTEXTURED | rpGEOMETRYNORMALS | rpGEOMETRYPRELIT);
    for (int i = 0; i < side * side; ++i) {
        // Centres the grid on the origin, from -0.5 to 0.5. With 16 cells, vertex 20 is column 3
        // of row 1, at -0.3125, -0.4375.
        g->morphTarget[0].verts[i] = RwVector3{(RwReal)(i % side) / cells - 0.5f, (RwReal)(i / side) / cells - 0.5f, 0};
        g->morphTarget[0].normals[i] = RwVector3{0, 0, -1};
        g->preLitLum[i] = RwRGBA{255, 255, 255, 255};
        g->texCoords[0][i] = RwTexCoords{(RwReal)(i % side) / cells, (RwReal)(i / side) / cells};
    }
    for (int q = 0, t = 0; q < cells * cells; ++q) {
        // The cell's first corner. With 16 cells, cell 17 is row 1, column 1, so a is 18 and the
        // triangles are 18, 19, 35 and 19, 36, 35.
        const auto a = (RwUInt16)(q / cells * side + q % cells);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], a, (RwUInt16)(a + 1), (RwUInt16)(a + side));
        // t moves on only here, after both the indices and the material of the same triangle are
        // set.
        RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], (RwUInt16)(a + 1), (RwUInt16)(a + side + 1),
                                           (RwUInt16)(a + side));
        RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
    }
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    // Unlocking builds the meshes from the triangles, so it has to follow the indices and
    // materials and come before the first render.
    RpGeometryUnlock(g);
    RpAtomic *atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpAtomicSetFrame(atomic, RwFrameCreate());
    RpMatFXAtomicEnable(atomic);
    RwCameraBeginUpdate(c.camera);
    atomic->renderCallBack(atomic); // instances the mesh
    // repEntry is filled by the render above and cannot be read before it. All triangles share one
    // material, so the first mesh covers the whole grid.
    auto *data = (RpD3D8InstanceData *)RwResEntryGetData(g->repEntry);
    const RpD3D8MeshInstance *mesh = RpD3D8InstanceDataGetMeshes(data);
    // The build call is given no buffer size, so 44 bytes a vertex must cover everything it
    // writes.
    std::vector<RwUInt8> out((size_t)mesh->numVertices * 44);
    for (auto _ : state) {
        // Timed with the camera still open, and without drawing: only the vertex building is
        // repeated.
        RpMatFXBumpMapVerticesBuild(mesh, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    RwCameraEndUpdate(c.camera);
    state.counters["vertices/s"] =
        benchmark::Counter((double)state.iterations() * mesh->numVertices, benchmark::Counter::kIsRate);
    // Users go before what they use: atomic, geometry, material, then texture. Destroying the
    // texture also frees its raster.
    RwFrame *frame = RpAtomicGetFrame(atomic);
    RpAtomicDestroy(atomic);
    RwFrameDestroy(frame);
    RpGeometryDestroy(g);
    RpMaterialDestroy(material);
    RwTextureDestroy(bump);
    d3d8rec::clearCalls();
}
BENCHMARK(BM_BumpVertices)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

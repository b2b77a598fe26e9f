// Pipeline execution: a packet of camera-space triangles through the triangle
// clipper, with none or a quarter of them crossing the view's edges.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "RxClip.h"
#include "rwcore.h"

namespace {

// The engine on the null device, so the figures are the engine's own work.
bool StartNullEngine()
{
    // Static so that the address given to the engine outlives this function, as the engine stays
    // open until StopEngine.
    static int window = 0;
    RwEngineOpenParams params{&window};
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    return RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart();
}

// Undoes StartNullEngine in reverse order. Each benchmark here starts and stops its own engine, so
// whatever it created has to be destroyed before this call.
void StopEngine()
{
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
}

// One grid in the form the feed node copies into a packet. cam and scr run in parallel, entry for
// entry, and indices address both. flagsOr is the union of all the vertices' clip flags, so 0
// means that no vertex is outside.
struct Mesh {
    std::vector<RxCamSpace3DVertex> cam;
    std::vector<RxScrSpace2DVertex> scr;
    std::vector<RxVertexIndex> indices;
    RwInt32 flagsOr = 0;
};

// A grid of triangles at depth 10; `shift` moves part of it past the left edge.
Mesh MakeMesh(int cells, RwReal shift)
{
    Mesh m;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) {
            RxCamSpace3DVertex c{};
            c.cameraVertex = {10.0f * x / cells - shift, 10.0f * y / cells, 10.0f};
            // Only the left edge needs testing, as the grid never leaves the view elsewhere. With
            // 32 cells and a shift of 2.5, x is 0.3125 * column - 2.5: columns 0 to 7 are negative
            // and flagged, while column 8 lands exactly on 0 and is not. The 8 leftmost of 32 cell
            // columns, a quarter, thus have flagged corners.
            c.clipFlags = c.cameraVertex.x < 0 ? rxCLIPXLO : 0;
            m.flagsOr |= c.clipFlags;
            m.cam.push_back(c);
            m.scr.push_back(RxScrSpace2DVertex{64.0f * x, 48.0f * y, 0.5f, 0.1f, 0xFFFFFFFFu, 0, 0});
        }
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // Vertices are stored row by row, cells + 1 to a row. With 32 cells, the cell at x 1,
            // y 2 starts at 2 * 33 + 1 = 67 and gives the triangles 67, 68, 100 and 68, 101, 100,
            // which share the diagonal from 68 to 100.
            auto i = (RxVertexIndex)(y * (cells + 1) + x);
            RxVertexIndex quad[6] = {i, (RxVertexIndex)(i + 1), (RxVertexIndex)(i + cells + 1), (RxVertexIndex)(i + 1),
                                     (RxVertexIndex)(i + cells + 2), (RxVertexIndex)(i + cells + 1)};
            m.indices.insert(m.indices.end(), quad, quad + 6);
        }
    return m;
}

// Copies a vector into one cluster of the packet. index is the position in the calling node's own
// cluster list, not a global number, and T has to be the element type of that cluster, since its
// size becomes the stride.
template <class T>
void Fill(RxPacket *packet, RxPipelineNode *self, RwUInt32 index, const std::vector<T> &data)
{
    RxCluster *c = RxPacketOpenClusterForWrite(packet, index, self);
    RxClusterInitializeData(c, (RwUInt32)data.size(), sizeof(T));
    std::memcpy(c->data, data.data(), data.size() * sizeof(T));
    // Initialising only makes room for the elements; later nodes see as many as numUsed says, so
    // it has to be set by hand.
    c->numUsed = (RwUInt32)data.size();
}

// First node of the pipeline: builds a fresh packet from the Mesh passed to RxPipelineExecute. The
// data is copied on each run, so whatever the clipper changes in the packet leaves the source mesh
// intact for the next iteration. This copying is part of the measured time.
RwBool FeedBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    const Mesh &m = *(const Mesh *)params->data;
    RxPacket *packet = RxPacketCreate(self);
    Fill(packet, self, 0, m.cam);
    Fill(packet, self, 1, m.scr);
    Fill(packet, self, 2, m.indices);
    RxCluster *mesh = RxPacketOpenClusterForWrite(packet, 3, self);
    RxClusterInitializeData(mesh, 1, sizeof(RxMeshState));
    auto *state = (RxMeshState *)mesh->data;
    // Zeroes the fields that are not set below, as the cluster's memory comes with no defined
    // contents.
    std::memset(state, 0, sizeof *state);
    // Counts triangles, not indices: 6144 / 3 = 2048 for the 32-cell grid, beside 33 * 33 = 1089
    // vertices.
    state->numElements = (RwUInt32)m.indices.size() / 3;
    state->numVertices = (RwUInt32)m.cam.size();
    state->clipFlagsOr = m.flagsOr;
    mesh->numUsed = 1;
    return RxPacketDispatchAndRun(self, params, 0);
}

// Adapts RxClipTriangles, which takes a third argument, to the signature of a node body.
RwBool ClipBody(RxPipelineNode *self, const RxExecutionParams *params) { return RxClipTriangles(self, params, TRUE); }

RwBool SinkBody(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    // Cluster 0 here is the screen-space vertices, by the order of gSinkClusters; in the two nodes
    // before, 0 is the camera-space ones. Reading the count keeps the result in use.
    benchmark::DoNotOptimize(RxPacketGetCluster(packet, 0)->numUsed);
    return RxPacketDispatchAndRun(self, params, 0);
}

// The order fixes the numbers 0 to 3 that FeedBody opens its clusters by. The requirement and
// output state arrays run parallel to it, so a cluster added here needs an entry in both and a
// higher count in gFeed.
RxClusterRef gFeedClusters[] = {{&RxClCamSpace3DVertices, 0, 0}, {&RxClScrSpace2DVertices, 0, 0},
                                {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0}};
RxClusterRequirement gFeedReqs[] = {0, 0, 0, 0};
RxClusterOutputState gFeedStates[] = {1, 1, 1, 1};
RxNodeOutput gFeedOut[] = {{"FeedOut", gFeedStates, 2}};
RxNodeDefinition gFeed = {"Feed", FeedBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          4, gFeedClusters, gFeedReqs, 1, gFeedOut, 0, 0, 0};

// The first four clusters keep the feed's order. The requirements and both output state arrays
// hold one entry for each of the six.
RxClusterRef gClipClusters[] = {{&RxClCamSpace3DVertices, 0, 0}, {&RxClScrSpace2DVertices, 0, 0},
                                {&RxClIndices, 0, 0}, {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0},
                                {&RxClInterpolants, 0, 0}};
RxClusterRequirement gClipReqs[] = {1, 1, 1, 1, 2, 0};
RxClusterOutputState gClipOutStates[] = {1, 1, 1, 1, 0, 1};
RxClusterOutputState gClipAllStates[] = {1, 1, 2, 1, 0, 2};
// A fragment chains its nodes through their first outputs, so ClipOut leads to the sink and
// ClipAllClipped is connected to nothing in this pipeline. Swapping the two would change where the
// triangles go.
RxNodeOutput gClipOut[] = {{"ClipOut", gClipOutStates, 0}, {"ClipAllClipped", gClipAllStates, 0}};
RxNodeDefinition gClip = {"ClipTriangle.csl", ClipBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          6, gClipClusters, gClipReqs, 2, gClipOut, 0, 0, 0};

RxClusterRef gSinkClusters[] = {{&RxClScrSpace2DVertices, 0, 0}, {&RxClIndices, 0, 0}};
RxClusterRequirement gSinkReqs[] = {1, 1};
RxNodeDefinition gSink = {"Sink", SinkBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          2, gSinkClusters, gSinkReqs, 0, nullptr, 0, 0, 0};

void RunClip(benchmark::State &state, RwReal shift)
{
    if (!StartNullEngine()) {
        state.SkipWithError("engine did not start");
        return;
    }
    *RxClipGetContext() = RxClipContext{2.0f, -1.0f, 1.0f, 100.0f, 640, 480, 0, 0, 0, 1};
    // Nodes can be added only while the pipeline is locked; unlocking makes it ready to execute.
    // The null pointer ends the list of nodes.
    RxPipeline *p = RxPipelineLock(RxPipelineCreate());
    RxPipelineAddFragment(p, nullptr, &gFeed, &gClip, &gSink, nullptr);
    RxPipelineUnlock(p);
    Mesh mesh = MakeMesh(32, shift);
    // TRUE resets the pipeline heap for each run, so the packets of earlier iterations do not pile
    // up in it.
    for (auto _ : state) benchmark::DoNotOptimize(RxPipelineExecute(p, &mesh, TRUE));
    // Counts the triangles fed in, 2048 a run, whatever number leaves the clipper, so both
    // variants are rated on the same base.
    state.SetItemsProcessed(state.iterations() * (int64_t)(mesh.indices.size() / 3));
    state.counters["triangles/s"] =
        benchmark::Counter((double)state.iterations() * (double)(mesh.indices.size() / 3), benchmark::Counter::kIsRate);
    RxPipelineDestroy(p);
    StopEngine();
}

void BM_PipelineTrianglesInside(benchmark::State &state) { RunClip(state, 0.0f); }
void BM_PipelineTrianglesQuarterClipped(benchmark::State &state) { RunClip(state, 2.5f); }
BENCHMARK(BM_PipelineTrianglesInside);
BENCHMARK(BM_PipelineTrianglesQuarterClipped);

// Immediate mode on the null device: a grid of vertex-coloured triangles is
// transformed once per batch and drawn as one indexed triangle list, every
// triangle facing the camera.
void BM_Im3DTriangleList(benchmark::State &state)
{
    if (!StartNullEngine()) {
        state.SkipWithError("engine did not start");
        return;
    }
    RwRaster *raster = RwRasterCreate(640, 480, 32, rwRASTERTYPECAMERA);
    RwCamera *camera = RwCameraCreate();
    RwFrame *frame = RwFrameCreate();
    camera->frameBuffer = raster;
    RwObjectSetFrame(&camera->object, frame);
    // The camera update is opened once, outside the loop: immediate-mode drawing needs one, but
    // only the transform, draw and end calls are to be timed.
    RwCameraBeginUpdate(camera);
    // 16 cells give 289 vertices and 512 triangles; 64 give 4225 vertices and 8192 triangles.
    const int cells = (int)state.range(0);
    std::vector<RwImm3DVertex> vertices;
    std::vector<RxVertexIndex> indices;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            vertices.push_back(RwImm3DVertex{{0.5f - (RwReal)x / cells, 0.5f - (RwReal)y / cells, 2.0f},
                                             {0, 0, 0},
                                             0xFF000000u | (RwUInt32)(x * 255 / cells) << 16,
                                             0,
                                             0});
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // The winding is the reverse of MakeMesh's, because x and y here fall from 0.5 to -0.5
            // as the column and row rise.
            auto i = (RxVertexIndex)(y * (cells + 1) + x);
            RxVertexIndex quad[6] = {i, (RxVertexIndex)(i + cells + 1), (RxVertexIndex)(i + 1), (RxVertexIndex)(i + 1),
                                     (RxVertexIndex)(i + cells + 1), (RxVertexIndex)(i + cells + 2)};
            indices.insert(indices.end(), quad, quad + 6);
        }
    for (auto _ : state) {
        RwImm3DTransform(vertices.data(), (RwUInt32)vertices.size(), nullptr, rwIM3D_ALLOPAQUE);
        RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, indices.data(), (RwInt32)indices.size());
        RwImm3DEnd();
    }
    const double triangles = (double)(indices.size() / 3);
    state.counters["triangles/s"] = benchmark::Counter((double)state.iterations() * triangles, benchmark::Counter::kIsRate);
    RwCameraEndUpdate(camera);
    // The camera goes first, as it still refers to the frame and the raster.
    RwCameraDestroy(camera);
    RwFrameDestroy(frame);
    RwRasterDestroy(raster);
    StopEngine();
}
BENCHMARK(BM_Im3DTriangleList)->Arg(16)->Arg(64);

void BM_HeapAllocFree(benchmark::State &state)
{
    if (!StartNullEngine()) {
        state.SkipWithError("engine did not start");
        return;
    }
    RxHeap *heap = RxHeapGetGlobalHeap();
    for (auto _ : state) {
        void *a = RxHeapAlloc(heap, 4096);
        void *b = RxHeapAlloc(heap, 1200);
        void *c = RxHeapAlloc(heap, 64);
        // The blocks are released out of order, the second one first, so the heap has to cope with
        // a gap between blocks still in use. All three are back before the next pass, so nothing
        // accumulates.
        RxHeapFree(heap, b);
        RxHeapFree(heap, a);
        RxHeapFree(heap, c);
    }
    state.SetItemsProcessed(state.iterations() * 3);
    StopEngine();
}
BENCHMARK(BM_HeapAllocFree);

}  // namespace

// Immediate mode through the whole pipeline on the Direct3D 8 driver: each
// iteration is one camera update that transforms and draws a grid of
// vertex-coloured triangles as one indexed triangle list, on the recording
// back end (the driver's and engine's own work) and on OpenGL (llvmpipe when
// run headless).
#include <benchmark/benchmark.h>

#include <vector>

#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "platwin/WinWindow.h"
#include "rwcore.h"

namespace {

constexpr int kW = 640, kH = 480;

struct Grid {
    std::vector<RwImm3DVertex> vertices;
    std::vector<RxVertexIndex> indices;
};

// Every triangle faces the camera and lies inside the view at depth 2.
Grid MakeGrid(int cells)
{
    Grid g;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            g.vertices.push_back(RwImm3DVertex{{0.5f - (RwReal)x / cells, 0.5f - (RwReal)y / cells, 2.0f},
                                               {0, 0, 0},
                                               0xFF000000u | (RwUInt32)(x * 255 / cells) << 16,
                                               0,
                                               0});
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            auto i = (RxVertexIndex)(y * (cells + 1) + x);
            RxVertexIndex quad[6] = {i, (RxVertexIndex)(i + cells + 1), (RxVertexIndex)(i + 1), (RxVertexIndex)(i + 1),
                                     (RxVertexIndex)(i + cells + 1), (RxVertexIndex)(i + cells + 2)};
            g.indices.insert(g.indices.end(), quad, quad + 6);
        }
    return g;
}

void RunIm3D(benchmark::State &state, D3D8Backend backend)
{
    D3D8SelectBackend(backend);
    HWND window = backend == D3D8Backend::OpenGL ? WinCreateWindow("bench", kW, kH, 0) : nullptr;
    RwEngineOpenParams params{window};
    RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    if ((backend == D3D8Backend::OpenGL && window == nullptr) || !RwEngineInit(nullptr, 0) ||
        !RwEngineOpen(&params) || !RwEngineStart()) {
        state.SkipWithError("the Direct3D 8 device did not start");
        return;
    }
    RwCamera *camera = RwCameraCreate();
    RwFrame *frame = RwFrameCreate();
    camera->frameBuffer = RwRasterCreate(kW, kH, 0, rwRASTERTYPECAMERA);
    camera->zBuffer = RwRasterCreate(kW, kH, 0, rwRASTERTYPEZBUFFER);
    RwObjectSetFrame(&camera->object, frame);
    const Grid grid = MakeGrid((int)state.range(0));
    long frames = 0;
    for (auto _ : state) {
        RwCameraBeginUpdate(camera);
        RwImm3DTransform(const_cast<RwImm3DVertex *>(grid.vertices.data()), (RwUInt32)grid.vertices.size(), nullptr,
                         rwIM3D_ALLOPAQUE);
        RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, const_cast<RxVertexIndex *>(grid.indices.data()),
                                      (RwInt32)grid.indices.size());
        RwImm3DEnd();
        RwCameraEndUpdate(camera);
        // The recording back end keeps every call it saw: its log is emptied
        // now and then so that it does not grow with the run.
        if (backend == D3D8Backend::Recording && ++frames % 256 == 0) d3d8rec::clearCalls();
    }
    const double triangles = (double)(grid.indices.size() / 3);
    state.counters["triangles/s"] =
        benchmark::Counter((double)state.iterations() * triangles, benchmark::Counter::kIsRate);
    RwRasterDestroy(camera->frameBuffer);
    RwRasterDestroy(camera->zBuffer);
    RwCameraDestroy(camera);
    RwFrameDestroy(frame);
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    if (window != nullptr) DestroyWindow(window);
    D3D8SelectBackend(D3D8Backend::OpenGL);
}

// 40 cells keep the 9,600 indices inside the driver's shared index ring.
void BM_D3D8Im3DRecording(benchmark::State &state) { RunIm3D(state, D3D8Backend::Recording); }
void BM_D3D8Im3DOpenGL(benchmark::State &state) { RunIm3D(state, D3D8Backend::OpenGL); }
BENCHMARK(BM_D3D8Im3DRecording)->Arg(16)->Arg(40);
BENCHMARK(BM_D3D8Im3DOpenGL)->Arg(16)->Arg(40)->UseRealTime();

}  // namespace

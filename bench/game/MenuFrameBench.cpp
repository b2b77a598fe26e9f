// The menu frame with 1,000 transparent atomics in the interface world, drawn
// through the alpha-sorted path (collected by distance, drawn farthest first)
// beside the same atomics drawn as the engine meets them. On the Direct3D 8
// driver's recording back end the figures are the game's and the engine's own
// work; on OpenGL under the offscreen driver they include Mesa's rasteriser.
#include <benchmark/benchmark.h>

#include <vector>

#include "RwD3D8.h"
#include "RpWorldObject.h"
#include "d3d8/D3D8Backend.h"
#include "game/calls/Presentation.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "platwin/WinWindow.h"
#include "rpworld.h"

namespace {

// Times the interface frame over a grid of half-transparent squares that share one geometry and
// one material. The captures at the end choose the back end and whether the atomics get the
// sorting render callback. MenuScene builds the window, the engine, the interface world and the
// atomics in that order, and ready() turns true only when it gets through all of them. Its
// destructor takes the scene apart while the engine is still running.
constexpr int kAtomics = 1000;

class MenuScene {
public:
    MenuScene(D3D8Backend backend, bool sorted)
    {
        // The back end is chosen before the device is registered and the engine opened on it.
        D3D8SelectBackend(backend);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        window_ = WinCreateWindow("menu frame", 640, 480, 0);
        gMainWindow = window_;
        gGameState = 1;
        if (!CreateEngine() || !gTEngine->AttachPluginsAndOpen(window_) || !gTEngine->Start()) return;
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        if (!gTEngine->CreateInterfaceWorld()) return;
        material_ = RpMaterialCreate();
        // Alpha 128 of 255 makes the squares about half transparent.
        material_->color = RwRGBA{200, 120, 40, 128};
        geometry_ = Square(material_);
        // A grid of small squares at several depths in front of the interface camera.
        for (int i = 0; i < kAtomics; ++i) {
            RpAtomic* atomic = RpAtomicCreate();
            RwFrame* frame = RwFrameCreate();
            // Forty columns, 25 rows and seven depths, centred on x and y: i = 85 is column 5, row
            // 2, depth 1, at (-145, -100, 20).
            const RwVector3 at = {float(i % 40) * 10 - 195, float(i / 40 % 25) * 10 - 120, float(i % 7) * 20};
            RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
            RpAtomicSetFrame(atomic, frame);
            RpAtomicSetGeometry(atomic, geometry_, 0);
            // The one difference between the two scenes; without it the atomics keep their default
            // render callback.
            if (sorted) InstallAtomicRenderCallbackChecked(atomic, kRenderPlain);
            RpWorldAddAtomic(gTEngine->interfaceWorld, atomic);
            atomics_.push_back(atomic);
        }
        ready_ = true;
    }
    ~MenuScene()
    {
        for (RpAtomic* atomic : atomics_) {
            RpWorldRemoveAtomic(gTEngine->interfaceWorld, atomic);
            // The frame is fetched before the atomic is destroyed, since destroying an atomic does
            // not destroy its frame and the pointer would be lost.
            RwFrame* frame = RpAtomicGetFrame(atomic);
            RpAtomicDestroy(atomic);
            RwFrameDestroy(frame);
        }
        // These release the references from creation, after the atomics have given up theirs. The
        // tests cover a constructor that returned early.
        if (geometry_) RpGeometryDestroy(geometry_);
        if (material_) RpMaterialDestroy(material_);
        delete gTEngine;
        gTEngine = nullptr;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        if (window_) DestroyWindow(window_);
    }
    bool ready() const { return ready_; }

private:
    static RpGeometry* Square(RpMaterial* material)
    {
        // The vertex colours are multiplied by the material's, and white ones leave it unchanged,
        // so its alpha of 128 reaches the screen.
        RpGeometry* g = RpGeometryCreate(4, 2, rpGEOMETRYPRELIT | rpGEOMETRYMODULATEMATERIALCOLOR);
        RpMorphTarget& t = g->morphTarget[0];
        const RwVector3 corners[4] = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
        for (int i = 0; i < 4; ++i) {
            t.verts[i] = corners[i];
            g->preLitLum[i] = RwRGBA{255, 255, 255, 255};
        }
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 1, 2);
        RpGeometryTriangleSetMaterial(g, &g->triangles[0], material);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[1], 0, 2, 3);
        RpGeometryTriangleSetMaterial(g, &g->triangles[1], material);
        RpMorphTargetCalcBoundingSphere(&t, &t.boundingSphere);
        // Unlocking ends the edit and builds the meshes from the triangles and materials set
        // above, so it comes last.
        return RpGeometryUnlock(g);
    }

    HWND window_ = nullptr;
    RpMaterial* material_ = nullptr;
    RpGeometry* geometry_ = nullptr;
    std::vector<RpAtomic*> atomics_;
    bool ready_ = false;
};

void MenuFrame(benchmark::State& state, D3D8Backend backend, bool sorted)
{
    MenuScene scene(backend, sorted);
    if (!scene.ready()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    // The scene is complete before the loop, so its building is not timed.
    for (auto _ : state) gTEngine->RenderInterfaceFrame();
    state.counters["atomics"] = kAtomics;
    // Read after the loop, so it shows what the last frame left in the sorted list.
    state.counters["sorted"] = static_cast<double>(gSortedAtomics.size());
}

BENCHMARK_CAPTURE(MenuFrame, sorted_recording, D3D8Backend::Recording, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MenuFrame, unsorted_recording, D3D8Backend::Recording, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MenuFrame, sorted_opengl, D3D8Backend::OpenGL, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MenuFrame, unsorted_opengl, D3D8Backend::OpenGL, false)->Unit(benchmark::kMicrosecond);

}  // namespace

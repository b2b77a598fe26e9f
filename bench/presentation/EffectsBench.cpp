// 200 scripted effects, each a clump of two quads with looping colour keys,
// a transparency fade, a texture slide and a growing scale, stepped and drawn
// by the effect manager; beside the same 200 clumps drawn bare. On the
// Direct3D 8 driver's recording back end the figures are the game's and the
// engine's own work. Each frame starts from an empty list of sorted atomics,
// as the game's frames do, so that every frame costs the same.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "game/main/GameTick.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "platwin/WinWindow.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/effects/TSFX_Script.h"
#include "script/host/TScriptHost.h"

extern uint8_t gGameState;

namespace {

constexpr int kEffects = 200;

// Builds a unit quad in the xz plane starting at the given x, and returns an atomic that the
// caller owns. The name goes into plugin memory, so the engine must have its plugins attached
// before this is called.
RpAtomic* Quad(const char* name, float x)
{
    RpGeometry* g = RpGeometryCreate(4, 2, rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT | rpGEOMETRYPOSITIONS);
    RpMaterial* material = RpMaterialCreate();
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the x side and bit 1 the z side, so i = 3 is the corner (x + 1, 0, 1).
        // The texture coordinates follow the same two bits.
        g->morphTarget[0].verts[i] = {x + static_cast<float>(i & 1), 0, static_cast<float>(i >> 1)};
        g->texCoords[0][i] = {static_cast<float>(i & 1), static_cast<float>(i >> 1)};
        g->preLitLum[i] = {255, 255, 255, 255};
    }
    // Both triangles share the edge 1-2 and wind the same way, so the quad shows one face to each
    // side.
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 2, 1);
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[1], 1, 2, 3);
    RpGeometryTriangleSetMaterial(g, &g->triangles[0], material);
    RpGeometryTriangleSetMaterial(g, &g->triangles[1], material);
    // This drops only the creator's reference; the geometry's material list keeps the material
    // alive for its triangles. RpGeometryDestroy below does the same for the geometry once the
    // atomic holds it.
    RpMaterialDestroy(material);
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    RpGeometryUnlock(g);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    // The plugin's slot lies gAtomicNameOffset bytes into the atomic and holds a char pointer.
    // Binding a reference to it lets the next line store a private copy of the name, with room for
    // its terminator.
    char*& slot = *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(atomic) + gAtomicNameOffset);
    slot = static_cast<char*>(RwMalloc(std::strlen(name) + 1));
    std::strcpy(slot, name);
    return atomic;
}

// Each quad hangs on a frame of its own under the root, so one part can be transformed without
// moving the other. The names are those the script passes to objet, and the halo sits two units
// along x, clear of the core.
RpClump* Ball()
{
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    for (const char* name : {"core", "halo"}) {
        RpAtomic* atomic = Quad(name, name[0] == 'c' ? 0.0f : 2.0f);
        RwFrame* frame = RwFrameCreate();
        RwFrameAddChild(root, frame);
        RpAtomicSetFrame(atomic, frame);
        RpClumpAddAtomic(clump, atomic);
    }
    return clump;
}

// Holds one scene for both benchmarks: the registered effects and as many plain clumps of the same
// shape. The constructor goes from files to engine to script host to effects, since each stage
// uses the ones before, and ready_ turns true only at the end.
class Effects {
public:
    Effects()
    {
        char dir[] = "/tmp/kv_effects_bench_XXXXXX";
        // On failure dir_ stays empty, which tells the destructor that there is no working
        // directory to restore and no folder to remove.
        if (!::mkdtemp(dir)) return;
        dir_ = dir;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::filesystem::create_directories("SFX");
        D3D8SelectBackend(D3D8Backend::Recording);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        window_ = WinCreateWindow("effects", 640, 480, 0);
        // The game's engine wrapper: its plugins, texture reader and render states.
        if (!CreateEngine() || !gTEngine->AttachPluginsAndOpen(window_) || !gTEngine->Start()) return;
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, "SFX/ball.dff");
        // The model is written out and then destroyed because the script names it as a file, while
        // the bare clumps come straight from Ball().
        RpClump* ball = Ball();
        RpClumpStreamWrite(ball, stream);
        RwStreamClose(stream, nullptr);
        RpClumpDestroy(ball);
        std::FILE* f = std::fopen("SFX/sfx_ball.lua", "wb");
        // The literals join into one line of script. The loop holds just the two colour keys; the
        // fade and the texture slide follow it, still after objet('core'), and the scale comes
        // after objet('halo').
        std::fputs("mesh('ball.dff') objet('core') begin_loop(-1) ambiante(10, 255, 0, 0) ambiante(10, 0, 0, 255)"
                   " end_loop(0) transparence(20, 255, 0, 0) transparence(20, 128, 0, 0)"
                   " uv_translation(40, 0.01, 0) objet('halo') g_scale(40, 1.01, 1.01, 1.01)",
                   f);
        std::fclose(f);
        gGameState = 2;
        // A fixed step of 0.02 seconds, never changed by Frame, keeps the animation independent of
        // how fast the benchmark runs.
        gFrameTime = 0.02f;
        camera_ = RwCameraCreate();
        RwObjectSetFrame(&camera_->object, RwFrameCreate());
        camera_->frameBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
        camera_->zBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
        gTScriptHost = new TScriptHost;
        gTSFXManager = new TSFXManager;
        for (int i = 0; i < kEffects; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "ball%d", i);
            auto* effect = new TSFX_Script(name, gTScriptHost, "sfx_ball");
            // A refused effect still belongs to this loop and is deleted here. It is then missing
            // from effects_, so the count below falls short of kEffects and ready_ stays false.
            if (!gTSFXManager->Register(name, effect)) {
                delete effect;
                continue;
            }
            effect->SetActive(1);
            effects_.push_back(effect);
            bare_.push_back(Ball());
        }
        ready_ = effects_.size() == kEffects;
    }
    ~Effects()
    {
        // The manager goes first, while the script host that its effects were built with still
        // exists. The pointers in effects_ are not deleted separately; the bare clumps are, as
        // nothing else owns them.
        delete gTSFXManager;
        gTSFXManager = nullptr;
        delete gTScriptHost;
        gTScriptHost = nullptr;
        for (RpClump* clump : bare_) RpClumpDestroy(clump);
        if (!dir_.empty()) {
            // The old working directory is restored before the removal, so the process does not
            // stay inside a deleted folder.
            std::filesystem::current_path(old_);
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    bool Ready() const { return ready_; }
    // Steps and draws one frame, or draws the bare clumps alone. The update runs before the camera
    // opens, so what is drawn is the state just stepped.
    void Frame(bool withEffects)
    {
        d3d8rec::reset();  // the recorder's log would grow without end
        if (withEffects) gTSFXManager->Update();
        if (!RwCameraBeginUpdate(camera_)) return;
        if (withEffects) {
            // Effect atomics are sorted by distance and drawn after the frame's objects.
            gSortedTieStep = 0.01f;
            EmptySortedAtomics();
            // The clumps must be rendered between the emptying and the drawing of the sorted list:
            // emptied later, the list would lose this frame's atomics, and drawn earlier, it would
            // not have them yet.
            for (TSFX_Script* effect : effects_) RpClumpRender(effect->GetClump());
            gTSFXManager->Render(RwCameraGetFrame(camera_));
            DrawSortedAtomics(0);
        } else {
            for (RpClump* clump : bare_) RpClumpRender(clump);
        }
        RwCameraEndUpdate(camera_);
    }

private:
    std::filesystem::path old_;
    std::string dir_;
    HWND window_ = nullptr;
    RwCamera* camera_ = nullptr;
    std::vector<TSFX_Script*> effects_;
    std::vector<RpClump*> bare_;
    bool ready_ = false;
};

Effects& Scene()
{
    // Construction happens on the first call, which both benchmarks make in their readiness check,
    // so setup is not timed.
    static Effects scene;
    return scene;
}

void BM_ScriptedEffectsUpdateAndDraw(benchmark::State& state)
{
    if (!Scene().Ready()) {
        state.SkipWithError("the effects could not be built");
        return;
    }
    for (auto _ : state) Scene().Frame(true);
    // Counting 200 items an iteration turns the rate into effects per second, comparable with the
    // clumps per second of the bare run.
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_ScriptedEffectsUpdateAndDraw);

void BM_SameClumpsDrawnBare(benchmark::State& state)
{
    if (!Scene().Ready()) {
        state.SkipWithError("the effects could not be built");
        return;
    }
    for (auto _ : state) Scene().Frame(false);
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_SameClumpsDrawnBare);

}  // namespace

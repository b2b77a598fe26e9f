// Frames per second of the demo track with its three pods on the grid, seen
// from behind them as the race camera sees the start, at 640 x 480 and
// 1280 x 720, beside frames that only clear and present at the same size.
// Each size has a window, a device and a camera of its own size, as the game
// at that resolution has. The demo data set is built once into a scratch
// folder (removed at exit) and read back through the game's engine wrapper
// and pack archives, over the OpenGL device.
#include <benchmark/benchmark.h>


#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "DemoFolder.h"
#include "demodata/DemoData.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/engine/TEngine.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "platwin/WinWindow.h"

namespace {

template <class Read>
auto ReadChunk(const std::string& path, RwUInt32 type, Read read) -> decltype(read(nullptr))
{
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
    if (!stream) return nullptr;
    auto object = RwStreamFindChunk(stream, type, nullptr, nullptr) ? read(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    return object;
}

RwMatrix Looking(RwVector3 from, RwVector3 at)
{
    RwVector3 f{at.x - from.x, at.y - from.y, at.z - from.z};
    const float n = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = {f.x / n, f.y / n, f.z / n};
    const float r = std::sqrt(f.x * f.x + f.z * f.z);
    const RwVector3 right{f.z / r, 0, -f.x / r};
    const RwVector3 up{f.y * right.z - f.z * right.y, f.z * right.x - f.x * right.z, f.x * right.y - f.y * right.x};
    RwMatrix m{};
    m.right = right, m.up = up, m.at = f, m.pos = from;
    m.flags = rwMATRIXTYPEORTHONORMAL;
    return m;
}

// The scene in a window of one size, read from the demo folder.
class DemoScene {
public:
    DemoScene(int width, int height) : width_(width), height_(height)
    {
        D3D8SelectBackend(D3D8Backend::OpenGL);
        window_ = WinCreateWindow("demo race", width, height, 0);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        if (!window_ || CreateEngine() != 1 || gTEngine->AttachPluginsAndOpen(window_) != 1 || gTEngine->Start() != 1)
            return;
        gTPackFileSystem = new TPackFileSystem;
        gTPackFileSystem->AddArchive(demo::kDataArchivePath, 0);
        gTPackFileSystem->AddArchive(demo::kLocArchivePath, 1);
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);

        RwImageSetPath("CIRCUITS\\TEXTURES\\");
        world_ = ReadChunk("CIRCUITS\\DEMO1\\DEMO1bsp.bsp", rwID_WORLD, RpWorldReadFromStream);
        const std::vector<TMgrRecord> objects = demo::TrackObjects();
        size_t place = 0;
        for (const demo::PodSpec& spec : demo::kPods) {
            const std::string folder = std::string("PODS\\") + spec.name + "\\";
            RwImageSetPath((folder + "TEXTURES\\").c_str());
            RpClump* pod = ReadChunk(folder + spec.name + ".dff", rwID_CLUMP, RpClumpReadFromStream);
            while (place < objects.size() && objects[place].kind != kMgrStartPlace) ++place;
            if (!pod || place == objects.size()) return;
            const TMgrRecord& start = objects[place++];
            RwMatrix pose{};
            pose.right = start.right, pose.up = start.up, pose.at = start.at, pose.pos = start.position;
            pose.flags = rwMATRIXTYPEORTHONORMAL;
            RwFrameTransform(RpClumpGetFrame(pod), &pose, rwCOMBINEREPLACE);
            pods_.push_back(pod);
        }
        camera_ = RwCameraCreate();
        frame_ = RwFrameCreate();
        if (!world_ || !camera_ || !frame_) return;
        RwObjectSetFrame(&camera_->object, frame_);
        const std::vector<demo::Station> stations = demo::TrackStations();
        const demo::Station& line = stations[size_t(demo::kTrackShape.startStation)];
        const RwVector3 eye{line.centre.x - line.forward.x * 30, 5, line.centre.z - line.forward.z * 30};
        const RwVector3 look{line.centre.x + line.forward.x * 20, 0, line.centre.z + line.forward.z * 20};
        RwMatrix m = Looking(eye, look);
        RwFrameTransform(frame_, &m, rwCOMBINEREPLACE);
        RwCameraSetNearClipPlane(camera_, 0.2f);
        RwCameraSetFarClipPlane(camera_, 800);
        RpWorldAddCamera(world_, camera_);
        ready_ = SetSize(width, height);
        // The first frames upload the textures and build the driver's
        // programs: they are not what a frame of the race costs.
        for (int i = 0; ready_ && i < 10; ++i) Frame(true);
    }
    ~DemoScene()
    {
        SetSize(0, 0);
        if (world_ && camera_) RpWorldRemoveCamera(world_, camera_);
        if (camera_) RwCameraDestroy(camera_);
        if (frame_) RwFrameDestroy(frame_);
        for (RpClump* pod : pods_) RpClumpDestroy(pod);
        if (world_) RpWorldDestroy(world_);
        delete gTEngine;
        gTEngine = nullptr;
        if (gTPackFileSystem) {
            for (TPackArchive* a : gTPackFileSystem->baseArchives) delete a;
            for (TPackArchive* a : gTPackFileSystem->priorityArchives) delete a;
            delete gTPackFileSystem;
            gTPackFileSystem = nullptr;
        }
        if (window_) DestroyWindow(window_);
    }

    bool Ready() const { return ready_; }
    bool Is(int width, int height) const { return width == width_ && height == height_; }

private:
    // Camera rasters of w x h (none for 0 x 0), with the view window's 4:3 or 16:9.
    bool SetSize(int w, int h)
    {
        if (camera_ && camera_->frameBuffer) RwRasterDestroy(camera_->frameBuffer);
        if (camera_ && camera_->zBuffer) RwRasterDestroy(camera_->zBuffer);
        if (!camera_) return false;
        camera_->frameBuffer = camera_->zBuffer = nullptr;
        if (!w) return true;
        camera_->frameBuffer = RwRasterCreate(w, h, 0, rwRASTERTYPECAMERA);
        camera_->zBuffer = RwRasterCreate(w, h, 0, rwRASTERTYPEZBUFFER);
        const RwVector2 view{0.5f, 0.5f * float(h) / float(w)};
        RwCameraSetViewWindow(camera_, &view);
        return camera_->frameBuffer && camera_->zBuffer;
    }

public:
    void Frame(bool draw)
    {
        RwRGBA sky = demo::kSkyColour;
        RwCameraClear(camera_, &sky, 3);  // image and depth
        if (draw && RwCameraBeginUpdate(camera_)) {
            RpWorldRender(world_);
            for (RpClump* pod : pods_) RpClumpRender(pod);
            RwCameraEndUpdate(camera_);
        }
        RwCameraShowRaster(camera_, window_, 0);
    }

private:
    int width_, height_;
    HWND window_ = nullptr;
    RpWorld* world_ = nullptr;
    std::vector<RpClump*> pods_;
    RwCamera* camera_ = nullptr;
    RwFrame* frame_ = nullptr;
    bool ready_ = false;
};

// The scene at the size, made anew when the size changes.
DemoScene* Scene(int width, int height)
{
    // The demo folder is the working folder while the program runs.
    static DemoFolder folder;
    static std::unique_ptr<DemoScene> scene;
    if (!folder.Ready()) return nullptr;
    if (!scene) std::filesystem::current_path(folder.Path());
    if (!scene || !scene->Is(width, height)) {
        scene.reset();
        scene = std::make_unique<DemoScene>(width, height);
    }
    return scene->Ready() ? scene.get() : nullptr;
}

void Run(benchmark::State& state, bool draw)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    DemoScene* scene = Scene(width, height);
    if (!scene) {
        state.SkipWithError("the demo scene could not be set up");
        return;
    }
    for (auto _ : state) scene->Frame(draw);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("window " + std::to_string(width) + "x" + std::to_string(height));
}

void BM_DemoRaceScene(benchmark::State& state) { Run(state, true); }
void BM_ClearAndPresent(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_DemoRaceScene)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClearAndPresent)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

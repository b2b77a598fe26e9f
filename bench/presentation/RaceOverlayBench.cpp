// The race interface's overlay frame with 8 pods and 10 queued texts (the
// readouts, the award counters, the pod names and the fade texts, then the
// text queue), beside the same frame with the overlay off (only the queue).
// On the Direct3D 8 driver's recording back end the figures are the game's
// and the engine's own work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "RaceDouble.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "game/calls/Presentation.h"
#include "game/core/TKeyList.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/track/TTrack.h"
#include "metwriter/MetWriter.h"
#include "platwin/WinWindow.h"
#include "presentation/interface/TInterfaceGame.h"
#include "presentation/interface/TText.h"

namespace {

constexpr int kPods = 8;
constexpr int kQueued = 10;

// Owns an engine, a camera, a text system, a track and 8 pods, enough for the interface to run a
// frame without a race. The track, text and entity manager are also published through globals,
// which the destructor clears again.
class RaceOverlay {
public:
    RaceOverlay()
    {
        char dir[] = "/tmp/kv_overlay_bench_XXXXXX";
        dir_ = ::mkdtemp(dir);
        std::filesystem::current_path(dir_);
        std::filesystem::create_directories("TEXTES/FONTS");
        D3D8SelectBackend(D3D8Backend::Recording);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        window_ = WinCreateWindow("overlay", 640, 480, 0);
        RwEngineOpenParams params{window_};
        // RenderWare wants this order: initialise, attach plugins, open, start. The chain stops at
        // the first failure and leaves ready_ false.
        if (!RwEngineInit(nullptr, 0) || !RpWorldPluginAttach() || !RwEngineOpen(&params) || !RwEngineStart()) return;
        // The PNG format is registered before the text system starts, as the font page written
        // next is a PNG.
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        WriteFont();
        std::FILE* f = std::fopen("TEXTES/Textes.txt", "wb");
        // Each row is a number, a tab and the text. Rows 1 and 403 are the ones the fade texts
        // below ask for.
        std::fputs("1\tLAP RECORD\r\n125\tATT\r\n126\tVIT\r\n127\tDEF\r\n403\tGO !\r\n", f);
        std::fclose(f);
        camera_ = RwCameraCreate();
        frame_ = RwFrameCreate();
        RwObjectSetFrame(&camera_->object, frame_);
        camera_->frameBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
        camera_->zBuffer = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
        // The half-extents 0.5 and 0.375 keep the 4:3 shape of the 640 x 480 raster.
        const RwVector2 view = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera_, &view);
        Rt2dOpen(camera_);
        text_ = new TText;
        gTText = text_;
        text_->Init();
        text_->LoadTextTable();

        // No constructor runs: the track is a zeroed block in which just the fields set below have
        // values. The destructor accordingly frees it with a plain operator delete.
        track_ = static_cast<TTrack*>(std::memset(operator new(sizeof(TTrack)), 0, sizeof(TTrack)));
        track_->podCount = kPods;
        track_->lapCount = 3;
        track_->trackLength = 1000;
        gTrack = track_;
        gTEntityManager = &manager_;
        TKeyList* pods = EntityManagerGetList(&manager_, TEntityList::Pods);
        for (int i = 0; i < kPods; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Player%d", i + 1);
            pods_[i] = new TEntity(kEntityPlain, name, nullptr, nullptr, 0);
            // Each pod gets its own figures, so the readouts differ: the first has rank 1, 123.45
            // km/h and distance 400, the eighth rank 8, 130.45 km/h and distance 470.
            TPodRaceView view;
            view.rank = static_cast<uint8_t>(i + 1);
            view.speedKmh = 123.45f + i;
            view.distance = 400.0 + 10 * i;
            view.hasLapTime = 1;
            view.bestLap = 61234;
            racedouble::pods[pods_[i]] = view;
            pods->Add(static_cast<uint64_t>(i + 1), pods_[i]);
        }
        game_ = new TInterfaceGame;
        game_->shownPod = pods_[0];
        game_->podNamesOn = 1;
        game_->percentOn = 1;
        // Even entries show text 403 and odd ones text 1, and the last argument steps by 20 from
        // 20 to 200, so no two entries share it.
        for (int i = 0; i < kQueued; ++i) game_->StartFadeText(i % 2 ? 1 : 403, 20, {255, 255, 255, 255}, 0, 20, 20 + i * 20);
        ready_ = true;
    }
    ~RaceOverlay()
    {
        delete game_;
        delete text_;
        gTText = nullptr;
        // The list is emptied before the pods are deleted, so it never holds pointers to dead
        // entities. The manager is a member and outlives this body.
        EntityManagerGetList(&manager_, TEntityList::Pods)->Clear();
        for (TEntity* pod : pods_) delete pod;
        gTEntityManager = nullptr;
        gTrack = nullptr;
        operator delete(track_);
        Rt2dClose();
        RwRasterDestroy(camera_->frameBuffer);
        RwRasterDestroy(camera_->zBuffer);
        // The frame is detached first, so that camera and frame can be destroyed one after the
        // other without either pointing at the other.
        RwObjectSetFrame(&camera_->object, nullptr);
        RwCameraDestroy(camera_);
        RwFrameDestroy(frame_);
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        DestroyWindow(window_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool Ready() const { return ready_; }

    void Frame()
    {
        const RwRGBA black = {0, 0, 0, 255};
        RwCameraClear(camera_, const_cast<RwRGBA*>(&black), 3);
        RwCameraBeginUpdate(camera_);
        // These texts are queued anew each frame, whether the overlay is on or off. They run
        // diagonally, from (20, 400) for the first to (290, 292) for the tenth.
        for (int i = 0; i < kQueued; ++i)
            text_->PrintText(1, "AB16", 16, 0, {255, 255, 0, 255}, {255, 0, 0, 255},
                             {20.0f + i * 30, 400.0f - i * 12}, nullptr);
        game_->UpdateIG();
        game_->Display();
        // The printing comes after Display, so that text queued by the overlay goes out in the
        // same frame as the ten above.
        text_->PrintTextOnCamera(camera_);
        text_->PrintPopupTextOnCamera(camera_);
        RwCameraEndUpdate(camera_);
    }

private:
    std::string dir_;
    static void WriteFont()
    {
        RwImage* page = RwImageCreate(256, 64, 32);
        RwImageAllocatePixels(page);
        // The size is taken from the stride, as a row may be longer than 256 * 4 bytes. Every byte
        // is 0xFF, which makes the page opaque white.
        std::memset(page->cpPixels, 0xFF, static_cast<size_t>(page->stride) * 64);
        RtPNGImageWrite(page, "TEXTES/FONTS/ab16.png");
        RwImageDestroy(page);
        met::Metrics1Font font{"ab16.png", "", 4, {}};
        // The 96 characters from 32 to 127 fill 6 rows of 16 cells, each cell 16 x 10 with a glyph
        // 12 wide, so 60 of the page's 64 lines are used. 'A' is 65, cell 33: column 1, row 2,
        // from (16, 20) to (28, 30).
        for (int c = 32; c < 128; ++c) {
            const int cell = c - 32;
            font.glyphs.push_back({c, (cell % 16) * 16, (cell / 16) * 10, (cell % 16) * 16 + 12, (cell / 16) * 10 + 10});
        }
        met::SaveMetricText("TEXTES/FONTS/AB16.met", met::Metrics1Text(font));
    }

    HWND window_ = nullptr;
    RwCamera* camera_ = nullptr;
    RwFrame* frame_ = nullptr;
    TText* text_ = nullptr;
    TTrack* track_ = nullptr;
    TEntityManager manager_;
    TEntity* pods_[kPods] = {};
    TInterfaceGame* game_ = nullptr;
    bool ready_ = false;
};

void Overlay(benchmark::State& state, bool off)
{
    // The scene is local, so the engine is started and stopped around each run, outside the timed
    // loop.
    RaceOverlay race;
    if (!race.Ready()) {
        state.SkipWithError("no engine");
        return;
    }
    // Set only once the scene is built, and put back to 0 afterwards, because the flag is global
    // and would switch off the overlay in a later run.
    gInterfaceGameOff = off ? 1 : 0;
    for (auto _ : state) race.Frame();
    gInterfaceGameOff = 0;
}

void BM_RaceFrameWithOverlay(benchmark::State& state) { Overlay(state, false); }
void BM_RaceFrameOverlayOff(benchmark::State& state) { Overlay(state, true); }
BENCHMARK(BM_RaceFrameWithOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaceFrameOverlayOff)->Unit(benchmark::kMicrosecond);

}  // namespace

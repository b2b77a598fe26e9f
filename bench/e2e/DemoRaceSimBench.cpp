// Simulated race seconds per wall second on the demo track with a full grid
// of eight computer pods and nothing drawn: the game started on the demo data set in a
// scratch folder, the Arcade race started by the game's own tick, then race
// frames of 1/60 s that run what the tick runs of a race but the drawing, the
// sound and the pause: each pod's pilot, the physics, the entities.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "GameDoubles.h"
#include "RpRandom.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "demodata/Behaviours.h"
#include "demodata/DemoData.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/calls/Physics.h"
#include "game/calls/Race.h"
#include "game/core/NameKey.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"
#include "lua.hpp"
#include "script/host/TScriptHost.h"
#include "platwin/WinWindowClass.h"

namespace {

constexpr float kFrame = 1.0f / 60;
// Every place of the grid, the demo pods taken in turn.
constexpr size_t kRacePods = demo::kStartPlaces;

class DemoRace {
public:
    DemoRace()
    {
        char dir[] = "/tmp/kv_e2esim_XXXXXX";
        if (!::mkdtemp(dir)) return;
        dir_ = dir;
        std::filesystem::current_path(dir_);
        std::string error;
        if (!demo::WriteDemoData(".", {}, &error)) {
            std::fprintf(stderr, "demo data: %s\n", error.c_str());
            return;
        }
        doubles::Reset();
        WinSetModuleResources(GetModuleHandleA(nullptr), &kGameResources);
        D3D8SelectBackend(D3D8Backend::OpenGL);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        if (StartUp(GetModuleHandleA(nullptr)) != 1) return;
        int code = 0;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
            if (MessageLoopPass(&code)) return;
        if (MessageLoopPass(&code) || !doubles::menu.playerDefs) return;
        RpRandomSetSeed(46);

        for (size_t i = 0; i < kRacePods; ++i) {
            const demo::PodSpec& pod = demo::kPods[i % demo::kPods.size()];
            TPlayerDef def{};
            def.startPosition = uint8_t(i + 1);
            std::snprintf(def.playerName, sizeof def.playerName, "IA%zu", i + 1);
            std::snprintf(def.modelFile, sizeof def.modelFile, "%s.dff", pod.name);
            std::snprintf(def.scriptName, sizeof def.scriptName, "%s", pod.name);
            std::snprintf(def.behaviourA, sizeof def.behaviourA, "%s", demo::kBehaviourTactical);
            std::snprintf(def.behaviourB, sizeof def.behaviourB, "%s", demo::kBehaviourModule);
            for (int m = 0; m < 3; ++m) std::snprintf(def.modules[m], sizeof def.modules[m], "Module0%d", m + 1);
            def.controlFlags = 1u << 1;  // computer-driven
            def.movement = demo::kComputerMovement;
            const uint64_t key = NameKey(0, def.playerName);
            AddPlayerDef(doubles::menu.playerDefs, uint32_t(key), uint32_t(key >> 32), def);
        }
        gTGameMode = new TGameMode(kModeArcade);
        gTGameMode->SetTrackName(demo::kTrackName);
        gGameState = 2;
        GameTick();
        if (!gTrack || !gTEntityManager) return;
        for (size_t i = 0; i < pods_.size(); ++i) {
            pods_[i] = AsPod(gTEntityManager->GetEntity(("IA" + std::to_string(i + 1)).c_str()));
            if (!pods_[i]) return;
        }
        // The pods race on for as long as the benchmark runs, rather than
        // crawling once the track script's laps are done.
        gTrack->lapCount = 0xFFFF;
        if (!gTScriptHost) return;
        lua_pushnumber(gTScriptHost->State(), 0xFFFF);
        lua_setglobal(gTScriptHost->State(), "RaceLaps");
        gTGameMode->clock.start -= 4000;  // the countdown's end
        GameTick();
        ready_ = gTGameMode->countdownActive == 0;
    }

    bool Ready() const { return ready_; }

    void Frame()
    {
        simulatedMs_ += uint32_t(kFrame * 1000);
        gFrameTime = kFrame;
        for (TEntityPod* pod : pods_) {
            // The race clocks the pilots read keep to the simulated time.
            pod->raceClock.Stop();
            pod->raceClock.elapsed = simulatedMs_;
            pod->raceClock.Resume();
            IaPilotUpdate(pod);
        }
        PhyManagerAdvanceTime(gTPhyManager, kFrame);
        PhyManagerStep(gTPhyManager);
        EntityManagerUpdate(gTEntityManager, kFrame);
    }

    int Laps() const
    {
        int laps = 0;
        for (const TEntityPod* pod : pods_) laps += pod->lap;
        return laps;
    }

private:
    std::string dir_;
    std::array<TEntityPod*, kRacePods> pods_{};
    uint32_t simulatedMs_ = 0;
    bool ready_ = false;
};

void BM_DemoRaceEightComputerPodsNoDrawing(benchmark::State& state)
{
    static DemoRace race;
    if (!race.Ready()) {
        state.SkipWithError("the demo race could not be started");
        return;
    }
    for (auto _ : state) race.Frame();
    state.counters["sim_s_per_wall_s"] =
        benchmark::Counter(double(state.iterations()) * kFrame, benchmark::Counter::kIsRate);
    state.counters["laps"] = race.Laps();
}

BENCHMARK(BM_DemoRaceEightComputerPodsNoDrawing)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Simulated race seconds per wall second on the demo track with a full grid
// of eight computer pods and nothing drawn: the game started on the demo data
// set, the Arcade race started by the game's own tick, then kFrames race
// frames of 1/60 s (three minutes of racing from the start line) that run what the
// tick runs of a race but the drawing, the sound, the pause and its sleep:
// the script clocks, the game mode, the track script, each live pod's pilot,
// the physics, the entities, the race camera and the effects' steps (which
// the game runs as it draws: a pod put back on the track races on only once
// the flash of its return has faded, and without them would crawl on braking;
// the shadows' steps render into their textures, and are left out).
// Each repetition is a fresh race in a process of its own (forked before
// anything is started), so that no repetition times a race that earlier ones
// wore out; only the frames are timed. The game's clock keeps to the race
// (1/60 s a frame), so every repetition races the same race; each prints its
// laps and the pods still racing. The demo set is written once into a scratch
// folder, removed at exit. Run with --benchmark_repetitions=5. The race's
// random draws start from seed 46; KV_RACE_SEED=n races seed n instead.
// KV_RACE_LOG names a race log to write, as the game does (each repetition
// appends its race): two builds race the same race when their logs match.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include "DemoFolder.h"
#include "GameDoubles.h"
#include "RaceClock.h"
#include "RpRandom.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "demodata/Behaviours.h"
#include "demodata/DemoData.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/Timer.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/main/RaceLog.h"
#include "game/main/Startup.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"
#include "lua.hpp"
#include "script/host/TScriptHost.h"
#include "platwin/WinWindowClass.h"
#include "presentation/effects/TSFXManager.h"

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kFrames = 3 * 60 * 60;
// Every place of the grid, the demo pods taken in turn.
constexpr size_t kRacePods = demo::kStartPlaces;

// A race of computer pods on the full grid, started on the demo set in the
// working folder.
class FullGridRace {
public:
    FullGridRace()
    {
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
        const char* seed = std::getenv("KV_RACE_SEED");
        RpRandomSetSeed(seed && *seed ? uint32_t(std::strtoul(seed, nullptr, 10)) : 46);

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
        // The game's clock from the race's start on: the race's own time,
        // 1/60 s a frame, so that every timer of the game keeps to the race,
        // as at 60 frames a second, and each repetition races the same race.
        raceclock::Start(raceclock::NextWallSecond());
        gTGameMode = new TGameMode(kModeArcade);
        gTGameMode->SetTrackName(demo::kTrackName);
        gGameState = 2;
        GameTick();
        if (!gTrack || !gTEntityManager || !gTScriptHost) return;
        // The pods race on for the three minutes rather than crawl once the
        // track script's laps are done.
        gTrack->lapCount = 0xFFFF;
        lua_pushnumber(gTScriptHost->State(), 0xFFFF);
        lua_setglobal(gTScriptHost->State(), "RaceLaps");
        gTGameMode->clock.start -= 4000;  // the countdown's end, which the first frame sees
        Frame();
        // A build that binds the game's calls past the link's wrap would race
        // on the wall clock: a different race, not a slower one.
        wallClock_ = GetTimeMs() != raceclock::NowNs() / 1'000'000;
        ready_ = gTGameMode->countdownActive == 0;
    }

    bool Ready() const { return ready_; }
    bool OnWallClock() const { return wallClock_; }

    // One race frame of the game's tick, without what draws, sounds or sleeps.
    void Frame()
    {
        raceclock::NextFrame();
        gFrameTime = kFrame;
        ScriptHostUpdateClocks(gTScriptHost);
        GameModeUpdate(gTGameMode);
        TrackUpdateScript(gTrack);
        const bool countdown = GameModeIsCountdownActive(gTGameMode);
        const bool piloted = TrackHasPathNodes(gTrack) && !IaPilotGetPathRecording() && !countdown;
        TKeyList* pods = EntityManagerGetList(gTEntityManager, TEntityList::Pods);
        for (TKeyListNode* node = pods ? pods->head : nullptr; node; node = node->next) {
            auto* pod = static_cast<TEntity*>(node->value);
            if (!EntityIsDead(pod) && piloted) IaPilotUpdate(pod);
        }
        if (gTPhyManager && !countdown) {
            PhyManagerAdvanceTime(gTPhyManager, kFrame);
            PhyManagerStep(gTPhyManager);
        }
        EntityManagerUpdate(gTEntityManager, kFrame);
        if (gTEngine && gTEngine->raceCamera) CameraUpdate(gTEngine->raceCamera);
        if (gTSFXManager) gTSFXManager->UpdateEffects();
        RaceLogFrame();
    }

    // The laps run and the pods still in the race.
    std::pair<int, int> Standing() const
    {
        int laps = 0, alive = 0;
        TKeyList* pods = EntityManagerGetList(gTEntityManager, TEntityList::Pods);
        for (TKeyListNode* node = pods ? pods->head : nullptr; node; node = node->next) {
            auto* pod = static_cast<TEntity*>(node->value);
            if (const TEntityPod* racer = AsPod(pod)) laps += racer->lap;
            if (!EntityIsDead(pod)) ++alive;
        }
        return {laps, alive};
    }

private:
    bool ready_ = false;
    bool wallClock_ = false;
};

struct RaceResult {
    int ok = 0;
    int wallClock = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    int laps = 0;
    int alive = 0;
};

double CpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One fresh race in a child process: the wall and processor time of its frames.
RaceResult RunFreshRace(const std::string& folder)
{
    RaceResult result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::error_code error;
        std::filesystem::current_path(folder, error);
        FullGridRace race;
        RaceResult mine;
        mine.wallClock = race.OnWallClock();
        if (!error && race.Ready() && !mine.wallClock) {
            const double cpuStart = CpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFrames; ++i) race.Frame();
            mine.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            mine.cpuSeconds = CpuSeconds() - cpuStart;
            std::tie(mine.laps, mine.alive) = race.Standing();
            mine.ok = 1;
        }
        const ssize_t written = ::write(fds[1], &mine, sizeof mine);
        ::_exit(written == sizeof mine ? 0 : 1);
    }
    ::close(fds[1]);
    if (child > 0 && ::read(fds[0], &result, sizeof result) != sizeof result) result = {};
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return result;
}

void BM_DemoRaceEightComputerPodsNoDrawing(benchmark::State& state)
{
    static DemoFolder folder;
    if (!folder.Ready()) {
        state.SkipWithError("the demo set could not be written");
        return;
    }
    RaceResult race;
    for (auto _ : state) {
        race = RunFreshRace(folder.Path());
        if (!race.ok) break;
        state.SetIterationTime(race.seconds);
    }
    if (race.wallClock) {
        state.SkipWithError("the game's clock does not keep to the race's: QueryPerformanceCounter is not wrapped");
        return;
    }
    if (!race.ok) {
        state.SkipWithError("the demo race could not be started");
        return;
    }
    state.counters["sim_s_per_wall_s"] = double(kFrames) * kFrame / race.seconds;
    state.counters["us_per_frame"] = race.seconds * 1e6 / kFrames;
    // The processor time of the race's process: what a loaded machine's
    // other work does not add to.
    state.counters["cpu_us_per_frame"] = race.cpuSeconds * 1e6 / kFrames;
    state.counters["laps"] = race.laps;
    state.counters["pods_racing"] = race.alive;
}

BENCHMARK(BM_DemoRaceEightComputerPodsNoDrawing)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

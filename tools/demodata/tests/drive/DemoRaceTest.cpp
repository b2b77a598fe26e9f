// Computer pods on the demo track, put on the grid by the game's own Arcade
// race start and driven by the race ticks: their pilots take them round the
// loop, through the checkpoints in order, to the end of a lap.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "RpRandom.h"
#include "demodata/DemoData.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/core/NameKey.h"
#include "game/engine/FrameHelpers.h"
#include "game/entity/TEntityManager.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"

namespace {

using namespace pt;

constexpr uint32_t kTickMs = 20;
// A lap from the grid at the reference speeds takes some 800 ticks; pods
// that cannot follow the curves scrape the walls for 1000 and more.
constexpr int kTickLimit = 925;

// One race tick whose frame lasted kTickMs.
void RaceTick()
{
    gFrameClock.Stop();
    gFrameClock.elapsed = kTickMs;
    GameTick();
}

// The three demo pods as the menus define computer players, on grid places 1 to 3.
void DefineComputerPlayers()
{
    for (size_t i = 0; i < demo::kPods.size(); ++i) {
        TPlayerDef def{};
        def.startPosition = uint8_t(i + 1);
        std::snprintf(def.playerName, sizeof def.playerName, "IA%zu", i + 1);
        std::snprintf(def.modelFile, sizeof def.modelFile, "%s.dff", demo::kPods[i].name);
        std::snprintf(def.scriptName, sizeof def.scriptName, "%s", demo::kPods[i].name);
        for (int m = 0; m < 3; ++m) std::snprintf(def.modules[m], sizeof def.modules[m], "Module0%d", m + 1);
        def.controlFlags = 1u << 1;  // computer-driven
        const uint64_t key = NameKey(0, def.playerName);
        AddPlayerDef(doubles::menu.playerDefs, uint32_t(key), uint32_t(key >> 32), def);
    }
}

TEST_F(Program, ComputerPodsPlacedByTheArcadeStartLapTheDemoTrackThroughItsCheckpoints)
{
    demo::DataSet set;
    std::string error;
    ASSERT_TRUE(demo::BuildDataSet({}, &set, &error)) << error;
    ASSERT_TRUE(set.Write(".", &error)) << error;
    // The builder ran an engine of its own on the null device.
    RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    // The pilots' wander is drawn from the engine's random numbers: one race each run.
    RpRandomSetSeed(46);
    ASSERT_NE(doubles::menu.playerDefs, nullptr);
    DefineComputerPlayers();

    gTGameMode = new TGameMode(kModeArcade);
    gTGameMode->SetTrackName(demo::kTrackName);
    gGameState = 2;
    RaceTick();
    ASSERT_NE(gTrack, nullptr) << "the tick started the race";
    ASSERT_EQ(gTrack->checkpoints.count, uint32_t(demo::kCheckpoints));
    std::array<TEntityPod*, demo::kPods.size()> pods{};
    for (size_t i = 0; i < pods.size(); ++i) {
        pods[i] = AsPod(gTEntityManager->GetEntity(("IA" + std::to_string(i + 1)).c_str()));
        ASSERT_NE(pods[i], nullptr);
        ASSERT_NE(pods[i]->phys, nullptr);
        // The life the pod's script would load from its property file (the
        // set has no pod scripts yet): without it the first touch kills.
        pods[i]->notify(kEventSetMaxLife, 100, 0);
        pods[i]->notify(kEventSetLife, -1, 0);
    }
    gTGameMode->clock.start -= 4000;  // the countdown's end
    RaceTick();
    ASSERT_EQ(gTGameMode->countdownActive, 0);

    // Each pod's checkpoint counter as it changes, until its first lap ends.
    std::array<std::vector<int64_t>, pods.size()> passed;
    std::array<int, pods.size()> lapTick{};
    for (int tick = 1; tick <= kTickLimit; ++tick) {
        // The race clocks the pilots read keep to the simulated time.
        for (TEntityPod* pod : pods) {
            pod->raceClock.Stop();
            pod->raceClock.elapsed = uint32_t(tick - 1) * kTickMs;
            pod->raceClock.Resume();
        }
        RaceTick();
        bool all = true;
        for (size_t i = 0; i < pods.size(); ++i) {
            TEntityPod* pod = pods[i];
            if (lapTick[i]) continue;
            all = false;
            ASSERT_EQ(pod->dead, 0) << pod->name << " at tick " << tick;
            const int64_t counter = pod->pilot.checkpointCounter;
            if (passed[i].empty() || passed[i].back() != counter) passed[i].push_back(counter);
            if (pod->lap > 0) lapTick[i] = tick;
        }
        if (all) break;
    }
    const std::vector<int64_t> inOrder = {1, 2, 3, 4, 5, 1};
    for (size_t i = 0; i < pods.size(); ++i) {
        EXPECT_GT(lapTick[i], 0) << pods[i]->name << " finished no lap in " << kTickLimit << " ticks";
        EXPECT_EQ(passed[i], inOrder) << pods[i]->name;
        // Still hovering over the road.
        EXPECT_NEAR(GetFrameLTM(pods[i]->GetFrame())->pos.y, 2, 0.5f) << pods[i]->name;
    }
}

}  // namespace

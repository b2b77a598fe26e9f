// An Arcade race on the demo track run by the game's own race start, ticks
// and scripts: the pod scripts load each pod's life, the computer pilots drive
// by the set's behaviours, the track script sets three laps, and the race
// scripts end the race once every pod has run them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "RpRandom.h"
#include "demodata/Behaviours.h"
#include "demodata/DemoData.h"
#include "demodata/PodScripts.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/backup/TBackup.h"
#include "game/core/NameKey.h"
#include "game/engine/FrameHelpers.h"
#include "game/entity/TEntityManager.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"

namespace {

using namespace pt;

constexpr uint32_t kTickMs = 20;
constexpr int kLaps = 3;
// A lap at the reference speeds takes some 800 ticks; the limit only catches
// a race that never ends.
constexpr int kTickLimit = kLaps * 1100;

// One race tick whose frame lasted kTickMs.
void RaceTick()
{
    gFrameClock.Stop();
    gFrameClock.elapsed = kTickMs;
    GameTick();
}

// The pods as the menus define them for an unattended race: the first
// player's pod driven by the computer, and two computer pods, on grid places
// 1 to 3, each with the set's behaviours.
std::vector<std::string> DefinePlayers()
{
    std::vector<std::string> names;
    for (size_t i = 0; i < demo::kPods.size(); ++i) {
        TPlayerDef def{};
        def.startPosition = uint8_t(i + 1);
        names.push_back(i == 0 ? "Player1" : "IA" + std::to_string(i + 1));
        std::snprintf(def.playerName, sizeof def.playerName, "%s", names.back().c_str());
        std::snprintf(def.modelFile, sizeof def.modelFile, "%s.dff", demo::kPods[i].name);
        std::snprintf(def.scriptName, sizeof def.scriptName, "%s", demo::kPods[i].name);
        std::snprintf(def.behaviourA, sizeof def.behaviourA, "%s", demo::kBehaviourTactical);
        std::snprintf(def.behaviourB, sizeof def.behaviourB, "%s", demo::kBehaviourModule);
        for (int m = 0; m < 3; ++m) std::snprintf(def.modules[m], sizeof def.modules[m], "Module0%d", m + 1);
        def.controlFlags = i == 0 ? (1u << 0 | 1u << 1) : 1u << 1;  // player 1 / computer-driven
        def.movement = demo::kComputerMovement;
        const uint64_t key = NameKey(0, def.playerName);
        AddPlayerDef(doubles::menu.playerDefs, uint32_t(key), uint32_t(key >> 32), def);
    }
    return names;
}

TEST_F(Program, AnArcadeRaceOnTheDemoTrackEndsWhenEveryPodHasRunThreeLapsThroughItsCheckpoints)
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
    const std::vector<std::string> names = DefinePlayers();

    gTGameMode = new TGameMode(kModeArcade);
    gTGameMode->SetTrackName(demo::kTrackName);
    gGameState = 2;
    RaceTick();
    ASSERT_NE(gTrack, nullptr) << "the tick started the race";
    ASSERT_EQ(gTrack->checkpoints.count, uint32_t(demo::kCheckpoints));
    EXPECT_EQ(gTrack->lapCount, kLaps) << "the track script sets the laps";
    std::array<TEntityPod*, demo::kPods.size()> pods{};
    for (size_t i = 0; i < pods.size(); ++i) {
        pods[i] = AsPod(gTEntityManager->GetEntity(names[i].c_str()));
        ASSERT_NE(pods[i], nullptr);
        ASSERT_NE(pods[i]->phys, nullptr);
        // The pod script loaded its property file; the definitions gave the behaviours.
        EXPECT_EQ(pods[i]->podMaxLife, 10 * demo::kPods[i].mass) << names[i];
        EXPECT_EQ(pods[i]->podLife, pods[i]->podMaxLife) << names[i];
        EXPECT_NE(pods[i]->behaviour, nullptr) << names[i];
        for (TPodModule* module : pods[i]->modules) ASSERT_NE(module, nullptr);
        EXPECT_EQ(pods[i]->modules[2]->type, 2) << "the speed module's script ran";
    }
    EXPECT_EQ(gTEntityManager->player1, pods[0]);
    gTGameMode->clock.start -= 4000;  // the countdown's end
    RaceTick();
    ASSERT_EQ(gTGameMode->countdownActive, 0);

    // Each pod's checkpoint counter as it changes, and the tick of each lap.
    std::array<std::vector<int64_t>, pods.size()> passed;
    std::array<std::vector<int>, pods.size()> lapTicks;
    std::array<float, pods.size()> leastLife;
    for (size_t i = 0; i < pods.size(); ++i) leastLife[i] = pods[i]->podLife;
    for (int tick = 1; tick <= kTickLimit && gGameState == 2; ++tick) {
        // The race clocks the pilots read keep to the simulated time.
        for (TEntityPod* pod : pods) {
            if (pod->raceStopped) continue;
            pod->raceClock.Stop();
            pod->raceClock.elapsed = uint32_t(tick - 1) * kTickMs;
            pod->raceClock.Resume();
        }
        RaceTick();
        // The tick that ends the race still leaves the pods in place.
        for (size_t i = 0; i < pods.size(); ++i) {
            TEntityPod* pod = pods[i];
            ASSERT_EQ(pod->dead, 0) << pod->name << " at tick " << tick;
            leastLife[i] = std::min(leastLife[i], pod->podLife);
            const int64_t counter = pod->pilot.checkpointCounter;
            if (passed[i].empty() || passed[i].back() != counter) passed[i].push_back(counter);
            if (pod->lap > int(lapTicks[i].size())) lapTicks[i].push_back(tick);
        }
    }
    ASSERT_EQ(gGameState, 1) << "the race ended within " << kTickLimit << " ticks";

    // Every lap went through the checkpoints in order; a pod's race ends at its last lap.
    std::vector<int64_t> inOrder;
    for (int lap = 0; lap < kLaps; ++lap) inOrder.insert(inOrder.end(), {1, 2, 3, 4, 5});
    inOrder.push_back(1);
    std::vector<std::pair<int, size_t>> finish;
    for (size_t i = 0; i < pods.size(); ++i) {
        EXPECT_EQ(pods[i]->lap, kLaps) << names[i];
        EXPECT_NE(pods[i]->raceStopped, 0) << names[i];
        EXPECT_EQ(passed[i], inOrder) << names[i];
        ASSERT_EQ(lapTicks[i].size(), size_t(kLaps)) << names[i];
        finish.push_back({lapTicks[i].back(), i});
        EXPECT_GT(leastLife[i], 0) << names[i];
        // Still hovering over the road.
        EXPECT_NEAR(GetFrameLTM(pods[i]->GetFrame())->pos.y, 2, 0.5f) << names[i];
        std::printf("%s: laps at ticks %d %d %d, least life %.0f of %.0f, rank %d\n", names[i].c_str(),
                    lapTicks[i][0], lapTicks[i][1], lapTicks[i][2], double(leastLife[i]),
                    double(pods[i]->podMaxLife), pods[i]->rank);
    }
    // The ranking froze in the order the pods finished.
    std::sort(finish.begin(), finish.end());
    for (size_t r = 0; r < finish.size(); ++r) {
        if (r == 0 || finish[r].first != finish[r - 1].first)
            EXPECT_EQ(pods[finish[r].second]->rank, r + 1) << names[finish[r].second];
    }

    // WinRace or LooseRace kept the first player's race as the track's Arcade best.
    ASSERT_NE(gTBackup, nullptr);
    const TTrackBest* best = nullptr;
    for (const TTrackBest& b : gTBackup->arcadeBests)
        if (std::string(b.trackName) == demo::kTrackName) best = &b;
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(uint32_t(best->values[0].value), pods[0]->stat.bestLap);
    EXPECT_EQ(best->values[4].value, pods[0]->rank);
}

}  // namespace

// An Arcade race on the demo track run by the game's own race start, ticks
// and scripts: the pod scripts load each pod's life, the computer pilots drive
// by the set's behaviours, the track script sets three laps, and the race
// scripts end the race once every pod has run them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ArcadeRace.h"
#include "LuaChunk.h"
#include "script/calls/Physics.h"
#include "demodata/TrackLayout.h"
#include "game/backup/TBackup.h"
#include "game/engine/FrameHelpers.h"
#include "game/pod/TPodModule.h"

namespace {

using namespace arcaderace;

constexpr int kLaps = 3;
// A lap at the reference speeds takes some 800 ticks; the limit only catches
// a race that never ends.
constexpr int kTickLimit = kLaps * 1100;

TEST_F(InProcessRace, AnArcadeRaceOnTheDemoTrackEndsWhenEveryPodHasRunThreeLapsThroughItsCheckpoints)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());
    ASSERT_EQ(gTrack->checkpoints.count, uint32_t(demo::kCheckpoints));
    EXPECT_EQ(gTrack->lapCount, kLaps) << "the track script sets the laps";
    for (size_t i = 0; i < pods.size(); ++i) {
        // The pod script loaded its property file; the definitions gave the behaviours.
        EXPECT_EQ(pods[i]->podMaxLife, 10 * demo::kPods[i].mass) << names[i];
        EXPECT_EQ(pods[i]->podLife, pods[i]->podMaxLife) << names[i];
        EXPECT_NE(pods[i]->behaviour, nullptr) << names[i];
        for (TPodModule* module : pods[i]->modules) ASSERT_NE(module, nullptr);
        EXPECT_EQ(pods[i]->modules[2]->type, 2) << "the speed module's script ran";
    }
    EXPECT_EQ(gTEntityManager->player1, pods[0]);

    // Each pod's checkpoint counter as it changes, and the tick of each lap.
    std::array<std::vector<int64_t>, demo::kPods.size()> passed;
    std::array<std::vector<int>, demo::kPods.size()> lapTicks;
    std::array<float, demo::kPods.size()> leastLife;
    for (size_t i = 0; i < pods.size(); ++i) leastLife[i] = pods[i]->podLife;
    for (int tick = 1; tick <= kTickLimit && gGameState == 2; ++tick) {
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
        if (r == 0 || finish[r].first != finish[r - 1].first) {
            EXPECT_EQ(pods[finish[r].second]->rank, r + 1) << names[finish[r].second];
        }
    }

    // The first player won when it came first, else lost; either way its race
    // is the track's Arcade best.
    EXPECT_EQ(doubles::menu.raceResult, pods[0]->rank == 1 ? 1 : 0);
    EXPECT_EQ(doubles::menu.statsSaved, 1);
    ASSERT_NE(gTBackup, nullptr);
    const TTrackBest* best = nullptr;
    for (const TTrackBest& b : gTBackup->arcadeBests)
        if (std::string(b.trackName) == demo::kTrackName) best = &b;
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(uint32_t(best->values[0].value), pods[0]->stat.bestLap);
    EXPECT_EQ(best->values[4].value, pods[0]->rank);
}

// The others have 60 s of the race after the first pod finished, and no
// more: a pause of 10 s from the grace's 55th second on the game's clock to
// its 65th does not end the race while its popup is up, and does not count.
// The race runs at 20 frames a second. The leader's last lap is counted
// through the pod's own lap path, with nine laps to run, which the others do
// not run in the time.
TEST_F(InProcessRace, TheRaceEndsSixtySecondsOfTheRaceAfterTheFirstFinishAPauseNotCounted)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());
    constexpr uint32_t kFrameMs = 50;
    for (int tick = 0; tick < 20; ++tick) RaceTick(kFrameMs);
    ASSERT_EQ(RunLuaChunk(gTScriptHost->State(), "RaceLaps = 9 SetNbLap(9)"), "nil");
    // The grace's clock ends the race early in a tick, and the mode script
    // then asks the menus, a double here, whether the player won.
    ASSERT_EQ(RunLuaChunk(gTScriptHost->State(), "PlayerWin = function() return 0 end"), "nil");
    TEntityPod* leader = pods[1];
    leader->lap = 8;
    leader->notify(kPodNewLap, 0, 0);
    ASSERT_EQ(gGameState, 2);
    // The race's time the race interface shows, on a pod still racing.
    const TClock& raceClock = pods[0]->raceClock;
    const uint32_t finish = raceClock.Elapsed();

    constexpr int kPauseFrom = 55000 / kFrameMs, kPauseTo = 65000 / kFrameMs, kLimit = 80000 / kFrameMs;
    int frames = 0;
    for (int tick = 0; tick < kLimit && gGameState == 2; ++tick) {
        if (tick == kPauseFrom || tick == kPauseTo) {
            ASSERT_NO_FATAL_FAILURE(Pause(tick == kPauseFrom));
        }
        RaceTick(kFrameMs);
        if (tick < kPauseFrom || tick >= kPauseTo) {
            ++frames;
        } else {
            ASSERT_EQ(gGameState, 2) << "ended with the pause up, " << tick * kFrameMs << " ms after the finish";
        }
    }
    ASSERT_EQ(gGameState, 1) << "the race ended";
    // The frame that ended it ran no race.
    const uint32_t raced = uint32_t(frames - 1) * kFrameMs;
    EXPECT_GE(raced, 60000u);
    EXPECT_LE(raced, 60000u + kFrameMs);
    // The clock's milliseconds are whole ones at its pause and resumption.
    EXPECT_NEAR(double(raceClock.Elapsed() - finish), double(raced + kFrameMs), 2);
}

TEST_F(InProcessRace, APodHeldAgainstAWallIsPutBackOnTheTrackAndDrivesOn)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());
    // The second pod held nose first against the inner wall of the first
    // curve, as a pod driven in at full speed can stay pinned there.
    const std::vector<demo::Station> stations = demo::TrackStations();
    const demo::Station& bend = stations[stations.size() / 4 + 6];
    const RwVector3 into = {-bend.out.x, 0, -bend.out.z};
    const float off = demo::kTrackShape.roadHalfWidth + demo::kTrackShape.kerbWidth - demo::kPodHalfSize[1];
    RwMatrix pinned{};
    pinned.right = {into.z, 0, -into.x};
    pinned.up = {-into.x, 0, -into.z};
    pinned.at = {0, 1, 0};
    pinned.pos = {bend.centre.x + into.x * off, bend.centre.y + 2, bend.centre.z + into.z * off};
    TEntityPod* pod = pods[1];

    // The race's watch crashes it within a few seconds of standing still.
    int tick = 1;
    for (; tick <= 400 && pod->respawnState == 0; ++tick) {
        PhyObjectSetMatrix(pod->phys, &pinned);
        pod->SyncFromPhysics();
        RaceTick();
    }
    ASSERT_NE(pod->respawnState, 0) << "never put back";
    EXPECT_GT(tick, 150) << "put back before it had stood still for long";

    // The respawn sets it on its path, from where it drives on.
    const int crash = tick;
    float fastest = 0;
    for (; tick <= crash + 400; ++tick) {
        RaceTick();
        ASSERT_EQ(pod->dead, 0) << "at tick " << tick;
        if (pod->respawnState == 0) fastest = std::max(fastest, PhyGetSpeedKmh(pod));
    }
    EXPECT_GT(fastest, 60);
    const RwVector3 at = GetFrameLTM(pod->GetFrame())->pos;
    float nearest = 1e9f;
    for (const demo::Station& s : stations) nearest = std::min(nearest, std::hypot(s.centre.x - at.x, s.centre.z - at.z));
    EXPECT_LT(nearest, demo::kTrackShape.roadHalfWidth);
}

// A track script puts a pod out with KillEntity and brings it back with
// ResurectEntity, as the network track script does with the station's own
// pod and the other stations with their copies of it: the game then calls the
// pod's and its modules' script methods for it, and each script defines them.
TEST_F(InProcessRace, APodPutOutAndBroughtBackFindsEveryScriptMethodTheGameCalls)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());
    for (int tick = 0; tick < 50; ++tick) RaceTick();
    TEntityPod* pod = pods[0];
    ASSERT_NE(gTScriptHost, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunLuaChunk(gTScriptHost->State(), "KillEntity(\"Player1\")"), "nil");
    EXPECT_EQ(pod->dead, 1);
    pod->podLife = 0;
    pod->energy = 0;
    EXPECT_EQ(RunLuaChunk(gTScriptHost->State(), "ResurectEntity(\"Player1\", 1, 1)"), "nil");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("lua error"), std::string::npos) << errors;
    EXPECT_EQ(pod->dead, 0);
    // Back with full life and energy: a knock right after must not end it again.
    EXPECT_EQ(pod->podLife, pod->podMaxLife);
    EXPECT_EQ(pod->energy, pod->maxEnergy);
    for (int tick = 0; tick < 50; ++tick) RaceTick();
    EXPECT_EQ(pod->dead, 0);
}

}  // namespace

// The start of a race on the demo set, run by the program's libraries in this
// process: the pods wait where the grid put them until "go", and a stall of
// the whole game in the countdown gives no pod travel its race time does not
// hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DemoRace.h"
#include "RaceClock.h"
#include "dinput/DInputKeys.h"
#include "dinput/DInputTesting.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Race.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"

namespace {

constexpr int kRaceTicks = 3000;
// The countdown ends 3.5 s after the end of loading.
constexpr double kCountdownSeconds = 3.5;

class RaceStart : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(demorace::LayDemoSet(DEMODATA_PROGRAM, &error)) << error;
        ASSERT_TRUE(demorace::StartGame());
    }
    static void TearDownTestSuite() { demorace::EndGame(); }
};

struct Place {
    TEntity* pod;
    RwVector3 start;
    float farthest = 0;
};

RwVector3 HullAt(TEntity* pod)
{
    RwMatrix m;
    PhyPodGetHullMatrix(pod->phys, &m);
    return m.pos;
}

TEST_F(RaceStart, TheGridHoldsEveryPodThroughTheCountdown)
{
    ASSERT_TRUE(demorace::EnsureRace(kRaceTicks)) << "no race on the demo set";
    ASSERT_NE(gTGameMode, nullptr);
    ASSERT_TRUE(GameModeIsCountdownActive(gTGameMode)) << "the demo set counts down";

    std::vector<Place> places;
    gTEntityManager->Walk(gTEntityManager->pods, [&](TEntity* pod) {
        if (pod->phys) places.push_back({pod, HullAt(pod)});
    });
    ASSERT_EQ(places.size(), 3u);

    const int64_t start = raceclock::NowNs();
    int ticks = 0;
    while (GameModeIsCountdownActive(gTGameMode) && ticks < kRaceTicks) {
        demorace::Tick();
        ++ticks;
        if (!GameModeIsCountdownActive(gTGameMode)) break;  // "go": the pods may leave
        for (Place& p : places) {
            const RwVector3 at = HullAt(p.pod);
            const float moved = std::hypot(at.x - p.start.x, at.y - p.start.y, at.z - p.start.z);
            p.farthest = std::max(p.farthest, moved);
        }
    }
    // On the race clock: the game's time, whatever the machine's load.
    const double waited = double(raceclock::NowNs() - start) / 1e9;
    EXPECT_FALSE(GameModeIsCountdownActive(gTGameMode));
    EXPECT_GT(waited, kCountdownSeconds * 0.9) << "the countdown ran from this race's start";
    for (const Place& p : places) EXPECT_LT(p.farthest, 0.02f) << p.pod->name;
}

// The whole game stalled for 5 s half a second into the countdown (one frame
// that long, as a stopped process or a swapped-out machine gives), with Up
// held, in a race of one lap of DEMO1. The frame that ends the stall is GO's:
// the player's pod is still where the grid put it, and the race's clock has
// only just started. zil's lap then takes as long as in races without a stall
// (14.4 to 14.9 s, in this process at 20 to 60 frames a second and in the
// program alike); the stall's free travel took 3 to 7 s off it. The lap runs
// at 20 frames a second, as a slow machine runs it, in fewer frames.
TEST_F(RaceStart, AStallInTheCountdownGivesThePodsNoTravelTheirRaceTimeDoesNotHold)
{
    constexpr int64_t kLapFrameNs = 50'000'000;
    // The race that runs ends, and the Arcade mode lines the pods up afresh.
    ASSERT_EQ(demorace::Lua("LooseRace()"), "");
    for (int i = 0; gTrack && i < kRaceTicks; ++i) demorace::Tick();
    ASSERT_TRUE(demorace::EnsureRace(kRaceTicks)) << "no race on the demo set";
    ASSERT_EQ(demorace::Lua("SetNbLap(1) RaceLaps = 1"), "");
    TEntityPod* player = AsPod(gTEntityManager->GetEntity("Player1"));
    TEntityPod* zil = AsPod(gTEntityManager->GetEntity("zil"));
    ASSERT_TRUE(player && zil);

    // The keys drive the player's pod, which the unattended set gives a
    // computer pilot.
    player->flags &= ~kEntityComputer;
    dinputtest::PushKey(DIK_UP, true);
    const RwVector3 grid = HullAt(player);
    for (int i = 0; gTGameMode->clock.Elapsed() < 500 && i < kRaceTicks; ++i) demorace::Tick();
    ASSERT_TRUE(GameModeIsCountdownActive(gTGameMode)) << "the stall begins in the countdown";
    raceclock::NextFrame(5'000'000'000);
    demorace::Tick();
    EXPECT_FALSE(GameModeIsCountdownActive(gTGameMode)) << "GO came in the stalled frame";
    const RwVector3 at = HullAt(player);
    EXPECT_LT(std::hypot(at.x - grid.x, at.y - grid.y, at.z - grid.z), 0.02f) << "the player's pod left before GO";
    EXPECT_LT(player->raceClock.Elapsed(), 20u) << "the race's clock at GO";

    for (int i = 0; !zil->raceStopped && i < kRaceTicks; ++i) {
        raceclock::NextFrame(kLapFrameNs - raceclock::kFrameNs);
        demorace::Tick();
    }
    dinputtest::PushKey(DIK_UP, false);
    ASSERT_TRUE(zil->raceStopped) << "zil never finished its lap";
    const RwVector3 end = HullAt(player);
    EXPECT_GT(std::hypot(end.x - grid.x, end.y - grid.y, end.z - grid.z), 30.0f) << "Up held, the player's pod raced";
    const uint32_t lap = zil->raceClock.Elapsed();
    EXPECT_GE(lap, 14'000u);
    EXPECT_LE(lap, 15'100u);
}

}  // namespace

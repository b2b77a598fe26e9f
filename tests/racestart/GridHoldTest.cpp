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

// One lap of DEMO1 from a fresh race with Up held, the game stalled for
// `stallMs` half a second into the countdown (one frame that long, as a
// stopped process or a swapped-out machine gives): zil's race time at its
// finish, in ms. With a stall, the frame that ends it is GO's: the player's
// pod is still where the grid put it, and its clocks have only just started.
uint32_t ZilsLap(int64_t stallMs)
{
    // The race that runs ends, and the Arcade mode lines the pods up afresh.
    EXPECT_EQ(demorace::Lua("LooseRace()"), "");
    for (int i = 0; gTrack && i < kRaceTicks; ++i) demorace::Tick();
    if (!demorace::EnsureRace(kRaceTicks)) {
        ADD_FAILURE() << "no race on the demo set";
        return 0;
    }
    EXPECT_EQ(demorace::Lua("SetNbLap(1) RaceLaps = 1"), "");
    TEntityPod* player = AsPod(gTEntityManager->GetEntity("Player1"));
    TEntityPod* zil = AsPod(gTEntityManager->GetEntity("zil"));
    if (!player || !zil) {
        ADD_FAILURE() << "the race has no Player1 or no zil";
        return 0;
    }
    dinputtest::PushKey(DIK_UP, true);
    const RwVector3 grid = HullAt(player);
    int ticks = 0;
    while (gTGameMode->clock.Elapsed() < 500 && ticks++ < kRaceTicks) demorace::Tick();
    if (stallMs) {
        EXPECT_TRUE(GameModeIsCountdownActive(gTGameMode)) << "the stall begins in the countdown";
        raceclock::NextFrame(stallMs * 1'000'000);
        demorace::Tick();
        EXPECT_FALSE(GameModeIsCountdownActive(gTGameMode)) << "GO came in the stalled frame";
        const RwVector3 at = HullAt(player);
        EXPECT_LT(std::hypot(at.x - grid.x, at.y - grid.y, at.z - grid.z), 0.02f) << "the player's pod left before GO";
        EXPECT_LT(player->raceClock.Elapsed(), 20u) << "the race's clock at GO";
    }
    for (ticks = 0; !zil->raceStopped && ticks < kRaceTicks; ++ticks) demorace::Tick();
    dinputtest::PushKey(DIK_UP, false);
    EXPECT_TRUE(zil->raceStopped) << "zil never finished its lap";
    const RwVector3 end = HullAt(player);
    EXPECT_GT(std::hypot(end.x - grid.x, end.y - grid.y, end.z - grid.z), 10.0f) << "Up held, the player's pod raced";
    return zil->raceClock.Elapsed();
}

TEST_F(RaceStart, AStallInTheCountdownGivesThePodsNoTravelTheirRaceTimeDoesNotHold)
{
    const uint32_t plain = ZilsLap(0);
    const uint32_t stalled = ZilsLap(5000);
    std::printf("zil's lap: %u ms, %u ms after a 5 s stall in the countdown\n", plain, stalled);
    EXPECT_NEAR(double(stalled), double(plain), 400.0);
}

}  // namespace

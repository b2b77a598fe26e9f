// The start of a race on the demo set, run by the program's libraries in this
// process: the pods wait where the grid put them until "go".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DemoRace.h"
#include "RaceClock.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Race.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/mode/TGameMode.h"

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

}  // namespace

// Pod statistics: speed, the kill series with its bonus point, spins in the
// air, the end-of-race percentages and score, and the pod's clocks.
#include <chrono>
#include <thread>

#include "PodFixture.h"
#include "physics/calls/GameCore.h"

namespace {

class PodStats : public PodTest {
protected:
    void SetUp() override
    {
        PodTest::SetUp();
        ASSERT_NE(Track(), nullptr);
        gTInterfaceGame = InterfaceGameCreate();
    }
    void TearDown() override
    {
        InterfaceGameDestroy(gTInterfaceGame);
        gTInterfaceGame = nullptr;
        PodTest::TearDown();
    }
    // The pod turned by `degrees` about its up axis.
    static void Turn(TEntityPod* pod, float degrees)
    {
        const RwVector3 up = {0, 1, 0};
        RwFrameRotate(RpClumpGetFrame(pod->clump), &up, degrees, rwCOMBINEREPLACE);
    }
};

TEST_F(PodStats, SpeedIsAveragedOverTheFramesAndTheMaximumKept)
{
    TEntityPod* pod = Pod();
    doubles::Body* body = doubles::BodyOf(pod->phys);
    for (float speed : {100.0f, 300.0f, 200.0f}) {
        body->speedKmh = speed;
        pod->UpdateStatPerFrame();
    }
    EXPECT_EQ(pod->stat.maxSpeed, 300);
    EXPECT_EQ(pod->stat.averageSpeed, 200);
    EXPECT_EQ(pod->stat.totalFrame, 3);
}

TEST_F(PodStats, TwoKillsWithinTheWindowGiveOneKillPointAndEndTheSeries)
{
    gTrack->killBonusCount = 2;
    gTrack->killBonusWindow = 20;
    TEntityPod* pod = Pod();
    pod->notify(kEventKill, 0, 0);
    pod->stat.killClock.start -= 10000;
    pod->UpdateStatPerFrame();
    EXPECT_EQ(pod->stat.killPoints, 0);
    pod->notify(kEventKill, 0, 0);
    pod->UpdateStatPerFrame();
    EXPECT_EQ(pod->stat.killPoints, 1);
    EXPECT_EQ(pod->stat.killSeriesStart, -1);
    ASSERT_EQ(doubles::bonusPointsShown.size(), 1u) << "the interface's pod shows its point";
    EXPECT_EQ(doubles::bonusPointsShown[0], (std::pair<int, int>{kBonusPointKill, 1}));
    // The next kill starts a new series, which its window closes.
    pod->notify(kEventKill, 0, 0);
    EXPECT_EQ(pod->stat.killSeriesStart, 2);
    pod->stat.killClock.start -= 21000;
    pod->UpdateStatPerFrame();
    EXPECT_EQ(pod->stat.killSeriesStart, -1);
    pod->notify(kEventKill, 0, 0);
    pod->UpdateStatPerFrame();
    EXPECT_EQ(pod->stat.killPoints, 1);
}

TEST_F(PodStats, ThreeQuartersOfATurnInTheAirCountASpinAndHalfATurnDoesNot)
{
    gTrack->loopingSpinRatio = 0.5f;
    struct Case {
        std::vector<float> degrees;
        int spins;
    };
    const Case cases[] = {
        {{0, 60, 120, 190, 270}, 1},
        {{0, -60, -120, -190, -270}, 1},
        {{0, 60, 120, 170}, 0},
    };
    for (const Case& c : cases) {
        TEntityPod* pod = Pod();
        Fill(pod);
        doubles::Body* body = doubles::BodyOf(pod->phys);
        body->airborne = 1;
        for (float degrees : c.degrees) {
            Turn(pod, degrees);
            pod->UpdateStatPerFrame();
        }
        body->airborne = 0;
        pod->UpdateStatPerFrame();
        EXPECT_EQ(pod->stat.spinPoints, c.spins) << c.degrees.back();
        EXPECT_EQ(pod->stat.takeOffLife, c.spins ? -1.0f : 100.0f);
    }

    // A spin that cost more life than the track allows scores nothing.
    TEntityPod* pod = Pod();
    Fill(pod);
    doubles::Body* body = doubles::BodyOf(pod->phys);
    body->airborne = 1;
    for (float degrees : {0.0f, 60.0f, 120.0f, 190.0f, 270.0f}) {
        Turn(pod, degrees);
        pod->UpdateStatPerFrame();
        pod->podLife -= 20;
    }
    body->airborne = 0;
    pod->UpdateStatPerFrame();
    EXPECT_EQ(pod->stat.spinPoints, 0);
}

// A pod stopped by its lap count has finished: through a pause of the race
// and until StopRace reads it, its race time stays its finish time.
TEST_F(PodStats, APodThatHasRunItsLapsKeepsItsFinishTimeAsItsRaceTime)
{
    TEntityPod* pod = Pod();
    pod->rank = 1;
    pod->RestartTimers();
    PodSetRaceStopped(pod, 1);
    const uint32_t finish = pod->raceClock.Elapsed();
    pod->PauseTimers();
    pod->ResumeTimers();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pod->PauseTimers();
    pod->UpdateStatAtEnd();
    EXPECT_EQ(pod->stat.raceTime, finish < 1 ? 1 : finish);
}

TEST_F(PodStats, TheEndOfTheRaceTurnsTimesIntoPercentagesAndScores)
{
    TEntityPod* pod = Pod();
    Fill(pod);
    pod->podLife = 50;
    pod->rank = 2;
    pod->stat.rankTime[0] = 1000;
    pod->stat.rankTime[1] = 1000;
    pod->stat.rankTime[2] = 1000;
    pod->stat.moduleTime[1] = 1000;
    pod->stat.moduleTime[2] = 1000;
    Stopped(pod->raceClock, 3000);
    Stopped(pod->rankClock, 0);
    Stopped(pod->moduleClock, 1000);
    Stopped(pod->lifeClock, 2500);
    EXPECT_EQ(pod->UpdateStatAtEnd(), 1);
    EXPECT_EQ(pod->stat.raceTime, 3000u);
    EXPECT_EQ(pod->stat.rankTime[0], 34u) << "the first of equal ones takes the remainder";
    EXPECT_EQ(pod->stat.rankTime[1], 33u);
    EXPECT_EQ(pod->stat.rankTime[2], 33u);
    // Attack, speed and defence at 33 % each: attack is not strictly the
    // largest and speed not larger than defence, so defence takes the 1.
    EXPECT_EQ(pod->stat.moduleTime[0], 33u);
    EXPECT_EQ(pod->stat.moduleTime[1], 33u);
    EXPECT_EQ(pod->stat.moduleTime[2], 34u);
    // No time limit: the time scores 100, the life 50.
    EXPECT_EQ(pod->stat.score, 75);
    EXPECT_EQ(pod->stat.longestLife, 2500u);

    TEntityPod* other = Pod("Other", 2);
    other->rank = 9;
    Stopped(other->raceClock, 0);
    other->UpdateStatAtEnd();
    EXPECT_EQ(other->stat.raceTime, 1u);
    EXPECT_TRUE(doubles::Traced("ERROR in TEntityPod::UpdateStatAtEnd(): The rank '9' is out of range [1, 8] !"));
}

TEST_F(PodStats, PausedClocksResumeWhereTheyStopped)
{
    TEntityPod* pod = Pod();
    EXPECT_TRUE(pod->lapClock.paused) << "a new pod waits for the start";
    // Five seconds on top of what has run since it started (read after it).
    const auto began = uint32_t(GetTimeMs());
    pod->RestartTimers();
    pod->raceClock.start -= 5000;
    pod->PauseTimers();
    const uint32_t paused = pod->raceClock.Elapsed();
    EXPECT_GE(paused, 5000u);
    EXPECT_LE(paused, 5000u + (uint32_t(GetTimeMs()) - began));
    pod->ResumeTimers();
    EXPECT_FALSE(pod->raceClock.paused);
    const uint32_t resumed = pod->raceClock.Elapsed();
    EXPECT_GE(resumed, paused);
    EXPECT_LE(resumed, 5000u + (uint32_t(GetTimeMs()) - began));
    pod->ResetStats();
    EXPECT_EQ(pod->stat.bestLap, kNoLapTime);
    EXPECT_EQ(pod->stat.trackType, -2);
    EXPECT_EQ(pod->stat.defenceHitCounter, -1);
}

}  // namespace

// The pod's commands and the readers of the players' controls, on a pod at
// rest whose speeds and clock the tests set.
#include <gtest/gtest.h>

#include "PodFixture.h"

namespace {

using namespace phytest;

class CommandTest : public PodFixture {
protected:
    void SetUp() override
    {
        PodFixture::SetUp();
        WritePodFiles();
        player_.name = "P1";
        player_.flags = kEntityFlagPlayer1;
        pod_ = PodAt(player_, {0, 10, 0});
    }
    float V(int value) { return pod_->values[value]->GetValue(); }

    TEntity player_;
    TPhyPod* pod_ = nullptr;
};

TEST_F(CommandTest, OnlyCommandsZeroToSevenAreKnown)
{
    for (uint32_t c : {8u, 9u, uint32_t(-1)}) EXPECT_EQ(pod_->Command(c, 255, 1), 0u) << c;
    for (int v = 0; v < kPodValueCount; ++v) EXPECT_EQ(V(v), 0) << v;
    for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(pod_->Command(c, 0, 1), 1u) << c;
}

TEST_F(CommandTest, AccelerationUsesTheSumOfTermsOnlyAtFullIntensity)
{
    // C S² i with S = VitesseMax 100, C = coefAccel 0.5.
    pod_->Command(kPodAccelerate, 255, 0);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 5000);
    EXPECT_EQ(pod_->propulsion->sumMode, 1u);
    EXPECT_EQ(pod_->grip->reboostRequested, 1u);
    pod_->Command(kPodAccelerate, 254, 0);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 5000 * 254 / 255.0f);
    EXPECT_EQ(pod_->propulsion->sumMode, 0u);
    pod_->Command(kPodAccelerate, 0, 0);
    EXPECT_EQ(V(kValAccelerate), 0);
    EXPECT_EQ(pod_->grip->reboostRequested, 0u);
    // Forced top speed: full thrust whatever the intensity.
    pod_->topSpeedCount = 1;
    pod_->Command(kPodAccelerate, 0, 0);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 5000);
    // The rear engines add up the thrust, the turn and the brake of their side.
    pod_->Command(kPodStrafeLeft, 255, 1);
    EXPECT_FLOAT_EQ(V(kValReactLeft), 5000 - V(kValStrafeLeftTurn));
    EXPECT_FLOAT_EQ(V(kValReactRight), 5000);
}

TEST_F(CommandTest, AStrafeRampsFromFacteurMaxToFullOverTempsMax)
{
    // StrafeTourneCoef 2000, FacteurMax 0.2, TempsMax 500 ms.
    struct Step {
        float clock;
        int16_t intensity;
        float turn;
    } steps[] = {
        {1.0f, 255, 2000 * 0.2f}, {1.25f, 255, 2000 * 0.6f}, {1.5f, 255, 2000}, {1.9f, 255, 2000}, {2.0f, 0, 0},
        {2.1f, 255, 2000 * 0.2f},  // pressed again: the ramp restarts
    };
    for (const Step& s : steps) {
        pod_->clock = s.clock;
        pod_->Command(kPodStrafeLeft, s.intensity, 1);
        EXPECT_NEAR(V(kValStrafeLeftTurn), s.turn, 1) << s.clock;
    }
    EXPECT_FLOAT_EQ(V(kValStrafeLeftDown), 500 * 0.5f);
    EXPECT_FLOAT_EQ(V(kValStrafeLeftDown2), 500 * 0.5f);
    // The turn shrinks with the speed unless the caller gives the scale.
    pod_->localSpeedKmh[1] = -100;
    pod_->clock = 3;
    pod_->Command(kPodStrafeRight, 255, 0);
    pod_->clock = 4;
    pod_->Command(kPodStrafeRight, 255, 0);
    EXPECT_NEAR(V(kValStrafeRightTurn), 2000 / (1 + 7.71605f * 0.1f), 0.5f);

    // No turning: only the damage pull acts, and not in a jump.
    pod_->noTurnCount = 1;
    pod_->damageTurnLeft = 0.3f;
    pod_->damageRollLeft = 0.2f;
    pod_->Command(kPodStrafeLeft, 255, 1);
    EXPECT_FLOAT_EQ(V(kValStrafeLeftTurn), 0.3f * 2000);
    EXPECT_FLOAT_EQ(V(kValStrafeLeftDown), 0.2f * 500 * 0.5f);
    pod_->jumpState = kPodInJump;
    pod_->Command(kPodStrafeLeft, 255, 1);
    EXPECT_EQ(V(kValStrafeLeftTurn), 0);
}

TEST_F(CommandTest, ASideBrakeReleasedAtSpeedCountersAndAtLowSpeedDropsAtOnce)
{
    // AerofreinCoteCoef 3000, AerofreinCoteFacteur 0.5, AerofreinCoteTemps 200 ms,
    // StopTurnMaxSpeed 40, StopTurnMaxCoef 0.25.
    pod_->speedKmh = 60;
    struct Step {
        float clock;
        int16_t intensity;
        float brake;  // of AerofreinCoteCoef
    } fast[] = {
        // Released at 1.0625 s: 1 - 1.5 t / 200 for t ms after, then nothing.
        {1.0f, 255, 1},  {1.0625f, 0, 1}, {1.1875f, 0, 1 - 1.5f * 125 / 200}, {1.25f, 0, 1 - 1.5f * 187 / 200},
        {1.3125f, 0, 0}, {1.5f, 0, 0},
    };
    for (const Step& s : fast) {
        pod_->clock = s.clock;
        pod_->Command(kPodBrakeLeft, s.intensity, 1);
        EXPECT_NEAR(V(kValBrakeLeft), 3000 * s.brake, 2) << s.clock;
    }
    EXPECT_EQ(pod_->brakePeakLeft, 0);

    pod_->speedKmh = 20;
    pod_->clock = 2;
    pod_->Command(kPodBrakeRight, 255, 1);
    EXPECT_FLOAT_EQ(V(kValBrakeRight), 3000 * (0.75f * 20 / 40 + 0.25f));
    pod_->clock = 2.05f;
    pod_->Command(kPodBrakeRight, 0, 1);
    EXPECT_EQ(V(kValBrakeRight), 0);

    // Both brakes with their tuning terms.
    pod_->moduleBrake = 100;
    pod_->Command(kPodBrakeBoth, 51, 1);
    EXPECT_FLOAT_EQ(V(kValBrakeLeft), 4100 * 0.2f);
    EXPECT_FLOAT_EQ(V(kValBrakeRight), 4100 * 0.2f);
}

TEST_F(CommandTest, PitchCommandsActOnAChangeAndTurnTheCoefficients)
{
    pod_->Command(kPodPitchHigh, 255, 1);
    EXPECT_FLOAT_EQ(V(kValUpHead), 1000);
    EXPECT_FLOAT_EQ(V(kValReactFront), -1000);
    EXPECT_FLOAT_EQ(V(kValReactRear), 1000);
    EXPECT_EQ(pod_->propulsion->baseCoefficient, 0.4f);
    EXPECT_EQ(pod_->propulsion->fixedCoefficient, 0.6f);
    // The same intensity again changes nothing.
    pod_->propulsion->baseCoefficient = 9;
    EXPECT_EQ(pod_->Command(kPodPitchHigh, 255, 1), 1u);
    EXPECT_EQ(pod_->propulsion->baseCoefficient, 9);
    pod_->Command(kPodPitchLow, 255, 1);
    EXPECT_FLOAT_EQ(V(kValReactFront), 800 - 1000);
    EXPECT_EQ(pod_->propulsion->baseCoefficient, 0.3f);
    EXPECT_EQ(pod_->propulsion->fixedCoefficient, 0.7f);
}

TEST_F(CommandTest, ThePlayersControlsGoThroughTheCommandTable)
{
    seams::controls[6] = 255;  // accelerate
    seams::controls[2] = 128;  // strafe left
    seams::controls[4] = 64;   // left side brake
    EXPECT_EQ(pod_->ApplyPlayerControls(), 1u);
    EXPECT_GT(V(kValStrafeLeftTurn), 0);
    EXPECT_GT(V(kValBrakeLeft), 0);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 5000);
    // No pitch: the ground coefficients come back.
    EXPECT_EQ(pod_->propulsion->baseCoefficient, 0.5f);

    // In a jump the strafe and side-brake controls are exchanged.
    pod_->commandTable = pod_->jumpCommands;
    pod_->clock = 5;
    seams::controls[2] = 0;
    seams::controls[5] = 255;  // right side brake: strafes right in a jump
    pod_->ApplyPlayerControls();
    EXPECT_GT(V(kValStrafeRightTurn), 0);
    EXPECT_EQ(V(kValBrakeRight), 0);
    pod_->commandTable = pod_->normalCommands;

    // The air-brake lock reads the side brakes as 0.
    pod_->airBrakeLock = 1;
    pod_->ApplyPlayerControls();
    EXPECT_EQ(pod_->brakePeakRight, 0);
    pod_->airBrakeLock = 0;

    // Both brakes held below VitesseDeBloquageDAccel cut the throttle.
    seams::controls[28] = 255;
    pod_->speedKmh = 5;
    pod_->ApplyPlayerControls();
    EXPECT_EQ(V(kValAccelerate), 0);
    pod_->speedKmh = 50;
    pod_->ApplyPlayerControls();
    EXPECT_FLOAT_EQ(V(kValAccelerate), 5000);
    seams::controls[28] = 0;

    // Driving the wrong way cuts it while the race interface forbids it.
    player_.wrongWay = 1;
    seams::raceInterface = true;
    pod_->ApplyPlayerControls();
    EXPECT_EQ(V(kValAccelerate), 0);
    seams::wrongWayAllowed = 1;
    pod_->ApplyPlayerControls();
    EXPECT_FLOAT_EQ(V(kValAccelerate), 5000);

    // The second player's controls.
    seams::controls[45] = 51;
    EXPECT_EQ(pod_->ApplySecondPlayerControls(), 1u);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 1000);

    // Without the controls object nothing is read or changed.
    seams::controlsExist = false;
    seams::controls[45] = 255;
    EXPECT_EQ(pod_->ApplySecondPlayerControls(), 0u);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 1000);
}

TEST_F(CommandTest, TheBrakeReactionRevertsTheThrustWhenThePodRollsBack)
{
    pod_->Command(kPodAccelerate, 51, 1);  // 1000
    pod_->Command(kPodBrakeBoth, 255, 1);  // 4000 each side
    ASSERT_LT(V(kValReactLeft), 0);
    pod_->localSpeedKmh[1] = -1;  // still going forward
    pod_->UpdateBrakeReaction();
    EXPECT_FLOAT_EQ(V(kValAccelerate), 1000);
    pod_->localSpeedKmh[1] = 1;
    EXPECT_EQ(pod_->UpdateBrakeReaction(), 1u);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 3000);
    EXPECT_EQ(V(kValBrakeLeft), 0);
    EXPECT_EQ(V(kValBrakeRight), 0);
}

}  // namespace

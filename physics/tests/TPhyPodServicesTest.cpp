// The pod's tuning operations, network control, vibrations and the services
// the pilot, the collision listener and the missiles ask of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PodFixture.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/objects/TPhyTrackProbe.h"

namespace {

using namespace phytest;

constexpr float kStep = 1.0f / 60;

class ServiceTest : public PodFixture {
protected:
    void SetUp() override
    {
        PodFixture::SetUp();
        WritePodFiles();
        racer_.name = "POD1";
        racer_.flags = kEntityFlagPlayer2;
        pod_ = PodAt(racer_, {0, 10, 0});
    }
    float V(int value) { return pod_->values[value]->GetValue(); }
    physkit::Vec3 HullVelocity() { return pod_->hull->GetCore()->GetLinearVelocity(); }

    TEntity racer_;
    TPhyPod* pod_ = nullptr;
};

TEST_F(ServiceTest, TuningTermsClampAgainstTheirBaseAndDefinitiveChangesWaitForTheNextSwitch)
{
    pod_->AddModuleSpeed(-2, 1);
    EXPECT_EQ(pod_->moduleSpeed, -100);
    pod_->AddBonusSpeed(10, 0);
    pod_->Command(kPodAccelerate, 255, 0);
    EXPECT_FLOAT_EQ(V(kValAccelerate), 0.5f * 10 * 10);  // S = bonus + temporary

    pod_->grip->gripSpeed = 60;
    pod_->AddBonusGrip(0.5f, 1);
    EXPECT_EQ(pod_->grip->bonusGripSpeed, 30);
    pod_->AddModuleAcceleration(0.5f, 1);
    EXPECT_EQ(pod_->propulsion->moduleTerm, 0.25f);
    pod_->AddTemporaryAcceleration(-3, 0);
    EXPECT_EQ(pod_->propulsion->temporaryTerm, -0.5f);
    pod_->AddModuleSideBrake(0.1f, 1);
    EXPECT_FLOAT_EQ(pod_->moduleSideBrake, 300);

    pod_->AddDefinitiveSpeed(10, 0);
    EXPECT_EQ(pod_->sets[0].drive.VitesseMax, 110);
    EXPECT_EQ(pod_->sets[2].drive.VitesseMax, 130);
    EXPECT_EQ(pod_->drive.VitesseMax, 100);
    pod_->SetTrackTypeDynamics(-1);
    EXPECT_EQ(pod_->drive.VitesseMax, 110);
    pod_->AddDefinitiveGrip(5, 0);
    EXPECT_EQ(pod_->grip->gripSpeed, 25);
    EXPECT_EQ(pod_->sets[6].VitesseDeDerapage, 25);

    pod_->RestoreModuleDynamic();
    EXPECT_EQ(pod_->moduleSpeed, 0);
    EXPECT_EQ(pod_->propulsion->moduleTerm, 0);
    EXPECT_EQ(pod_->moduleSideBrake, 0);
    EXPECT_EQ(pod_->bonusSpeed, 10);

    // Two top-speed bonuses need two restores; the counters stop at 0.
    pod_->topSpeedCount = 2;
    pod_->noTurnCount = 1;
    pod_->RestoreBonusDynamic();
    EXPECT_EQ(pod_->topSpeedCount, 1u);
    EXPECT_EQ(pod_->noTurnCount, 0u);
    EXPECT_EQ(pod_->bonusSpeed, 0);
    EXPECT_EQ(pod_->grip->bonusGripSpeed, 0);
    pod_->RestoreBonusDynamic();
    pod_->RestoreBonusDynamic();
    EXPECT_EQ(pod_->topSpeedCount, 0u);
    EXPECT_EQ(pod_->noTurnCount, 0u);

    // Inverted commands exchange left and right in both tables.
    pod_->SetInvertedCommands(1);
    EXPECT_EQ(std::vector<uint32_t>(pod_->normalCommands, pod_->normalCommands + 8),
              (std::vector<uint32_t>{0, 2, 1, 4, 3, 5, 6, 7}));
    EXPECT_EQ(std::vector<uint32_t>(pod_->jumpCommands, pod_->jumpCommands + 8),
              (std::vector<uint32_t>{0, 4, 3, 2, 1, 5, 6, 7}));
    pod_->SetInvertedCommands(0);
    EXPECT_EQ(std::vector<uint32_t>(pod_->jumpCommands, pod_->jumpCommands + 8),
              (std::vector<uint32_t>{0, 3, 4, 1, 2, 5, 6, 7}));

    // The damage pull: LifeDamageTurn x speed x amount / VitesseMax.
    pod_->speedKmh = 55;
    pod_->SetDamageTurn(1, 0.4f);
    EXPECT_EQ(pod_->damageRollRight, 0.4f);
    EXPECT_FLOAT_EQ(pod_->damageTurnRight, 0.5f * 55 * 0.4f / 110);
    pod_->SetDamageTurn(3, 0.9f);
    EXPECT_EQ(pod_->damageRollLeft, 0);
    EXPECT_EQ(pod_->damageTurnLeft, 0);
    // A track-type file without VitesseMax leaves the live value at 0: no
    // pull rather than 0/0 (which steered a healthy pod in full reverse).
    pod_->drive.VitesseMax = 0;
    for (float speed : {55.0f, 0.0f}) {
        pod_->speedKmh = speed;
        pod_->SetDamageTurn(2, 0.7f);
        EXPECT_EQ(pod_->damageRollLeft, 0.7f);
        EXPECT_EQ(pod_->damageTurnLeft, 0) << speed;
    }
}

TEST_F(ServiceTest, AHitForceFieldRunsAloneForItsDuration)
{
    seams::frameTime = 0.1f;
    EXPECT_EQ(pod_->CreateHitForceField("hit", 50, 0, 0, 1, 0, 0, 250), 1u);
    EXPECT_NE(pod_->FindController("hit"), nullptr);
    EXPECT_EQ(pod_->CreateHitForceField("other", 50, 0, 0, 1, 0, 0, 250), 0u);
    EXPECT_EQ(pod_->FindController("other"), nullptr);
    for (int i = 0; i < 3; ++i) pod_->Update();
    EXPECT_EQ(pod_->hitFieldDuration, 0);
    EXPECT_EQ(pod_->FindController("hit"), nullptr);
    // A name a controller holds is refused too.
    pod_->AddForceField("wind", 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(pod_->CreateHitForceField("wind", 50, 0, 0, 1, 0, 0, 250), 0u);
    EXPECT_EQ(pod_->hitFieldDuration, 0);
}

TEST_F(ServiceTest, NetworkControlFollowsSoundStatesOnlyAndTakesNoControls)
{
    TPhyNetState good{{0, 12, 5}, {0, 0, 2}, {0, 0, 0, 1}, 0};
    EXPECT_EQ(pod_->ApplyNetworkState(&good), 0u);  // no network control yet
    EXPECT_EQ(pod_->StartNetworkControl(0), 1u);
    ASSERT_NE(pod_->netPose, nullptr);
    EXPECT_EQ(pod_->netPose->enabled, 1u);
    EXPECT_EQ(pod_->propulsion->enabled, 0u);
    EXPECT_EQ(pod_->flotation[2]->enabled, 0u);
    EXPECT_EQ(static_cast<TPhyPartInfo*>(pod_->hull->GetClientData())->kind, 8u);
    EXPECT_EQ(pod_->material->GetElasticity(), 0.6f);
    EXPECT_EQ(pod_->MainCore()->GetTranslationDamping(), 1.0f);

    // A second start keeps what the first set.
    pod_->SetFriction(0.3f);
    EXPECT_EQ(pod_->StartNetworkControl(0), 1u);
    EXPECT_EQ(pod_->material->GetFriction(), 0.3f);

    const float nan = std::nanf(""), inf = INFINITY;
    TPhyNetState bad[] = {
        {{nan, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}, 0},  {{0, 0, 0}, {0, inf, 0}, {0, 0, 0, 1}, 0},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, nan, 1}, 0},  {{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}, 0},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}, -inf},
    };
    for (const TPhyNetState& s : bad) EXPECT_EQ(pod_->ApplyNetworkState(&s), 0u);
    EXPECT_EQ(pod_->ApplyNetworkState(nullptr), 0u);
    ASSERT_EQ(pod_->ApplyNetworkState(&good), 1u);
    EXPECT_EQ(std::memcmp(&pod_->netState, &good, sizeof good), 0);

    // While the network drives it the pod takes no controls.
    seams::controls[45] = 255;
    EXPECT_EQ(pod_->Update(), 0u);
    EXPECT_EQ(V(kValAccelerate), 0);
    Run(1);
    EXPECT_NEAR(Position(pod_).y, 12, 0.5f);
    EXPECT_GT(Position(pod_).z, 5);

    // A crash in a network game puts it back at the last state.
    seams::network = 1;
    pod_->SignalCrash(nullptr);
    EXPECT_TRUE(racer_.notes.empty());
    EXPECT_EQ(Hull(pod_, 2), 5);

    EXPECT_EQ(pod_->StopNetworkControl(), 1u);
    EXPECT_EQ(pod_->netPose->enabled, 0u);
    EXPECT_EQ(pod_->grip->enabled, 1u);
    EXPECT_EQ(pod_->ApplyNetworkState(&good), 0u);
}

// The copy of a pod that died stands where its last state has carried it
// (else it runs on along that state's velocity), until the next state.
TEST_F(ServiceTest, AHeldNetworkPoseStandsUntilTheNextState)
{
    EXPECT_EQ(pod_->HoldNetworkPose(), 0u);  // no network control yet
    ASSERT_EQ(pod_->StartNetworkControl(0), 1u);
    TPhyNetState moving{{0, 12, 5}, {0, 0, 20}, {0, 0, 0, 1}, gTPhyManager->GetTime()};
    ASSERT_EQ(pod_->ApplyNetworkState(&moving), 1u);
    Run(0.5f);
    EXPECT_GT(Position(pod_).z, 10);
    ASSERT_EQ(pod_->HoldNetworkPose(), 1u);
    const float held = Position(pod_).z;
    Run(1);
    EXPECT_NEAR(Position(pod_).z, held, 1.5f);
    EXPECT_NEAR(Position(pod_).y, 12, 0.5f);

    moving.position[2] = held;
    moving.time = gTPhyManager->GetTime();
    ASSERT_EQ(pod_->ApplyNetworkState(&moving), 1u);
    Run(0.5f);
    EXPECT_GT(Position(pod_).z, held + 5);
}

TEST_F(ServiceTest, VibrationsWobbleTheValuesForTheirDuration)
{
    pod_->clock = 1;
    pod_->Vibrate(10, 1, 0, 0, 300, 0);
    pod_->clock = 1.25f;
    pod_->UpdateVibration();
    for (int v = 0; v < kPodValueCount; ++v) EXPECT_EQ(V(v), 0);
    EXPECT_EQ(pod_->vibActive, 1u);
    pod_->clock = 1.5f;
    pod_->UpdateVibration();
    EXPECT_EQ(pod_->vibActive, 0u);

    // Pitch: 250 ms at 1 Hz is a quarter turn of phase.
    pod_->clock = 2;
    pod_->Vibrate(10, 1, 0, 0, 300, 1);
    pod_->clock = 2.25f;
    pod_->UpdateVibration();
    EXPECT_NEAR(V(kValUpHead), 10, 1e-3f);
    EXPECT_NEAR(V(kValDownBack), -10, 1e-3f);
    pod_->UpdateVibration();
    EXPECT_NEAR(V(kValUpBack), 20, 1e-3f);  // added to what the values hold

    // The damage vibration rolls with set 0's values (5 at 2 Hz for 500 ms).
    pod_->clock = 3;
    pod_->StartDamageVibration();
    EXPECT_EQ(pod_->vibMode, 2);
    pod_->clock = 3.125f;
    pod_->UpdateVibration();
    EXPECT_NEAR(V(kValStrafeLeftDown), 5, 1e-3f);
    EXPECT_NEAR(V(kValStrafeRightDown2), -5, 1e-3f);
}

TEST_F(ServiceTest, ImpactsSlowThePodByTheirAngleAndPointsLieOnASide)
{
    // The pod faces +z: a blow along its heading damps by c + k, one across it by c.
    struct Case {
        physkit::Vec3 normal;
        float h;
    } cases[] = {{{0, 0, 2}, 90}, {{1, 0, 0}, 0}, {{0, 0, -1}, 0}, {{1, 0, 1}, 45}};
    for (const Case& c : cases) {
        pod_->hull->GetCore()->SetLinearVelocity({0, 0, 10});
        const float h = pod_->ImpactSlowdown(c.normal.x, c.normal.y, c.normal.z, 0, 0.1f, 0.5f);
        EXPECT_NEAR(h, c.h, 0.1f);
        EXPECT_NEAR(HullVelocity().z, 10 * (1 - (0.1f + c.h / 90 * 0.5f)), 0.01f);
    }

    struct Side {
        float x, y, z;
        uint8_t side;
    } sides[] = {{1, 10, 0, 2}, {-1, 10, 3, 1}, {0, 12, 5, 0}};
    for (const Side& s : sides) {
        const float p[3] = {s.x, s.y, s.z};
        EXPECT_EQ(pod_->GetSideOfPoint(p), s.side) << s.x;
    }
}

TEST_F(ServiceTest, ARepulsionPushesAcrossGravityAndLetsThePodSlide)
{
    float up[3] = {0, 5, 0};
    EXPECT_EQ(pod_->Repulse(up, 8, 300), 1u);
    EXPECT_EQ(up[1], 0);
    float offset[3] = {3, 7, 4};
    pod_->Repulse(offset, 10, 300);
    EXPECT_FLOAT_EQ(offset[0], 6);
    EXPECT_FLOAT_EQ(offset[2], 8);
    EXPECT_EQ(offset[1], 0);
    EXPECT_EQ(pod_->grip->startDelay, 300);
    Run(kStep);
    // The hull shares the push with the main body through their joint.
    EXPECT_GT(HullVelocity().x, 2.5f);
    EXPECT_NEAR(HullVelocity().z / HullVelocity().x, 8.0f / 6, 0.01f);

    // A blast near pods pushes the others, not its own.
    TEntity other;
    other.name = "POD2";
    other.flags = kEntityFlagPlayer2;
    TPhyPod* near = PodAt(other, {4, 10, 0});
    EXPECT_EQ(near->RepulseNearbyPods(3, 10, 0), 0u);
    const float before = HullVelocity().x;
    EXPECT_EQ(near->RepulseNearbyPods(5, 10, 0), 1u);
    Run(kStep);
    EXPECT_LT(HullVelocity().x - before, -4);
    EXPECT_EQ(near->hull->GetCore()->GetLinearVelocity().x, 0);
}

TEST_F(ServiceTest, TheWallProbeFindsAWallAndItsAngleToTheHeading)
{
    // A wall ahead on the left whose face looks back at the pod along N.
    const physkit::Vec3 n = physkit::Normalized(physkit::Vec3{-1, 0, -0.5f});
    col::Part wall = Part("wall", 0, 0, {col::Box({}, {0.1f, 5, 3})}, {4, 10, 6});
    wall.right = n;
    wall.up = {0, 1, 0};
    wall.at = physkit::Cross(n, {0, 1, 0});
    MakeTrack({wall, Part("road", 1, kFlatRoad, {col::Box({0, -1, 0}, {1, 1, 1})})});
    float distance = -1, angle = -1;
    EXPECT_EQ(pod_->ProbeTrackWalls(20, 30, &distance, &angle), 2);
    // Ray 1 leaves at 30 degrees to the left of the heading.
    const physkit::Vec3 dir{0.5f, 0, std::sqrt(0.75f)};
    const physkit::Vec3 face = physkit::Vec3{4, 10, 6} + n * 0.1f - physkit::Vec3{0, 10, 0};
    EXPECT_NEAR(distance, physkit::Dot(n, face) / physkit::Dot(n, dir), 0.01f);
    EXPECT_NEAR(angle, std::acos(-n.x) * 57.29578f, 0.05f);

    // Nothing in reach: no wall, no angle.
    EXPECT_EQ(pod_->ProbeTrackWalls(3, 30, &distance, &angle), 0);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(distance, 0);
}

// Only local pods collide with a pod the network drives, so nothing but its
// pose stops it. When its owner's states stop coming, it runs on along the
// last state's velocity for half a second, never through a wall but along
// one it meets at a slant; and a copy
// that has got behind a wall is put back at its owner's last state.
TEST_F(ServiceTest, ACopyWhoseOwnerGoesSilentStaysOnTheRoad)
{
    MakeTrack({Part("road", 1, kFlatRoad, {col::Box({0, -1, 0}, {50, 1, 200})}),
               Part("wall", 0, 7, {col::Box({0, 10, 20}, {50, 10, 0.5f})})});
    ASSERT_EQ(pod_->StartNetworkControl(0), 1u);
    auto moveTo = [&](Vec3 at) {
        RwMatrix m;
        LevelPose(&m, at);
        pod_->SetMatrix(&m);
    };
    auto silentOwner = [&](Vec3 at, Vec3 velocity) {
        moveTo(at);
        TPhyNetState s;
        ASSERT_EQ(pod_->GetNetState(&s), 1u);
        for (int i = 0; i < 3; ++i) s.position[i] = (&at.x)[i], s.velocity[i] = (&velocity.x)[i];
        s.time = gTPhyManager->GetTime();
        ASSERT_EQ(pod_->ApplyNetworkState(&s), 1u);
        Frames(pod_, 1);
    };

    // Towards the wall at 25 m/s: it stops short of it.
    silentOwner({0, 10, 0}, {0, 0, 25});
    EXPECT_LT(Position(pod_).z, 19.5f);
    EXPECT_GT(Position(pod_).z, 10);
    EXPECT_NEAR(Position(pod_).x, 0, 1);

    // Into the wall at a slant, as on a bend's outer wall: it meets the wall
    // after 0.375 s and goes on along it for the rest of the half second.
    silentOwner({0, 10, 12}, {15, 0, 20});
    EXPECT_LT(Position(pod_).z, 19.5f);
    EXPECT_NEAR(Position(pod_).x, 7.5f, 1);

    // On an open road: half a second's way, not a second's.
    silentOwner({0, 10, -150}, {0, 0, 25});
    EXPECT_NEAR(Position(pod_).z, -150 + 25 * TPhyPod::kNetExtrapolation, 2);

    // Behind the wall, its owner's last state before it: back at that state.
    silentOwner({0, 10, 10}, {});
    moveTo({0, 10, 30});
    Frames(pod_, 0.1f);
    EXPECT_NEAR(Position(pod_).z, 10, 1);
}

// A copy far behind its owner's state (a long frame, a late state) is put at
// the pose it follows within the frame rather than pulled there over many
// frames, racing behind its owner all the while. One near it is pulled.
TEST_F(ServiceTest, ACopyFarBehindItsOwnerCatchesUpAtOnce)
{
    MakeTrack({Part("road", 1, kFlatRoad, {col::Box({0, -1, 0}, {50, 1, 200})})});
    ASSERT_EQ(pod_->StartNetworkControl(0), 1u);
    for (const float behind : {60.0f, 3.0f}) {
        const bool put = behind > 5;
        RwMatrix m;
        LevelPose(&m, {0, 10, -100});
        pod_->SetMatrix(&m);
        TPhyNetState s;
        ASSERT_EQ(pod_->GetNetState(&s), 1u);
        const Vec3 owner{0, 10, -100 + behind}, velocity{0, 0, 25};
        for (int i = 0; i < 3; ++i) s.position[i] = (&owner.x)[i], s.velocity[i] = (&velocity.x)[i];
        s.time = gTPhyManager->GetTime();
        ASSERT_EQ(pod_->ApplyNetworkState(&s), 1u);
        Frames(pod_, 1.0f / 60);
        const float z = Position(pod_).z;
        if (put) {
            EXPECT_NEAR(z, owner.z + 25.0f / 60, 1) << behind << " units behind";
            EXPECT_NEAR(pod_->MainBody()->GetCore()->GetLinearVelocity().z, 25, 5) << behind << " units behind";
        } else {
            EXPECT_GT(z, -100) << "pulled towards its owner";
            EXPECT_LT(z, owner.z - 1) << "pulled, not put there";
        }
    }
}

TEST_F(ServiceTest, RollingTowardsADirectionTurnsAtMostTheAngle)
{
    struct Case {
        float angle, whole;  // the whole degrees turned
    } cases[] = {{0.5f, 1}, {725, 5}, {10, 10}};
    for (const Case& c : cases) {
        const float turned = std::atan2(SinDeg(c.whole), CosDeg(c.whole)) * 57.29578f;
        pod_->DeletePilotDrags();
        // Away from a direction on the pod's right (-x) the up axis rolls left.
        TPhyRollParams r{{-1, 0, 0}, 0, c.angle};
        EXPECT_EQ(RollPodTowards(&racer_, &r), 1u);
        ASSERT_NE(pod_->pilotDragMain, nullptr);
        EXPECT_EQ(pod_->pilotDragMain->enabled, 1u);
        EXPECT_EQ(pod_->pilotDragHull->enabled, 1u);
        const physkit::Quat q = pod_->pilotDragMain->GetTargetOrientation();
        const physkit::Vec3 up = physkit::Rotate(q, {0, 1, 0});
        const physkit::Vec3 right = physkit::Rotate(q, {1, 0, 0});
        // The pod's up axis (its local y, world -z) turns about its at axis (world +y).
        EXPECT_NEAR(std::asin(up.x) * 57.29578f, turned, 1e-3f) << c.angle;
        EXPECT_NEAR(turned, c.whole, 0.1f);
        EXPECT_NEAR(physkit::Dot(physkit::Cross(right, up), physkit::Rotate(q, {0, 0, 1})), 1, 1e-4f);
    }
    EXPECT_EQ(pod_->CreatePilotDrags(), 0u);
    const TPhyRollParams none{{0, 0, 0}, 0, 10};
    EXPECT_EQ(RollPodTowards(&racer_, &none), 0u);
    TEntity nobody;
    EXPECT_EQ(RollPodTowards(&nobody, &none), 0u);
}

}  // namespace

// The pod on a flat road: its bodies, hovering, top speed, flight off a ledge,
// the dynamics of the track types, shock damping and the respawn pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PodFixture.h"
#include "physics/objects/TPhyCollisionListener.h"
#include "physics/objects/TPhyObjectListener.h"

namespace {

using namespace phytest;

constexpr float kStep = 1.0f / 60;
constexpr float kG = 9.81f;

class PodTest : public PodFixture {
protected:
    void SetUp() override
    {
        PodFixture::SetUp();
        WritePodFiles();
        racer_.name = "POD1";
        racer_.flags = kEntityFlagPlayer2;  // no ball: the second local player's pod
    }
    TEntity racer_;
};

TEST_F(PodTest, ThePodBuildsItsHullSpringsRaysAndValues)
{
    TEntity player;
    player.name = "PLAYER";
    player.flags = kEntityFlagPlayer1;
    TPhyPod* p = PodAt(player, {0, 10, 0});
    TPhyPod* r = PodAt(racer_, {10, 10, 0});
    EXPECT_TRUE(p->complete);
    EXPECT_TRUE(r->complete);
    EXPECT_EQ(gTPhyManager->collisionListener->watchedKey, NameKey(0, "PLAYER"));
    EXPECT_EQ(gTPhyManager->collisionListener->secondKey, NameKey(0, "POD1"));

    // The local player's pod has a ball of 0.9 x the largest box maximum; the other none.
    ASSERT_NE(p->ball, nullptr);
    EXPECT_EQ(r->ball, nullptr);
    EXPECT_EQ(p->bodies.count, 3u);
    EXPECT_STREQ(p->ball->GetName(), "PLAYER_Ball");
    float hit = 0;
    struct Nearest : physkit::RayHitListener {
        float d = 1e20f;
        void OnHit(const physkit::RayHit& h) override { d = std::min(d, h.distance); }
    } ray;
    ASSERT_TRUE(p->ball->CastRay({0, 20, 0}, {0, -1, 0}, 20, &ray));
    hit = ray.d;
    EXPECT_NEAR(hit, 10 - 0.9f * 2, 1e-3f);

    // Collision: the hull, the ball of a player's pod, never the main body.
    EXPECT_TRUE(p->hull->IsCollisionEnabled());
    EXPECT_TRUE(p->ball->IsCollisionEnabled());
    EXPECT_FALSE(p->MainBody()->IsCollisionEnabled());
    p->EnableCollision(0);
    EXPECT_FALSE(p->hull->IsCollisionEnabled());
    EXPECT_FALSE(p->ball->IsCollisionEnabled());

    // The hull carries the pods' part kind and no code.
    auto* info = static_cast<TPhyPartInfo*>(r->hull->GetClientData());
    EXPECT_EQ(info->kind, 6u);
    EXPECT_EQ(info->code, 0u);
    EXPECT_STREQ(info->name, "POD1");

    // The nineteen values are the environment's, by name.
    EXPECT_EQ(env_->GetValueManager().Find("kv_AccelerateValue_POD1"), r->values[kValAccelerate]);
    EXPECT_EQ(env_->GetValueManager().Find("kv_ReactRearValue_PLAYER"), p->values[kValReactRear]);
    EXPECT_EQ(r->actuators.count, 8u);

    // Springs keep their rest length; DampSpeed stops all three bodies or refuses.
    EXPECT_EQ(r->SetSprings(1, 7, 2), 1u);
    EXPECT_EQ(r->springs[0]->GetStiffness(), 1);
    EXPECT_EQ(r->springs[0]->GetRestLength(), 0);
    for (physkit::Body* b : {p->MainBody(), p->hull, p->ball}) b->GetCore()->SetLinearVelocity({1, 2, 3});
    EXPECT_EQ(p->DampSpeed(1.01f), 0u);
    EXPECT_EQ(p->DampSpeed(-0.1f), 0u);
    EXPECT_EQ(p->hull->GetCore()->GetLinearVelocity().y, 2);
    EXPECT_EQ(p->DampSpeed(1), 1u);
    for (physkit::Body* b : {p->MainBody(), p->hull, p->ball})
        EXPECT_EQ(physkit::Length(b->GetCore()->GetLinearVelocity()), 0);

    // The set in force is the pod's file; the forced set starts as a copy of it.
    EXPECT_EQ(r->currentSet, &r->sets[0]);
    EXPECT_EQ(std::memcmp(&r->sets[7], &r->sets[0], sizeof r->sets[0]), 0);
    EXPECT_EQ(r->sets[3].drive.VitesseMax, 130);
    EXPECT_EQ(r->rampSlope, (1 - 0.2f) / 500);
}

TEST_F(PodTest, APodWhoseConstructionFailedDoesNothing)
{
    WritePodFiles({{"Masse", 0}});  // the kit refuses bodies without mass
    TPhyPod* pod = PodAt(racer_, {});
    EXPECT_FALSE(pod->complete);
    EXPECT_EQ(pod->hull, nullptr);
    seams::controls[45] = 255;
    for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(pod->Command(c, 255, 0), 0u);
    EXPECT_EQ(pod->Update(), 0u);
    EXPECT_EQ(pod->UpdateIa(), 0u);
    EXPECT_EQ(pod->StartNetworkControl(0), 0u);
}

TEST_F(PodTest, TheHullRestsAtHalfItsHeightPlusTheHoverHeightLessTheSag)
{
    MakeRoad();
    TPhyPod* pod = PodAt(racer_, {0, kPodHalf[2] + 1.5f, 0});
    Frames(pod, 3);
    EXPECT_EQ(pod->grounded, 1u);
    EXPECT_EQ(pod->airborne, 0u);
    EXPECT_EQ(pod->jumpState, kPodOnGround);
    EXPECT_EQ(pod->GetTrackType(), -1);

    // Each corner's ray pushes with the hull's effective mass at the corner; together
    // they carry the weight of the hull and the main body.
    const physkit::Vec3 inertia = pod->hull->GetCore()->GetRotationInertia();
    float effective = 0;
    // The rays start under the corners brought in by EcartementRayons (0.9).
    for (float x : {-0.9f, 0.9f})
        for (float y : {-1.8f, 1.8f}) {
            const physkit::Vec3 arm = physkit::Cross({x, y, -kPodHalf[2]}, {0, 0, -1});
            effective += 1 / (1 / 100.0f + arm.x * arm.x / inertia.x + arm.y * arm.y / inertia.y);
        }
    const float sag = 200 * kG * kStep * kStep / (0.5f * effective);
    EXPECT_NEAR(Hull(pod, 1), kPodHalf[2] + 1.5f - sag, 2e-3f);
    EXPECT_NEAR(pod->GetCurrentFloatingHeight(), 1.5f - sag, 2e-3f);
    EXPECT_NEAR(pod->GetPitchAngle(), 0, 0.1f);
    float n[3];
    pod->GetGroundNormal(n);
    EXPECT_NEAR(n[1], 1, 1e-5f);
    // The hover target stays where the controllers started.
    EXPECT_EQ(pod->GetFloatingHeight(), 1.5f);
    EXPECT_EQ(pod->SetFloatingHeight(3), 1u);
    EXPECT_EQ(pod->GetFloatingHeight(), 1.5f);
}

TEST_F(PodTest, APodAtRestWithNoInputStaysWhereItIs)
{
    // A minute untouched at the frame rates of a slow and a fast display, for
    // a racer and for the local player's pod with its ball.
    MakeRoad(20, 400);
    for (uint16_t flags : {kEntityFlagPlayer2, kEntityFlagPlayer1})
        for (float frame : {1.0f / 60, 1.0f / 144}) {
            racer_.flags = flags;
            TPhyPod* pod = PodAt(racer_, {0, kPodHalf[2] + 1.5f, 0});
            const physkit::Vec3 start{Hull(pod, 0), Hull(pod, 1), Hull(pod, 2)};
            float fastest = 0;
            int frames = 0;
            Run(
                60,
                [&] {
                    pod->Update();
                    // Past the first second, in which it sags onto its rays.
                    if (++frames * frame > 1) fastest = std::max(fastest, pod->GetSpeedKmh());
                },
                frame);
            const physkit::Vec3 end{Hull(pod, 0), Hull(pod, 1), Hull(pod, 2)};
            EXPECT_LT(physkit::Length(end - start), 0.05f) << flags << " " << frame;
            EXPECT_LT(fastest, 0.1f) << flags << " " << frame;
            EXPECT_NEAR(pod->GetPitchAngle(), 0, 0.001f) << flags << " " << frame;
            pods_.clear();
            seams::entities.clear();
        }
}

TEST_F(PodTest, FullThrottleTendsToTheTopSpeedWithItsTuningTerms)
{
    MakeRoad(20, 400);
    TPhyPod* pod = PodAt(racer_, {0, 2, -350});
    seams::controls[45] = 255;  // the second player's accelerate
    struct Case {
        float moduleSpeed, moduleAcceleration, expected;
    } cases[] = {
        {0, 0, 100},
        {20, 0, 120},
        {20, 0.25f, 120 * std::sqrt(0.5f / 0.75f)},
    };
    for (const Case& c : cases) {
        pod->AddModuleSpeed(c.moduleSpeed, 0);
        pod->AddModuleAcceleration(c.moduleAcceleration, 0);
        Frames(pod, 3);
        EXPECT_NEAR(pod->GetSpeedKmh(), c.expected, 0.02f * c.expected);
        EXPECT_EQ(pod->propulsion->sumMode, 1u);
    }
    float local[3];
    pod->GetLocalSpeedKmh(local);
    EXPECT_LT(local[1], -0.99f * pod->GetSpeedKmh());  // forward is the pod's -y
    EXPECT_EQ(pod->jumpState, kPodOnGround);
}

TEST_F(PodTest, OffALedgeItJumpsSignalsACrashEveryJumpTimeAndLandsWithItsMass)
{
    // The road ends at z = 0; another lies 30 m below beyond it.
    MakeTrack({Part("upper", 1, kFlatRoad, {col::Box({0, -1, -100}, {20, 1, 100})}),
               Part("lower", 1, kFlatRoad, {col::Box({0, -31, 200}, {100, 1, 200})})});
    TPhyPod* pod = PodAt(racer_, {0, 2, -20});
    seams::controls[45] = 255;

    float t = 0, takeOff = -1, landed = -1;
    std::vector<float> crashes;
    float massInFlight = 0;
    Run(6, [&] {
        const uint32_t before = pod->jumpState;
        const size_t notes = racer_.notes.size();
        pod->Update();
        t += kStep;
        if (takeOff < 0 && pod->jumpState == kPodInJump) {
            EXPECT_EQ(pod->airborne, 1u);
            takeOff = t;
            massInFlight = pod->MainCore()->GetMass();
        }
        if (racer_.notes.size() > notes) {
            EXPECT_EQ(racer_.notes.back().code, kNotifyCrash);
            EXPECT_EQ(racer_.notes.back().value, nullptr);
            crashes.push_back(t);
        }
        if (takeOff > 0 && landed < 0 && before == kPodInJump && pod->jumpState == kPodOnGround && pod->grounded) {
            landed = t;
            seams::controls[45] = 0;
        }
    });
    ASSERT_GT(takeOff, 0);
    EXPECT_EQ(massInFlight, 150);
    ASSERT_GE(crashes.size(), 2u);
    EXPECT_NEAR(crashes[0] - takeOff, 0.7f, 1.5f * kStep);
    for (size_t i = 1; i < crashes.size(); ++i) EXPECT_NEAR(crashes[i] - crashes[i - 1], 0.7f, 3.5f * kStep);
    ASSERT_GT(landed, crashes.back());
    EXPECT_EQ(pod->jumpState, kPodOnGround);
    EXPECT_EQ(pod->MainCore()->GetMass(), 100);
    EXPECT_EQ(pod->commandTable, pod->normalCommands);
    EXPECT_NEAR(Hull(pod, 1), -30 + 2, 0.1f);
}

TEST_F(PodTest, TrackTypesPickTheirSetsAndTellTheCamera)
{
    racer_.flags = kEntityFlagPlayer1;
    MakeTrack({Part("part12_loop", 1, 4, {col::Box({0, -1, 0}, {20, 1, 20})}),
               Part("road", 1, kFlatRoad, {col::Box({0, -1, 100}, {20, 1, 20})})});
    TPhyPod* pod = PodAt(racer_, {0, 2, 0});
    physkit::Body* loop = track_->FindPartByName("part12_loop_Object");
    pod->flotation[0]->lastHitBody = loop;

    struct Case {
        int32_t type;
        int set;        // -1: unchanged
        int32_t event;  // -1: none
        float value;
    } cases[] = {
        {-1, 0, 10, 0}, {0, 1, 4, 0},  {1, 2, 11, 0},  {2, 3, 4, 0},   {3, 4, 3, 12},
        {4, 5, 9, 12},  {5, 6, 3, 12}, {6, -1, -1, 0}, {7, -1, -1, 0},
    };
    for (const Case& c : cases) {
        seams::cameraEvents.clear();
        TPhyPodParams* before = pod->currentSet;
        EXPECT_EQ(pod->SetTrackTypeDynamics(c.type), 1u);
        TPhyPodParams* expected = c.set < 0 ? before : &pod->sets[c.set];
        EXPECT_EQ(pod->currentSet, expected) << c.type;
        EXPECT_EQ(pod->drive.VitesseMax, expected->drive.VitesseMax) << c.type;
        EXPECT_EQ(pod->coefGroup, &expected->coefs);
        if (c.event < 0) {
            EXPECT_TRUE(seams::cameraEvents.empty()) << c.type;
        } else {
            ASSERT_EQ(seams::cameraEvents.size(), 1u) << c.type;
            EXPECT_EQ(seams::cameraEvents[0].event, c.event);
            EXPECT_EQ(seams::cameraEvents[0].value, c.value);
        }
    }
    // A body not named "part<n>_..." sends the loop number 0; no body, no event.
    seams::cameraEvents.clear();
    pod->flotation[0]->lastHitBody = track_->FindPartByName("road_Object");
    pod->SetTrackTypeDynamics(4);
    ASSERT_EQ(seams::cameraEvents.size(), 1u);
    EXPECT_EQ(seams::cameraEvents[0].value, 0);
    pod->flotation[0]->lastHitBody = nullptr;
    pod->SetTrackTypeDynamics(3);
    EXPECT_EQ(seams::cameraEvents.size(), 1u);

    // A forced file stays in force through track-type changes; one that cannot
    // be read forces set 7 all the same, with what it held: at first the
    // pod's own set, later the last file read.
    WriteIni("PODS/forced.ini", {{"VitesseMax", 55}, {"Masse", 80}});
    pod->LoadDynamicINI("missing.ini");
    ASSERT_EQ(pod->currentSet, &pod->sets[7]);
    EXPECT_EQ(pod->sets[7].drive.VitesseMax, pod->sets[0].drive.VitesseMax);
    pod->RecoverDynamicINI();
    pod->LoadDynamicINI("forced.ini");
    ASSERT_EQ(pod->currentSet, &pod->sets[7]);
    EXPECT_EQ(pod->sets[7].drive.VitesseMax, 55);
    EXPECT_STREQ(pod->sets[7].object.name, "POD1");
    pod->RecoverDynamicINI();
    pod->LoadDynamicINI("missing.ini");
    ASSERT_EQ(pod->currentSet, &pod->sets[7]);
    EXPECT_EQ(pod->sets[7].drive.VitesseMax, 55);
    seams::cameraEvents.clear();
    pod->SetTrackTypeDynamics(-1);
    EXPECT_EQ(pod->currentSet, &pod->sets[7]);
    EXPECT_TRUE(seams::cameraEvents.empty());
    pod->RecoverDynamicINI();
    EXPECT_EQ(pod->currentSet, &pod->sets[0]);
}

TEST_F(PodTest, TheUpdateTellsTheCameraWhenThePodLeavesAndEntersATrackType)
{
    racer_.flags = kEntityFlagPlayer1;
    MakeTrack({Part("part7_inverse", 1, 4, {col::Box({0, -1, 0}, {20, 1, 20})}),
               Part("road", 1, kFlatRoad, {col::Box({0, -1, 60}, {20, 1, 20})})});
    TPhyPod* pod = PodAt(racer_, {0, 2, 0});
    Frames(pod, 2 * kStep);
    EXPECT_EQ(pod->trackType, 4);
    ASSERT_FALSE(seams::cameraEvents.empty());
    EXPECT_EQ(seams::cameraEvents.back().event, 9);
    EXPECT_EQ(seams::cameraEvents.back().value, 7);
    EXPECT_EQ(pod->currentSet, &pod->sets[5]);
    EXPECT_EQ(seams::debugTexts.back(), "Looping Inverse part7_inverse_Object");

    RwMatrix m;
    LevelPose(&m, {0, 2, 60});
    pod->SetMatrix(&m);
    seams::cameraEvents.clear();
    Frames(pod, 2 * kStep);
    EXPECT_EQ(pod->trackType, -1);
    ASSERT_EQ(seams::cameraEvents.size(), 2u);
    EXPECT_EQ(seams::cameraEvents[0].event, 9);  // leaving the inverse loop
    EXPECT_EQ(seams::cameraEvents[0].value, 0);
    EXPECT_EQ(seams::cameraEvents[1].event, 10);  // entering the flat road
}

TEST_F(PodTest, ShocksStartOnlyWhenTheLastHandledTouchIsOldEnough)
{
    struct Case {
        float chocDuration;
        std::vector<int> starts;  // frames of 16 ms, touched at every one
    } cases[] = {
        {30, {0}},
        {100, {0, 8, 16, 24, 32}},
    };
    for (const Case& c : cases) {
        WritePodFiles({{"ChocDuration", c.chocDuration}});
        TPhyPod* pod = PodAt(racer_, {0, 5, 0});
        seams::frameTime = 0.016f;
        for (int i = 0; i < 10; ++i) pod->Update();  // the race has been running a while
        std::vector<int> starts;
        for (int frame = 0; frame < 40; ++frame) {
            const uint32_t before = pod->shockActive;
            pod->SignalShock();
            pod->Update();
            if (!before && pod->shockActive) {
                starts.push_back(frame);
                EXPECT_EQ(pod->MainCore()->GetRotationDamping().z, 8);
                EXPECT_EQ(pod->hull->GetCore()->GetRotationDamping().z, 8);
            }
            if (before && !pod->shockActive) {
                EXPECT_EQ(pod->MainCore()->GetRotationDamping().z, 2);
            }
        }
        EXPECT_EQ(starts, c.starts) << c.chocDuration;
        pods_.clear();
        seams::entities.clear();
    }
}

TEST_F(PodTest, TheRespawnPoseIsSampledOnTheGroundAtEachEvenSecond)
{
    MakeRoad(20, 400);
    TPhyPod* pod = PodAt(racer_, {0, 2, -350});
    seams::controls[45] = 255;
    std::vector<std::pair<float, float>> samples;  // clock, z
    float lastZ = 0;
    Run(4.5f, [&] {
        const float z = Position(pod).z;
        const float before = pod->respawnPoseA->pos.z;
        pod->Update();
        if (pod->respawnPoseA->pos.z != before) samples.push_back({pod->clock, z});
        lastZ = z;
    });
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_NEAR(samples[0].first, 2, kStep);
    EXPECT_NEAR(samples[1].first, 4, kStep);
    EXPECT_GE(samples[0].first, 2);
    EXPECT_EQ(pod->respawnPoseA->pos.z, samples[1].second);
    EXPECT_EQ(pod->respawnPoseB->pos.z, samples[0].second);

    // A crash near the take-off returns to the older sample.
    RwMatrix out;
    *pod->takeOffPose = *pod->respawnPoseA;
    pod->takeOffPose->pos.z += 4;
    pod->GetRespawnMatrix(&out);
    EXPECT_EQ(out.pos.z, samples[0].second);
    pod->takeOffPose->pos.z = lastZ + 100;
    pod->GetRespawnMatrix(&out);
    EXPECT_EQ(out.pos.z, samples[1].second);
}

TEST_F(PodTest, AFrozenPodWaitsOutItsTime)
{
    TPhyPod* pod = PodAt(racer_, {0, 5, 0});
    seams::frameTime = 0.1f;
    pod->StartFreezing(0.25f);
    EXPECT_FALSE(pod->MainBody()->IsInSimulation());
    seams::controls[45] = 255;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pod->Update(), 0u);
        EXPECT_EQ(pod->values[kValAccelerate]->GetValue(), 0);
    }
    EXPECT_EQ(pod->frozen, 0u);  // thawed in the third frame, which still returns 0
    EXPECT_TRUE(pod->hull->IsInSimulation());
    pod->Update();
    EXPECT_GT(pod->values[kValAccelerate]->GetValue(), 0);
}

}  // namespace

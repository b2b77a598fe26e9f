// Missiles and mines: launch, drive, range and life time, the sweep for hits,
// homing, the mine's sphere, the blast and the explosion event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RaceFixture.h"
#include "game/calls/PodPhysics.h"
#include "game/core/NameKey.h"
#include "game/engine/Trigonometry.h"
#include "physics/objects/TPhyFlotationController.h"

namespace {

using namespace phytest;

constexpr float kFrame = 1.0f / 60;

class MissileTest : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        WritePodFiles();
    }

    // Frames of the race: every missile's update, then the physics.
    void Fly(float seconds)
    {
        // Run without this callback steps the physics but updates no missile. Tests that need a
        // single Update at an exact moment use it and call Update themselves.
        Run(seconds, [this] {
            for (auto& m : missiles_) m->Update();
        });
    }

    Vec3 Velocity(TPhyMissile* m) { return m->MainCore()->GetLinearVelocity(); }
};

TEST_F(MissileTest, LaunchSpeedAndDriveTendToTheBalanceOfReactorsAndPropulsion)
{
    gTPhyManager->SetGravity(0, 0, 0);
    WriteMissileFiles("rocket");
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE0_0", "rocket");
    EXPECT_EQ(m->state, TPhyMissile::kIdle);
    EXPECT_NE(gTPhyManager->environment->GetValueManager().Find("kv_ReactLeftValue_MISSILE0_0"), nullptr);

    // The direction is normalised; the speed given in km/h arrives in m/s.
    TPhyMissileParams shot = m->missileParams;
    shot.launchDirection[0] = 0, shot.launchDirection[1] = 0, shot.launchDirection[2] = 2;
    shot.launchSpeed = 36;
    RwMatrix pose;
    LevelPose(&pose, {0, 5, 0});
    ASSERT_EQ(m->Launch(shot, &pose), 1u);
    EXPECT_EQ(m->state, TPhyMissile::kFlying);
    EXPECT_FALSE(m->IsCollisionEnabled());
    EXPECT_FLOAT_EQ(m->accelerateValue->GetValue(), 50.0f * 2);
    EXPECT_FLOAT_EQ(m->reactLeftValue->GetValue(), 100);
    Fly(kFrame);
    // Each step the reactors (2 x 100 N) push first, then the propulsion drags
    // by 0.1 x 2 x 3.6² x v² at the speed they gave.
    const float drag = 0.1f * 25.919998f, push = 200.0f / 10 * kFrame;
    EXPECT_NEAR(Velocity(m).z, 10 + push - drag * (10 + push) * (10 + push) / 10 * kFrame, 1e-3f);
    EXPECT_NEAR(Velocity(m).x, 0, 1e-3f);

    Fly(3);
    // Push and drag cancel at sqrt(200 / 2.592) = 8.78 m/s. That is the speed between the two; the
    // test reads it after the drag, one push lower, at 8.45 m/s.
    EXPECT_NEAR(Velocity(m).z, std::sqrt(200 / drag) - push, 0.01f);
    EXPECT_NEAR(Velocity(m).y, 0, 0.01f);
}

TEST_F(MissileTest, RangeAndLifeTimeEndTheFlightUnlessBothAreOff)
{
    gTPhyManager->SetGravity(0, 0, 0);
    struct Case {
        const char* model;
        IniEntries ini;
        float endsAfter;  // s; 0 never
    } cases[] = {
        {"ranged", {{"Portee", 5}}, 5.0f / 10},  // at 10 m/s
        {"timed", {{"TempsDeVieMaximum", 700}}, 0.7f},
        {"survivor", {{"FlagSurviveToCollision", 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        WriteMissileFiles(c.model, c.ini);
        TEntity* e;
        TPhyMissile* m = MissileEntity(e, c.model, c.model);
        LaunchForward(m, {0, 5, 0}, 36);
        // Coasting at the launch speed; the survivor has hit something already.
        m->propulsion->enabled = 0;
        // At a steady 10 m/s a range of 5 m takes 0.5 s. The drive and the drag would change the
        // speed and with it that time, so both are off.
        m->accelerateValue->SetValue(0);
        m->collided = c.endsAfter == 0;
        // The two missiles with a limit leave the loop below as soon as an update ends them. The
        // survivor does not become idle, so the 3 s in the loop condition are what stops its
        // flight here.
        const float start = m->clock;
        while (m->state != TPhyMissile::kIdle && m->clock - start < 3) Fly(kFrame);
        if (c.endsAfter == 0) {
            EXPECT_EQ(m->state, TPhyMissile::kFlying);
            EXPECT_EQ(e->fnc1Runs, 0);
        } else {
            // The end is noticed in an update and can therefore come a little late; two frames of
            // tolerance cover that.
            EXPECT_NEAR(m->clock - start, c.endsAfter, 2 * kFrame);
            EXPECT_EQ(e->fnc1Runs, 1);
            EXPECT_FALSE(m->MainBody()->IsInSimulation());
        }
    }
    // Every end sent its explosion and left the launched list.
    EXPECT_EQ(seams::netEvents.size(), 2u);
    EXPECT_EQ(seams::launchedRemoved, (std::vector<uint64_t>{NameKey(0, "ranged"), NameKey(0, "timed")}));
}

// A missile coasting along world +z at `kmh` from `at`: no drive, no drag.
void Coast(TPhyMissile* m)
{
    // Coast has to follow the launch, which sets the accelerate value anew. Switching off the
    // propulsion removes the drag, and zeroing the accelerate value removes the reactors' push.
    m->propulsion->enabled = 0;
    m->accelerateValue->SetValue(0);
}

TEST_F(MissileTest, AMissileCrossingAThinWallBetweenTwoFramesHitsItAndStopsAtItsFace)
{
    gTPhyManager->SetGravity(0, 0, 0);
    // The wall is 0.1 m thick with its near face at 5.5 - 0.05 = 5.45. At 1 m a frame the missile
    // would be at 5 and then at 6 without ever overlapping it, so only a sweep over the way
    // between two frames can find it.
    TEntity& wall = BoxEntity("wall", {5, 5, 0.05f}, {0, 5, 5.5f}, 0);
    WriteMissileFiles("rocket");
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE0_0", "rocket");
    e->damage = 7;
    LaunchForward(m, {0, 5, 0}, 216);  // 1 m a frame
    Coast(m);
    Fly(0.2f);

    ASSERT_EQ(wall.NotesOf(kNotifyDamage).size(), 1u);
    EXPECT_EQ(wall.NotesOf(kNotifyDamage)[0].number, 7);
    EXPECT_EQ(e->fnc1Runs, 1);
    // The hit puts the missile at the point of contact: neither 5 nor 6, where whole frames would
    // leave it, is within the tolerance.
    EXPECT_NEAR(Position(m).z, 5.45f, 0.02f);
}

TEST_F(MissileTest, ATrackPartStopsAMissileDeadExceptASmokeMissile)
{
    gTPhyManager->SetGravity(0, 0, 0);
    MakeTrack({Part("barrier", 1, kFlatRoad, {col::Box({0, -1, 0}, {10, 1, 10})}),
               Part("other", 1, kFlatRoad, {col::Box({0, -1, 50}, {1, 1, 1})})});
    MakeWorld({{-10, -10, 20, NamedMaterial("barrier")}});
    WriteMissileFiles("rocket", {{"FlagSurviveToCollision", 1}});
    for (const char* model : {"rocket.dff", "SmokeMissile"}) {
        SCOPED_TRACE(model);
        TEntity* e;
        TPhyMissile* m = MissileEntity(e, model[0] == 'r' ? "MISSILE0_0" : "MISSILE0_1", "rocket");
        // Both missiles use the files of "rocket"; the model name on the entity is the only thing
        // that makes the second one a smoke missile.
        e->model = model;
        // Straight down onto the part from 2 m up, at 10 m/s.
        TPhyMissileParams shot = m->missileParams;
        shot.launchDirection[1] = -1;
        shot.launchSpeed = 36;
        RwMatrix pose;
        RwMatrixSetIdentity(&pose);
        pose.pos = {0, 2, 0};
        m->Launch(shot, &pose);
        Coast(m);
        const float start = m->clock;
        while (m->clock - start < 0.5f) Fly(kFrame);
        EXPECT_EQ(m->state, TPhyMissile::kFlying);  // it survives collisions
        // Half a second at 10 m/s is 5 m. The rocket meets the part's top face, at y = -1 + 1 = 0,
        // after 2 m and stays there with no speed left; the smoke missile goes through and ends
        // near y = -3.
        if (model[0] == 'r') {
            EXPECT_NEAR(Position(m).y, 0, 0.02f);
            EXPECT_NEAR(Velocity(m).y, 0, 1e-3f);
        } else {
            EXPECT_LT(Position(m).y, -2);
        }
    }
}

TEST_F(MissileTest, HomingTurnsTheNoseTowardTheTargetAtMostToEightyDegrees)
{
    gTPhyManager->SetGravity(0, 0, 0);
    MakeRoad();
    WriteMissileFiles("homer", {{"IsLock", 1}});
    struct Case {
        float targetAngle;  // degrees from the nose, toward +x
        float noseAngle;    // where the drag aims the nose; < 0 leaves it off
    } cases[] = {{45, 45}, {-30, -30}, {87, 80}, {-87, -80}, {0, -1000}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetAngle);
        const std::string name = "target" + std::to_string(n);
        const float a = c.targetAngle * 3.14159265f / 180;
        TEntity& target = BoxEntity(name.c_str(), {0.5f, 0.5f, 0.5f}, {20 * std::sin(a), 1, 20 * std::cos(a)}, 0);
        TEntity* e;
        TPhyMissile* m = MissileEntity(e, ("MISSILE1_" + std::to_string(n++)).c_str(), "homer");
        LaunchForward(m, {0, 1, 0}, 0);
        m->target = &target;
        Run(kFrame);  // the rays find the road
        m->Update();
        // Only a value below -180 means that the drag stays off, since -30 and -80 are real angles
        // to the other side. It is used for the target straight ahead, which leaves nothing to
        // turn.
        if (c.noseAngle < -180) {
            EXPECT_FALSE(m->homingDrag->enabled);
            continue;
        }
        ASSERT_TRUE(m->homingDrag->enabled);
        // The nose is the body's -y axis, so turning {0, -1, 0} by the drag's target orientation
        // gives the direction it steers to.
        const Vec3 nose = physkit::Rotate(m->homingDrag->GetTargetOrientation(), {0, -1, 0});
        const float b = c.noseAngle * 3.14159265f / 180;
        EXPECT_NEAR(nose.x, std::sin(b), 0.02f);
        // This check catches a missing limit of 80 degrees: cos 80 is 0.174 and cos 87 is 0.052,
        // well apart. The sines, 0.985 and 0.999, differ by less than the tolerance above.
        EXPECT_NEAR(nose.z, std::cos(b), 0.02f);
        EXPECT_NEAR(nose.y, 0, 1e-3f);
    }

    // The drag turns the body itself, without holding it back.
    TEntity& target = BoxEntity("aside", {0.5f, 0.5f, 0.5f}, {30, 1, 30}, 0);
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE1_9", "homer");
    LaunchForward(m, {0, 1, 0}, 36);
    m->target = &target;
    float closest = -1;
    for (int frame = 0; frame < 60; ++frame) {
        Fly(kFrame);
        RwMatrix pose;
        m->GetMatrix(&pose);
        ASSERT_NEAR(pose.up.y, 0, 0.01f);  // it turns about its own up axis
        const Vec3 nose = physkit::Normalized(Vec3{-pose.up.x, 0, -pose.up.z});
        // The direction to the target is taken from the missile's present position in each frame,
        // because it moves while it turns. The maximum keeps the best cosine so far.
        closest = std::max(closest, physkit::Dot(nose, physkit::Normalized(Vec3{30 - pose.pos.x, 0, 30 - pose.pos.z})));
    }
    // A cosine grows as its angle shrinks, so this asks that in some frame of the one second the
    // nose came within 5 degrees of the target, from 45 at the launch.
    EXPECT_GT(closest, std::cos(5 * 3.14159265f / 180));
    EXPECT_GT(physkit::Length(Velocity(m)), 5);
}

TEST_F(MissileTest, ATargetBehindTheMissileIsHitOnTheNextSweep)
{
    gTPhyManager->SetGravity(0, 0, 0);
    MakeRoad();
    WriteMissileFiles("homer", {{"IsLock", 1}});
    // The missile faces +z and stands still, with the target 20 m behind it. A single update
    // counts this as a hit, without any contact.
    TEntity& target = BoxEntity("target", {0.5f, 0.5f, 0.5f}, {0, 1, -20}, 0);
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE1_0", "homer");
    LaunchForward(m, {0, 1, 0}, 0);
    m->target = &target;
    Run(kFrame);
    m->Update();
    EXPECT_EQ(e->fnc1Runs, 1);
    EXPECT_EQ(m->state, TPhyMissile::kIdle);
    EXPECT_EQ(m->passedTarget, 0u);
}

TEST_F(MissileTest, AMineHitsAPodEnteringItsRangeButNotItsShooterInItsFirstHalfSecond)
{
    gTPhyManager->SetGravity(0, 0, 0);
    WriteMissileFiles("mine", {{"IsMine", 1}, {"HitRange", 3}});
    // The shooter is 1 m from its own mine, inside the range of 3 from the start, so only the
    // delay keeps it from being hit at once.
    TEntity& shooter = PodEntity("Player1", {0, 2, 0});
    TEntity& other = PodEntity("POD_NET2", {10, 2, 20}, kEntityFlagNetwork);

    TEntity* near;
    TPhyMissile* own = MissileEntity(near, "MISSILE2_0", "mine", &shooter);
    near->damage = 9;
    LaunchForward(own, {0, 2, -1}, 100);
    EXPECT_NEAR(Velocity(own).z, 0, 1e-6f);  // a mine stays where it is dropped
    EXPECT_FALSE(own->thrust->on);
    while (own->clock < 0.45f) Fly(kFrame);
    // The checks at 0.45 and 0.55 s of the mine's clock lie three frames on either side of the
    // half second, so rounding to whole frames cannot upset them.
    EXPECT_TRUE(shooter.NotesOf(kNotifyMissileHit).empty());
    EXPECT_EQ(own->collided, 0u);
    while (own->clock < 0.55f) Fly(kFrame);
    ASSERT_EQ(shooter.NotesOf(kNotifyMissileHit).size(), 1u);
    EXPECT_EQ(shooter.NotesOf(kNotifyMissileHit)[0].number, 9);

    TEntity* far;
    TPhyMissile* laid = MissileEntity(far, "MISSILE2_1", "mine", &shooter);
    LaunchForward(laid, {0, 2, 20}, 0);
    Fly(0.1f);
    EXPECT_TRUE(other.NotesOf(kNotifyMissileHit).empty());
    float p[3];
    other.physics->GetPosition(p);
    // The pod moves from 10 m to 1.5 m from the mine, inside its range of 3. This mine has been
    // out for little more than 0.1 s and still hits: the delay holds for the shooter, not for
    // other pods.
    p[0] = 1.5f;
    other.physics->SetPosition(p);
    Fly(kFrame);
    ASSERT_EQ(other.NotesOf(kNotifyMissileHit).size(), 1u);
    EXPECT_EQ(other.NotesOf(kNotifyAttacker).front().value, &shooter);
    EXPECT_EQ(other.NotesOf(kNotifyMissileHit)[0].extra, 1u);  // the mine lies on the pod's right
    EXPECT_EQ(far->hitEntity, &other);
    EXPECT_EQ(laid->state, TPhyMissile::kIdle);
}

TEST_F(MissileTest, TheBlastChangesTheLifeOfPodsWithinItsRadiusAndPushesThem)
{
    gTPhyManager->SetGravity(0, 0, 0);
    WriteMissileFiles("bomb", {{"DeflagRayonDAction", 10},
                               {"DeflagIntensite", -50},
                               {"DeflagRepulsionIntensite", 20},
                               {"DeflagDuree", 100}});
    TEntity& nearPod = PodEntity("POD1", {3, 2, 0});
    TEntity& farPod = PodEntity("POD2", {-12, 2, 0});
    TEntity& hitPod = PodEntity("POD3", {0, 2, 4});
    TEntity& hidden = PodEntity("POD4", {0, 2, -2});
    // Three pods are spared for different reasons: POD2 is 12 m away, outside the radius of 10,
    // while POD3 and POD4 are in reach but one is the entity the missile has hit and the other is
    // invisible.
    hidden.visible = false;
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE3_0", "bomb");
    e->hitEntity = &hitPod;
    LaunchForward(m, {0, 2, 0}, 0);
    Run(kFrame);
    float here[3], there[3];
    m->GetPosition(here);
    nearPod.physics->GetPosition(there);
    const float r = physkit::Length(Vec3{there[0] - here[0], there[1] - here[1], there[2] - here[2]});

    EXPECT_EQ(m->Signal(3), 0u);
    ASSERT_EQ(nearPod.NotesOf(kNotifyAddLife).size(), 1u);
    // The change of life falls off linearly to nothing at the radius: at r = 3 it is (1 - 0.3) x
    // -50 = -35. The cast cuts any fraction toward zero.
    EXPECT_EQ(nearPod.NotesOf(kNotifyAddLife)[0].number, int32_t((1 - r / 10) * -50));
    for (TEntity* spared : {&farPod, &hitPod, &hidden}) EXPECT_TRUE(spared->NotesOf(kNotifyAddLife).empty());
    Run(kFrame);
    const Vec3 pushed = static_cast<TPhyPod*>(nearPod.physics)->hull->GetCore()->GetLinearVelocity();
    // The push arrives with the step just run. For r = 3 the lower bound is 0.3 x 0.7 x 20 = 4.2
    // m/s, and the motion must point away from the missile, along +x.
    EXPECT_GT(pushed.x, 0.3f * (1 - r / 10) * 20);
    EXPECT_LT(std::fabs(pushed.z), 0.1f * pushed.x);
}

TEST_F(MissileTest, TheExplosionRecordCarriesTheKeyAndTheDamageTimesSixteenPlusTheHitStation)
{
    WriteMissileFiles("rocket");
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE4_0", "rocket");
    TEntity& net = NewEntity("POD_NET3", kEntityPod);
    net.flags = kEntityFlagNetwork;
    TEntity& local = NewEntity("Player2", kEntityPod);
    TEntity& odd = NewEntity("Wanderer", kEntityPod);
    TEntity& huge = NewEntity("POD_NET99999999999", kEntityPod);
    huge.flags = kEntityFlagNetwork;
    // The value is the damage times 16 plus the number in the pod's name: 5 x 16 + 3 = 83 for
    // POD_NET3, 82 for Player2, 80 for a name without a number, and -16 + 3 = -13. A number too
    // long to fit gives INT32_MAX. Without a hit the value is 0 whatever the damage. 0x10000000 x
    // 16 is 2^32, which leaves nothing in 32 bits, so only the 2 remains.
    struct Case {
        TEntity* hit;
        int32_t damage;
        int64_t value;
    } cases[] = {{&net, 5, 83}, {&local, 5, 82}, {&odd, 5, 80}, {&net, -1, -13}, {&huge, 0, INT32_MAX},
                 {nullptr, 5, 0}, {&local, 0x10000000, 2}};
    const uint64_t key = NameKey(0, "MISSILE4_0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        e->hitEntity = c.hit;
        e->damage = c.damage;
        uint8_t r[24];
        // The fill exposes any byte the function leaves unwritten, since the expected record holds
        // 0 in bytes 2 to 7.
        std::memset(r, 0xCC, sizeof r);
        m->BuildExplosionEvent(r);
        uint8_t expected[24] = {0, 64};
        // Key and value are expected with the low byte first. The value is widened to 64 bits with
        // its sign, so -13 fills the upper bytes with 0xFF.
        for (int i = 0; i < 8; ++i) expected[8 + i] = uint8_t(key >> (8 * i));
        for (int i = 0; i < 8; ++i) expected[16 + i] = uint8_t(uint64_t(c.value) >> (8 * i));
        EXPECT_EQ(std::memcmp(r, expected, 24), 0);
    }

    // The explosion queues it; a missile shot by another station's pod leaves it to that station.
    e->hitEntity = &local;
    e->damage = 1;
    m->Signal(3);
    ASSERT_EQ(seams::netEvents.size(), 1u);
    EXPECT_EQ(seams::netEvents[0][1], 64);
    EXPECT_EQ(seams::netEvents[0][16], 16 + 2);
    // The shooter is now another station's pod: the second explosion queues no event, yet it still
    // runs the entity's function, which makes two runs.
    m->shooter = &net;
    m->Signal(3);
    EXPECT_EQ(seams::netEvents.size(), 1u);
    EXPECT_EQ(e->fnc1Runs, 2);
    EXPECT_EQ(m->Signal(7), 0u);
}

TEST_F(MissileTest, SignalsOfGroundContactSwitchTheHoverRaysAndTheJumpPush)
{
    WriteMissileFiles("skimmer", {{"IsFloat", 1}, {"JumpGraviteDefaut", 30}, {"JumpGraviteDirectionDefautZ", -1}});
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE5_0", "skimmer");
    for (TPhyFlotationController* h : m->hover) ASSERT_NE(h, nullptr);
    EXPECT_EQ(m->hover[0]->enabled, 0u);
    // Signal 2 switches the jump push on and leaves the hover rays off; signal 1 does the reverse.
    EXPECT_EQ(m->Signal(2), 1u);
    EXPECT_TRUE(m->thrust->on);
    EXPECT_EQ(m->thrust->direction[2], -1);
    EXPECT_EQ(m->hover[3]->enabled, 0u);
    EXPECT_EQ(m->Signal(1), 1u);
    EXPECT_FALSE(m->thrust->on);
    EXPECT_EQ(m->hover[3]->enabled, 1u);
    // The rays sit on the bottom face at the corners, in the order of the table.
    EXPECT_FLOAT_EQ(m->hover[1]->values.rayOrigin[0], 0.2f);
    EXPECT_FLOAT_EQ(m->hover[1]->values.rayOrigin[1], -1);
    EXPECT_FLOAT_EQ(m->hover[1]->values.rayOrigin[2], -0.2f);
}

TEST_F(MissileTest, TheSweepHitsTheNearestSphereOfAPodOrAnActiveExtraTarget)
{
    gTPhyManager->SetGravity(0, 0, 0);
    WriteMissileFiles("rocket");
    TEntity& pod = PodEntity("POD1", {0, 1, 12});
    pod.physics->EnableCollision(0);  // only its sphere counts
    TEntity& totem = BoxEntity("totem", {0.5f, 0.5f, 0.5f}, {50, 0, 50}, 0);
    RpAtomic* atomic = RpAtomicCreate();
    RwFrame* frame = RwFrameCreate();
    RpAtomicSetFrame(atomic, frame);
    // The sphere lies on the missile's way, at z = 6 and so nearer than the pod at 12. Its centre
    // is 0.1 m off the line, well inside its radius of 0.5.
    atomic->boundingSphere = {{0.1f, 1, 6}, 0.5f};

    TEntity* e;
    TPhyMissile* passing = MissileEntity(e, "MISSILE6_0", "rocket");
    // An extra target is inactive when added, so the first missile flies through it to the pod.
    // The quarter of a second covers 15 m, enough to reach either.
    passing->AddHitAtomic(&totem, atomic);
    LaunchForward(passing, {0, 1, 0}, 216);
    Coast(passing);
    Fly(0.25f);
    EXPECT_TRUE(totem.NotesOf(kNotifyDamage).empty());
    ASSERT_EQ(pod.NotesOf(kNotifyMissileHit).size(), 1u);
    EXPECT_EQ(e->hitEntity, &pod);
    EXPECT_NEAR(Position(passing).z, 10, 1.01f);

    TEntity* f;
    TPhyMissile* stopped = MissileEntity(f, "MISSILE6_1", "rocket");
    stopped->AddHitAtomic(&totem, atomic);
    stopped->ActivateHitAtomic(&totem, atomic, 1);
    LaunchForward(stopped, {0, 1, 0}, 216);
    Coast(stopped);
    Fly(0.25f);
    EXPECT_EQ(totem.NotesOf(kNotifyDamage).size(), 1u);
    EXPECT_EQ(pod.NotesOf(kNotifyMissileHit).size(), 1u);
    EXPECT_EQ(f->fnc1Runs, 1);

    // The missiles were given the bare address of the atomic for their target lists, so they go
    // before it is destroyed.
    missiles_.clear();
    RpAtomicDestroy(atomic);
    RwFrameDestroy(frame);
}

TEST_F(MissileTest, ExtraTargetsAndNetworkControl)
{
    WriteMissileFiles("rocket");
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE7_0", "rocket");
    TEntity& a = NewEntity("a", kEntityTrackObject);
    TEntity& b = NewEntity("b", kEntityTrackObject);
    // These addresses are made up and must not be dereferenced. The entry that stays in the list
    // to the end, with two, is not activated in this test.
    auto* one = reinterpret_cast<RpAtomic*>(0x10);
    auto* two = reinterpret_cast<RpAtomic*>(0x20);
    m->AddHitAtomic(&a, one);
    m->AddHitAtomic(&a, one);
    m->AddHitAtomic(&b, two);
    // An entry matches only if both its entity and its atomic do, so this pair removes nothing.
    // Duplicates are allowed, and a matching removal further down takes both at once.
    m->RemoveHitAtomic(&a, two);
    EXPECT_EQ(m->hitAtomics.count, 3u);
    m->ActivateHitAtomic(&a, one, 1);
    EXPECT_EQ(static_cast<TPhyMissileHitAtomic*>(m->hitAtomics.tail->value)->active, 0u);
    EXPECT_EQ(static_cast<TPhyMissileHitAtomic*>(m->hitAtomics.head->value)->active, 1u);
    m->RemoveHitAtomic(&a, one);
    EXPECT_EQ(m->hitAtomics.count, 1u);

    LaunchForward(m, {0, 5, 0}, 36);
    TPhyNetState s{{0, 5, 3}, {0, 0, 10}, {0, 0, 0, 1}, gTPhyManager->GetTime()};
    EXPECT_EQ(m->ApplyNetworkState(&s), 0u);  // not yet driven
    ASSERT_EQ(m->StartNetworkControl(0), 1u);
    TPhyNetPoseController* pose = m->netPose;
    EXPECT_EQ(m->StartNetworkControl(0), 1u);
    EXPECT_EQ(m->netPose, pose);
    EXPECT_EQ(m->Update(), 0u);  // the network drives it
    EXPECT_EQ(m->ApplyNetworkState(&s), 1u);
    s.position[1] = std::nanf("");
    EXPECT_EQ(m->ApplyNetworkState(&s), 0u);
    EXPECT_EQ(m->StopNetworkControl(), 1u);
    // Stopping only disables the controller, which still exists and can be read here. A repeated
    // start above likewise kept the one already made.
    EXPECT_EQ(pose->enabled, 0u);
    EXPECT_EQ(m->grip->enabled, 1u);
}

}  // namespace

namespace phytest {
namespace {

// What the missile entity asks of its physical missile: the launch with a
// copy of the record carrying the shot, the launcher and the target, the
// flags and the hover height; any other object answers as no missile.
TEST_F(MissileTest, TheMissileEntityLaunchesAndSteersThroughTheGameCalls)
{
    gTPhyManager->SetGravity(0, 0, 0);
    WriteMissileFiles("rocket", {{"HauteurFlottaison", 0.75f}});
    TEntity* e;
    TPhyMissile* m = MissileEntity(e, "MISSILE0_0", "rocket");
    TEntity& shooter = NewEntity("shooter", kEntityPod);
    TEntity& target = NewEntity("target", kEntityPod);
    EXPECT_EQ(PhyMissileGetState(m), 0u);
    EXPECT_EQ(PhyMissileGetFloatHeight(m), 0.75f);
    PhyMissileSetLauncher(m, &shooter);
    EXPECT_EQ(PhyMissileGetLauncher(m), &shooter);
    PhyMissileSetTarget(m, &target);
    EXPECT_EQ(PhyMissileGetTarget(m), &target);
    m->flags = TPhyMissile::kIsLock;
    EXPECT_EQ(PhyMissileGetFlags(m), kMissileIsLock);

    RwMatrix pose;
    LevelPose(&pose, {0, 5, 0});
    const RwVector3 direction = {0, 0, 2};
    ASSERT_EQ(PhyMissileLaunch(m, &pose, &direction, 36, 1.5f), 1u);
    EXPECT_EQ(PhyMissileGetState(m), kMissileFlying);
    EXPECT_EQ(PhyMissileGetFloatHeight(m), 0.75f) << "the shot's heights go to a copy";
    Fly(kFrame);
    EXPECT_NEAR(Velocity(m).z, 10, 0.5f);
    PhyMissileUpdate(m);

    EXPECT_EQ(PhyMissileGetState(nullptr), 0u);
    EXPECT_EQ(PhyMissileLaunch(nullptr, &pose, &direction, 36, 1), 0u);
    // A pod is no missile, and a missile no pod.
    TPhyObject* pod = PodEntity("POD1", {0, 2, 8}).physics;
    EXPECT_EQ(PhyMissileGetState(pod), 0u);
    EXPECT_EQ(PhyMissileGetFlags(pod), 0u);
    EXPECT_EQ(PhyMissileGetFloatHeight(pod), 0.0f);
    EXPECT_EQ(PhyMissileGetLauncher(pod), nullptr);
    EXPECT_EQ(PhyPodGetFloatingHeight(m), 0.0f);
    EXPECT_NE(PhyPodGetFloatingHeight(pod), 0.0f);
}

}  // namespace
}  // namespace phytest

// Track events that move objects through kit rigs: rotating objects on a
// hinge and motor, translating objects on a slider and force with key frames.
#include <gtest/gtest.h>

#include <cmath>

#include "RaceFixture.h"
#include "physics/events/TEventRotativeObject.h"
#include "physics/events/TEventTranslation.h"

namespace {

using namespace phytest;

class MotionTest : public RaceFixture {
protected:
    // The body's turn about world y, in radians (-pi to pi).
    static float Yaw(TPhyObject* o)
    {
        RwMatrix m;
        o->GetMatrix(&m);
        return std::atan2(-m.right.z, m.right.x);
    }
    static Vec3 Velocity(TPhyObject* o) { return o->MainCore()->GetLinearVelocity(); }
};

TEST_F(MotionTest, ARotatingObjectTurnsAtItsValueOnceStarted)
{
    TEntity& mill = BoxEntity("mill", {1, 1, 1}, {20, 1, 20}, 0);
    TEntity& wheel = BoxEntity("wheel", {1, 0.2f, 1}, {0, 5, 0});
    auto* rot = Own(new TEventRotativeObject("mill1", &mill, 0, 1, 0));
    EXPECT_EQ(mill.event, rot);
    EXPECT_FALSE(mill.physics->IsCollisionEnabled());
    TEntity& ghost = NewEntity("ghost", kEntityTrackObject);
    EXPECT_EQ(rot->AttachEntity(&ghost, 2), 0u);
    ASSERT_EQ(rot->AttachEntity(&wheel, 2), 1u);
    EXPECT_EQ(wheel.event, rot);
    EXPECT_STREQ(wheel.physics->MainBody()->GetGroup(), "up");

    Run(0.5f);  // unpowered, the hinge holds it where it is
    EXPECT_NEAR(Yaw(wheel.physics), 0, 1e-3f);
    EXPECT_NEAR(Position(wheel.physics).y, 5, 1e-3f);

    rot->Start();
    EXPECT_EQ(rot->active, 1u);
    Run(3);
    EXPECT_NEAR(wheel.physics->MainCore()->GetAngularVelocity().y, 2, 0.02f);
    const float before = Yaw(wheel.physics);
    Run(0.5f);
    EXPECT_NEAR(std::remainder(Yaw(wheel.physics) - before, 2 * 3.14159265f), 2 * 0.5f, 0.02f);
    EXPECT_NEAR(Position(wheel.physics).y, 5, 0.01f);
    EXPECT_EQ(rot->StartEntity(&wheel), 0u);  // active already

    // A value set while stopped waits for the next start.
    rot->Stop();
    EXPECT_FALSE(wheel.physics->MainBody()->IsInSimulation());
    rot->SetForceValue(&wheel, 1);
    auto* rig = static_cast<TEventRotativeObject::Rig*>(rot->rigs.head->value);
    EXPECT_EQ(rig->motor->GetPower(), 0);
    rot->Start();
    EXPECT_EQ(rig->motor->GetPower(), 1);
    EXPECT_EQ(rig->motor->GetMaxRotationSpeed(), 1);

    // A stop for an entity that is not attached stops the event.
    EXPECT_EQ(rot->StopEntity(&mill), 0u);
    EXPECT_EQ(rot->active, 0u);
    EXPECT_EQ(rot->StartEntity(&wheel), 1u);
    EXPECT_EQ(rot->active, 0u);

    ASSERT_EQ(rot->AttachEntity(&wheel, 3), 1u);
    EXPECT_EQ(rot->GetForceValue(&wheel), 3);
    EXPECT_EQ(rot->DetachEntity(&wheel), 1u);
    EXPECT_EQ(rot->rigs.count, 1u);
    EXPECT_FALSE(wheel.physics->MainBody()->IsInSimulation());
    EXPECT_STREQ(wheel.physics->MainBody()->GetGroup(), "up");
    EXPECT_EQ(rot->DetachEntity(&ghost), 0u);
}

TEST_F(MotionTest, TranslationKeyFramesSwitchAtTheFirstStepPastTheirDuration)
{
    gTPhyManager->SetGravity(0, 0, 0);
    MakeRoad();
    TEntity& rail = BoxEntity("rail", {1, 1, 1}, {20, 1, 20}, 0);
    TEntity& block = BoxEntity("block", {0.5f, 0.5f, 0.5f}, {0, 5, 0});
    auto* tr = Own(new TEventTranslation("slide", &rail));
    ASSERT_EQ(tr->AttachEntity(&block, 5, 1, 0, 0), 1u);
    EXPECT_FALSE(block.physics->MainBody()->IsInSimulation());
    EXPECT_NE(gTPhyManager->environment->GetValueManager().Find("EventTranslationObject_rail_block"), nullptr);
    tr->AddKeyFrame(10, 1, 0, 0, 2, 0);
    tr->AddKeyFrame(20, 0, 0, 1, 3, 0);
    tr->Start();
    auto* slide = static_cast<TEventTranslation::Slide*>(tr->slides.head->value);
    EXPECT_EQ(slide->value->GetValue(), 5);  // its own force first

    // The step at whose start the key-frame clock first passes 2 s.
    physkit::Environment* env = gTPhyManager->environment;
    const float step = env->GetStep();
    int switchStep = 0;
    for (float t = 0; !(t > 2); t += step) ++switchStep;
    const uint64_t start = env->GetStepCount();
    Vec3 beforeSwitch;
    while (slide->value->GetValue() == 5 && env->GetStepCount() - start < 200) {
        beforeSwitch = Position(block.physics);
        Run(step, [] {}, step);
    }
    EXPECT_EQ(env->GetStepCount() - start, uint64_t(switchStep));
    EXPECT_EQ(slide->value->GetValue(), 20);
    EXPECT_EQ(slide->direction[2], 1);
    EXPECT_NEAR(beforeSwitch.x, 0.5f * 0.5f * 2 * 2, 0.05f);  // 5 N on 10 kg for 2 s
    EXPECT_NEAR(beforeSwitch.z, 0, 1e-3f);

    Run(4, [] {}, step);  // the last key frame changes nothing more
    EXPECT_EQ(slide->value->GetValue(), 20);
    const Vec3 after = Position(block.physics);
    EXPECT_GT(after.z, 5);
    EXPECT_NEAR(after.x, beforeSwitch.x, 0.1f);
    EXPECT_EQ(tr->GetForceValue(&block), 20);
    EXPECT_EQ(tr->GetForceValue(&rail), 0);
}

TEST_F(MotionTest, TranslationStopsSpeedsAndStoresForcesWhileInactive)
{
    gTPhyManager->SetGravity(0, 0, 0);
    MakeRoad();
    TEntity& rail = BoxEntity("rail", {1, 1, 1}, {20, 1, 20}, 0);
    TEntity& a = BoxEntity("a", {0.5f, 0.5f, 0.5f}, {0, 5, 0});
    TEntity& b = BoxEntity("b", {0.5f, 0.5f, 0.5f}, {0, 5, 10});
    auto* tr = Own(new TEventTranslation("slide", &rail));
    ASSERT_EQ(tr->AttachEntity(&a, 50, 1, 0, 0), 1u);
    ASSERT_EQ(tr->AttachEntity(&b, 50, 1, 0, 0), 1u);

    // Without key frames an entity starts with its own force.
    EXPECT_EQ(tr->StartEntity(&a), 1u);
    auto* sa = static_cast<TEventTranslation::Slide*>(tr->slides.head->value);
    auto* sb = static_cast<TEventTranslation::Slide*>(tr->slides.tail->value);
    EXPECT_EQ(sa->value->GetValue(), 50);
    EXPECT_EQ(tr->active, 1u);
    tr->Stop();

    // A stored force waits for the next start; the owner means every entity.
    EXPECT_EQ(tr->ChangeForceValue(&rail, 30), 1u);
    EXPECT_EQ(sa->value->GetValue(), 0);
    EXPECT_EQ(sb->force, 30);
    tr->AddKeyFrame(30, 1, 0, 0, 0.5f, 0);
    tr->AddKeyFrame(30, 1, 0, 0, 1, 1);  // applied at 0.5 s: it stops every entity
    tr->Start();
    EXPECT_EQ(sa->value->GetValue(), 30);
    const float step = gTPhyManager->environment->GetStep();
    int stopStep = 0;
    for (float t = 0; !(t > 0.5f); t += step) ++stopStep;
    Run(step * float(stopStep - 1), [] {}, step);
    EXPECT_GT(Velocity(a.physics).x, 1);
    Run(step, [] {}, step);
    EXPECT_LE(Velocity(a.physics).x, 30.0f / 10 * step + 1e-4f);  // one step of push after the stop
    EXPECT_LE(Velocity(b.physics).x, 30.0f / 10 * step + 1e-4f);

    // Stopping one entity stops the event: the key frames wait, the other keeps its force.
    EXPECT_EQ(tr->StopEntity(&a), 1u);
    EXPECT_EQ(tr->active, 0u);
    const float time = tr->time;
    Run(0.2f, [] {}, step);
    EXPECT_EQ(tr->time, time);
    EXPECT_EQ(sb->value->GetValue(), 30);
    EXPECT_GT(Velocity(b.physics).x, 0.5f);
    EXPECT_EQ(Velocity(a.physics).x, 0);

    EXPECT_EQ(tr->RestartEntity(&a), 1u);
    EXPECT_NEAR(Position(a.physics).x, 0, 1e-4f);
    EXPECT_EQ(tr->DetachEntity(&a), 1u);
    EXPECT_EQ(a.event, nullptr);
    EXPECT_EQ(gTPhyManager->environment->GetValueManager().Find("EventTranslationObject_rail_a"), nullptr);
    EXPECT_EQ(tr->DetachEntity(&a), 0u);
}

}  // namespace

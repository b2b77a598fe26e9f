// The falling-objects event: its pool of copies, the launch rate, where and how
// copies fall, and what a touch or a long fall does to them.
#include <gtest/gtest.h>

#include <cmath>

#include "RaceFixture.h"
#include "RpRandom.h"
#include "physics/events/TEventFallingObjects.h"

namespace {

using namespace phytest;

class FallingTest : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        RpRandomSetSeed(7);
        rock_ = &BoxEntity("rock", {0.5f, 0.5f, 0.5f}, {50, 1, 50});
        rock_->physics->SetSimulationActive(0);
        RwMatrix pose;
        LevelPose(&pose, {0, 20, 0});  // the box's y runs along world -z, its z up
        sky_ = &BoxTrigger("sky", {-5, -5, -1}, {5, 5, 1}, pose);
        zone_ = &BoxTrigger("zone", {-1, -1, -1}, {1, 1, 1}, pose);
    }

    TEventFallingObjects* Make(uint16_t count, TFallingLaunchProperties launch = DefaultFallingLaunchProperties(),
                               TFallingTouchProperties touch = DefaultFallingTouchProperties(),
                               float gravity = 50)
    {
        const float down[3] = {0, -1, 0};
        return Own(new TEventFallingObjects("rain", sky_, rock_, zone_, launch, touch, down, gravity, count));
    }
    static TEventFallingObjects::Record& Record(TEventFallingObjects* ev, int i)
    {
        TPtrListNode* n = ev->objects.head;
        while (i--) n = n->next;
        return *static_cast<TEventFallingObjects::Record*>(n->value);
    }
    // One script call of the update after `dt` seconds.
    static void Tick(TEventFallingObjects* ev, float dt)
    {
        seams::frameTime = dt;
        ev->Update();
    }
    static Vec3 FramePosition(TEntity* trigger)
    {
        const RwMatrix* m = RwFrameGetWorldMatrix(trigger->frame);
        return {m->pos.x, m->pos.y, m->pos.z};
    }

    TEntity* rock_;
    TEntity* sky_;
    TEntity* zone_;
};

TEST_F(FallingTest, CopiesLaunchAtTheRateOfTheirWindowFromWholeOffsetsInTheOwnersBox)
{
    TEventFallingObjects* ev = Make(4);
    ASSERT_EQ(ev->objects.count, 4u);
    TEntity* copy = Record(ev, 2).entity;
    EXPECT_EQ(copy->name, "rockFallingObjects_2");
    EXPECT_STREQ(copy->physics->MainBody()->GetGroup(), "falling");
    EXPECT_EQ(copy->event, ev);
    EXPECT_EQ(rock_->event, ev);
    EXPECT_EQ(Record(ev, 2).area->name, "zoneFallingObjects_2");
    EXPECT_EQ(Record(ev, 2).area->isStatic, 0u);

    Tick(ev, 0);  // nothing before the start
    EXPECT_EQ(ev->launchedTotal, 0);
    ev->Start();
    // After each quarter second: trunc((t + 0.5) x 2) in a window that restarts past 1 s.
    const int launched[] = {1, 1, 2, 2, 3, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        Tick(ev, i ? 0.25f : 0);
        EXPECT_EQ(ev->launchedInWindow, launched[i]) << i;
    }
    EXPECT_EQ(ev->launchedTotal, 4);

    // Launch points: whole offsets from the box's corner, taken through the
    // owner's frame (x along x, box y along world -z, box z up).
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = Position(Record(ev, i).entity->physics);
        EXPECT_GE(p.x, -5);
        EXPECT_LT(p.x, 5);
        EXPECT_NEAR(p.x + 5, std::round(p.x + 5), 1e-4f);
        EXPECT_GE(p.z, -5);
        EXPECT_LE(p.z, 5);
        EXPECT_GE(p.y, 19);
        EXPECT_LE(p.y, 21);
        EXPECT_EQ(Record(ev, i).state, TEventFallingObjects::kFalling);
    }
}

TEST_F(FallingTest, ACopyFallsAtGravityPlusItsFieldOverItsMass)
{
    TEventFallingObjects* ev = Make(1);
    ev->Start();
    Tick(ev, 0);
    ASSERT_EQ(Record(ev, 0).state, TEventFallingObjects::kFalling);
    TPhyObject* o = Record(ev, 0).entity->physics;
    Run(1);
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().y, -(9.81f + 50.0f / 10), 0.05f);
    EXPECT_FLOAT_EQ(ev->GetGravityValue(sky_), 50);

    // The owner changes every copy, a copy only its own field.
    EXPECT_EQ(ev->ChangeGravityValue(sky_, 0), 1u);
    EXPECT_EQ(ev->GetGravityValue(Record(ev, 0).entity), 0);
    const float v = o->MainCore()->GetLinearVelocity().y;
    const uint64_t steps = gTPhyManager->environment->GetStepCount();
    Run(1);
    const float seconds = float(gTPhyManager->environment->GetStepCount() - steps) * gTPhyManager->environment->GetStep();
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().y - v, -9.81f * seconds, 1e-3f);
    EXPECT_EQ(ev->ChangeGravityDirection(Record(ev, 0).entity, 0, 1, 0), 1u);
    EXPECT_EQ(Record(ev, 0).gravityDirection[1], -1);  // the record keeps its own
    EXPECT_EQ(ev->ChangeGravityValue(zone_, 3), 0u);
}

TEST_F(FallingTest, ATouchSendsTheCopyBackWhileItsAreaStaysForItsLifeTime)
{
    TEventFallingObjects* ev = Make(1);
    ev->Start();
    Tick(ev, 0);
    TEventFallingObjects::Record& r = Record(ev, 0);
    Run(0.5f);
    Tick(ev, 0.5f);  // falling: the area copy follows
    const Vec3 touched = Position(r.entity->physics);
    EXPECT_NEAR(FramePosition(r.area).y, touched.y, 1e-4f);

    EXPECT_EQ(ev->TouchObject(r.entity), 1u);
    EXPECT_EQ(ev->TouchObject(rock_), 0u);
    Tick(ev, 0.1f);
    EXPECT_EQ(r.state, TEventFallingObjects::kStaying);
    EXPECT_NEAR(Position(r.entity->physics).x, 50, 1e-4f);  // back at the template's place
    EXPECT_FALSE(r.entity->physics->MainBody()->IsInSimulation());
    EXPECT_EQ(r.entity->physics->FindController(ev->GravityName(r.entity).c_str()), nullptr);
    EXPECT_NEAR(FramePosition(r.area).y, touched.y, 1e-4f);

    ev->Pause();  // the area stays 2000 ms of event clock; a pause stops that clock
    Tick(ev, 5);
    EXPECT_EQ(r.state, TEventFallingObjects::kStaying);
    ev->Start();
    Tick(ev, 1.95f);
    EXPECT_EQ(r.state, TEventFallingObjects::kStaying);
    Tick(ev, 0.1f);
    EXPECT_EQ(r.state, TEventFallingObjects::kToReset);
    ev->Pause();
    Tick(ev, 0);
    EXPECT_EQ(r.state, TEventFallingObjects::kWaiting);
    EXPECT_NEAR(FramePosition(r.area).x, 50, 1e-4f);
}

TEST_F(FallingTest, ASurvivorFallsOnAndOnlyFastCopiesAreRecycledAfterTheirLifeTime)
{
    TFallingTouchProperties survive = DefaultFallingTouchProperties();
    survive.flagSurvive = 1;
    TFallingLaunchProperties launch = DefaultFallingLaunchProperties();
    launch.lifeTime = 1000;
    launch.checkSpeed = 10;
    TEventFallingObjects* ev = Make(2, launch, survive);
    ev->Start();
    Tick(ev, 0);
    Tick(ev, 0.5f);
    TEventFallingObjects::Record& fast = Record(ev, 0);
    TEventFallingObjects::Record& still = Record(ev, 1);
    ASSERT_EQ(still.state, TEventFallingObjects::kFalling);
    still.entity->physics->MainCore()->SetLinearVelocity({});
    still.entity->physics->SetSimulationActive(0);  // it lies still
    ev->TouchObject(fast.entity);
    Run(0.3f);
    Tick(ev, 0.3f);
    EXPECT_EQ(fast.state, TEventFallingObjects::kTouched);  // it keeps falling
    EXPECT_NEAR(FramePosition(fast.area).y, Position(fast.entity->physics).y, 1e-4f);
    Run(0.3f);
    Tick(ev, 0.3f);  // 1100 ms after its launch and faster than 10 km/h
    EXPECT_EQ(fast.state, TEventFallingObjects::kToReset);
    Tick(ev, 0.5f);  // 1100 ms after the second one's launch, but still
    EXPECT_EQ(still.state, TEventFallingObjects::kFalling);
    EXPECT_EQ(fast.state, TEventFallingObjects::kWaiting);
}

TEST_F(FallingTest, UnusualSetUps)
{
    // A copy whose name is taken gets no record.
    TEntity& taken = NewEntity("rockFallingObjects_1", kEntityTrackObject);
    TEventFallingObjects* ev = Make(3);
    EXPECT_EQ(ev->objects.count, 2u);
    events_.clear();
    EXPECT_EQ(seams::deleted.size(), 2u);
    std::erase(seams::entities, &taken);

    // A box narrower than a unit on an axis launches from its minimum there;
    // the point flag without points launches from the box too.
    RwMatrix pose;
    RwMatrixSetIdentity(&pose);
    sky_ = &BoxTrigger("slot", {2.25f, 0, 0}, {2.75f, 10, 10}, pose);
    TFallingLaunchProperties launch = DefaultFallingLaunchProperties();
    launch.flagGenerationPointArray = 1;
    ev = Make(1, launch);
    ev->Start();
    Tick(ev, 0);
    EXPECT_FLOAT_EQ(Position(Record(ev, 0).entity->physics).x, 2.25f);

    // Listed points in turn, at most as many as points in a window.
    events_.clear();
    const float points[6] = {1, 2, 3, -1, -2, -3};
    launch.points = points;
    launch.pointCount = 2;
    launch.generationStyle = 2;
    launch.launchRate = 100;
    ev = Make(3, launch);
    ev->Start();
    Tick(ev, 0);
    EXPECT_EQ(ev->launchedInWindow, 2);
    EXPECT_FLOAT_EQ(Position(Record(ev, 0).entity->physics).z, 3);
    EXPECT_FLOAT_EQ(Position(Record(ev, 1).entity->physics).z, -3);
    EXPECT_EQ(Record(ev, 2).state, TEventFallingObjects::kWaiting);

    // An event without copies has no gravity to report.
    events_.clear();
    EXPECT_EQ(Make(0)->GetGravityValue(sky_), 0);
}

TEST_F(FallingTest, AChangeForEveryCopyStopsAtAFallingCopyWithoutItsField)
{
    TEventFallingObjects* ev = Make(3);
    ev->Start();
    Tick(ev, 0);
    Tick(ev, 0.5f);
    ASSERT_EQ(Record(ev, 1).state, TEventFallingObjects::kFalling);
    Record(ev, 1).entity->physics->RemoveForceField(ev->GravityName(Record(ev, 1).entity).c_str());
    EXPECT_EQ(ev->ChangeGravityValue(sky_, 7), 0u);
    EXPECT_EQ(Record(ev, 0).gravityValue, 7);
    EXPECT_EQ(Record(ev, 2).gravityValue, 50);

    ev->ReInit();  // every copy back to waiting, the event stopped
    EXPECT_EQ(Record(ev, 0).state, TEventFallingObjects::kWaiting);
    EXPECT_EQ(ev->active, 0u);
    EXPECT_EQ(ev->launchedInWindow, 0);
}

}  // namespace

// Jumpers carry entities along a spline for a while; pichnettes flick them
// periodically with a randomised push. Both run on a script's per-frame call
// and time themselves on the game's millisecond clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "RaceFixture.h"
#include "RpRandom.h"
#include "RpSpline.h"
#include "game/core/NameKey.h"
#include "game/core/TKeyList.h"
#include "physics/events/TEventAlternateCollision.h"
#include "physics/events/TEventFallingObjects.h"
#include "physics/events/TEventForceField.h"
#include "physics/events/TEventJumper.h"

namespace {

using namespace phytest;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class JumperTest : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        gTPhyManager->SetGravity(0, 0, 0);
        RwMatrix pose;
        LevelPose(&pose, {});
        pad_ = &BoxTrigger("pad", {-1, -1, -1}, {1, 1, 1}, pose);
        car_ = &BoxEntity("car", {0.5f, 0.5f, 0.5f}, {0, 2, 0});
    }

    // An open spline from (0, 2, 0) up to (0, 12, 40), saved where the jumper reads it.
    void WriteSpline(const std::string& path)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const RwVector3 points[4] = {{0, 2, 0}, {0, 8, 10}, {0, 12, 25}, {0, 12, 40}};
        RpSpline* s = RpSplineCreate(4, rpSPLINETYPEOPENLOOPBSPLINE, points);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(RpSplineSave(s, path.c_str()));
        RpSplineDestroy(s);
    }

    TEventJumper* Jumper(const char* file, float duration)
    {
        return Own(new TEventJumper("jumper", pad_, file, duration, 1, 0.9f, 0.5f, 140, 100, 4200));
    }

    TEntity* pad_;
    TEntity* car_;
};

TEST_F(JumperTest, AJumperCarriesAlongItsSplineAndReleasesAfterItsDuration)
{
    seams::trackName = "Canyon";
    WriteSpline("OBJETS3D/Canyon/hop.spl");
    TEventJumper* j = Jumper("hop.spl", 600);
    ASSERT_NE(j->spline, nullptr);
    ASSERT_EQ(j->InsertEntity(car_), 1u);
    EXPECT_EQ(car_->event, j);
    EXPECT_EQ(car_->physics->drag->enabled, 1u);
    EXPECT_EQ(j->GetNumAnimatedPod(), 1);

    // Some time on, the drag pulls the car toward the spline's point of that time.
    SleepMs(100);
    const uint32_t start = static_cast<TEventJumper::Carried*>(j->carried.head->value)->startTime;
    const auto before = float(uint32_t(GetTimeMs()) - start);
    j->Update();
    const auto after = float(uint32_t(GetTimeMs()) - start);
    const physkit::Vec3 target = car_->physics->drag->GetTargetPosition();
    RwVector3 early, late, tangent;
    RpSplineEvaluate(j->spline, rpSPLINEPATHNICEENDS, before / 600, &early, &tangent);
    RpSplineEvaluate(j->spline, rpSPLINEPATHNICEENDS, std::min(after / 600, 1.0f), &late, &tangent);
    EXPECT_GT(target.z, 0.1f);
    EXPECT_GE(target.z, early.z - 1e-3f);
    EXPECT_LE(target.z, late.z + 1e-3f);
    Run(0.1f);
    EXPECT_GT(Position(car_->physics).z, 0.01f);
    EXPECT_GT(physkit::Length(car_->physics->MainCore()->GetLinearVelocity()), 0.1f);

    SleepMs(520);
    j->Update();
    EXPECT_EQ(j->GetNumAnimatedPod(), 0);
    EXPECT_EQ(car_->event, nullptr);
    EXPECT_EQ(car_->physics->drag->enabled, 0u);
    EXPECT_EQ(physkit::Length(car_->physics->MainCore()->GetLinearVelocity()), 0);
    ASSERT_EQ(car_->NotesOf(kNotifyScriptEvent).size(), 1u);
    EXPECT_EQ(j->Release(car_), 0u);
}

TEST_F(JumperTest, WithoutItsSplineAJumperHoldsTheEntityAndStillReleasesIt)
{
    TEventJumper* j = Jumper("missing.spl", 100);
    EXPECT_EQ(j->spline, nullptr);
    TEntity& ghost = NewEntity("ghost", kEntityTrackObject);
    EXPECT_EQ(j->InsertEntity(&ghost), 0u);
    ASSERT_EQ(j->InsertEntity(car_), 1u);
    ASSERT_EQ(j->InsertEntity(car_), 1u);  // counted twice
    EXPECT_EQ(j->GetNumAnimatedPod(), 2);
    j->Update();
    Run(0.05f);
    EXPECT_NEAR(Position(car_->physics).z, 0, 1e-3f);
    SleepMs(120);
    j->Update();
    EXPECT_EQ(j->GetNumAnimatedPod(), 0);
    EXPECT_EQ(car_->NotesOf(kNotifyScriptEvent).size(), 2u);
}

// A released pod's script is told while the jumper runs: it may delete the
// jumper, run it again or give it a pod. Each record goes before its pod is
// told, and is released once.
TEST_F(JumperTest, AReleasedPodsScriptMayDeleteOrRunTheJumperAgain)
{
    struct Case {
        const char* answer;
        size_t released;  // notifications the two records gave
        uint16_t left;    // records carried afterwards
    };
    const Case cases[] = {{"deletes it", 1, 0}, {"runs it again", 2, 0}, {"inserts a pod", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        car_->notes.clear();
        auto* j = new TEventJumper("jumper", pad_, "missing.spl", 0, 1, 0.9f, 0.5f, 140, 100, 4200);
        ASSERT_EQ(j->InsertEntity(car_), 1u);
        ASSERT_EQ(j->InsertEntity(car_), 1u);
        bool answered = false;
        seams::onNotify = [&](TEntity&, uint32_t code) {
            if (code != kNotifyScriptEvent || answered) return;
            answered = true;
            if (std::strcmp(c.answer, "deletes it") == 0) {
                DestroyEvent(j);
                j = nullptr;
            } else if (std::strcmp(c.answer, "runs it again") == 0) {
                j->Update();
            } else {
                j->InsertEntity(car_);
            }
        };
        if (j) j->Update();
        seams::onNotify = nullptr;
        EXPECT_EQ(car_->NotesOf(kNotifyScriptEvent).size(), c.released);
        if (!j) continue;
        EXPECT_EQ(j->GetNumAnimatedPod(), c.left);
        DestroyEvent(j);
    }
}

TEST_F(JumperTest, FlicksVaryWithinTheirRangesInStepsOfOnePercent)
{
    TEventPichnette::Flick f{};
    f.direction[0] = 0, f.direction[1] = 0, f.direction[2] = 1;
    f.force = 10;
    float strength, d[3];
    RpRandomSetSeed(3);
    TEventPichnette::Draw(f, &strength, d);
    EXPECT_EQ(strength, 10);
    EXPECT_EQ(d[2], 1);

    f.forceVariation = 0.5f;
    f.angleVariation = 30;
    for (int i = 0; i < 300; ++i) {
        TEventPichnette::Draw(f, &strength, d);
        ASSERT_GE(strength, 5);
        ASSERT_LT(strength, 15);
        const float percent = (strength - 5) / 10 * 100;
        ASSERT_NEAR(percent, std::round(percent), 1e-3f);
        ASSERT_NEAR(physkit::Length({d[0], d[1], d[2]}), 1, 1e-4f);
        ASSERT_GE(d[2], std::cos(30.5f * 3.14159265f / 180));  // within the angle of the base direction
    }
}

TEST_F(JumperTest, APichnetteFlicksItsEntitiesEveryPeriodWhileTheyRun)
{
    TEventPichnette* p = Own(new TEventPichnette("flick", pad_, 0, 0, 1, 0));
    TEntity& ghost = NewEntity("ghost", kEntityTrackObject);
    EXPECT_EQ(p->InsertEntity(&ghost, 0, 0, 1, 5, nullptr, nullptr, 200, 0, 0), 0u);
    ASSERT_EQ(p->InsertEntity(car_, 0, 0, 1, 5, nullptr, nullptr, 200, 0, 0), 1u);
    EXPECT_TRUE(car_->physics->MainBody()->IsPhantom());
    EXPECT_STREQ(car_->physics->MainBody()->GetGroup(), "up");
    EXPECT_EQ(p->FindRecordByName("car"), p->records.head->value);

    // Start fires at once and leaves the event's flag alone.
    p->Start();
    EXPECT_EQ(p->active, 0u);
    EXPECT_TRUE(car_->physics->IsThrustOn());
    Run(1.0f / 60);
    const float flicked = car_->physics->MainCore()->GetLinearVelocity().z;
    EXPECT_NEAR(flicked, 5, 1e-3f);  // the push in its body axes: the box stands level

    // The period passes: another flick adds the same push.
    p->Update();
    EXPECT_NEAR(car_->physics->MainCore()->GetLinearVelocity().z, flicked, 1e-3f);
    SleepMs(220);
    p->Update();
    Run(1.0f / 60);
    EXPECT_NEAR(car_->physics->MainCore()->GetLinearVelocity().z, 2 * flicked, 1e-3f);

    // A stopped record freezes its entity at every update.
    p->StopEntity(car_);
    p->Update();
    EXPECT_FALSE(car_->physics->MainBody()->IsInSimulation());
    p->StartEntity(car_);
    EXPECT_TRUE(car_->physics->MainBody()->IsInSimulation());
    p->RemoveEntity(car_);
    EXPECT_EQ(p->records.count, 0u);
    EXPECT_TRUE(car_->physics->MainBody()->IsPhantom());
}

TEST_F(JumperTest, EventsAreRenamedDestroyedAndTornDownAsTheScriptsExpect)
{
    // The registry keys an event by its first name.
    TKeyList registry;
    TEventJumper* j = new TEventJumper("first", pad_, "none.spl", 100, 0, 1, 1, 1, 1, 1);
    registry.Add(NameKey(0, "first"), j);
    j->Rename(std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(j->name), 255u);
    EXPECT_EQ(registry.Find(NameKey(0, "first"))->value, j);
    j->InsertEntity(car_);
    pad_->event = j;

    auto* p = new TEventPichnette("second", pad_, 0, 0, 1, 0);
    registry.Add(NameKey(0, "second"), p);
    car_->inEvent = 1;
    DestroyEvent(j);
    registry.Remove(NameKey(0, "first"));
    EXPECT_EQ(car_->event, nullptr);
    EXPECT_EQ(pad_->event, nullptr);

    // At the race's end the events still registered go before the environment.
    pad_->event = p;
    DestroyEvents(&registry);
    EXPECT_EQ(registry.count, 0u);
    EXPECT_EQ(pad_->event, nullptr);
}

TEST_F(JumperTest, NamesBuiltFromLongNamesAreCutToTheirFields)
{
    // A copy's name cut to 255 characters can be its original's own: refused.
    TEntity& door = NewEntity(std::string(255, 'd').c_str(), kEntityTrackObject);
    door.model = "door";
    door.physics = MakeObject("door", {col::Box({}, {1, 1, 1})}, 10, {0, 2, 10}, &door);
    auto* doors = Own(new TEventAlternateCollision("doors", pad_, 0));
    EXPECT_EQ(doors->AttachEntity(&door), 0u);

    // The falling copies of a long-named template all get the same cut name.
    TEntity& rock = NewEntity(std::string(250, 'r').c_str(), kEntityTrackObject);
    rock.model = "rock";
    rock.physics = MakeObject("rock", {col::Box({}, {0.5f, 0.5f, 0.5f})}, 10, {50, 1, 50}, &rock);
    const float down[3] = {0, -1, 0};
    auto* rain = Own(new TEventFallingObjects("rain", pad_, &rock, nullptr, DefaultFallingLaunchProperties(),
                                              DefaultFallingTouchProperties(), down, 1, 3));
    ASSERT_EQ(rain->objects.count, 1u);
    auto* record = static_cast<TEventFallingObjects::Record*>(rain->objects.head->value);
    EXPECT_EQ(record->entity->name.size(), 255u);
    for (const TEntity* e : seams::entities) EXPECT_LE(e->name.size(), 255u);

    // A field named longer than a controller's name still finds its controllers.
    const std::string fieldName(200, 'w');
    auto* field = Own(new TEventForceField(fieldName.c_str(), pad_, 10, 0, 0, 1, 0, 0, 4));
    ASSERT_EQ(field->InsertEntity(car_), 1u);
    ASSERT_EQ(field->InsertEntity(car_), 1u);
    EXPECT_NE(car_->physics->FindController(fieldName.c_str()), nullptr);
    field->Stop();
    EXPECT_EQ(static_cast<TPhyForceFieldController*>(car_->physics->FindController(fieldName.c_str()))->active, 0u);
    EXPECT_EQ(car_->physics->controllers.count, 1u);
    field->RemoveEntity(car_);
    EXPECT_EQ(car_->physics->controllers.count, 0u);
}

}  // namespace

// Physical objects from collision files the tests write, and the force laws
// that push them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "PhysicsFixture.h"
#include "game/calls/Physics.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "physics/events/TEventForceField.h"
#include "physics/objects/TPhyController.h"
#include "physics/objects/TPhyObject.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/objects/TPhyTrackProbe.h"

namespace {

using namespace phytest;

constexpr float kStep = 1.0f / 60;  // the kit's internal step

class ObjectTest : public PhysicsFixture {};

// No gravity: the controllers alone move the bodies.
class LawTest : public PhysicsFixture {
protected:
    // gtest constructs the fixture before it calls SetUp, so the gravity is already zero when the
    // set-up begins.
    LawTest() { gravity_ = {}; }
    // A cube of 1 kg moving at v.
    TPhyObject* Moving(Vec3 v)
    {
        TPhyObject* o = MakeObject("cube", {col::Box({}, {0.5f, 0.5f, 0.5f})}, 1);
        o->MainCore()->SetLinearVelocity(v);
        return o;
    }
};

TEST_F(ObjectTest, ABoxFallsFromHInTheTimeOfFreeFallAndRestsAtHalfItsHeight)
{
    MakeRoad();
    const float h = 3, half = 0.5f;
    TPhyObject* box = MakeObject("box", {col::Box({}, {half, half, half})}, 10, {0, half + h, 0});
    float landed = -1, t = 0;
    Run(2.5f, [&] {
        // Only the first arrival is kept: landed stays at -1 until the underside is within 1 cm of
        // the road, and later steps cannot overwrite it.
        if (landed < 0 && Position(box).y - half <= 0.01f) landed = t;
        t += kStep;
    });
    // The centre started at half + h, so the underside fell the whole 3 m: sqrt(6 / 9.81) = 0.78
    // s. The rest of the 2.5 s lets the box settle.
    EXPECT_NEAR(landed, std::sqrt(2 * h / 9.81f), 2 * kStep);
    EXPECT_NEAR(Position(box).y, half, 0.02f);
    EXPECT_LT(box->GetSpeedKmh(), 0.5f);
}

// Logs each setter with the name the parameters hold at that moment, then passes the call on so
// that the setting still takes effect. Calls made while the base class is being constructed cannot
// reach these overrides, so the log holds nothing from the creation.
struct Recording : TPhyObject {
    using TPhyObject::TPhyObject;
    std::vector<std::string> calls;
    void Note(const char* what) { calls.push_back(std::string(what) + ":" + params.name); }
    void SetMass(float m) override { Note("mass"), TPhyObject::SetMass(m); }
    void SetFriction(float f) override { Note("friction"), TPhyObject::SetFriction(f); }
    void SetElasticity(float e) override { Note("elasticity"), TPhyObject::SetElasticity(e); }
    void SetImmobile(int32_t i) override { Note("immobile"), TPhyObject::SetImmobile(i); }
    void SetTranslationDamping(float d) override { Note("translation"), TPhyObject::SetTranslationDamping(d); }
    void SetRotationDamping(float x, float y, float z) override
    {
        Note("rotation"), TPhyObject::SetRotationDamping(x, y, z);
    }
};

TEST_F(ObjectTest, SetParamsAppliesEachSettingInItsOrderAndTheNameBeforeImmobility)
{
    WriteCol("r.col", {Part("r", 1, 0, {col::Box({}, {1, 1, 1})})});
    Recording r(ObjectParams("old", 2), "r.col", gTPhyManager, 0, nullptr);
    TPhyObjectParams p = ObjectParams("new", 5, 0.25f, 0.75f);
    p.AmortissementTranslation = 0.5f;
    p.AmortissementRotationX = 1, p.AmortissementRotationY = 2, p.AmortissementRotationZ = 3;
    r.SetParams(p);
    // The name in each entry shows when the parameters' name was replaced: the first four setters
    // still see "old" and the last two "new", so the change lies between the mass and the
    // immobility. Reordering the calls in SetParams breaks this list.
    const std::vector<std::string> order = {"rotation:old", "elasticity:old", "friction:old",
                                            "mass:old",     "immobile:new",   "translation:new"};
    EXPECT_EQ(r.calls, order);
    physkit::Core* c = r.MainCore();
    EXPECT_EQ(c->GetMass(), 5);
    EXPECT_EQ(c->GetTranslationDamping(), 0.5f);
    EXPECT_EQ(c->GetRotationDamping().z, 3);
    EXPECT_EQ(r.material->GetFriction(), 0.25f);
    EXPECT_EQ(r.material->GetElasticity(), 0.75f);
}

TEST_F(LawTest, DampSpeedKeepsTheRestOfTheSpeedAndRefusesFactorsOutsideZeroToOne)
{
    TPhyObject* o = Moving({3, 0, 4});
    EXPECT_NEAR(o->GetSpeedKmh(), 18, 1e-4f);
    // NaN compares false with everything, so a check for f < 0 or f > 1 would let it through; the
    // factor has to be accepted for lying inside the range.
    for (float f : {1.01f, -0.1f, std::nanf("")}) EXPECT_EQ(o->DampSpeed(f), 0u) << f;
    EXPECT_NEAR(o->GetSpeedKmh(), 18, 1e-4f);
    // The factor is the share taken away, not the share kept: from 5 m/s, or 18 km/h, 0.5 leaves 9
    // km/h and 1 stops the object.
    EXPECT_EQ(o->DampSpeed(0.5f), 1u);
    EXPECT_NEAR(o->GetSpeedKmh(), 9, 1e-4f);
    EXPECT_EQ(o->DampSpeed(1), 1u);
    EXPECT_EQ(o->GetSpeedKmh(), 0);

    // A push in the body's axes arrives in world axes at the next step.
    RwMatrix m;
    LevelPose(&m, {});
    o->SetMatrix(&m);
    const float down[3] = {0, 0, -2};  // the body's -z is the world's -y
    // The direction has length 2 but counts as a unit vector: a push of 3 on 1 kg gives 3 m/s, not
    // 6.
    o->ApplyPush(down, 3);
    Run(kStep);
    Vec3 v = o->MainCore()->GetLinearVelocity();
    EXPECT_NEAR(v.y, -3, 1e-4f);
    EXPECT_NEAR(v.x, 0, 1e-4f);
    float local[3];
    o->GetLocalSpeedKmh(local);
    EXPECT_NEAR(local[2], -3 * 3.6f, 1e-3f);
}

TEST_F(LawTest, ForceFieldsAreFoundByNameAndTakeTheSpeedScale)
{
    TPhyObject* o = Moving({});
    EXPECT_EQ(o->AddForceField("wind", 10, 36, 0, 1, 0, 0), 1u);
    EXPECT_EQ(o->AddForceField("wind", 99, 0, 0, 0, 1, 0), 0u);
    EXPECT_EQ(o->controllers.count, 1u);
    ASSERT_NE(o->FindController("wind"), nullptr);
    EXPECT_EQ(o->FindController("wind")->kind, kControllerForceField);
    EXPECT_EQ(o->FindController("calm"), nullptr);
    EXPECT_EQ(o->SetForceFieldMagnitude("calm", 1), 0u);
    // Removing an unknown name counts as done and returns 1, whereas changing an unknown field
    // returns 0.
    EXPECT_EQ(o->RemoveForceField("calm"), 1u);

    // The first step applies the whole magnitude, later ones F(1 - e^(-3.6|v.d|/s)).
    Run(kStep);
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().x, 10 * kStep, 1e-5f);
    o->MainCore()->SetLinearVelocity({5, 0, 0});
    Run(kStep);
    // At 5 m/s along the force and a scale of 36 the exponent is 3.6 x 5 / 36 = 0.5, so this step
    // applies 1 - e^-0.5 = 0.39 of the 10 N. The check after the next step adds a full 1 to that
    // share.
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().x, 5 + 10 * (1 - std::exp(-0.5f)) * kStep, 1e-5f);
    // A speed scale of 0 always applies the whole magnitude.
    EXPECT_EQ(o->SetForceFieldSpeedScale("wind", 0), 1u);
    Run(kStep);
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().x, 5 + 10 * (2 - std::exp(-0.5f)) * kStep, 1e-5f);

    // Towards a point, switched off, removed.
    EXPECT_EQ(o->SetForceFieldMode("wind", 1), 1u);
    // In mode 1 the vector is a place instead of a direction. The body is a little off the y axis
    // by now, so the pull has a small x part, which the wider tolerance of 1e-3 allows for.
    EXPECT_EQ(o->SetForceFieldVector("wind", 0, 100, 0), 1u);
    o->MainCore()->SetLinearVelocity({});
    Run(kStep);
    Vec3 v = o->MainCore()->GetLinearVelocity();
    EXPECT_NEAR(v.y, 10 * kStep, 1e-4f);
    EXPECT_NEAR(v.x, 0, 1e-3f);
    EXPECT_EQ(o->SetForceFieldActive("wind", 0), 1u);
    Run(kStep);
    EXPECT_EQ(o->MainCore()->GetLinearVelocity().y, v.y);
    EXPECT_EQ(o->RemoveForceField("wind"), 1u);
    EXPECT_EQ(o->controllers.count, 0u);
}

TEST_F(LawTest, AThrustAgainstPropulsionTendsToItsTopSpeed)
{
    TPhyObject* o = Moving({});
    const float F = 1, c = 0.01f;
    const float dir[3] = {0, 0, 2};
    o->AddThrust(dir, F);
    EXPECT_EQ(o->IsThrustOn(), 0u);
    TPhyPropulsionController propulsion(o->MainCore(), {});
    propulsion.baseCoefficient = c;
    // At rest the propulsion applies nothing, so the thrust alone moves the body.
    o->SetThrustOn(1);
    Run(kStep);
    // The thrust acts as an impulse in each step and is not scaled by the step's length: F = 1 on
    // 1 kg gives 1 m/s in one step. The drag is a force, which is why kStep stands in the balance
    // below.
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().z, F, 1e-5f);
    Run(3);
    // At top speed the drag of one step, 25.92 x 0.01 x v² / 60, takes away exactly the 1 m/s the
    // thrust adds, so v = sqrt(1 / 0.00432) = 15.2 m/s.
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().z, std::sqrt(F / (25.92f * c * kStep)), 0.01f);
    EXPECT_EQ(propulsion.currentCoefficient, c);
    // Below full throttle the fixed coefficient holds: four times the drag, half the speed.
    propulsion.sumMode = 0;
    propulsion.fixedCoefficient = 4 * c;
    Run(3);
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().z, std::sqrt(F / (25.92f * 4 * c * kStep)), 0.01f);
}

TEST_F(LawTest, GripRemovesTheLateralSpeedBelowTheGripSpeedAndPartOfItAbove)
{
    struct Case {
        // The coefficients are the share of the lateral speed removed in a step, and gripKmh is
        // the limit above which the skid coefficient takes over. The 5 m/s along x are 18 km/h: a
        // limit of 18 still grips and leaves 2.5, a limit of 17.9 skids and leaves nothing.
        float gripKmh, gripCoefficient, skidCoefficient, vxAfter;
        uint32_t skidding;
    } cases[] = {
        {0, 0.5f, 1, 0, 1},      // skidding with k = 1 cancels the lateral speed in one step
        {18, 0.5f, 1, 2.5f, 0},  // 5 m/s is exactly 18 km/h: gripping
        {17.9f, 0.5f, 1, 0, 1},
        {100, 1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        TPhyObject* o = Moving({5, 0, 3});
        TPhyGripController grip(o->MainCore(), {});
        grip.gripSpeed = k.gripKmh;
        grip.gripCoefficient = k.gripCoefficient;
        grip.skidCoefficient = k.skidCoefficient;
        Run(kStep);
        Vec3 v = o->MainCore()->GetLinearVelocity();
        EXPECT_NEAR(v.x, k.vxAfter, 1e-4f) << k.gripKmh;
        EXPECT_NEAR(v.z, 3, 1e-4f);
        EXPECT_EQ(grip.skidding, k.skidding) << k.gripKmh;
        objects_.clear();
    }

    // A delay that has not run out holds the grip back.
    TPhyObject* o = Moving({5, 0, 0});
    TPhyGripController grip(o->MainCore(), {});
    grip.skidCoefficient = 1;
    grip.SetStartDelay(100);
    Run(5 * kStep);
    // The delay is in milliseconds: five steps make 83, less than 100. Two more make 117, and by
    // then a skid coefficient of 1 has removed the whole lateral speed.
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().x, 5, 1e-4f);
    Run(2 * kStep);
    EXPECT_NEAR(o->MainCore()->GetLinearVelocity().x, 0, 1e-4f);

    // A reboost while skidding switches to the reboost coefficient for one command.
    grip.skidding = 1;
    grip.StartReboost();
    EXPECT_EQ(grip.reboostActive, 1u);
    // A second start while a reboost is active ends it and leaves only the request standing. A
    // start without skidding, below, also sets the request and activates nothing.
    grip.StartReboost();
    EXPECT_EQ(grip.reboostRequested, 1u);
    EXPECT_EQ(grip.reboostActive, 0u);
    grip.StopReboost();
    grip.skidding = 0;
    grip.StartReboost();
    EXPECT_EQ(grip.reboostRequested, 1u);
    EXPECT_EQ(grip.reboostActive, 0u);
}

TEST_F(ObjectTest, PartsNameTheirBodiesGroupsAndRecords)
{
    // One part: the body takes the parameters' name; no entity: the record too.
    TPhyObject* one = MakeObject("solo", {col::Box({}, {1, 1, 1})}, 2, {0, 5, 0});
    EXPECT_STREQ(one->MainBody()->GetName(), "solo");
    auto* info = static_cast<TPhyPartInfo*>(one->MainBody()->GetClientData());
    EXPECT_STREQ(info->name, "solo");
    EXPECT_EQ(info->key, NameKey(0, "solo"));
    EXPECT_EQ(one->GetMatrix(nullptr), 0u);
    RwMatrix m;
    EXPECT_EQ(one->GetMatrix(&m), 1u);
    EXPECT_EQ(m.pos.y, 5);
    EXPECT_EQ(m.flags, rwMATRIXTYPEORTHOGONAL);

    // Several parts: "_Object" names, the "up" group for "_up" and "_down", kind 7 for "_up".
    TEntity owner;
    owner.name = "gate";
    // The second box spans y from 1 - 2 = -1 to 1 + 2 = 3, which gives the 3 and the centre of 1
    // checked at the end.
    WriteCol("multi.col", {Part("road_up", 3, 2, {col::Box({0, 0, 0}, {1, 1, 1})}, {0, 0, 0}),
                           Part("wall_down", 4, 2, {col::Box({0, 1, 0}, {1, 2, 1})}, {5, 0, 0})});
    TPhyObjectParams p = ObjectParams("multi", 0);
    p.FlagDImmobilite = 1;
    const uint16_t before = gTPhyManager->registry->count;
    TPhyObject multi(p, "multi.col", gTPhyManager, 0, &owner);
    EXPECT_EQ(gTPhyManager->registry->count, before + 2);
    ASSERT_EQ(multi.bodies.count, 2u);
    auto* up = static_cast<physkit::Body*>(multi.bodies.head->value);
    auto* down = static_cast<physkit::Body*>(multi.bodies.tail->value);
    EXPECT_STREQ(up->GetName(), "road_up_Object");
    EXPECT_STREQ(up->GetGroup(), "up");
    EXPECT_STREQ(down->GetName(), "wall_down_Object");
    EXPECT_STREQ(down->GetGroup(), "up");
    auto* upInfo = static_cast<TPhyPartInfo*>(up->GetClientData());
    auto* downInfo = static_cast<TPhyPartInfo*>(down->GetClientData());
    // The file gives both parts kind 2. The "_up" in the name replaces it with 7, the "_down" part
    // keeps it, and the code 3 comes through unchanged.
    EXPECT_EQ(upInfo->kind, 7u);
    EXPECT_EQ(upInfo->code, 3u);
    EXPECT_EQ(downInfo->kind, 2u);
    // With an owning entity the record carries the entity's name, while the body and the holder
    // carry the part's name with "_Object" added.
    EXPECT_STREQ(downInfo->name, "gate");
    ASSERT_NE(upInfo->holder, nullptr);
    EXPECT_STREQ(upInfo->holder->name, "road_up_Object");
    // The box over both parts, its centre the model offset.
    EXPECT_EQ(multi.box[0], -1);
    EXPECT_EQ(multi.box[3], 3);
    float offset[3];
    multi.GetModelOffset(offset);
    EXPECT_EQ(offset[1], 1);
    EXPECT_EQ(multi.IsCollisionEnabled(), 1u);
    multi.EnableCollision(0);
    EXPECT_EQ(multi.IsCollisionEnabled(), 0u);
}

TEST_F(ObjectTest, AnObjectLeavesTheRegistryAsItFoundIt)
{
    const uint16_t before = gTPhyManager->registry->count;
    {
        TPhyObject* o = MakeObject("brief", {col::Box({}, {1, 1, 1})}, 1);
        EXPECT_EQ(gTPhyManager->registry->count, before + 1);
        EXPECT_EQ(o->drag->enabled, 0u);
        // Clearing the list destroys the object, so o must not be used after this. Its destructor
        // has to take the part out of the registry again.
        objects_.clear();
    }
    EXPECT_EQ(gTPhyManager->registry->count, before);
}

TEST_F(ObjectTest, AMissingOrDamagedCollisionFileEndsTheGameThroughItsOwnShutdownNamingTheFile)
{
    // The process goes on: the game ends at its message loop's next pass,
    // with the exit status the missing file always gave (-1), and no object
    // without bodies reaches the game.
    std::vector<uint8_t> bad = {2, 0, 0, 0};
    FILE* f = std::fopen("bad.col", "wb");
    std::fwrite(bad.data(), 1, bad.size(), f);
    std::fclose(f);
    TPhyPodParams pod{};
    TPhyPodParams* sets[kPodParamSets];
    for (TPhyPodParams*& set : sets) set = &pod;
    RwMatrix pose;
    RwMatrixSetIdentity(&pose);
    const TPhyObjectParams object = ObjectParams("ghost", 1);
    const TPhyMissileParams missile{};
    const struct {
        const char* what;
        std::function<void*()> create;
        // This text is searched for inside the error output, not compared with all of it, so the
        // pod, missile and track rows give only the part that names the file and the trouble.
        const char* said;
    } cases[] = {
        {"object", [&] { return (void*)PhyObjectCreate(&object, "PODS\\ghost.col", gTPhyManager, nullptr); },
         "kolvanta3: PODS\\ghost.col: cannot be opened (collision file of ghost)"},
        {"damaged", [&] { return (void*)PhyObjectCreate(&object, "bad.col", gTPhyManager, nullptr); },
         "kolvanta3: bad.col: cut short"},
        {"pod", [&] { return (void*)PhyPodCreate("PODS\\ghost.col", sets, &pose, gTPhyManager, nullptr); },
         "PODS\\ghost.col: cannot be opened"},
        {"missile", [&] { return (void*)PhyMissileCreate("ghost.col", &missile, &pose, gTPhyManager, nullptr); },
         "ghost.col: cannot be opened"},
        {"track", [&] { return (void*)PhyTrackCreate(&object, "ghost.col", gTPhyManager, nullptr); },
         "ghost.col: cannot be opened"},
    };
    const uint16_t parts = gTPhyManager->registry->count;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both globals are cleared before each case, so the quit request and the status of -1 must
        // come from the case itself.
        gQuitRequested = 0;
        gExitStatus = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.create(), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(gQuitRequested, 1);
        EXPECT_EQ(gExitStatus, -1);
        EXPECT_EQ(gTPhyManager->registry->count, parts);
    }
    // The globals outlive the test, and a quit request left standing would reach the tests that
    // run later in the same process.
    gQuitRequested = 0;
    gExitStatus = 0;
}

// An ordinary object that answers as a pod, so the phantom can be tried without building a real
// one.
struct FakePod : TPhyObject {
    using TPhyObject::TPhyObject;
    uint32_t IsPod() override { return 1; }
};

TEST_F(ObjectTest, APhantomTellsItsEntityWhichPodEnteredAndTheTrackOfParts)
{
    TEntity gate, racer, bystander;
    gate.name = "gate";
    TEventJump finish("finish", &gate, 0, 0, 0, 0, 0, 0, 0);
    gate.event = &finish;
    racer.name = "racer";
    bystander.name = "bystander";
    // The field is filled beforehand so that the test can follow it: the note sent on entry shows
    // the racer there, and afterwards the field holds the bystander again.
    gate.other = &bystander;
    seams::entities = {&gate, &racer};

    TPhyObjectParams still = ObjectParams("gate", 0);
    still.FlagDImmobilite = 1;
    TPhyObject* phantom = MakeObject(still, {col::Box({}, {3, 1, 3})}, {0, 0, 0}, &gate);
    phantom->ConvertToPhantom();
    ASSERT_NE(phantom->phantomListener, nullptr);
    EXPECT_STREQ(phantom->phantomListener->name, "finish");

    WriteCol("racer.col", {Part("racer", 1, 0, {col::Box({}, {0.5f, 0.5f, 0.5f})})});
    objects_.push_back(std::make_unique<FakePod>(ObjectParams("racer", 1), "racer.col", gTPhyManager, 0, &racer));
    racer.physics = objects_.back().get();
    RwMatrix m;
    LevelPose(&m, {0, 3, 0});
    racer.physics->SetMatrix(&m);
    // The racer at x = 0 and the crate's parts at -1.5 and 1.5 are each 1 m wide, which leaves
    // gaps of 0.5 m: they fall side by side without touching, onto a phantom whose top is at y =
    // 1.
    WriteCol("crate.col", {Part("a", 1, 0, {col::Box({}, {0.5f, 0.5f, 0.5f})}, {-1.5f, 3, 0}),
                           Part("b", 1, 0, {col::Box({}, {0.5f, 0.5f, 0.5f})}, {1.5f, 3, 0})});
    objects_.push_back(std::make_unique<TPhyObject>(ObjectParams("crate", 1), "crate.col", gTPhyManager, 0, nullptr));

    Run(1.5f);
    EXPECT_EQ(seams::phantomEntered, "finish");
    // The whole passage gives one note. The crate was created without an entity and adds none.
    ASSERT_EQ(gate.notes.size(), 1u);
    EXPECT_EQ(gate.notes[0].code, kNotifyTouched);
    EXPECT_EQ(gate.notes[0].other, &racer);
    EXPECT_EQ(gate.other, &bystander);
    // The crate's two parts are named "..._Object": the track's script hears of each.
    EXPECT_EQ(seams::trackScriptEvents, (std::vector<uint32_t>{3, 3}));
}

TEST_F(LawTest, TheNetStateIsCarriedToThePhysicsTime)
{
    TPhyObject* o = Moving({2, 0, 0});
    o->MainCore()->SetAngularVelocity({0, 1, 0});
    Run(0.5f);
    float p[3];
    o->GetPosition(p);
    // The clock moves on without a step, so it is 0.25 s ahead of the body. The state makes up for
    // it: 2 m/s x 0.25 s adds 0.5 m to the position, and the turn grows from 0.5 to 0.75 rad. A
    // quaternion holds the sine of half the angle, hence twice the arc sine below.
    gTPhyManager->AdvanceTime(0.25f);
    TPhyNetState s;
    EXPECT_EQ(o->GetNetState(nullptr), 0u);
    ASSERT_EQ(o->GetNetState(&s), 1u);
    EXPECT_NEAR(s.position[0], p[0] + 0.5f, 1e-4f);
    EXPECT_EQ(s.velocity[0], 2);
    EXPECT_EQ(s.time, gTPhyManager->GetTime());
    // A turn of 1 rad/s about y for 0.75 s in all.
    EXPECT_NEAR(2 * std::asin(s.orientation[1]), 0.75f, 1e-3f);
}

TEST_F(ObjectTest, DebugTrianglesColourEachLedge)
{
    TPhyObject* o = MakeObject("pair", {col::Box({-2, 0, 0}, {1, 1, 1}), col::Box({2, 0, 0}, {1, 1, 1})}, 1);
    const int16_t n = o->BuildPartTriangles(o->surfaces.head->value);
    // Two boxes of 12 triangles with three vertices each make 72. Vertex 36 is the first of the
    // second box, which is why colour and side change there.
    ASSERT_EQ(n, 2 * 12 * 3);
    EXPECT_EQ(o->debugVertexCount, 72u);
    auto* v = static_cast<const TPhyDebugVertex*>(o->debugTriangles.head->value);
    EXPECT_EQ(v[0].colour, 0xFF000000u);
    EXPECT_EQ(v[36].colour, 0xFF7FFFFFu);
    EXPECT_LT(v[0].x, 0);
    EXPECT_GT(v[36].x, 0);
    o->DrawCollision("pair");  // no camera is open: nothing is drawn, nothing breaks

    // The track's colours add up to 255 over their three bytes, half transparent.
    struct Case {
        uint32_t ledge, ledges, colour;
    };
    // For 0x80326667 the sum is 0x32 + 0x66 + 0x67 = 50 + 102 + 103 = 255, and for 0x801C7172 it
    // is 28 + 113 + 114 = 255. The top byte, 0x80, is the transparency.
    for (Case c : {Case{0, 4, 0x800000FF}, {1, 2, 0x80326667}, {1, 4, 0x801C7172}}) {
        EXPECT_EQ(TrackLedgeColour(c.ledge, c.ledges), c.colour) << c.ledge << "/" << c.ledges;
    }
}

}  // namespace

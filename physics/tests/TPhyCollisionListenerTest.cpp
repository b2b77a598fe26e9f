// The collision listener: what a contact between two bodies tells the
// entities, the pods, the camera, the missiles, the events and network play.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "RaceFixture.h"
#include "game/core/NameKey.h"
#include "physics/events/TEventFallingObjects.h"
#include "physics/events/TEventForceField.h"
#include "physics/objects/TPhyCollisionListener.h"

namespace {

using namespace phytest;

// Feeds hand-made contact reports to the physics manager's collision listener and checks what
// reaches the entities, pod physics, missiles, camera events, network events and flag game. The
// fixture builds one small scene of track, two pods, a crate, a plain body and two missiles, with
// gravity off. Most tests call Report, which skips the simulation, so the bodies need not be near
// each other. One table test resets the recorded state before each contact, two tests cover
// contacts involving jump and falling-object events, and the last lets the physics kit produce a
// contact itself.
class ListenerTest : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        WritePodFiles();
        gTPhyManager->SetGravity(0, 0, 0);
        TPhyObjectParams track = ObjectParams("track", 0);
        track.CoefChocConstant = 0.3f;
        // The second argument of Part is the part's code: 1 on the road and the ledge, 0 on the
        // rail. The crash cases depend on this difference, so keep one part of each kind. The rail
        // and ledge lie 100 units away because they only serve as bodies to name in a report,
        // never as obstacles.
        MakeTrack({Part("road", 1, kFlatRoad, {col::Box({0, -1, 0}, {50, 1, 50})}),
                   Part("rail", 0, kFlatRoad, {col::Box({0, -1, 100}, {1, 1, 1})}),
                   Part("ledge_down", 1, kFlatRoad, {col::Box({0, -1, -100}, {1, 1, 1})})},
                  track);
        player_ = &PodEntity("Player1", {0, 2, 0}, kEntityFlagPlayer1);
        rival_ = &PodEntity("POD_NET3", {10, 2, 0}, kEntityFlagNetwork);
        seams::player1 = player_;
        crate_ = &BoxEntity("crate", {1, 1, 1}, {-10, 2, 0});
        // Factor and constant differ from each other and from 0 and 1, so a wrong formula shows
        // up: a contact at 18 km/h must give 2 * 18 + 5 = 41, and one at speed 0 must give 5.
        crate_->impactFactor = 2;
        crate_->impactConstant = 5;
        // Belongs neither to the track nor to one of the entities above, which lets a case
        // separate the track-only shock reaction from the impact.
        plain_ = MakeObject("plain", {col::Box({}, {1, 1, 1})}, 1, {0, 2, 20});
        // Only the skimmer gets IsFloat; the rocket keeps its defaults. The two missiles therefore
        // differ in the one property that decides how a _down part affects them.
        WriteMissileFiles("skimmer", {{"IsFloat", 1}});
        WriteMissileFiles("rocket");
        floater_ = MissileEntity(floaterEntity_, "MISSILE0_0", "skimmer");
        rocket_ = MissileEntity(rocketEntity_, "MISSILE0_1", "rocket");
    }

    // The cast is unchecked, so pass only entities made by PodEntity; the crate or a missile would
    // be read as the wrong type.
    TPhyPod* Pod(TEntity* e) { return static_cast<TPhyPod*>(e->physics); }
    physkit::Body* Hull(TEntity* e) { return Pod(e)->hull; }
    physkit::Body* TrackPart(const char* name) { return track_->FindPartByName(name); }

    // Calls the listener directly, with no simulation step, so the outcome depends only on the two
    // bodies, the normal and the velocity given. The order of a and b matters: some reactions are
    // tied to the body in slot 0.
    void Report(physkit::Body* a, physkit::Body* b, Vec3 normal, Vec3 velocity)
    {
        physkit::CollisionReport r;
        r.bodies[0] = a;
        r.bodies[1] = b;
        r.normal = normal;
        r.relativeVelocity = velocity;
        r.point = {-5, 2, 0};  // on the player's right
        gTPhyManager->collisionListener->PostCollision(r);
    }

    TEntity* player_;
    TEntity* rival_;
    TEntity* crate_;
    TPhyObject* plain_;
    TEntity* floaterEntity_;
    TEntity* rocketEntity_;
    TPhyMissile* floater_;
    TPhyMissile* rocket_;
};

TEST_F(ListenerTest, ContactsTurnIntoTheGameEventsOfTheirBodies)
{
    // Returns the whole list of impact numbers, so one comparison checks both how many were sent
    // and their values. It also separates an impact of 0, which is a note, from no impact at all,
    // which is an empty list.
    auto impacts = [](TEntity* e) {
        std::vector<int32_t> out;
        for (const TEntity::Note& n : e->NotesOf(kNotifyImpact)) out.push_back(n.number);
        return out;
    };
    // Only the velocity along the normal counts. Down against up gives 5 m/s, and 5 * 3.6 = 18
    // km/h; across is perpendicular to up, so its speed is 0.
    const Vec3 up{0, 1, 0}, down{0, -5, 0}, across{5, 0, 0};
    // Bodies, setup and check are callables, so nothing is looked up or changed until the loop
    // reaches the case. Setup runs after the common reset and before the bodies are fetched.
    struct Case {
        const char* what;
        std::function<physkit::Body*()> a, b;
        Vec3 normal, velocity;
        std::function<void()> setup, check;
    } cases[] = {
        {"two track parts tell nobody", [&] { return TrackPart("road_Object"); },
         [&] { return TrackPart("rail_Object"); }, up, down, [] {},
         [&] {
             for (TEntity* e : seams::entities) EXPECT_TRUE(e->notes.empty()) << e->name;
             EXPECT_TRUE(seams::cameraEvents.empty());
         }},
        {"a pod on a track part: shock reaction, impact in km/h", [&] { return Hull(player_); },
         [&] { return TrackPart("road_Object"); }, up, down,
         [&] { Pod(player_)->MainCore()->SetLinearVelocity({5, 0, 0}); },
         [&] {
             // The order is part of the expectation: touched, crash, impact, attacker. The checks
             // below index into the list, so an extra note in between would break them.
             ASSERT_EQ(player_->notes.size(), 4u);
             EXPECT_EQ(player_->notes[0].code, kNotifyTouched);
             EXPECT_EQ(player_->notes[0].other, nullptr);
             EXPECT_EQ(player_->notes[1].code, kNotifyCrash);  // the pod is airborne, untouched this frame
             EXPECT_EQ(impacts(player_), std::vector<int32_t>{18});
             EXPECT_EQ(player_->notes[2].extra, 1u);  // the contact lies on its right
             EXPECT_EQ(player_->hitSide, 1);
             EXPECT_EQ(player_->notes[3].code, kNotifyAttacker);
             EXPECT_EQ(player_->notes[3].value, nullptr);
             // The shock reaction takes speed off the sideways motion given in the setup. The
             // later case with the plain body starts from the same 5 and must keep it, which shows
             // that the reaction belongs to track parts.
             EXPECT_LT(Pod(player_)->MainCore()->GetLinearVelocity().x, 5);
             EXPECT_EQ(Pod(player_)->shockPending, 1u);
             ASSERT_EQ(seams::cameraEvents.size(), 1u);
             EXPECT_FLOAT_EQ(seams::cameraEvents[0].value, 18);
             EXPECT_EQ(player_->touching, 1);
         }},
        {"a pod touching this frame already does not crash again", [&] { return Hull(player_); },
         [&] { return TrackPart("road_Object"); }, up, down, [&] { player_->touching = 1; },
         [&] { EXPECT_TRUE(player_->NotesOf(kNotifyCrash).empty()); }},
        {"an airborne pod crashes on a part with a code only", [&] { return Hull(player_); },
         [&] { return TrackPart("rail_Object"); }, up, down, [] {},
         [&] {
             // The rail's code is 0, so the crash is withheld although the pod is airborne and
             // untouched. The impact is still sent.
             EXPECT_TRUE(player_->NotesOf(kNotifyCrash).empty());
             EXPECT_EQ(impacts(player_), std::vector<int32_t>{18});
         }},
        {"a pod on a grounded frame does not crash", [&] { return Hull(player_); },
         [&] { return TrackPart("road_Object"); }, up, down, [&] { Pod(player_)->airborne = 0; },
         [&] { EXPECT_TRUE(player_->NotesOf(kNotifyCrash).empty()); }},
        {"a body that is no track part: no shock reaction", [&] { return Hull(player_); },
         [&] { return plain_->MainBody(); }, up, down,
         [&] { Pod(player_)->MainCore()->SetLinearVelocity({5, 0, 0}); },
         [&] {
             EXPECT_FLOAT_EQ(Pod(player_)->MainCore()->GetLinearVelocity().x, 5);
             EXPECT_EQ(impacts(player_), std::vector<int32_t>{18});
             EXPECT_TRUE(player_->NotesOf(kNotifyCrash).empty());
         }},
        {"at a right angle: speed 0, impact the other's constant", [&] { return Hull(player_); },
         [&] { return crate_->physics->MainBody(); }, up, across, [] {},
         [&] {
             EXPECT_EQ(impacts(player_), std::vector<int32_t>{5});
             ASSERT_EQ(crate_->notes.size(), 1u);
             EXPECT_EQ(crate_->notes[0].other, player_);
             EXPECT_EQ(player_->notes[0].other, crate_);
         }},
        {"impact factor x speed + constant", [&] { return Hull(player_); },
         [&] { return crate_->physics->MainBody(); }, up, down, [] {},
         [&] { EXPECT_EQ(impacts(player_), std::vector<int32_t>{2 * 18 + 5}); }},
        {"a pod on body B reacts too", [&] { return crate_->physics->MainBody(); }, [&] { return Hull(player_); },
         up, down, [] {}, [&] { EXPECT_EQ(impacts(player_), std::vector<int32_t>{41}); }},
        {"a pod hitting a missile takes no impact; the missile is hit", [&] { return Hull(player_); },
         [&] { return rocket_->MainBody(); }, up, down, [&] { rocketEntity_->impactConstant = 50; },
         [&] {
             // One impact note is still sent, but with number 0: the constant of 50 set on the
             // missile must not leak into it.
             EXPECT_EQ(impacts(player_), std::vector<int32_t>{0});
             EXPECT_EQ(rocket_->collided, 1u);
         }},
        {"a floating missile grazing a _down part flies on", [&] { return floater_->MainBody(); },
         [&] { return TrackPart("ledge_down_Object"); }, up, down, [] {},
         [&] { EXPECT_EQ(floater_->collided, 0u); }},
        {"a floating missile on any other part is hit", [&] { return floater_->MainBody(); },
         [&] { return TrackPart("road_Object"); }, up, down, [] {}, [&] { EXPECT_EQ(floater_->collided, 1u); }},
        {"a missile that does not float is hit by a _down part", [&] { return rocket_->MainBody(); },
         [&] { return TrackPart("ledge_down_Object"); }, up, down, [] {},
         [&] { EXPECT_EQ(rocket_->collided, 1u); }},
        {"an active module is cancelled", [&] { return Hull(player_); }, [&] { return TrackPart("rail_Object"); },
         up, down, [&] { player_->moduleActive = 1; }, [&] { EXPECT_EQ(player_->moduleCancels, 1); }},
        {"pod against pod in a flag game: the flag passes once", [&] { return Hull(player_); },
         [&] { return Hull(rival_); }, up, down,
         [&] {
             // Variants 3 and 4 pass the flag in these cases, while variant 1 does not. This
             // station must also hold the flag, and a nonzero protectionTime blocks the pass.
             seams::flagGame.variant = 3;
             seams::flagGame.holdsFlag = 1;
         },
         [&] {
             ASSERT_EQ(seams::netEvents.size(), 1u);
             EXPECT_EQ(seams::netEvents[0][1], 6);
             int32_t station;
             // The station number sits in four bytes from offset 8 of the message; memcpy reads it
             // without assuming alignment. The expected 3 matches the digit ending the rival's
             // name.
             std::memcpy(&station, &seams::netEvents[0][8], 4);
             EXPECT_EQ(station, 3);
             EXPECT_EQ(seams::flagGame.holder, 3);
             EXPECT_EQ(seams::flagGame.holdsFlag, 0u);
             EXPECT_EQ(seams::flagGame.clockPauses, 1);
             // Against the track there was a single attacker note with a null value. Against
             // another pod there are two, and the first names the rival.
             ASSERT_EQ(player_->NotesOf(kNotifyAttacker).size(), 2u);
             EXPECT_EQ(player_->NotesOf(kNotifyAttacker)[0].value, rival_);
             EXPECT_TRUE(impacts(rival_).empty());  // only body A's pod reacts
             // The same contact again: this station no longer holds the flag.
             Report(Hull(player_), Hull(rival_), {0, 1, 0}, {0, -5, 0});
             // The first pass cleared holdsFlag, so repeating the contact must leave the event
             // count at 1.
             EXPECT_EQ(seams::netEvents.size(), 1u);
         }},
        {"no pass while the flag is protected", [&] { return Hull(rival_); }, [&] { return Hull(player_); }, up,
         down,
         [&] {
             seams::flagGame.variant = 4;
             seams::flagGame.holdsFlag = 1;
             seams::flagGame.protectionTime = 1;
         },
         [&] { EXPECT_TRUE(seams::netEvents.empty()); }},
        {"the rival's pod as body A passes it too", [&] { return Hull(rival_); }, [&] { return Hull(player_); },
         up, down,
         [&] {
             seams::flagGame.variant = 4;
             seams::flagGame.holdsFlag = 1;
         },
         [&] {
             ASSERT_EQ(seams::netEvents.size(), 1u);
             // Swapping the bodies does not change the receiver: the flag still goes to the
             // rival's station, not to whichever pod is in slot 1.
             EXPECT_EQ(seams::flagGame.holder, 3);
         }},
        {"no flag outside the flag games", [&] { return Hull(player_); }, [&] { return Hull(rival_); }, up, down,
         [&] {
             seams::flagGame.variant = 1;
             seams::flagGame.holdsFlag = 1;
         },
         [&] { EXPECT_TRUE(seams::netEvents.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what earlier contacts recorded. Body velocities, moduleActive and the rocket's
        // impactConstant are not restored here, so a new case that depends on one of them must set
        // it in its own setup.
        for (TEntity* e : seams::entities) {
            e->notes.clear();
            e->touching = 0;
        }
        // Airborne and untouched is the state in which a part with a nonzero code crashes the pod.
        // Cases that expect no crash switch off one of these conditions or use another body.
        Pod(player_)->airborne = 1;
        Pod(player_)->shockPending = 0;
        seams::cameraEvents.clear();
        seams::netEvents.clear();
        seams::flagGame = seams::FlagGame{};
        floater_->collided = rocket_->collided = 0;
        c.setup();
        Report(c.a(), c.b(), c.normal, c.velocity);
        c.check();
    }
}

TEST_F(ListenerTest, AnAirbornePodInsideAJumpIsTakenOutAndBackInsteadOfCrashing)
{
    TEntity& trigger = NewEntity("jump", kEntityTrigger);
    auto* jump = Own(new TEventJump("jump1", &trigger, 0, 1, 20, 0, -1, 0, 1));
    ASSERT_EQ(jump->InsertEntity(player_), 1u);
    // Together with the two lines below, this recreates the crash conditions of the table test,
    // leaving membership in the jump as the only difference.
    player_->inEvent = 1;
    player_->touching = 0;
    Pod(player_)->airborne = 1;
    Report(Hull(player_), TrackPart("road_Object"), {0, 1, 0}, {0, -5, 0});
    // The pod ends up in the jump exactly once, so it was put back after being taken out. The
    // single crash note below comes from leaving the jump; a second would mean the listener had
    // crashed the pod as well.
    EXPECT_EQ(jump->entities.count, 1u);
    EXPECT_EQ(player_->event, jump);
    // Leaving the jump airborne is what crashes it, at its respawn pose.
    EXPECT_EQ(player_->NotesOf(kNotifyCrash).size(), 1u);
    EXPECT_TRUE(player_->crashed);
}

TEST_F(ListenerTest, ATouchedFallingObjectIsReportedToItsEvent)
{
    WriteCol("rock.col", {Part("rock", 1, 0, {col::Box({}, {0.5f, 0.5f, 0.5f})})});
    TEntity& rock = BoxEntity("rock", {0.5f, 0.5f, 0.5f}, {0, 30, 0});
    rock.model = "rock";
    RwMatrix pose;
    LevelPose(&pose, {0, 20, 0});
    TEntity& zone = BoxTrigger("zone", {-5, -1, -5}, {5, 1, 5}, pose);
    auto* falling = Own(new TEventFallingObjects("rain", &zone, &rock, nullptr, DefaultFallingLaunchProperties(),
                                                 DefaultFallingTouchProperties(), kFallingDefaultGravity,
                                                 kFallingDefaultGravity[3], 1));
    ASSERT_EQ(falling->objects.count, 1u);
    auto* record = static_cast<TEventFallingObjects::Record*>(falling->objects.head->value);
    // The body comes from the event's own record, not from the rock entity passed in as the model,
    // because the record's state is what must change.
    Report(record->entity->physics->MainBody(), TrackPart("road_Object"), {0, 1, 0}, {0, -5, 0});
    EXPECT_EQ(record->state, TEventFallingObjects::kTouched);
}

TEST_F(ListenerTest, TheKitReportsABoxLandingOnTheRoad)
{
    // The fixture turned gravity off, so it is restored for this test. The box's underside starts
    // 2.5 above the road surface at y = 0 and falls for about 0.71 s, well within the 1.5 s run.
    gTPhyManager->SetGravity(0, -9.81f, 0);
    TEntity& box = BoxEntity("box", {0.5f, 0.5f, 0.5f}, {30, 3, 30});
    Run(1.5f);
    ASSERT_FALSE(box.NotesOf(kNotifyTouched).empty());
    // The track has no entity, so the other party in the note is null.
    EXPECT_EQ(box.NotesOf(kNotifyTouched)[0].other, nullptr);
}

}  // namespace

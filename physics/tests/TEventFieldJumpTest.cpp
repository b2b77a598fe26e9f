// Force fields and jumps: who a field's mask lets in, and what entering and
// leaving a jump does to a pod.
#include <gtest/gtest.h>

#include "RaceFixture.h"
#include "physics/events/TEventForceField.h"

namespace {

using namespace phytest;

// Puts entities into two kinds of event, takes them out and checks what is left on them. A force
// field hangs a controller with its own name on the physics of the entities its mask accepts, and
// takes it away when the mask shrinks or the field is destroyed. A jump replaces a pod's jump
// gravity until the pod leaves; a pod that leaves airborne crashes, at a trigger or at its own
// respawn pose. InsertEntity and RemoveEntity return 1 when they acted and 0 when they refused.
class FieldJumpTest : public RaceFixture {};

TEST_F(FieldJumpTest, TheMaskChoosesTheEntityTypesAFieldControls)
{
    gTPhyManager->SetGravity(0, 0, 0);
    RwMatrix pose;
    LevelPose(&pose, {0, 0, 0});
    TEntity& zone = BoxTrigger("zone", {-5, -5, -5}, {5, 5, 5}, pose);
    TEntity& pod = BoxEntity("pod", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 10, kEntityPod);
    TEntity& missile = BoxEntity("missile", {0.5f, 0.5f, 0.5f}, {5, 0, 0}, 10, kEntityMissile);
    TEntity& object = BoxEntity("object", {0.5f, 0.5f, 0.5f}, {10, 0, 0}, 10, kEntityTrackObject);
    TEntity& trigger = BoxEntity("trigger", {0.5f, 0.5f, 0.5f}, {15, 0, 0}, 10, kEntityTrigger);
    // The mask is a sum of bits: 1 for pods, 2 for missiles, 4 for track objects, so 3 takes the
    // first two. The trigger entity is refused even by 7.
    struct Case {
        uint32_t mask;
        uint32_t pod, missile, object;
    } cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {3, 1, 1, 0}, {4, 0, 0, 1}, {7, 1, 1, 1}, {0, 0, 0, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const std::string name = "field" + std::to_string(n++);
        auto* field = Own(new TEventForceField(name.c_str(), &zone, 100, 0, 0, 1, 0, 0, c.mask));
        EXPECT_EQ(field->InsertEntity(&pod), c.pod);
        EXPECT_EQ(field->InsertEntity(&missile), c.missile);
        EXPECT_EQ(field->InsertEntity(&object), c.object);
        EXPECT_EQ(field->InsertEntity(&trigger), 0u);
        EXPECT_EQ(pod.physics->FindController(name.c_str()) != nullptr, c.pod != 0);
        EXPECT_EQ(missile.physics->FindController(name.c_str()) != nullptr, c.missile != 0);
        EXPECT_EQ(object.physics->FindController(name.c_str()) != nullptr, c.object != 0);
        // Destroying the field has to remove its controllers and clear the event on its entities,
        // or the next case would start with leftovers.
        events_.clear();  // its controllers go with it
        EXPECT_EQ(pod.physics->FindController(name.c_str()), nullptr);
        EXPECT_EQ(pod.event, nullptr);
    }

    // Lowering the mask lets go of what it no longer accepts; a field that is
    // not started pushes all the same.
    auto* field = Own(new TEventForceField("wind", &zone, 100, 0, 0, 1, 0, 0, 7));
    // The missile goes in twice and is listed twice, giving 4 entries. Lowering the mask to 1 must
    // therefore drop both of them, not just the first.
    for (TEntity* e : {&pod, &missile, &object, &missile}) field->InsertEntity(e);
    EXPECT_EQ(field->entities.count, 4u);
    field->SetForceFieldMask(1);
    EXPECT_EQ(field->entities.count, 1u);
    EXPECT_EQ(missile.physics->FindController("wind"), nullptr);
    EXPECT_EQ(object.physics->FindController("wind"), nullptr);
    EXPECT_EQ(missile.event, nullptr);
    Run(1.0f / 60);
    // The pod was at rest, as nothing was simulated before: force 100 on mass 10 for 1/60 s gives
    // about 0.167 m/s along x.
    EXPECT_NEAR(pod.physics->MainCore()->GetLinearVelocity().x, 100.0f / 10 / 60, 1e-4f);
    field->SetForceValue(40);
    EXPECT_EQ(static_cast<TPhyForceFieldController*>(pod.physics->FindController("wind"))->magnitude, 40);
    field->Stop();
    // Stopping makes the controller inactive but leaves it on the pod.
    EXPECT_EQ(static_cast<TPhyForceFieldController*>(pod.physics->FindController("wind"))->active, 0u);
    EXPECT_EQ(field->RemoveEntity(&pod), 1u);
    EXPECT_EQ(field->RemoveEntity(&pod), 0u);
}

class JumpTest : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        WritePodFiles();
        gTPhyManager->SetGravity(0, 0, 0);
        RwMatrix pose;
        LevelPose(&pose, {0, 0, 0});
        ramp_ = &BoxTrigger("ramp", {-5, -5, -5}, {5, 5, 5}, pose);
        LevelPose(&pose, {40, 0, 0});  // its at axis points up
        restart_ = &BoxTrigger("restart", {-1, -1, -1}, {1, 1, 1}, pose);
        LevelPose(&pose, {80, 0, 0});
        restartIA_ = &BoxTrigger("restartIA", {-1, -1, -1}, {1, 1, 1}, pose);
        seams::restartHeight = 3;
        jump_ = Own(new TEventJump("jump1", ramp_, 0, 1, 20, 0, -1, 0, 7));
    }

    TEntity* ramp_;
    TEntity* restart_;
    TEntity* restartIA_;
    TEventJump* jump_;
};

TEST_F(JumpTest, APodInsideGetsTheJumpGravityAndGetsItsOwnBackOnLeaving)
{
    TEntity& player = PodEntity("Player1", {0, 2, 0}, kEntityFlagPlayer1);
    auto* pod = static_cast<TPhyPod*>(player.physics);
    TEntity& box = BoxEntity("box", {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    EXPECT_EQ(jump_->InsertEntity(&box), 0u);
    ASSERT_EQ(jump_->InsertEntity(&player), 1u);
    EXPECT_EQ(player.scriptedJump, 1u);
    EXPECT_EQ(player.event, jump_);
    EXPECT_EQ(pod->jumpGravity, 20);
    EXPECT_EQ(pod->jumpGravityDir[1], -1);
    EXPECT_EQ(seams::cameraJumpFlags, std::vector<uint8_t>{7});
    jump_->Start();
    EXPECT_EQ(jump_->active, 0u);

    pod->airborne = 0;
    // The clock value comes back in airborneStart, so the time in the air counts from leaving the
    // jump, not from entering it.
    pod->clock = 4;
    EXPECT_EQ(jump_->RemoveEntity(&player), 1u);
    EXPECT_FALSE(player.crashed);
    EXPECT_EQ(player.scriptedJump, 0u);
    EXPECT_EQ(player.event, nullptr);
    EXPECT_EQ(pod->airborneStart, 4);
    EXPECT_EQ(pod->jumpGravity, 5);  // the pod file's JumpGraviteDefaut
    EXPECT_EQ(seams::cameraJumpFlags.back(), 0);
    EXPECT_EQ(jump_->RemoveEntity(&player), 0u);
}

// The crash is told to the pod's script, which may delete the jump or take
// the pod out again: the pod is out of the list before.
TEST_F(JumpTest, ACrashedPodsScriptMayDeleteTheJumpOrTakeThePodOutAgain)
{
    TEntity& player = PodEntity("Player1", {0, 2, 0}, kEntityFlagPlayer1);
    for (const bool deletes : {false, true}) {
        SCOPED_TRACE(deletes ? "deletes the jump" : "takes the pod out again");
        // Not given to Own: in one round the script destroys it, in the other the end of the loop
        // does.
        auto* jump = new TEventJump("jump2", ramp_, 0, 1, 20, 0, -1, 0, 7);
        ASSERT_EQ(jump->InsertEntity(&player), 1u);
        static_cast<TPhyPod*>(player.physics)->airborne = 1;
        // Neither 0 nor 1, so the later check for 0 proves that the inner call ran.
        uint32_t again = 9;
        // Captures locals by reference, so it has to be taken down before they go out of scope. On
        // deletion it clears jump, which keeps a further crash note from destroying the event
        // twice.
        seams::onNotify = [&](TEntity& e, uint32_t code) {
            if (code != kNotifyCrash) return;
            if (!deletes) {
                again = jump->RemoveEntity(&e);
            } else if (jump) {
                DestroyEvent(jump);
                jump = nullptr;
            }
        };
        player.crashed = false;
        // In the deleting round this call ends on an object that no longer exists, so it must not
        // use a member after the notification.
        EXPECT_EQ(jump->RemoveEntity(&player), 1u);
        seams::onNotify = nullptr;
        EXPECT_TRUE(player.crashed);
        EXPECT_EQ(player.event, nullptr);
        if (deletes) {
            EXPECT_EQ(jump, nullptr);
        } else {
            EXPECT_EQ(again, 0u);
            EXPECT_EQ(jump->entities.count, 0u);
            DestroyEvent(jump);
        }
    }
}

TEST_F(JumpTest, APodLeavingAirborneCrashesAtTheRestartTriggerRaisedByTheRestartHeight)
{
    TEntity& player = PodEntity("Player1", {0, 2, 0}, kEntityFlagPlayer1);
    TEntity& ia = PodEntity("IA1", {0, 2, 10}, kEntityFlagComputer);
    RwMatrix respawn;
    LevelPose(&respawn, {-30, 6, 30});
    static_cast<TPhyPod*>(ia.physics)->PushRespawnMatrix(&respawn);
    // The expected height is the trigger's 0 plus the restart height of 3. The player passes over
    // the computer trigger at x 80 and lands at 40; the computer pod takes 80 and falls back to 40
    // when that field is null.
    struct Case {
        const char* what;
        TEntity* pod;
        TEntity* restart;
        TEntity* restartIA;
        Vec3 at;  // the crash position, or the pod's own respawn pose without a trigger
    } cases[] = {
        {"a player's pod at the restart trigger", &player, restart_, restartIA_, {40, 3, 0}},
        {"a computer pod at its own trigger", &ia, restart_, restartIA_, {80, 3, 0}},
        {"a computer pod without one at the plain trigger", &ia, restart_, nullptr, {40, 3, 0}},
        {"a pod with neither at its respawn pose", &ia, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jump_->restartTrigger = c.restart;
        jump_->restartTriggerIA = c.restartIA;
        c.pod->crashed = false;
        Vec3 at = c.at;
        if (!c.restart) {
            RwMatrix own;
            // Read before the pod leaves and compared as it is: without a trigger the restart
            // height is not added.
            static_cast<TPhyPod*>(c.pod->physics)->GetRespawnMatrix(&own);
            at = {own.pos.x, own.pos.y, own.pos.z};
        }
        ASSERT_EQ(jump_->InsertEntity(c.pod), 1u);
        // Set by hand, since no simulation runs in this test; the flag is what turns the removal
        // into a crash.
        static_cast<TPhyPod*>(c.pod->physics)->airborne = 1;
        EXPECT_EQ(jump_->RemoveEntity(c.pod), 1u);
        ASSERT_TRUE(c.pod->crashed);
        EXPECT_NEAR(c.pod->crashPosition[0], at.x, 1e-4f);
        EXPECT_NEAR(c.pod->crashPosition[1], at.y, 1e-4f);
        EXPECT_NEAR(c.pod->crashPosition[2], at.z, 1e-4f);
    }
}

}  // namespace

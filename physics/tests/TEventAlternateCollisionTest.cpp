// Alternate collisions: phantom copies record what passes while the real
// objects are passable, and switching them solid punishes one entity a call.
#include <gtest/gtest.h>

#include <array>

#include "RaceFixture.h"
#include "physics/events/TEventAlternateCollision.h"

namespace {

using namespace phytest;

// Drives the event through its cycle with one door and two runners. Attaching the door makes a
// phantom copy that notices contacts while the door itself is passable. Update puts those who went
// through on a waiting list in the order they passed, and turning collisions back on takes one
// from its head and punishes it. The list is what joins the two halves, so entities left on it are
// served by later calls. Switching does nothing until the event is started.
class AlternateTest : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        gTPhyManager->SetGravity(0, 0, 0);
        door_ = &BoxEntity("door", {2, 2, 0.2f}, {0, 2, 0}, 0);
        a_ = &BoxEntity("runnerA", {0.3f, 0.3f, 0.3f}, {20, 2, 0});
        b_ = &BoxEntity("runnerB", {0.3f, 0.3f, 0.3f}, {30, 2, 0});
    }

    // Puts the entity through the door and out again, a few steps each.
    void PassThrough(TEntity* e)
    {
        e->physics->SetPosition(std::array<float, 3>{0, 2, 0}.data());
        Run(0.1f);
        // Moved well clear and simulated again, so that the contact both begins and ends within
        // one call.
        e->physics->SetPosition(std::array<float, 3>{-20, 2, 0}.data());
        Run(0.1f);
    }

    TEntity* door_;
    TEntity* a_;
    TEntity* b_;
};

TEST_F(AlternateTest, EveryEntityThatPassedIsPunishedOneCallAtATime)
{
    auto* ev = Own(new TEventAlternateCollision("doors", door_, TEventAlternateCollision::kKill));
    EXPECT_EQ(ev->collisionsEnabled, 1u);
    ASSERT_EQ(ev->AttachEntity(door_), 1u);
    EXPECT_EQ(ev->AttachEntity(door_), 0u);  // its copy's name is taken
    TEntity* copy = FindEntity("door_Phantom");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->physics->MainBody()->IsPhantom());
    EXPECT_EQ(copy->event, ev);
    EXPECT_EQ(door_->event, ev);
    EXPECT_TRUE(door_->physics->IsCollisionEnabled());

    EXPECT_EQ(ev->SwitchCollisions(), 0u);  // inactive
    EXPECT_EQ(ev->collisionsEnabled, 1u);
    ev->Start();
    EXPECT_EQ(ev->SwitchCollisions(), 0u);
    EXPECT_FALSE(door_->physics->IsCollisionEnabled());

    PassThrough(a_);
    ev->Update();
    PassThrough(b_);
    ev->Update();
    // Nobody has passed since the last call, so this one must add nothing and the count stays 2.
    ev->Update();
    ASSERT_EQ(ev->waiting.count, 2u);
    EXPECT_EQ(ev->waiting.head->value, a_);

    EXPECT_EQ(ev->EnableCollisions(1), 1u);
    EXPECT_TRUE(door_->physics->IsCollisionEnabled());
    EXPECT_EQ(a_->NotesOf(kNotifyKill).size(), 1u);
    EXPECT_TRUE(b_->NotesOf(kNotifyKill).empty());
    // Makes the door passable again, which punishes nobody; the next call makes it solid and
    // reaches runnerB.
    EXPECT_EQ(ev->SwitchCollisions(), 0u);
    EXPECT_EQ(ev->SwitchCollisions(), 1u);
    EXPECT_EQ(b_->NotesOf(kNotifyKill).size(), 1u);
    EXPECT_EQ(ev->EnableCollisions(1), 0u);  // nobody waits

    ev->ReInit();
    EXPECT_EQ(ev->attached.count, 0u);
    EXPECT_EQ(ev->active, 0u);
    EXPECT_EQ(FindEntity("door_Phantom"), nullptr);
    EXPECT_EQ(door_->event, nullptr);
}

// The punished entity's script may delete the event: the entity is off the
// waiting list before it is told.
TEST_F(AlternateTest, APunishedEntitysScriptMayDeleteTheEvent)
{
    // Not given to Own, since the script below destroys it and it must go only once.
    auto* ev = new TEventAlternateCollision("doors", door_, TEventAlternateCollision::kKill);
    ASSERT_EQ(ev->AttachEntity(door_), 1u);
    ev->Start();
    ev->waiting.Append(a_);
    ev->waiting.Append(b_);
    seams::onNotify = [&](TEntity&, uint32_t code) {
        if (code != kNotifyKill || !ev) return;
        DestroyEvent(ev);
        ev = nullptr;
    };
    // The event is gone when the notification returns, so nothing after it may touch a member; the
    // result still has to be 1.
    EXPECT_EQ(ev->EnableCollisions(1), 1u);
    seams::onNotify = nullptr;
    EXPECT_EQ(ev, nullptr);
    EXPECT_EQ(a_->NotesOf(kNotifyKill).size(), 1u);
    EXPECT_TRUE(b_->NotesOf(kNotifyKill).empty());
    EXPECT_EQ(FindEntity("door_Phantom"), nullptr);
    EXPECT_EQ(door_->event, nullptr);
}

TEST_F(AlternateTest, ModesDecideThePunishment)
{
    struct Case {
        uint8_t mode;
        uint32_t code;      // 0: nobody punished
        float speed;        // m/s of the waiting entity
        // damageMult times the speed in km/h plus damage: 2.5 m/s is 9 km/h, so 2 x 9 + 3 = 21.
        // For the entity at rest the damage is set to 0 as well, which leaves 0.
        int32_t impact;
    } cases[] = {{TEventAlternateCollision::kCrash, kNotifyCrash, 0, 0},
                 {TEventAlternateCollision::kDamage, kNotifyImpact, 0, 0},
                 {TEventAlternateCollision::kDamage, kNotifyImpact, 2.5f, 2 * 9 + 3},
                 {3, 0, 0, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        a_->notes.clear();
        a_->damage = c.speed > 0 ? 3 : 0;
        a_->damageMult = 2;
        a_->physics->MainCore()->SetLinearVelocity({c.speed, 0, 0});
        auto* ev = Own(new TEventAlternateCollision(("doors" + std::to_string(n++)).c_str(), door_, c.mode));
        ev->Start();
        ev->waiting.Append(a_);
        EXPECT_EQ(ev->EnableCollisions(1), 1u);
        // A mode that names no punishment leaves the entity waiting, although the call returns 1
        // as in the other cases; the result alone does not prove that somebody was told.
        if (!c.code) {
            EXPECT_TRUE(a_->notes.empty());
            EXPECT_EQ(ev->waiting.count, 1u);
            continue;
        }
        ASSERT_EQ(a_->notes.size(), 1u);
        EXPECT_EQ(a_->notes[0].code, c.code);
        if (c.code == kNotifyImpact) {
            EXPECT_EQ(a_->notes[0].number, c.impact);
        }
        EXPECT_EQ(ev->waiting.count, 0u);
    }
}

}  // namespace

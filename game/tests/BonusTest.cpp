// Bonus entities: placement with their volumes and icon, the take-off, and
// the comeback of each respawn rule.
#include <cmath>

#include "RaceFixture.h"
#include "RpRandom.h"
#include "game/core/Timer.h"
#include "game/entity/TEntityBonus.h"

namespace {

// Drives TEntityBonus through InitBonus, TakeOff and UpdateRespawn against a new TTrack whose
// leadingLap gives the race progress. No test sleeps: time passes by moving the bonus's clock
// back, and laps pass by raising leadingLap. The order matters: TakeOff records the lap, then the
// clock is aged, and then UpdateRespawn decides whether the bonus shows again.
class Bonuses : public RaceTest {
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        // The Bonus helper builds its entities from this model, and InitBonus fails for a bonus
        // that has none.
        Model("BONUS\\life.dff", 0.5f);
        gTrack = new TTrack("none");
    }

    // The words fill the front of a four-word array and the rest stay zero, so {1000} is passed as
    // 1000, 0, 0, 0. More than four words would write past the array.
    TEntityBonus* Bonus(const char* name, uint32_t mode, std::initializer_list<uint32_t> words)
    {
        auto* bonus =
            static_cast<TEntityBonus*>(Manager().CreateEntity(kEntityBonus, name, "life.dff", "life", kEntityPlaced));
        uint32_t params[4] = {};
        std::copy(words.begin(), words.end(), params);
        RwMatrix at;
        RwMatrixSetIdentity(&at);
        EXPECT_EQ(bonus->InitBonus(1, mode, params, 0, &at, 0), 1);
        return bonus;
    }
    // Restarts the clock and then moves its start back, so that at least ms milliseconds seem to
    // have gone. Call it after TakeOff and before UpdateRespawn.
    static void Waited(TEntityBonus* bonus, uint32_t ms)
    {
        bonus->clock.Start();
        bonus->clock.start -= ms;
    }
};

TEST_F(Bonuses, InitBonusPlacesTheBonusWithItsVolumesAndIcon)
{
    Model("BONUS\\inversecommand.dff", 0.5f);
    // The icon is found by its name, bonus_ followed by inversecommand, so the texture must be in
    // the engine's dictionary before the bonus is set up.
    RwTexture* icon = RwTextureCreate(RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE));
    RwTextureSetName(icon, "bonus_inversecommand");
    RwTextureDictionaryAddTexture(gTEngine->textureDictionary, icon);

    auto* bonus = static_cast<TEntityBonus*>(Manager().CreateEntity(kEntityBonus, "inv", "inversecommand.dff",
                                                                    "inversecommand", kEntityPlaced));
    EXPECT_EQ(bonus->isStatic, 1);
    EXPECT_EQ(bonus->visible, 1);
    RwMatrix at;
    const RwVector3 place = {5, 1, -2};
    RwMatrixTranslate(&at, &place, rwCOMBINEREPLACE);
    const uint32_t params[4] = {1000, 0, 0, 0};
    ASSERT_EQ(bonus->InitBonus(13, kRespawnDelay, params, 7, &at, 1), 1);
    EXPECT_EQ(bonus->kind, 13);
    EXPECT_EQ(bonus->useEvent, 1);
    EXPECT_EQ(bonus->icon, icon);
    EXPECT_EQ(bonus->position[0].x, 5);
    EXPECT_EQ(bonus->position[2].z, -2);
    // A cube of half size 0.5 has its corners sqrt(3 * 0.25), about 0.866, from its centre. The
    // sphere's centre is in world space, so it moves with the matrix.
    EXPECT_NEAR(bonus->boundingSphere->radius, std::sqrt(0.75f), 1e-5);
    EXPECT_EQ(bonus->boundingSphere->center.y, 1);
    // The inverse matrices bring the bonus's position back to its origin.
    RwVector3 local;
    RwVector3TransformPoints(&local, &place, 1, bonus->oldInverseMatrix);
    EXPECT_NEAR(local.x, 0, 1e-5);
    EXPECT_NEAR(local.y, 0, 1e-5);

    // A missing matrix or parameter block is refused with 0, even for a bonus that is already set
    // up.
    EXPECT_EQ(bonus->InitBonus(13, kRespawnDelay, params, 7, nullptr, 1), 0);
    EXPECT_EQ(bonus->InitBonus(13, kRespawnDelay, nullptr, 7, &at, 1), 0);
    // Without a model there is no box to build.
    auto* effect = static_cast<TEntityBonus*>(
        Manager().CreateEntity(kEntityBonus, "noturn_Effect", nullptr, "noturn_Effect", kEntityPlaced));
    EXPECT_EQ(effect->InitBonus(4, kRespawnNever, params, 0, &at, 1), 0);
}

// TakeOff returns the running count of takes, or 0 while the bonus is hidden: here 1, then 0 with
// the count still 1, then 2 after the comeback.
TEST_F(Bonuses, TakeOffHidesAVisibleBonusOnly)
{
    Host("log = ''");
    // Each ReInit call appends to the log, so a single entry at the end shows that it ran once
    // over creation, take and comeback.
    File("BONUS\\life.lua", "life = {}\nfunction life.ReInit(o) log = log .. 'reinit;' end");
    TEntityBonus* bonus = Bonus("b", kRespawnDelay, {1000});
    gTrack->leadingLap = 3;
    EXPECT_EQ(bonus->TakeOff(), 1);
    EXPECT_EQ(bonus->visible, 0);
    EXPECT_EQ(bonus->lapAtTake, 3u);
    EXPECT_EQ(bonus->TakeOff(), 0);
    EXPECT_EQ(bonus->takeCount, 1);
    Waited(bonus, 2000);
    bonus->UpdateRespawn();
    EXPECT_EQ(bonus->visible, 1);
    EXPECT_EQ(Lua("return log"), "reinit;");
    EXPECT_EQ(bonus->TakeOff(), 2);
}

// By takes, the nth take waits for the nth word, and later takes stay on the fourth: the second
// waits 2000, so 1900 is too early, and the seventh waits 8000. A bonus hidden without a take uses
// the first word. A random maximum below the minimum gives the minimum, so {3000, 1000} waits
// 3000.
TEST_F(Bonuses, EachRespawnRuleBringsTheBonusBackInTime)
{
    struct Case {
        const char* what;
        uint32_t mode;
        std::initializer_list<uint32_t> words;
        int32_t takes;  // takes before the wait; 0: hidden by a script
        uint32_t waited;
        uint32_t laps;  // laps the leader drove since the take
        bool back;
    } cases[] = {
        {"never", kRespawnNever, {}, 1, 100000, 10, false},
        {"delay, early", kRespawnDelay, {1000}, 1, 900, 0, false},
        {"delay", kRespawnDelay, {1000}, 1, 1100, 0, true},
        {"by takes, first", kRespawnByTakes, {1000, 2000, 4000, 8000}, 1, 1100, 0, true},
        {"by takes, second early", kRespawnByTakes, {1000, 2000, 4000, 8000}, 2, 1900, 0, false},
        {"by takes, fourth early", kRespawnByTakes, {1000, 2000, 4000, 8000}, 4, 7900, 0, false},
        {"by takes, fourth", kRespawnByTakes, {1000, 2000, 4000, 8000}, 4, 8100, 0, true},
        {"by takes, seventh", kRespawnByTakes, {1000, 2000, 4000, 8000}, 7, 8100, 0, true},
        {"by takes, seventh early", kRespawnByTakes, {1000, 2000, 4000, 8000}, 7, 7900, 0, false},
        {"by takes, never taken", kRespawnByTakes, {1000, 2000, 4000, 8000}, 0, 1100, 0, true},
        {"laps, same lap", kRespawnLaps, {1}, 1, 100000, 0, false},
        {"laps, next lap", kRespawnLaps, {1}, 1, 0, 1, true},
        {"random, fixed", kRespawnRandom, {5000, 5000}, 1, 5100, 0, true},
        {"random, fixed early", kRespawnRandom, {5000, 5000}, 1, 4900, 0, false},
        {"random, maximum below minimum", kRespawnRandom, {3000, 1000}, 1, 3100, 0, true},
        {"random, maximum below minimum early", kRespawnRandom, {3000, 1000}, 1, 2900, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Bonuses of earlier cases are not deleted, so each case needs a name of its own.
        const std::string name = "b" + std::to_string(n++);
        TEntityBonus* bonus = Bonus(name.c_str(), c.mode, c.words);
        gTrack->leadingLap = 5;
        if (c.takes == 0) {
            bonus->SetVisible(0);
        } else {
            bonus->TakeOff();
            // Setting the count directly saves playing through the earlier takes and comebacks.
            bonus->takeCount = c.takes;
        }
        // The laps are added after the take, which recorded lap 5; one more makes 6, enough for
        // the lap rule's {1}.
        gTrack->leadingLap += c.laps;
        Waited(bonus, c.waited);
        bonus->UpdateRespawn();
        EXPECT_EQ(bonus->visible == 1, c.back) << c.what;
    }
}

TEST_F(Bonuses, RandomDelaysAreDrawnBetweenTheMinimumAndTheMaximum)
{
    RpRandomSetSeed(7);
    TEntityBonus* bonus = Bonus("b", kRespawnRandom, {1000, 3000});
    uint32_t lowest = UINT32_MAX, highest = 0;
    for (int i = 0; i < 2000; ++i) {
        bonus->TakeOff();
        // 10000 lies beyond the 3000 maximum, so the bonus returns whatever delay was drawn and
        // the next TakeOff finds it visible.
        Waited(bonus, 10000);
        bonus->UpdateRespawn();
        ASSERT_EQ(bonus->visible, 1);
        lowest = std::min(lowest, bonus->randomDelay);
        highest = std::max(highest, bonus->randomDelay);
    }
    EXPECT_GE(lowest, 1000u);
    EXPECT_LE(highest, 3000u);
    // About one even draw in twenty falls within 100 of a given end, so 2000 draws should come
    // near both.
    EXPECT_LT(lowest, 1100u);
    EXPECT_GT(highest, 2900u);
    // The whole 32-bit range is a range like another.
    TEntityBonus* wide = Bonus("wide", kRespawnRandom, {0, UINT32_MAX});
    // The delay is read straight after InitBonus, with no take, and must not exceed 2147483647
    // although the maximum given is 4294967295.
    EXPECT_LE(wide->randomDelay, static_cast<uint32_t>(INT32_MAX));
}

}  // namespace

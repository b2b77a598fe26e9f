// The pilot's decision step on the oval with pods and bonuses placed on its
// path graph: pods ahead and behind with their gaps, overtake and hinder
// targets, catch-up against player 1, wanted bonuses, the behaviour's inputs,
// and the selection carried out (module, bonuses fired, the firing cone).
#include <gtest/gtest.h>

#include <set>

#include "TacticsFixture.h"

namespace {

using namespace phytest;
using namespace TIaPilot;

using PilotTacticsTest = TacticsFixture;

TEST_F(PilotTacticsTest, PodsAheadAndBehind)
{
    struct Case {
        const char* what;
        int offset;                 // the other pod's node from this pod's
        float along, otherAlong;    // along distances in the path frame
        float otherSpeed;           // this pod drives at 80 km/h
        bool ahead;
        int gapAhead;
        bool overtake;
        bool behind;
        int gapBehind;
        bool hinder;
    };
    const Case cases[] = {
        {"nine entries ahead, slower", 9, 0, 0, 50, true, 74, true, false, 0, false},
        {"ten entries ahead", 10, 0, 0, 50, true, 83, false, false, 0, false},
        {"nine ahead, faster", 9, 0, 0, 120, true, 74, false, false, 0, false},
        {"the next node", 1, 0, 0, 50, true, 8, true, false, 0, false},
        {"same node, farther along", 0, 1, 2, 50, true, 8, true, false, 0, false},
        {"same node, behind", 0, 2, 1, 120, false, 0, false, true, 10, true},
        {"three nodes back, faster", -3, 0, 0, 120, false, 0, false, true, 40, true},
        {"three nodes back, slower", -3, 0, 0, 50, false, 0, false, true, 40, false},
        {"ten nodes back", -10, 0, 0, 120, false, 0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEntity& me = PodOn(20, 80);
        TEntity& other = PodOn(uint32_t(20 + c.offset), c.otherSpeed);
        Behave(me, 0);
        me.pilot.alongDistance = c.along;
        other.pilot.alongDistance = c.otherAlong;
        Perceive(&me);
        EXPECT_EQ(me.pilot.podAhead, c.ahead ? &other : nullptr);
        EXPECT_EQ(Input(me, 18), c.gapAhead);
        EXPECT_EQ(me.pilot.overtakeTarget, c.overtake ? &other : nullptr);
        EXPECT_EQ(me.pilot.podBehind, c.behind ? &other : nullptr);
        EXPECT_EQ(Input(me, 20), c.gapBehind);
        EXPECT_EQ(me.pilot.hinderTarget, c.hinder ? &other : nullptr);
        seams::entities.clear();
    }
}

TEST_F(PilotTacticsTest, TheLaterPodOfTheListAndCatchUp)
{
    TEntity& me = PodOn(20, 80);
    TEntity& far = PodOn(28, 50);
    TEntity& near = PodOn(22, 50);
    Behave(me, 0);
    Perceive(&me);
    EXPECT_EQ(me.pilot.podAhead, &near);
    EXPECT_EQ(Input(me, 18), 16);
    (void)far;

    // Player 1 in the look-ahead: catch-up off; out of sight: by race position.
    near.flags |= kEntityFlagPlayer1;
    seams::player1 = &near;
    me.racePosition = 3;
    near.racePosition = 2;
    Perceive(&me);
    EXPECT_EQ(me.pilot.catchUpState, 0);
    near.visible = 0;
    Perceive(&me);
    EXPECT_EQ(me.pilot.catchUpState, -1);
    me.racePosition = 1;
    Perceive(&me);
    EXPECT_EQ(me.pilot.catchUpState, 1);
    // Behind on the same node but with a smaller along distance: still close.
    near.visible = 1;
    near.pathNode = N(20);
    me.pilot.alongDistance = 1, near.pilot.alongDistance = 0.5f;
    far.dead = 1;
    Perceive(&me);
    EXPECT_EQ(me.pilot.catchUpState, 0);
    EXPECT_EQ(me.pilot.podAhead, nullptr);
}

TEST_F(PilotTacticsTest, TheFirstVisibleMineOnTheLookAhead)
{
    TEntity& me = PodOn(20, 80);
    Behave(me, 0);
    TEntity& behind = MineOn(15);
    TEntity& far = MineOn(29);
    TEntity& near = MineOn(24);
    Perceive(&me);
    EXPECT_EQ(me.pilot.mineAhead, &far);  // the first of the list
    far.visible = false;
    Perceive(&me);
    EXPECT_EQ(me.pilot.mineAhead, &near);
    static_cast<TPhyMissile*>(near.physics)->flags &= ~TPhyMissile::kIsMine;  // a missile, no mine
    Perceive(&me);
    EXPECT_EQ(me.pilot.mineAhead, nullptr);
    (void)behind;
}

TEST_F(PilotTacticsTest, WantedBonusesAndTheBehavioursInputs)
{
    TEntity& me = PodOn(20, 80);
    Behave(me, 0);
    // Entries 1 and 2 (counted 2 and 3) are too near; entry 3 is the first.
    TEntity& tooNear = BonusOn(22, 1);
    Perceive(&me);
    EXPECT_EQ(me.pilot.wantedBonus[0], nullptr);
    EXPECT_EQ(Input(me, 3), 0);
    TEntity& life = BonusOn(23, 1);
    TEntity& offLine = BonusOn(25, 2, 30);
    TEntity& onLine = BonusOn(28, 2, 4);
    TEntity& none = BonusOn(25, 3);  // a throwjump belongs to no group
    TEntity& beyond = BonusOn(40, 7);
    me.stored[0] = Held(5), me.stored[1] = Held(11), me.stored[2] = Held(7);
    me.life = 50, me.maxLife = 200, me.energy = 10, me.maxEnergy = 0;
    Perceive(&me);
    EXPECT_EQ(me.pilot.wantedBonus[0], &life);
    EXPECT_EQ(me.pilot.wantedBonus[1], &onLine);  // the higher rate wins
    EXPECT_EQ(me.pilot.wantedBonus[4], nullptr);
    EXPECT_GT(RateBonus(&me, &onLine), RateBonus(&me, &offLine));
    // 30 units off: (30 - 20) x 2.5 plus half again the angle's part.
    EXPECT_LE(RateBonus(&me, &offLine), 75);
    EXPECT_EQ(Input(me, 3), RateBonus(&me, &life));
    EXPECT_EQ(Input(me, 5), RateBonus(&me, &onLine));
    EXPECT_EQ(Input(me, 9), 25);  // life 50 of 200
    EXPECT_EQ(Input(me, 13), 0);  // a maximum energy of 0
    for (int id : {28, 27, 31}) EXPECT_EQ(me.behaviour->FindSwitch(id)->value, 1) << id;
    for (int id : {33, 34, 35, 37}) EXPECT_EQ(me.behaviour->FindSwitch(id)->value, 0) << id;
    life.visible = 0;
    Perceive(&me);
    EXPECT_EQ(me.pilot.wantedBonus[0], nullptr);
    (void)tooNear, (void)none, (void)beyond;
}

TEST_F(PilotTacticsTest, ZonesProgressAndMalus)
{
    // Holding smoke inside a smoke zone leaves only the smoke action enabled.
    TEntity& me = PodOn(20, 80);
    Behave(me, 2);
    TEntity zone;
    float p[3];
    seams::EntityPosition(&me, p);
    for (int a = 0; a < 3; ++a) zone.boxMin[a] = p[a] - 5, zone.boxMax[a] = p[a] + 5;
    me.stored[0] = Held(10);
    Perceive(&me);
    EXPECT_EQ(me.behaviour->FindSwitch(34)->value, 1);
    EXPECT_EQ(me.behaviour->tactical.actions[0]->enabled, 1);
    seams::smokeZones.Append(&zone);
    Perceive(&me);
    EXPECT_EQ(me.behaviour->tactical.actions[0]->enabled, 0);
    seams::smokeZones.Clear();
    seams::mineZones.Append(&zone);  // a mine zone while holding no mines
    Perceive(&me);
    EXPECT_EQ(me.behaviour->tactical.actions[0]->enabled, 1);
    // Progress: 100 x score / (length x laps), clamped.
    seams::trackLength = 400, seams::lapCount = 2;
    me.rankingScore = 200;
    me.malus = 1;
    Perceive(&me);
    EXPECT_EQ(me.behaviour->FindSwitch(37)->value, 1);
    me.rankingScore = 760, me.life = 100;
    me.behaviour->tactical.p0 = 0, me.behaviour->tactical.p1 = 100, me.behaviour->tactical.p4 = 0.5f;
    me.behaviour->tactical.p5 = 100;
    Perceive(&me);  // progress 95: the late-race cap gives 5
    EXPECT_EQ(Input(me, 9), 5);
    me.rankingScore = 5000;
    Perceive(&me);  // clamped to 100: outside the cap's range
    EXPECT_EQ(Input(me, 9), 100);
}

TEST_F(PilotTacticsTest, BonusesAreFiredInStoreOrder)
{
    struct Case {
        const char* what;
        int32_t bits;
        std::vector<uint8_t> store;
        std::vector<uint8_t> fired;
    };
    const Case cases[] = {
        {"mines behind smoke", 0x10000, {10, 7, 11}, {10, 7}},
        {"blockmodule before noturn", 0x200, {14, 1, 4}, {14}},
        {"motorup or invisibility", 0x100, {1, 6, 5}, {1, 6}},
        {"repulsion", 0x40000, {12}, {12}},
        {"smoke", 0x100000, {7, 10}, {7, 10}},
        {"cancel absent", 0x400000, {7, 10}, {}},
        {"mines then smoke", 0x10000 | 0x100000, {10, 7, 10}, {10, 7, 10}},
    };
    for (const Case& c : cases) {
        TEntity& me = PodOn(20, 80);
        Behave(me, c.bits);
        for (size_t k = 0; k < c.store.size(); ++k) me.stored[k] = Held(c.store[k]);
        Decide(me);
        EXPECT_EQ(me.firedBonuses, c.fired) << c.what;
    }
}

TEST_F(PilotTacticsTest, ModulesAndTheFiringCone)
{
    // Module code 24 asks for the speed module; a ready speed module with
    // bit 0x2000 is activated; the interface shows the followed pod's selection.
    {
        TEntity& me = PodOn(20, 80);
        Behave(me, 0x2000, {{"speed", 23, {"!13"}, {}, {}, {}}});
        seams::followedPod = &me;
        Decide(me);
        EXPECT_EQ(me.moduleRequests, std::vector<int>{2});
        EXPECT_EQ(me.activations, 1);
        ASSERT_EQ(seams::shownSelections.size(), 1u);
        EXPECT_EQ(seams::shownSelections[0].code, 24);
        EXPECT_EQ(seams::shownSelections[0].bits, 0x2000);
    }
    // The attack module fires only at a pod ahead within 10 degrees of the
    // nose: on the west straight, 40 units on (8 nodes), 7 units aside.
    struct Case {
        float lateral;
        bool fires;
    };
    for (const Case& c : {Case{0, true}, Case{6, true}, Case{-6, true}, Case{8, false}, Case{-8, false}}) {
        seams::entities.clear();
        TEntity& me = PodOn(36, 80);
        PodOn(44, 50, c.lateral);
        Behave(me, 0x4000);
        Decide(me);
        EXPECT_EQ(me.activations, c.fires ? 1 : 0) << c.lateral;
    }
}

TEST_F(PilotTacticsTest, TheBlockModuleMalusChangesModuleAtRandom)
{
    TEntity& me = PodOn(20, 80);
    Behave(me, 0, {{"speed", 23, {"!13"}, {}, {}, {}}});
    me.moduleBlocked = 1;
    for (int step = 0; step < 30; ++step) Decide(me);
    ASSERT_EQ(me.moduleRequests.size(), 30u);
    const std::set<int> seen(me.moduleRequests.begin(), me.moduleRequests.end());
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

}  // namespace

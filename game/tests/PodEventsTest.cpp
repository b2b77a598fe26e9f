// Pod events: laps and the track's event 0, life and damage by side with the
// defence module, impacts and missile hits, death with the kill credit and the
// new ranks, crash and respawn, rank changes, and the bonus store with the
// running bonuses and the malus, and what the race interface and the bonus
// script functions see of a pod.
#include <cmath>
#include <vector>

#include "PodFixture.h"
#include "game/entity/TEntityBonus.h"
#include "presentation/calls/Race.h"
#include "script/calls/GameCore.h"

namespace {

// The network flag is a global that outlives a test, so TearDown clears it before the base fixture
// takes its own state down.
class PodEvents : public PodTest {
protected:
    void TearDown() override
    {
        doubles::networkGame = 0;
        PodTest::TearDown();
    }
    // The attacker travels as the second of the event's objects; the first, a pose, stays empty.
    // Both numbers are 0, which without objects would clear the attacker instead of setting it.
    static void Attack(TEntityPod* pod, TEntity* attacker)
    {
        const TEventObjects objects = {nullptr, attacker};
        pod->notify(kPodAttacker, 0, 0, &objects);
    }
};

TEST_F(PodEvents, ANewLapTellsTheTrackItsTimeInWholeSecondsAndKeepsTheBest)
{
    ASSERT_NE(Track(), nullptr);
    TEntityPod* pod = Pod();
    pod->RestartTimers();
    // Reading the log also empties it, so this drops what the setup wrote and each later check
    // sees only its own events.
    Log();
    struct Lap {
        uint32_t ms;
        uint32_t best;
        const char* log;
    };
    // The log joins the event, the pod's name and the seconds: 83900 ms gives "Player1" and "83",
    // cut and not rounded to 84. The third lap is slower than the second, so the best stays at
    // 61200.
    const Lap laps[] = {{83900, 83900, "t0=Player183;"}, {61200, 61200, "t0=Player161;"}, {70000, 61200, "t0=Player170;"}};
    int16_t lap = 0;
    for (const Lap& l : laps) {
        Stopped(pod->lapClock, l.ms);
        // Taken before the event, while the elapsed time is read before the second GetTimeMs
        // below. The restarted clock thus lies inside the measured span, and the check holds
        // however slow the machine is.
        const auto before = uint32_t(GetTimeMs());
        EXPECT_EQ(pod->notify(kPodNewLap, 0, 0), 1);
        // Restarted: on by no more than has run since (read after it).
        const uint32_t sinceLap = pod->lapClock.Elapsed();
        EXPECT_LE(sinceLap, uint32_t(GetTimeMs()) - before);
        EXPECT_EQ(pod->lapClock.paused, 0u);
        EXPECT_EQ(pod->lap, ++lap);
        EXPECT_EQ(pod->stat.lastLap, l.ms);
        EXPECT_EQ(pod->stat.bestLap, l.best);
        EXPECT_EQ(pod->stat.newLap[0], 1);
        EXPECT_EQ(Log(), l.log);
    }
    EXPECT_EQ(gTrack->leadingLap, 3u);
    EXPECT_TRUE(doubles::Traced("Player1 New Lap"));
}

TEST_F(PodEvents, LifeChangesMarkTheSideHitAndTheDefenceModuleAbsorbsThem)
{
    struct Case {
        const char* what;
        int32_t value, kind;
        float life, level0, level1;
    };
    // The damage level moves by the negated value: kind 0 splits it over both sides (40 gives 20
    // and 20), kinds 1 and 2 put it all on one. Healing by 30 lowers both levels by 15 even though
    // the life, already full, stays at 100.
    const Case cases[] = {
        {"both sides", -40, 0, 60, 20, 20},
        {"kind 1: the second level", -40, 1, 60, 0, 40},
        {"kind 2: the first level", -40, 2, 60, 40, 0},
        {"healing is limited to the maximum", 30, 0, 100, -15, -15},
    };
    for (const Case& c : cases) {
        TEntityPod* pod = Pod();
        Fill(pod);
        EXPECT_EQ(pod->notify(kEventLifeChange, c.value, c.kind), 1);
        EXPECT_EQ(pod->podLife, c.life) << c.what;
        EXPECT_EQ(pod->damageLevel[0], c.level0) << c.what;
        EXPECT_EQ(pod->damageLevel[1], c.level1) << c.what;
    }

    // A quarter of a hit becomes energy; the shield then takes the rest.
    TEntityPod* pod = Pod();
    Fill(pod);
    pod->energy = 50;
    TPodModule* defence = pod->modules[kModuleDefence];
    defence->active = 1;
    defence->degaToNrj = 1;
    defence->ratioDegaToNrj = 0.25f;
    // Of the 100 points, 25 become energy (50 + 25 = 75) and the other 75 come off the life (100 -
    // 75 = 25).
    pod->notify(kEventLifeChange, -100, 0);
    EXPECT_EQ(pod->energy, 75);
    EXPECT_EQ(pod->podLife, 25);
    defence->currentLifePointsShield = 50;
    // Again 25 points go to energy. The remaining 75 are more than the shield's 50, yet the shield
    // takes them all: it drops to 0 and nothing is passed on to the life.
    pod->notify(kEventLifeChange, -100, 0);
    EXPECT_EQ(defence->currentLifePointsShield, 0);
    EXPECT_EQ(pod->podLife, 25);
    EXPECT_EQ(pod->energy, 100);

    // An impact and a plain damage scale by their factors, truncated.
    pod->collDamageFactor = 1.5f;
    pod->missileDamageFactor = 0.5f;
    defence->active = 0;
    // With the module inactive nothing is absorbed. The impact uses the collision factor, 11 * 1.5
    // = 16.5, cut to 16; the plain damage below uses the missile factor, 5 * 0.5 = 2.5, cut to 2.
    pod->notify(kPodImpact, 11, 2);
    EXPECT_EQ(pod->podLife, 25 - 16);
    pod->notify(kPodPlainDamage, -5, 0);
    EXPECT_EQ(pod->podLife, 25 - 16 - 2);
    // Dead, a pod takes no more damage.
    pod->notify(kEventSetLife, 0, 0);
    EXPECT_EQ(pod->dead, 1);
    // A positive value would heal a living pod, but a dead one must not come back to life this
    // way.
    pod->notify(kEventLifeChange, 50, 0);
    pod->notify(kPodPlainDamage, 50, 0);
    EXPECT_EQ(pod->podLife, 0);
}

TEST_F(PodEvents, AMissileHitCostsLifeAndTheAttackersDrainAndCountsDefenceHits)
{
    TEntityPod* victim = Pod("Victim", 1);
    TEntityPod* shooter = ComputerPod("Shooter", 2);
    Fill(victim, 100, 60);
    // The shooter's attack module decides what a hit costs besides life: 15 energy (60 to 45),
    // half the speed (200 to 100) and the freeze time of 2.
    TPodModule* attack = shooter->modules[kModuleAttack];
    attack->valTirNRJ = 15;
    attack->speedLoss = 0.5f;
    attack->freezeTime = 2;
    doubles::Body* body = doubles::BodyOf(victim->phys);
    ASSERT_NE(body, nullptr);
    body->speedKmh = 200;
    victim->missileDamageFactor = 1;
    // Activating the defence module starts the hit counter at 0, and cancelling it below sets the
    // counter to -1, so -1 means that no hits are being counted.
    victim->notify(kPodModuleActivated, kModuleDefence, 0);
    EXPECT_EQ(victim->stat.defenceHitCounter, 0);
    // The hit event names no shooter, so the attacker has to be known before it arrives for the
    // drain to be applied.
    Attack(victim, shooter);
    EXPECT_EQ(victim->lastAttacker, shooter);
    victim->notify(kPodMissileHit, 30, 1);
    EXPECT_EQ(victim->podLife, 70);
    EXPECT_EQ(victim->damageLevel[1], 30);
    EXPECT_EQ(victim->energy, 45);
    EXPECT_EQ(body->speedKmh, 100);
    EXPECT_EQ(body->frozenFor, 2);
    EXPECT_EQ(victim->stat.defenceHitCounter, 1);
    EXPECT_EQ(victim->stat.defencePoints, 1);
    victim->notify(kPodModuleCancelled, kModuleDefence, 0);
    EXPECT_EQ(victim->stat.defenceHitCounter, -1);

    // A script or a peer can only clear the attacker: other numbers are no entity.
    victim->notify(kPodAttacker, 0x1234, 0);
    EXPECT_EQ(victim->lastAttacker, shooter);
    victim->notify(kPodAttacker, 0, 0);
    EXPECT_EQ(victim->lastAttacker, nullptr);
}

TEST_F(PodEvents, DeathCreditsTheKillerAndRanksTheLivingBeforeTheDead)
{
    ASSERT_NE(Track(), nullptr);
    TEntityPod* player = Pod("Player1", 1);
    TEntityPod* second = ComputerPod("Second", 2);
    TEntityPod* third = ComputerPod("Third", 3);
    for (TEntityPod* pod : {player, second, third}) {
        Fill(pod);
        pod->RestartTimers();
    }
    player->rank = 1, second->rank = 2, third->rank = 3;
    // Third ranks last but is the attacker, so the kill must go to it and not to the pod next in
    // rank.
    Attack(player, third);
    Log();
    player->notify(kEventSetLife, 0, 0);
    EXPECT_EQ(player->dead, 1);
    ASSERT_NE(doubles::BodyOf(player->phys), nullptr);
    EXPECT_EQ(doubles::BodyOf(player->phys)->simulation, 0) << "the body stands with the pod";
    EXPECT_EQ(third->stat.kills, 1);
    EXPECT_EQ(third->stat.killSeriesStart, 0);
    // The living close up in their old order, 2 to 1 and 3 to 2, and the dead leader drops behind
    // them to 3.
    EXPECT_EQ(second->rank, 1);
    EXPECT_EQ(third->rank, 2);
    EXPECT_EQ(player->rank, 3);
    EXPECT_TRUE(player->raceClock.paused);
    EXPECT_TRUE(doubles::Traced("GROSSE MORT !, Player1 "));
    EXPECT_EQ(Log(), "t1=Player1;");
    // Once dead, a pod dies no more.
    player->notify(kEventDeath, 0, 0);
    EXPECT_EQ(third->stat.kills, 1);

    // In a network game the killer's station hears of it when its name
    // carries a player of the game.
    doubles::networkGame = 1;
    struct Case {
        const char* killer;
        int32_t station;
    };
    // The digit after POD_NET selects the station: 3 gives 103 and 8 gives 108. 9 and 0 are
    // outside the players' range and "Second" has no such name, so the 0 in these rows means that
    // no message may be sent. The kill counts in every row.
    const Case cases[] = {{"POD_NET3", 103}, {"POD_NET8", 108}, {"POD_NET9", 0}, {"POD_NET0", 0}, {"Second", 0}};
    for (const Case& c : cases) {
        doubles::userMessages.clear();
        TEntityPod* killer = ComputerPod(c.killer, 4);
        TEntityPod* victim = ComputerPod("Victim", 5);
        Fill(victim);
        Attack(victim, killer);
        victim->notify(kEventSetLife, 0, 0);
        EXPECT_EQ(killer->stat.kills, 1) << c.killer;
        if (c.station) {
            ASSERT_EQ(doubles::userMessages.size(), 1u) << c.killer;
            EXPECT_EQ(doubles::userMessages[0].first, c.station);
            EXPECT_EQ(doubles::userMessages[0].second, "\xB2");
        } else {
            EXPECT_TRUE(doubles::userMessages.empty()) << c.killer;
        }
    }
    EXPECT_EQ(gGameState, 15);
    // A death after the race has ended (the host's leaving ends a race, then
    // takes the local pod out) leaves the menus in charge.
    gGameState = 1;
    TEntityPod* late = ComputerPod("Late", 6);
    Fill(late);
    late->notify(kEventSetLife, 0, 0);
    EXPECT_EQ(late->dead, 1);
    EXPECT_EQ(gGameState, 1) << "the race came back";
}

TEST_F(PodEvents, ACrashBrakesAndPutsThePodBackWhereItWasToldAfterASecond)
{
    TEntityPod* pod = Pod();
    Fill(pod);
    doubles::Body* body = doubles::BodyOf(pod->phys);
    ASSERT_NE(body, nullptr);
    body->localSpeedKmh[1] = 100;
    RwMatrix pose;
    RwMatrixSetIdentity(&pose);
    pose.pos = {7, 8, 9};
    const TEventObjects objects = {&pose, nullptr};

    // The clock has just started, so the crash that follows comes too early and is ignored.
    pod->respawnClock.Start();
    pod->notify(kPodCrash, 0, 0, &objects);
    EXPECT_EQ(pod->respawnState, kRacing) << "within 1.5 s of the last change";
    // Moving the start back by 1600 ms makes the clock read more than 1.5 s without waiting.
    pod->respawnClock.start -= 1600;
    pod->notify(kPodCrash, 0, 0, &objects);
    EXPECT_EQ(pod->respawnState, kCrashed);
    // The pose is copied into the pod's own store, so the matrix passed with the event need not
    // live until the respawn.
    EXPECT_EQ(pod->respawnPose, &pod->respawnPoseStore);
    // For the crash phase the level is raised to 80; the earlier value is kept aside and returns
    // at the respawn.
    EXPECT_EQ(pod->damageLevel[0], 80);
    EXPECT_EQ(body->calls.back(), "command 5 250");
    pod->notify(kPodCrash, 0, 0, &objects);
    EXPECT_EQ(pod->respawnState, kCrashed) << "the crash phase ignores further crashes";

    Frame(pod, 500);
    EXPECT_EQ(pod->respawnState, kCrashed);
    // The two frames add up to 1100 ms, which passes the one-second mark that 500 ms had not
    // reached.
    Frame(pod, 600);
    EXPECT_EQ(pod->respawnState, kRespawned);
    EXPECT_EQ(body->matrix.pos.x, 7);
    EXPECT_EQ(body->matrix.pos.z, 9);
    EXPECT_EQ(pod->damageLevel[0], 0) << "the saved damage is back";
    EXPECT_EQ(pod->respawned, 1);
    EXPECT_TRUE(doubles::Traced("GROS CRASH !, Player1 redemarre sur la box trigger"));
    // No respawn effect runs, so the pod races again.
    Frame(pod, 10);
    EXPECT_EQ(pod->respawnState, kRacing);

    // Without a pose the pod goes back on the path; a number from a script
    // stands for no pose only when it is 0.
    pod->respawnClock.start -= 2000;
    // Without objects the number 5 would have to stand for a pose, so the event is refused and the
    // pod goes on racing.
    pod->notify(kPodCrash, 5, 0);
    EXPECT_EQ(pod->respawnState, kRacing);
    pod->notify(kPodCrash, 0, 0);
    EXPECT_EQ(pod->respawnState, kCrashed);
    EXPECT_EQ(pod->respawnPose, nullptr);
    Frame(pod, 1100);
    EXPECT_TRUE(doubles::Traced("GROS CRASH !, Player1 redemarre sur la spline"));
}

TEST_F(PodEvents, APodPutBackOnACurvedPathStandsUprightWithItsNoseAlongThePath)
{
    ASSERT_NE(Track(), nullptr);
    // A quarter circle of nodes 10 degrees apart, driven anticlockwise, z up.
    std::vector<TIaPathNode*> nodes;
    for (int i = 0; i <= 9; ++i) {
        // pi / 18 is 10 degrees, so the ten nodes run from 0 to 90 degrees on a circle of radius
        // 40.
        const float a = float(i) * 3.14159265f / 18;
        nodes.push_back(doubles::AddPathNode(&gTrack->pathGraph, {40 * std::cos(a), 40 * std::sin(a), 0}));
        if (i) doubles::LinkPathNodes(nodes[size_t(i) - 1], nodes.back());
    }
    TEntityPod* pod = Pod();
    Fill(pod);
    doubles::Body* body = doubles::BodyOf(pod->phys);
    ASSERT_NE(body, nullptr);
    // The nose (-up) starts along +x, which points partly against the path at the chosen node. A
    // respawn that left the orientation alone would fail the checks below.
    body->matrix.right = {0, 1, 0};
    body->matrix.up = {-1, 0, 0};
    body->matrix.at = {0, 0, 1};
    // Node 4 lies at 40 degrees, the angle used again for the expected direction.
    pod->pilot.respawnNode = nodes[4];

    pod->respawnClock.start -= 2000;
    pod->notify(kPodCrash, 0, 0);
    Frame(pod, 1100);
    ASSERT_EQ(pod->respawnState, kRespawned);
    const RwMatrix& m = body->matrix;
    EXPECT_NEAR(m.at.z, 1, 1e-4f) << "on its belly";
    // The nose (-up) points along the path: anticlockwise at the node.
    const float a = 4 * 3.14159265f / 18;
    // The path's direction at angle a is (-sin a, cos a). A dot product above 0.99 allows the nose
    // to be off by about 8 degrees.
    EXPECT_GT(-m.up.x * -std::sin(a) + -m.up.y * std::cos(a), 0.99f);
    // The right axis has to be the cross product of up and at; with the opposite sign the matrix
    // would mirror the pod.
    EXPECT_NEAR(m.right.x, m.up.y * m.at.z - m.up.z * m.at.y, 1e-4f);
}

TEST_F(PodEvents, RankChangesCountTheTimeAtTheOldRankAndStartOvertakingSeries)
{
    ASSERT_NE(Track(), nullptr);
    TEntityPod* pod = Pod();
    gTrack->InitPodStats();
    pod->RestartTimers();
    Stopped(pod->rankClock, 4000);
    // The number sent is the rank the pod is leaving, while pod->rank already holds the new one.
    // The refused 9 books no time and leaves the clock alone, so the full 4000 ms still go to rank
    // 3 below.
    EXPECT_EQ(pod->notify(kPodRankChanged, 9, 0), 0);
    EXPECT_TRUE(doubles::Traced("ERROR in TEntityPod::notify(): The rank '9' is out of range [1, 1] !"));
    EXPECT_EQ(pod->stat.rankTime[2], 0u);
    pod->rank = 1;
    EXPECT_EQ(pod->notify(kPodRankChanged, 3, 0), 1);
    // Ranks count from 1 and the array from 0, so the time at rank 3 goes to index 2.
    EXPECT_EQ(pod->stat.rankTime[2], 4000u);
    EXPECT_EQ(pod->stat.overtakeStartRank, 3);
    pod->rank = 2;
    // From rank 1 to rank 2 a place is lost, so the start of the series stays at 3.
    pod->notify(kPodRankChanged, 1, 0);
    EXPECT_EQ(pod->stat.overtakeStartRank, 3) << "a lost place starts nothing";
}

TEST_F(PodEvents, ThreeBonusesAreStoredAndUsedInOrderWhileTheMalusIsReplaced)
{
    Model("BONUS\\life.dff", 0.5f);
    TEntity* bonuses[4];
    for (int i = 0; i < 4; ++i) {
        const std::string name = "bon" + std::to_string(i + 1);
        Script("BONUS\\", name);
        bonuses[i] = Manager().CreateEntity(kEntityBonus, name.c_str(), "life.dff", name.c_str(), 4);
        ASSERT_NE(bonuses[i], nullptr);
        ASSERT_NE(bonuses[i]->script, nullptr);
    }
    // Only bon1 gets a use event. The count of used bonuses therefore goes to 1 with it and stays
    // there when bon2 is used.
    static_cast<TEntityBonus*>(bonuses[0])->useEvent = 1;
    TEntityPod* pod = Pod();
    for (TEntity* bonus : bonuses) pod->AddBonus(bonus);
    // bonusTop is the index of the last stored bonus and not a count: three bonuses give 2, and an
    // empty store has -1.
    EXPECT_EQ(pod->bonusTop, 2);
    EXPECT_EQ(pod->bonusStore[2], bonuses[2]) << "the fourth is refused";

    Log();
    // The oldest bonus is used first and the others move down one place, so slot 0 is the next in
    // line.
    pod->UseBonus();
    EXPECT_EQ(Log(), "bon1.Fnc1;");
    EXPECT_EQ(pod->stat.bonusesUsed, 1) << "bon1 counts";
    EXPECT_EQ(Manager().bonusUser, pod);
    EXPECT_EQ(pod->bonusStore[0], bonuses[1]);
    EXPECT_EQ(pod->bonusStore[1], bonuses[2]);
    EXPECT_EQ(pod->bonusStore[2], nullptr);
    EXPECT_EQ(pod->bonusTop, 1);
    // Gives bon1 time to outlast bon2, whose duration stays 0.
    pod->bonusHistory[0].duration = 1000;
    pod->UseBonus();
    EXPECT_EQ(pod->stat.bonusesUsed, 1);
    EXPECT_EQ(pod->historyCount, 2);
    Log();
    // bon2 ran out at once: it ends and the history closes up.
    pod->bonusHistory[1].clock.start -= 10;
    pod->UpdateBonusEffects();
    // A script gets Fnc1 when its bonus starts, Fnc2 on an update while it runs and Fnc3 when it
    // ends. bon2 had already run out, so this update gives it Fnc3 without a Fnc2.
    EXPECT_EQ(Log(), "bon1.Fnc2;bon2.Fnc3;");
    EXPECT_EQ(pod->historyCount, 1);
    pod->bonusHistory[0].clock.start -= 2000;
    pod->UpdateBonusEffects();
    EXPECT_EQ(Log(), "bon1.Fnc3;");
    EXPECT_EQ(pod->historyCount, 0);

    // Sixteen running bonuses leave the store alone.
    pod->historyCount = kPodBonusHistory;
    pod->UseBonus();
    EXPECT_EQ(pod->bonusTop, 0);
    pod->historyCount = 0;

    EXPECT_EQ(pod->SetMalus(bonuses[3]), 1);
    pod->malus.duration = 500;
    // There is room for one malus only, so bon4 gets its closing Fnc3 before bon3 starts.
    EXPECT_EQ(pod->SetMalus(bonuses[2]), 1);
    EXPECT_EQ(Log(), "bon4.Fnc1;bon4.Fnc3;bon3.Fnc1;");
    pod->malus.duration = 500;
    // The first update falls within the 500 ms and gives Fnc2; after the shift by 600 ms the
    // second one ends the malus with Fnc3.
    pod->UpdateBonusEffects();
    pod->malus.clock.start -= 600;
    pod->UpdateBonusEffects();
    EXPECT_EQ(Log(), "bon3.Fnc2;bon3.Fnc3;");
    EXPECT_EQ(pod->malus.bonus, nullptr);

    // A deleted bonus leaves the store.
    pod->AddBonus(bonuses[0]);
    Manager().DeleteEntity("bon3");
    EXPECT_EQ(pod->bonusStore[0], bonuses[0]);
    EXPECT_EQ(pod->bonusTop, 0);
}

// What the race interface and the bonus script functions read and change of a pod.
TEST_F(PodEvents, TheRaceInterfaceAndTheBonusFunctionsSeeThePod)
{
    TEntityPod* pod = Pod();
    Fill(pod, 100, 60);
    pod->podLife = 40;
    pod->lap = 2;
    pod->rank = 3;
    pod->raceScore = 2250;
    pod->CurrentModule()->conso[0] = 25;
    doubles::BodyOf(pod->phys)->speedKmh = 180;
    TPodRaceView view;
    ASSERT_TRUE(PodGetRaceView(pod, &view));
    EXPECT_EQ(view.rank, 3);
    EXPECT_EQ(view.lapsDone, 2);
    EXPECT_EQ(view.lapClock, &pod->lapClock);
    EXPECT_EQ(view.lifeClock, &pod->raceClock);
    // The lap number was set by hand and no lap was timed, so there is no lap time to show in
    // spite of two laps done.
    EXPECT_EQ(view.hasLapTime, 0);
    EXPECT_EQ(view.life, 40);
    EXPECT_EQ(view.maxEnergy, 60);
    EXPECT_EQ(view.moduleNeed, 25);
    EXPECT_EQ(view.bonusTop, -1);
    EXPECT_EQ(view.distance, 2250);
    EXPECT_EQ(view.speedKmh, 180);
    TEntity* plain = Manager().CreateEntity(kEntityTrigger, "plain", nullptr, nullptr, 0);
    EXPECT_FALSE(PodGetRaceView(plain, &view));
    // The effects' view: the hull's z axis only when asked for.
    doubles::BodyOf(pod->phys)->matrix.at = {0, 1, 0};
    TPodEffectView effects;
    ASSERT_TRUE(PodGetEffectView(pod, &effects));
    EXPECT_EQ(effects.hasHull, 0);
    ASSERT_TRUE(PodGetEffectView(pod, &effects, true));
    EXPECT_EQ(effects.hasHull, 1);
    EXPECT_EQ(effects.hullZ.y, 1.0f);
    EXPECT_FALSE(PodGetEffectView(plain, &effects, true));

    // A bonus script sets the duration of the record it runs in.
    Model("BONUS\\life.dff", 0.5f);
    File("BONUS\\timed.lua", "timed = {}\nfunction timed.Fnc1(o) end\n");
    TEntity* bonus = Manager().CreateEntity(kEntityBonus, "timed", "life.dff", "timed", 4);
    PodAddBonus(pod, bonus);
    EXPECT_EQ(pod->bonusStore[0], bonus);
    // The duration goes to the record that currentRecord points at. While that is null the call
    // changes nothing, so the test sets the pointer by hand for the second try.
    PodSetBonusDuration(pod, 500);
    EXPECT_EQ(pod->bonusHistory[0].duration, 0u) << "no record runs";
    pod->currentRecord = &pod->bonusHistory[0];
    PodSetBonusDuration(pod, 500);
    EXPECT_EQ(pod->bonusHistory[0].duration, 500u);
    pod->currentRecord = nullptr;
    pod->UseBonus();
    EXPECT_EQ(EntityManagerGetPodUser(&Manager()), pod);
    PodSetMalus(pod, bonus);
    EXPECT_EQ(pod->malus.bonus, bonus);
    // The result is the new count for that kind, so a second call gives 2. A kind outside the
    // range gives 0 and counts nothing.
    EXPECT_EQ(PodAddBonusNeg(pod, 2), 1);
    EXPECT_EQ(PodAddBonusNeg(pod, 2), 2);
    EXPECT_EQ(PodAddBonusNeg(pod, 6), 0) << "no such kind";
}

}  // namespace

// Pod modules: their scripts and hooks, the setters' limits, the values a
// charge scales and Fnc2 gives back; the pod's property, combo and
// configuration loaders; the module state machine under a fake clock.
#include <cmath>
#include <cstdio>

#include "PodFixture.h"

namespace {

using Pods = PodTest;

// Drives the modules of a pod through logging scripts and faked controls, and checks what they
// leave in the pod, the module and the log. Some tests call the loaders, setters and hooks
// directly; the others call ChangeModule or ActivateModule and then step time with Frame. An
// activation goes from requested through activating and activated to running, then by cancelled
// back to ready, and the short frames used here move it one state at a time. Log() returns the
// hook log and empties it, so a call whose result is dropped discards what was logged before.
TEST_F(Pods, AModuleRunsTheHooksOfItsScriptAndOfItsEffectsScriptWhenPresent)
{
    TEntityPod* pod = Pod();
    ASSERT_NE(pod, nullptr);
    TPodModule* att = pod->modules[kModuleAttack];
    TPodModule* def = pod->modules[kModuleDefence];
    ASSERT_NE(att, nullptr);
    EXPECT_STREQ(att->name, "Att");
    EXPECT_EQ(att->owner, pod);
    EXPECT_NE(att->sfxScript, nullptr);
    EXPECT_EQ(def->sfxScript, nullptr) << "Def_sfx does not exist";
    EXPECT_EQ(gCurrentModule, pod->modules[kModuleSpeed]) << "the last one made";
    Log();
    att->Init();
    def->Init();
    att->Update();
    att->Fnc1();
    EXPECT_EQ(att->active, 1);
    att->Fnc2();
    EXPECT_EQ(att->active, 0);
    // Each hook runs in the module's own script first and in its effects script second. Def.Init
    // stands alone because Def has no effects script.
    EXPECT_EQ(Log(), "Att.Init;Att_sfx.Init;Def.Init;Att.Update;Att_sfx.Update;Att.Fnc1;Att_sfx.Fnc1;Att.Fnc2;Att_sfx.Fnc2;");
    EXPECT_EQ(Manager().current, pod);

    // A module without a script is alerted and keeps no hooks.
    TPodModule missing("Nothing", pod);
    EXPECT_EQ(missing.script, nullptr);
    EXPECT_TRUE(doubles::Traced("Impossible d'ouvrir le fichier module : Nothing"));
    // With no script there is no hook to call, so Fnc1 must get through without one and add
    // nothing to the log.
    missing.Fnc1();
    EXPECT_EQ(Log(), "");
}

TEST_F(Pods, ModuleSettersKeepTheirValuesInRange)
{
    // The bare module is made with a null pod, so the setters have to work without one.
    TPodModule m("Att", nullptr);
    EXPECT_EQ(m.type, 3);
    EXPECT_EQ(m.chargingTimingDelayed, 10.0f);
    EXPECT_EQ(m.valTirDelayedMin, 50);
    // The type is 3 before this call as well as after it; 1 below is in range and is taken.
    m.SetType(5);
    EXPECT_EQ(m.type, 3);
    m.SetType(1);
    EXPECT_EQ(m.type, 1);
    m.SetChargingType(7);
    EXPECT_EQ(m.chargingType, 3);
    m.SetChargingTimingDelayed(-1);
    EXPECT_EQ(m.chargingTimingDelayed, 0);
    m.SetActiveConsoNrjDelayedMin(-3);
    EXPECT_EQ(m.activeConsoNrjDelayedMin, 0);
    m.SetRatioDegaToNrj(1.5f);
    EXPECT_EQ(m.ratioDegaToNrj, 1.0f);
    // NaN fails every ordered comparison, so a limit made of simple "less than" and "greater than"
    // tests could let it through. The ratio has to stay at 1.0.
    m.SetRatioDegaToNrj(NAN);
    EXPECT_EQ(m.ratioDegaToNrj, 1.0f);
    m.SetRatioDegaToNrj(0.25f);
    EXPECT_EQ(m.ratioDegaToNrj, 0.25f);
    // Raising the maximum to 30 also lifts the current points from 10 to 30, while lowering it to
    // 20 does not cut them back. Current points can therefore stand above the maximum.
    m.currentLifePointsShield = 10;
    m.SetMaxLifePointsShield(30);
    EXPECT_EQ(m.currentLifePointsShield, 30);
    m.SetMaxLifePointsShield(20);
    EXPECT_EQ(m.currentLifePointsShield, 30) << "a lower maximum leaves the current points";
}

TEST_F(Pods, Fnc2GivesBackWhatADelayedChargeScaledAndRefillsTheShield)
{
    // Charging type 2 is the one that scales a module's values, so Fnc2 puts the saved ones back
    // for it and leaves those of type 1 alone. The shield and the charge counter are reset for
    // both.
    for (int chargingType : {1, 2}) {
        TPodModule m("Def", nullptr);
        m.chargingType = chargingType;
        // The live and the saved numbers all differ, so a value restored from the wrong field
        // would show. savedTime belongs to time[2], the duration, and not to the other times.
        m.conso[0] = 5, m.conso[1] = 6, m.time[2] = 7, m.valTir = 8;
        m.savedConso[0] = 1, m.savedConso[1] = 2, m.savedTime = 3, m.savedValTir = 4;
        m.maxLifePointsShield = 40;
        m.chargeCounter = 2;
        m.Fnc2();
        const bool back = chargingType == 2;
        EXPECT_EQ(m.conso[0], back ? 1 : 5) << chargingType;
        EXPECT_EQ(m.conso[1], back ? 2 : 6);
        EXPECT_EQ(m.time[2], back ? 3 : 7);
        EXPECT_EQ(m.valTir, back ? 4 : 8);
        EXPECT_EQ(m.currentLifePointsShield, 40);
        EXPECT_EQ(m.chargeCounter, 0);
    }
}

TEST_F(Pods, PropertiesAddUpWhileRatiosAreSetAndAMissingFileSendsZeros)
{
    TEntityPod* pod = Pod();
    // Written after the pod is made, so its sums still start from 0 and the two loads below are
    // all that counts: 100 + 100 gives a maximum life of 200.
    File("PODS\\vul\\vul.ppt", "MaxLife 100\r\nMaxEnergie 50.9\r\nTimeChgtModule 1500\r\nRegenerationNrj 3\r\n"
                                "RegenerationVie 2\r\nCollDamage 1500\r\nMissileDamage 500\r\nLifeDamageLimitRatio 30\r\n"
                                "LifeDamageVibrationRatio 20\r\nLifeDamageSmokeRatio 40\r\nNoMoreLifeRatio 10\r\n"
                                "NoMoreEnergieRatio 5\r\n");
    pod->LoadProperties("PODS\\vul\\vul.ppt");
    pod->LoadProperties("PODS\\vul\\vul.ppt");
    EXPECT_EQ(pod->podMaxLife, 200);
    // 50.9 becomes 50 at each load, so two loads give 100 and not 101.
    EXPECT_EQ(pod->maxEnergy, 100) << "each value is truncated before it is added";
    // The file holds milliseconds and the field seconds: 1500 adds 1.5 at each load.
    EXPECT_FLOAT_EQ(pod->timeChgtModule, 3.0f);
    EXPECT_EQ(pod->energyRegen, 6);
    EXPECT_EQ(pod->lifeRegen, 4);
    EXPECT_FLOAT_EQ(pod->collDamageFactor, 3.0f);
    EXPECT_FLOAT_EQ(pod->missileDamageFactor, 1.0f);
    // Percentages become fractions. Two loads of 40 still give 0.4, since a ratio is replaced
    // where a sum would have reached 0.8.
    EXPECT_FLOAT_EQ(pod->lifeDamageSmokeRatio, 0.4f);
    EXPECT_FLOAT_EQ(pod->lifeDamageLimitRatio, 0.3f);
    EXPECT_FLOAT_EQ(pod->noMoreEnergieRatio, 0.05f);

    // Zeros: the sums stay, the damage factors and the ratios go to 0.
    pod->LoadProperties("PODS\\vul\\none.ppt");
    EXPECT_EQ(pod->podMaxLife, 200);
    EXPECT_EQ(pod->collDamageFactor, 0);
    EXPECT_EQ(pod->missileDamageFactor, 0);
    EXPECT_EQ(pod->lifeDamageSmokeRatio, 0);

    // Saves the sums as they stand after three loads; the two fields spoilt next must come back
    // from this copy.
    pod->SaveProperties();
    pod->podMaxLife = 1;
    pod->timeChgtModule = 9;
    pod->RestoreProperties();
    EXPECT_EQ(pod->podMaxLife, 200);
    EXPECT_FLOAT_EQ(pod->timeChgtModule, 3.0f);
}

TEST_F(Pods, CombosStopAtTheFirstOfFourNamesWhileConfigurationsRunEveryOne)
{
    TEntityPod* pod = Pod();
    // A name keeps its underscores where a module is left out: Att__Vit lacks the defence module
    // and _Def_Vit the attack module. The configurations put the pod's name, vul, in front.
    for (const char* name : {"Att__Vit", "_Def_Vit"}) Script("PODS\\MODULES\\", name);
    for (const char* name : {"vul_Att_Def_", "vul__Def_Vit"}) Script("PODS\\MODULES\\", name);
    Log();
    pod->LoadCombo();
    // _Def_Vit exists too, but Att__Vit comes before it and ends the search.
    EXPECT_EQ(Log(), "Att__Vit.Init;");
    // Att_Def_ is tried before Att__Vit, so adding its script changes which combination wins.
    Script("PODS\\MODULES\\", "Att_Def_");
    pod->LoadCombo();
    EXPECT_EQ(Log(), "Att_Def_.Init;");
    pod->LoadConfig();
    EXPECT_EQ(Log(), "vul_Att_Def_.Init;vul__Def_Vit.Init;");

    // A module name that makes no Lua name gives no combination of it: the
    // next one serves.
    std::snprintf(pod->modules[kModuleAttack]->name, sizeof pod->modules[kModuleAttack]->name, "Att-1");
    // The hyphen cannot stand in a Lua identifier, so the names holding Att-1 are passed over,
    // though scripts for the old name still exist. What remains is the combination without the
    // attack module.
    pod->LoadCombo();
    EXPECT_EQ(Log(), "_Def_Vit.Init;");
    pod->LoadConfig();
    EXPECT_EQ(Log(), "vul__Def_Vit.Init;");

    // A missing module ends both at once.
    delete pod->modules[kModuleDefence];
    // The pointer is cleared so that nothing uses or deletes the module again, and gCurrentModule
    // is cleared because it may still point to it.
    pod->modules[kModuleDefence] = nullptr;
    gCurrentModule = nullptr;
    pod->LoadCombo();
    pod->LoadConfig();
    EXPECT_EQ(Log(), "");
}

TEST_F(Pods, AModuleChangePassesThroughTheChangingStateForItsTime)
{
    TEntityPod* pod = Pod();
    // In seconds: the 400 ms frame stays within it, and the 200 ms one after it brings the total
    // to 600 ms and ends the change.
    pod->timeChgtModule = 0.5f;
    pod->ChangeModule(kModuleAttack);
    EXPECT_EQ(pod->moduleState, kModuleReady) << "already the module";
    pod->ChangeModule(kModuleSpeed);
    // The new module is selected at once; it is the state that holds it back until the time has
    // passed.
    EXPECT_EQ(pod->module, kModuleSpeed);
    EXPECT_EQ(pod->moduleState, kModuleChanging);
    pod->ChangeModule(kModuleDefence);
    EXPECT_EQ(pod->module, kModuleSpeed) << "no change during a change";
    Frame(pod, 400);
    EXPECT_EQ(pod->moduleState, kModuleChanging);
    Frame(pod, 200);
    EXPECT_EQ(pod->moduleState, kModuleReady);
    pod->ChangeModule(7);
    EXPECT_EQ(pod->module, kModuleSpeed) << "no such module";
}

// Activation: the request, then the costs and the cooldown decide; what
// ModuleWouldStart tells beforehand is what happens.
TEST_F(Pods, ActivationNeedsTheEnergyCostAndMoreLifeThanItsCostOutsideTheCooldown)
{
    // One activation attempt. cooldownAge is the milliseconds since the cooldown clock started,
    // and sameModule says whether the module being started was also the last one used. Rows that
    // leave out the last two fields get a ready pod and a module without charging.
    struct Case {
        const char* what;
        float energy, life;
        bool sameModule;
        uint32_t cooldownAge;
        int blocked;
        bool activates;
        int32_t state = kModuleReady;
        int32_t chargingType = 0;
    };
    const Case cases[] = {
        {"energy equal to the cost", 30, 100, false, 0, 0, true},
        {"energy below the cost", 29, 100, false, 0, 0, false},
        {"life equal to the life cost", 100, 20, false, 0, 0, false},
        {"life above the life cost", 100, 21, false, 0, 0, true},
        {"the last module within its cooldown", 100, 100, true, 4000, 0, false},
        {"the last module after its cooldown", 100, 100, true, 5001, 0, true},
        {"another module within the cooldown", 100, 100, false, 0, 0, true},
        {"a blocked module", 100, 100, false, 0, 1, false},
        {"a module being changed", 100, 100, false, 0, 0, false, kModuleChanging},
        {"a module already acting", 100, 100, false, 0, 0, false, kModuleRunning},
        {"a charged module past its wait, with more energy than its least charge", 11, 100, false, 5001, 0, true,
         kModuleReady, 2},
        {"a charged module with no more energy than its least charge", 10, 100, false, 5001, 0, false, kModuleReady, 2},
        {"a charged module within its wait after any start", 100, 100, false, 4000, 0, false, kModuleReady, 2},
    };
    for (const Case& c : cases) {
        TEntityPod* pod = Pod();
        Fill(pod, 100, 100);
        pod->energy = c.energy;
        pod->podLife = c.life;
        TPodModule* m = pod->CurrentModule();
        m->chargingType = c.chargingType;
        m->activeConsoNrjDelayedMin = 10;
        // Start costs: 30 energy, which may use up all there is, and 20 life, which must leave
        // some. Energy 30 therefore passes and life 20 fails, while life 21 passes and leaves 1.
        m->conso[0] = 30;
        m->conso[1] = 20;
        // A cooldown of 5 seconds, so an age of 4000 ms is within it and 5001 ms is past it.
        m->time[0] = 5;
        // The activation delay of 1 second outlasts the two 10 ms frames below, so a module that
        // starts is still seen as activated and not yet running.
        m->time[1] = 1;
        // -1 matches no module, so the cooldown does not hold back an uncharged one. A charged
        // module waits all the same, as the last row shows.
        pod->lastModule = c.sameModule ? pod->module : -1;
        pod->cooldownClock.Start();
        pod->cooldownClock.start -= c.cooldownAge;
        pod->moduleBlocked = c.blocked;
        pod->moduleState = c.state;
        // Asked before ActivateModule, which changes the state the answer depends on.
        EXPECT_EQ(pod->ModuleWouldStart(), c.activates) << c.what;
        Log();
        pod->ActivateModule();
        if (c.state != kModuleReady) {
            EXPECT_EQ(pod->moduleState, c.state) << c.what << ": the request is not taken";
            // Stops before any frame runs, since a frame could move these states on by itself.
            continue;
        }
        // The first frame takes up the request and the second pays the costs.
        Frame(pod, 10);
        Frame(pod, 10);
        EXPECT_EQ(pod->moduleState, c.activates ? kModuleActivated : kModuleReady) << c.what;
        if (c.chargingType == 2) continue;  // a charge scales the costs
        if (c.activates) {
            EXPECT_FLOAT_EQ(pod->energy, c.energy - 30) << c.what;
            EXPECT_FLOAT_EQ(pod->podLife, c.life - 20) << c.what;
            // Two frames ran, yet the Update hooks are logged once for the whole start.
            EXPECT_EQ(Log(), "Att.Update;Att_sfx.Update;") << c.what;
        } else {
            EXPECT_FLOAT_EQ(pod->energy, c.energy) << c.what;
            EXPECT_EQ(Log(), "") << c.what;
        }
    }
}

TEST_F(Pods, ARunningModuleDrainsUntilItsDurationAndThenCoolsDown)
{
    TEntityPod* pod = Pod();
    Fill(pod);
    pod->energyRegen = 1;
    // Fill saved the properties before the regeneration was set, so they are saved again with it.
    pod->SaveProperties();
    TPodModule* m = pod->CurrentModule();
    m->chargingType = 0;
    m->conso[0] = 10;
    m->conso[2] = 5;   // energy per second
    m->conso[3] = 2;   // life per second
    m->time[1] = 0.5f; // activation delay
    m->time[2] = 2;    // duration
    pod->ActivateModule();
    Frame(pod, 10);
    Frame(pod, 10);
    ASSERT_EQ(pod->moduleState, kModuleActivated);
    Log();
    Frame(pod, 400);
    EXPECT_EQ(pod->moduleState, kModuleActivated) << "within the activation delay";
    EXPECT_FALSE(doubles::Traced("module: Att (attack) started by Player1"));
    Frame(pod, 200);
    EXPECT_EQ(pod->moduleState, kModuleRunning);
    EXPECT_EQ(pod->lastModule, kModuleAttack);
    EXPECT_EQ(Log(), "Att.Fnc1;Att_sfx.Fnc1;");
    EXPECT_TRUE(doubles::Traced("module: Att (attack) started by Player1")) << "as it acts";
    EXPECT_EQ(m->active, 1);
    // One second: 5 energy drained, 1 regenerated while the effect lasts.
    Frame(pod, 1000);
    // 90 is what the start cost of 10 left of 100. The 600 ms of frames between the start and the
    // effect have added no energy to it.
    EXPECT_FLOAT_EQ(pod->energy, 90 - 5 + 1);
    EXPECT_FLOAT_EQ(pod->podLife, 98);
    // 1000 + 1100 ms passes the duration of 2 seconds. The module is only cancelled here; the next
    // frame runs Fnc2 and makes it ready.
    Frame(pod, 1100);
    EXPECT_EQ(pod->moduleState, kModuleCancelled);
    Frame(pod, 10);
    EXPECT_EQ(pod->moduleState, kModuleReady);
    EXPECT_EQ(m->active, 0);
    EXPECT_EQ(Log(), "Att.Fnc2;Att_sfx.Fnc2;");
}

TEST_F(Pods, ADrainBeyondTheReservesStopsTheModuleAndStartsTheCooldown)
{
    struct Case {
        const char* what;
        float drainEnergy, drainLife;
        // Used as a switch: any value but 0 gives the module a spent shield.
        int32_t shield;
        float energy, life;
    };
    const Case cases[] = {
        {"energy runs out", 500, 0, 0, 0, 100},
        {"life runs out: the pod keeps 1.0", 0, 500, 0, 100, 1},
        {"the shield is spent", 0, 0, -1, 100, 100},
    };
    for (const Case& c : cases) {
        TEntityPod* pod = Pod();
        Fill(pod);
        TPodModule* m = pod->CurrentModule();
        m->chargingType = 0;
        m->conso[2] = c.drainEnergy;
        m->conso[3] = c.drainLife;
        // 100 seconds, so the one-second frame below cannot end the module by its duration.
        m->time[2] = 100;
        if (c.shield) {
            // A maximum of 50 with no points left makes the shield count as spent as soon as the
            // module runs.
            m->maxLifePointsShield = 50;
            m->currentLifePointsShield = 0;
        }
        pod->ActivateModule();
        for (int i = 0; i < 3; ++i) Frame(pod, 10);
        ASSERT_EQ(pod->moduleState, kModuleRunning) << c.what;
        // Ages the cooldown clock by a minute. Had the stop not restarted it, it would read over
        // 60000 ms and fail the bound below.
        pod->cooldownClock.start -= 60000;
        const auto before = uint32_t(GetTimeMs());
        Frame(pod, 1000);
        // The cooldown restarted: on by no more than has run since (read after it).
        const uint32_t cooldown = pod->cooldownClock.Elapsed();
        EXPECT_LE(cooldown, uint32_t(GetTimeMs()) - before) << c.what;
        EXPECT_EQ(pod->moduleState, kModuleCancelled) << c.what;
        EXPECT_FLOAT_EQ(pod->energy, c.energy) << c.what;
        EXPECT_FLOAT_EQ(pod->podLife, c.life) << c.what;
    }
}

TEST_F(Pods, ADelayedChargeScalesCostFireAndDurationByTheChargeReached)
{
    TEntityPod* pod = Pod();
    Fill(pod);
    TPodModule* m = pod->CurrentModule();
    m->chargingType = 2;
    m->chargingTimingDelayed = 2;
    m->activeConsoNrjDelayedMin = 10;
    m->conso[0] = 40;
    m->conso[1] = 8;
    m->valTir = 100;
    m->time[2] = 4;
    doubles::controls[9] = 1;
    pod->ActivateModule();
    Frame(pod, 500);
    Frame(pod, 500);
    EXPECT_EQ(pod->moduleState, kModuleRequested) << "charging while held";
    // Two frames of 500 ms out of a charging time of 2 seconds: 1 / 2.
    EXPECT_FLOAT_EQ(m->chargeFraction, 0.5f);
    EXPECT_EQ(m->savedValTir, 100);
    doubles::controls[9] = 0;
    // The frame that sees the control released still counts towards the charge: 1.5 / 2 gives
    // 0.75.
    Frame(pod, 500);
    EXPECT_EQ(pod->moduleState, kModuleActivating);
    EXPECT_FLOAT_EQ(m->chargeFraction, 0.75f);
    // The cost runs from the least charge of 10 up to the full 40: 30 * 0.75 + 10 = 32.5.
    EXPECT_FLOAT_EQ(m->conso[0], (40 - 10) * 0.75f + 10);
    // The fire value has a floor too, the 50 a new module starts with: (100 - 50) * 0.75 + 50 =
    // 87.5, truncated to 87. The life cost and the duration below have none and are simply
    // multiplied by 0.75.
    EXPECT_EQ(m->valTir, 87);
    EXPECT_FLOAT_EQ(m->conso[1], 6);
    EXPECT_FLOAT_EQ(m->time[2], 3);
    EXPECT_EQ(gModuleChargeStart, 1);
    Frame(pod, 10);
    EXPECT_EQ(pod->moduleState, kModuleActivated);
    EXPECT_FLOAT_EQ(pod->energy, 100 - 32.5f);
    // The charge never goes beyond its time, and the cost never beyond the energy.
    pod->CancelModule();
    // This frame runs Fnc2, which restores the unscaled values. Without that the next charge would
    // scale numbers already scaled.
    Frame(pod, 10);
    EXPECT_EQ(m->conso[0], 40) << "given back by Fnc2";
    EXPECT_EQ(m->valTir, 100);
    pod->energy = 20;
    doubles::controls[9] = 1;
    // A charged module waits after any start, so the clock is aged past that wait before the
    // second request.
    pod->cooldownClock.start -= 60000;
    pod->ActivateModule();
    Frame(pod, 5000);
    // The counter shows the full 5 seconds for one frame; the next brings it down to the charging
    // time of 2.
    EXPECT_EQ(m->chargeCounter, 5);
    Frame(pod, 10);
    EXPECT_EQ(m->chargeCounter, 2);
    doubles::controls[9] = 0;
    Frame(pod, 10);
    // A full charge would cost 40, but only 20 energy is left, so the cost is cut to 20.
    EXPECT_EQ(m->conso[0], 20);

    // Without the minimum energy the request is refused.
    TEntityPod* poor = Pod("Poor", 2);
    // Life 100 and energy 10. The energy only equals the least charge, and a start needs more than
    // that.
    Fill(poor, 100, 10);
    poor->CurrentModule()->chargingType = 2;
    poor->CurrentModule()->activeConsoNrjDelayedMin = 10;
    poor->ActivateModule();
    Frame(poor, 10);
    EXPECT_EQ(poor->moduleState, kModuleReady);
}

// A module of charging type 1 runs while its pod's own player holds the
// activation control: player 1's control 9, player 2's control 48; a
// computer or remote pod never holds it.
TEST_F(Pods, EachPodFollowsItsOwnPlayersActivationControl)
{
    struct Case {
        const char* what;
        uint16_t flags;
        int control;
        bool runs;
    };
    const Case cases[] = {
        {"player 1 holding control 9", kEntityPlayer1, 9, true},
        {"player 1 with control 48", kEntityPlayer1, 48, false},
        {"player 2 holding control 48", kEntityPlayer2, 48, true},
        {"player 2 with control 9", kEntityPlayer2, 9, false},
        {"a computer pod", kEntityComputer, 9, false},
        {"a remote pod", kEntityRemote, 9, false},
    };
    for (const Case& c : cases) {
        // Releases the control held by the case before, which would otherwise still count in this
        // one.
        doubles::Reset();
        TEntityPod* pod = Pod();
        // All four kinds are cleared before one is set, so the pod does not also remain the player
        // 1 it was made as.
        pod->flags = (pod->flags & ~(kEntityPlayer1 | kEntityPlayer2 | kEntityComputer | kEntityRemote)) | c.flags;
        Fill(pod);
        pod->CurrentModule()->chargingType = 1;
        pod->CurrentModule()->time[2] = 100;
        doubles::controls[c.control] = 1;
        pod->ActivateModule();
        // Three frames bring the module to running, and the fourth cancels it if the control is
        // not held. The count matters, because one more frame would turn cancelled into ready.
        for (int i = 0; i < 4; ++i) Frame(pod, 10);
        EXPECT_EQ(pod->moduleState, c.runs ? kModuleRunning : kModuleCancelled) << c.what;
    }
    // Released, player 1's module stops.
    doubles::Reset();
    TEntityPod* pod = Pod();
    Fill(pod);
    pod->CurrentModule()->chargingType = 1;
    doubles::controls[9] = 1;
    pod->ActivateModule();
    for (int i = 0; i < 4; ++i) Frame(pod, 10);
    ASSERT_EQ(pod->moduleState, kModuleRunning);
    doubles::controls[9] = 0;
    // One frame is enough to notice the release.
    Frame(pod, 10);
    EXPECT_EQ(pod->moduleState, kModuleCancelled);
}

}  // namespace

// The pod's per-frame update: crash and respawn phases, visible damage, the
// wrong-way test, the module state machine with its costs and regeneration,
// and the effects of life; the module activation and cancellation.
#include <cmath>
#include <string>

#include "RpRandom.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"

// Advances a pod by one frame: crash and respawn first, then damage floors and the wrong-way test,
// then one step of the module state machine, then bonuses and life effects. A request set by
// ActivateModule goes through charging or cost checks, a start delay and the running phase, and
// ends in a cancellation that returns the module to ready. CancelModule only marks the state; the
// next Update does the undoing. Module actions and notifications can remove the pod, so checks
// follow them before its fields are used again. These two words are cleared before a module starts
// and sent to the network afterwards.
int32_t gNetEventArgs[2] = {};
// Set while no charge is in progress: the first charging frame saves valTir and clears it, and
// releasing the charge sets it again.
int32_t gModuleChargeStart = 1;
// Race clock time in milliseconds that must be passed before the low-energy voice may speak again.
uint32_t gLowEnergyVoiceTime = 0;

namespace {

constexpr uint32_t kRespawnPhaseMs = 1000;
constexpr uint32_t kWrongWayMs = 2000;
constexpr float kWrongWayAngle = 90.0f;
// The network game kinds where a remote pod's module is held back.
constexpr int32_t kFlagGame = 3, kFoxGame = 4;

// Without a sound manager the chance is 1, so the draw is not suppressed by a missing setting.
float Probability(const char* key) { return gTSoundManager ? SoundManagerGetProbability(gTSoundManager, key) : 1.0f; }

const char* ModuleKind(int32_t slot)
{
    static const char* const kKinds[] = {"attack", "defence", "speed"};
    return slot >= 0 && slot < 3 ? kKinds[slot] : "?";
}

// Zero and negative durations give 0, since converting a negative float to an unsigned integer is
// undefined. 1.5 s gives 1500.
uint32_t Ms(float seconds) { return seconds > 0 ? static_cast<uint32_t>(seconds * 1000.0f) : 0; }

// Word 1 the local player, words 3-4 the key of the missile the module fired.
void QueueNetworkEvent(uint8_t type, const int32_t* key)
{
    // The words named above count from one. words[1] is not set here and stays zero, as do
    // words[2] and words[3] when there is no key.
    TNetGameEvent event{};
    event.type = type;
    event.words[0] = NetworkGetLocalPlayer();
    if (key) {
        event.words[2] = key[0];
        event.words[3] = key[1];
    }
    NetworkAddEvent(&event);
}

}  // namespace

void TEntityPod::Update()
{
    // Its modules, bonuses and life effects run scripts that may delete or
    // re-create this pod: it stays in memory, and the update stops.
    const TEntityManager::Held self(this);
    const float dt = gFrameTime;
    if (respawnState != kRacing) {
        CrashBrake();
        if (respawnState == kCrashed || respawnState == kReplacing) {
            if (respawnClock.Elapsed() > kRespawnPhaseMs) {
                // The state remains kReplacing, so the crash notification is repeated each frame
                // until the state changes or respawnClock is restarted.
                respawnState = kReplacing;
                const TEventObjects objects = {respawnPose, nullptr};
                notify(kPodCrash, 0, 0, &objects);
                if (self.Gone()) return;
            }
        } else if (respawnState == kRespawned) {
            TSFX* effect = gTSFXManager ? SFXManagerFind(gTSFXManager, (std::string(name) + "spawn2").c_str()) : nullptr;
            // The pod returns to racing once its spawn effect has finished, or at once if the
            // effect cannot be found.
            if (!effect || !SFXIsActive(effect)) respawnState = kRacing;
        }
    }

    // The lowest life band is tested first, as it also satisfies the later tests. With a maximum
    // of 100 and a smoke ratio of 0.44, life below about 20 gives a floor of 70, below 27.5 gives
    // 50 and below 44 gives 30.
    const float smoke = lifeDamageSmokeRatio * podMaxLife;
    float floor = 0;
    if (podLife < smoke * 0.454545f)
        floor = 0.7f * podMaxLife;
    else if (podLife < smoke * 0.625f)
        floor = 0.5f * podMaxLife;
    else if (podLife < smoke)
        floor = 0.3f * podMaxLife;
    // The floor only raises damage. Regenerate may lower a level between frames, but it is lifted
    // again here while life stays in the band.
    for (float& level : damageLevel)
        if (level < floor) level = floor;

    if (std::fabs(angle) > kWrongWayAngle) {
        // Time in the air does not count: the clock restarts, so the pod must face the wrong way
        // on the ground for over two seconds without a break. A flag already set stays until the
        // angle is back within 90 degrees.
        if (phys && PhyPodIsAirborne(phys)) wrongWayClock.Start();
        if (wrongWayClock.Elapsed() > kWrongWayMs) wrongWay = 1;
    } else {
        wrongWayClock.Start();
        wrongWay = 0;
    }

    TPodModule* m = CurrentModule();
    gCurrentModule = m;
    // Each case moves at most one state on, and the new state is handled in the next frame.
    switch (moduleState) {
    case kModuleChanging:
        if (changeClock.Elapsed() > Ms(timeChgtModule) && animDone) moduleState = kModuleReady;
        break;
    case kModuleRequested:
        if (!m) {
            moduleState = kModuleReady;
        } else if (m->chargingType != 2) {
            moduleState = kModuleActivating;
        } else if (ModuleMayCharge(*m)) {
            // Charging stays in kModuleRequested, so this runs every frame until the activation is
            // released.
            ChargeModule(m, dt);
        } else {
            RefuseModule(m, dt);
        }
        break;
    case kModuleActivating:
        if (m)
            ActivatingModule(m, dt);
        else
            moduleState = kModuleReady;
        break;
    case kModuleActivated:
        lastModule = module;
        // time[1] is the delay in seconds between paying for the module and its action starting.
        // The cost was already taken in ActivatingModule.
        if (m && activationClock.Elapsed() > Ms(m->time[1])) {
            RestoreDynamics();
            // Cleared first so that a module which stores no key sends zeros rather than the key
            // of an earlier one.
            gNetEventArgs[0] = gNetEventArgs[1] = 0;
            // Whether a module started, and whose, is seen in the trace as a
            // missile's launch is.
            TraceInfo("module: %s (%s) started by %s", m->name, ModuleKind(module), name ? name : "");
            m->Fnc1();
            if (self.Gone()) return;
            // Started after Fnc1, so time[2], the running time checked in RunningModule, does not
            // include the start delay.
            effectClock.Start();
            if (InNetworkGame() && !remote) QueueNetworkEvent(kNetEventModuleAction, gNetEventArgs);
            moduleState = kModuleRunning;
        }
        break;
    case kModuleRunning:
        if (m) RunningModule(m, dt);
        break;
    case kModuleCancelled:
        RestoreDynamics();
        if (m) m->Fnc2();
        if (self.Gone()) return;
        moduleState = kModuleReady;
        break;
    case kModuleReady:
        if (remote && InNetworkGame() && NetworkGetGameKind() == kFlagGame && NetworkFlagHeldWord()) {
            // For a remote pod in this case life and damage still recover, but energy is put back
            // to its earlier value.
            const float held = energy;
            Regenerate(dt);
            energy = held;
        } else {
            Regenerate(dt);
        }
        break;
    default: break;  // another station drives the module
    }

    if (self.Gone()) return;
    UpdateBonusEffects();
    if (self.Gone()) return;
    UpdateLifeEffects();
    if (self.Gone()) return;
    if (IsPlayerPod(this)) UpdateCheering();
}

// Runs each frame while the activation is held and scales the module by the charge on release.
// Halfway through the charging time, a cost of 40 with a minimum of 10 becomes 25, and a valTir of
// 30 with a minimum of 10 becomes 20.
void TEntityPod::ChargeModule(TPodModule* m, float dt)
{
    if (m->chargeCounter < m->chargingTimingDelayed)
        m->chargeCounter += dt;
    else
        m->chargeCounter = m->chargingTimingDelayed;
    if (gModuleChargeStart) {
        m->savedValTir = m->valTir;
        gModuleChargeStart = 0;
    }
    // Without a charging time the charge is full at once.
    const float f = m->chargingTimingDelayed > 0 ? m->chargeCounter / m->chargingTimingDelayed : 1.0f;
    m->chargeFraction = f;
    if (ActivationHeld()) return;
    // The full values are saved before being scaled in place, otherwise they would be lost.
    m->savedConso[0] = m->conso[0];
    m->savedConso[1] = m->conso[1];
    m->savedTime = m->time[2];
    const float minimum = m->activeConsoNrjDelayedMin;
    m->conso[0] = (m->conso[0] - minimum) * f + minimum;
    const float fire = static_cast<float>(m->valTir - m->valTirDelayedMin) * f + static_cast<float>(m->valTirDelayedMin);
    // Converting a float outside the int32 range is undefined, so such a result, or a NaN, leaves
    // valTir as it was.
    m->valTir = std::fabs(fire) < 2147483648.0f ? static_cast<int32_t>(fire) : m->valTir;
    m->conso[1] *= f;
    m->time[2] *= f;
    // Capping the cost at the energy left lets the energy test in ModuleMayAct pass in the next
    // frame.
    if (m->conso[0] > energy) m->conso[0] = energy;
    gModuleChargeStart = 1;
    moduleState = kModuleActivating;
}

bool TEntityPod::ModuleTakesRequest() const
{
    return moduleState == kModuleReady && !moduleBlocked && CurrentModule();
}

bool TEntityPod::ModuleMayCharge(const TPodModule& m) const
{
    return cooldownClock.Elapsed() > Ms(m.time[0]) && energy > m.activeConsoNrjDelayedMin;
}

bool TEntityPod::ModuleWaits(const TPodModule& m) const
{
    // The cooldown binds only the module used last; changing to another one skips it.
    // ModuleMayCharge applies it whichever module was last.
    return lastModule == module && cooldownClock.Elapsed() < Ms(m.time[0]);
}

bool TEntityPod::ModuleMayAct(const TPodModule& m) const
{
    // Energy may be spent to exactly zero, but life must exceed its cost: a cost of 20 needs more
    // than 20, so paying it cannot kill the pod.
    return !ModuleWaits(m) && energy >= m.conso[0] && podLife > m.conso[1];
}

bool TEntityPod::ModuleWouldStart() const
{
    const TPodModule* m = CurrentModule();
    // ModuleTakesRequest also checks that the module exists, so it must come first, before `m` is
    // dereferenced.
    return ModuleTakesRequest() && (m->chargingType == 2 ? ModuleMayCharge(*m) : ModuleMayAct(*m));
}

void TEntityPod::ActivatingModule(TPodModule* m, float dt)
{
    if (!ModuleMayAct(*m)) {
        RefuseModule(m, dt);
        return;
    }
    const bool network = InNetworkGame();
    // The state is left at kModuleActivating with nothing paid, so the same test is met again next
    // frame.
    if (remote && network && NetworkGetGameKind() == kFoxGame && module == kModuleSpeed) return;
    if (module == kModuleSpeed && IsInterfacePod() && gTEngine && gTEngine->raceCamera)
        CameraNotifyEvent(gTEngine->raceCamera, 7, 0);
    energy -= std::fabs(m->conso[0]);
    podLife -= m->conso[1];
    m->Update();
    // The module's Update may retire the pod, in which case neither the state nor the listeners
    // are touched.
    if (retired) return;
    activationClock.Start();
    moduleState = kModuleActivated;
    notify(kPodModuleActivated, module, 0);
    if (network) {
        if (!remote)
            QueueNetworkEvent(kNetEventModuleActivation, nullptr);
        else
            moduleState = kModuleRemote;
    }
}

// Returns to ready. During the cooldown this is silent; otherwise lack of energy gives feedback,
// and the frame still regenerates as a ready one would.
void TEntityPod::RefuseModule(TPodModule* m, float dt)
{
    moduleState = kModuleReady;
    if (ModuleWaits(*m)) return;
    if (energy <= m->conso[0]) LowEnergyFeedback();
    Regenerate(dt);
}

// conso[2] and conso[3] are rates per second: 10 at a dt of 0.02 takes 0.2. Running out of energy,
// life or shield ends the module before any other condition is considered.
void TEntityPod::RunningModule(TPodModule* m, float dt)
{
    energy -= dt * m->conso[2];
    podLife -= dt * m->conso[3];
    bool exhausted = false;
    if (energy < 0) {
        energy = 0;
        exhausted = true;
    }
    if (podLife < 0) {
        // Life is left at 1, so a module's own drain ends the module and not the pod.
        podLife = 1.0f;
        exhausted = true;
    }
    if (m->maxLifePointsShield && m->currentLifePointsShield <= 0) exhausted = true;
    if (exhausted) {
        cooldownClock.Start();
        CancelModule();
    } else if (m->chargingType == 1) {
        // This type runs for as long as the activation is held, with no time limit and without the
        // regeneration that the last branch gives other types.
        if (!ActivationHeld()) CancelModule();
    } else if (effectClock.Elapsed() > Ms(m->time[2])) {
        CancelModule();
    } else {
        Regenerate(dt);
    }
}

void TEntityPod::RestoreDynamics()
{
    if (phys) PhyPodRestoreModuleDynamic(phys);
    RestoreProperties();
}

// Damage falls at half the rate life returns, and only while life is below its maximum: a
// lifeRegen of 4 over 0.5 s adds 2 life and takes 1 off both levels.
void TEntityPod::Regenerate(float dt)
{
    energy += dt * energyRegen;
    if (energy > maxEnergy) energy = maxEnergy;
    podLife += dt * lifeRegen;
    if (podLife >= podMaxLife) {
        podLife = podMaxLife;
    } else {
        damageLevel[0] -= dt * lifeRegen * 0.5f;
        damageLevel[1] -= dt * lifeRegen * 0.5f;
    }
}

void TEntityPod::LowEnergyFeedback()
{
    if (!IsPlayerPod(this) || !gTSoundManager) return;
    if (raceClock.Elapsed() > gLowEnergyVoiceTime && ScriptFnc::IsProbable(Probability("ProbNoEnoughNrj"))) {
        ScriptFnc::PlayZandorComment("V_Energ");
        // The next voice is due 10 to 30 whole seconds later. Until then, or when the draw fails,
        // the "Cancel" sound plays instead.
        gLowEnergyVoiceTime = raceClock.Elapsed() + (RpRandomNext() % 21 + 10) * 1000;
    } else {
        SoundManagerPlay3DSound(gTSoundManager, "Cancel", name, this, 0);
    }
}

void TEntityPod::ActivateModule()
{
    if (ModuleTakesRequest()) moduleState = kModuleRequested;
}

// A ready module has nothing to undo and sends no notification. Otherwise Fnc2 and RestoreDynamics
// wait for the next Update, so this can be called in the middle of RunningModule.
void TEntityPod::CancelModule()
{
    if (moduleState == kModuleReady) return;
    moduleState = kModuleCancelled;
    notify(kPodModuleCancelled, module, 0);
    if (module == kModuleSpeed && IsInterfacePod() && gTEngine && gTEngine->raceCamera)
        CameraNotifyEvent(gTEngine->raceCamera, 8, 0);
}

void TEntityPod::UpdateLifeEffects()
{
    const float m = podMaxLife;
    const float r = m > 0 ? podLife / m : 1.0f;
    if (phys) {
        if (r < lifeDamageLimitRatio) {
            // The smaller remainder marks the more damaged side; equal damage chooses 1.
            const int side = m - damageLevel[1] <= m - damageLevel[0] ? 1 : 2;
            // The force is 0 at the limit and rises towards 1 as life falls: with a limit of 0.3
            // and a ratio of 0.2 it is 1 - e^-1, about 0.63.
            PhyPodSetModuleForce(phys, side, 1.0f - std::exp(10.0f * (r - lifeDamageLimitRatio)));
        } else {
            PhyPodSetModuleForce(phys, 2, 0);
            PhyPodSetModuleForce(phys, 1, 0);
        }
        if (!PhyPodIsVibrating(phys) && r < lifeDamageVibrationRatio) PhyPodStartDamageVibration(phys);
    }
    const float smoke = lifeDamageSmokeRatio * m;
    // The flag makes the comment and the script event happen once per crossing, not every frame.
    // Event 5 marks the start of smoking and 6 the end.
    if (!smoking && podLife < smoke) {
        smoking = 1;
        if (IsPlayerPod(this) && ScriptFnc::IsProbable(Probability("ProbSmokeStarts")))
            ScriptFnc::JoueZandorRandomComment("player_smokes_grp", 1, 0);
        if (script) ScriptObjectNotify(script, 5);
        if (retired) return;
    } else if (smoking && podLife >= smoke) {
        smoking = 0;
        if (script) ScriptObjectNotify(script, 6);
    }
    const float low = noMoreLifeRatio * m;
    if (!noMoreLife && podLife < low) {
        noMoreLife = 1;
        if (IsPlayerPod(this) && ScriptFnc::IsProbable(Probability("ProbNoMoreLife")))
            ScriptFnc::PlayZandorComment("J_Vie");
    } else if (noMoreLife && podLife >= low) {
        noMoreLife = 0;
    }
}

void TEntityPod::UpdateCheering()
{
    auto draw = [this] {
        // Both bounds are included: 20 and 40 give 20 to 40 seconds. cheerMax must not be less
        // than cheerMin, or the modulus could be zero.
        nextCheer = raceClock.Elapsed() + (RpRandomNext() % (cheerMax - cheerMin + 1) + cheerMin) * 1000;
    };
    // Zero means no time has been drawn yet, so the first frame only schedules a cheer. Later a
    // new time is drawn even if the chance fails.
    if (nextCheer == 0) {
        draw();
    } else if (raceClock.Elapsed() > nextCheer) {
        if (ScriptFnc::IsProbable(Probability("ProbZandorCheering")))
            ScriptFnc::JoueZandorRandomComment("cheering_shout_grp", 1, 0);
        draw();
    }
}

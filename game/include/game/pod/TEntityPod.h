#pragma once
// The racing pod: the entity of every human, computer and network player. On
// top of the entity it keeps life and energy with their regeneration, three
// modules (attack, defence, speed) driven by a module state machine, a store of
// three bonuses and a malus, lap, rank, crash and respawn bookkeeping, and the
// race statistics with the bonus points the race interface shows.
#include <cstdint>

#include "game/core/TClock.h"
#include "game/core/TPtrList.h"
#include "game/entity/TEntity.h"

class TComportement;
class TPodModule;
struct TIaPathNode;

// Module states.
enum TModuleState : int32_t {
    kModuleChanging = 0,
    kModuleRequested = 1,
    kModuleActivating = 2,
    kModuleActivated = 3,
    kModuleRunning = 4,
    kModuleCancelled = 5,
    kModuleReady = 6,
    kModuleRemote = 7,  // another station drives the module
};

// Modules and their slots.
enum TPodModuleSlot : int32_t { kModuleAttack = 0, kModuleDefence = 1, kModuleSpeed = 2 };

// Crash and respawn phases.
enum TRespawnState : uint8_t { kRacing = 0, kCrashed = 1, kReplacing = 2, kRespawned = 3 };

// Events a pod handles beside the entity's.
enum TPodEvent : int32_t {
    kPodCheckpoint = 1,
    kPodNewLap = 2,
    kPodMaxEnergy = 4,
    kPodEnergyChange = 6,
    kPodCollDamage = 7,
    kPodMissileDamage = 8,
    kPodEnergyRegen = 9,
    kPodLifeRegen = 10,
    kPodCrash = 12,
    kPodImpact = 13,
    kPodMissileHit = 14,
    kPodTimeChgtModule = 16,
    kPodSpareTime1 = 17,
    kPodSpareTime2 = 18,
    kPodSpareTime3 = 19,
    kPodModuleActivated = 20,
    kPodModuleCancelled = 21,
    kPodBonusUsed = 22,
    kPodRankChanged = 23,
    kPodLifeDamageLimitRatio = 27,
    kPodLifeDamageVibrationRatio = 28,
    kPodScriptNotify3 = 29,
    kPodAttacker = 30,
    kPodLifeDamageSmokeRatio = 32,
    kPodNoMoreLifeRatio = 33,
    kPodNoMoreEnergieRatio = 34,
    kPodSetEnergy = 36,
    kPodPlainDamage = 38,
};

constexpr int kPodBonusSlots = 3;
// The kinds of negative bonus the race interface counts per pod.
constexpr int kPodBonusNegKinds = 6;
constexpr int kPodBonusHistory = 16;
constexpr int kPodRanks = 8;
// The best and last lap times after a reset: two weeks.
constexpr uint32_t kNoLapTime = 1209600000u;

// A running bonus or the malus.
struct TPodBonusRecord {
    TEntity* bonus = nullptr;
    TClock clock;
    int32_t words[4] = {};
    uint32_t duration = 0;  // ms
};

struct TPodStats {
    int32_t kills = 0;
    uint32_t bestLap = kNoLapTime;
    uint32_t lastLap = kNoLapTime;
    int32_t newLap[2] = {};
    float maxSpeed = 0;
    float averageSpeed = 0;
    float speedSum = 0;
    float totalFrame = 0;
    uint32_t moduleTime[3] = {};  // attack, speed, defence: ms, percent after the race
    int32_t bonusesUsed = 0;
    uint32_t rankTime[kPodRanks] = {};  // ranks 1 to 8: ms, percent after the race
    int32_t score = 0;
    int32_t words[6] = {};
    int32_t loopPoints = 0;
    int32_t spinPoints = 0;
    int32_t overtakePoints = 0;
    int32_t killPoints = 0;
    int32_t defencePoints = 0;
    int32_t trackType = -2;
    int32_t loopStartDistance = -1;
    int32_t inAir = 0;
    float loopStartLife = -1.0f;
    float takeOffLife = -1.0f;
    int32_t defenceHitCounter = -1;  // -1 off, else hits taken with the defence module active
    int8_t overtakeStartRank = -1;
    TClock overtakeClock;
    int32_t killSeriesStart = -1;
    TClock killClock;
    int32_t spinQuadrant[4] = {};  // A, B, C, D
    RwVector3 takeOffAt = {};
    RwVector3 takeOffRight = {};
    uint32_t raceTime = 1;
    uint32_t longestLife = 0;
};

// The values SavePodProperties keeps.
struct TPodProperties {
    float podMaxLife = 0;
    float maxEnergy = 0;
    float energyRegen = 0;
    float lifeRegen = 0;
    float collDamageFactor = 0;
    float missileDamageFactor = 0;
    float timeChgtModule = 0;
};

class TEntityPod : public TEntity {
public:
    TEntityPod(uint8_t type, const char* name, const char* modelFile, const char* scriptName, uint16_t flags);
    ~TEntityPod() override;

    using TEntity::notify;
    // The pod's events; the others go to the entity's handler.
    int32_t notify(int32_t event, int32_t value, int32_t extra, const TEventObjects* objects) override;
    // Moves the clump, and the shadow clump with it, to the physical pod.
    void SyncFromPhysics() override;
    TEntityPod* PodObject() override { return this; }

    // Starts the change to module m (0 attack, 1 defence, 2 speed).
    void ChangeModule(int32_t m);
    void ActivateModule();
    void CancelModule();
    // The current module would start on ActivateModule now: the request is
    // taken, and the update's next steps let it act (or, for a module that
    // charges while held, start its charge) rather than refuse it.
    bool ModuleWouldStart() const;

    // Sends the property file's keys to the pod as events.
    void LoadProperties(const char* file);
    void SaveProperties();
    void RestoreProperties();
    // The first combo script of the three modules' names that exists gets its Init.
    void LoadCombo();
    // Every configuration script of the model and the modules' names gets its Init.
    void LoadConfig();

    // The per-frame update.
    void Update();
    void AddBonus(TEntity* bonus);
    void UseBonus();
    void RemoveFirstBonus();
    // Replaces the malus; 1.
    int SetMalus(TEntity* malus);
    void UpdateBonusEffects();
    // Drops every reference to an entity that is being deleted: stored and
    // running bonuses, the malus and the last attacker.
    void ForgetEntity(const TEntity* entity);
    void UpdateLifeEffects();
    void UpdateCheering();

    void ResetStats();
    void ResetTracking();
    void UpdateStatPerFrame();
    int UpdateStatAtEnd();
    // 1, or 0 without a race interface.
    int ComputeEndScore();
    int UpdateLongestLife();

    void RestartTimers();
    void PauseTimers();
    void ResumeTimers();
    // A pod brought back after its death races on (network races).
    void RaceOn();

    // The module of the current slot, or null.
    TPodModule* CurrentModule() const { return modules[module]; }
    // Whether the pod's own local player holds the module-activation control:
    // computer and remote pods never do.
    bool ActivationHeld() const;

    int16_t lap = 0;
    TClock lapClock;
    TClock raceClock;
    uint8_t rank = 1;
    int64_t raceScore = 0;
    int32_t wrongWay = 0;
    TClock wrongWayClock;
    RwMatrix* workMatrix = nullptr;
    int32_t raceStopped = 0;
    // The pod's finish: the entity manager's race step it crossed the line in
    // on its last lap (0 while it has not finished) and how far past the line
    // it was then; the finishing places go in that order (TEntityManager::Finish).
    uint32_t finishStep = 0;
    float finishPast = 0;
    int32_t targetExcluded = 0;
    int32_t respawned = 1;
    uint8_t respawnState = kRacing;
    TClock respawnClock;
    RwMatrix* respawnPose = nullptr;  // null, or &respawnPoseStore
    RwMatrix respawnPoseStore = {};
    float podMaxLife = 0;
    float maxEnergy = 0;
    float podLife = 0;
    float energy = 0;
    float energyRegen = 0;
    float lifeRegen = 0;
    float collDamageFactor = 0;
    float missileDamageFactor = 0;
    float lifeDamageLimitRatio = 0;
    float lifeDamageVibrationRatio = 0;
    float lifeDamageSmokeRatio = 0;
    float noMoreLifeRatio = 0;
    float noMoreEnergieRatio = 0;
    float damageLevel[2] = {};  // kinds 2 and 1
    float savedDamageLevel[2] = {};
    int32_t noMoreLife = 0;
    int32_t smoking = 0;
    uint32_t nextCheer = 0;  // ms of the race clock
    uint32_t cheerMin = 20;
    uint32_t cheerMax = 30;
    TClock cooldownClock;
    TClock changeClock;
    TClock activationClock;
    TClock effectClock;
    float timeChgtModule = 0;
    int32_t module = kModuleAttack;
    int32_t lastModule = -1;
    TPodModule* modules[3] = {};
    int32_t moduleState = kModuleReady;
    int32_t moduleBlocked = 0;
    // Set while a bonus makes the pod invisible.
    int32_t invisible = 0;
    // The side the last collision or missile hit came from (0 both, 1, 2).
    uint8_t hitSide = 0;
    // The damage levels the pod's own station announced (left in bits 0-1,
    // right in bits 2-3); written by the network play for remote pods.
    uint32_t damageWord = 0;
    float spareTimes[3] = {};
    RpClump* shadowClump = nullptr;
    TEntity* bonusStore[kPodBonusSlots] = {};
    TPodBonusRecord bonusHistory[kPodBonusHistory];
    TPodBonusRecord malus;
    TPodBonusRecord* currentRecord = nullptr;
    int32_t bonusNegCounts[kPodBonusNegKinds] = {};
    int32_t bonusTop = -1;
    int32_t historyCount = 0;
    TPodStats stat;
    TClock moduleClock;
    TClock rankClock;
    TClock lifeClock;
    TPodProperties saved;
    // The behaviour networks the computer pilot drives the pod by, or null.
    TComportement* behaviour = nullptr;
    // The computer pilot's speed on a path node is the node's x (1 + this / 100).
    float movementPercentage = 0;

private:
    // The pod's "<model>_Shadow.dff" beside its model, into shadowClump.
    void LoadShadowModel();
    void NewLap();
    void LifeChange(int32_t value, int32_t extra);
    void Impact(int32_t strength, int32_t extra);
    void MissileHit(int32_t damage, int32_t extra);
    void PlainDamage(int32_t value);
    void Death();
    void Crash(const RwMatrix* pose);
    int32_t RankChanged(int32_t previous);

    // The steps of a module's start: ActivateModule takes a request on a
    // ready pod with a module that is not blocked; a module that charges may
    // start its charge past its wait with more energy than its least charge;
    // any other may act past the wait after the same module's last start,
    // with the energy it costs and more life than it costs.
    bool ModuleTakesRequest() const;
    bool ModuleMayCharge(const TPodModule& m) const;
    bool ModuleWaits(const TPodModule& m) const;
    bool ModuleMayAct(const TPodModule& m) const;
    // Module state machine steps of the update.
    void ChargeModule(TPodModule* m, float dt);
    void ActivatingModule(TPodModule* m, float dt);
    // A request refused in cooldown, or for want of energy or life.
    void RefuseModule(TPodModule* m, float dt);
    void RunningModule(TPodModule* m, float dt);
    void RestoreDynamics();
    void Regenerate(float dt);
    void LowEnergyFeedback();
    // Brakes as the crash phase does.
    void CrashBrake();
    // Replaces the pose with where the pod comes back on the track.
    void Respawn(const RwMatrix* pose);
    void ForgetPath();
    // A bonus point won: counted and, for the interface's pod, shown.
    void BonusPoint(int32_t& points, int slot);
    // Runs a bonus record's script hook with the bonus as CURRENT.
    void RunRecord(TPodBonusRecord& record, void (*hook)(TScriptObject*));
    void UpdateSpin(bool airborne);
    void CompleteSpin(bool landing);
    bool IsInterfacePod() const;
    bool InNetworkGame() const;
    // Sets the race's CURRENT entity; the previous one.
    TEntity* MakeCurrent(TEntity* entity) const;
};

// Two words zeroed before a bonus or module script runs and sent with its network event.
extern int32_t gNetEventArgs[2];
// Set when a delayed charge begins: the charging module keeps its fire value.
extern int32_t gModuleChargeStart;
// The race time (ms) before which the low-energy voice is not played again.
extern uint32_t gLowEnergyVoiceTime;

// The pod of an entity, or null for any other entity.
TEntityPod* AsPod(TEntity* entity);
const TEntityPod* AsPod(const TEntity* entity);

// The pod's event handler: laps, life, energy and damage, death and kill
// credit, crash and respawn, module bookkeeping, rank changes and the
// properties.
#include "../engine/VectorMath.h"
#include <cmath>
#include <cstdio>
#include <string>

#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"
#include "PathPoints.h"

namespace {

constexpr uint32_t kCrashRepeatMs = 1500;
// The network game kinds whose dead pods' clocks keep running.
constexpr int32_t kFlagGame = 3, kFoxGame = 4;
// The game state of a network race whose local pod died, and the menus'.
constexpr uint8_t kNetworkDeathState = 15, kMenusState = 1;

float Probability(const char* key) { return gTSoundManager ? SoundManagerGetProbability(gTSoundManager, key) : 1.0f; }

void ScriptNotify(TScriptObject* script, int32_t number)
{
    if (script) ScriptObjectNotify(script, number);
}

// A float truncated toward zero into the event's 32 bits.
int32_t Truncated(float value)
{
    if (!(std::fabs(value) < 2147483648.0f)) return value < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(value);
}

TCamera* RaceCamera() { return gTEngine ? gTEngine->raceCamera : nullptr; }

// The player number a network pod's name "POD_NET<n>" carries, or 0 when it
// carries none in 1..8.
int32_t NetworkPlayerOf(const char* name)
{
    int32_t player = 0;
    if (!name || std::sscanf(name, "POD_NET%d", &player) != 1) return 0;
    return player >= 1 && player <= 8 ? player : 0;
}

}  // namespace

int32_t TEntityPod::notify(int32_t event, int32_t value, int32_t extra, const TEventObjects* objects)
{
    if ((event == kEventLifeChange || event == kPodEnergyChange) && remote && InNetworkGame()) return 1;
    // The pod's script may delete it, or the entity that was CURRENT.
    TEntityManager::CurrentScope scope(this);
    int32_t result = 1;
    switch (event) {
    case kPodCheckpoint: break;
    case kPodNewLap: NewLap(); break;
    case kEventSetMaxLife:
        podMaxLife += static_cast<float>(value);
        damageLevel[0] = damageLevel[1] = 0;
        break;
    case kPodMaxEnergy: maxEnergy += static_cast<float>(value); break;
    case kEventLifeChange: LifeChange(value, extra); break;
    case kPodEnergyChange:
        energy += static_cast<float>(value);
        if (energy > maxEnergy) energy = maxEnergy;
        if (energy < 0) energy = 0;
        break;
    case kPodCollDamage:
    case kPodMissileDamage: {
        float& factor = event == kPodCollDamage ? collDamageFactor : missileDamageFactor;
        factor = value == 0 ? 0 : factor + static_cast<float>(value) * 0.001f;
        if (factor < 0) factor = 0;
        break;
    }
    case kPodEnergyRegen: energyRegen += static_cast<float>(value); break;
    case kPodLifeRegen: lifeRegen += static_cast<float>(value); break;
    case kEventDeath: Death(); break;
    // A pose or an attacker comes in the event's objects; a number can only
    // stand for none (a script's or a peer's 0), any other is ignored.
    case kPodCrash:
        if (objects || value == 0) Crash(objects ? objects->pose : nullptr);
        break;
    case kPodImpact: Impact(value, extra); break;
    case kPodMissileHit: MissileHit(value, extra); break;
    case kPodTimeChgtModule: timeChgtModule += static_cast<float>(value) * 0.001f; break;
    case kPodSpareTime1:
    case kPodSpareTime2:
    case kPodSpareTime3: spareTimes[event - kPodSpareTime1] += static_cast<float>(value) * 0.001f; break;
    case kPodModuleActivated:
        if (value == kModuleDefence && stat.defenceHitCounter == -1) stat.defenceHitCounter = 0;
        break;
    case kPodModuleCancelled:
        if (value == kModuleDefence && stat.defenceHitCounter >= 0) stat.defenceHitCounter = -1;
        break;
    case kPodBonusUsed: ++stat.bonusesUsed; break;
    case kPodRankChanged: result = RankChanged(value); break;
    case kPodLifeDamageLimitRatio: lifeDamageLimitRatio = static_cast<float>(value) * 0.01f; break;
    case kPodLifeDamageVibrationRatio: lifeDamageVibrationRatio = static_cast<float>(value) * 0.01f; break;
    case kPodLifeDamageSmokeRatio: lifeDamageSmokeRatio = static_cast<float>(value) * 0.01f; break;
    case kPodNoMoreLifeRatio: noMoreLifeRatio = static_cast<float>(value) * 0.01f; break;
    case kPodNoMoreEnergieRatio: noMoreEnergieRatio = static_cast<float>(value) * 0.01f; break;
    case kPodScriptNotify3: ScriptNotify(script, 3); break;
    case kPodAttacker:
        if (objects || value == 0) lastAttacker = objects ? objects->entity : nullptr;
        break;
    case kEventKill:
        ++stat.kills;
        if (stat.killSeriesStart < 0) {
            stat.killSeriesStart = stat.kills - 1;
            stat.killClock.Start();
        }
        break;
    case kEventSetLife:
        podLife = value == -1 ? podMaxLife : static_cast<float>(value);
        if (podLife > podMaxLife) podLife = podMaxLife;
        if (podLife <= 0) notify(kEventDeath, 0, 0);
        break;
    case kPodSetEnergy:
        energy = value == -1 ? maxEnergy : static_cast<float>(value);
        if (energy > maxEnergy) energy = maxEnergy;
        if (energy < 0) energy = 0;
        break;
    case kPodPlainDamage: PlainDamage(value); break;
    default: result = TEntity::notify(event, value, 0, nullptr); break;
    }
    return result;
}

void TEntityPod::NewLap()
{
    const uint32_t lapTime = lapClock.Elapsed();
    if (lapTime < stat.bestLap) stat.bestLap = lapTime;
    stat.lastLap = lapTime;
    stat.newLap[0] = stat.newLap[1] = 1;
    lapClock.Start();
    ++lap;
    if (gTrack && lap > 0 && static_cast<uint32_t>(lap) > gTrack->leadingLap) gTrack->leadingLap = lap;
    // The last lap: the pod has its finishing place before the scripts hear
    // of it (the last pod's lap ends the race and names its winner).
    if (gTrack && gTrack->lapCount && lap == int32_t(gTrack->lapCount) && manager) manager->Finish(this);
    if (gTrack) {
        const TTrackEventParams params = {name, lapTime / 1000};
        gTrack->NotifyScript(kTrackPodNewLap, &params);
        // The track's scripts may end the race, or delete this pod.
        if (retired || !gTrack) return;
        if (gTrack->phys) PhyTrackActivateLapParts(gTrack->phys, lap);
    }
    TraceInfo("%s New Lap", name);
}

void TEntityPod::LifeChange(int32_t value, int32_t extra)
{
    if (dead || raceStopped) return;
    TPodModule* defence = modules[kModuleDefence];
    if (value < 0 && defence && defence->active) {
        if (defence->degaToNrj) {
            const int32_t absorbed = Truncated(-static_cast<float>(value) * defence->ratioDegaToNrj);
            const int32_t left = Truncated((1.0f - defence->ratioDegaToNrj) * static_cast<float>(value));
            notify(kPodEnergyChange, absorbed, extra);
            value = left;
        }
        if (defence->currentLifePointsShield > 0) {
            // The shield takes the whole hit.
            if (-value > defence->currentLifePointsShield)
                defence->currentLifePointsShield = 0;
            else
                defence->currentLifePointsShield += value;
            value = 0;
        }
    }
    podLife += static_cast<float>(value);
    if (podLife > podMaxLife) podLife = podMaxLife;
    if (podLife <= 0) notify(kEventDeath, 0, 0);
    if (retired) return;
    const float change = static_cast<float>(value);
    switch (static_cast<uint8_t>(extra)) {
    case 1: damageLevel[1] -= change; break;
    case 2: damageLevel[0] -= change; break;
    case 0:
        damageLevel[0] -= change * 0.5f;
        damageLevel[1] -= change * 0.5f;
        break;
    default: break;
    }
}

void TEntityPod::Impact(int32_t strength, int32_t extra)
{
    if (gTSoundManager && strength > 0) {
        const char* sound = strength <= 50 ? "Glisse" : strength <= 100 ? "ImpLOW" : "ImpHIGH";
        SoundManagerPlay3DSound(gTSoundManager, sound, name, this, 0);
    }
    notify(kEventLifeChange, Truncated(-static_cast<float>(strength) * collDamageFactor), extra);
    if (retired) return;
    ScriptNotify(script, 2);
}

void TEntityPod::MissileHit(int32_t damage, int32_t extra)
{
    if (stat.defenceHitCounter >= 0) {
        ++stat.defenceHitCounter;
        BonusPoint(stat.defencePoints, kBonusPointDefence);
    }
    notify(kEventLifeChange, Truncated(-static_cast<float>(damage) * missileDamageFactor), extra);
    if (retired) return;
    TEntityPod* attacker = AsPod(lastAttacker);
    if (!dead && attacker) {
        if (TPodModule* attack = attacker->modules[kModuleAttack]) {
            notify(kPodEnergyChange, -attack->valTirNRJ, 0);
            if (attack->speedLoss != 0 && phys) PhyObjectDampSpeed(phys, attack->speedLoss);
            if (attack->freezeTime != 0 && phys) PhyPodStartFreezing(phys, attack->freezeTime);
        }
        TEntity* before = MakeCurrent(attacker);
        if (IsPlayerPod(attacker) && ScriptFnc::IsProbable(Probability("ProbGoodShoot")))
            ScriptFnc::JoueZandorRandomComment("player_good_shoot_grp", 1, 0);
        MakeCurrent(before);
    }
    if (IsPlayerPod(this) && ScriptFnc::IsProbable(Probability("ProbShooted")))
        ScriptFnc::JoueZandorRandomComment("player_is_shooted_grp", 1, 0);
    ScriptNotify(script, 0);
}

void TEntityPod::PlainDamage(int32_t value)
{
    if (podMaxLife <= 0 || dead || raceStopped) return;
    podLife += static_cast<float>(Truncated(static_cast<float>(value) * missileDamageFactor));
    if (podLife > podMaxLife) podLife = podMaxLife;
    if (podLife <= 0) notify(kEventDeath, 0, 0);
}

void TEntityPod::Death()
{
    if (dead) return;
    TraceInfo("GROSSE MORT !, %s ", name);
    const bool network = InNetworkGame();
    if (network) {
        if (!NetworkIsLocalRaceOver()) {
            NetworkMarkLocalPlayerDead();
            TNetGameEvent event{};
            event.type = kNetEventDeath;
            event.words[0] = NetworkGetLocalPlayer();
            NetworkAddEvent(&event);
        }
        if (NetworkReleaseHeldFlag()) NetworkBroadcastUserMessage(1, "]");
    }
    dead = 1;
    // A dead pod stands where it fell. The race no longer moves it, nor
    // drives it, but its body would drive on with its last controls, unseen:
    // colliding with the others, carrying the copies that follow the state
    // its station sends, and taking the pod along when it is brought back
    // (`ResurectEntity` puts the body back into the simulation).
    if (phys) PhyObjectSetSimulationActive(phys, 0);
    if (!network && (flags & kEntityPlayer1) && gTEntityManager) {
        // Ranks again: the living pods first, then the dead ones, each in rank order.
        TEntityPod* living[10] = {};
        TEntityPod* fallen[10] = {};
        for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next) {
            TEntityPod* pod = AsPod(static_cast<TEntity*>(node->value));
            if (pod && pod->rank < 10) (pod->dead ? fallen : living)[pod->rank] = pod;
        }
        uint8_t next = 1;
        for (TEntityPod** table : {living, fallen})
            for (int r = 0; r < 10; ++r)
                if (table[r]) table[r]->rank = next++;
    } else if (network && gGameState != kMenusState) {
        // A race that has ended stays ended: the host's leaving ends the
        // others' races and then takes their pods out of them.
        gGameState = kNetworkDeathState;
    }
    if (!ScriptFnc::StoppeSon("PodEngine", name))
        TraceError("ERROR in TEntityPod::notify(): Cannot stop the engine sound of the entity '%s' !", name);
    if (TEntityPod* attacker = AsPod(lastAttacker)) {
        attacker->notify(kEventKill, 0, 0);
        if (network) {
            // Only a name that carries a player of the game gets a message.
            if (const int32_t player = NetworkPlayerOf(attacker->name)) {
                const char kill = static_cast<char>(0xB2);
                NetworkSendUserMessage(NetworkGetPlayerStation(player), 1, &kill);
            }
        }
        if (IsPlayerPod(attacker) && ScriptFnc::IsProbable(Probability("ProbPodEnemyKilled")))
            ScriptFnc::PlayZandorComment("E_Explo");
    }
    ForgetPath();
    const int32_t kind = network ? NetworkGetGameKind() : 0;
    if (kind != kFlagGame && kind != kFoxGame) PauseTimers();
    CancelModule();
    UpdateLongestLife();
    ResetTracking();
    if (IsPlayerPod(this) && ScriptFnc::IsProbable(Probability("ProbPayerExplosed")))
        ScriptFnc::JoueZandorRandomComment("player_explodes_grp", 1, 0);
    if (gTrack) {
        const TTrackEventParams params = {name, 0};
        gTrack->NotifyScript(kTrackEntityDeath, &params);
        if (retired) return;
    }
    ScriptNotify(script, 4);
}

void TEntityPod::ForgetPath()
{
    pathNode = nullptr;
    pathState = 0;
    pilot.lookahead.Clear();
}

void TEntityPod::CrashBrake()
{
    if (!phys) return;
    float local[3] = {};
    PhyObjectGetLocalSpeedKmh(phys, local);
    const float p = 1.0f / (1.0f + std::fabs(local[1] * 0.0771605f) * PhyPodGetBrakeFactor(phys));
    PhyPodCommand(phys, kPhyPodBrakeBoth, 250, p);
}

void TEntityPod::Crash(const RwMatrix* pose)
{
    TCamera* camera = RaceCamera();
    const bool followed = camera && CameraGetEntity(camera) == this;
    if (respawnState == kRacing) {
        if (respawnClock.Elapsed() <= kCrashRepeatMs) return;
        respawnState = kCrashed;
        respawnClock.Start();
        if (pose) {
            respawnPoseStore = *pose;
            respawnPose = &respawnPoseStore;
        } else {
            respawnPose = nullptr;
        }
        if (followed) CameraSetLock(camera, 1);
        for (int i = 0; i < 2; ++i) {
            savedDamageLevel[i] = damageLevel[i];
            damageLevel[i] = 0.8f * podMaxLife;
        }
        ScriptFnc::startSFX((std::string(name) + "spawn").c_str());
        CrashBrake();
        CancelModule();
        return;
    }
    if (respawnState != kReplacing) return;
    ScriptFnc::stopSFX((std::string(name) + "spawn").c_str());
    ScriptFnc::startSFX((std::string(name) + "spawn2").c_str());
    damageLevel[0] = savedDamageLevel[0];
    damageLevel[1] = savedDamageLevel[1];
    respawnState = kRespawned;
    respawnClock.Start();
    if (followed) CameraSetLock(camera, 0);
    Respawn(pose);
    CancelModule();
    SyncFromPhysics();
    // Put back, the pod did not move through what lies between the wreck and
    // the road: no checkpoint, bonus or zone counts that jump as its step.
    if (RwFrame* placed = GetFrame()) position[0] = position[1] = position[2] = GetFrameLTM(placed)->pos;
    ForgetPath();
    respawned = 1;
    if (followed) CameraSetEntity(camera, this);
}

namespace {

// Turns the pose about its nose (its -up axis, kept square to the top) so
// that its top (at) points along `top`.
void StandUpright(RwMatrix* pose, RwVector3 top)
{
    const auto length = [](const RwVector3& v) { return std::sqrt(vecmath::Dot(v, v)); };
    const float t = length(top);
    if (t <= 0) return;
    top = {top.x / t, top.y / t, top.z / t};
    const float along = vecmath::Dot(pose->up, top);
    RwVector3 up = vecmath::Sub(pose->up, {top.x * along, top.y * along, top.z * along});
    const float u = length(up);
    if (u < 1e-4f) return;  // the nose points straight up or down: no roll to set
    up = {up.x / u, up.y / u, up.z / u};
    pose->up = up;
    pose->at = top;
    pose->right = vecmath::Cross(up, top);
}

}  // namespace

void TEntityPod::Respawn(const RwMatrix* pose)
{
    if (!phys) return;
    RwMatrix placed;
    if (pose) {
        TraceInfo("GROS CRASH !, %s redemarre sur la box trigger", name);
        placed = *pose;
    } else {
        TraceInfo("GROS CRASH !, %s redemarre sur la spline", name);
        PhyPodGetRespawnMatrix(phys, &placed);
    }
    const RwVector3 top = placed.at;
    TIaPathNode* preferred = pilot.respawnNode;
    TIaPathNode* node = preferred ? preferred : IaPilotFindNearestPathNode(&placed.pos.x);
    if (node && (!pose || preferred)) {
        const RwVector3 position = NodePosition(node);
        const RwVector3 direction = NodeDirection(node);
        placed.pos = vecmath::Add(position, direction);
        const RwVector3 ahead = vecmath::Add(placed.pos, direction);
        MatrixAimAt(&placed, &ahead);
    }
    if (node) {
        if (const TPtrListNode* previous = node->previous.head) {
            const RwVector3 behind = NodePosition(static_cast<TIaPathNode*>(previous->value));
            MatrixAimUpAt(&placed, &behind);
            // Aimed ahead, then back, the pose's roll is left to rounding:
            // the two points lie nearly opposite. Stand it on the path.
            StandUpright(&placed, vecmath::IsZero(NodeUp(node)) ? top : NodeUp(node));
            PhyObjectSetMatrix(phys, &placed);
        }
    }
    PhyObjectSetMatrix(phys, &placed);
}

int32_t TEntityPod::RankChanged(int32_t previous)
{
    if (previous < 1 || previous > kPodRanks) {
        TraceError("ERROR in TEntityPod::notify(): The rank '%d' is out of range [1, %d] !", previous,
                   gTrack ? gTrack->podCount : 0);
        return 0;
    }
    stat.rankTime[previous - 1] += rankClock.Elapsed();
    rankClock.Start();
    if (previous < rank) {
        if (IsPlayerPod(this) && ScriptFnc::IsProbable(Probability("ProbPlayerLosesPosition")))
            ScriptFnc::PlayZandorComment("J_Depas");
    } else if (previous > rank) {
        if (IsPlayerPod(this) && ScriptFnc::IsProbable(Probability("ProbPlayerWinsPosition")))
            ScriptFnc::PlayZandorComment("J_Doubl");
        if (stat.overtakeStartRank <= 0) {
            stat.overtakeStartRank = static_cast<int8_t>(previous);
            stat.overtakeClock.Start();
        }
    }
    return 1;
}

// The pod's construction and destruction, the physics synchronisation, the
// module switch, and the property, combo and configuration loaders.
#include "game/pod/TEntityPod.h"

#include <cmath>
#include <new>
#include <string>

#include "../entity/EntityText.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Pilot.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/engine/TEngine.h"
#include "game/engine/TRwObject.h"
#include "game/entity/TEntityManager.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"

using entitytext::WithoutLast;

namespace {

// The six module animations, in the order they are loaded.
const char* const kAnimSuffixes[] = {"_atd", "_ats", "_dta", "_dts", "_sta", "_std"};

// What a module change plays: by (from, to).
struct Transition {
    const char* anim;
    const char* sound;
    const char* voice;
    const char* probability;
};
const Transition kTransitions[3][3] = {
    {{}, {"_atd", "ModulDEF", "V_Mode1", "ProbShieldMode"}, {"_ats", "ModulVIT", "V_Mode3", "ProbSpeedMode"}},
    {{"_dta", "ModulATT", "V_Mode2", "ProbAttakMode"}, {}, {"_dts", "ModulVIT", "V_Mode3", "ProbSpeedMode"}},
    {{"_sta", "ModulATT", "V_Mode2", "ProbAttakMode"}, {"_std", "ModulDEF", "V_Mode1", "ProbShieldMode"}, {}},
};

// The property keys with the events they are sent as, in this order.
struct PropertyKey {
    const char* key;
    int32_t event;
};
const PropertyKey kPropertyKeys[] = {
    {"MaxLife", kEventSetMaxLife},
    {"MaxEnergie", kPodMaxEnergy},
    {"TimeChgtModule", kPodTimeChgtModule},
    {"RegenerationNrj", kPodEnergyRegen},
    {"RegenerationVie", kPodLifeRegen},
    {"CollDamage", kPodCollDamage},
    {"MissileDamage", kPodMissileDamage},
    {"LifeDamageLimitRatio", kPodLifeDamageLimitRatio},
    {"LifeDamageVibrationRatio", kPodLifeDamageVibrationRatio},
    {"LifeDamageSmokeRatio", kPodLifeDamageSmokeRatio},
    {"NoMoreLifeRatio", kPodNoMoreLifeRatio},
    {"NoMoreEnergieRatio", kPodNoMoreEnergieRatio},
};

// The statistics keep module times in the order attack, speed, defence.
int StatModuleIndex(int32_t module) { return module == kModuleDefence ? 2 : module == kModuleSpeed ? 1 : 0; }

float Probability(const char* key) { return gTSoundManager ? SoundManagerGetProbability(gTSoundManager, key) : 1.0f; }

// The four class names a module set is tried under, each made of the three
// module names joined by underscores with one, or none, left out.
void ComboNames(const std::string& prefix, const TPodModule* const modules[3], std::string out[4])
{
    const std::string m0 = modules[0]->name, m1 = modules[1]->name, m2 = modules[2]->name;
    out[0] = prefix + m0 + "_" + m1 + "_" + m2;
    out[1] = prefix + m0 + "_" + m1 + "_";
    out[2] = prefix + m0 + "__" + m2;
    out[3] = prefix + "_" + m1 + "_" + m2;
}

}  // namespace

TEntityPod* AsPod(TEntity* entity)
{
    return entity && entity->type == kEntityPod ? entity->PodObject() : nullptr;
}
const TEntityPod* AsPod(const TEntity* entity)
{
    return AsPod(const_cast<TEntity*>(entity));
}

TEntityPod::TEntityPod(uint8_t entityType, const char* entityName, const char* entityModel,
                       const char* entityScript, uint16_t entityFlags)
    : TEntity(entityType, entityName, entityModel, entityScript, entityFlags)
{
    animDone = 1;
    workMatrix = RwMatrixCreate();
    RestartTimers();
    PauseTimers();
    // The module animations, loaded with the pod as CURRENT.
    TEntity* previous = MakeCurrent(this);
    const std::string base = WithoutLast(modelFile, 4);
    for (const char* suffix : kAnimSuffixes) LoadAnim((base + suffix).c_str());
    MakeCurrent(previous);
    LoadShadowModel();
    if (gTrack && gTrack->phys) PhyTrackActivateLapParts(gTrack->phys, lap);
}

void TEntityPod::LoadShadowModel()
{
    // The shadow model sits beside the pod's model and shares the model cache
    // under its own file name: the first pod of a model uses the loaded clump,
    // the others clones of it; the destructor lets go of it the same way. It
    // joins no world: the shadow effect draws it with its own camera.
    if (!gTEngine || !modelFile) return;
    const std::string base = WithoutLast(modelFile, 4);
    const std::string file = base + "_Shadow.dff";
    const std::string path = "PODS\\" + base + "\\" + file;
    const uint64_t key = NameKey(0, file.c_str());
    if (TKeyListNode* node = gTEngine->modelCache.Find(key)) {
        auto* record = static_cast<TRwObject*>(node->value);
        if (record->clump) {
            shadowClump = RpClumpClone(record->clump);
        } else {
            // The pod that used the loaded clump is gone: read it again.
            TRwObject fresh(file.c_str(), path.c_str(), 0, 0);
            record->clump = shadowClump = fresh.clump;
            fresh.clump = nullptr;
        }
        if (shadowClump) ++record->useCount;
        return;
    }
    if (!entitytext::FileOpens(path)) return;
    auto* record = new (std::nothrow) TRwObject(file.c_str(), path.c_str(), 0, 0);
    if (!record) return;
    if (!record->clump || !gTEngine->modelCache.Add(key, record)) {
        delete record;
        return;
    }
    shadowClump = record->clump;
}

TEntityPod::~TEntityPod()
{
    if (workMatrix) RwMatrixDestroy(workMatrix);
    // The shadow's model-cache record, kept by the shadow effect.
    // A pod that holds no shadow model counts for nothing in the record.
    TKeyListNode* node = nullptr;
    if (gTEngine && modelFile && shadowClump) {
        const std::string shadow = WithoutLast(modelFile, 4) + "_Shadow.dff";
        node = gTEngine->modelCache.Find(NameKey(0, shadow.c_str()));
    }
    if (node) {
        auto* record = static_cast<TRwObject*>(node->value);
        if (record->clump == shadowClump) record->clump = nullptr;
        RpClumpDestroy(shadowClump);
        shadowClump = nullptr;
        if (record->useCount < 2) {
            delete record;
            gTEngine->modelCache.Remove(node->key);
        } else {
            --record->useCount;
        }
    }
    for (TPodModule*& m : modules) {
        if (gCurrentModule == m) gCurrentModule = nullptr;
        delete m;
        m = nullptr;
    }
    // The behaviour handed to the pod is the pod's: nothing else frees it.
    if (behaviour) BehaviourDestroy(behaviour);
    behaviour = nullptr;
}

TEntity* TEntityPod::MakeCurrent(TEntity* entity) const
{
    TEntityManager* race = manager ? manager : gTEntityManager;
    if (!race) return nullptr;
    TEntity* previous = race->current;
    race->current = entity;
    return previous;
}

bool TEntityPod::InNetworkGame() const { return NetworkIsInitialized() != 0; }

bool TEntityPod::IsInterfacePod() const
{
    return gTInterfaceGame && InterfaceGameGetShownPod(gTInterfaceGame) == this;
}

bool TEntityPod::ActivationHeld() const
{
    if (!gTInput || (flags & (kEntityComputer | kEntityRemote))) return false;
    if (flags & kEntityPlayer1) return InputGetControl(gTInput, 9) != 0;
    if (flags & kEntityPlayer2) return InputGetControl(gTInput, 48) != 0;
    return false;
}

void TEntityPod::SyncFromPhysics()
{
    if (!phys) return;
    RwMatrix matrix;
    if (!PhyObjectGetMatrix(phys, &matrix)) return;
    RwVector3 offset{};
    PhyObjectGetModelOffset(phys, &offset);
    matrix.pos.x -= offset.x * matrix.right.x + offset.y * matrix.up.x + offset.z * matrix.at.x;
    matrix.pos.y -= offset.x * matrix.right.y + offset.y * matrix.up.y + offset.z * matrix.at.y;
    matrix.pos.z -= offset.x * matrix.right.z + offset.y * matrix.up.z + offset.z * matrix.at.z;
    RwMatrixMarkModified(&matrix);
    if (clump) RwFrameTransform(RpClumpGetFrame(clump), &matrix, rwCOMBINEREPLACE);
    if (shadowClump) RwFrameTransform(RpClumpGetFrame(shadowClump), &matrix, rwCOMBINEREPLACE);
}

void TEntityPod::ChangeModule(int32_t m)
{
    if (!animDone || moduleState != kModuleReady || m == module) return;
    if (m < kModuleAttack || m > kModuleSpeed) return;
    if (InNetworkGame() && (flags & kEntityPlayer1)) {
        TNetGameEvent event{};
        event.type = kNetEventModuleChange;
        event.words[0] = NetworkGetLocalPlayer();
        event.words[2] = m;
        NetworkAddEvent(&event);
    }
    TEntity* previous = MakeCurrent(this);
    const Transition& change = kTransitions[module][m];
    if (gTSoundManager) SoundManagerPlay3DSound(gTSoundManager, change.sound, name, this, 0);
    if (IsPlayerPod(this) && ScriptFnc::IsProbable(Probability(change.probability)))
        ScriptFnc::PlayZandorComment(change.voice);
    StartAnim((WithoutLast(modelFile, 4) + change.anim).c_str(), 1, 1.0f);
    stat.moduleTime[StatModuleIndex(module)] += moduleClock.Elapsed();
    moduleClock.Start();
    module = m;
    changeClock.Start();
    moduleState = kModuleChanging;
    MakeCurrent(previous);
}

void TEntityPod::LoadProperties(const char* file)
{
    TIniFile ini;
    const bool loaded = file && ini.Load(file);
    for (const PropertyKey& key : kPropertyKeys) {
        float number = 0;
        if (loaded) ini.GetValue(key.key, &number, nullptr);
        // Truncated toward zero; a value beyond the 32 bits is no number of the file's.
        const int32_t value = std::fabs(number) < 2147483648.0f ? static_cast<int32_t>(number) : 0;
        notify(key.event, value, 0);
    }
}

void TEntityPod::SaveProperties()
{
    saved = {podMaxLife, maxEnergy, energyRegen, lifeRegen, collDamageFactor, missileDamageFactor, timeChgtModule};
}

void TEntityPod::RestoreProperties()
{
    podMaxLife = saved.podMaxLife;
    maxEnergy = saved.maxEnergy;
    energyRegen = saved.energyRegen;
    lifeRegen = saved.lifeRegen;
    collDamageFactor = saved.collDamageFactor;
    missileDamageFactor = saved.missileDamageFactor;
    timeChgtModule = saved.timeChgtModule;
}

void TEntityPod::LoadCombo()
{
    if (!modules[0] || !modules[1] || !modules[2] || !gTScriptHost) return;
    std::string names[4];
    ComboNames("", modules, names);
    for (const std::string& className : names) {
        MakeCurrent(this);
        if (TScriptObject* combo = ScriptHostCreateScriptObject(gTScriptHost, className.c_str(), kModuleFolder)) {
            ScriptObjectInit(combo);
            return;
        }
    }
}

void TEntityPod::LoadConfig()
{
    if (!modules[0] || !modules[1] || !modules[2] || !gTScriptHost) return;
    std::string names[4];
    ComboNames(WithoutLast(modelFile, 4) + "_", modules, names);
    for (const std::string& className : names) {
        MakeCurrent(this);
        if (TScriptObject* config = ScriptHostCreateScriptObject(gTScriptHost, className.c_str(), kModuleFolder))
            ScriptObjectInit(config);
    }
}

void TEntityPod::RestartTimers()
{
    for (TClock* clock : {&lapClock, &raceClock, &moduleClock, &rankClock, &lifeClock}) clock->Start();
}

void TEntityPod::PauseTimers()
{
    for (TClock* clock :
         {&lapClock, &raceClock, &moduleClock, &rankClock, &lifeClock, &stat.overtakeClock, &stat.killClock})
        clock->Stop();
}

void TEntityPod::ResumeTimers()
{
    for (TClock* clock : {&lapClock, &moduleClock, &rankClock, &lifeClock, &stat.overtakeClock, &stat.killClock})
        clock->Resume();
    // A finished pod's race clock holds its finish time.
    if (!raceStopped) raceClock.Resume();
}

// The race went on while the pod lay dead: its race, lap, rank and module
// times count that time, so a death costs the pod time instead of taking it
// off its race time; its life begins anew. A finished pod keeps its finish time.
void TEntityPod::RaceOn()
{
    for (TClock* clock : {&lapClock, &moduleClock, &rankClock}) clock->RunOn();
    if (!raceStopped) raceClock.RunOn();
    lifeClock.Start();
    stat.overtakeClock.Resume();
    stat.killClock.Resume();
}

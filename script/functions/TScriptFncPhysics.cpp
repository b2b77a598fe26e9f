/*
 * Lets scripts act on the physics of named entities and pods. Each call looks its name up again,
 * checks that the entity has the kind of physical object needed, and passes it to the physics
 * layer; no entity pointer is kept between calls. A failed lookup does nothing and returns 0, -1
 * or null where there is a result. The speed, acceleration, grip and brake functions all go
 * through one helper and differ only in the boost they name. The one piece of state here is the
 * name of the last phantom entered, written by the listener and read by scripts.
 */
#include "script/functions/TScriptFncPhysics.h"

#include <cstdio>
#include <cstring>

#include "game/core/WholeNumber.h"
#include "script/calls/GameCore.h"
#include "script/calls/Physics.h"
#include "script/calls/Pods.h"
#include "script/functions/EntityLookup.h"

namespace {

// The name of the phantom a pod entered last; the phantom listener sets it.
constexpr int kPhantomNameBytes = 256;
// Empty until a pod first enters a phantom. Reading it does not clear it, so a script sees the
// same name until the next entry.
char gPhantomEntered[kPhantomNameBytes] = "";

// Ten, because the field names below end in a single digit, '0' to '9'.
constexpr int kHitForceFieldNames = 10;

// An entity of GetEntityByName with a physical object.
TEntity* Physical(const char* name)
{
    TEntity* entity = GetEntityByName(name);
    // PhyHas is asked only once the entity exists, so an unknown name and an entity without
    // physics both come back as null.
    return entity && PhyHas(entity) ? entity : nullptr;
}

// A pod of GetPodByName whose physical object is a pod's.
TEntity* PhysicalPod(const char* name)
{
    TEntity* pod = GetPodByName(name);
    // The checks build on each other: the type is read only from a found entity, and a special
    // name may denote something that is not a pod. Callers can rely on a non-null result being a
    // pod in the physics too.
    return pod && EntityGetType(pod) == kEntityPod && PhyIsPod(pod) ? pod : nullptr;
}

// Applies one operation on an atomic of the owner to every missile in the list: op 0 inserts, 1
// removes and 2 activates or deactivates by flag. Returns 1 only if it worked for all of them. It
// stops at the first failure, and missiles handled before that keep their change.
int EachMissile(const char* entity, const char* atomic, int op, int flag)
{
    TEntity* owner = GetEntityByName(entity);
    // The atomic is looked for in the owner's model, so an owner without a clump can't have one.
    if (!owner || !atomic || !EntityGetClump(owner)) return 0;
    TKeyList* missiles = gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::Missiles) : nullptr;
    // Without missiles the atomic itself must still exist.
    if (!missiles || !missiles->head) return PhyMissileHitAtomic(nullptr, owner, atomic, op, 0) ? 1 : 0;
    for (TKeyListNode* node = missiles->head; node; node = node->next)
        if (!PhyMissileHitAtomic(static_cast<TEntity*>(node->value), owner, atomic, op, static_cast<int8_t>(flag)))
            return 0;
    return 1;
}

// The defaults serve the Restore functions, which have no amount to give. An unknown pod is
// ignored silently, as these script functions return nothing.
void Boost(const char* pod, TPodBoost boost, float value = 0, int relative = 0)
{
    if (TEntity* found = PhysicalPod(pod)) PhyBoost(found, boost, value, static_cast<uint32_t>(relative));
}

}  // namespace

// What the phantom listener calls as a pod enters a phantom.
void SetPhantomEntered(const char* name) { std::snprintf(gPhantomEntered, sizeof gPhantomEntered, "%s", name ? name : ""); }

namespace ScriptFnc {

int InsertAtomicHitMissile(const char* entity, const char* atomic) { return EachMissile(entity, atomic, 0, 0); }
int RemoveAtomicHitMissile(const char* entity, const char* atomic) { return EachMissile(entity, atomic, 1, 0); }
int ActivateAtomicHitMissile(const char* entity, const char* atomic, int flag)
{
    return EachMissile(entity, atomic, 2, flag);
}

int SetFlagImmobility(const char* entity, int flag)
{
    TEntity* found = Physical(entity);
    // 1 needs both the entity and the physics call to succeed, so a script can't tell from a 0
    // which of the two failed. Most of the flag functions below answer the same way.
    return found && PhySetImmobile(found, flag) ? 1 : 0;
}

int SetFlagTestPhysicallyOnMissile(const char* entity, int flag)
{
    TEntity* found = Physical(entity);
    if (!found) return 0;
    EntitySetTestsMissileHits(found, flag);
    return 1;
}

int ConvertObjectToPhantom(const char* entity)
{
    TEntity* found = Physical(entity);
    return found && PhyConvertToPhantom(found) ? 1 : 0;
}

// The pointer leads to the live buffer: the text behind it changes when the next pod enters a
// phantom.
const char* GetPhantomEntered() { return gPhantomEntered; }

int MakeSameColliAsTrack(const char* entity)
{
    TEntity* found = Physical(entity);
    return found && PhyJoinTrackGroup(found) ? 1 : 0;
}

int IsCollisionDetectionEnabled(const char* entity)
{
    TEntity* found = Physical(entity);
    // 0 stands both for detection switched off and for an entity without physics; IsPhysicalObject
    // tells the two apart.
    return found ? PhyIsCollisionEnabled(found) : 0;
}

int IsPhysicalObject(const char* entity) { return Physical(entity) ? 1 : 0; }

int EnableCollisionDetection(const char* entity, int flag)
{
    TEntity* found = Physical(entity);
    return found && PhyEnableCollision(found, flag) ? 1 : 0;
}

int ReviveInSimulation(const char* entity, int flag)
{
    TEntity* found = Physical(entity);
    return found && PhySetSimulationActive(found, flag) ? 1 : 0;
}

// Only the moved entity needs a physical object; the target just has to exist, since nothing but
// its position is taken. The orientation is not passed on.
int TeleportEntityToTrigger(const char* entity, const char* target)
{
    TEntity* moved = Physical(entity);
    TEntity* place = GetEntityByName(target);
    if (!moved || !place) return 0;
    const RwVector3 at = EntityGetPosition(place);
    const float position[3] = {at.x, at.y, at.z};
    return PhyTeleport(moved, position) ? 1 : 0;
}

float GetSpeed(const char* name)
{
    // The pod lookup comes first because it goes by GetPodByName, while the second try accepts any
    // physical entity of GetEntityByName. -1 means neither was found, which a standing object's 0
    // does not.
    if (TEntity* pod = PhysicalPod(name)) return PhyGetSpeedKmh(pod);
    TEntity* found = Physical(name);
    return found ? PhyGetSpeedKmh(found) : -1.0f;
}

const char* HitEntity(const char* entity)
{
    TEntity* found = GetEntityByName(entity);
    TEntity* partner = found ? EntityGetContactPartner(found) : nullptr;
    // Null means either that the entity is unknown or that it has no contact partner, so scripts
    // must be ready for a null name.
    return partner ? EntityGetName(partner) : nullptr;
}

void CheckNewLapForTrackCollision() {}

float GetFloatingHeight(const char* pod)
{
    TEntity* found = PhysicalPod(pod);
    // The last argument is 0 here and 1 in GetCurrentFloatingHeight; that is all that separates
    // the two. -1 means no such pod.
    return found ? PhyGetFloatingHeight(found, 0) : -1.0f;
}

float GetCurrentFloatingHeight(const char* pod)
{
    TEntity* found = PhysicalPod(pod);
    return found ? PhyGetFloatingHeight(found, 1) : -1.0f;
}

void SignalCrash(const char* pod)
{
    if (TEntity* found = PhysicalPod(pod)) PhySignalCrash(found);
}

void LoadDynamicINI(const char* pod, const char* file)
{
    TEntity* found = PhysicalPod(pod);
    const char* model = found ? EntityGetModelFile(found) : nullptr;
    // The folder is the model name without its extension: a name too short
    // to have one names no folder.
    if (!model || !file || std::strlen(model) < 4) return;
    char path[512];
    // Drops the last four characters, a dot and three letters, and uses the rest as the folder:
    // model "pod.dff" with file "a.ini" gives "pod\a.ini". A path that is too long is cut to the
    // buffer.
    std::snprintf(path, sizeof path, "%.*s\\%s", static_cast<int>(std::strlen(model) - 4), model, file);
    PhyLoadDynamics(found, path);
}

void RecoverDynamicINI(const char* pod)
{
    if (TEntity* found = PhysicalPod(pod)) PhyRecoverDynamics(found);
}

// Gives the pod a new force field under the first free of ten names, so up to ten can act on it at
// once. Returns 0 when the pod is missing, its name is too long or all ten names are taken.
int CreateHitForceField(const char* pod, float intensity, float speedConstantInKmH, int mode, float x, float y, float z,
                        float durationInMs)
{
    TEntity* found = PhysicalPod(pod);
    if (!found) return 0;
    char name[300];
    // snprintf returns the length, so one less is the place of the final digit:
    // "Player1_HitForceField0" has 22 characters and its digit is at 21.
    const int digit = std::snprintf(name, sizeof name, "%s_HitForceField0", pod) - 1;
    // snprintf reports the full length even when it had to cut the text. A name of 300 or more
    // characters would have lost its digit, and the write below would miss the buffer's text, so
    // it is refused.
    if (digit <= 0 || digit >= static_cast<int>(sizeof name) - 1) return 0;
    for (int i = 0; i < kHitForceFieldNames; ++i) {
        name[digit] = static_cast<char>('0' + i);
        // A controller of this name is still on the pod: leave it running and try the next digit.
        if (PhyHasController(found, name)) continue;
        PhyCreateHitForceField(found, name, intensity, speedConstantInKmH, static_cast<uint32_t>(mode), x, y, z,
                               durationInMs);
        return 1;
    }
    return 0;
}

int DiminishSpeed(const char* pod, float factor)
{
    TEntity* found = PhysicalPod(pod);
    // 0 without a pod; otherwise the physics layer's own answer is passed through.
    return found ? PhyDampSpeed(found, factor) : 0;
}

int PodVibrator(const char* pod, float amplitude1, float frequency1InHz, float amplitude2, float frequency2InHz,
                float durationInMs, int mode)
{
    TEntity* found = PhysicalPod(pod);
    if (!found) return 0;
    // The mode is narrowed to one byte, so only values 0 to 255 arrive unchanged.
    PhyVibrate(found, amplitude1, frequency1InHz, amplitude2, frequency2InHz, durationInMs, static_cast<uint8_t>(mode));
    return 1;
}

void UseRepulsionBonus(const char* pod, float radius, float force, float mode)
{
    // The script passes the mode as a float; it is turned into a whole number before the call.
    if (TEntity* found = PhysicalPod(pod)) PhyRepulseNearbyPods(found, radius, force, WholeNumber<uint32_t>(mode));
}

namespace {

// Returns 1 once the pod is found, whatever the counter stood at. Nothing in these functions
// lowers a counter again.
int Raise(const char* pod, TPodCounter counter)
{
    TEntity* found = PhysicalPod(pod);
    if (!found) return 0;
    PhyRaiseCounter(found, counter);
    return 1;
}

int Counter(const char* pod, TPodCounter counter)
{
    TEntity* found = PhysicalPod(pod);
    // Read as a signed byte, so a count above 127 would come out negative; 0 also stands for a
    // missing pod.
    return found ? static_cast<int8_t>(PhyGetCounter(found, counter)) : 0;
}

}  // namespace

int SetBonusNoTurn(const char* pod) { return Raise(pod, TPodCounter::NoTurn); }
int IsBonusNoTurnActivated(const char* pod) { return Counter(pod, TPodCounter::NoTurn); }
int SetBonusTopSpeed(const char* pod) { return Raise(pod, TPodCounter::TopSpeed); }
int IsBonusTopSpeedActivated(const char* pod) { return Counter(pod, TPodCounter::TopSpeed); }
// Raises the same counter as SetBonusTopSpeed, so IsBonusTopSpeedActivated answers for the module
// as well as the bonus.
int SetModuleTopSpeed(const char* pod) { return Raise(pod, TPodCounter::TopSpeed); }

using B = TPodBoost;
// From here on the value and the relative flag go to the physics layer unchanged. Module, bonus
// and temporary speed, acceleration and grip each have a Restore function beside their Add.
void AddModuleSpeed(const char* pod, float value, int relative) { Boost(pod, B::AddModuleSpeed, value, relative); }
void RestoreModuleSpeed(const char* pod) { Boost(pod, B::RestoreModuleSpeed); }
void AddBonusSpeed(const char* pod, float value, int relative) { Boost(pod, B::AddBonusSpeed, value, relative); }
void RestoreBonusSpeed(const char* pod) { Boost(pod, B::RestoreBonusSpeed); }
void AddTemporarySpeed(const char* pod, float value, int relative) { Boost(pod, B::AddTemporarySpeed, value, relative); }
void RestoreTemporarySpeed(const char* pod) { Boost(pod, B::RestoreTemporarySpeed); }
// The definitive boosts have no Restore function, here or for the other quantities, so a script
// can't take one back by name.
void AddDefinitiveSpeed(const char* pod, float value, int relative)
{
    Boost(pod, B::AddDefinitiveSpeed, value, relative);
}
void AddModuleAcceleration(const char* pod, float value, int relative)
{
    Boost(pod, B::AddModuleAcceleration, value, relative);
}
void RestoreModuleAcceleration(const char* pod) { Boost(pod, B::RestoreModuleAcceleration); }
void AddBonusAcceleration(const char* pod, float value, int relative)
{
    Boost(pod, B::AddBonusAcceleration, value, relative);
}
void RestoreBonusAcceleration(const char* pod) { Boost(pod, B::RestoreBonusAcceleration); }
void AddTemporaryAcceleration(const char* pod, float value, int relative)
{
    Boost(pod, B::AddTemporaryAcceleration, value, relative);
}
void RestoreTemporaryAcceleration(const char* pod) { Boost(pod, B::RestoreTemporaryAcceleration); }
void AddDefinitiveAcceleration(const char* pod, float value, int relative)
{
    Boost(pod, B::AddDefinitiveAcceleration, value, relative);
}
void AddModuleGrip(const char* pod, float value, int relative) { Boost(pod, B::AddModuleGrip, value, relative); }
void RestoreModuleGrip(const char* pod) { Boost(pod, B::RestoreModuleGrip); }
void AddBonusGrip(const char* pod, float value, int relative) { Boost(pod, B::AddBonusGrip, value, relative); }
void RestoreBonusGrip(const char* pod) { Boost(pod, B::RestoreBonusGrip); }
void AddTemporaryGrip(const char* pod, float value, int relative) { Boost(pod, B::AddTemporaryGrip, value, relative); }
void RestoreTemporaryGrip(const char* pod) { Boost(pod, B::RestoreTemporaryGrip); }
void AddDefinitiveGrip(const char* pod, float value, int relative) { Boost(pod, B::AddDefinitiveGrip, value, relative); }
// Brake and side brake come in module, bonus and definitive forms only, with no temporary one and
// no Restore of their own.
void AddModuleBrake(const char* pod, float value, int relative) { Boost(pod, B::AddModuleBrake, value, relative); }
void AddBonusBrake(const char* pod, float value, int relative) { Boost(pod, B::AddBonusBrake, value, relative); }
void AddDefinitiveBrake(const char* pod, float value, int relative)
{
    Boost(pod, B::AddDefinitiveBrake, value, relative);
}
void AddModuleSideBrake(const char* pod, float value, int relative)
{
    Boost(pod, B::AddModuleSideBrake, value, relative);
}
void AddBonusSideBrake(const char* pod, float value, int relative) { Boost(pod, B::AddBonusSideBrake, value, relative); }
void AddDefinitiveSideBrake(const char* pod, float value, int relative)
{
    Boost(pod, B::AddDefinitiveSideBrake, value, relative);
}
void RestoreModuleDynamic(const char* pod) { Boost(pod, B::RestoreModuleDynamic); }
void RestoreBonusDynamic(const char* pod) { Boost(pod, B::RestoreBonusDynamic); }

}  // namespace ScriptFnc

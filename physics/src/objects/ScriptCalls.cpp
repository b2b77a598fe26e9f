// The physical objects as the script functions reach them.
#include <cmath>

#include "game/engine/ModelWalks.h"
#include "physics/calls/GameCore.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/pod/TPhyPod.h"
#include "physkit/Body.h"
#include "script/calls/Physics.h"

namespace {

// The lookup behind the calls below. A null entity and an entity without physics both give null,
// so callers need a single test.
TPhyObject* Of(const TEntity* entity) { return entity ? EntityGetPhysics(entity) : nullptr; }

// The static_cast is valid only because IsPod is asked first. Missiles and other objects come back
// as null, which lets the pod calls ignore them.
TPhyPod* PodOf(const TEntity* entity)
{
    TPhyObject* o = Of(entity);
    return o && o->IsPod() ? static_cast<TPhyPod*>(o) : nullptr;
}

}  // namespace

bool PhyHas(const TEntity* entity) { return Of(entity) != nullptr; }

// The result tells whether the named atomic was found in the entity's clump, not whether a hit
// list changed: if the first entity is not a physical missile, the call still returns true and
// does nothing.
bool PhyMissileHitAtomic(TEntity* missile, TEntity* entity, const char* atomic, int op, int8_t flag)
{
    RpClump* clump = EntityGetClump(entity);
    // A missing clump or a null name skips the search and counts as not found.
    RpAtomic* found = clump && atomic ? GetAtomicByName(clump, atomic) : nullptr;
    if (!found) return false;
    TPhyObject* o = Of(missile);
    if (!o || !o->IsMissile()) return true;
    TPhyMissile* m = static_cast<TPhyMissile*>(o);
    // 0 adds and 1 removes; every other value of op activates or deactivates by flag, which the
    // first two cases ignore.
    if (op == 0)
        m->AddHitAtomic(entity, found);
    else if (op == 1)
        m->RemoveHitAtomic(entity, found);
    else
        m->ActivateHitAtomic(entity, found, flag);
    return true;
}

// Like the other setters here that return bool, this reports whether the entity had a physical
// object to act on, not what the object did with the flag.
bool PhySetImmobile(TEntity* entity, int32_t flag)
{
    TPhyObject* o = Of(entity);
    if (o) o->SetImmobile(flag);
    return o != nullptr;
}

bool PhyConvertToPhantom(TEntity* entity)
{
    TPhyObject* o = Of(entity);
    if (o) o->ConvertToPhantom();
    return o != nullptr;
}

bool PhyJoinTrackGroup(TEntity* entity)
{
    TPhyObject* o = Of(entity);
    if (!o) return false;
    // An object may have no main body. The group is then left unset, yet the call still reports
    // success because the object exists.
    if (physkit::Body* body = o->MainBody()) body->SetGroup("up");
    return true;
}

int32_t PhyIsCollisionEnabled(TEntity* entity)
{
    TPhyObject* o = Of(entity);
    // The cast keeps the low byte as a signed value before widening it, so 1 stays 1 while 255
    // would come out as -1. Without physics the answer is 0, the same as for disabled collision.
    return o ? static_cast<int8_t>(o->IsCollisionEnabled()) : 0;
}

bool PhyEnableCollision(TEntity* entity, int32_t flag)
{
    TPhyObject* o = Of(entity);
    if (o) o->EnableCollision(flag);
    return o != nullptr;
}

bool PhySetSimulationActive(TEntity* entity, int32_t flag)
{
    TPhyObject* o = Of(entity);
    if (o) o->SetSimulationActive(flag);
    return o != nullptr;
}

// Moves the object without turning it: the present matrix is read, only its position is replaced,
// and the whole matrix is written back.
bool PhyTeleport(TEntity* entity, const float position[3])
{
    TPhyObject* o = Of(entity);
    if (!o) return false;
    RwMatrix m;
    o->GetMatrix(&m);
    m.pos = {position[0], position[1], position[2]};
    o->SetMatrix(&m);
    return true;
}

// -1 stands for an entity without physics, which keeps it apart from 0, an object at rest.
float PhyGetSpeedKmh(TEntity* entity)
{
    TPhyObject* o = Of(entity);
    return o ? o->GetSpeedKmh() : -1.0f;
}

bool PhyIsPod(TEntity* pod) { return PodOf(pod) != nullptr; }

float PhyGetFloatingHeight(TEntity* pod, int current)
{
    TPhyPod* p = PodOf(pod);
    if (!p) return -1.0f;
    // Any non-zero current selects the present height rather than the set one. The -1 above is the
    // answer for entities that are not pods.
    return current ? p->GetCurrentFloatingHeight() : p->GetFloatingHeight();
}

void PhySignalCrash(TEntity* pod)
{
    if (TPhyPod* p = PodOf(pod)) p->SignalCrash(nullptr);
}

void PhyLoadDynamics(TEntity* pod, const char* path)
{
    if (TPhyPod* p = PodOf(pod)) p->LoadDynamicINI(path);
}

void PhyRecoverDynamics(TEntity* pod)
{
    if (TPhyPod* p = PodOf(pod)) p->RecoverDynamicINI();
}

bool PhyHasController(TEntity* pod, const char* name)
{
    TPhyObject* o = Of(pod);
    // Searches any physical object, not just pods, unlike most calls around it.
    return o && o->FindController(name) != nullptr;
}

void PhyCreateHitForceField(TEntity* pod, const char* name, float intensity, float speedConstant, uint32_t mode,
                            float x, float y, float z, float durationMs)
{
    if (TPhyPod* p = PodOf(pod)) p->CreateHitForceField(name, intensity, speedConstant, mode, x, y, z, durationMs);
}

int PhyDampSpeed(TEntity* pod, float factor)
{
    TPhyPod* p = PodOf(pod);
    // The result is narrowed to int, and 0 also stands for an entity that is not a pod.
    return p ? static_cast<int>(p->DampSpeed(factor)) : 0;
}

void PhyVibrate(TEntity* pod, float amplitude1, float frequency1, float amplitude2, float frequency2, float durationMs,
                uint8_t mode)
{
    if (TPhyPod* p = PodOf(pod)) p->Vibrate(amplitude1, frequency1, amplitude2, frequency2, durationMs, mode);
}

void PhyRepulseNearbyPods(TEntity* pod, float radius, float force, uint32_t mode)
{
    // Goes through Of rather than PodOf, so an object that is not a pod can be the centre of the
    // push as well.
    if (TPhyObject* o = Of(pod)) o->RepulseNearbyPods(radius, force, mode);
}

void PhyRaiseCounter(TEntity* pod, TPodCounter counter)
{
    TPhyPod* p = PodOf(pod);
    if (!p) return;
    // The conditional yields the field itself, not a copy, so the increment lands in the pod.
    // Every counter value other than TopSpeed raises noTurnCount.
    ++(counter == TPodCounter::TopSpeed ? p->topSpeedCount : p->noTurnCount);
}

uint32_t PhyGetCounter(TEntity* pod, TPodCounter counter)
{
    TPhyPod* p = PodOf(pod);
    if (!p) return 0;
    // The choice of field must match PhyRaiseCounter, or scripts would read back a different
    // counter from the one they raised.
    return counter == TPodCounter::TopSpeed ? p->topSpeedCount : p->noTurnCount;
}

// One entry for all the pod's boost methods, so a new TPodBoost value needs its own case here to
// have any effect.
void PhyBoost(TEntity* pod, TPodBoost boost, float v, uint32_t r)
{
    TPhyPod* p = PodOf(pod);
    if (!p) return;
    using B = TPodBoost;
    // There is no default, so a value without a case falls through and leaves the pod unchanged.
    // The groups are not alike: the temporary ones, for instance, have no brake or side brake.
    switch (boost) {
    case B::AddModuleSpeed: p->AddModuleSpeed(v, r); break;
    case B::AddModuleAcceleration: p->AddModuleAcceleration(v, r); break;
    case B::AddModuleGrip: p->AddModuleGrip(v, r); break;
    case B::AddModuleBrake: p->AddModuleBrake(v, r); break;
    case B::AddModuleSideBrake: p->AddModuleSideBrake(v, r); break;
    case B::AddBonusSpeed: p->AddBonusSpeed(v, r); break;
    case B::AddBonusAcceleration: p->AddBonusAcceleration(v, r); break;
    case B::AddBonusGrip: p->AddBonusGrip(v, r); break;
    case B::AddBonusBrake: p->AddBonusBrake(v, r); break;
    case B::AddBonusSideBrake: p->AddBonusSideBrake(v, r); break;
    case B::AddTemporarySpeed: p->AddTemporarySpeed(v, r); break;
    case B::AddTemporaryAcceleration: p->AddTemporaryAcceleration(v, r); break;
    case B::AddTemporaryGrip: p->AddTemporaryGrip(v, r); break;
    case B::AddDefinitiveSpeed: p->AddDefinitiveSpeed(v, r); break;
    case B::AddDefinitiveAcceleration: p->AddDefinitiveAcceleration(v, r); break;
    case B::AddDefinitiveGrip: p->AddDefinitiveGrip(v, r); break;
    case B::AddDefinitiveBrake: p->AddDefinitiveBrake(v, r); break;
    case B::AddDefinitiveSideBrake: p->AddDefinitiveSideBrake(v, r); break;
    // The restore cases take no arguments, so v and r are ignored from here on.
    case B::RestoreModuleSpeed: p->RestoreModuleSpeed(); break;
    case B::RestoreModuleAcceleration: p->RestoreModuleAcceleration(); break;
    case B::RestoreModuleGrip: p->RestoreModuleGrip(); break;
    case B::RestoreBonusSpeed: p->RestoreBonusSpeed(); break;
    case B::RestoreBonusAcceleration: p->RestoreBonusAcceleration(); break;
    case B::RestoreBonusGrip: p->RestoreBonusGrip(); break;
    case B::RestoreTemporarySpeed: p->RestoreTemporarySpeed(); break;
    case B::RestoreTemporaryAcceleration: p->RestoreTemporaryAcceleration(); break;
    case B::RestoreTemporaryGrip: p->RestoreTemporaryGrip(); break;
    case B::RestoreModuleDynamic: p->RestoreModuleDynamic(); break;
    case B::RestoreBonusDynamic: p->RestoreBonusDynamic(); break;
    }
}

namespace {

// The missile counterpart of PodOf: the type is checked before the cast, and null covers no
// entity, no physics and the wrong kind.
TPhyMissile* MissileOf(const TEntity* entity)
{
    TPhyObject* o = Of(entity);
    return o && o->IsMissile() ? static_cast<TPhyMissile*>(o) : nullptr;
}

}  // namespace

bool PhyMissileIsFree(TEntity* missile)
{
    TPhyMissile* m = MissileOf(missile);
    // False has two meanings: the missile is in a state other than kIdle, or the entity is not a
    // physical missile at all.
    return m && m->state == TPhyMissile::kIdle;
}
void PhyMissileSetLifetime(TEntity* missile, float lifetime)
{
    if (TPhyMissile* m = MissileOf(missile)) m->missileParams.TempsDeVieMaximum = lifetime;
}
TEntity* PhyMissileGetShooter(TEntity* missile)
{
    TPhyMissile* m = MissileOf(missile);
    // Null likewise means either no recorded shooter or no missile.
    return m ? m->shooter : nullptr;
}
void PhyMissileSetTypeBits(TEntity* missile, uint16_t bits)
{
    // Replaces the whole flag word instead of adding to it, so bits must hold every flag to keep,
    // including kIsFloat, which the collision listener tests when a missile touches a "_down"
    // part.
    if (TPhyMissile* m = MissileOf(missile)) m->flags = bits;
}
void PhySetInvertedCommands(TEntity* pod, uint32_t inverted)
{
    if (TPhyPod* p = PodOf(pod)) p->SetInvertedCommands(inverted);
}

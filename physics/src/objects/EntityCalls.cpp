// The parameter records and the physical objects as the game core's entities
// and track build, place and free them.
#include <new>
#include <vector>

#include "CopyText.h"
#include "game/calls/Physics.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObject.h"
#include "physics/objects/TPhyParams.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"

// ---------------------------------------------------------------- parameter records

TPhyPodParams* PhyPodParamsCreate() { return new (std::nothrow) TPhyPodParams{}; }
// Deleting null does nothing, so a record whose creation failed may be passed here too.
void PhyPodParamsDestroy(TPhyPodParams* params) { delete params; }
// Overwrites every member of a record that already exists. Both pointers are dereferenced, so
// neither may be null.
void PhyPodParamsCopy(TPhyPodParams* to, const TPhyPodParams* from) { *to = *from; }
// The name sits in the nested object record, the part a pod's parameters share in form with those
// of other objects.
void PhyPodParamsSetName(TPhyPodParams* params, const char* name) { CopyText(params->object.name, name); }
void PhyPodParamsSetStrafeTourneCoef(TPhyPodParams* params, float value) { params->drive.StrafeTourneCoef = value; }

TPhyMissileParams* PhyMissileParamsCreate() { return new (std::nothrow) TPhyMissileParams{}; }
void PhyMissileParamsDestroy(TPhyMissileParams* params) { delete params; }
void PhyMissileParamsSetName(TPhyMissileParams* params, const char* name) { CopyText(params->object.name, name); }

TPhyObjectParams* PhyObjectParamsCreate() { return new (std::nothrow) TPhyObjectParams{}; }
void PhyObjectParamsDestroy(TPhyObjectParams* params) { delete params; }
void PhyObjectParamsSetName(TPhyObjectParams* params, const char* name) { CopyText(params->name, name); }

// The track's record is handled as a plain object record: the pointer passes both ways without a
// cast, so the two type names must stay interchangeable for these three calls to compile.
TPhyTrackParams* PhyTrackParamsCreate() { return PhyObjectParamsCreate(); }
void PhyTrackParamsDestroy(TPhyTrackParams* params) { PhyObjectParamsDestroy(params); }
void PhyTrackParamsSetName(TPhyTrackParams* params, const char* name) { PhyObjectParamsSetName(params, name); }

// ---------------------------------------------------------------- objects

TPhyObject* PhyPodCreate(const char* collisionPath, TPhyPodParams* const sets[kPodParamSets], const RwMatrix* pose,
                         TPhyManager* manager, TEntity* entity)
{
    // The pod takes its seven sets as one array.
    std::vector<TPhyPodParams> records;
    // With room for the full count set aside first, the loop never moves records it has already
    // copied.
    records.reserve(kPodParamSets);
    // Each of the kPodParamSets pointers must be valid, since each is dereferenced. The order of
    // sets becomes the order of the array.
    for (int i = 0; i < kPodParamSets; ++i) records.push_back(*sets[i]);
    // records is freed when this function returns, so the pointer handed to the pod holds good
    // only while its constructor runs.
    return DropUnread(new (std::nothrow) TPhyPod(collisionPath, records.data(), pose, manager, entity));
}

// Sets the base values that TPhyGripController::Step reads. The module, bonus and temporary grip
// speeds are separate terms and stay as they are.
void PhyPodSetGrip(TPhyObject* pod, float base, float factor1, float factor2)
{
    // A null object, an object that is not a pod and a pod without a grip controller all end in
    // null, and the call then changes nothing.
    TPhyGripController* grip = pod && pod->IsPod() ? static_cast<TPhyPod*>(pod)->grip : nullptr;
    if (!grip) return;
    // A sideways speed in km/h: up to this limit, plus the added terms, the controller uses
    // gripCoefficient, and beyond it skidCoefficient unless a reboost is active.
    grip->gripSpeed = base;
    grip->gripCoefficient = factor1;
    grip->skidCoefficient = factor2;
}

// The entity read the record itself; the missile starts frozen at the pose.
TPhyObject* PhyMissileCreate(const char* collisionPath, const TPhyMissileParams* params, const RwMatrix* pose,
                             TPhyManager* manager, TEntity* entity)
{
    // The result can be null, for one because the nothrow allocation failed, so it is tested
    // before the pose is set and null is handed on to the caller.
    auto* missile = DropUnread(new (std::nothrow) TPhyMissile(collisionPath, *params, manager, entity, nullptr));
    // The constructor is not given the pose, so it has to be set afterwards. A null pose leaves
    // the missile where its constructor put it.
    if (missile && pose) missile->SetMatrix(pose);
    return missile;
}

TPhyObject* PhyObjectCreate(const TPhyObjectParams* params, const char* collisionPath, TPhyManager* manager,
                            TEntity* entity)
{
    return DropUnread(new (std::nothrow) TPhyObject(*params, collisionPath, manager, 0, entity));
}

// Pods and missiles are also handed out as TPhyObject pointers, so this delete depends on a
// virtual destructor in the base class to run theirs.
void PhyObjectDestroy(TPhyObject* object) { delete object; }
void PhyObjectReleaseNames(TPhyObject* object) { object->ReleaseNames(); }

bool PhyObjectGetMatrix(TPhyObject* object, RwMatrix* matrix) { return object->GetMatrix(matrix) != 0; }
void PhyObjectSetMatrix(TPhyObject* object, const RwMatrix* matrix) { object->SetMatrix(matrix); }

void PhyObjectGetModelOffset(TPhyObject* object, RwVector3* offset)
{
    float xyz[3];
    // The object writes three plain floats, which are then packed into the vector type used by the
    // caller.
    object->GetModelOffset(xyz);
    *offset = RwVector3{xyz[0], xyz[1], xyz[2]};
}

void PhyObjectEnableCollision(TPhyObject* object, int on) { object->EnableCollision(on); }
void PhyObjectSetSimulationActive(TPhyObject* object, int on) { object->SetSimulationActive(on); }

// An object without collision parts has no extent: all six are 0.
void PhyObjectGetExtent(const TPhyObject* object, float extent[6])
{
    for (int i = 0; i < 6; ++i) extent[i] = object->box ? object->box[i] : 0;
}

// ---------------------------------------------------------------- the track

TPhyTrack* PhyTrackCreate(const TPhyTrackParams* params, const char* collisionPath, TPhyManager* manager,
                          TEntity* entity)
{
    return DropUnread(new (std::nothrow) TPhyTrack(*params, collisionPath, manager, entity));
}

void PhyTrackDestroy(TPhyTrack* track) { delete track; }
// The track derives from TPhyObject, so this is an implicit conversion to the base: null stays
// null, and ownership stays with whoever holds the track.
TPhyObject* PhyTrackGetObject(TPhyTrack* track) { return track; }

uint32_t PhyManagerCreateEnvironment(TPhyManager* manager, float gx, float gy, float gz)
{
    return manager->CreateEnvironment(gx, gy, gz);
}
void PhyManagerSetTime(TPhyManager* manager, float time) { manager->SetTime(time); }

// The physical pod and the track's lap parts as the pod entities ask of them.
#include "game/calls/Physics.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"

namespace {
// Gives null for a null object, which lets the PhyPod calls below fall back to a default or do
// nothing.
TPhyPod* Pod(TPhyObject* object) { return object ? object->PodObject() : nullptr; }
}  // namespace

// The qualified name selects TPhyObject's own speed whatever the object's derived type. This call
// and the four after it need a non-null object.
float PhyObjectGetBodySpeedKmh(TPhyObject* object) { return object->TPhyObject::GetSpeedKmh(); }
void PhyObjectGetLocalSpeedKmh(TPhyObject* object, float out[3]) { object->GetLocalSpeedKmh(out); }
void PhyObjectDampSpeed(TPhyObject* object, float f) { object->DampSpeed(f); }
int PhyObjectIsPod(TPhyObject* object) { return object->IsPod() ? 1 : 0; }
void PhyObjectStartNetworkControl(TPhyObject* object, float time) { object->StartNetworkControl(time); }

void PhyPodCommand(TPhyObject* pod, uint32_t command, int16_t intensity, float value)
{
    // The value becomes Command's scale, so 0 makes the pod compute it from its speed. The result
    // of the command is dropped.
    if (TPhyPod* p = Pod(pod)) p->Command(command, intensity, value);
}
float PhyPodGetBrakeFactor(TPhyObject* pod)
{
    TPhyPod* p = Pod(pod);
    // This is the factor SpeedScale uses, and it changes whenever a jump or a new track type
    // replaces drive.
    return p ? p->drive.FacteurDeVitesse : 0;
}
float PhyPodGetFloatingHeight(TPhyObject* pod)
{
    TPhyPod* p = Pod(pod);
    return p ? p->GetFloatingHeight() : 0;
}
int32_t PhyPodGetTrackType(TPhyObject* pod)
{
    TPhyPod* p = Pod(pod);
    // Without a pod the answer is -1, which is also a type that SetTrackTypeDynamics accepts.
    return p ? p->GetTrackType() : -1;
}
int PhyPodIsAirborne(TPhyObject* pod)
{
    TPhyPod* p = Pod(pod);
    return p && p->airborne ? 1 : 0;
}
int PhyPodIsVibrating(TPhyObject* pod)
{
    TPhyPod* p = Pod(pod);
    // Stays 1 until UpdateVibration finds the duration exceeded.
    return p && p->vibActive ? 1 : 0;
}
void PhyPodStartDamageVibration(TPhyObject* pod)
{
    if (TPhyPod* p = Pod(pod)) p->StartDamageVibration();
}
void PhyPodSetModuleForce(TPhyObject* pod, int side, float force)
{
    // The side is cut to 8 bits.
    if (TPhyPod* p = Pod(pod)) p->SetDamageTurn(static_cast<uint8_t>(side), force);
}
void PhyPodRestoreModuleDynamic(TPhyObject* pod)
{
    if (TPhyPod* p = Pod(pod)) p->RestoreModuleDynamic();
}
void PhyPodStartFreezing(TPhyObject* pod, float seconds)
{
    if (TPhyPod* p = Pod(pod)) p->StartFreezing(seconds);
}
void PhyPodGetRespawnMatrix(TPhyObject* pod, RwMatrix* matrix)
{
    // Without a pod the matrix is left untouched, so the caller should fill it beforehand.
    if (TPhyPod* p = Pod(pod)) p->GetRespawnMatrix(matrix);
}
void PhyTrackActivateLapParts(TPhyTrack* track, int32_t lap)
{
    // A negative lap wraps to a very large unsigned number.
    if (track) track->ActivateLapParts(static_cast<uint32_t>(lap));
}

// What the sound manager asks of the physical objects, answered by them. The
// program links these; the tests bring a small game of their own instead.
#include "physics/objects/TPhyObject.h"
#include "physics/pod/TPhyPod.h"
#include "presentation/calls/Physics.h"

float PhyObjectGetSpeedKmh(TPhyObject* object) { return object ? object->GetSpeedKmh() : 0.0f; }

float PhyPodGetBaseTopSpeed(TPhyObject* object)
{
    const auto* pod = dynamic_cast<TPhyPod*>(object);
    return pod ? pod->drive.VitesseMax : 0.0f;
}

int PhyPodGetHullMatrix(TPhyObject* object, RwMatrix* matrix)
{
    auto* pod = dynamic_cast<TPhyPod*>(object);
    return pod && matrix ? (pod->GetHullMatrix(matrix), 1) : 0;
}

float PhyPodGetPitchAngle(TPhyObject* object)
{
    auto* pod = dynamic_cast<TPhyPod*>(object);
    return pod ? pod->GetPitchAngle() : 0.0f;
}

#pragma once
// What the sound manager asks of the physical objects: how fast a pod goes and
// how fast it can go, both in km/h. The physics define these.
class TPhyObject;
struct RwMatrix;

// TPhyObject::GetSpeedKmh: the speed its last update measured.
float PhyObjectGetSpeedKmh(TPhyObject* object);
// A pod's base top speed (its VitesseMax); 0 for other objects.
float PhyPodGetBaseTopSpeed(TPhyObject* object);
// TPhyPod::GetHullMatrix: the hull's world matrix; 0 (nothing written) for
// objects that are not pods.
int PhyPodGetHullMatrix(TPhyObject* object, RwMatrix* matrix);
// TPhyPod::GetPitchAngle in degrees; 0 for objects that are not pods.
float PhyPodGetPitchAngle(TPhyObject* object);

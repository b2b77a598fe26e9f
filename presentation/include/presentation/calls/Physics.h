#pragma once
// What the sound manager asks of the physical objects: how fast a pod goes and
// how fast it can go, both in km/h. The physics define these.
class TPhyObject;

// TPhyObject::GetSpeedKmh: the speed its last update measured.
float PhyObjectGetSpeedKmh(TPhyObject* object);
// A pod's base top speed (its VitesseMax); 0 for other objects.
float PhyPodGetBaseTopSpeed(TPhyObject* object);

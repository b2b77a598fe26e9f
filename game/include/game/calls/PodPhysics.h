#pragma once
// What the pods, the missiles and the race start ask of the physical pods and
// missiles, beside the calls of Physics.h. The physics define these.
#include <cstdint>

#include "rwcore.h"

class TEntity;
class TPhyObject;
class TPhyTrack;


// TPhyObject: speed in km/h, the speed along the body's own axes, the
// speed-damping operation (keeps 1 - f of the speed), and the network pose
// control of a remote player's object (time in seconds).
float PhyObjectGetSpeedKmh(TPhyObject* object);
// The body's speed now, in km/h: a pod's speed above is the one it took at its
// last update, before the frame's physics step.
float PhyObjectGetBodySpeedKmh(TPhyObject* object);
void PhyObjectGetLocalSpeedKmh(TPhyObject* object, float out[3]);
void PhyObjectDampSpeed(TPhyObject* object, float f);
int PhyObjectIsPod(TPhyObject* object);
void PhyObjectStartNetworkControl(TPhyObject* object, float time);

// TPhyPod. Command 5 is both air brakes; intensity 250 of 255.
constexpr uint32_t kPhyPodBrakeBoth = 5;
void PhyPodCommand(TPhyObject* pod, uint32_t command, int16_t intensity, float value);
// The factor the crash brake scales the pod's sideways speed by.
float PhyPodGetBrakeFactor(TPhyObject* pod);
// The hull body's world matrix: 1, or 0 for no pod (the presentation's call).
int PhyPodGetHullMatrix(TPhyObject* pod, RwMatrix* matrix);
float PhyPodGetFloatingHeight(TPhyObject* pod);
// 0 flat road, 1 inner tube, 2 outer tube, 3 open tube, 4 inner loop, 5 inverted loop, 6 outer loop.
int32_t PhyPodGetTrackType(TPhyObject* pod);
int PhyPodIsAirborne(TPhyObject* pod);
int PhyPodIsVibrating(TPhyObject* pod);
void PhyPodStartDamageVibration(TPhyObject* pod);
// The side force of damaged handling, side 1 or 2.
void PhyPodSetModuleForce(TPhyObject* pod, int side, float force);
// Clears the module bonuses of the pod's dynamics.
void PhyPodRestoreModuleDynamic(TPhyObject* pod);
void PhyPodStartFreezing(TPhyObject* pod, float seconds);
// Where a crashed pod is put back.
void PhyPodGetRespawnMatrix(TPhyObject* pod, RwMatrix* matrix);
// TPhyTrack::ActivateLapParts: the collision parts tagged for the lap.
void PhyTrackActivateLapParts(TPhyTrack* track, int32_t lap);

// TPhyMissile. Flight state 1 while it flies; flags IsFloat, IsLock, IsMine.
constexpr uint32_t kMissileFlying = 1;
constexpr uint16_t kMissileIsFloat = 1, kMissileIsLock = 2, kMissileIsMine = 4;
void PhyMissileUpdate(TPhyObject* missile);
uint32_t PhyMissileGetState(TPhyObject* missile);
uint16_t PhyMissileGetFlags(TPhyObject* missile);
TEntity* PhyMissileGetTarget(TPhyObject* missile);
void PhyMissileSetTarget(TPhyObject* missile, TEntity* target);
void PhyMissileSetLauncher(TPhyObject* missile, TEntity* launcher);
TEntity* PhyMissileGetLauncher(TPhyObject* missile);
// "HauteurFlottaison" of the missile's parameter record.
float PhyMissileGetFloatHeight(TPhyObject* missile);
// TPhyMissile::Launch with a copy of the missile's record whose launch
// direction, launch speed (km/h), "HauteurFlottaison" and "HauteurAuDepart"
// are those given: non-zero on success.
uint32_t PhyMissileLaunch(TPhyObject* missile, const RwMatrix* pose, const RwVector3* direction, float speedKmh,
                          float height);

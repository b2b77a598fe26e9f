#pragma once
// What the script side calls of the physical objects of entities and pods
// (the physics defines these; the script tests give them a double). Each takes
// the entity and reaches its physical object; a function that needs one (or a
// pod's) and finds none gives false, 0 or -1 as it says.
#include <cstdint>

class TEntity;

// Whether the entity has a physical object.
bool PhyHas(const TEntity* entity);
// The missile's hit-atomic entries for the entity's atomic of that name: 0
// add, 1 remove, 2 set the active flag. False when the atomic is missing.
bool PhyMissileHitAtomic(TEntity* missile, TEntity* entity, const char* atomic, int op, int8_t flag);
bool PhySetImmobile(TEntity* entity, int32_t flag);
bool PhyConvertToPhantom(TEntity* entity);
// The first body joins the track's collision group "up".
bool PhyJoinTrackGroup(TEntity* entity);
// The bodies' collision-detection bits; 0 without a physical object.
int32_t PhyIsCollisionEnabled(TEntity* entity);
bool PhyEnableCollision(TEntity* entity, int32_t flag);
bool PhySetSimulationActive(TEntity* entity, int32_t flag);
// The physical object moved to the position, keeping its orientation.
bool PhyTeleport(TEntity* entity, const float position[3]);
// A pod's speed as its last update measured it, another object's main body
// speed (km/h); -1 without a physical object.
float PhyGetSpeedKmh(TEntity* entity);

// The pods' physical side: false, 0 or -1 for an entity whose physical
// object is not a pod's.
bool PhyIsPod(TEntity* pod);
float PhyGetFloatingHeight(TEntity* pod, int current);
void PhySignalCrash(TEntity* pod);
// Reads "PODS\" + path into the alternate dynamics set and selects it; the
// pod's own set again.
void PhyLoadDynamics(TEntity* pod, const char* path);
void PhyRecoverDynamics(TEntity* pod);
bool PhyHasController(TEntity* pod, const char* name);
void PhyCreateHitForceField(TEntity* pod, const char* name, float intensity, float speedConstant, uint32_t mode,
                            float x, float y, float z, float durationMs);
// 1 when 0 <= factor <= 1 and the linear speed was scaled by 1 - factor.
int PhyDampSpeed(TEntity* pod, float factor);
void PhyVibrate(TEntity* pod, float amplitude1, float frequency1, float amplitude2, float frequency2, float durationMs,
                uint8_t mode);
void PhyRepulseNearbyPods(TEntity* pod, float radius, float force, uint32_t mode);
// The top-speed and no-turn counters: raised by one, read.
enum class TPodCounter { TopSpeed, NoTurn };
void PhyRaiseCounter(TEntity* pod, TPodCounter counter);
uint32_t PhyGetCounter(TEntity* pod, TPodCounter counter);

// The dynamics boosts: which term of which quantity is set (Add, value and
// relative flag) or cleared (Restore, or the column's whole Restore).
enum class TPodBoost {
    AddModuleSpeed, AddModuleAcceleration, AddModuleGrip, AddModuleBrake, AddModuleSideBrake,
    AddBonusSpeed, AddBonusAcceleration, AddBonusGrip, AddBonusBrake, AddBonusSideBrake,
    AddTemporarySpeed, AddTemporaryAcceleration, AddTemporaryGrip,
    AddDefinitiveSpeed, AddDefinitiveAcceleration, AddDefinitiveGrip, AddDefinitiveBrake, AddDefinitiveSideBrake,
    RestoreModuleSpeed, RestoreModuleAcceleration, RestoreModuleGrip,
    RestoreBonusSpeed, RestoreBonusAcceleration, RestoreBonusGrip,
    RestoreTemporarySpeed, RestoreTemporaryAcceleration, RestoreTemporaryGrip,
    RestoreModuleDynamic, RestoreBonusDynamic,
};
void PhyBoost(TEntity* pod, TPodBoost boost, float value, uint32_t relative);

// Missiles: free while the physical missile is idle; its maximum lifetime
// (TempsDeVieMaximum, ms); its shooter; its type bits (1 float, 2 lock, 4 mine).
bool PhyMissileIsFree(TEntity* missile);
void PhyMissileSetLifetime(TEntity* missile, float lifetime);
TEntity* PhyMissileGetShooter(TEntity* missile);
void PhyMissileSetTypeBits(TEntity* missile, uint16_t bits);
// TPhyPod::SetInvertedCommands: left and right swapped while set.
void PhySetInvertedCommands(TEntity* pod, uint32_t inverted);

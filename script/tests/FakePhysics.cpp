// The physical objects of the script tests: entities there have none.
#include "script/calls/Physics.h"

// Answers every physics call as for an entity without a physical object: checks give false, 0 or
// null, and actions change nothing. No argument is read, so null entities and names make no
// difference.
bool PhyHas(const TEntity*) { return false; }
bool PhyMissileHitAtomic(TEntity*, TEntity*, const char*, int, int8_t) { return false; }
bool PhySetImmobile(TEntity*, int32_t) { return false; }
bool PhyConvertToPhantom(TEntity*) { return false; }
bool PhyJoinTrackGroup(TEntity*) { return false; }
int32_t PhyIsCollisionEnabled(TEntity*) { return 0; }
bool PhyEnableCollision(TEntity*, int32_t) { return false; }
bool PhySetSimulationActive(TEntity*, int32_t) { return false; }
bool PhyTeleport(TEntity*, const float*) { return false; }
// A pod at rest would give 0, so -1 keeps the lack of a physical object apart from standing still.
// PhyGetFloatingHeight answers in the same way.
float PhyGetSpeedKmh(TEntity*) { return -1.0f; }
bool PhyIsPod(TEntity*) { return false; }
float PhyGetFloatingHeight(TEntity*, int) { return -1.0f; }
void PhySignalCrash(TEntity*) {}
void PhyLoadDynamics(TEntity*, const char*) {}
void PhyRecoverDynamics(TEntity*) {}
bool PhyHasController(TEntity*, const char*) { return false; }
void PhyCreateHitForceField(TEntity*, const char*, float, float, uint32_t, float, float, float, float) {}
int PhyDampSpeed(TEntity*, float) { return 0; }
void PhyVibrate(TEntity*, float, float, float, float, float, uint8_t) {}
void PhyRepulseNearbyPods(TEntity*, float, float, uint32_t) {}
void PhyRaiseCounter(TEntity*, TPodCounter) {}
// PhyRaiseCounter stores nothing, so this is still 0 after any number of raises.
uint32_t PhyGetCounter(TEntity*, TPodCounter) { return 0; }
void PhyBoost(TEntity*, TPodBoost, float, uint32_t) {}
bool PhyMissileIsFree(TEntity*) { return false; }
void PhyMissileSetLifetime(TEntity*, float) {}
TEntity* PhyMissileGetShooter(TEntity*) { return nullptr; }
void PhyMissileSetTypeBits(TEntity*, uint16_t) {}
void PhySetInvertedCommands(TEntity*, uint32_t) {}

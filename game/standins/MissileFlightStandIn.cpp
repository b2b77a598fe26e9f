// The physical missile's flight before the physics have it: a missile never
// leaves its template, so it never flies, homes or launches.
#include "game/calls/Physics.h"

void PhyMissileUpdate(TPhyObject*) {}
uint32_t PhyMissileGetState(TPhyObject*) { return 0; }
uint16_t PhyMissileGetFlags(TPhyObject*) { return 0; }
TEntity* PhyMissileGetTarget(TPhyObject*) { return nullptr; }
void PhyMissileSetTarget(TPhyObject*, TEntity*) {}
void PhyMissileSetLauncher(TPhyObject*, TEntity*) {}
TEntity* PhyMissileGetLauncher(TPhyObject*) { return nullptr; }
float PhyMissileGetFloatHeight(TPhyObject*) { return 0; }
uint32_t PhyMissileLaunch(TPhyObject*, const RwMatrix*, const RwVector3*, float, float) { return 0; }

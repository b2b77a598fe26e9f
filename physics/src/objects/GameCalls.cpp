// The physics manager as the game core calls it.
#include "game/calls/Physics.h"

#include <new>

#include "physics/objects/TPhyManager.h"

TPhyManager* PhyManagerCreate() { return new (std::nothrow) TPhyManager; }

// The manager's destructor destroys the environment with its listeners.
void PhyManagerDestroy(TPhyManager* manager) { delete manager; }

float PhyManagerAdvanceTime(TPhyManager* manager, float dt) { return manager->AdvanceTime(dt); }

void PhyManagerStep(TPhyManager* manager) { manager->Step(); }

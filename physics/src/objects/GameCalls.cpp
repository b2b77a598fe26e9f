// The physics manager and the pods' update as the game's tick calls them.
#include "game/calls/Physics.h"

#include <new>

#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyManager.h"
#include "physics/pod/TPhyPod.h"

TPhyManager* PhyManagerCreate() { return new (std::nothrow) TPhyManager; }

// The manager's destructor destroys the environment with its listeners.
void PhyManagerDestroy(TPhyManager* manager) { delete manager; }

float PhyManagerAdvanceTime(TPhyManager* manager, float dt) { return manager->AdvanceTime(dt); }

void PhyManagerStep(TPhyManager* manager) { manager->Step(); }

// An entity without a physical pod (a pod whose physics could not be built)
// has nothing to update.
void PhyPodUpdate(TEntity* pod)
{
    TPhyObject* object = pod ? EntityGetPhysics(pod) : nullptr;
    if (object && object->IsPod()) static_cast<TPhyPod*>(object)->Update();
}

// The pilots and the missiles of the race let go of an entity the entity
// manager is about to delete.
#include "EntityWalk.h"
#include "game/calls/Physics.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/pilot/TIaPilot.h"

void PhysicsForgetEntity(TEntity* entity)
{
    if (!entity) return;
    ForEachEntity(TEntityList::Pods, [entity](TEntity* pod) { TIaPilot::ForgetEntity(pod, entity); });
    ForEachEntity(TEntityList::Missiles, [entity](TEntity* missile) {
        if (auto* m = dynamic_cast<TPhyMissile*>(EntityGetPhysics(missile))) m->ForgetEntity(entity);
    });
}

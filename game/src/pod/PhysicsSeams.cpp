// The pods and the missile entities as the physics reach them.
#include "game/entity/TEntityMissile.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "physics/calls/GameCore.h"

uint32_t PodIsModuleActive(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    const TPodModule* m = pod ? pod->CurrentModule() : nullptr;
    return m && m->active ? 1 : 0;
}

void PodCancelModule(TEntity* entity)
{
    if (TEntityPod* pod = AsPod(entity)) pod->CancelModule();
}

void PodSetHitSide(TEntity* entity, uint8_t side)
{
    if (TEntityPod* pod = AsPod(entity)) pod->hitSide = side;
}

TEntity* MissileGetHitEntity(const TEntity* missile) { return missile->hitEntity; }
void MissileSetHitEntity(TEntity* missile, TEntity* hit) { missile->hitEntity = hit; }

void MissileRunScriptFnc1(TEntity* entity)
{
    if (entity->type == kEntityMissile) static_cast<TEntityMissile*>(entity)->RunScriptFnc1();
}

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

int16_t PodGetLaps(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->lap : 0;
}

void PodSetRaceStopped(TEntity* entity, int stopped)
{
    if (TEntityPod* pod = AsPod(entity)) pod->raceStopped = stopped;
}

uint32_t PodGetRaceClockMs(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->raceClock.Elapsed() : 0;
}

uint32_t PodGetLastLapTimeMs(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->stat.lastLap : 0;
}

TComportement* PodGetBehaviour(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->behaviour : nullptr;
}


void MissileRunScriptFnc1(TEntity* entity)
{
    if (entity->type == kEntityMissile) static_cast<TEntityMissile*>(entity)->RunScriptFnc1();
}

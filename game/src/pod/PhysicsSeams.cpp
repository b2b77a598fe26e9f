// The pods and the missile entities as the physics and the computer pilot
// reach them.
#include "game/entity/TEntityManager.h"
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
    TEntityPod* pod = AsPod(entity);
    if (!pod) return;
    // The pilots stop a pod that finished: by its laps (placed at its last
    // lap already) or in an end trigger.
    if (stopped && pod->manager) pod->manager->Finish(pod);
    pod->raceStopped = stopped;
    // A pod stopped by its lap count has finished: its race time is its
    // finish time, not the time the race as a whole stops.
    if (stopped) pod->raceClock.Stop();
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

// What the computer pilot's tactics read of a pod.
TEntity* PodGetStoredBonus(const TEntity* entity, int slot)
{
    const TEntityPod* pod = AsPod(entity);
    return pod && slot >= 1 && slot <= kPodBonusSlots ? pod->bonusStore[slot - 1] : nullptr;
}

uint8_t PodGetRacePosition(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->rank : 1;
}

// Scores below zero (a pod on the grid before its first lap) count as none.
uint64_t PodGetRankingScore(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod && pod->raceScore > 0 ? static_cast<uint64_t>(pod->raceScore) : 0;
}

float PodGetLife(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->podLife : 0;
}

float PodGetMaxLife(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->podMaxLife : 0;
}

float PodGetEnergy(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->energy : 0;
}

float PodGetMaxEnergy(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod ? pod->maxEnergy : 0;
}

int PodHasMalus(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod && pod->malus.bonus ? 1 : 0;
}

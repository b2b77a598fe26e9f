// A pod's values as the race interface and the pod effects read them.
#include "game/calls/PodPhysics.h"
#include "game/entity/TEntityBonus.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "presentation/calls/Race.h"

// Copies a pod's state into plain view structs, one for the race interface and one for the
// effects. Both functions return false and write nothing when the entity is null or no pod, or the
// view is null. Some fields are written only under a condition, so a caller's earlier values can
// remain in them.
bool PodGetRaceView(const TEntity* entity, TPodRaceView* view)
{
    const TEntityPod* pod = AsPod(entity);
    if (!pod || !view) return false;
    view->rank = pod->rank;
    // A negative lap counts as none done; cast unclamped, -1 would wrap to 65535.
    view->lapsDone = static_cast<uint16_t>(pod->lap < 0 ? 0 : pod->lap);
    // The view points at the pod's own clocks, so it must not outlive the pod.
    view->lapClock = const_cast<TClock*>(&pod->lapClock);
    // The race time, which the interface's total time limit counts down.
    view->lifeClock = const_cast<TClock*>(&pod->raceClock);
    view->bestLap = pod->stat.bestLap;
    view->hasLapTime = pod->stat.bestLap != kNoLapTime;
    view->raceOver = pod->raceStopped;
    view->module = pod->module;
    view->wrongWay = pod->wrongWay ? 1 : 0;
    view->dead = pod->dead;
    view->life = pod->podLife;
    view->maxLife = pod->podMaxLife;
    view->energy = pod->energy;
    view->maxEnergy = pod->maxEnergy;
    // Without a current module, these four fields keep what the caller had in them.
    if (const TPodModule* m = pod->CurrentModule()) {
        view->chargingType = m->chargingType;
        // A delayed charge starts from its minimum; the others cost their energy at once.
        view->moduleNeed = m->chargingType == 2 ? m->activeConsoNrjDelayedMin : m->conso[0];
        view->charge = m->chargeCounter;
        view->chargeTime = m->chargingTimingDelayed;
    }
    // The index of the last filled slot, -1 when the store is empty: two bonuses give 1.
    view->bonusTop = pod->bonusTop;
    for (int i = 0; i < kPodBonusSlots; ++i) {
        const TEntity* bonus = pod->bonusStore[i];
        const auto* stored = bonus && bonus->type == kEntityBonus ? dynamic_cast<const TEntityBonus*>(bonus) : nullptr;
        view->bonusIcons[i] = stored ? stored->icon : nullptr;
    }
    view->target = pod->pilot.targetEntity;
    view->distance = static_cast<double>(pod->raceScore);
    view->speedKmh = pod->phys ? PhyObjectGetSpeedKmh(pod->phys) : 0;
    return true;
}

bool PodGetEffectView(const TEntity* entity, TPodEffectView* view, bool withHull)
{
    const TEntityPod* pod = AsPod(entity);
    if (!pod || !view) return false;
    view->dead = pod->dead;
    view->contactSide = pod->hitSide;
    view->leftDamage = pod->damageLevel[0];
    view->rightDamage = pod->damageLevel[1];
    view->maxLife = pod->podMaxLife;
    view->damageWord = pod->damageWord;
    view->remote = pod->remote;
    view->shadowModel = pod->shadowClump;
    // Leaving here keeps the caller's hasHull and hullZ.
    if (!withHull) return true;
    RwMatrix hull;
    // hull starts uninitialised, so it is read only after the call has filled it.
    view->hasHull = pod->phys && PhyPodGetHullMatrix(pod->phys, &hull) ? 1 : 0;
    if (view->hasHull) view->hullZ = hull.at;
    return true;
}

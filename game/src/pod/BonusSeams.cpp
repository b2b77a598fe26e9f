// The pods as the bonus script functions reach them: the pod whose bonus script
// runs, the running record's duration, the store, the malus and the counts of
// negative bonuses.
#include "game/entity/TEntityManager.h"
#include "game/pod/TEntityPod.h"
#include "script/calls/GameCore.h"

TEntity* EntityManagerGetPodUser(const TEntityManager* manager) { return manager ? manager->bonusUser : nullptr; }

void PodSetBonusDuration(TEntity* entity, uint32_t ms)
{
    TEntityPod* pod = AsPod(entity);
    if (pod && pod->currentRecord) pod->currentRecord->duration = ms;
}

void PodAddBonus(TEntity* entity, TEntity* bonus)
{
    if (TEntityPod* pod = AsPod(entity)) pod->AddBonus(bonus);
}

void PodSetMalus(TEntity* entity, TEntity* malus)
{
    if (TEntityPod* pod = AsPod(entity)) pod->SetMalus(malus);
}

int32_t PodAddBonusNeg(TEntity* entity, int kind)
{
    TEntityPod* pod = AsPod(entity);
    if (!pod || kind < 0 || kind >= kPodBonusNegKinds) return 0;
    return ++pod->bonusNegCounts[kind];
}

// What the bonus script functions ask of the pods before they exist: no pod
// user, and pods that keep no bonus, malus or negative-bonus count.
#include "script/calls/GameCore.h"

TEntity* EntityManagerGetPodUser(const TEntityManager*) { return nullptr; }
void PodSetBonusDuration(TEntity*, uint32_t) {}
void PodAddBonus(TEntity*, TEntity*) {}
void PodSetMalus(TEntity*, TEntity*) {}
int32_t PodAddBonusNeg(TEntity*, int) { return 0; }

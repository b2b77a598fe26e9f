// Script functions: bonus effects on pods, damage values, laps, ranks and race
// progress.
#include <cmath>

#include "game/calls/Presentation.h"
#include "game/calls/NetPlay.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/core/WholeNumber.h"
#include "script/calls/GameCore.h"
#include "script/calls/Pods.h"
#include "script/calls/Presentation.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/TScriptFncMissile.h"

namespace ScriptFnc {

namespace {

// Accepts null, so the result of a lookup can be passed in directly.
bool IsPod(const TEntity* entity) { return entity && EntityGetType(entity) == kEntityPod; }

// GetPodByName; a special name denoting another kind finds nothing.
TEntity* PodByName(const char* name)
{
    TEntity* pod = GetPodByName(name);
    return IsPod(pod) ? pod : nullptr;
}

// The race's plain pod lookup, where special names are ordinary names.
TEntity* RacePod(const char* name)
{
    TKeyList* pods = gTEntityManager && name ? EntityManagerGetList(gTEntityManager, TEntityList::Pods) : nullptr;
    // No pod list, a null name and an unknown name all end as null, so callers need a single
    // check.
    TKeyListNode* node = pods ? pods->Find(NameKey(0, name)) : nullptr;
    return node ? static_cast<TEntity*>(node->value) : nullptr;
}

}  // namespace

void BonusCancel(const char* pod)
{
    if (TEntity* found = PodByName(pod)) PodCancelBonuses(found);
}

void SetBlkmod(const char* pod, int flag)
{
    TEntity* found = RacePod(pod);
    // In a network game a pod driven from another station is left alone; the driven flag counts
    // only once the network is initialized.
    if (!found || (NetworkIsInitialized() && EntityIsNetworkDriven(found))) return;
    PodSetModulesBlocked(found, flag ? 1 : 0);
}

int StealBonus(const char* thief, const char* victim)
{
    TEntity* taker = RacePod(thief);
    TEntity* loser = RacePod(victim);
    // The victim must hold a bonus, otherwise nothing changes hands and the answer is 0.
    if (!taker || !loser || !PodGetFirstBonus(loser)) return 0;
    PodStealFirstBonus(taker, loser);
    // Marks the bonus display for refresh after the theft; there may be no game interface at all.
    if (gTInterfaceGame) InterfaceGameSetBonusDirty(gTInterfaceGame, 1);
    return 1;
}

int GetEntityDamage(const char* entity)
{
    TEntity* found = GetEntityByName(entity);
    // -1 marks an unknown entity; the setters below answer 0 for the same case.
    return found ? EntityGetDamage(found) : -1;
}

int GetEntityDamageMult(const char* entity)
{
    TEntity* found = GetEntityByName(entity);
    return found ? EntityGetDamageMult(found) : -1;
}

int SetEntityDamage(const char* entity, int value)
{
    TEntity* found = GetEntityByName(entity);
    if (!found) return 0;
    EntitySetDamage(found, value);
    return 1;
}

int SetEntityDamageMult(const char* entity, int value)
{
    TEntity* found = GetEntityByName(entity);
    if (!found) return 0;
    EntitySetDamageMult(found, value);
    return 1;
}

int GetPodCurrentLap(const char* pod)
{
    if (TEntity* found = PodByName(pod)) return PodGetLap(found);
    TraceError("SCRIPT ERROR in GetPodCurrentLap: Can't find the pod '%s' !", pod ? pod : "");
    return -1;
}

int GetPodClassement(const char* pod)
{
    // Gives the same rank as GetPodRank, but a missing pod is not traced, so a script can use it
    // to probe for a pod.
    TEntity* found = PodByName(pod);
    return found ? PodGetRank(found) : -1;
}

int GetPodRank(const char* pod)
{
    if (TEntity* found = PodByName(pod)) return PodGetRank(found);
    TraceError("SCRIPT ERROR in GetPodRank: Can't find the pod '%s' !", pod ? pod : "");
    return -1;
}

// The share of the whole race, all laps together, as a whole number from 0 to 100. Anything that
// is not a pod, or a race without length or laps, gives 0.
int GetPodPercentAvancement(const char* entity)
{
    TEntity* found = GetEntityByName(entity);
    if (!IsPod(found)) return 0;
    int32_t length = 0;
    uint16_t laps = 0;
    TrackGetRaceLength(&length, &laps);
    if (length == 0 || laps == 0) return 0;
    const double percent =
        static_cast<double>(PodGetRaceScore(found)) / (static_cast<double>(length) * laps) * 100.0;
    // Clamped because the score can lie outside the race's length; the cast cuts, so 99.9 shows as
    // 99.
    return percent > 100 ? 100 : percent < 0 ? 0 : static_cast<int>(percent);
}

int GetPodPercentLife(const char* entity)
{
    TEntity* found = GetEntityByName(entity);
    if (!found) return 0;
    float life = 0, maxLife = 0;
    EntityGetLife(found, &life, &maxLife);
    // A maximum of 0 leaves no share of it to give.
    return maxLife == 0 ? 0 : WholeNumber(life / maxLife * 100.0f);
}

}  // namespace ScriptFnc

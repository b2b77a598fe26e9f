// A pod's race statistics as the menus' result screens and the script
// functions read them.
#include "game/calls/Race.h"
#include "game/pod/TEntityPod.h"

// Copies a pod's race statistics into a cleared view; a null argument or an entity that is no pod
// returns false before the clearing.
bool PodGetStatsView(const TEntity* entity, TPodStatsView* view)
{
    const TEntityPod* pod = AsPod(entity);
    if (!pod || !view) return false;
    const TPodStats& s = pod->stat;
    *view = TPodStatsView{};
    view->kills = s.kills;
    view->bestLap = s.bestLap;
    view->lastLap = s.lastLap;
    // kNoLapTime marks a missing time, yet is copied above as it stands, so readers must test
    // these flags first.
    view->bestLapValid = s.bestLap != kNoLapTime;
    view->lastLapValid = s.lastLap != kNoLapTime;
    view->topSpeed = s.maxSpeed;
    view->averageSpeed = s.averageSpeed;
    // In the order attack, speed, defence; ChangeModule adds a module's time as the pod leaves it.
    for (int i = 0; i < 3; ++i) view->moduleShare[i] = static_cast<int32_t>(s.moduleTime[i]);
    view->bonusUses = s.bonusesUsed;
    // Index 0 is rank 1, as RankChanged adds to rankTime[previous - 1]. The shorter array sets the
    // limit.
    for (int i = 0; i < kPodStatRanks && i < kPodRanks; ++i) view->rankShare[i] = static_cast<int32_t>(s.rankTime[i]);
    view->audience = s.score;
    for (int i = 0; i < 6 && i < kPodBonusNegKinds; ++i) view->bonusNeg[i] = pod->bonusNegCounts[i];
    const int32_t plus[5] = {s.loopPoints, s.spinPoints, s.overtakePoints, s.killPoints, s.defencePoints};
    for (int i = 0; i < 5; ++i) view->bonusPlus[i] = plus[i];
    view->raceTime = s.raceTime;
    view->longestLife = s.longestLife;
    view->finalRank = pod->rank;
    return true;
}

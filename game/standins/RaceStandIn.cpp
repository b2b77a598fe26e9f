// The pods before they exist: an entity of the pod type is a plain entity
// that never races.
#include "game/calls/Race.h"
#include "physics/calls/GameCore.h"
#include "script/calls/GameCore.h"


int32_t EntityGetWrongWayMark(const TEntity*) { return 0; }
uint32_t EntityIsWrongWay(const TEntity*) { return 0; }

int PodGetRaceStopped(const TEntity*) { return 1; }
int PodGetRespawnState(const TEntity*) { return 0; }
int PodGetModuleBlocked(const TEntity*) { return 0; }
int PodGetModule(const TEntity*) { return 0; }
int PodGetModuleState(const TEntity*) { return 0; }
void PodUseBonus(TEntity*) {}
void PodChangeModule(TEntity*, int) {}
void PodActivateModule(TEntity*) {}
void PodPauseTimers(TEntity*) {}
void PodResumeTimers(TEntity*) {}
void PodResetStats(TEntity*) {}
bool PodGetStatsView(const TEntity*, TPodStatsView*) { return false; }

// The game mode and the pods as the tick, the track, the script side and the
// physics reach them.
#include "game/calls/Race.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "physics/calls/GameCore.h"
#include "script/calls/GameCore.h"

// Plain functions that pass outside calls on to the game mode and the pods. The mode functions use
// their pointer as given, so it must not be null. The pod functions take a plain TEntity and go
// through AsPod: when that yields no pod, the readers answer a fixed value and the actions do
// nothing.
void GameModeDestroy(TGameMode* mode) { delete mode; }
void GameModeUpdate(TGameMode* mode) { mode->Update(); }
// A mode number with no script name leaves script as it was, so a nonzero result tells that the
// mode holds a script, not that this call made one.
int GameModeCreateScript(TGameMode* mode)
{
    mode->CreateScript();
    return mode->script != nullptr;
}
int GameModeStartTrack(TGameMode* mode) { return mode->StartTrack(); }
int GameModeIsCountdownActive(const TGameMode* mode) { return mode->countdownActive; }

int32_t EntityGetWrongWayMark(const TEntity* entity)
{
    const TEntityPod* pod = AsPod(entity);
    return pod && pod->wrongWay ? 1 : 0;
}
// The signed mark is 0 or 1, so the change to unsigned keeps its value.
uint32_t EntityIsWrongWay(const TEntity* entity) { return EntityGetWrongWayMark(entity); }

// An entity of the pod type that is no pod (none is made so) races nowhere.
int PodGetRaceStopped(const TEntity* pod) { return AsPod(pod) ? AsPod(pod)->raceStopped : 1; }
int PodGetRespawnState(const TEntity* pod) { return AsPod(pod) ? AsPod(pod)->respawnState : 0; }
int PodGetModuleBlocked(const TEntity* pod) { return AsPod(pod) ? AsPod(pod)->moduleBlocked : 0; }
int PodGetModule(const TEntity* pod) { return AsPod(pod) ? AsPod(pod)->module : 0; }
int PodGetModuleState(const TEntity* pod) { return AsPod(pod) ? AsPod(pod)->moduleState : 0; }

namespace {
template <class F>
void OnPod(TEntity* entity, F f)
{
    if (TEntityPod* pod = AsPod(entity)) f(*pod);
}
}  // namespace

void PodUseBonus(TEntity* pod)
{
    OnPod(pod, [](TEntityPod& p) { p.UseBonus(); });
}
void PodChangeModule(TEntity* pod, int module)
{
    OnPod(pod, [module](TEntityPod& p) { p.ChangeModule(module); });
}
void PodActivateModule(TEntity* pod)
{
    OnPod(pod, [](TEntityPod& p) { p.ActivateModule(); });
}
void PodPauseTimers(TEntity* pod)
{
    OnPod(pod, [](TEntityPod& p) { p.PauseTimers(); });
}
void PodResumeTimers(TEntity* pod)
{
    OnPod(pod, [](TEntityPod& p) { p.ResumeTimers(); });
}
void PodResetStats(TEntity* pod)
{
    OnPod(pod, [](TEntityPod& p) { p.ResetStats(); });
}

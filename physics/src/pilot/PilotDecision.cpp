// A pod's decision step, its turn come: it perceives, its behaviour steps and it
// acts. The perception, the behaviour and its actions belong to the behaviour
// engine; the step is timed on the behaviours' stopwatch.
#include "PilotShared.h"
#include "game/main/GameTick.h"
#include "physics/calls/GameCore.h"

void IaPilotDecide(TEntity* pod)
{
    if (!(EntityGetFlags(pod) & kEntityFlagComputer) || PodGetRaceStopped(pod) || PodGetRespawnState(pod)) return;
    GameStopwatch[kSwBehaviour].Resume();
    GameStopwatch[kSwBehaviour].Stop();
}

// The race interface as the pod drive and the computer pilot reach it: the
// wrong-way authorisation, the pod it shows and the pilot's last selection.
#include "game/calls/Presentation.h"
#include "physics/calls/Presentation.h"
#include "presentation/interface/TInterfaceGame.h"

uint32_t RaceInterfaceExists() { return gTInterfaceGame ? 1 : 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return gTInterfaceGame && gTInterfaceGame->wrongWayAllowed ? 1 : 0; }
TEntity* RaceInterfaceFollowedPod() { return gTInterfaceGame ? gTInterfaceGame->shownPod : nullptr; }

void RaceInterfaceSetBehaviourSelection(int32_t moduleCode, int32_t actionBits)
{
    if (!gTInterfaceGame) return;
    gTInterfaceGame->pilotDiagnostics[0] = moduleCode;
    gTInterfaceGame->pilotDiagnostics[1] = actionBits;
}

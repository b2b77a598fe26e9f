// Until the presentation and the scripting answer the physics: no race camera
// reacts, no player controls, no race interface, and the name of an entered
// phantom goes nowhere. (Whether a network game runs is network play's, in
// NetPlayStandIn.cpp.)
#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"

void CameraOnEvent(int32_t, float) {}
void CameraSetJumpFlag(uint8_t) {}
uint32_t PlayerControlsExist() { return 0; }
int16_t PlayerControlValue(int32_t) { return 0; }
uint32_t RaceInterfaceExists() { return 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return 0; }
TEntity* RaceInterfaceFollowedPod() { return nullptr; }

// The race interface shows no behaviour selection.
void RaceInterfaceSetBehaviourSelection(int32_t, int32_t) {}

#pragma once
// What the physics ask of the presentation: the race camera, the player
// controls and the race interface. The presentation library defines these
// (TCamera, gTInput and TInterfaceGame); the physics tests bring doubles.
#include <cstdint>

// The race camera's reaction to a game event (0 to 10; others are ignored).
void CameraOnEvent(int32_t event, float value);

// 1 while the player controls exist.
uint32_t PlayerControlsExist();
// The current value (0 to 255) of one of the 54 controls.
int16_t PlayerControlValue(int32_t control);

// 1 while the race interface exists.
uint32_t RaceInterfaceExists();
// Its wrong-way authorisation: 1 lets pods drive the wrong way.
uint32_t RaceInterfaceAllowsWrongWay();

// ---- track events
// The race camera's jump flag: its up direction adapts slowly while it is set.
void CameraSetJumpFlag(uint8_t flag);

// ======== what the computer pilot asks of the presentation
class TEntity;
// The pod the race interface follows, or null.
TEntity* RaceInterfaceFollowedPod();
// Shows the behaviour's last selection of the followed pod.
void RaceInterfaceSetBehaviourSelection(int32_t moduleCode, int32_t actionBits);

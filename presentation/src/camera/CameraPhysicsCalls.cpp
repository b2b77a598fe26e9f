// The race camera as the physics reach it: the collisions, track-type changes
// and jumps of the followed pod.
#include "physics/calls/Presentation.h"
#include "presentation/calls/GameCore.h"
#include "presentation/camera/TCamera.h"

void CameraOnEvent(int32_t event, float value)
{
    if (TCamera* camera = EngineGetRaceCamera()) camera->OnEvent(event, value);
}

void CameraSetJumpFlag(uint8_t flag)
{
    if (TCamera* camera = EngineGetRaceCamera()) camera->jumpFlag = flag;
}

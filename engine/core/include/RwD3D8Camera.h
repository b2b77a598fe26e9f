#pragma once
// The driver's camera standard functions: begin update (1), end update (10)
// and clear (21).
#include "RwTypes.h"

RwBool RwD3D8CameraBeginUpdate(void *unused, void *camera, RwInt32 unusedInt);
RwBool RwD3D8CameraEndUpdate(void *unused, void *camera, RwInt32 unusedInt);
RwBool RwD3D8CameraClear(void *camera, void *colour, RwInt32 clearMode);

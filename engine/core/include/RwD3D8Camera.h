#pragma once
// The driver's camera standard functions: begin update (1), end update (10)
// and clear (21).
#include "RwTypes.h"
#include "d3d8/D3D8.h"

struct RwCamera;

RwBool RwD3D8CameraBeginUpdate(void *unused, void *camera, RwInt32 unusedInt);
RwBool RwD3D8CameraEndUpdate(void *unused, void *camera, RwInt32 unusedInt);
RwBool RwD3D8CameraClear(void *camera, void *colour, RwInt32 clearMode);
// Gives a camera its own swap chain on a window of a windowed device.
RwBool RwD3D8CameraAttachWindow(RwCamera *camera, HWND window);

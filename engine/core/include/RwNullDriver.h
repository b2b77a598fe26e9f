#pragma once
// A device that draws nothing: one sub-system, one windowed 640 x 480 x 32 mode,
// standard functions that succeed without effect. It lets the engine's whole
// lifecycle run without a display, and serves tests that need no pixels.
#include "RwEngine.h"

RwDevice *RwNullGetDevice(void);
RwBool RwNullSystem(RwInt32 request, void *out, void *inOut, RwInt32 in);
// Whether the null device is started (between its start and stop requests).
RwBool RwNullIsStarted(void);

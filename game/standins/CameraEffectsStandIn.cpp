// The scripted clump effect before it is built: the camera gets no effects.
#include "presentation/camera/TCamera.h"

TSFX* CreateCameraScriptEffect(const char*, const char*, RwFrame*, int32_t) { return nullptr; }

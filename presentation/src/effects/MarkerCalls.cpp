// The scripted effects the camera makes: its full-screen effects. The race
// interface's flag marker has a file of its own, so that a program with a
// marker of its own still links the camera.
#include "game/calls/Scripting.h"
#include "presentation/calls/Race.h"
#include "presentation/camera/TCamera.h"
#include "presentation/effects/TSFX_Script.h"

// The camera places the effect's clump in front of its lens every frame: the
// clump hangs on no frame.
TSFX* CreateCameraScriptEffect(const char* effectName, const char* script, RwFrame*, int32_t)
{
    return new TSFX_Script(effectName, gTScriptHost, script);
}

// The scripted effects other parts of the race view make: the race
// interface's flag marker and the camera's full-screen effects.
#include "game/calls/Scripting.h"
#include "presentation/calls/Race.h"
#include "presentation/camera/TCamera.h"
#include "presentation/effects/TSFX_Arrow.h"
#include "presentation/effects/TSFX_Script.h"

TSFX* CreateRatEffect() { return new TSFX_Rat; }

// The camera places the effect's clump in front of its lens every frame: the
// clump hangs on no frame.
TSFX* CreateCameraScriptEffect(const char* effectName, const char* script, RwFrame*, int32_t)
{
    return new TSFX_Script(effectName, gTScriptHost, script);
}

// The effects before the presentation has them: no effect is ever shown.
#include <new>

#include "game/calls/Presentation.h"

class TSFXManager {};

TSFXManager* SFXManagerCreate() { return new (std::nothrow) TSFXManager; }
void SFXManagerDestroy(TSFXManager* manager) { delete manager; }
void SFXManagerDeleteAll(TSFXManager*) {}
void SFXManagerUpdate(TSFXManager*) {}
void SFXManagerRender(TSFXManager*, RwCamera*) {}
void SFXSetDrawingState(TSFX*, uint8_t) {}
int SFXIsShown(const TSFX*) { return 0; }
const RwMatrix* SFXGetBillboardMatrix()
{
    static const RwMatrix identity = {{1, 0, 0}, 0x20003, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 0, 0}, 0};
    return &identity;
}
void SFXPodLightSetInterfaceAmbient(RpLight*) {}
void SFXPodLightResetCount() {}
TSFX* SFXManagerFind(TSFXManager*, const char*) { return nullptr; }
int SFXIsActive(const TSFX*) { return 0; }

// The effects that are not built yet (the scripted clump effect's drawing
// state, the pod lights): nothing to track.
#include "game/calls/Presentation.h"

void SFXSetDrawingState(TSFX*, uint8_t) {}
void SFXPodLightSetInterfaceAmbient(RpLight*) {}
void SFXPodLightResetCount() {}
TSFX* SFXManagerFind(TSFXManager*, const char*) { return nullptr; }
int SFXIsActive(const TSFX*) { return 0; }

// The computer pilot's behaviours before they exist: none is built, and no
// pod is sent anywhere.
#include "game/calls/Pilot.h"

TComportement* BehaviourCreate(const char*, const char*, const char*) { return nullptr; }
void BehaviourDestroy(TComportement*) {}
int IaPilotGoToEntity(TEntity*, TEntity*) { return 0; }

// The material-effects and particle plugins before the engine world has them:
// each registers with the engine under its id and keeps no data.
#include "game/calls/EnginePlugins.h"

namespace {

void* Keep(void* instance, RwInt32, RwInt32) { return instance; }

}  // namespace

RwBool RpMatFXPluginAttach(void) { return RwEngineRegisterPlugin(0, 0x120, Keep, Keep) >= 0; }
RwBool RpParticlesAtomicPluginAttach(void) { return RwEngineRegisterPlugin(0, 0x118, Keep, Keep) >= 0; }

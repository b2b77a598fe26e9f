// The spline, level-of-detail, morph, user-data and visibility plugins before
// the engine world has them: each registers with the engine under its id and
// keeps no data; worlds have no visibility data, so every sector shows, and no
// level-of-detail choice is made.
#include "game/calls/EnginePlugins.h"

namespace {

void* Keep(void* instance, RwInt32, RwInt32) { return instance; }

RwBool Register(RwUInt32 id) { return RwEngineRegisterPlugin(0, id, Keep, Keep) >= 0; }

}  // namespace

RwBool RpSplinePluginAttach(void) { return Register(0x102); }
RwBool RpLODAtomicPluginAttach(void) { return Register(0x112); }
RwBool RpMorphPluginAttach(void) { return Register(0x105); }
RwBool RpUserDataPluginAttach(void) { return Register(0x11F); }
RwBool RpPVSPluginAttach(void) { return Register(0x106); }

void RpLODAtomicSetCamera(RwCamera*) {}
RpWorld* RpPVSSetViewPosition(RpWorld* world, const RwVector3*) { return world; }
RwBool RpPVSWorldSectorIsVisible(const RpWorldSector*) { return TRUE; }

// The race interface before the presentation has it: it shows nothing.
#include "game/calls/Presentation.h"
#include "script/calls/Presentation.h"

// Empty bodies let the game call a race interface that has no effect. The camera query returns
// false and leaves its vector unwritten, so a caller must test the result before it reads the
// position.
void InterfaceGameDestroy(TInterfaceGame*) {}
void InterfaceGameUpdateIG(TInterfaceGame*) {}
void InterfaceGameDisplay(TInterfaceGame*) {}
void InterfaceGamePrintTextAt(TInterfaceGame*, const char*, float, float, float, RwRGBA) {}
void InterfaceGameFollowPod(TInterfaceGame*, TEntity*) {}
void InterfaceGameSetWrongWayAllowed(TInterfaceGame*, int32_t) {}
void InterfaceGameSetWrongWayDisplay(TInterfaceGame*, int32_t) {}
bool RaceCameraGetPosition(RwVector3*) { return false; }
void InterfaceGameSetMalusIcon(TInterfaceGame*, TMalusIconSlot, RwTexture*) {}

// The menu interface before the presentation has it: a clock and nothing to
// show, load or open.
#include <new>

#include "game/calls/Presentation.h"
#include "game/core/TClock.h"
#include "script/calls/Presentation.h"

// Holds a menu whose only working part is its clock, which the pause and resume calls stop and
// restart. Loading, drawing and releasing do nothing, and the queries give fixed answers whatever
// menu they are passed. Creation gives null when memory runs out; destroying accepts that null,
// but pausing and resuming need a real menu.
class TInterfaceMenu {
public:
    TClock clock;
};

TInterfaceMenu* InterfaceMenuCreate() { return new (std::nothrow) TInterfaceMenu; }
void InterfaceMenuDestroy(TInterfaceMenu* menu) { delete menu; }
void InterfaceMenuInit(TInterfaceMenu*) {}
void InterfaceMenuSetObjName(TInterfaceMenu*, const char*) {}
void InterfaceMenuLoadObj(TInterfaceMenu*) {}
void InterfaceMenuUpdatePopup(TInterfaceMenu*) {}
void InterfaceMenuPrintProgressBarOnCamera(TInterfaceMenu*, RwCamera*) {}
int InterfaceMenuHasPopup(const TInterfaceMenu*) { return 0; }
TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu*) { return nullptr; }
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu*) { return nullptr; }
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu*) { return 1; }
void InterfaceMenuPauseClock(TInterfaceMenu* menu) { menu->clock.Stop(); }
void InterfaceMenuResumeClock(TInterfaceMenu* menu) { menu->clock.Resume(); }
void InterfaceMenuReleaseDrawing(TInterfaceMenu*) {}
void InterfaceMenuReleaseSettings(TInterfaceMenu*) {}
// Reports every player as present; adding a default one stores nothing and could not change the
// answer.
int InterfaceMenuHasPlayer(const TInterfaceMenu*, uint64_t) { return 1; }
void InterfaceMenuAddDefaultPlayer(TInterfaceMenu*, uint32_t) {}

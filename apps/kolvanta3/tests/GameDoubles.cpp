/*
 * Link-time replacements for the menu, controls and network functions the game calls, so a test
 * can run the game loop without the real ones. Calls are tallied in the shared records `menu`,
 * `input` and `events`, and the answers come from those same records or are fixed constants. Only
 * the clocks live in the objects behind the opaque pointers, so the tallies outlast a destroyed
 * object and last until Reset.
 */
#include "GameDoubles.h"

#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "presentation/calls/Race.h"
#include "script/calls/Presentation.h"

namespace doubles {

Menu menu;
Input input;
uint32_t networkInitialised = 0;
std::vector<std::string> events;

void Reset()
{
    // The list has to go before the record is overwritten, or its only pointer would be lost. On
    // the first call the pointer is still null, which delete accepts.
    delete menu.playerDefs;
    menu = Menu{};
    menu.playerDefs = new TPlayerDefList;
    input = Input{};
    networkInitialised = 0;
    events.clear();
}

}  // namespace doubles

using doubles::input;
using doubles::menu;

TInterfaceMenu* InterfaceMenuCreate()
{
    ++menu.created;
    // The pointer really leads to a MenuDouble, so it may only be used through these functions or
    // doubles::Of, and must be deleted as that type.
    return reinterpret_cast<TInterfaceMenu*>(new MenuDouble);
}
void InterfaceMenuDestroy(TInterfaceMenu* m)
{
    ++menu.destroyed;
    // Sampled during the call, because the shutdown clears the global later and a test could no
    // longer tell the order.
    menu.scriptHostAtDestroy = gTScriptHost != nullptr;
    doubles::events.push_back("menu");
    delete reinterpret_cast<MenuDouble*>(m);
}
void InterfaceMenuInit(TInterfaceMenu*) { ++menu.inits; }
void InterfaceMenuSetObjName(TInterfaceMenu*, const char* name) { menu.objName = name; }
void InterfaceMenuLoadObj(TInterfaceMenu*) { ++menu.loadObjs; }
void InterfaceMenuUpdatePopup(TInterfaceMenu*) {}
void InterfaceMenuPrintProgressBarOnCamera(TInterfaceMenu*, RwCamera*) {}
int InterfaceMenuHasPopup(const TInterfaceMenu*) { return menu.popup; }
TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu*) { return nullptr; }
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu*) { return nullptr; }
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu*) { return 1; }
void InterfaceMenuPauseClock(TInterfaceMenu* m)
{
    ++menu.pauses;
    reinterpret_cast<MenuDouble*>(m)->clock.Stop();
}
void InterfaceMenuResumeClock(TInterfaceMenu* m)
{
    ++menu.resumes;
    reinterpret_cast<MenuDouble*>(m)->clock.Resume();
}
void InterfaceMenuReleaseDrawing(TInterfaceMenu*) {}
void InterfaceMenuSetRaceEnded(TInterfaceMenu*) {}
void InterfaceMenuForgetEntity(TInterfaceMenu*, TEntity*) {}
void InterfaceMenuSetRaceResult(TInterfaceMenu*, int32_t won) { menu.raceResult = won; }
void InterfaceMenuSaveRaceStats(TInterfaceMenu*) { ++menu.statsSaved; }
TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu*) { return menu.playerDefs; }
int InterfaceMenuTakeSoundRequest(TInterfaceMenu*) { return 0; }
int InterfaceMenuTakeModeChange(TInterfaceMenu*, int*, int*, int*) { return 0; }
void InterfaceMenuResetRaceFields(TInterfaceMenu*) {}
void InterfaceMenuSetState(TInterfaceMenu*, uint8_t state) { menu.state = state; }
uint8_t InterfaceMenuGetState(const TInterfaceMenu*) { return menu.state; }
// The race interface finds no interface objects in the double.
void InterfaceMenuLoadInterfaceObj(TInterfaceMenu*, const char*) {}
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu*) {}
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu*, const char*) { return nullptr; }
void InterfaceMenuReleaseSettings(TInterfaceMenu*) {}
int InterfaceMenuHasPlayer(const TInterfaceMenu*, uint64_t) { return 1; }
void InterfaceMenuAddDefaultPlayer(TInterfaceMenu*, uint32_t) {}

TInputPC* InputCreate() { return reinterpret_cast<TInputPC*>(new InputDouble); }
void InputDestroy(TInputPC* i)
{
    input.destroyed = true;
    // True only if both globals are already null here; one still set gives false.
    input.destroyedAfterHostAndPhysics = !gTScriptHost && !gTPhyManager;
    doubles::events.push_back("input");
    delete reinterpret_cast<InputDouble*>(i);
}
void InputUpdate(TInputPC*) { ++input.updates; }
void InputResetControls(TInputPC*) {}
int16_t InputGetControl(const TInputPC*, int control)
{
    // Indices outside the 64 entries read as 0: 63 is the last one looked up, while 64 and -1 give
    // 0.
    return control >= 0 && control < 64 ? input.controls[control] : 0;
}
void InputPauseClock(TInputPC* i)
{
    ++input.pauses;
    reinterpret_cast<InputDouble*>(i)->clock.Stop();
}
void InputResumeClock(TInputPC* i) { reinterpret_cast<InputDouble*>(i)->clock.Resume(); }

// Tests set this to 1 to get network-race behaviour, such as a frame time averaged over 16 ticks
// instead of 2.
uint32_t NetworkIsInitialized() { return doubles::networkInitialised; }
void NetworkShutdown() {}
void NetworkGameInit() {}
uint64_t NetworkSocketBytesSent() { return 0; }
void NetworkProcessEvents() {}
int NetworkGetSkipPresent() { return 0; }
void NetworkClearSkipPresent() {}

// The menu interface as the game core reaches it.
#include <new>

#include "Rt2d.h"
#include "game/calls/Presentation.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "script/calls/Presentation.h"

// Gives the game core free functions over one TInterfaceMenu, from creation to deletion. Creation
// yields null when memory runs out, and the calls after it use the menu pointer without a check.
// The page and popup managers are handed out as the menu's own pointers, and a null popup manager
// means that no popup is open.
TInterfaceMenu* InterfaceMenuCreate() { return new (std::nothrow) TInterfaceMenu; }
void InterfaceMenuDestroy(TInterfaceMenu* menu) { delete menu; }
void InterfaceMenuInit(TInterfaceMenu* menu) { menu->InitInterfaceMenu(); }
void InterfaceMenuSetObjName(TInterfaceMenu* menu, const char* pageName) { menu->SetObjName(pageName); }
void InterfaceMenuLoadObj(TInterfaceMenu* menu) { menu->LoadObj(); }
void InterfaceMenuForgetEntity(TInterfaceMenu* menu, TEntity* entity) { menu->ForgetEntity(entity); }
void InterfaceMenuUpdatePopup(TInterfaceMenu* menu) { menu->UpdatePopup(); }
void InterfaceMenuPrintProgressBarOnCamera(TInterfaceMenu* menu, RwCamera* camera)
{
    menu->PrintProgressBarOnCamera(camera);
}
int InterfaceMenuHasPopup(const TInterfaceMenu* menu) { return menu->popup != nullptr; }
TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu* menu) { return menu->page; }
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu* menu) { return menu->popup; }
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu* menu) { return menu->popupUpdate; }
void InterfaceMenuPauseClock(TInterfaceMenu* menu) { menu->popupClock.Stop(); }
void InterfaceMenuResumeClock(TInterfaceMenu* menu) { menu->popupClock.Resume(); }

void InterfaceMenuReleaseDrawing(TInterfaceMenu* menu)
{
    // Both pointers are set to null after the release, so a second call does not destroy them
    // twice and the progress bar drawing refuses to run instead of using freed objects.
    if (menu->brush) Rt2dBrushDestroy(menu->brush);
    if (menu->path) Rt2dPathDestroy(menu->path);
    menu->brush = nullptr;
    menu->path = nullptr;
    menu->ReleaseAmbientLight();
}

void InterfaceMenuReleaseSettings(TInterfaceMenu* menu)
{
    menu->ReleaseInfoReaders();
    menu->playerDefs.Clear();
}

int InterfaceMenuHasPlayer(const TInterfaceMenu* menu, uint64_t key) { return menu->playerDefs.Find(key) != nullptr; }
void InterfaceMenuAddDefaultPlayer(TInterfaceMenu* menu, uint32_t controlFlags)
{
    // Only the low eight bits of the flags survive the cast: 0x1FF becomes 0xFF.
    menu->AddDefaultPlayer(static_cast<uint8_t>(controlFlags));
}

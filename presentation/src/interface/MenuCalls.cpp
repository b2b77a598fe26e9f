// The menu interface as the game core, the race interface and the script
// functions reach it.
#include <new>

#include "Rt2d.h"
#include "game/calls/Presentation.h"
#include "game/core/TIniFile.h"
#include "game/entity/TEntityManager.h"
#include "presentation/calls/Race.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "presentation/interface/TText.h"

TInterfaceMenu* InterfaceMenuCreate() { return new (std::nothrow) TInterfaceMenu; }
void InterfaceMenuDestroy(TInterfaceMenu* menu) { delete menu; }
void InterfaceMenuInit(TInterfaceMenu* menu) { menu->InitInterfaceMenu(); }
void InterfaceMenuSetObjName(TInterfaceMenu* menu, const char* pageName) { menu->SetObjName(pageName); }
void InterfaceMenuLoadObj(TInterfaceMenu* menu) { menu->LoadObj(); }
void InterfaceMenuUnloadObj(TInterfaceMenu* menu) { menu->UnloadObj(); }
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
    if (menu->brush) Rt2dBrushDestroy(menu->brush);
    if (menu->path) Rt2dPathDestroy(menu->path);
    menu->brush = nullptr;
    menu->path = nullptr;
}

void InterfaceMenuReleaseSettings(TInterfaceMenu* menu)
{
    menu->ReleaseInfoReaders();
    menu->playerDefs.Clear();
}

int InterfaceMenuHasPlayer(const TInterfaceMenu* menu, uint64_t key) { return menu->playerDefs.Find(key) != nullptr; }
void InterfaceMenuAddDefaultPlayer(TInterfaceMenu* menu, uint32_t controlFlags)
{
    menu->AddDefaultPlayer(static_cast<uint8_t>(controlFlags));
}
void InterfaceMenuSetRaceEnded(TInterfaceMenu* menu) { menu->state = 1; }
void InterfaceMenuSetState(TInterfaceMenu* menu, uint8_t state) { menu->state = state; }
TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu* menu) { return &menu->playerDefs; }

void InterfaceMenuLoadInterfaceObj(TInterfaceMenu* menu, const char* name) { menu->LoadInterfaceObj(name); }
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu* menu) { menu->UnloadInterfaceObj(); }
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu* menu, const char* name)
{
    return menu->page ? menu->page->GetEntity(name) : nullptr;
}

TGarageCatalogue* InterfaceMenuGetGarage(TInterfaceMenu* menu) { return &menu->garage; }
TInfoSlots* InterfaceMenuGetInfoSlots(TInterfaceMenu* menu) { return &menu->info; }
const char* InterfaceMenuGetCurrentName(const TInterfaceMenu* menu) { return menu->currentName; }
const char* InterfaceMenuGetPreviousName(const TInterfaceMenu* menu) { return menu->previousName; }
uint8_t InterfaceMenuGetState(const TInterfaceMenu* menu) { return menu->state; }
int InterfaceMenuAddProgressBar(TInterfaceMenu* menu, TEntity* entity, float value, float x, float y, float width,
                                float height, RwRGBA colour1, RwRGBA colour2, RwRGBA colour3)
{
    return menu->AddProgressBar(entity, value, x, y, width, height, colour1, colour2, colour3);
}

const char* InterfaceMenuGetPodAtRank(const TInterfaceMenu* menu, int rank)
{
    for (int i = 0; i < menu->rankCount; ++i)
        if (menu->rankTable[i].finalRank == rank) return menu->rankTable[i].podName;
    return nullptr;
}
const char* InterfaceMenuGetPodStat(TInterfaceMenu* menu, const char* pod, int statistic)
{
    return menu->GetPodStat(pod, statistic);
}
int InterfaceMenuGetStatPodAudimat(const TInterfaceMenu* menu, const char* pod) { return menu->GetStatPodAudimat(pod); }
int InterfaceMenuGetStatRankTime(const TInterfaceMenu* menu, const char* pod, int position)
{
    return menu->GetStatRankTime(pod, position);
}
int InterfaceMenuGetBonusNegNum(const TInterfaceMenu* menu, const char* pod, int type)
{
    return menu->GetBonusNegNum(pod, type);
}
int InterfaceMenuGetBonusPlusNum(const TInterfaceMenu* menu, const char* pod, int type)
{
    return menu->GetBonusPlusNum(pod, type);
}

void InterfaceMenuStartPopup(TInterfaceMenu* menu, const char* name, int value) { menu->StartPopup(name, value); }
TPopupState* InterfaceMenuGetPopupState(TInterfaceMenu* menu) { return &menu->popupState; }
int InterfaceMenuGetWonLastRace(const TInterfaceMenu* menu) { return menu->wonLastRace; }
void InterfaceMenuSetPopupStarter(TInterfaceMenu* menu, TEntity* starter) { menu->popupStarter = starter; }
TEntity** InterfaceMenuSelection(TInterfaceMenu* menu, int popupSide)
{
    return popupSide ? &menu->popupSelection : &menu->pageSelection;
}

// The menu interface as the interface and game-flow script functions reach it.
#include "presentation/interface/TInterfaceMenu.h"
#include "script/calls/Presentation.h"

// Passes script calls on to the menu: pages, garage, progress bars, popups and the statistics of
// the last race. Several functions return the address of a member inside the menu, so scripts work
// on the menu's own data and the pointer is good only while the menu exists.
void InterfaceMenuUnloadObj(TInterfaceMenu* menu) { menu->UnloadObj(); }
TGarageCatalogue* InterfaceMenuGetGarage(TInterfaceMenu* menu) { return &menu->garage; }
TInfoSlots* InterfaceMenuGetInfoSlots(TInterfaceMenu* menu) { return &menu->info; }
const char* InterfaceMenuGetCurrentName(const TInterfaceMenu* menu) { return menu->currentName; }
const char* InterfaceMenuGetPreviousName(const TInterfaceMenu* menu) { return menu->previousName; }
int InterfaceMenuAddProgressBar(TInterfaceMenu* menu, TEntity* entity, float value, float x, float y, float width,
                                float height, RwRGBA colour1, RwRGBA colour2, RwRGBA colour3)
{
    return menu->AddProgressBar(entity, value, x, y, width, height, colour1, colour2, colour3);
}

// Searches the filled rows of the rank table and returns the first pod with that final rank. Null
// means no row has it, as after InterfaceMenuResetRaceFields has set the count to 0.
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
// Returns the address of the selection so that the caller can replace it as well as read it. Any
// non-zero popupSide picks the popup's selection. The entity behind it can become null when the
// menu is told to forget it.
TEntity** InterfaceMenuSelection(TInterfaceMenu* menu, int popupSide)
{
    return popupSide ? &menu->popupSelection : &menu->pageSelection;
}

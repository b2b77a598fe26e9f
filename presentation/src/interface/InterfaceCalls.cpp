// The race interface as the game core, the pods and the scripts reach it.
#include <new>

#include "game/calls/Presentation.h"
#include "presentation/interface/TInterfaceGame.h"
#include "script/calls/Presentation.h"

TInterfaceGame* InterfaceGameCreate() { return new (std::nothrow) TInterfaceGame; }
int InterfaceGameCreateRatSFX(TInterfaceGame* game) { return game->CreateRatSFX(); }
void InterfaceGameDestroy(TInterfaceGame* game) { delete game; }
void InterfaceGameUpdateIG(TInterfaceGame* game) { game->UpdateIG(); }
void InterfaceGameDisplay(TInterfaceGame* game) { game->Display(); }
void InterfaceGamePrintTextAt(TInterfaceGame* game, const char* text, float height, float x, float y,
                              RwRGBA colour)
{
    game->PrintTextAt(text, height, colour, x, y);
}
void InterfaceGameFollowPod(TInterfaceGame* game, TEntity* pod) { game->shownPod = pod; }
void InterfaceGameSetMalusIcon(TInterfaceGame* game, TMalusIconSlot slot, RwTexture* icon)
{
    if (slot >= 0 && slot < 6) game->malusTextures[slot] = icon;
}
void InterfaceGameSetWrongWayAllowed(TInterfaceGame* game, int32_t flag) { game->wrongWayAllowed = flag; }
void InterfaceGameSetWrongWayDisplay(TInterfaceGame* game, int32_t flag) { game->wrongWayDisplayOn = flag; }

TEntity* InterfaceGameGetShownPod(const TInterfaceGame* game) { return game->shownPod; }
void InterfaceGameShowBonusNeg(TInterfaceGame* game, int kind, uint8_t count)
{
    if (kind >= 0 && kind < 6) game->ShowBonusNeg(game->malusTextures[kind], count);
}

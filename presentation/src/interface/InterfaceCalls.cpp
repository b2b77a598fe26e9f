// The race interface as the game core, the pods and the scripts reach it.
#include <new>

#include "game/calls/Presentation.h"
#include "presentation/interface/TInterfaceGame.h"
#include "script/calls/Presentation.h"

// Wraps a TInterfaceGame in free functions that take the object as first argument and forward to
// its methods or touch its fields directly. An object begins in InterfaceGameCreate, which yields
// null when memory runs out, and ends in InterfaceGameDestroy. Two calls share the malus texture
// table: InterfaceGameSetMalusIcon fills it and InterfaceGameShowBonusNeg later reads it by the
// same index.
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
// While the interface is on, UpdateIG logs an error and draws nothing as long as this pod is null.
void InterfaceGameFollowPod(TInterfaceGame* game, TEntity* pod) { game->shownPod = pod; }
void InterfaceGameForgetEntity(TInterfaceGame* game, TEntity* entity) { game->ForgetEntity(entity); }
void InterfaceGameSetMalusIcon(TInterfaceGame* game, TMalusIconSlot slot, RwTexture* icon)
{
    // Slots 0 to 5 are accepted; any other value is ignored, so slot 6 changes nothing.
    if (slot >= 0 && slot < 6) game->malusTextures[slot] = icon;
}
void InterfaceGameSetWrongWayAllowed(TInterfaceGame* game, int32_t flag) { game->wrongWayAllowed = flag; }
void InterfaceGameSetWrongWayDisplay(TInterfaceGame* game, int32_t flag) { game->wrongWayDisplayOn = flag; }

TEntity* InterfaceGameGetShownPod(const TInterfaceGame* game) { return game->shownPod; }
void InterfaceGameShowBonusNeg(TInterfaceGame* game, int kind, uint8_t count)
{
    // The method refuses a null texture, so a kind whose icon is null shows nothing.
    if (kind >= 0 && kind < 6) game->ShowBonusNeg(game->malusTextures[kind], count);
}

// What the race start and the pods ask of it: the countdown texts in the
// start-countdown colour, the bonus icons, the time limits of the end score.
RwRGBA InterfaceGameGetTextColour(const TInterfaceGame* game) { return game->colours[9]; }
void InterfaceGameSetFadeText(TInterfaceGame* game, int32_t text, float height, RwRGBA colour, int32_t fadeIn,
                              int32_t hold, int32_t fadeOut, float x, float y, int32_t flags)
{
    // The casts turn a negative duration into a very long one: -1 becomes 4294967295.
    game->SetFadeText(text, height, colour, static_cast<uint32_t>(fadeIn), static_cast<uint32_t>(hold),
                      static_cast<uint32_t>(fadeOut), x, y, flags);
}
void InterfaceGameSetBonusDirty(TInterfaceGame* game, int32_t flag) { game->SetBonusDirty(flag); }
int32_t InterfaceGameGetTotalLimitTime(const TInterfaceGame* game) { return static_cast<int32_t>(game->totalLimit); }
int32_t InterfaceGameGetCalibrateTime(const TInterfaceGame* game) { return static_cast<int32_t>(game->calibrateTime); }

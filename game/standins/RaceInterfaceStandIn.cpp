// The race interface before the presentation has it: it follows a pod, counts
// its time limits and shows nothing; its effects always build.
#include <new>

#include "game/calls/Presentation.h"
#include "script/calls/Presentation.h"

class TInterfaceGame {
public:
    TEntity* pod = nullptr;
};

TInterfaceGame* InterfaceGameCreate() { return new (std::nothrow) TInterfaceGame; }
void InterfaceGameDestroy(TInterfaceGame* game) { delete game; }
int InterfaceGameCreateRatSFX(TInterfaceGame*) { return 1; }
void InterfaceGameUpdateIG(TInterfaceGame*) {}
void InterfaceGameDisplay(TInterfaceGame*) {}
void InterfaceGamePrintTextAt(TInterfaceGame*, const char*, float, float, float, RwRGBA) {}
void InterfaceGameFollowPod(TInterfaceGame* game, TEntity* pod)
{
    if (game) game->pod = pod;
}
TEntity* InterfaceGameGetFollowedPod(const TInterfaceGame* game) { return game ? game->pod : nullptr; }
RwRGBA InterfaceGameGetTextColour(const TInterfaceGame*) { return {255, 255, 255, 255}; }
void InterfaceGameSetFadeText(TInterfaceGame*, int32_t, float, RwRGBA, int32_t, int32_t, int32_t, float, float,
                              int32_t)
{
}
void InterfaceGameSetBonusDirty(TInterfaceGame*, int32_t) {}
void InterfaceGameShowBonusNeg(TInterfaceGame*, TBonusPointSlot, uint8_t) {}
int32_t InterfaceGameGetTotalLimitTime(const TInterfaceGame*) { return 0; }
int32_t InterfaceGameGetCalibrateTime(const TInterfaceGame*) { return 0; }
void InterfaceGameSetWrongWayAllowed(TInterfaceGame*, int32_t) {}
void InterfaceGameSetWrongWayDisplay(TInterfaceGame*, int32_t) {}
bool RaceCameraGetPosition(RwVector3*) { return false; }
void InterfaceGameSetMalusIcon(TInterfaceGame*, TMalusIconSlot, RwTexture*) {}

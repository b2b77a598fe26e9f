// The race interface's settings as the game-flow script functions change them.
#include "presentation/calls/Race.h"
#include "presentation/interface/TInterfaceGame.h"
#include "script/calls/Presentation.h"

// Lets scripts change the race interface's texts, limits, colours and switches, and read back who
// holds the flag. InterfaceGameFadeText funnels five text operations through one request
// structure, of which each operation reads only the fields it needs: the two start calls pass no
// stay or fade-out time, and stop uses just the index and the fade-out. The other functions
// forward to a method or store a value that the interface reads later.
int InterfaceGameFadeText(TInterfaceGame* game, TFadeTextCall call, const TFadeTextRequest& r)
{
    switch (call) {
    case kFadeTextSet: return game->SetFadeText(r.index, r.height, r.colour, r.fadeIn, r.stay, r.fadeOut, r.x, r.y, 0);
    case kFadeTextStart: return game->StartFadeText(r.index, r.height, r.colour, r.fadeIn, r.x, r.y);
    case kFadeTextSetBox:
        return game->SetFadeTextBox(r.index, r.height, r.colour, r.fadeIn, r.stay, r.fadeOut, r.x, r.y, r.width,
                                    r.boxHeight, 0);
    case kFadeTextStartBox:
        return game->StartFadeTextBox(r.index, r.height, r.colour, r.fadeIn, r.x, r.y, r.width, r.boxHeight);
    case kFadeTextStop: return game->StopFadeText(r.index, r.fadeOut);
    }
    return 0;
}

bool InterfaceGameSetColour(TInterfaceGame* game, int index, RwRGBA colour)
{
    // An index outside 0 to kInterfaceColours - 1 is refused and leaves the colours as they were.
    if (index < 0 || index >= kInterfaceColours) return false;
    game->colours[index] = colour;
    return true;
}

int InterfaceGameSetFont(TInterfaceGame* game, const char* fontName) { return game->SetFont(fontName); }
int InterfaceGameSetLimitTime(TInterfaceGame* game, uint32_t hours, uint32_t minutes, uint32_t seconds)
{
    return game->SetLimitTime(hours, minutes, seconds);
}
int InterfaceGameSetFinishTime(TInterfaceGame* game, uint32_t seconds) { return game->SetFinishTime(seconds); }
void InterfaceGameSetTotalLimitTime(TInterfaceGame* game, uint32_t ms, int32_t on)
{
    game->totalLimit = ms;
    game->totalLimitOn = on;
}
void InterfaceGameSetCalibrateTime(TInterfaceGame* game, uint32_t ms) { game->calibrateTime = ms; }

void InterfaceGameSetSwitch(TInterfaceGame* game, TInterfaceSwitch which, int32_t on)
{
    // The order here must follow the values of TInterfaceSwitch, because which indexes the array
    // directly; it has to lie between 0 and 5.
    int32_t* switches[] = {&game->lapOn,         &game->rankOn,       &game->podNamesOn,
                           &game->progressBarOn, &game->targetIconOn, &game->percentOn};
    *switches[which] = on;
}

void InterfaceGameSetPercent(TInterfaceGame* game, int8_t value) { game->percentValue = value; }
int InterfaceGameStartRespawnChrono(TInterfaceGame* game, TEntity* pod) { return game->StartRespawnChrono(pod); }

int InterfaceGameGetFlag(const TInterfaceGame* game, TEntity** holder)
{
    *holder = nullptr;
    if (!game->flagMode) return 0;
    // Holder number 0 belongs to the Rat object and not to a pod, so the call then returns 1 with
    // a null holder. Returning 0 means there is no flag mode.
    if (game->flagHolderNumber != 0) *holder = game->flagHolder;
    return 1;
}

// Returns false, and stops nothing, when the pod has no race view or its view has no lap clock.
bool PodStopLapClock(TEntity* pod)
{
    TPodRaceView view;
    if (!PodGetRaceView(pod, &view) || !view.lapClock) return false;
    view.lapClock->Stop();
    return true;
}

// The race interface blinded and given its sight back by the blind malus.
#include "presentation/calls/Race.h"
#include "presentation/interface/TInterfaceGame.h"
#include "script/calls/Presentation.h"

namespace {
// Power gauge, life gauge, progress bar, target icon, pod names, module label.
int32_t gBlindSavedSwitches[6] = {};
}  // namespace

void InterfaceGameSetBlind(TInterfaceGame* game, int32_t flag)
{
    int32_t* switches[6] = {&game->powerGaugeOn, &game->lifeGaugeOn,  &game->progressBarOn,
                            &game->targetIconOn, &game->podNamesOn,   &game->moduleLabelOn};
    if (!flag) {
        for (int i = 0; i < 6; ++i) *switches[i] = gBlindSavedSwitches[i];
        game->SetBonusDirty(1);
        return;
    }
    for (TEntity* icon : game->bonusIcons)
        if (icon) EntitySetVisible(icon, 0);
    for (int i = 0; i < 6; ++i) gBlindSavedSwitches[i] = *switches[i];
    for (int i = 0; i < 5; ++i) *switches[i] = 0;
}

// The garage's track list as the network-game script functions name a race.
#include "presentation/interface/TInterfaceMenu.h"
#include "script/calls/NetGame.h"
#include "script/calls/Presentation.h"

const char* GarageTrackNameAt(int32_t index)
{
    if (!gTInterfaceMenu) return nullptr;
    const TGarageCatalogue& garage = gTInterfaceMenu->garage;
    return index >= 0 && index < garage.trackCount ? garage.tracks[index].name : nullptr;
}

// A player's pod design, as the pod-creation script reads it.
// (Each group of calls has a file of its own: test programs that bring doubles
// of a group link without this one.)
#include "game/calls/NetPlay.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

int NetworkGetPlayerDesign(int32_t player, TNetPodDesign* design)
{
    if (!design || !TNetworkManager::isInitialized() || player < 1 ||
        !TNetworkManager::getPlayerDesign(static_cast<uint32_t>(player)))
        return 0;
    *design = TNetPodDesign{};
    netplay::CopyText(design->model, sizeof design->model, TNetworkManager::designNames[0]);
    netplay::CopyText(design->script, sizeof design->script, TNetworkManager::designNames[1]);
    for (int i = 0; i < 3; ++i)
        netplay::CopyText(design->modules[i], sizeof design->modules[i], TNetworkManager::designNames[2 + i]);
    design->startPosition = TNetworkManager::designStartPosition;
    return 1;
}

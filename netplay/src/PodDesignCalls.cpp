// The local pod design, sent when the local pod is created.
// (Each group of calls has a file of its own: test programs that bring doubles
// of a group link without this one.)
#include "game/calls/NetPlay.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using netplay::TNetworkManager;

namespace {

netplay::TNetGameController* Controller() { return TNetworkManager::controller; }

}  // namespace

void NetworkSendPodDesign(const char* model, const char* script, const char* attack, const char* defence,
                          const char* speed)
{
    TNetworkManager::sendPodDesign(model, script, attack, defence, speed);
    if (Controller()) Controller()->notifyUpdate();
}

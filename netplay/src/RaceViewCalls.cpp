// The network game as the race interface reads it.
// (Each group of calls has a file of its own: test programs that bring doubles
// of a group link without this one.)
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"
#include "presentation/calls/Race.h"

using netplay::TNetworkManager;

namespace {

bool IsPlayer(int32_t player) { return player >= 1 && player <= netplay::kMaxPlayers; }

}  // namespace

void NetGetRaceView(TNetRaceView* view)
{
    *view = TNetRaceView{};
    view->initialized = static_cast<int32_t>(TNetworkManager::isInitialized());
    if (!view->initialized) return;
    view->gameType = static_cast<int32_t>(TNetworkManager::gameType);
    view->flagHolder = static_cast<int32_t>(TNetworkManager::race.flagHolder.load());
    view->localPlayer = static_cast<int32_t>(TNetworkManager::localPlayerNumber.load());
    view->raceGameState = TNetworkManager::race.raceGameState;
}

const char* NetGetPlayerName(int32_t number)
{
    if (!TNetworkManager::isInitialized() || !IsPlayer(number)) return nullptr;
    // A copy: the table's names change on the kit's thread when a race starts.
    static char names[netplay::kMaxPlayers][netplay::kPlayerNameSize];
    char* name = names[number - 1];
    {
        std::lock_guard lock(netplay::NetLock());
        netplay::CopyText(name, netplay::kPlayerNameSize, netplay::gStationTable.players[number - 1].name);
    }
    return name[0] ? name : nullptr;
}

int32_t NetGetPlayerTeam(int32_t number)
{
    if (!TNetworkManager::isInitialized() || !IsPlayer(number)) return 0;
    std::lock_guard lock(netplay::NetLock());
    return netplay::gStationTable.players[number - 1].team;
}

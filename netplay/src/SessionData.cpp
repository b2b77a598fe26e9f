// The session data the controller keeps, shared with the kit's threads.
#include "netplay/NetGameObjects.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {

std::recursive_mutex& NetLock()
{
    static std::recursive_mutex lock;
    return lock;
}

TNetStationTable gStationTable = {};
TNetPlayerList gPlayerList;
TNetGameList gGameList = {};
TNetGameInfo* gCurrentGameRecord = nullptr;
uint8_t* gJoinData = nullptr;

}  // namespace netplay

// The session data the controller keeps, shared with the kit's threads.
#include "netplay/NetGameObjects.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {

std::recursive_mutex& NetLock()
{
    // Never destroyed: the kit's threads take it until they end.
    static std::recursive_mutex& lock = *new std::recursive_mutex;
    return lock;
}

TNetStationTable gStationTable = {};
TNetPlayerList gPlayerList;
TNetGameList gGameList = {};
TNetGameInfo* gCurrentGameRecord = nullptr;
uint8_t* gJoinData = nullptr;

}  // namespace netplay

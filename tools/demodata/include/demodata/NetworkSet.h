#pragma once
// The demo set's network game: network.ini, the network game mode's script
// (SCRIPTS\Network.lua), DEMO1's network solo object list
// (CIRCUITS\DEMO1\DEMO1mgrAS.MGR: eight start places, one per player, and the
// checkpoints) and its track script (CIRCUITS\DEMO1\DEMO1luaS.lua: three laps,
// then the stop and the results).
//
// The unattended variant (--autoplay-net host|join N) replaces the start-up
// mode's script with a lobby: the host creates a local-network game and starts
// the race once N stations are ready to load it; a joiner finds the game,
// joins it and starts when the host does. After the results each station
// prints them on its standard output and quits:
//   NETRACE result rank=<r> name=<player> time=<h:mm:ss.hh>
#include <string>
#include <vector>

#include "demodata/DataSet.h"
#include "demodata/Settings.h"
#include "game/entity/TObjectList.h"

namespace demo {

constexpr int kNetworkStartPlaces = 8;
constexpr int kNetworkLaps = 3;

// The network solo object list: the Arcade list's checkpoints and a start
// place for each of eight players, in pairs behind the line.
std::vector<TMgrRecord> NetworkTrackObjects();

std::string NetworkIniText();
std::string NetworkModeScript();
std::string NetworkTrackScript(bool quitAfterResults);
// The start-up mode's script of the unattended variant: a lobby that hosts or
// joins and starts the network race.
std::string NetworkLobbyScript(NetRole role, int stations, const std::string& player);

void AddNetworkSet(DataSet& data, const Options& options);

}  // namespace demo

#pragma once
// The demo set's network game: network.ini and DEMO1's network solo object
// list (CIRCUITS\DEMO1\DEMO1mgrAS.MGR: eight start places, one per player, and
// the checkpoints). The network game mode's script (SCRIPTS\Network.lua) and
// DEMO1's network solo track script (CIRCUITS\DEMO1\DEMO1luaS.lua) are
// committed scripts.
//
// The unattended variant (--autoplay-net host|join N) replaces the start-up
// mode's script with a lobby: the host creates a local-network game and starts
// the race once N stations are ready to load it; a joiner finds the game,
// joins it and starts when the host does. After the results each station
// prints them on its standard output and quits (the track script gains the
// report):
//   NETRACE result rank=<r> time=<h:mm:ss.hh> name=<player, to the line's end>
#include <string>
#include <vector>

#include "demodata/DataSet.h"
#include "demodata/Settings.h"
#include "game/entity/TObjectList.h"

namespace demo {

constexpr int kNetworkStartPlaces = 8;

// The network solo object list: the Arcade list's checkpoints and a start
// place for each of eight players, in pairs behind the line.
std::vector<TMgrRecord> NetworkTrackObjects();

std::string NetworkIniText();
// The unattended variant of the network track script: the report of the
// results and the quit added to the committed text.
std::string UnattendedTrackScript(const std::string& trackScript);
// The start-up mode's script of the unattended variant: a lobby that hosts or
// joins and starts the network race.
std::string NetworkLobbyScript(NetRole role, int stations, const std::string& player,
                               const std::string& password = "");

void AddNetworkSet(DataSet& data, const Options& options);

}  // namespace demo

#pragma once
// The network manager of the script tests: a game list, the session's players,
// the rankings and what the functions sent, all set and read by the tests.
#include <array>
#include <string>
#include <vector>

#include "game/calls/NetPlay.h"
#include "script/calls/NetGame.h"
#include "script/functions/NetGameRecord.h"

namespace fakenet {

extern bool initialised;  // the listing and the records need it
extern bool controller;
extern int32_t controllerState;
extern uint32_t updateNeeded;
extern uint32_t mustLeave;
// The game list as the network manager keeps it: raw records.
extern std::vector<std::array<uint8_t, kNetGameRecordBytes>> records;
void SetGames(const std::vector<TNetGameInfo>& games);
extern std::vector<std::string> calls;  // "enumerate 1 5", "join 2 Bob pw", ...
// How long a look for games takes (on the network, half a second).
extern uint32_t enumerateMs;
extern std::array<uint8_t, kNetGameRecordBytes> created;
extern std::string createdPassword;
extern std::vector<TNetPlayerEntry> players;
extern std::vector<TNetResultEntry> raceRanking, totalRanking;
extern std::string localName;
extern int32_t localTeam, localPlayer, gameKind, currentRace;
extern int32_t raceTracks[5];
extern int32_t stationTeams[8];
extern bool flag;
extern std::vector<TNetGameEvent> events;
extern std::vector<std::string> broadcasts;  // each message's bytes
extern std::vector<std::pair<std::string, int>> chatLines;

void Reset();

}  // namespace fakenet

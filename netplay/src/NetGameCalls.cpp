// What the script functions of the network menus call of network play.
// (Each group of calls has a file of its own: test programs that bring doubles
// of a group link without this one.)
#include <cstring>

#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"
#include "script/calls/NetGame.h"

using netplay::TNetworkManager;

namespace {

// Null while network play has no controller, so each caller below tests it and has an answer of
// its own for that case.
netplay::TNetGameController* Controller() { return TNetworkManager::controller; }

// Players count from 1 here and array entries from 0: player 1 is entry 0, and 0 names nobody.
bool IsPlayer(int32_t player) { return player >= 1 && player <= netplay::kMaxPlayers; }

}  // namespace

void NetworkInit() { TNetworkManager::init(); }
void NetworkTerminate() { TNetworkManager::terminate(); }
void NetworkTerminateGame() { netplay::terminateGame(); }
void NetworkLeaveGame() { netplay::leaveGame(); }

void NetworkSetLocalPlayerName(const char* name)
{
    std::lock_guard lock(netplay::NetLock());
    netplay::CopyText(TNetworkManager::localPlayerName, sizeof TNetworkManager::localPlayerName, name);
}
const char* NetworkGetLocalPlayerName() { return TNetworkManager::localPlayerName; }
int32_t NetworkGetLocalTeam() { return static_cast<int32_t>(TNetworkManager::localTeam); }
void NetworkSetLocalTeam(int32_t team) { TNetworkManager::localTeam = static_cast<uint32_t>(team); }
void NetworkUpdateLocalPlayer() { TNetworkManager::updateLocalPlayer(); }

int NetworkIsGameMaster() { return netplay::isGameMaster(); }
int NetworkMasterReadyToRegister() { return static_cast<int>(netplay::masterReadyToRegister()); }
// Keeps the low byte of the count only.
int32_t NetworkGetNbConnectedPlayers() { return static_cast<int32_t>(TNetworkManager::getNbConnectedPlayers() & 0xFF); }

int NetworkHasController() { return Controller() ? 1 : 0; }
// 0xFF answers for a missing controller. A real state is cut to its low byte, so one ending in
// 0xFF would read the same.
int32_t NetworkGetControllerState() { return Controller() ? Controller()->modeState.load() & 0xFF : 0xFF; }
uint32_t NetworkGetUpdateNeeded() { return Controller() ? Controller()->updateNeeded.load() : 0; }
void NetworkSetUpdateNeeded(uint32_t needed)
{
    if (Controller()) Controller()->updateNeeded = needed;
}
// With no controller the answer is 1, unlike the zero of the update flag above: a menu that polls
// this is told to leave when the game behind it is gone.
uint32_t NetworkGetMustLeave() { return Controller() ? (Controller()->mustLeave() ? 1 : 0) : 1; }

void NetworkEnumerateGames(int32_t kind, int32_t) { TNetworkManager::enumerateGames(nullptr, kind); }
int32_t NetworkGetNbGames() { return TNetworkManager::getNbGames(); }

// The caller gets a pointer to one static buffer, which the next successful call overwrites: read
// or copy the bytes before asking for another game. An index without a game gives null and leaves
// the buffer as it was.
const uint8_t* NetworkGetGameInfos(int32_t index)
{
    static uint8_t bytes[netplay::kGameRecordSize];
    netplay::TNetGameInfo record;
    {
        // The record is copied while the lock is held, because the found pointer leads into the
        // shared list. Writing the bytes out then needs no lock.
        std::lock_guard lock(netplay::NetLock());
        const netplay::TNetGameInfo* found = TNetworkManager::getGameInfos(index);
        if (!found) return nullptr;
        record = *found;
    }
    netplay::WriteGameRecord(record, bytes);
    return bytes;
}

int NetworkJoinGame(int32_t index, const char* playerName, const char* password)
{
    return TNetworkManager::joinGame(index, playerName, password);
}

int NetworkCreateGame(const uint8_t* record, const char* password)
{
    if (!record) return 0;
    // The menu's title may run past the name's field: it is cut there.
    uint8_t bytes[netplay::kGameRecordSize];
    // Reads kGameRecordSize bytes whatever the title's length, so the caller must pass a whole
    // record. Working on a copy leaves the caller's const bytes untouched.
    std::memcpy(bytes, record, sizeof bytes);
    // Puts a zero at the end of each of the first three 16-byte stretches, so a text starting at
    // byte 0 keeps 15 characters at most.
    bytes[15] = bytes[31] = bytes[47] = 0;
    netplay::TNetGameInfo info;
    if (!netplay::ReadGameRecord(bytes, sizeof bytes, info)) return 0;
    return TNetworkManager::createGame(&info, password);
}

int32_t NetworkGetCurrentRace() { return static_cast<int32_t>(TNetworkManager::raceCounter); }
int32_t NetworkGetRaceTrack(int32_t race)
{
    // Valid races run from 0 to kRaceSlots - 1; both bounds are tested before the array is read.
    return race >= 0 && race < netplay::kRaceSlots ? TNetworkManager::raceSlots[race] : -1;
}

int32_t NetworkGetStationTeam(int32_t player)
{
    if (!IsPlayer(player)) return 0;
    std::lock_guard lock(netplay::NetLock());
    return netplay::gStationTable.players[player - 1].team;
}

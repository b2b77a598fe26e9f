/*
 * Plays the network manager from plain variables that a test fills beforehand and inspects
 * afterwards. Session calls are logged in order as text, games, players and results are served
 * from vectors, and events and messages are appended to vectors of their own. Reset has to run
 * before each test, as it clears what the previous one left and also installs the hook that
 * records chat lines.
 */
#include "FakeNetGame.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "FakeGame.h"

namespace fakenet {

bool initialised, controller;
int32_t controllerState;
uint32_t updateNeeded, mustLeave;
std::vector<std::array<uint8_t, kNetGameRecordBytes>> records;
std::vector<std::string> calls;
uint32_t enumerateMs;
std::array<uint8_t, kNetGameRecordBytes> created;
std::string createdPassword;
std::vector<TNetPlayerEntry> players;
std::vector<TNetResultEntry> raceRanking, totalRanking;
std::string localName;
int32_t localTeam, localPlayer, gameKind, currentRace;
int32_t raceTracks[5];
int32_t stationTeams[8];
bool flag;
std::vector<TNetGameEvent> events;
std::vector<std::string> broadcasts;
std::vector<std::pair<std::string, int>> chatLines;

namespace {
// Points at the vector last chosen by a compute call, not at a copy, so entries changed after that
// call still show. Null means that no ranking was computed yet.
const std::vector<TNetResultEntry>* ranking = nullptr;

void AddChatLine(const char* text, int32_t local) { chatLines.emplace_back(text, local); }
}  // namespace

void Reset()
{
    initialised = controller = flag = false;
    controllerState = 255;
    updateNeeded = mustLeave = 0;
    records.clear();
    calls.clear();
    enumerateMs = 0;
    created.fill(0);
    createdPassword.clear();
    players.clear();
    raceRanking.clear();
    totalRanking.clear();
    ranking = nullptr;
    localName.clear();
    localTeam = gameKind = currentRace = 0;
    // Players count from 1 in NetworkGetStationTeam, so 1 maps to slot 0. Before the first Reset
    // this variable is 0, which has no slot.
    localPlayer = 1;
    std::memset(raceTracks, 0, sizeof raceTracks);
    std::memset(stationTeams, 0, sizeof stationTeams);
    events.clear();
    broadcasts.clear();
    chatLines.clear();
    gChatLineHook = AddChatLine;
}

void SetGames(const std::vector<TNetGameInfo>& games)
{
    // Added records start zeroed, while those kept from an earlier list hold their old bytes until
    // written below. Growing may move the storage, so pointers from NetworkGetGameInfos do not
    // survive this call. The initialised flag is untouched: the games stay hidden until the test
    // sets it.
    records.resize(games.size());
    for (size_t i = 0; i < games.size(); ++i) NetGameInfoWrite(games[i], records[i].data());
}

}  // namespace fakenet

using namespace fakenet;

// Only logs the call: initialised keeps the value the test gave it, here and in NetworkTerminate.
void NetworkInit() { calls.push_back("init"); }
void NetworkTerminate() { calls.push_back("terminate"); }
void NetworkTerminateGame() { calls.push_back("terminateGame"); }
void NetworkLeaveGame() { calls.push_back("leaveGame"); }
void NetworkSetLocalPlayerName(const char* name) { localName = name; }
const char* NetworkGetLocalPlayerName() { return localName.c_str(); }
int32_t NetworkGetLocalTeam() { return localTeam; }
void NetworkSetLocalTeam(int32_t team) { localTeam = team; }
void NetworkUpdateLocalPlayer() { calls.push_back("updateLocalPlayer"); }
int NetworkIsGameMaster() { return 0; }
int NetworkMasterReadyToRegister() { return 0; }
int NetworkPlayersReady() { return 0; }
void NetworkClientReadyToPlay() { calls.push_back("clientReadyToPlay"); }
int32_t NetworkGetNbConnectedPlayers() { return static_cast<int32_t>(players.size()); }
int NetworkHasController() { return controller; }
int32_t NetworkGetControllerState() { return controllerState; }
uint32_t NetworkGetUpdateNeeded() { return updateNeeded; }
void NetworkSetUpdateNeeded(uint32_t needed) { updateNeeded = needed; }
uint32_t NetworkGetMustLeave() { return mustLeave; }

void NetworkEnumerateGames(int32_t kind, int32_t wait)
{
    calls.push_back("enumerate " + std::to_string(kind) + " " + std::to_string(wait));
    // Blocks the calling thread, after the call was logged, so the log entry is there even while
    // the look is still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(enumerateMs));
}
int32_t NetworkGetNbGames() { return initialised ? static_cast<int32_t>(records.size()) : 0; }
const uint8_t* NetworkGetGameInfos(int32_t index)
{
    // With 3 records, 0 to 2 are served and -1 or 3 gives null. The pointer returned is into the
    // list itself, not a copy.
    if (!initialised || index < 0 || index >= static_cast<int32_t>(records.size())) return nullptr;
    return records[index].data();
}
int NetworkJoinGame(int32_t index, const char* playerName, const char* password)
{
    calls.push_back("join " + std::to_string(index) + " " + playerName + " " + password);
    // The same for every index, even one outside the list. Being neither 0 nor 1, it shows whether
    // a caller hands the result on unchanged.
    return 7;
}
int NetworkCreateGame(const uint8_t* record, const char* password)
{
    // Reads the full record size, so a shorter buffer must not be passed. The copy lets the caller
    // drop its buffer afterwards.
    std::memcpy(created.data(), record, kNetGameRecordBytes);
    createdPassword = password;
    return 1;
}
int NetworkGetPlayerAt(int32_t index, TNetPlayerEntry* player)
{
    if (index < 0 || index >= static_cast<int32_t>(players.size())) return 0;
    *player = players[index];
    return 1;
}
void NetworkComputeRaceRanking() { ranking = &raceRanking; }
void NetworkComputeTotalRanking() { ranking = &totalRanking; }
int NetworkGetResultAt(int32_t index, TNetResultEntry* result)
{
    // Until one of the two compute calls is made, every index gives 0 and the result is left
    // unwritten, even if the vectors are filled.
    if (!ranking || index < 0 || index >= static_cast<int32_t>(ranking->size())) return 0;
    *result = (*ranking)[index];
    return 1;
}
int32_t NetworkGetCurrentRace() { return currentRace; }
int32_t NetworkGetRaceTrack(int32_t race) { return raceTracks[race]; }
// Accepts players 1 to 8 only: player 8 reads slot 7, the last. There is no range check, nor in
// NetworkGetRaceTrack, which takes 0 to 4.
int32_t NetworkGetStationTeam(int32_t player) { return stationTeams[player - 1]; }
void NetworkTakeFlag() { flag = true; }
int NetworkHasFlag() { return flag; }
void (*gChatLineHook)(const char*, int32_t) = nullptr;
const char* GarageTrackNameAt(int32_t index) { return index == 2 ? "Canyon" : nullptr; }

// The network play the pods share: the events queued and the messages sent.
int32_t NetworkGetLocalPlayer() { return localPlayer; }
void NetworkMarkLocalPlayerBack() { calls.push_back("local player back"); }
int32_t NetworkGetGameKind() { return gameKind; }
void NetworkBroadcastUserMessage(uint32_t size, const void* data)
{
    // The explicit size keeps zero bytes inside the message: the 4 bytes 1, 0, 0, 2 give a string
    // of length 4, where a plain C string would stop after the first.
    broadcasts.emplace_back(static_cast<const char*>(data), size);
}
int EntityIsDead(const TEntity* entity) { return entity->dead; }
void NetworkAddEvent(const TNetGameEvent* event) { events.push_back(*event); }

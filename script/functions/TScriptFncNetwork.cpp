// Script functions: network games. The network manager does the work; these
// keep what the menus need between calls: the current game, one cursor shared
// by the player and result walks, the last two team averages and two text
// buffers.
#include "script/functions/TScriptFncNetwork.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/backup/TBackup.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Race.h"
#include "game/core/TKeyList.h"
#include "game/core/Trace.h"
#include "script/calls/Backup.h"
#include "script/calls/GameCore.h"
#include "script/calls/NetGame.h"
#include "script/calls/Pods.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/NetGameRecord.h"

namespace ScriptFnc {

namespace {

// Filters and codes share one int: 255 and -1 lie outside the codes 1 to 4, so a wildcard or a
// failed match can't be taken for a real mode or type.
constexpr int kAny = 255;
constexpr int kNoMatch = -1;
constexpr int kRaces = 5;
constexpr int kChatBytes = 128;

// An index into the manager's game list, not a copy of a game. A scan that finds nothing leaves it
// at the list's count, one past the last game.
int32_t gCurrentGame = 0;
// Both walks move this one cursor, so starting a result walk, or asking for a team's average or
// frags, loses the place in a player walk.
int32_t gListCursor = 0;
// Written by TeamAverage and read by getWinTeam; both stay 0 until an average has been asked for.
uint32_t gTeamValues[2] = {0, 0};
// setNetRaces fills these and createGame copies them into the record, so the races must be set
// first. Otherwise a new game gets track 0 in all five places.
int32_t gNetRaces[kRaces] = {0, 0, 0, 0, 0};
// Holds any 32-bit number: at most 11 characters and the terminator. The getters that return it
// hand out the same buffer, so the next number overwrites the text.
char gNumberText[16];
// The longest time, 4294967295 ms, reads "1193:02:47.29" and fits. All time getters share this
// buffer, so a caller must use or copy one time before asking for another.
char gTimeText[28];
// The last player that loaded. A failed load leaves it alone, so the player getters then repeat
// the earlier values.
TNetPlayerEntry gCurrentPlayer{};
TNetResultEntry gCurrentResult{};

const char* Text(const char* text) { return text ? text : ""; }

// Exact, case-sensitive match; the code is the place in the table plus one, so "SOLO" is 1 and
// "FLAG" is 3. The order must stay in step with the table in getNetGameType. The text must not be
// null, which is why callers go through Text.
int TypeCode(const char* text)
{
    static const char* const kTypes[] = {"SOLO", "TEAM", "FLAG", "FOX"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, kTypes[i]) == 0) return i + 1;
    return kNoMatch;
}

int ModeCode(const char* text)
{
    if (std::strcmp(text, "ARCADE") == 0) return 1;
    if (std::strcmp(text, "CARRIERE") == 0) return 2;
    return kNoMatch;
}

int ConnectionCode(const char* text)
{
    if (std::strcmp(text, "LAN") == 0) return 1;
    if (std::strcmp(text, "IP") == 0) return 2;
    return kNoMatch;
}

// A listing filter: 255 for "ALL", the code of a kind, or no match.
int Filter(const char* text, int (*code)(const char*))
{
    return std::strcmp(text, "ALL") == 0 ? kAny : code(text);
}

// Scans the list from an index for the first game passing both filters.
int ScanGames(int32_t from, const char* mode, const char* type)
{
    // A null filter becomes the empty string, which is neither "ALL" nor a known code, so it
    // matches no game. Scripts have to pass "ALL" to leave a filter open.
    const int modeFilter = Filter(Text(mode), ModeCode);
    const int typeFilter = Filter(Text(type), TypeCode);
    const int32_t count = NetworkGetNbGames();
    for (int32_t index = from; index < count; ++index) {
        TNetGameInfo info;
        // A record that can't be read is passed over rather than ending the scan, so one bad entry
        // doesn't hide the games behind it.
        if (!NetGameInfoRead(NetworkGetGameInfos(index), kNetGameRecordBytes, &info)) continue;
        if (typeFilter == kNoMatch || (typeFilter != kAny && info.type != typeFilter)) continue;
        if (modeFilter == kNoMatch || (modeFilter != kAny && info.mode != modeFilter)) continue;
        gCurrentGame = index;
        return 1;
    }
    // Parking the index at the count makes a further getNextGame stop at once: with 3 games the
    // index is 3, and 3 + 1 >= 3 returns 0.
    gCurrentGame = count;
    return 0;
}

bool CurrentGame(TNetGameInfo* info)
{
    // Each getter decodes the record afresh, so it shows what the manager's list holds at that
    // moment and not what the scan saw.
    return NetGameInfoRead(NetworkGetGameInfos(gCurrentGame), kNetGameRecordBytes, info);
}

const char* NumberText(int value)
{
    std::snprintf(gNumberText, sizeof gNumberText, "%d", value);
    return gNumberText;
}

const char* FormatTime(uint32_t milliseconds)
{
    // 3725678 ms gives 3725 seconds and reads "1:02:05.67". The last two digits are hundredths,
    // cut and not rounded, and the hours are not wrapped at 24.
    const uint32_t seconds = milliseconds / 1000;
    std::snprintf(gTimeText, sizeof gTimeText, "%u:%02u:%02u.%02u", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  milliseconds % 1000 / 10);
    return gTimeText;
}

int LoadPlayer()
{
    // Read into a local first, so that a failed read past the end of the list can't wipe the
    // player already held.
    TNetPlayerEntry player{};
    if (!NetworkGetPlayerAt(gListCursor, &player)) return 0;
    // The last byte is forced to zero because getPlayerName hands the array out as a C string.
    player.name[kNetPlayerNameBytes - 1] = '\0';
    gCurrentPlayer = player;
    return 1;
}

int LoadResult()
{
    // Works as LoadPlayer does: the held result changes only when the read succeeds, so after the
    // end of a walk the last result is still there.
    TNetResultEntry result{};
    if (!NetworkGetResultAt(gListCursor, &result)) return 0;
    result.playerName[kNetPlayerNameBytes - 1] = '\0';
    gCurrentResult = result;
    return 1;
}

// The average of one total-ranking field over a team's players, kept as that
// team's value (teams 1 and 2 only have one).
const char* TeamAverage(int team, uint32_t TNetResultEntry::*field)
{
    // With no results the buffer comes back with whatever time it last held, and the team's value
    // is not touched.
    if (!getFirstTotalResult()) return gTimeText;
    uint32_t sum = 0;
    uint32_t count = 0;
    do {
        // In a do-while, continue jumps to the condition, so the next result is still loaded when
        // a player of another team is skipped.
        if (gCurrentResult.team != team) continue;
        sum += gCurrentResult.*field;
        ++count;
    } while (getNextTotalResult());
    // A team without players divides by 1 and gets 0, shown as "0:00:00.00". Two players with
    // 60000 and 90000 average 75000, shown as "0:01:15.00".
    const uint32_t average = sum / (count ? count : 1);
    if (team == 1 || team == 2) gTeamValues[team - 1] = average;
    return FormatTime(average);
}

}  // namespace

void initNetwork()
{
    NetworkInit();
    TBackup* backup = ScriptBackup();
    if (backup) {
        // The network name field is shorter than the profile's.
        char name[kNetPlayerNameBytes] = {};
        // At most one byte less than the field is copied into a zeroed array, so the name stays
        // terminated however long the profile's name is. Without a backup no name is set.
        std::memcpy(name, backup->playerName, strnlen(backup->playerName, sizeof name - 1));
        NetworkSetLocalPlayerName(name);
    }
}

void terminateNetwork() { NetworkTerminate(); }
void terminateNetworkGame() { NetworkTerminateGame(); }
void leaveNetGame() { NetworkLeaveGame(); }
// Without a controller this station is on its own, so it hosts.
int isGameMaster() { return NetworkHasController() ? NetworkIsGameMaster() : 1; }
int masterReadyToRegister() { return NetworkHasController() ? NetworkMasterReadyToRegister() : 1; }
int playersReady() { return NetworkPlayersReady(); }
void clientReadyToPlay() { NetworkClientReadyToPlay(); }
// Only the low byte is kept, so the script sees 0 to 255.
int getNetNbConnectedPlayers() { return NetworkGetNbConnectedPlayers() & 0xFF; }

// Without a controller the state is the one a new controller starts with.
int getNetState() { return NetworkHasController() ? NetworkGetControllerState() & 0xFF : 255; }
// The menu polls this, rebuilds its lists and then calls updateDone, which clears the mark.
// Without a controller there is nothing to refresh, so the answer is 0.
int needUpdate() { return NetworkHasController() ? static_cast<int>(NetworkGetUpdateNeeded()) : 0; }

void updateDone()
{
    if (NetworkHasController()) NetworkSetUpdateNeeded(0);
}

// With no controller there is no game to stay in, so the answer is to leave.
int mustLeaveNetGame() { return NetworkHasController() ? static_cast<int>(NetworkGetMustLeave()) : 1; }

// Starts a walk that getNextGame continues. "LAN" enumerates before scanning, "IP" has no list and
// returns 0 at once without moving the current game, and any other text scans the list as it
// already stands.
int getFirstGame(const char* mode, const char* type, const char* connection, int wait)
{
    const char* link = Text(connection);
    if (std::strcmp(link, "IP") == 0) return 0;
    if (std::strcmp(link, "LAN") == 0) NetworkEnumerateGames(1, wait);
    return ScanGames(0, mode, type);
}

int getNextGame(const char* mode, const char* type)
{
    // On this early return the index stays put: at game 2 of 3 the getters go on describing game
    // 2. A scan that runs but finds no match moves it to the count instead.
    if (gCurrentGame + 1 >= NetworkGetNbGames()) return 0;
    return ScanGames(gCurrentGame + 1, mode, type);
}

int joinGame(int game, const char* playerName, const char* password, const char*)
{
    // Set before the attempt and kept whatever the join returns, so the game getters describe the
    // game the player asked for.
    gCurrentGame = game;
    return NetworkJoinGame(game, Text(playerName), Text(password));
}

// Turns the menu's texts into a game record and hands it to the manager, whose answer is returned.
// Mode, type and connection must be known words; "ALL" is only a filter and is refused here. Null
// texts are read as empty.
int createGame(const char* title, const char* maximumPlayers, const char* password, const char* mode,
               const char* type, const char* connection, const char* duration, const char* ffFlag,
               const char* bonusFlag, const char* races)
{
    TNetGameInfo info{};
    const int modeCode = ModeCode(Text(mode));
    const int typeCode = TypeCode(Text(type));
    const int connectionCode = ConnectionCode(Text(connection));
    if (modeCode == kNoMatch || typeCode == kNoMatch || connectionCode == kNoMatch) {
        TraceError("createGame: mode \"%s\", type \"%s\" or connection \"%s\" unknown", Text(mode), Text(type),
                   Text(connection));
        return 0;
    }
    std::snprintf(info.title, sizeof info.title, "%s", Text(title));
    info.mode = static_cast<uint8_t>(modeCode);
    info.type = static_cast<uint8_t>(typeCode);
    info.connection = static_cast<uint8_t>(connectionCode);
    info.nbPlayers = 0;
    // The field is one byte, so the number in the text has to be within 0 to 255 to survive the
    // cast.
    info.maxPlayers = static_cast<uint8_t>(std::atoi(Text(maximumPlayers)));
    const char* raceText = Text(races);
    // Only the first character is read, as a digit: "3" gives 3.
    info.raceCount = static_cast<int8_t>(raceText[0] - '0');
    for (int i = 0; i < kRaces; ++i) info.tracks[i] = static_cast<int8_t>(gNetRaces[i]);
    info.duration = std::atoi(Text(duration));
    // Only the first character decides: "1" switches the option on, and empty or null text leaves
    // it off.
    info.bonus = Text(bonusFlag)[0] == '1';
    info.friendlyFire = Text(ffFlag)[0] == '1';
    info.singleRace = raceText[0] != '1';
    info.password = Text(password)[0] != '\0';
    uint8_t record[kNetGameRecordBytes];
    // Written in the same byte form that NetGameInfoRead decodes for the getters. The record says
    // only whether there is a password; its text goes beside it as its own argument.
    NetGameInfoWrite(info, record);
    return NetworkCreateGame(record, Text(password));
}

const char* getNetGameTitle()
{
    // Static because the returned pointer points into it; the next call overwrites the title.
    static TNetGameInfo info;
    return CurrentGame(&info) ? info.title : "";
}

const char* getNetGameStatus()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? NumberText(info.status) : "";
}

const char* getNetGameState()
{
    TNetGameInfo info;
    if (!CurrentGame(&info)) return "";
    return info.status == 0 ? "WAITING" : info.status == 1 ? "ACTIVE" : "PROBLEM";
}

const char* getNetGamePing()
{
    TNetGameInfo info;
    if (!CurrentGame(&info)) return "";
    std::snprintf(gNumberText, sizeof gNumberText, "----");
    return gNumberText;
}

// Two kinds of failure differ: no readable game gives an empty string, while a mode code other
// than 1 or 2 gives a null pointer.
const char* getNetGameMode()
{
    TNetGameInfo info;
    if (!CurrentGame(&info)) return "";
    return info.mode == 1 ? "ARCADE" : info.mode == 2 ? "CARRIERE" : nullptr;
}

const char* getNetGameType()
{
    static const char* const kTypes[] = {"SOLO", "TEAM", "FLAG", "FOX"};
    TNetGameInfo info;
    if (!CurrentGame(&info)) return "";
    // The range test keeps the index inside the table; a code outside 1 to 4 gives a null pointer,
    // unlike the empty string for no game.
    return info.type >= 1 && info.type <= 4 ? kTypes[info.type - 1] : nullptr;
}

const char* getNetNbPlayers()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? NumberText(info.nbPlayers) : "";
}

const char* getNetNbMaxPlayers()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? NumberText(info.maxPlayers) : "";
}

// -1 means there is no current game, which keeps it apart from 0 for a game without bonuses. The
// friendly fire, duration and track getters use -1 the same way.
int getNetGameIsBonus()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? info.bonus : -1;
}

int getNetGameIsFF()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? info.friendlyFire : -1;
}

int getNetGameDuration()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? info.duration : -1;
}

int getNetGameTrack()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? info.tracks[0] : -1;
}

int isNetGameMultiRaces()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? info.raceCount : 0;
}

int isPasswordGame()
{
    TNetGameInfo info;
    return CurrentGame(&info) ? info.password : 0;
}

// Begins a player walk; the script calls getNextPlayer until it returns 0 and reads the getters
// after each 1.
int getFirstPlayer()
{
    gListCursor = 0;
    return LoadPlayer();
}

int getNextPlayer()
{
    ++gListCursor;
    return LoadPlayer();
}

const char* getPlayerName()
{
    // Reloaded at the cursor on each call, so a change of name, state or team shows without
    // restarting the walk. The result getters, by contrast, read the copy made when the result was
    // loaded.
    LoadPlayer();
    return gCurrentPlayer.name;
}

int getPlayerState()
{
    LoadPlayer();
    return gCurrentPlayer.state;
}

int getPlayerTeam()
{
    LoadPlayer();
    return gCurrentPlayer.team;
}

void setPlayerTeam(int team)
{
    // The station table holds teams 0 to 2; others would reach every station.
    if (team < 0 || team > 2) {
        TraceError("setPlayerTeam: no team %d", team);
        return;
    }
    NetworkSetLocalTeam(team);
    NetworkUpdateLocalPlayer();
    // Raises the mark that needUpdate reports, so the local menu redraws its player list as well.
    if (NetworkHasController()) NetworkSetUpdateNeeded(1);
}

int getTeam() { return NetworkGetLocalTeam(); }

int getNetTeam(void* entity)
{
    // Only an entity of the race stands behind the userdata: any other a
    // script hands in is no entity.
    const TEntity* pod = nullptr;
    TKeyList* all = entity && gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::All) : nullptr;
    // Compares addresses only; the pointer is not dereferenced until it has been found in the
    // entity list.
    for (TKeyListNode* node = all ? all->head : nullptr; node && !pod; node = node->next)
        if (node->value == entity) pod = static_cast<const TEntity*>(entity);
    // The player is worked out from the pod's name and from whether the network drives it; 0
    // stands for none and leads to the traced -1 below.
    const int32_t player = pod ? NetPlayerFromEntityName(EntityGetName(pod), EntityIsNetworkDriven(pod)) : 0;
    if (!player) {
        TraceError("getNetTeam: no network player for %s", pod ? Text(EntityGetName(pod)) : "(null)");
        return -1;
    }
    return NetworkGetStationTeam(player);
}

int getFirstResult()
{
    gListCursor = 0;
    // The ranking is computed only at the start of a walk, so getNextResult steps through one
    // fixed order.
    NetworkComputeRaceRanking();
    return LoadResult();
}

int getNextResult()
{
    ++gListCursor;
    return LoadResult();
}

int getFirstTotalResult()
{
    gListCursor = 0;
    NetworkComputeTotalRanking();
    return LoadResult();
}

// The same step serves both walks: the first call chose the ranking, and the cursor simply moves
// on through it.
int getNextTotalResult() { return getNextResult(); }

// This and the getters below read the held result, so they need a first or next call that returned
// 1.
const char* getResultPlayerName() { return gCurrentResult.playerName; }
int getResultPlayerTeam() { return gCurrentResult.team; }
// A player who did not finish has no race time to show, and a total that
// waits for the race's end counts nothing yet.
const char* getResultTime()
{
    return gCurrentResult.unfinished ? "DID NOT FINISH" : FormatTime(gCurrentResult.raceTime);
}
const char* getResultTimeFlag() { return FormatTime(gCurrentResult.raceFlagTime); }
int getResultFrags() { return static_cast<int>(gCurrentResult.raceFrags); }
const char* getResultTotalTime()
{
    return gCurrentResult.totalPending ? "WAITING" : FormatTime(gCurrentResult.totalTime);
}
const char* getResultTotalTimeFlag() { return FormatTime(gCurrentResult.totalFlagTime); }
int getResultTotalFrags() { return static_cast<int>(gCurrentResult.totalFrags); }
const char* getResultTeamTime(int team) { return TeamAverage(team, &TNetResultEntry::totalTime); }
const char* getResultTeamTimeFlag(int team) { return TeamAverage(team, &TNetResultEntry::totalFlagTime); }

int getResultTeamFrags(int team)
{
    // Runs its own walk over the total ranking and so moves the shared cursor and the held result;
    // a script should finish reading its current row first.
    uint32_t frags = 0;
    for (int more = getFirstTotalResult(); more; more = getNextTotalResult())
        if (gCurrentResult.team == team) frags += gCurrentResult.raceFrags;
    return static_cast<int>(frags);
}

int getWinTeam()
{
    // Compares the last averages, so the same team time getter must have been called for team 1
    // and team 2 beforehand. Equal values, also the initial zeros, are a draw.
    if (gTeamValues[0] == gTeamValues[1]) return 0;
    const bool firstLarger = gTeamValues[0] > gTeamValues[1];
    const bool flagGame = NetworkGetGameKind() == 3;
    // In kind 3 the larger value wins, otherwise the smaller. With 75000 against 80000,
    // firstLarger is false: outside a flag game that equals flagGame and team 1 wins; in a flag
    // game it differs and team 2 wins.
    return firstLarger == flagGame ? 1 : 2;
}

void setNetRaces(int trackIndex1, int trackIndex2, int trackIndex3, int trackIndex4, int trackIndex5)
{
    // A record holds a track index in a signed byte: one outside it would name
    // another track, so it is kept as no track.
    const int tracks[kRaces] = {trackIndex1, trackIndex2, trackIndex3, trackIndex4, trackIndex5};
    for (int i = 0; i < kRaces; ++i) {
        // -1 is accepted without a trace as "no track"; 300, for example, is traced and stored as
        // -1.
        const bool fits = tracks[i] >= -1 && tracks[i] <= 127;
        if (!fits) TraceError("setNetRaces: no track %d", tracks[i]);
        gNetRaces[i] = fits ? tracks[i] : -1;
    }
}

int getNetRace() { return NetworkGetCurrentRace(); }

int getSomyRace()
{
    const int32_t race = NetworkGetCurrentRace();
    // Only races 0 to 4 have a track slot; any other number gives -1, which getSomyRaceName turns
    // into an empty name.
    return race >= 0 && race < kRaces ? NetworkGetRaceTrack(race) : -1;
}

const char* getSomyRaceName()
{
    const int32_t track = getSomyRace();
    return Text(track >= 0 ? GarageTrackNameAt(track) : nullptr);
}

void setNetFlag()
{
    const TEntity* player = gTEntityManager ? EntityManagerGetPlayer1(gTEntityManager) : nullptr;
    // A dead pod can't take the flag. When there is no first player to ask, the flag is still
    // taken.
    if (player && EntityIsDead(player)) return;
    NetworkTakeFlag();
    TNetGameEvent event{};
    event.type = kNetEventFlagTaken;
    event.words[0] = NetworkGetLocalPlayer();
    NetworkAddEvent(&event);
}

int hasFlag() { return NetworkHasFlag(); }

void setRespawnDelay(int seconds) { TrackSetRespawnDelay(seconds); }

void sendResurrect()
{
    // The pod brought back races on: it is no longer out, here or there, and
    // its race time runs on from the race's start.
    NetworkMarkLocalPlayerBack();
    PodRaceOn(GetPodByName("Player1"));
    // The mark '+', the player number in one byte and a closing zero; all three bytes are sent.
    const uint8_t message[3] = {'+', static_cast<uint8_t>(NetworkGetLocalPlayer()), 0};
    NetworkBroadcastUserMessage(sizeof message, message);
}

void setChatMessage(const char* text)
{
    // The line, name and text together, is cut to its buffer.
    char line[kChatBytes];
    // 0x22 is a double quote that marks the message as chat, as '+' marks a resurrection. Name
    // "Ann" and text "hi" make 8 characters, sent as 9 bytes with the terminator, and the hook
    // gets the line without the quote: Ann> hi
    std::snprintf(line, sizeof line, "%c%s> %s", 0x22, Text(NetworkGetLocalPlayerName()), Text(text));
    NetworkBroadcastUserMessage(static_cast<uint32_t>(std::strlen(line) + 1), line);
    if (gChatLineHook) gChatLineHook(line + 1, 1);
}

}  // namespace ScriptFnc

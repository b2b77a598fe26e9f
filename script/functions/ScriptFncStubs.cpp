// Script functions whose themes are not built yet. Each takes its theme's error path:
// it reports "not available yet" to the error trace and returns the failure value a
// missing object gives. A theme that gets built deletes its block here.
#include "script/functions/ScriptFunctions.h"
#include "ScriptStub.h"

namespace ScriptFnc {

// Network games
void initNetwork() { Unavailable(kScriptError, "initNetwork"); }
void terminateNetwork() { Unavailable(kScriptError, "terminateNetwork"); }
void terminateNetworkGame() { Unavailable(kScriptError, "terminateNetworkGame"); }
void leaveNetGame() { Unavailable(kScriptError, "leaveNetGame"); }
int isGameMaster() { return Unavailable<int>(kScriptError, "isGameMaster", 1); }
int masterReadyToRegister() { return Unavailable<int>(kScriptError, "masterReadyToRegister", 1); }
int playersReady() { return Unavailable<int>(kScriptError, "playersReady", 0); }
void clientReadyToPlay() { Unavailable(kScriptError, "clientReadyToPlay"); }
int getNetNbConnectedPlayers() { return Unavailable<int>(kScriptError, "getNetNbConnectedPlayers", 0); }
int getNetState() { return Unavailable<int>(kScriptError, "getNetState", 0); }
int needUpdate() { return Unavailable<int>(kScriptError, "needUpdate", 0); }
void updateDone() { Unavailable(kScriptError, "updateDone"); }
int mustLeaveNetGame() { return Unavailable<int>(kScriptError, "mustLeaveNetGame", 1); }
int getFirstGame(const char*, const char*, const char*, int)
{
    return Unavailable<int>(kScriptError, "getFirstGame", 0);
}
int getNextGame(const char*, const char*) { return Unavailable<int>(kScriptError, "getNextGame", 0); }
int joinGame(int, const char*, const char*, const char*) { return Unavailable<int>(kScriptError, "joinGame", 0); }
int createGame(const char*, const char*, const char*, const char*, const char*, const char*, const char*, const char*,
               const char*, const char*)
{
    return Unavailable<int>(kScriptError, "createGame", 0);
}
const char* getNetGameTitle() { return Unavailable<const char*>(kScriptError, "getNetGameTitle", ""); }
const char* getNetGameStatus() { return Unavailable<const char*>(kScriptError, "getNetGameStatus", ""); }
const char* getNetGameState() { return Unavailable<const char*>(kScriptError, "getNetGameState", ""); }
const char* getNetGamePing() { return Unavailable<const char*>(kScriptError, "getNetGamePing", ""); }
const char* getNetGameMode() { return Unavailable<const char*>(kScriptError, "getNetGameMode", ""); }
const char* getNetGameType() { return Unavailable<const char*>(kScriptError, "getNetGameType", ""); }
const char* getNetNbPlayers() { return Unavailable<const char*>(kScriptError, "getNetNbPlayers", ""); }
const char* getNetNbMaxPlayers() { return Unavailable<const char*>(kScriptError, "getNetNbMaxPlayers", ""); }
int getNetGameIsBonus() { return Unavailable<int>(kScriptError, "getNetGameIsBonus", -1); }
int getNetGameIsFF() { return Unavailable<int>(kScriptError, "getNetGameIsFF", -1); }
int getNetGameDuration() { return Unavailable<int>(kScriptError, "getNetGameDuration", -1); }
int getNetGameTrack() { return Unavailable<int>(kScriptError, "getNetGameTrack", -1); }
int isNetGameMultiRaces() { return Unavailable<int>(kScriptError, "isNetGameMultiRaces", 0); }
int isPasswordGame() { return Unavailable<int>(kScriptError, "isPasswordGame", 0); }
int getFirstPlayer() { return Unavailable<int>(kScriptError, "getFirstPlayer", 0); }
int getNextPlayer() { return Unavailable<int>(kScriptError, "getNextPlayer", 0); }
const char* getPlayerName() { return Unavailable<const char*>(kScriptError, "getPlayerName", nullptr); }
int getPlayerState() { return Unavailable<int>(kScriptError, "getPlayerState", 0); }
int getPlayerTeam() { return Unavailable<int>(kScriptError, "getPlayerTeam", 0); }
void setPlayerTeam(int) { Unavailable(kScriptError, "setPlayerTeam"); }
int getTeam() { return Unavailable<int>(kScriptError, "getTeam", 0); }
int getNetTeam(void*) { return Unavailable<int>(kScriptError, "getNetTeam", 0); }
int getFirstResult() { return Unavailable<int>(kScriptError, "getFirstResult", 0); }
int getNextResult() { return Unavailable<int>(kScriptError, "getNextResult", 0); }
int getFirstTotalResult() { return Unavailable<int>(kScriptError, "getFirstTotalResult", 0); }
int getNextTotalResult() { return Unavailable<int>(kScriptError, "getNextTotalResult", 0); }
const char* getResultPlayerName() { return Unavailable<const char*>(kScriptError, "getResultPlayerName", nullptr); }
int getResultPlayerTeam() { return Unavailable<int>(kScriptError, "getResultPlayerTeam", 0); }
const char* getResultTime() { return Unavailable<const char*>(kScriptError, "getResultTime", nullptr); }
const char* getResultTimeFlag() { return Unavailable<const char*>(kScriptError, "getResultTimeFlag", nullptr); }
int getResultFrags() { return Unavailable<int>(kScriptError, "getResultFrags", 0); }
const char* getResultTotalTime() { return Unavailable<const char*>(kScriptError, "getResultTotalTime", nullptr); }
const char* getResultTotalTimeFlag()
{
    return Unavailable<const char*>(kScriptError, "getResultTotalTimeFlag", nullptr);
}
int getResultTotalFrags() { return Unavailable<int>(kScriptError, "getResultTotalFrags", 0); }
const char* getResultTeamTime(int) { return Unavailable<const char*>(kScriptError, "getResultTeamTime", nullptr); }
const char* getResultTeamTimeFlag(int)
{
    return Unavailable<const char*>(kScriptError, "getResultTeamTimeFlag", nullptr);
}
int getResultTeamFrags(int) { return Unavailable<int>(kScriptError, "getResultTeamFrags", 0); }
int getWinTeam() { return Unavailable<int>(kScriptError, "getWinTeam", 0); }
void setNetRaces(int, int, int, int, int) { Unavailable(kScriptError, "setNetRaces"); }
int getNetRace() { return Unavailable<int>(kScriptError, "getNetRace", 0); }
int getSomyRace() { return Unavailable<int>(kScriptError, "getSomyRace", 0); }
const char* getSomyRaceName() { return Unavailable<const char*>(kScriptError, "getSomyRaceName", nullptr); }
void setNetFlag() { Unavailable(kScriptError, "setNetFlag"); }
int hasFlag() { return Unavailable<int>(kScriptError, "hasFlag", 0); }
void setRespawnDelay(int) { Unavailable(kScriptError, "setRespawnDelay"); }
void sendResurrect() { Unavailable(kScriptError, "sendResurrect"); }
void setChatMessage(const char*) { Unavailable(kScriptError, "setChatMessage"); }

}  // namespace ScriptFnc

/*
 * Lets menu and race scripts find, create, join and leave network games and read their players and
 * results. Lists of games, players and results are walked with a First call and then Next calls;
 * the getters take no index, so they must be read before the walk moves on. Team totals are the
 * exception and take a team number.
 */
#pragma once
// Script functions: network games. Each is bound under its own name by the script
// package; arguments arrive converted by the binding.

namespace ScriptFnc {

void initNetwork();
void terminateNetwork();
void terminateNetworkGame();
void leaveNetGame();
int isGameMaster();
int masterReadyToRegister();
int playersReady();
void clientReadyToPlay();
int getNetNbConnectedPlayers();
int getNetState();
int needUpdate();
void updateDone();
int mustLeaveNetGame();
// Only the first call takes the connection and the wait; mode and type are passed again to
// getNextGame.
int getFirstGame(const char* mode, const char* type, const char* connection, int wait);
int getNextGame(const char* mode, const char* type);
// The last text is ignored but keeps its place in the argument list.
int joinGame(int game, const char* playerName, const char* password, const char* ignoredText);
// Every setting is text, even numbers and flags: a maximum of eight players is passed as "8". The
// getters below return some of these as int.
int createGame(const char* title, const char* maximumPlayers, const char* password, const char* mode, const char* type,
               const char* connection, const char* duration, const char* ffFlag, const char* bonusFlag,
               const char* races);
const char* getNetGameTitle();
const char* getNetGameStatus();
const char* getNetGameState();
const char* getNetGamePing();
const char* getNetGameMode();
const char* getNetGameType();
const char* getNetNbPlayers();
const char* getNetNbMaxPlayers();
int getNetGameIsBonus();
int getNetGameIsFF();
int getNetGameDuration();
int getNetGameTrack();
int isNetGameMultiRaces();
int isPasswordGame();
int getFirstPlayer();
int getNextPlayer();
const char* getPlayerName();
int getPlayerState();
int getPlayerTeam();
void setPlayerTeam(int team);
int getTeam();
// Takes an entity pointer where the other calls here use names or numbers; being void*, it accepts
// any object pointer without a compile error.
int getNetTeam(void* entity);
int getFirstResult();
int getNextResult();
// The totals have their own walk but no name or team getter of their own; those two are shared
// with the single-race results.
int getFirstTotalResult();
int getNextTotalResult();
const char* getResultPlayerName();
int getResultPlayerTeam();
const char* getResultTime();
const char* getResultTimeFlag();
int getResultFrags();
const char* getResultTotalTime();
const char* getResultTotalTimeFlag();
int getResultTotalFrags();
const char* getResultTeamTime(int team);
const char* getResultTeamTimeFlag(int team);
int getResultTeamFrags(int team);
int getWinTeam();
// Five indexes are always required, since none has a default.
void setNetRaces(int trackIndex1, int trackIndex2, int trackIndex3, int trackIndex4, int trackIndex5);
int getNetRace();
int getSomyRace();
const char* getSomyRaceName();
void setNetFlag();
int hasFlag();
void setRespawnDelay(int seconds);
void sendResurrect();
void setChatMessage(const char* text);

}  // namespace ScriptFnc

// The game mode before it exists: none is ever created, so no race starts.
#include "game/calls/Race.h"
#include "script/calls/GameCore.h"

void GameModeDestroy(TGameMode*) {}
void GameModeUpdate(TGameMode*) {}
int GameModeCreateScript(TGameMode*) { return 0; }
int GameModeStartTrack(TGameMode*) { return 0; }
int GameModeIsCountdownActive(const TGameMode*) { return 0; }

TGameMode* GameModeCreate(uint8_t) { return nullptr; }
void GameModeInitScript(TGameMode*) {}
uint16_t GameModeGetCounter(const TGameMode*) { return 0; }
void GameModeSetCounter(TGameMode*, uint16_t) {}
uint8_t GameModeGetMode(const TGameMode*) { return 0; }
void GameModeSetTrackName(TGameMode*, const char*) {}

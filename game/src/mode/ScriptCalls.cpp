// The game mode as the game-flow script functions make and move it.
#include <new>

#include "game/calls/Race.h"
#include "game/mode/TGameMode.h"
#include "script/calls/GameCore.h"

// Thin calls through which scripts make a game mode and set it up; creation gives null when memory
// for the mode runs out, and the other calls need a mode that is not null.
TGameMode* GameModeCreate(uint8_t mode) { return new (std::nothrow) TGameMode(mode); }
void GameModeInitScript(TGameMode* mode) { mode->InitScript(); }
uint16_t GameModeGetCounter(const TGameMode* mode) { return mode->counter; }
void GameModeSetCounter(TGameMode* mode, uint16_t counter) { mode->counter = counter; }
uint8_t GameModeGetMode(const TGameMode* mode) { return mode->mode; }
void GameModeSetTrackName(TGameMode* mode, const char* track) { mode->SetTrackName(track); }
void GameModeRequestRace(TGameMode* mode) { mode->raceRequested = 1; }

// The game mode for the menu tests, until the game core has its own: a mode
// byte, a state counter, a track name and a log of its script's Init and End.
#include <string>

#include "GameModeDouble.h"
#include "game/calls/Race.h"
#include "script/calls/GameCore.h"

std::vector<std::string> gGameModeLog;

class TGameMode {
public:
    explicit TGameMode(uint8_t number) : mode(number) {}
    ~TGameMode() { gGameModeLog.push_back("End " + std::to_string(mode)); }
    uint8_t mode;
    uint16_t counter = 0;
    std::string track;
};

void GameModeDestroy(TGameMode* mode) { delete mode; }
void GameModeUpdate(TGameMode*) {}
int GameModeCreateScript(TGameMode*) { return 1; }
int GameModeStartTrack(TGameMode*) { return 0; }
int GameModeIsCountdownActive(const TGameMode*) { return 0; }
TGameMode* GameModeCreate(uint8_t mode) { return new TGameMode(mode); }
void GameModeInitScript(TGameMode* mode) { gGameModeLog.push_back("Init " + std::to_string(mode->mode)); }
uint16_t GameModeGetCounter(const TGameMode* mode) { return mode->counter; }
void GameModeSetCounter(TGameMode* mode, uint16_t counter) { mode->counter = counter; }
uint8_t GameModeGetMode(const TGameMode* mode) { return mode->mode; }
void GameModeSetTrackName(TGameMode* mode, const char* track) { mode->track = track; }
const char* GameModeTrackName(const TGameMode* mode) { return mode->track.c_str(); }

#pragma once
// The menu tests' game mode: what its script's Init and End saw ("Init 2",
// "End 2", ...), and the track a race was started on.
#include <string>
#include <vector>

class TGameMode;
extern std::vector<std::string> gGameModeLog;
const char* GameModeTrackName(const TGameMode* mode);

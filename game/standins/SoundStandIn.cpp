// The game's sound manager before the presentation has it: no sound can be
// played, so the game drops it at start-up.
#include <new>

#include "game/calls/Presentation.h"

class TSoundManager {};

TSoundManager* SoundManagerCreate() { return new (std::nothrow) TSoundManager; }
int SoundManagerInit(TSoundManager*) { return 0; }
void SoundManagerDestroy(TSoundManager* manager) { delete manager; }
int SoundManagerBeginFrame(TSoundManager*) { return 1; }
int SoundManagerEndFrame(TSoundManager*) { return 1; }
void SoundManagerSetCameraAsListener(TSoundManager*) {}
float SoundManagerGetProbability(const TSoundManager*, const char*) { return 1.0f; }

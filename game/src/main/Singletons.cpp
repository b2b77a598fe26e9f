// The presentation's singletons, created and freed by the game core.
#include "game/calls/Presentation.h"

TInputPC* gTInput = nullptr;
TSoundManager* gTSoundManager = nullptr;
TSFXManager* gTSFXManager = nullptr;
TText* gTText = nullptr;
int32_t gVideoPlaying = 0;

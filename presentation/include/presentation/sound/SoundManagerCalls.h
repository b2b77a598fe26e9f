#pragma once
// The sound manager as the game core's start-up, tick, menus and shutdown
// call it: through pointers, so that the game core needs no sound header.
class TSoundManager;

// new TSoundManager; null when memory runs out.
TSoundManager* SoundManagerCreate();
// TSoundManager::InitSoundManager: 0 when no sound can be played (the caller
// then destroys the manager and runs silent).
int SoundManagerInit(TSoundManager* manager);
void SoundManagerDestroy(TSoundManager* manager);
int SoundManagerBeginFrame(TSoundManager* manager);
int SoundManagerEndFrame(TSoundManager* manager);
void SoundManagerSetCameraAsListener(TSoundManager* manager);

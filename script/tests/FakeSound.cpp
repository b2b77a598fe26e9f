// The sound manager of the script tests: there is none, so nothing of it is
// reached; these only complete the link.
#include "script/calls/Sound.h"
// Answers every sound call with 0 or with nothing and reads no argument, so the null manager can
// be passed to all of them. No setting or playing sound is remembered, so the order of calls has
// no effect.
int SoundPauseAll(TSoundManager*) { return 0; }
int SoundContinueAll(TSoundManager*) { return 0; }
void SoundMute(TSoundManager*) {}
int SoundSetMusicOn(TSoundManager*, int) { return 0; }
int SoundIsMusicOn(const TSoundManager*) { return 0; }
// A volume of 70 given to SoundSetMusicVolume still reads back as 0 here, so a test cannot check
// the setter this way.
int SoundGetMusicVolume(const TSoundManager*) { return 0; }
int SoundSetMusicVolume(TSoundManager*, int) { return 0; }
int SoundSetSoundOn(TSoundManager*, int) { return 0; }
int SoundIsSoundOn(const TSoundManager*) { return 0; }
int SoundGetSoundVolume(const TSoundManager*) { return 0; }
int SoundSetSoundVolume(TSoundManager*, int) { return 0; }
int32_t SoundGetVoiceOff(const TSoundManager*) { return 0; }
void SoundSetVoiceOff(TSoundManager*, int32_t) {}
int SoundPlayMusic(TSoundManager*, const char*, int, int) { return 0; }
int SoundStopMusic(TSoundManager*, const char*, int) { return 0; }
int SoundPauseMusic(TSoundManager*, const char*) { return 0; }
int SoundContinueMusic(TSoundManager*, const char*) { return 0; }
int SoundLoad(TSoundManager*, const char*, int) { return 0; }
int SoundInstanceControl(TSoundManager*, const char*, const char*, int) { return 0; }
int SoundPlay2D(TSoundManager*, const char*, const char*, int, int) { return 0; }
// The entity is not kept, so it may be deleted at once afterwards.
int SoundPlay3D(TSoundManager*, const char*, const char*, TEntity*, const char*, int, int) { return 0; }
int SoundCameraListens(TSoundManager*) { return 0; }
int SoundEntityListens(TSoundManager*, TEntity*) { return 0; }
int SoundAddToGroup(TSoundManager*, const char*, const char*, TEntity*, const char*, int) { return 0; }
int SoundAddSilenceToGroup(TSoundManager*, const char*, int) { return 0; }
int SoundPlayGroup(TSoundManager*, const char*, int, int, int) { return 0; }
int SoundGroupControl(TSoundManager*, const char*, int) { return 0; }
// Still 0 right after SoundPlayHostComment, so a script that waits for the host to fall silent
// goes on immediately.
int SoundIsHostSpeaking(const TSoundManager*) { return 0; }
int SoundPlayHostComment(TSoundManager*, const char*) { return 0; }
int SoundPlayHostRandomComment(TSoundManager*, const char*, int, int) { return 0; }
void SoundClearAll(TSoundManager*) {}

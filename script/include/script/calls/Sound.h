#pragma once
// What the sound script functions call of the sound manager (gTSoundManager,
// game/calls/Presentation.h). The presentation defines these functions; the
// script tests give them a double. Results are the manager's own: 1 or 0.
#include <cstdint>

class TEntity;
class TSoundManager;

int SoundPauseAll(TSoundManager* manager);
int SoundContinueAll(TSoundManager* manager);
// Both the music-off and sound-off flags.
void SoundMute(TSoundManager* manager);
int SoundSetMusicOn(TSoundManager* manager, int flag);
int SoundIsMusicOn(const TSoundManager* manager);
int SoundGetMusicVolume(const TSoundManager* manager);
int SoundSetMusicVolume(TSoundManager* manager, int volume);
int SoundSetSoundOn(TSoundManager* manager, int flag);
int SoundIsSoundOn(const TSoundManager* manager);
int SoundGetSoundVolume(const TSoundManager* manager);
int SoundSetSoundVolume(TSoundManager* manager, int volume);
int32_t SoundGetVoiceOff(const TSoundManager* manager);
void SoundSetVoiceOff(TSoundManager* manager, int32_t off);

// Musics; times in hundredths of a second.
int SoundPlayMusic(TSoundManager* manager, const char* name, int fadeIn, int loop);
int SoundStopMusic(TSoundManager* manager, const char* name, int fadeOut);
int SoundPauseMusic(TSoundManager* manager, const char* name);
int SoundContinueMusic(TSoundManager* manager, const char* name);

// Samples (from SONS\, or VOICES\ for a voice) and their named instances; 2D
// plays give whether the sample started; 3D plays follow the entity, or the
// frame of its atomic of that name.
int SoundLoad(TSoundManager* manager, const char* name, int voice);
// What is done to the instance: 0 stop, 1 pause, 2 continue; 0 when there is
// no such instance.
int SoundInstanceControl(TSoundManager* manager, const char* sample, const char* instance, int action);
int SoundPlay2D(TSoundManager* manager, const char* sample, const char* instance, int loop, int time);
int SoundPlay3D(TSoundManager* manager, const char* sample, const char* instance, TEntity* entity, const char* atomic,
                int loop, int time);
int SoundCameraListens(TSoundManager* manager);
int SoundEntityListens(TSoundManager* manager, TEntity* entity);

// Sound groups.
int SoundAddToGroup(TSoundManager* manager, const char* group, const char* sample, TEntity* entity,
                    const char* instance, int plays);
int SoundAddSilenceToGroup(TSoundManager* manager, const char* group, int time);
int SoundPlayGroup(TSoundManager* manager, const char* group, int cycles, int pause, int random);
// What is done to the group: 0 stop, 1 pause, 2 continue.
int SoundGroupControl(TSoundManager* manager, const char* group, int action);

// The host's comments.
int SoundIsHostSpeaking(const TSoundManager* manager);
int SoundPlayHostComment(TSoundManager* manager, const char* sample);
int SoundPlayHostRandomComment(TSoundManager* manager, const char* group, int cycles, int pause);
void SoundClearAll(TSoundManager* manager);
